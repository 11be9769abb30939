// Every tree's answers stay those of the version the speed work started from:
// tree-dump's files (face, distance and weights of each hit, bit for bit) are
// compared, by size and a 64-bit FNV-1a digest, with the files that version
// wrote. A change to a walk, a leaf test or a node layout that moves any hit
// of any ray, or breaks a tie differently, changes a digest.
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using TUtils::TempFolder;

namespace {

struct DumpFile {
  const char* name;
  uint64_t size;
  uint64_t digest;
};

// Written by tree-dump at c67f43d (the trees before the shared tree kit) and
// again, identical, at c3babdc (the commit before the speed work, also
// bench_render's yardstick); unchanged since. Both builds of a
// tree (one thread and eight) answer alike, and so do the ray server's two
// split rules and the face tree's two face kinds.
constexpr DumpFile recorded[] = {
    {"facetree-mb-t1.txt", 6108848, 0xf6c55c404fdfeea3ull},
    {"facetree-mb-t8.txt", 6108848, 0xf6c55c404fdfeea3ull},
    {"facetree-sd-mesh-t1.txt", 6113571, 0xd84972d4019a32b4ull},
    {"facetree-sd-mesh-t8.txt", 6113571, 0xd84972d4019a32b4ull},
    {"facetree-sd-tex-t1.txt", 6113571, 0xd84972d4019a32b4ull},
    {"facetree-sd-tex-t8.txt", 6113571, 0xd84972d4019a32b4ull},
    {"server-classic-t1.txt", 8615031, 0x031096bd74ab53b3ull},
    {"server-classic-t8.txt", 8615031, 0x031096bd74ab53b3ull},
    {"server-sah-t1.txt", 8615031, 0x031096bd74ab53b3ull},
    {"server-sah-t8.txt", 8615031, 0x031096bd74ab53b3ull},
};

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

TEST(TreeDump, EveryTreeAnswersAsTheRecordedVersion) {
  TempFolder dir;
  const std::string command =
      std::string(TESK_BIN_DIR "/tree-dump ") + dir.path.string() + " > " + dir.file("log.txt") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const DumpFile& f : recorded) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(std::filesystem::exists(dir.file(f.name))) << "tree-dump wrote no " << f.name;
    const std::string bytes = TUtils::readFileBytes(dir.file(f.name));
    EXPECT_EQ(bytes.size(), f.size);
    EXPECT_EQ(fnv1a(bytes), f.digest) << "a hit answer differs from the recorded version's";
  }
}
