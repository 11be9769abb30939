// The machine-wide semaphore that a running GPU render server keeps taken:
// a POSIX named semaphore, created with count 1 and read and write access
// for every user, or opened as it is when it exists already. The chooser
// only probes it (a wait with no time-out, given back at once when it got
// it), so it never blocks and never changes a running server's count.
//
// Names: "Global\" + the name, kept in a 256-character buffer
// (appendBounded), become the POSIX name "/" + that text without its
// backslashes ("Global\TeskRTServerMutex" -> "/GlobalTeskRTServerMutex").
// A handle is used by one thread at a time.
#pragma once
#include <semaphore.h>

#include <cstddef>
#include <string>

namespace TUtils {

inline constexpr const char* kRenderServerSemaphore = "TeskRTServerMutex";
inline constexpr const char* kGlobalNamePrefix = "Global\\";
inline constexpr size_t kSemaphoreNameBuffer = 256;
// Everyone may read and write it (the render server may run as another user).
inline constexpr unsigned kSemaphoreEveryoneMode = 0666;
inline constexpr unsigned kSemaphoreInitialCount = 1;

using SemaphoreHandle = sem_t*;

// Appends `text` to the string in `buffer` (of `size` bytes), keeping at most
// size - 1 characters in all and always a terminating null.
void appendBounded(char* buffer, const char* text, size_t size);
// The POSIX name of the semaphore `name` ("/Global" + name, no backslash).
std::string semaphorePosixName(const std::string& name);
// Creates or opens the machine-wide semaphore `name`; null when neither works.
SemaphoreHandle createNamedSemaphore(const std::string& name);
// True only when the semaphore was taken within `milliseconds` (0: no wait).
bool waitSemaphore(SemaphoreHandle handle, int milliseconds);
// Gives back one count.
void releaseSemaphore(SemaphoreHandle handle);
void closeSemaphore(SemaphoreHandle handle);

}  // namespace TUtils
