// What the plug-in manager reports while it loads: the core's log object, as
// far as the manager uses it. Every call may be left out by passing no log.
#pragma once

class PluginManagerLog {
public:
  virtual void status(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void detail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void warning(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void error(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
  // Ends a batch of messages.
  virtual void close() = 0;

protected:
  ~PluginManagerLog() = default;
};

// The stream the manager saves its state to and loads it from.
class PluginManagerStream {
public:
  virtual int write(const void* data, int bytes, int* written) = 0;
  virtual int read(void* data, int bytes, int* bytesRead) = 0;

protected:
  ~PluginManagerStream() = default;
};
