// Runs a shell command for the host tests (hostprobe, mostly): its standard
// output and error in one text, and its exit status.
#pragma once
#include "platform/testing/HairLoaderLines.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/wait.h>

// Runs a shell command; its standard output and error, and its exit status.
inline std::string runCommand(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int raw = pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  TUtils::dropHairLoaderLines(out);
  return out;
}
