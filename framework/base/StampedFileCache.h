// A per-user cache of what a program learned about files (a library loaded
// cleanly, the plug-in classes a library holds), each fact kept with the
// stamp of the file it was learned from: its device, inode, size and
// modification time. A copy put in a file's place, or the file rewritten,
// has another stamp, so a fact outlives only the version of the file it is
// about.
//
// The cache is a text file of the given name in $XDG_CACHE_HOME/tesk, else
// $HOME/.cache/tesk, else /tmp/tesk-probe-<uid> (a folder the user owns, mode
// 0700). It is read once, at the first question, and written whole to a new
// file put in place of the old (programs writing at once never leave half a
// file; the last writer's list stays, a fact lost that way is learned again).
// A cache that cannot be read or written costs only the work it saves.
// One object is used from one thread at a time (its owner locks).
#pragma once
#include <map>
#include <string>

namespace TUtils {

// What identifies one version of a file.
struct FileStamp {
  unsigned long long device = 0, inode = 0, size = 0, seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (links followed); false when it cannot be stat'ed.
bool fileStampOf(const char* path, FileStamp& stamp);

class StampedFileCache {
public:
  // `fileName`: the cache's file in the per-user folder ("library-probes").
  explicit StampedFileCache(const char* fileName) : name(fileName) {}

  // The fact remembered for `path` at `stamp`, or null (none, or one about another version).
  const std::string* find(const std::string& path, const FileStamp& stamp);
  // Keeps a fact in memory; save() writes it. A fact is one line of text:
  // no tab and no line break (such a fact is not kept).
  void put(const std::string& path, const FileStamp& stamp, const std::string& fact);
  // Writes the cache when something was put since the last save. Facts about
  // files gone or changed since are dropped: the list holds live files only.
  void save();

private:
  struct Entry {
    FileStamp stamp;
    std::string fact;
  };
  void load();

  const char* name;
  bool loaded = false, changed = false;
  std::string file;
  std::map<std::string, Entry> entries;
};

}  // namespace TUtils
