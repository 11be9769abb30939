// Loading host libraries: the classes they offer, and the libraries the
// host refuses (each named in one line) while the others load.
#include "platform/host/tests/HostTestSupport.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempFolder.h"

#include <filesystem>
#include <fstream>

namespace {

// The tests copy this library into folders of their own, so that each folder holds exactly the
// files its test is about.
const std::string goodLibrary = std::string(TESK_HOST_TEST_PLUGIN_DIR) + "/hosttest2011.so";

TEST(HostLoading, ListNamesBothClassesWithTheirIds) {
  int status = 0;
  std::string out = hostprobe("-list", status);
  EXPECT_EQ(status, 0) << out;
  // The runs of spaces belong to the check: the list pads names and kinds into columns, and a
  // changed width fails here.
  EXPECT_NE(out.find("TestChecker              texture map        (0x7e571001, 0x2a5c0001)"), std::string::npos) << out;
  EXPECT_NE(out.find("TestMtl                  material           (0x7e571002, 0x2a5c0002)"), std::string::npos) << out;
  EXPECT_NE(out.find("hosttest2011.so"), std::string::npos) << out;
}

TEST(HostLoading, RefusedLibrariesGiveOneLineEachAndTheOthersLoad) {
  TUtils::TempFolder dir;
  namespace fs = std::filesystem;
  fs::copy_file(goodLibrary, dir.file("hosttest2011.so"));
  fs::copy_file(std::string(TESK_HOST_BAD_PLUGIN_DIR) + "/hostrefuse2011.so", dir.file("hostrefuse2011.so"));
  fs::copy_file(std::string(TESK_HOST_BAD_PLUGIN_DIR) + "/hostnoentry2011.so", dir.file("hostnoentry2011.so"));
  // A plug-in's helper library, with no entry point at all: passed over without a word.
  fs::copy_file(std::string(TESK_HOST_TEST_PLUGIN_DIR) + "/hairprims/full/HairTrPrims2011.so", dir.file("HairTrPrims2011.so"));
  {
    const std::string bytes = TUtils::readFileBytes(goodLibrary);
    // The first half of a real library: it begins like a loadable file but ends too early, so the
    // system's loader has to turn it down.
    dir.write("truncated2011.so", bytes.substr(0, bytes.size() / 2));
  }
  HostPluginManager manager;
  std::ostringstream log;
  // The result counts the libraries loaded, not the files seen: 1 of the 5 in the folder.
  EXPECT_EQ(manager.loadFolder(dir.path.string(), log), 1);
  std::vector<std::string> lines;
  std::istringstream in(log.str());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Five files, less the one that loads and the helper passed over in silence, leave three lines.
  // A line about the helper would make it four.
  ASSERT_EQ(lines.size(), 3u) << log.str();
  struct Case {
    const char* file;
    const char* says;
  } cases[] = {
      {"hostnoentry2011.so", "does not export LibNumberClasses, LibClassDesc, LibVersion"},
      {"hostrefuse2011.so", "refused to attach"},
      {"truncated2011.so", "not loaded"},
  };
  // Line i is compared with case i, so the cases stand in the order of the file names and the
  // order of the log is tested as well.
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(cases[i].file);
    EXPECT_EQ(lines[i].rfind(dir.file(cases[i].file) + ": ", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(cases[i].says), std::string::npos) << lines[i];
  }
  // An exact count, so a class left behind by a refused library would show.
  EXPECT_EQ(manager.registry().classes().size(), 8u);  // the test library's classes
  EXPECT_NE(manager.registry().find("TestChecker"), nullptr);
}

// The host's start-up: only the library that exports CanAutoDefer loads
// (answering 0), its helper library and the others stay unloaded, and a
// second start-up loads nothing again.
TEST(HostLoading, StartUpLoadsTheLibrariesThatExportCanAutoDefer) {
  TUtils::TempFolder dir;
  namespace fs = std::filesystem;
  fs::copy_file(goodLibrary, dir.file("hosttest2011.so"));
  fs::copy_file(TESK_HAIRTROBJ, dir.file("HairTrObj2011.so"));
  fs::copy_file(std::string(TESK_HOST_TEST_PLUGIN_DIR) + "/hairprims/full/HairTrPrims2011.so", dir.file("HairTrPrims2011.so"));
  {
    const std::string bytes = TUtils::readFileBytes(TESK_HAIRTROBJ);
    // Damaged like the one in the folder test above, but start-up has to pass over it without a
    // line in the log.
    dir.write("truncated2011.so", bytes.substr(0, bytes.size() / 2));
  }
  HostPluginManager manager;
  std::ostringstream log;
  // The test library in the folder is sound and would load through loadFolder, so a result of 1
  // shows that start-up chooses among good libraries.
  EXPECT_EQ(manager.loadStartupLibraries(dir.path.string(), log), 1);
  EXPECT_EQ(log.str(), "");
  ASSERT_EQ(manager.libraries().size(), 1u);
  EXPECT_EQ(manager.libraries()[0].path, dir.file("HairTrObj2011.so"));
  EXPECT_NE(manager.registry().find("HairTrObject"), nullptr);
  // The result counts newly loaded libraries, so a repeat gives 0 while the list keeps its one
  // entry.
  EXPECT_EQ(manager.loadStartupLibraries(dir.path.string(), log), 0);
  EXPECT_EQ(manager.libraries().size(), 1u);
}

TEST(HostLoading, ObjectsComeWithTheirMainBlockAndThePreparedDescriptor) {
  for (const char* cls : {"TestChecker", "TestMtl"}) {
    SCOPED_TRACE(cls);
    // Two objects of one class, to show below that each gets a parameter block of its own and not
    // one shared through the class.
    HostObject a(cls), b(cls);
    ASSERT_NE(a.obj, nullptr);
    EXPECT_EQ(a.obj->NumRefs(), 1);
    ASSERT_NE(a.block(), nullptr);
    EXPECT_EQ(a.block()->GetOwner(), a.obj);
    EXPECT_EQ(a.obj->GetParamBlockByID(0), a.block());
    // Asking for an id the object doesn't have gives null, not the main block.
    EXPECT_EQ(a.obj->GetParamBlockByID(1), nullptr);
    EXPECT_NE(a.block(), b.block());
    EXPECT_TRUE(a.state()->rendererReady);
    EXPECT_TRUE(b.state()->rendererReady);
  }
}

}  // namespace

namespace {

TEST(HostLoading, AHostLibraryExportsOnlyTheEntryPoints) {
  int status = 0;
  // Takes the names of the defined dynamic symbols, sorts them and joins them with spaces, which
  // explains the space at the end of the expected text. The whole list is compared, so one more
  // exported symbol fails the test just as a missing one does.
  std::string out = runCommand("nm -D --defined-only " + goodLibrary + " | awk '{print $3}' | sort | tr '\\n' ' '", status);
  EXPECT_EQ(out, "LibClassDesc LibDescription LibInitialize LibNumberClasses LibShutdown LibVersion ");
}

}  // namespace
