/*
 * Keeps each hive as one text file under a root folder and turns every change into a read, an edit
 * in memory and a replacement of the whole file. setValue checks the folder, takes the lock, loads
 * the hive, moves a damaged file aside and hands the new text to replaceFile. Lookups load the
 * hive the same way but take no lock: the rename swaps whole files, so they meet either the old
 * text or the new. Broadcasts bypass both hives and lock, as lines appended to a file of their
 * own.
 */
#include "platform/registry/MachineRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace TUtils {

namespace {

const char* hiveName(RegistryHive hive) {
  return hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Reads errno as it stands, so a caller builds its reason before cleaning up with close or unlink,
// which may overwrite it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// An exclusive lock of the root's lock file for one read-change-replace.
class RootLock {
public:
  // The lock has a file of its own because a hive file is replaced by rename: a lock on the hive
  // would stay with the old file while the next writer locked the new one.
  explicit RootLock(const std::string& root) : fd(::open((root + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    if (fd >= 0) ::flock(fd, LOCK_EX);
  }
  ~RootLock() {
    if (fd >= 0) ::close(fd);
  }
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;
  bool held() const { return fd >= 0; }

private:
  int fd;
};

// Writes `text` as `path` in one rename of a sibling file.
bool replaceFile(const std::string& path, const std::string& text, std::string& why) {
  // A sibling lies in the same folder, so the rename stays within one file system. The fixed name
  // needs the caller to hold the root lock.
  const std::string fresh = path + ".new";
  const int fd = ::open(fresh.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = systemError("cannot write " + fresh);
    return false;
  }
  size_t done = 0;
  // write may take fewer bytes than asked: if 6 of 10 are taken, the next round offers the 4 from
  // offset 6.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = systemError("cannot write " + fresh);
      ::close(fd);
      ::unlink(fresh.c_str());
      return false;
    }
    done += size_t(n);
  }
  // The data is flushed before the rename, so the hive's name does not pass to a file still
  // waiting to be written.
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(fresh.c_str(), path.c_str()) != 0) {
    why = systemError("cannot replace " + path);
    ::unlink(fresh.c_str());
    return false;
  }
  return true;
}

}  // namespace

MachineRegistry::MachineRegistry() {
  const char* root = std::getenv(rootVariable);
  // A variable that is set but empty counts as not set.
  rootFolder = root && *root ? root : machineRoot;
}

std::string MachineRegistry::hiveFile(RegistryHive hive) const {
  return rootFolder + "/" + hiveName(hive) + ".treg";
}

bool MachineRegistry::canWrite(std::string& why) const {
  struct stat st;
  if (::stat(rootFolder.c_str(), &st) != 0) {
    why = systemError("registry root " + rootFolder);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = "registry root " + rootFolder + " is not a folder";
    return false;
  }
  // access adds what the bits do not tell, such as a read-only mount or a folder that only another
  // user may write.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(rootFolder.c_str(), W_OK) != 0) {
    why = "registry root " + rootFolder + " is read-only";
    return false;
  }
  return true;
}

RegistryHiveData MachineRegistry::readHive(RegistryHive hive, std::string& message, bool& damaged) const {
  RegistryHiveData data;
  damaged = false;
  const std::string path = hiveFile(hive);
  std::ifstream in(path, std::ios::binary);
  if (!in) return data;  // no file yet: an empty hive
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // `message` is written only for a damaged file, so a caller's older text survives a clean read.
  damaged = !readRegistryText(bytes, path, data, message);
  return data;
}

bool MachineRegistry::setValue(RegistryHive hive, const std::string& key, const std::string& name,
                               const RegistryValue& value, std::string& why) {
  why.clear();
  if (!canWrite(why)) return false;
  RootLock lock(rootFolder);
  if (!lock.held()) {
    why = systemError("cannot lock registry root " + rootFolder);
    return false;
  }
  std::string message;
  bool damaged = false;
  // Read under the lock: a hive loaded earlier could miss another process's value, and the
  // replacement would then drop it.
  RegistryHiveData data = readHive(hive, message, damaged);
  const std::string path = hiveFile(hive);
  // This must precede replaceFile, whose rename would overwrite the damaged file. If the move
  // fails, nothing is written.
  if (damaged && ::rename(path.c_str(), (path + ".damaged").c_str()) != 0) {
    why = message + "; " + systemError("cannot keep it as " + path + ".damaged");
    return false;
  }
  data[key][name] = value;
  if (!replaceFile(path, writeRegistryText(data), why)) return false;
  why = damaged ? message + "; kept as " + path + ".damaged" : "";
  return true;
}

std::optional<RegistryValue> MachineRegistry::getValue(RegistryHive hive, const std::string& key,
                                                       const std::string& name, std::string& message) const {
  bool damaged = false;
  const RegistryHiveData data = readHive(hive, message, damaged);
  const auto k = data.find(key);
  // A damaged hive ends here too, as it holds no keys; `message` tells it from a key that is
  // missing.
  if (k == data.end()) return std::nullopt;
  const auto v = k->second.find(name);
  if (v == k->second.end()) return std::nullopt;
  return v->second;
}

bool MachineRegistry::hasKey(RegistryHive hive, const std::string& key, std::string& message) const {
  bool damaged = false;
  return readHive(hive, message, damaged).count(key) != 0;
}

bool MachineRegistry::broadcastSettingChange(const std::string& area) {
  std::ofstream out(rootFolder + "/" + broadcastsFile, std::ios::app);
  out << "WM_SETTINGCHANGE " << area << "\n";
  // Flushing brings a failed write into the answer; a file that could not be opened also gives
  // false.
  return bool(out.flush());
}

std::vector<std::string> MachineRegistry::broadcasts() const {
  std::vector<std::string> areas;
  std::ifstream in(rootFolder + "/" + broadcastsFile);
  const std::string prefix = "WM_SETTINGCHANGE ";
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) areas.push_back(line.substr(prefix.size()));
  return areas;
}

}  // namespace TUtils
