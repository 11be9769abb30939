#include "framework/base/LibraryLoadProbe.h"

#include "framework/base/StampedFileCache.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The child's exit codes: the library loaded, or the loader refused it
// cleanly (the caller's own dlopen then says why).
constexpr int loadedCode = 0;
constexpr int refusedCode = 3;

// The files that loaded in a child.
TUtils::StampedFileCache& cache() {
  static TUtils::StampedFileCache c("library-probes");
  return c;
}
std::mutex cacheLock;

// The child: load the file and say how it went by the exit status alone.
[[noreturn]] void loadInChild(const char* path, void (*use)(void*)) {
  const int quiet = ::open("/dev/null", O_WRONLY);
  if (quiet >= 0) {
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
  }
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) _exit(refusedCode);
  try {
    if (use) use(handle);
  } catch (...) {
    // The caller catches what the library throws as well.
  }
  ::dlclose(handle);
  _exit(loadedCode);
}

double secondsSince(const timespec& start) {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec - start.tv_sec) + 1e-9 * double(now.tv_nsec - start.tv_nsec);
}

// The child's status, waited for at most `timeoutSeconds` (then killed);
// false when it could not be waited for.
bool waitFor(pid_t child, double timeoutSeconds, int& status, bool& timedOut) {
  timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  timedOut = false;
  long pauseMicros = 50;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return true;
    if (done < 0 && errno != EINTR) return false;
    if (secondsSince(start) > timeoutSeconds) {
      timedOut = true;
      ::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return true;
    }
    ::usleep(useconds_t(pauseMicros));
    if (pauseMicros < 20000) pauseMicros *= 2;
  }
}

}  // namespace

bool probeLibraryLoad(const char* path, std::string& why, void (*use)(void*), double timeoutSeconds) {
  TUtils::FileStamp stamp;
  // A file that cannot be stat'ed is left to the caller's loader to refuse.
  if (!path || !TUtils::fileStampOf(path, stamp)) return true;
  std::lock_guard<std::mutex> hold(cacheLock);
  if (cache().find(path, stamp)) return true;

  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child < 0) return true;  // no child to be had: the caller loads as it did without
  if (child == 0) loadInChild(path, use);
  int status = 0;
  bool timedOut = false;
  if (!waitFor(child, timeoutSeconds, status, timedOut)) return true;
  if (timedOut) {
    char text[96];
    std::snprintf(text, sizeof(text), "did not finish loading within %g s in a separate process", timeoutSeconds);
    return why = text, false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == loadedCode) {
    TUtils::FileStamp now;
    // Remembered only when the file is still the one that loaded.
    if (TUtils::fileStampOf(path, now) && now == stamp) {
      cache().put(path, stamp, "");
      cache().save();
    }
    return true;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == refusedCode) return true;
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return why = "crashed while loading in a separate process (signal " + std::to_string(sig) + ", " +
                 ::strsignal(sig) + ")",
           false;
  }
  // A sanitizer catches the crash and exits with its own code.
  return why = "failed while loading in a separate process (exit status " + std::to_string(WEXITSTATUS(status)) + ")",
         false;
}
