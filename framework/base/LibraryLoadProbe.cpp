#include "framework/base/LibraryLoadProbe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

namespace {

// The child's exit codes: the library loaded, or the loader refused it
// cleanly (the caller's own dlopen then says why).
constexpr int loadedCode = 0;
constexpr int refusedCode = 3;

// What identifies one version of a file: a copy put in its place, or the
// same file rewritten, has another.
struct FileStamp {
  unsigned long long device = 0, inode = 0, size = 0, seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

bool stampOf(const char* path, FileStamp& s) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  s = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
       static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(st.st_mtim.tv_sec),
       static_cast<unsigned long long>(st.st_mtim.tv_nsec)};
  return true;
}

// A folder of the user's own: made if missing, refused when it is a link or
// belongs to someone else (a shared /tmp).
bool ownFolder(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  struct stat st;
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

std::string cacheFile() {
  std::string folder;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    folder = std::string(home) + "/.cache";
  }
  if (!folder.empty()) {
    ::mkdir(folder.c_str(), 0700);
    folder += "/tesk";
    if (ownFolder(folder)) return folder + "/library-probes";
  }
  folder = "/tmp/tesk-probe-" + std::to_string(::getuid());
  return ownFolder(folder) ? folder + "/library-probes" : std::string();
}

// The cache: one line per file that loaded, "<stamp numbers> <path>".
class ProbeCache {
public:
  bool knows(const std::string& path, const FileStamp& s) {
    load();
    auto it = entries.find(path);
    return it != entries.end() && it->second == s;
  }
  // Written whole to a new file put in place of the old, so that programs
  // probing at once never read half a file (the last one's list stays).
  // Files gone or changed since are dropped: the list holds live files only.
  void remember(const std::string& path, const FileStamp& s) {
    load();
    for (auto it = entries.begin(); it != entries.end();) {
      FileStamp now;
      it = stampOf(it->first.c_str(), now) && now == it->second ? std::next(it) : entries.erase(it);
    }
    entries[path] = s;
    if (file.empty()) return;
    const std::string temporary = file + "." + std::to_string(::getpid());
    {
      std::ofstream out(temporary, std::ios::trunc);
      for (const auto& [p, e] : entries)
        out << e.device << ' ' << e.inode << ' ' << e.size << ' ' << e.seconds << ' ' << e.nanoseconds << ' ' << p
            << '\n';
      if (!out.flush()) {
        std::remove(temporary.c_str());
        return;
      }
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0) std::remove(temporary.c_str());
  }

private:
  void load() {
    if (loaded) return;
    loaded = true;
    file = cacheFile();
    if (file.empty()) return;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      FileStamp e;
      std::string path;
      if (!(fields >> e.device >> e.inode >> e.size >> e.seconds >> e.nanoseconds)) continue;
      fields.get();
      std::getline(fields, path);
      if (!path.empty()) entries[path] = e;
    }
  }

  bool loaded = false;
  std::string file;
  std::map<std::string, FileStamp> entries;
};

ProbeCache& cache() {
  static ProbeCache c;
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
  FileStamp stamp;
  // A file that cannot be stat'ed is left to the caller's loader to refuse.
  if (!path || !stampOf(path, stamp)) return true;
  std::lock_guard<std::mutex> hold(cacheLock);
  if (cache().knows(path, stamp)) return true;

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
    FileStamp now;
    // Remembered only when the file is still the one that loaded.
    if (stampOf(path, now) && now == stamp) cache().remember(path, stamp);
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
