#include "framework/base/StampedFileCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace TUtils {

namespace {

// A line longer than this is no entry of ours (a damaged cache is read as far as it holds).
constexpr size_t maxLineLength = 1 << 16;
// Enough for every library of many build trees; the rest of a larger file is ignored.
constexpr size_t maxEntries = 100000;

// A folder of the user's own: made if missing, refused when it is a link or
// belongs to someone else (a shared /tmp).
bool ownFolder(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  struct stat st;
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

std::string cacheFolder() {
  std::string folder;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    folder = std::string(home) + "/.cache";
  }
  if (!folder.empty()) {
    ::mkdir(folder.c_str(), 0700);
    folder += "/tesk";
    if (ownFolder(folder)) return folder;
  }
  folder = "/tmp/tesk-probe-" + std::to_string(::getuid());
  return ownFolder(folder) ? folder : std::string();
}

bool isOneLine(const std::string& s) { return s.find_first_of("\t\n\r") == std::string::npos; }

}  // namespace

bool fileStampOf(const char* path, FileStamp& s) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return false;
  s = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
       static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(st.st_mtim.tv_sec),
       static_cast<unsigned long long>(st.st_mtim.tv_nsec)};
  return true;
}

const std::string* StampedFileCache::find(const std::string& path, const FileStamp& stamp) {
  load();
  auto it = entries.find(path);
  return it != entries.end() && it->second.stamp == stamp ? &it->second.fact : nullptr;
}

void StampedFileCache::put(const std::string& path, const FileStamp& stamp, const std::string& fact) {
  load();
  if (!isOneLine(fact) || path.find('\n') != std::string::npos) return;
  entries[path] = {stamp, fact};
  changed = true;
}

// One line per file: "<stamp numbers> <path>", or with a fact
// "<stamp numbers> <fact>\t<path>" (the path last: it may hold anything but a line break).
void StampedFileCache::save() {
  if (!changed) return;
  changed = false;
  for (auto it = entries.begin(); it != entries.end();) {
    FileStamp now;
    it = fileStampOf(it->first.c_str(), now) && now == it->second.stamp ? std::next(it) : entries.erase(it);
  }
  if (file.empty()) return;
  const std::string temporary = file + "." + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& [p, e] : entries) {
      const FileStamp& s = e.stamp;
      out << s.device << ' ' << s.inode << ' ' << s.size << ' ' << s.seconds << ' ' << s.nanoseconds << ' ';
      if (!e.fact.empty()) out << e.fact << '\t';
      out << p << '\n';
    }
    if (!out.flush()) {
      std::remove(temporary.c_str());
      return;
    }
  }
  if (std::rename(temporary.c_str(), file.c_str()) != 0) std::remove(temporary.c_str());
}

void StampedFileCache::load() {
  if (loaded) return;
  loaded = true;
  const std::string folder = cacheFolder();
  if (folder.empty()) return;
  file = folder + "/" + name;
  std::ifstream in(file);
  std::string line;
  while (entries.size() < maxEntries && std::getline(in, line)) {
    if (line.size() > maxLineLength) continue;
    std::istringstream fields(line);
    Entry e;
    FileStamp& s = e.stamp;
    if (!(fields >> s.device >> s.inode >> s.size >> s.seconds >> s.nanoseconds)) continue;
    fields.get();
    std::string rest;
    std::getline(fields, rest);
    const size_t tab = rest.find('\t');
    std::string path = rest;
    if (tab != std::string::npos) e.fact = rest.substr(0, tab), path = rest.substr(tab + 1);
    if (!path.empty()) entries[path] = std::move(e);
  }
}

}  // namespace TUtils
