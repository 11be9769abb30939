// hostprobe from the command line: create, set by name, save, load, dump,
// and its messages for what it cannot do.
#include "platform/host/tests/HostTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <sys/stat.h>

namespace {

TEST(HostProbe, SetsSavesLoadsAndDumps) {
  TUtils::TempFolder dir;
  std::string file = dir.file("mtl.thost");
  int status = 0;
  // Setting element 1 of `maps` makes the array two long and leaves element 0 empty, which the
  // dump shows as "none".
  std::string saved = hostprobe("TestMtl -set glossiness=0.5 -set diffuse=0.1,0.2,0.3 -set diffuse_map=TestChecker "
                                "-set maps[1]=TestChecker -set base=TestMtl -save " + file + " -dump", status);
  ASSERT_EQ(status, 0) << saved;
  EXPECT_NE(saved.find("block 0 id 0 \"TestMtl parameters\" (7 parameters)"), std::string::npos) << saved;
  EXPECT_NE(saved.find("4 \"glossiness\" float = 0.5"), std::string::npos) << saved;
  EXPECT_NE(saved.find("0 \"diffuse\" rgba = 0.1,0.2,0.3"), std::string::npos) << saved;
  EXPECT_NE(saved.find("2 \"maps\" texmap[] = [none; TestChecker]"), std::string::npos) << saved;
  // The indent is part of the check: the map's own dump stands nested under the material that
  // holds it.
  EXPECT_NE(saved.find("      TestChecker (texture map"), std::string::npos) << saved;
  // A second run of the program, so whatever it prints can have come only from the file.
  std::string loaded = hostprobe("-load " + file + " -dump", status);
  ASSERT_EQ(status, 0) << loaded;
  // The whole output must match, so neither saving nor loading may print anything of its own here.
  EXPECT_EQ(loaded, saved);
}

// A slot path sets a parameter of the object a slot holds; an image file
// as a texture-map value is the host's bitmap map of it.
TEST(HostProbe, SetsThroughSlotsAndTakesImageFiles) {
  int status = 0;
  // The settings apply in the order given: `bump_map` must be filled before `bump_map.size` can
  // reach into it. With the slot empty the same path is refused, as the next test shows.
  const std::string out = hostprobe("TestMtl -set bump_map=TestChecker -set bump_map.size=2.5 "
                                    "-set diffuse_map=/data/wood.exr -dump", status);
  ASSERT_EQ(status, 0) << out;
  // The line break in the expected text ends the match right after the class name, so a longer
  // name or a trailing path would fail.
  EXPECT_NE(out.find("1 \"diffuse_map\" texmap = Bitmap\n"), std::string::npos) << out;
  EXPECT_NE(out.find("6 \"bump_map\" texmap = TestChecker\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      TestChecker (texture map"), std::string::npos) << out;
  EXPECT_NE(out.find("0 \"size\" float = 2.5\n"), std::string::npos) << out;
}

TEST(HostProbe, SaysWhatItCannotDo) {
  TUtils::TempFolder dir;
  const std::string fifo = dir.file("pipe.thost");
  // Opening a FIFO for reading normally waits until someone writes to it. Nobody does here, so a
  // program that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The length is given because the text contains zero bytes, which would otherwise end it early.
  // Of the 16 bytes, 12 are the file header and 4 are the start of a 6-byte chunk header, hence
  // the message about byte 12.
  std::string bad = dir.write("bad.thost", std::string("TESKHOST\x01\x00\x00\x00\x00\x01\x04\x00", 16));
  // `args` owns its text because some cases build it from the temporary folder's path; the
  // expected messages are plain literals.
  struct Case {
    const char* label;
    std::string args;
    const char* says;
  } cases[] = {
      {"unknown class", "TestNothing", "no host class \"TestNothing\""},
      {"unknown parameter", "TestChecker -set nosuch=1", "TestChecker has no parameter \"nosuch\""},
      {"value of the wrong kind", "TestChecker -set repeat=many", "\"many\" is not a int value of \"repeat\""},
      {"element out of range", "TestChecker -set weights[3]=1", "\"weights\" has 3 elements, no element 3"},
      {"map of the wrong super class", "TestMtl -set diffuse_map=TestMtl", "\"TestMtl\" is no texture map class"},
      {"a slot that holds nothing", "TestMtl -set bump_map.size=2", "\"bump_map\" holds no object"},
      {"a slot path through a value", "TestMtl -set glossiness.size=2", "TestMtl has no object parameter \"glossiness\""},
      {"a slot path to no parameter", "TestMtl -set bump_map=TestChecker -set bump_map.nosuch=1",
       "TestChecker has no parameter \"nosuch\""},
      {"truncated file", "-load " + bad, "bad.thost: a chunk header at byte 12 is cut off"},
      {"missing file", "-load " + dir.file("none.thost"), "none.thost: not a readable file (cannot be opened"},
      // Files that never end or fail after the open: refused at once by name.
      {"FIFO", "-load " + fifo, "pipe.thost: not a readable file (not a regular file)"},
      {"endless device", "-load /dev/zero", "/dev/zero: not a readable file (not a regular file)"},
      {"read error after the open", "-load /proc/self/mem",
       "/proc/self/mem: not a readable file (cannot be read (Input/output error))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int status = 0;
    std::string out = hostprobe(c.args, status);
    // Each of these failures must end the program with status 1, so a crash or a message followed
    // by success doesn't pass.
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
