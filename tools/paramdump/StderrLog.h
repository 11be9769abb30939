// The plug-in manager's log of the programs: warnings and loading errors go
// to standard error as "<program>: <message>", each distinct message once; a
// loading error carries the reason the manager gives right after it on the
// same line. Status and detail lines are dropped. One thread.
#pragma once
#include "tools/paramdump/PluginManagerLog.h"

#include <set>
#include <string>

class StderrLog : public PluginManagerLog {
public:
  explicit StderrLog(std::string program) : program(std::move(program)) {}
  ~StderrLog() { flush(); }

  void status(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
  void detail(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
  void warning(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
  void error(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
  void close() override { flush(); }

private:
  void print(const std::string& line);
  void flush();

  std::string program;
  std::string pendingError;  // waits for its reason
  std::set<std::string> printed;
};
