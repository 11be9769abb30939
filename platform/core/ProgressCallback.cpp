/*
 * Turns progress reports and printf-style messages into text on stderr. message, detail, warning,
 * error and status each format their arguments into a local buffer and pass it to writeLine, and
 * the progress methods are built on message. The hooks for abort requests, idling, blocks and
 * waits do nothing here.
 */
#include "platform/core/ProgressCallback.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace TUtils {

namespace {
// Long enough for any line the plug-ins write; longer ones are cut.
constexpr int lineBufferSize = 2048;
}  // namespace

// Declares buf in the calling function, which must be variadic with fmt as its last named
// parameter. At most 2047 characters are kept, plus the terminator.
#define TESK_FORMAT_LINE(fmt, buf)       \
  char buf[lineBufferSize];              \
  do {                                   \
    va_list args;                        \
    va_start(args, fmt);                 \
    vsnprintf(buf, sizeof(buf), fmt, args); \
    va_end(args);                        \
  } while (0)

ProgressCallback::ProgressCallback() = default;
ProgressCallback::~ProgressCallback() = default;

int ProgressCallback::pollAbort() {
  // A request is recorded before the flag is read, so this same call can already report it.
  if (checkAbortRequest()) setAbort(1);
  return getAbort();
}

int ProgressCallback::checkAbortRequest() { return 0; }
void ProgressCallback::idle() {}
void ProgressCallback::beginBlock() {}
void ProgressCallback::endBlock() {}
void ProgressCallback::beginWait() {}
void ProgressCallback::endWait() {}
void ProgressCallback::close() {}

void ProgressCallback::gatheringFinished() { message(levelProgress, "Gathering finished.\n"); }
void ProgressCallback::buildFinished() { message(levelProgress, "Build finished.\n"); }

void ProgressCallback::beginProgress(const char* text, const TeskSequenceData*, int total) {
  if (total > 0) {
    setProgressTotal(total);
    setProgressValue(0);
  }
  // Passed as an argument and not as the format, so a percent sign in the text is printed as it
  // is.
  if (text && *text) message(levelProgress, "%s", text);
}

void ProgressCallback::setProgressTitle(const char* title) {
  if (title && *title) message(levelProgress, "%s\n", title);
}

void ProgressCallback::endProgress(const TeskSequenceData*, int done, int total) {
  if (total > 0) {
    setProgressValue(done);
    message(levelProgress, "Done: %i of %i.\n", done, total);
  } else {
    message(levelProgress, "Done: %i.\n", done);
  }
}

void ProgressCallback::message(int level, const char* fmt, ...) {
  TESK_FORMAT_LINE(fmt, text);
  writeLine(lineMessage, level, text);
}
void ProgressCallback::detail(const char* fmt, ...) {
  TESK_FORMAT_LINE(fmt, text);
  writeLine(lineDetail, 0, text);
}
void ProgressCallback::warning(const char* fmt, ...) {
  TESK_FORMAT_LINE(fmt, text);
  writeLine(lineWarning, 0, text);
}
void ProgressCallback::error(const char* fmt, ...) {
  TESK_FORMAT_LINE(fmt, text);
  writeLine(lineError, 0, text);
}
void ProgressCallback::status(const char* fmt, ...) {
  TESK_FORMAT_LINE(fmt, text);
  writeLine(lineStatus, 0, text);
}

void ProgressCallback::errorReport(const char* reportText) {
  if (!reportText) return;
  const size_t n = std::strlen(reportText);
  // Adds a newline only where the text lacks one; testing n first keeps an empty text from being
  // indexed before its start.
  error(n && reportText[n - 1] == '\n' ? "%s" : "%s\n", reportText);
}

void ProgressCallback::writeLine(LineKind kind, int level, const char* text) {
  // Indexed by the kind's value, so the order must follow LineKind.
  static const char* const prefixes[] = {"", "", "warning: ", "error: ", ""};
  std::fprintf(stderr, "%s%s", prefixes[kind], text);
}

}  // namespace TUtils
