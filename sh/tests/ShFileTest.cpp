// The .trsh file: what the writer writes reads back word for word (header,
// ids in ascending order, arrays, forests); a file without the forest byte
// reads with empty forests; every damaged file is refused with its one line,
// having allocated nothing larger than the file; the writer answers failure
// with the path.
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempFolder.h"
#include "sh/ShFile.h"
#include "sh/tests/TrshFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace TUtils;
using namespace TUtils::Testing;

// The sanitizers' allocation hooks, when the program runs under one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*)) __attribute__((weak));

namespace {

// Gates the hook below, so that allocations made by the test itself between two reads do not
// count.
std::atomic<bool> watching{false};
std::atomic<size_t> largestAllocation{0};
// Keeps a running maximum without a lock. When the exchange fails, `seen` is reloaded with the
// current value, so the loop ends once this size is stored or a larger one is already there. The
// hook runs inside malloc and must not allocate.
void onMalloc(const volatile void*, size_t size) {
  if (!watching) return;
  size_t seen = largestAllocation;
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {}
}
void onFree(const volatile void*) {}
bool allocationsWatched() {
  // The hook installer is declared weak, so its address is null in a program without a sanitizer
  // and has to be tested before the call. The static makes the installation happen once, however
  // often this is asked.
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  return installed;
}

std::string readBytes(const std::string& path) { return readFileBytes(path); }
void writeBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete when a reader opens it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}
// Overwrites sizeof(T) bytes in place, and T comes from the argument: 4 and 0.5f write four bytes,
// whereas 0.5 would write eight and spill into the next field. memcpy is needed because the fields
// behind the forest byte are not aligned.
template <class T>
void put(std::string& bytes, size_t at, T value) {
  std::memcpy(&bytes[at], &value, sizeof(T));
}

class ShFileTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so the file names of one test cannot
  // meet those of another.
  TempFolder folder;
  std::string path(const std::string& name) { return folder.file(name); }
  // The fixture's all-object file as written.
  std::string writtenFixture() {
    TrshFixture fixture;
    std::string failure;
    // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_EQ(fixture.file.write(path("fixture.trsh").c_str(), failure), 0) << failure;
    return readBytes(path("fixture.trsh"));
  }
};

}  // namespace

TEST_F(ShFileTest, AnAllObjectFileRoundTripsHeaderIdsArraysAndForests) {
  TrshFixture fixture;
  std::string failure;
  ASSERT_EQ(fixture.file.write(path("all.trsh").c_str(), failure), 0) << failure;
  ShFile file;
  ASSERT_TRUE(file.read(path("all.trsh").c_str(), failure)) << failure;
  const ShFileHeader& h = file.header;
  EXPECT_EQ(h.version, 1.0f);
  EXPECT_EQ(h.mode, shAllObjectsInterreflected);
  EXPECT_EQ(h.distribution, 1);
  EXPECT_EQ(h.space, 0);
  EXPECT_EQ(h.numObjects, 3);
  EXPECT_EQ(h.bands, 3);
  EXPECT_EQ(h.subdivs, 16);
  EXPECT_EQ(h.bounces, 2);
  EXPECT_EQ(h.numChannels, 3);
  EXPECT_EQ(h.numCoeffs, 9);
  ASSERT_EQ(file.numObjects(), 3);
  const int ids[3] = {7, 19, 42};
  for (int i = 0; i < 3; i++) {
    const ShFileObject& o = file.object(i);
    SCOPED_TRACE("id " + std::to_string(o.id));
    EXPECT_EQ(o.id, ids[i]);
    // The result is a position in the file's order, not an id: 19 is found at 1. An unknown id
    // gives -1.
    EXPECT_EQ(file.findObject(ids[i]), i);
    const TrshObjectSpec* spec = nullptr;
    // The expected object is looked up by id because the file's order is ascending by id and need
    // not be the order of the fixture's list.
    for (const TrshObjectSpec& s : fixture.specs)
      if (s.id == o.id) spec = &s;
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(o.numFunctions, spec->numFunctions);
    // Coefficients run by point, then coefficient, then channel: point 1, coefficient 2, channel 0
    // is at (1 * 9 + 2) * 3 = 33. The comparison is exact since floats are stored as their bits.
    for (int p = 0; p < o.numFunctions; p++)
      for (int k = 0; k < 9; k++)
        for (int c = 0; c < 3; c++) ASSERT_EQ(o.coefficients[(p * 9 + k) * 3 + c], trshFixtureValue(o.id, p, k, c));
    if (!spec->withForest) {
      EXPECT_TRUE(o.forest.isEmpty());
      EXPECT_EQ(o.forest.nodes.count(), 0);
      continue;
    }
    ASSERT_EQ(o.forest.roots.count(), fixture.forest.roots.count());
    ASSERT_EQ(o.forest.nodes.count(), fixture.forest.nodes.count());
    // Nodes are compared as raw bytes. The 2 roots and 8 nodes are the fixture's numbers written
    // out, so a change to its forest has to be followed here.
    EXPECT_EQ(std::memcmp(&o.forest.roots[0], &fixture.forest.roots[0], 2 * sizeof(QuadForestNode)), 0);
    EXPECT_EQ(std::memcmp(&o.forest.nodes[0], &fixture.forest.nodes[0], 8 * sizeof(QuadForestNode)), 0);
  }
  EXPECT_EQ(file.findObject(8), -1);
  EXPECT_EQ(file.findObject(-1), -1);
}

TEST_F(ShFileTest, AOneObjectFileAndAFileWithoutTheForestByteReadBack) {
  OneObjectTrshFixture one;
  std::string failure;
  ASSERT_EQ(one.file.write(path("one.trsh").c_str(), failure), 0) << failure;
  ShFile file;
  ASSERT_TRUE(file.read(path("one.trsh").c_str(), failure)) << failure;
  EXPECT_EQ(file.header.mode, shOneObjectOcclusion);
  EXPECT_EQ(file.header.space, 1);
  EXPECT_EQ(file.header.distribution, 0);
  EXPECT_EQ(file.header.numChannels, 1);
  EXPECT_EQ(file.header.numCoeffs, 4);
  EXPECT_EQ(file.header.bounces, 0);
  ASSERT_EQ(file.numObjects(), 1);
  EXPECT_EQ(file.object(0).id, -1);
  // Two bands give 4 coefficients, so these 12 floats are 3 points of one channel.
  EXPECT_EQ(std::vector<float>(file.object(0).coefficients, file.object(0).coefficients + 12), one.array);
  // 40 header bytes, 8 + 48 for the object, the forest byte, two zero counts.
  EXPECT_EQ(readBytes(path("one.trsh")).size(), 40u + 56u + 1u + 8u);

  // Any byte but 0x66 after the arrays: the forests stay empty.
  std::string bytes = writtenFixture();
  // 40 for the header, then 224, 548 and 440 bytes for the objects, each an id and a function
  // count before its floats: the forest byte is at 1252.
  const size_t marker = 40 + (8 + 2 * 27 * 4) + (8 + 5 * 27 * 4) + (8 + 4 * 27 * 4);
  ASSERT_EQ(uint8_t(bytes[marker]), shForestMarker);
  bytes[marker] = 'x';
  writeBytes(path("noforest.trsh"), bytes);
  ASSERT_TRUE(file.read(path("noforest.trsh").c_str(), failure)) << failure;
  ASSERT_EQ(file.numObjects(), 3);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(file.object(i).forest.isEmpty());
  // Nothing has to follow a foreign byte, so a file ending right there is accepted. One that ends
  // just before it is refused, as the damage table below shows.
  writeBytes(path("byteonly.trsh"), bytes.substr(0, marker + 1));
  EXPECT_TRUE(file.read(path("byteonly.trsh").c_str(), failure)) << failure;
}

TEST_F(ShFileTest, EveryDamagedFileIsRefusedWithItsLineAndNoAllocationAboveItsSize) {
  const std::string good = writtenFixture();
  // Offsets in the fixture: objects 7 (2 points), 19 (5), 42 (4), 27 floats a point.
  const size_t object0 = 40, object1 = object0 + 8 + 2 * 27 * 4, object2 = object1 + 8 + 5 * 27 * 4;
  const size_t marker = object2 + 8 + 4 * 27 * 4;
  // Skips the forest byte and the two zero counts of object 7, which has no forest.
  const size_t forest1 = marker + 1 + 8;               // object 19's root count
  // Behind the root count come two roots of 16 bytes and the node count, which puts the first node
  // at 1301.
  const size_t nodes1 = forest1 + 4 + 2 * 16 + 4;       // its first node
  // `damage` edits a copy of the good bytes, and `line` is a part of the message that must come
  // back, so a file refused for some other reason still fails the test.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* line;
  };
  // The header fields hit are version at 0, mode at 4, objects at 16, bands at 20, channels at 32
  // and coefficients at 36. 2^30 functions of 64 coefficients and 3 channels make 206158430208
  // values, which no 32-bit product can hold. Functions -1 and channels -3 would multiply to a
  // harmless-looking 3, so signs are checked on their own. Cutting 100 bytes into object 1 leaves
  // 92 behind its id and count, against the 540 its values need.
  const std::vector<Case> cases = {
      {"version 0.5", [](std::string& b) { put(b, 0, 0.5f); }, "has the version 0.5, outside 1 to 100"},
      {"version 101", [](std::string& b) { put(b, 0, 101.0f); }, "has the version 101, outside 1 to 100"},
      {"mode 4", [](std::string& b) { put(b, 4, 4); }, "has the mode 4, none of 0 to 3"},
      {"bands -1", [](std::string& b) { put(b, 20, -1); }, "has a negative band count (-1)"},
      {"coefficients -1", [](std::string& b) { put(b, 36, -1); }, "has -1 coefficients for 3 bands (9 expected)"},
      {"coefficients beyond the bands", [](std::string& b) { put(b, 36, 16); }, "has 16 coefficients for 3 bands"},
      {"no channels", [](std::string& b) { put(b, 32, 0); }, "has a channel count of 0"},
      {"objects -1", [](std::string& b) { put(b, 16, -1); }, "has a negative object count (-1)"},
      {"objects 10^9", [](std::string& b) { put(b, 16, 1000000000); }, "claims 1000000000 objects, more than its"},
      {"2^30 functions of 8 bands",
       [=](std::string& b) { put(b, 20, 8), put(b, 36, 64), put(b, object0 + 4, 1 << 30); },
       "claims 206158430208 values for object 0 (id 7), more than its"},
      {"no functions", [=](std::string& b) { put(b, object1 + 4, 0); }, "has object 1 (id 19) without coefficients"},
      {"negative functions and channels",
       [=](std::string& b) { put(b, 32, -3), put(b, object0 + 4, -1); }, "has a channel count of -3"},
      {"empty", [](std::string& b) { b.clear(); }, "ends inside its header"},
      {"cut in the header", [](std::string& b) { b.resize(22); }, "ends inside its header"},
      {"cut in object 1", [=](std::string& b) { b.resize(object1 + 100); },
       "claims 135 values for object 1 (id 19), more than its 92 bytes left can hold"},
      {"cut after the arrays", [=](std::string& b) { b.resize(marker); }, "ends right after its coefficient arrays"},
      {"cut in the forests", [](std::string& b) { b.resize(b.size() - 2); }, "ends inside the forest of object 2 (id 42)"},
      {"negative roots", [=](std::string& b) { put(b, forest1, -2); }, "has a negative root count (-2) in the forest of object 1 (id 19)"},
      {"nodes 10^9", [=](std::string& b) { put(b, forest1 + 4 + 32, 1000000000); },
       "claims 1000000000 nodes in the forest of object 1 (id 19), more than its"},
      {"child beyond the table", [=](std::string& b) { put(b, nodes1 + 4, 7); },
       "has a damaged forest in object 1 (id 19): a node's children lie outside the node table (node 0)"},
      {"root child beyond the table", [=](std::string& b) { put(b, forest1 + 4 + 4, 5); },
       "a node's children lie outside the node table (root 0)"},
      {"child pointing back", [=](std::string& b) { put(b, nodes1 + 4, 0); },
       "has a damaged forest in object 1 (id 19): a node's children do not follow it (node 0)"},
      {"leaf beyond the points", [=](std::string& b) { put(b, nodes1 + 16 + 4 + 8, 5); },
       "a leaf names a point the object does not have (node 1)"},
      {"unknown kind", [=](std::string& b) { b[nodes1 + 16] = char(9); }, "a node of unknown kind (node 1)"},
  };
  // Asked before the loop because this call installs the hooks; without them largestAllocation
  // would stay 0 and the bound would hold for no reason.
  const bool watched = allocationsWatched();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    const std::string name = path("damaged.trsh");
    writeBytes(name, bytes);
    ShFile file;
    std::string failure;
    // The maximum is cleared and the gate opened right around the read, after the copy, the path
    // and the file have done their own allocating.
    largestAllocation = 0;
    watching = true;
    const bool ok = file.read(name.c_str(), failure);
    watching = false;
    EXPECT_FALSE(ok);
    // The message opens with the quoted path, and the check below for a line break keeps it to a
    // single line.
    EXPECT_EQ(failure.rfind("\"" + name + "\" ", 0), 0u) << failure;
    EXPECT_NE(failure.find(c.line), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos);
    // A refused file leaves the object reset, not half filled: no objects, and -1 in the header
    // fields, even when the damage lies far behind a good header.
    EXPECT_EQ(file.numObjects(), 0);
    EXPECT_EQ(file.header.version, -1.0f);
    EXPECT_EQ(file.header.numObjects, -1);
    if (watched) {  // the stream's buffer and the message aside, nothing beyond the file
      EXPECT_LE(largestAllocation.load(), std::max<size_t>(bytes.size(), 4096)) << "bytes " << bytes.size();
    }
  }
  // Stands after the loop so that the refusals are checked in a plain build too. Skipping leaves
  // the test here and reports just the unwatched bound.
  if (!watched) GTEST_SKIP() << "no sanitizer allocation hooks here: the allocation bound was not watched";
  // The watch sees the reader's arrays: object 19's 540 bytes in the good file.
  ShFile file;
  std::string failure;
  writeBytes(path("good.trsh"), good);
  // The counterpart of the upper bound: a hook that saw nothing would satisfy the checks above, so
  // a good read must register the array that is known to be there.
  largestAllocation = 0;
  watching = true;
  EXPECT_TRUE(file.read(path("good.trsh").c_str(), failure)) << failure;
  watching = false;
  EXPECT_GE(largestAllocation.load(), 540u);
}

TEST_F(ShFileTest, WhatCannotBeOpenedOrWrittenIsAnsweredWithThePath) {
  std::string failure;
  ShFile file;
  EXPECT_FALSE(file.read(path("missing.trsh").c_str(), failure));
  EXPECT_EQ(failure, "\"" + path("missing.trsh") + "\" cannot be opened (No such file or directory)");
  // A directory gets a line of its own about its type, not the wording of a failed open.
  EXPECT_FALSE(file.read(folder.path.c_str(), failure));
  EXPECT_EQ(failure, "\"" + folder.path.string() + "\" is not a regular file");

  TrshFixture fixture;
  // write answers 0 for success and -1 for failure, the reverse of read's true and false when used
  // as a condition.
  EXPECT_EQ(fixture.file.write(path("no/such/folder.trsh").c_str(), failure), -1);
  EXPECT_EQ(failure, "cannot create \"" + path("no/such/folder.trsh") + "\" (No such file or directory)");
  // Opening this device succeeds and the data is what fails, so the path through a failed write is
  // covered apart from the failed create above.
  EXPECT_EQ(fixture.file.write("/dev/full", failure), -1);
  EXPECT_EQ(failure, "cannot write \"/dev/full\" (No space left on device)");

  // What the reader would refuse is not written.
  fixture.file.header.mode = 4;
  // The mode was spoiled in the fixture just before; the reason given is worded like the reader's
  // refusal of the same header.
  EXPECT_EQ(fixture.file.write(path("mode4.trsh").c_str(), failure), -1);
  EXPECT_EQ(failure, "\"" + path("mode4.trsh") + "\" not written: it has the mode 4, none of 0 to 3");
  ShFile empty;
  empty.header = makeShFileHeader(shAllObjectsOcclusion, false, false, 2, 4, 0);
  // Zero functions with a null array: the header is good here, so the refusal has to come from
  // looking at the objects as well.
  empty.addObject(3, 0, nullptr);
  EXPECT_EQ(empty.write(path("empty.trsh").c_str(), failure), -1);
  EXPECT_EQ(failure, "\"" + path("empty.trsh") + "\" not written: it has object 0 (id 3) without coefficients");
}
