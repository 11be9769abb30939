// The plug-in manager: folders, loading, duplicates, lookups, instances, state.
#include "tools/paramdump/PathCollection.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A macro and not a function, because va_start must run inside the variadic method itself; it
// relies on that method's fmt and on the member lines. Text beyond 4095 characters is cut, which
// affects only the recorded copy.
#define LOG_INTO(kind)                                   \
  do {                                                   \
    char buf[4096];                                      \
    va_list args;                                        \
    va_start(args, fmt);                                 \
    std::vsnprintf(buf, sizeof(buf), fmt, args);         \
    va_end(args);                                        \
    lines.push_back(std::string(kind) + ": " + buf);     \
  } while (0)

class RecordingLog : public PluginManagerLog {
public:
  // Each entry is the kind, a colon and a space, then the formatted text with its own line break,
  // so an exact comparison has to include the final newline.
  std::vector<std::string> lines;
  void status(const char* fmt, ...) override { LOG_INTO("status"); }
  void detail(const char* fmt, ...) override { LOG_INTO("detail"); }
  void warning(const char* fmt, ...) override { LOG_INTO("warning"); }
  void error(const char* fmt, ...) override { LOG_INTO("error"); }
  void close() override {}
  // For messages whose end cannot be known beforehand, such as the reason a library failed to
  // load; has() is for those known in full.
  bool hasPrefix(const std::string& prefix) const {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  bool has(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }

};

// A scratch folder removed at the end of the test.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    char pattern[] = "/tmp/paramdump-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  // Removes the links but not the libraries they point to.
  ~ScratchFolder() { fs::remove_all(path); }
  // The link keeps the library's file name, because both the search mask and the load order depend
  // on it.
  void link(const std::string& library) {
    fs::create_symlink(library, path / fs::path(library).filename());
  }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // anything tries to load it.
  void write(const std::string& name, const std::string& text) { std::ofstream(path / name) << text; }
};

const std::string allTypes = std::string(TESK_TEST_PLUGIN_DIR) + "/tesk_TestAllTypes.so";
const std::string clash = std::string(TESK_CLASH_PLUGIN_DIR) + "/tesk_TestDuplicateIds.so";
const std::string noLibDesc = std::string(TESK_CLASH_PLUGIN_DIR) + "/tesk_TestNoLibDesc.so";

TEST(PathCollection, FolderListsAndCleaning) {
  // An empty entry ends the walk and is not skipped: "a;;b" yields only "a", and ";a" yields
  // nothing.
  struct Case {
    const char* list;
    std::vector<std::string> items;
  } cases[] = {{"a;;b", {"a"}}, {";a", {}}, {"a;", {"a"}}, {"a;b", {"a", "b"}}, {"", {}}};
  for (const Case& c : cases) {
    PathCollection paths(c.list);
    std::vector<std::string> items;
    std::string item;
    while (paths.next(item)) items.push_back(item);
    EXPECT_EQ(items, c.items) << c.list;
  }
  std::string longFolder(5000, 'f');  // any length, no buffer to overrun
  PathCollection one(longFolder.c_str());
  std::string item;
  ASSERT_TRUE(one.next(item));
  EXPECT_EQ(item.size(), 5000u);

  // Runs of separators shrink to one, except for a pair at the very start, which network paths
  // need. Leading blanks are dropped, and of a mixed pair the later separator stays, so a/\b
  // becomes a\b.
  EXPECT_EQ(cleanPluginPath("./plugins//tesk_*.so"), "./plugins/tesk_*.so");
  EXPECT_EQ(cleanPluginPath(" \t./plugins/tesk_*.so"), "./plugins/tesk_*.so");
  EXPECT_EQ(cleanPluginPath("\\\\server\\share\\\\x"), "\\\\server\\share\\x");
  EXPECT_EQ(cleanPluginPath("//server//x"), "//server/x");
  EXPECT_EQ(cleanPluginPath("a/\\b"), "a\\b");
}

// One folder holds a good library, one with clashing identifiers, one that is not counted as
// loaded and a text file. Neither the bad files nor the missing second folder make the load as a
// whole fail.
TEST(PluginManager, LoadsReportsAndSkips) {
  ScratchFolder folder;
  folder.link(allTypes);
  folder.link(clash);
  folder.link(noLibDesc);
  folder.write("tesk_NotALibrary.so", "this is text\n");
  RecordingLog log;
  // Created with new because release() at the end of the test disposes of it.
  auto* manager = new DefaultPluginManager;
  std::string folders = folder.path.string() + ";" + std::string(6000, 'x');  // a long missing folder
  EXPECT_TRUE(loadPluginLibraries(manager, folders.c_str(), "/tesk_*.so", nullptr, &log));
  EXPECT_EQ(manager->enumLibraries(nullptr), 3);  // record 0 and the two real libraries

  std::string dir = folder.path.string();
  EXPECT_TRUE(log.has("status: Loading plugins from \"" + dir + "/tesk_*.so\"\n"));
  EXPECT_TRUE(log.hasPrefix("error: Error loading plugin library \"" + dir + "/tesk_NotALibrary.so\" ("))
      << ::testing::PrintToString(log.lines);
  // Files load in name order, so TestAllTypes is registered before its clash;
  // two clashing classes of one library are both reported.
  EXPECT_TRUE(log.has("warning: Duplicate plugin IDs: TestAllTypes and TestDuplicate\n"));
  EXPECT_TRUE(log.has("warning: Duplicate plugin IDs: TestTwinB and TestTwinA\n"));
  EXPECT_TRUE(log.has("warning: Duplicate plugin IDs: TestTwinA and TestTwinB\n"));
  // A class reported as a duplicate gets no "Found plugin" line.
  EXPECT_FALSE(log.hasPrefix("detail: Found plugin \"TestTwin"));
  EXPECT_TRUE(log.has("detail: Found plugin \"TestAllTypes\"\n"));
  EXPECT_TRUE(log.has("status: 2 plugin(s) loaded successfully\n"));
  EXPECT_TRUE(log.has("status: Finished loading plugins.\n"));

  // Duplicates stay visible; lookups prefer the earliest library.
  EXPECT_EQ(manager->enumPluginDescs(nullptr), 7);
  // TestAllTypes and TestDuplicate share this identifier, so the lookup has to choose;
  // TestDuplicate can still be reached by its name.
  EXPECT_STREQ(manager->findPluginDesc(2026121601)->getName(), "TestAllTypes");
  EXPECT_NE(manager->findPluginDescByName("TestDuplicate"), nullptr);
  EXPECT_EQ(manager->findPluginDescByName("Nothing"), nullptr);

  // Returning 0 stops the enumeration. The third call returns 0, and that descriptor is still
  // counted, hence 3 and not 2.
  struct StopAtThird : EnumPluginDescCallback {
    int seen = 0;
    int onDesc(PluginDesc*) override { return ++seen < 3; }
  } stop;
  EXPECT_EQ(manager->enumPluginDescs(&stop), 3);

  EXPECT_TRUE(manager->unloadAll(nullptr));
  // What remains is record 0.
  EXPECT_EQ(manager->enumLibraries(nullptr), 1);
  manager->release();
}

// Identifier 0 asks for the next automatic one, any other value for exactly that one. The numbers
// below depend on all the calls before them, so inserting or moving a call shifts the later
// expectations.
TEST(PluginManager, InstanceIdentifiers) {
  DefaultPluginManager manager;
  ASSERT_NE(manager.loadLibrary(allTypes.c_str(), nullptr, nullptr), nullptr);
  const uint64_t cls = 2026121601;
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 0)->instanceId, 1u);
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 0)->instanceId, 2u);
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 0)->instanceId, 3u);
  EXPECT_EQ(manager.newPlugin(999, nullptr, 0), nullptr);  // unknown class, yet uses up 4
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 0)->instanceId, 5u);
  // An explicit identifier above the counter pulls the counter up, so the next automatic one is
  // 11. The explicit 4 further down is free, since the failed call made no object, and being lower
  // it leaves the counter at 11.
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 10)->instanceId, 10u);
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 0)->instanceId, 11u);
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 4)->instanceId, 4u);
  EXPECT_EQ(manager.getIdCounter(), 11u);
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 10), nullptr);  // in use
  EXPECT_EQ(manager.getIdCounter(), 11u);

  // Renumbering never replaces another object; automatic identifiers skip taken ones.
  Plugin* eleven = manager.findPlugin(11);
  EXPECT_FALSE(manager.changePluginId(eleven, 10));
  EXPECT_EQ(manager.findPlugin(10)->instanceId, 10u);
  EXPECT_TRUE(manager.changePluginId(eleven, 12));
  EXPECT_EQ(manager.findPlugin(11), nullptr);
  // 12 now belongs to the renumbered object, so 13 is next. Eight objects are then alive: 1, 2, 3,
  // 4, 5, 10, 12 and 13.
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 0)->instanceId, 13u);
  EXPECT_EQ(manager.enumPlugins(nullptr), 8);

  char name[4] = "xyz";
  // A size of 1 leaves room for the terminator only: the call still succeeds and the name comes
  // back empty.
  EXPECT_TRUE(manager.getPluginFileName(eleven, name, 1));
  EXPECT_STREQ(name, "");
  std::string path(4096, 0);
  EXPECT_TRUE(manager.getPluginFileName(eleven, path.data(), int(path.size())));
  // Goes through c_str() to stop at the first zero byte; the string itself keeps its full 4096
  // characters.
  EXPECT_EQ(std::string(path.c_str()), allTypes);

  manager.deletePlugin(manager.findPlugin(5));
  EXPECT_EQ(manager.findPlugin(5), nullptr);
  manager.deleteAllPlugins();
  EXPECT_EQ(manager.enumPlugins(nullptr), 0);
  // Deleting all objects also starts the numbering again, so this is 1 and not 14.
  EXPECT_EQ(manager.newPlugin(cls, nullptr, 0)->instanceId, 1u);
  manager.deleteAllPlugins();
}

// A stream in memory that takes at most `capacity` bytes, as a full disk would.
class MemoryStream : public PluginManagerStream {
public:
  std::vector<unsigned char> bytes;
  // Only reading moves this, so a stream just written can be read from its beginning.
  size_t readPos = 0;
  size_t capacity = SIZE_MAX;
  // Takes what still fits and returns 0 if that is less than asked: with a capacity of 3, a first
  // write of 4 bytes stores 3 and fails.
  int write(const void* data, int n, int* written) override {
    const size_t taken = std::min(size_t(n), capacity - bytes.size());
    bytes.insert(bytes.end(), static_cast<const unsigned char*>(data),
                 static_cast<const unsigned char*>(data) + taken);
    *written = int(taken);
    return taken == size_t(n);
  }
  // Reports success even when it runs short, so a caller can notice a truncated state only from
  // the count in got.
  int read(void* data, int n, int* got) override {
    size_t available = std::min(size_t(n), bytes.size() - readPos);
    if (available) std::memcpy(data, bytes.data() + readPos, available);
    readPos += available;
    *got = int(available);
    return 1;
  }
};

TEST(PluginManager, SavedState) {
  DefaultPluginManager manager;
  manager.setIdCounter(7);
  MemoryStream saved;
  EXPECT_TRUE(manager.saveState(&saved));
  // Four leading bytes that loading checks, then the counter in eight bytes, lowest first.
  EXPECT_EQ(saved.bytes, (std::vector<unsigned char>{0x00, 0x01, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));

  DefaultPluginManager restored;
  restored.setIdCounter(3);
  MemoryStream shortStream;
  // The leading bytes are right but only two of the counter's eight follow. The load must fail and
  // leave the old counter of 3, not a partly read one.
  shortStream.bytes = {0x00, 0x01, 0, 0, 9, 0};
  EXPECT_FALSE(restored.loadState(&shortStream));
  EXPECT_EQ(restored.getIdCounter(), 3u);
  MemoryStream wrongVersion;
  wrongVersion.bytes = {0xFF, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(restored.loadState(&wrongVersion));
  EXPECT_EQ(restored.getIdCounter(), 3u);
  EXPECT_TRUE(restored.loadState(&saved));
  EXPECT_EQ(restored.getIdCounter(), 7u);
}

// A stream that fills up before the 12 bytes are written: no saved state.
TEST(PluginManager, SavingToAFullStreamFails) {
  DefaultPluginManager manager;
  manager.setIdCounter(7);
  // Full at once, inside the leading four bytes, just after them, and one byte before the end.
  for (size_t capacity : {0, 3, 4, 11}) {
    SCOPED_TRACE(capacity);
    MemoryStream full;
    full.capacity = capacity;
    EXPECT_FALSE(manager.saveState(&full));
    EXPECT_LE(full.bytes.size(), capacity);
    DefaultPluginManager restored;
    restored.setIdCounter(3);
    EXPECT_FALSE(restored.loadState(&full));  // what was taken does not read back as a state
    EXPECT_EQ(restored.getIdCounter(), 3u);
  }
  MemoryStream exact;
  // Exactly the size of a state, so a stream that is full afterwards is no error.
  exact.capacity = 12;
  EXPECT_TRUE(manager.saveState(&exact));
}

TEST(PluginManager, SystemDescriptors) {
  DefaultPluginManager manager;
  DefaultPluginManager other;
  ASSERT_NE(other.loadLibrary(allTypes.c_str(), nullptr, nullptr), nullptr);
  PluginDesc* a = other.findPluginDescByName("TestAllTypes");
  PluginDesc* b = other.findPluginDescByName("TestNoParams");
  manager.addSystemDesc(a, nullptr);
  manager.addSystemDesc(b, nullptr);
  manager.addSystemDesc(a, nullptr);  // withdrawn, then appended at the end
  std::vector<std::string> order;
  struct Names : EnumPluginDescCallback {
    std::vector<std::string>* out;
    int onDesc(PluginDesc* d) override {
      out->push_back(d->getName());
      return 1;
    }
  } names;
  names.out = &order;
  // Adding a second time moves the descriptor and does not double it, so the count is 2 after
  // three calls.
  EXPECT_EQ(manager.enumPluginDescs(&names), 2);
  EXPECT_EQ(order, (std::vector<std::string>{"TestNoParams", "TestAllTypes"}));
  EXPECT_TRUE(manager.unloadAll(nullptr));
  EXPECT_EQ(manager.findPluginDescByName("TestAllTypes"), a);  // record 0 is never unloaded
  // The descriptors belong to a library loaded by other, which is destroyed before manager because
  // it was declared later. They are withdrawn while other still exists.
  manager.clearSystemDescs(nullptr);
}

}  // namespace
