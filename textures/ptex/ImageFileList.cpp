#include "textures/ptex/ImageFileList.h"

#include "framework/base/CharString.h"
#include "framework/base/RegularFile.h"
#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace TUtils {

namespace {

// A list is names, one a line: 64 MiB is far beyond any.
constexpr uint64_t maxListBytes = uint64_t(64) << 20;

// A file for reading, or null; only regular files (a folder or a pipe would
// never end).
FILE* openRegular(const std::string& path) {
  std::string why;
  const int fd = openRegularFile(path.c_str(), maxListBytes, "an image file list", why);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The decimal digits of |frame| (none for 0) and its sign.
std::string frameDigits(int frame) {
  if (frame == 0) return "";
  const long long magnitude = std::llabs(static_cast<long long>(frame));
  return std::to_string(magnitude);
}

}  // namespace

bool isImageFileList(const char* path) {
  if (!path) return false;
  const char* dot = std::strrchr(path, '.');
  if (!dot) return false;
  return (dot[1] == 'i' || dot[1] == 'I') && (dot[2] == 'f' || dot[2] == 'F') && (dot[3] == 'l' || dot[3] == 'L');
}

void substituteFrameNumber(const char* name, int frame, char* buffer, int capacity, ProgressCallback* log) {
  if (!buffer || capacity <= 0) return;
  const std::string text = name ? name : "";
  copyString(buffer, text.c_str(), capacity);
  const size_t last = text.find_last_of("0123456789");
  if (last == std::string::npos) return;
  size_t start = last;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') start--;
  const size_t width = last - start + 1;
  const std::string head = text.substr(0, start) + (frame < 0 ? "-" : "");
  const std::string tail = text.substr(last + 1);
  const std::string digits = frameDigits(frame);
  const std::string padded = head + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits + tail;
  copyString(buffer, padded.c_str(), capacity);
  if (checkAssetPath(buffer, capacity, log)) return;
  for (int zeros = 0; zeros <= 4; zeros++) {
    // The zeros must leave room for the digits' first character before the NUL.
    if (head.size() + size_t(zeros) + 1 >= size_t(capacity)) break;
    const std::string candidate = head + std::string(size_t(zeros), '0') + digits + tail;
    copyString(buffer, candidate.c_str(), capacity);
    if (checkAssetPath(buffer, capacity, log)) return;
  }
  copyString(buffer, padded.c_str(), capacity);
}

// What one load keeps while it reads: the lists read so far, the index of
// every name met and the first error.
struct ImageFileList::Reading {
  std::set<std::string> lists;
  std::map<std::string, int> nameIndex;
  std::string error;
};

bool ImageFileList::load(const char* path, ProgressCallback* log) {
  const std::string p = path ? path : "";
  if (p == listPath) {
    if (loaded) return true;
    if (log) log->warning("Image file list \"%s\" failed to load.\n", p.c_str());
    return false;
  }
  entries.clear();
  names.clear();
  loaded = false;
  listPath = p;
  Reading reading;
  loaded = readList(reading, p, 0);
  // A list that failed shows nothing of what it read before the failure.
  if (!loaded) {
    entries.clear();
    names.clear();
  }
  if (log) {
    if (loaded) log->detail("Image file list \"%s\" loaded.\n", p.c_str());
    else log->warning("Image file list \"%s\" failed to load: %s\n", p.c_str(), reading.error.c_str());
  }
  return loaded;
}

void ImageFileList::clear() {
  if (!loaded) return;
  loaded = false;
  listPath.clear();
  entries.clear();
  entries.shrink_to_fit();
  names.clear();
  names.shrink_to_fit();
}

bool ImageFileList::readList(Reading& reading, const std::string& path, int depth) {
  // A list met again (itself, or one two lists include) adds nothing more.
  if (!reading.lists.insert(path).second) return true;
  if (depth > maxNesting) {
    reading.error = "Image file lists nested more than " + std::to_string(maxNesting) + " deep at \"" + path + "\"";
    return false;
  }
  FILE* file = openRegular(path);
  if (!file) {
    reading.error = depth == 0 ? std::string("Error opening file") : "Error opening included file \"" + path + "\"";
    return false;
  }
  // Relative entries are found beside the list that names them.
  const size_t separator = path.find_last_of("/\\");
  const std::string directory = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  bool ok = true;
  std::string line;
  for (;;) {
    line.clear();
    int ch = std::fgetc(file);
    if (ch == EOF) break;
    bool tooLong = false;
    while (ch != EOF && ch != '\n') {
      if (line.size() >= size_t(maxLineLength)) {
        tooLong = true;
        break;
      }
      line.push_back(char(ch));
      ch = std::fgetc(file);
    }
    if (tooLong) {
      reading.error = "Line longer than " + std::to_string(maxLineLength) + " characters in image file list \"" +
                      path + "\"";
      ok = false;
      break;
    }
    // ';' starts a comment.
    const size_t cut = line.find_first_of(";\r\n");
    if (cut != std::string::npos) line.resize(cut);
    line.resize(std::strlen(line.c_str()));  // a NUL ends the line too

    // A repeat count: the last word, when it is all digits (never the first character).
    long long count = 1;
    bool digits = false;
    for (size_t i = line.size(); i-- > 1;) {
      const char c = line[i];
      if (c >= '0' && c <= '9') {
        digits = true;
        continue;
      }
      if (isBlank(c)) {
        if (!digits) continue;
        count = std::strtoll(line.c_str() + i, nullptr, 10);
        line.resize(i);
      }
      break;
    }
    if (count < 1) continue;

    size_t end = line.size();
    while (end > 1 && isBlank(line[end - 1])) end--;
    size_t begin = 0;
    while (begin < end && isBlank(line[begin])) begin++;
    std::string entry = line.substr(begin, end - begin);
    if (entry.empty()) continue;
    if (entry.find_first_of("/\\") == std::string::npos) entry = directory + entry;
    if (entry.size() >= size_t(pathCapacity)) {
      reading.error = "The path of entry \"" + entry.substr(0, 80) + "...\" of image file list \"" + path +
                      "\" is longer than " + std::to_string(pathCapacity - 1) + " characters";
      ok = false;
      break;
    }
    // An entry is a texture or a list: only a regular file, of any size (a FIFO would block the probe).
    std::string why;
    const int probe = openRegularFile(entry.c_str(), ~uint64_t(0), "a texture", why);
    if (probe < 0) {
      reading.error = "Error opening included file \"" + entry + "\": " + why;
      ok = false;
      break;
    }
    ::close(probe);
    if (isImageFileList(entry.c_str())) {
      if (!readList(reading, entry, depth + 1)) {
        ok = false;
        break;
      }
      continue;
    }
    auto found = reading.nameIndex.find(entry);
    int index;
    if (found == reading.nameIndex.end()) {
      index = int(names.size());
      names.push_back(entry);
      reading.nameIndex.emplace(entry, index);
    } else {
      index = found->second;
    }
    entries.insert(entries.end(), size_t(count < maxRepeat ? count : maxRepeat), index);
  }
  std::fclose(file);
  return ok;
}

const char* ImageFileList::fileForFrame(int time, int* entry) const {
  const int64_t n = int64_t(entries.size());
  if (n == 0 || endCondition < 0 || endCondition > 2) return nullptr;
  const int64_t m = timeMultiplier > 0 ? timeMultiplier : 1;
  const float x = float((double(time) - double(startFrame)) * double(playbackRate));
  // Truncated towards zero; far-off or undefined times stay within reach of the arithmetic.
  const double limit = 4e18;
  const int64_t k = std::isfinite(x) ? int64_t(std::fmax(-limit, std::fmin(limit, double(x)))) : 0;
  const int64_t span = n * m;
  int64_t e = 0;
  if (endCondition == 2) {
    e = k <= 0 ? 0 : k < span ? k / m : n - 1;
  } else {
    e = ((k % span) + span) % span / m;
    if (endCondition == 1) {
      const int64_t cycle = k >= 0 ? k / span : (-k) / span;
      if ((k >= 0) == (cycle % 2 == 1)) e = n - e - 1;
    }
  }
  if (entry) *entry = int(e);
  return names[size_t(entries[size_t(e)])].c_str();
}

}  // namespace TUtils
