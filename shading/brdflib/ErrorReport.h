// A reference-counted error record through which the library's users hand a
// failure and its message to their caller, and the text of a chain of them.
// A result holder is one ErrorReport pointer, null meaning success.
#pragma once

namespace TUtils {

class ProgressCallback;

struct ErrorReport {
  const char* context = nullptr;  // zero-terminated, not owned; may be null
  char message[512] = {};
  int code = 0;
  ErrorReport* cause = nullptr;   // the next report of the chain; this report holds one reference on it
  int refCount = 1;

  void addRef() { refCount++; }
  // Drops one reference; the last one deletes the report and releases its
  // cause.
  void release();
};

// A new report (reference count 1) with the formatted message (at most 511
// characters; empty for a null format) in `holder`; when the report cannot
// be allocated the holder is left unchanged.
void makeErrorReport(ErrorReport*& holder, const char* context, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The chain's text: "[context] message" per report, reports separated by
// "\n"; "No error" for a null holder. Cut to length - 1 characters and
// always terminated when length > 0.
void formatErrorReport(const ErrorReport* holder, char* buffer, int length);

// Hands the chain's text to the error-report operation of `progress`;
// nothing without a progress object or without a report. `about` (may be
// null) goes before it as "<about>: ", naming the plug-in and the file.
void logErrorReport(ProgressCallback* progress, const ErrorReport* holder, const char* about = nullptr);

}  // namespace TUtils
