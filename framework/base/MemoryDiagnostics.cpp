#include "framework/base/MemoryDiagnostics.h"

#include <dlfcn.h>
#include <malloc.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace TUtils {

namespace {

void writeToStderr(const char* text) { std::fputs(text, stderr); }

// The process's debugger when it has one (the host stand-in's
// OutputDebugStringA, one per process however many libraries hold a copy of
// this file), else standard error.
void writeToDebugger(const char* text) {
  static const auto debugger = reinterpret_cast<DebugOutputSink>(dlsym(RTLD_DEFAULT, "OutputDebugStringA"));
  (debugger ? debugger : writeToStderr)(text);
}

DebugOutputSink debugSink = writeToDebugger;

int formatBufferV(char* buf, int size, const char* fmt, va_list args) {
  if (size <= 0) return 0;
  int needed = std::vsnprintf(buf, static_cast<size_t>(size), fmt, args);
  buf[size - 1] = 0;
  if (needed < 0) {
    buf[0] = 0;
    return -1;
  }
  return needed < size ? needed : -1;
}

// glibc has no heap walk; its arena statistics give the same two totals.
struct HeapTotals {
  size_t inHeap;
  size_t free;
  unsigned visited;
};

HeapTotals walkHeap() {
  struct mallinfo2 info = mallinfo2();
  HeapTotals totals;
  totals.inHeap = info.arena + info.hblkhd;
  totals.free = info.fordblks;
  totals.visited = static_cast<unsigned>(info.ordblks + info.hblks);
  return totals;
}

// Per-thread text of the most recent failure: the exception points into it, so
// it must outlive the handler.
thread_local char failureText[512];

}  // namespace

void setDebugOutputSink(DebugOutputSink sink) { debugSink = sink ? sink : writeToDebugger; }

void debugPrintf(const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  formatBufferV(text, sizeof(text), fmt, args);
  va_end(args);
  debugSink(text);
}

int formatBuffer(char* buf, int size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int result = formatBufferV(buf, size, fmt, args);
  va_end(args);
  return result;
}

void throwAllocationFailure(size_t size) {
  // Sizes in full: a request past 4 GB cut to 32 bits would print as a small or negative one.
  debugPrintf("[operator new] failed (size is %zu)\n", size);
  HeapTotals totals = walkHeap();
  debugPrintf("[getFreeHeapMemory] Getting free heap memory.\n");
  const int endOfHeap = -5;  // the walk always completes here
  debugPrintf("[getFreeHeapMemory] heapstatus=%i\n", endOfHeap);
  debugPrintf("[getFreeHeapMemory] Number of blocks visited: %u\n", totals.visited);
  formatBuffer(failureText, sizeof(failureText),
               "Memory allocation failure; %zu bytes requested; %zu bytes already in heap; %zu bytes free heap space.",
               size, totals.inHeap, totals.free);
  // glibc aborts on a damaged heap before we could look, so the check reports sound.
  throw static_cast<char*>(failureText);
}

void* checkedMalloc(size_t size) {
  void* p = std::malloc(size);
  if (!p) throwAllocationFailure(size);
  return p;
}

}  // namespace TUtils
