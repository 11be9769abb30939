// Time-varying texture files: image file lists (text files naming one file
// per line, with an optional repeat count, possibly including further lists)
// and frame-number substitution in a file name. Both are resolved before a
// texture opens its file for a frame.
//
// Ownership and threads: an ImageFileList belongs to one texture and is
// loaded, queried and cleared on the thread that opens and closes it; it is
// never touched while shading.
#pragma once

#include <string>
#include <vector>

namespace TUtils {

class ProgressCallback;

// True when the text after the path's last '.' begins with "ifl" in any case.
bool isImageFileList(const char* path);

// Writes the path of `name` for `frame` into `buffer` (`capacity` bytes):
// the last run of digits of the name becomes the frame number, zero-padded
// to the run's width. When that file is not found (checkAssetPath), the
// number with 0 to 4 leading zeros is tried in turn; when none is found the
// padded form is written again. A name without digits is copied unchanged.
// A negative frame is written with its '-' in front of the padding.
void substituteFrameNumber(const char* name, int frame, char* buffer, int capacity, ProgressCallback* log);

class ImageFileList {
public:
  // Every path the list hands out fits a buffer of this many bytes.
  static constexpr int pathCapacity = 1024;
  // The longest line a list file may hold.
  static constexpr int maxLineLength = 2047;
  // An entry counts at most this many times.
  static constexpr int maxRepeat = 1000;
  // Lists including lists deeper than this fail the load.
  static constexpr int maxNesting = 256;

  int timeMultiplier = 1;      // time units per entry (1: frames)
  int startFrame = 0;          // the time at which entry 0 begins
  float playbackRate = 1.0f;
  int endCondition = 0;        // 0 loop, 1 ping-pong, 2 hold

  // Reads the list at `path`. The same path again answers the last result
  // without reading (a failed list warns shortly every time).
  bool load(const char* path, ProgressCallback* log);
  // Forgets a loaded list; a failed one keeps its path.
  void clear();
  // The file shown at `time`, or null (no entries, or an unknown end
  // condition); `entry` (may be null) receives the entry index.
  const char* fileForFrame(int time, int* entry = nullptr) const;

  bool isLoaded() const { return loaded; }
  int entryCount() const { return int(entries.size()); }
  const std::string& getListPath() const { return listPath; }
  // Each distinct file name once, in the order first met.
  const std::vector<std::string>& getNames() const { return names; }

private:
  struct Reading;
  bool readList(Reading& reading, const std::string& path, int depth);

  bool loaded = false;
  std::string listPath;
  std::vector<int> entries;  // one name index per displayed frame
  std::vector<std::string> names;
};

}  // namespace TUtils
