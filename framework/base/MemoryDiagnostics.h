// Debug output and the allocator's failure path. Every library replaces the
// global allocation operators (Allocator.cpp); a failed allocation is thrown as
// a char* text carrying the request and a heap snapshot.
#pragma once
#include <cstddef>

namespace TUtils {

// printf-style line to the debugger output, cut to 511 characters. The caller's
// format carries its own "\n".
void debugPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Bounded, always terminated printf. Returns the text length when it fitted,
// -1 when it was cut or formatting failed, 0 (nothing written) for size <= 0.
int formatBuffer(char* buf, int size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Where debugger output goes. The default writes to the process's debugger
// when one is loaded (a host's OutputDebugStringA, which sees the output of
// every library), else to standard error; tests set their own sink to see
// what was written. Not thread-safe to change while in use.
typedef void (*DebugOutputSink)(const char* text);
void setDebugOutputSink(DebugOutputSink sink);

// Prints the heap diagnostics for a failed request of `size` bytes and throws
// the failure text (char*). Never returns.
[[noreturn]] void throwAllocationFailure(size_t size);

// malloc that takes the failure path instead of returning null.
void* checkedMalloc(size_t size);

}  // namespace TUtils
