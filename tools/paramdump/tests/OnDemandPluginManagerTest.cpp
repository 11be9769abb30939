// The on-demand plug-in manager over copies of test libraries: what loads at
// a first and at a later start, which lookups load which library, and the
// libraries that always load at once (changed, damaged).
#include "tools/paramdump/OnDemandPluginManager.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct NullLog : PluginManagerLog {
  std::vector<std::string> errors;
  void status(const char*, ...) override {}
  void detail(const char*, ...) override {}
  void warning(const char*, ...) override {}
  void error(const char* fmt, ...) override { errors.push_back(fmt); }
  void close() override {}
};

// A folder of copies of three test libraries (copies: a rewrite changes the
// file's stamp, as a rebuild does). The class cache of this process lives in
// a scratch folder of its own, set before the cache is first asked.
class OnDemandFolder : public ::testing::Test {
protected:
  fs::path dir;
  std::string mask;
  void SetUp() override {
    static const std::string cacheHome = [] {
      char pattern[] = "/tmp/ondemand-cache-XXXXXX";
      return std::string(mkdtemp(pattern));
    }();
    setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    char pattern[] = "/tmp/ondemand-test-XXXXXX";
    dir = mkdtemp(pattern);
    for (const char* name : {"TestAllTypes", "TestBSDFMtl", "TestTextures"}) copyIn(name);
    mask = dir.string() + "/tesk_*.so";
  }
  void TearDown() override { fs::remove_all(dir); }
  void copyIn(const char* name) {
    const std::string file = std::string("tesk_") + name + ".so";
    fs::copy_file(fs::path(TESK_TEST_PLUGIN_DIR) / file, dir / file, fs::copy_options::overwrite_existing);
  }
  OnDemandPluginManager* open(NullLog* log = nullptr) {
    auto* m = new OnDemandPluginManager;
    m->openFolders(dir.string().c_str(), "/tesk_*.so", nullptr, log);
    return m;
  }
  // Every class name the manager answers, all libraries loaded.
  static std::set<std::string> classNames(PluginManager* m) {
    struct Names : EnumPluginDescCallback {
      std::set<std::string> names;
      int onDesc(PluginDesc* d) override { return names.insert(d->getName()), 1; }
    } names;
    m->enumPluginDescs(&names);
    return names.names;
  }
};

TEST_F(OnDemandFolder, ALaterStartLoadsOnlyTheLibraryOfTheClassAskedFor) {
  // The first start knows none of the files: it loads all three and remembers their classes.
  OnDemandPluginManager* first = open();
  EXPECT_EQ(first->numLibraries(), 4);  // record 0 and the three
  EXPECT_EQ(first->waitingLibraries(), 0);
  const std::set<std::string> everything = classNames(first);
  const int bsdfId = first->findPluginDescByName("TestBSDFMtl")->getPluginID();
  first->release();

  struct Case {
    const char* label;
    std::function<PluginDesc*(PluginManager*)> ask;
    const char* answer;  // null: none
    int loaded;          // libraries loaded afterwards, record 0 included
  } cases[] = {
      {"a class by name", [](PluginManager* m) { return m->findPluginDescByName("TestAllTypes"); }, "TestAllTypes", 2},
      {"a class by identifier", [&](PluginManager* m) { return m->findPluginDesc(uint32_t(bsdfId)); }, "TestBSDFMtl", 2},
      {"a name no library holds", [](PluginManager* m) { return m->findPluginDescByName("NoSuchClass"); }, nullptr, 1},
      {"an object made by type name",
       [](PluginManager* m) {
         Plugin* p = m->newPluginByName("TestAllTypes", nullptr, 0);
         PluginDesc* d = p ? p->getPluginDesc() : nullptr;
         if (p) m->deletePlugin(p);
         return d;
       },
       "TestAllTypes", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OnDemandPluginManager* m = open();
    EXPECT_EQ(m->numLibraries(), 1);
    EXPECT_EQ(m->waitingLibraries(), 3);
    EXPECT_EQ(m->enumLibraries(nullptr), 4);  // a folder with libraries, as before
    PluginDesc* d = c.ask(m);
    if (c.answer) {
      ASSERT_NE(d, nullptr);
      EXPECT_STREQ(d->getName(), c.answer);
    } else {
      EXPECT_EQ(d, nullptr);
    }
    EXPECT_EQ(m->numLibraries(), c.loaded);
    // A listing loads the rest and answers what loading everything answered.
    EXPECT_EQ(classNames(m), everything);
    EXPECT_EQ(m->waitingLibraries(), 0);
    m->unloadAll(nullptr);
    m->release();
  }
}

TEST_F(OnDemandFolder, AChangedOrDamagedLibraryLoadsAtOnce) {
  open()->release();  // every file known
  copyIn("TestBSDFMtl");  // rebuilt: another stamp
  std::ofstream(dir / "tesk_Damaged.so") << "not a library\n";
  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start == 0 ? "the start after the change" : "the start after that");
    NullLog log;
    OnDemandPluginManager* m = open(&log);
    // The changed library loads at the first start after the change, then waits like the others;
    // the damaged file is tried, and reported, at every start.
    EXPECT_EQ(m->numLibraries(), start == 0 ? 2 : 1);
    EXPECT_EQ(m->waitingLibraries(), start == 0 ? 2 : 3);
    EXPECT_FALSE(log.errors.empty());
    EXPECT_NE(m->findPluginDescByName("TestBSDFMtl"), nullptr);
    m->unloadAll(nullptr);
    m->release();
  }
}

}  // namespace
