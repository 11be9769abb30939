#include "tools/oclselect/NamedSemaphore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace TUtils {

void appendBounded(char* buffer, const char* text, size_t size) {
  if (size == 0) return;
  const size_t have = strnlen(buffer, size - 1);
  size_t n = std::strlen(text);
  if (n > size - 1 - have) n = size - 1 - have;
  std::memcpy(buffer + have, text, n);
  buffer[have + n] = 0;
}

std::string semaphorePosixName(const std::string& name) {
  char full[kSemaphoreNameBuffer] = {};
  appendBounded(full, kGlobalNamePrefix, sizeof full);
  appendBounded(full, name.c_str(), sizeof full);
  std::string posix = "/";
  for (const char* c = full; *c; c++)
    if (*c != '\\') posix += *c;
  return posix;
}

SemaphoreHandle createNamedSemaphore(const std::string& name) {
  const std::string posix = semaphorePosixName(name);
  // Created here: with the count and the access for everyone (the process's
  // file-creation mask would narrow the mode sem_open gives). Already there:
  // opened as it is, its count and access left alone.
  sem_t* handle = sem_open(posix.c_str(), O_CREAT | O_EXCL, kSemaphoreEveryoneMode, kSemaphoreInitialCount);
  if (handle != SEM_FAILED) {
    // Linux keeps named semaphores as files sem.<name> of /dev/shm.
    ::chmod(("/dev/shm/sem." + posix.substr(1)).c_str(), kSemaphoreEveryoneMode);
    return handle;
  }
  if (errno != EEXIST) return nullptr;
  handle = sem_open(posix.c_str(), 0);
  return handle == SEM_FAILED ? nullptr : handle;
}

bool waitSemaphore(SemaphoreHandle handle, int milliseconds) {
  if (!handle) return false;
  if (milliseconds <= 0) {
    while (sem_trywait(handle) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec++;
    deadline.tv_nsec -= 1000000000L;
  }
  while (sem_timedwait(handle, &deadline) != 0)
    if (errno != EINTR) return false;
  return true;
}

void releaseSemaphore(SemaphoreHandle handle) {
  if (handle) sem_post(handle);
}

void closeSemaphore(SemaphoreHandle handle) {
  if (handle) sem_close(handle);
}

}  // namespace TUtils
