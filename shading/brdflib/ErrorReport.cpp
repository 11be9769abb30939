/*
 * Builds, frees and prints linked error records. makeErrorReport allocates one record with a null
 * cause; a caller that wants a chain links the cause itself, and release later unwinds it.
 * logErrorReport flattens the chain through formatErrorReport into a fixed stack buffer before
 * handing it on.
 */
#include "shading/brdflib/ErrorReport.h"

#include "platform/core/ProgressCallback.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace TUtils {

void ErrorReport::release() {
  ErrorReport* r = this;
  // Walks the chain instead of recursing, so long chains cannot overflow the
  // stack.
  while (r && --r->refCount <= 0) {
    // Read before the delete. The next turn of the loop drops the reference the dying report held
    // on its cause, so the walk stops at the first report still held elsewhere.
    ErrorReport* next = r->cause;
    delete r;
    r = next;
  }
}

void makeErrorReport(ErrorReport*& holder, const char* context, int code, const char* format, ...) {
  ErrorReport* r = new (std::nothrow) ErrorReport;
  if (!r) return;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(r->message, sizeof(r->message), format, args);
    va_end(args);
  }
  // Only the pointer is kept, so the context string must outlive the report.
  r->context = context;
  r->code = code;
  holder = r;
}

namespace {

// Appends what fits, keeping one character for the terminator.
void append(char* buffer, int length, int& used, const char* text) {
  // With length 8 and used 5 the room is 2: "abc" adds "ab" and the terminator lands at index 7.
  const int room = length - 1 - used;
  if (room <= 0) return;
  const size_t n = strnlen(text, size_t(room));
  std::memcpy(buffer + used, text, n);
  used += int(n);
  buffer[used] = 0;
}

}  // namespace

void formatErrorReport(const ErrorReport* holder, char* buffer, int length) {
  if (!buffer || length <= 0) return;
  buffer[0] = 0;
  int used = 0;
  if (!holder) {
    append(buffer, length, used, "No error");
    return;
  }
  for (const ErrorReport* r = holder; r; r = r->cause) {
    if (r->context) {
      append(buffer, length, used, "[");
      append(buffer, length, used, r->context);
      append(buffer, length, used, "] ");
    }
    // The message field may lack its terminator if a user wrote it directly.
    char message[sizeof(r->message) + 1];
    std::memcpy(message, r->message, sizeof(r->message));
    message[sizeof(r->message)] = 0;
    append(buffer, length, used, message);
    if (r->cause) append(buffer, length, used, "\n");
  }
}

void logErrorReport(ProgressCallback* progress, const ErrorReport* holder, const char* about) {
  if (!progress || !holder) return;
  char text[2048];
  formatErrorReport(holder, text, sizeof(text));
  if (!about || !about[0]) return progress->errorReport(text);
  progress->errorReport((std::string(about) + ": " + text).c_str());
}

}  // namespace TUtils
