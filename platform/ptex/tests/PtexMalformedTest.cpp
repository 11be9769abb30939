// Malformed files: truncated at every length, headers and tables with
// impossible values, damaged compressed blocks. Each is refused, or read with
// an error that names the file, and never crashes, hangs or reads outside
// the data (the test build runs under AddressSanitizer and UBSan).
#include "platform/ptex/PtexReadAll.h"
#include "platform/ptex/Ptexture.h"
#include "platform/ptex/tests/PtexTestFiles.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace {

const char* const kFiles[] = {"bordermodes-black.ptx",     "bordermodes-clamp.ptx", "bordermodes-periodic.ptx",
                              "tri-quad.ptx",              "dispplane-wave_lo-pPlane1.ptx",
                              "tri-uv.ptx",                "tri-tri.ptx",
                              "nonquad-test-pPlane1.ptx",  "flatsphere-cellnoise.ptx"};
// Files up to this size are cut at every length; larger ones at 400 evenly
// spread lengths plus every block boundary (+-1).
constexpr size_t kEveryLength = 1024;

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// The offsets where the header's blocks and each level's blocks begin.
std::vector<size_t> boundaries(const std::vector<uint8_t>& b) {
  std::vector<size_t> out = {0, 4, 64};
  size_t pos = 64 + u32(b, 28);
  out.push_back(pos);
  for (size_t field : {32, 36, 40}) {
    pos += u32(b, field);
    out.push_back(pos);
  }
  size_t levelInfo = pos - u32(b, 40), levels = b[22] | b[23] << 8;
  for (size_t l = 0; l < levels; ++l) {
    out.push_back(pos + u32(b, levelInfo + 16 * l + 8));  // after the face table
    pos += u32(b, levelInfo + 16 * l);
    out.push_back(pos);
  }
  return out;
}

TEST(PtexMalformed, EveryPrefixIsRefused) {
  TESK_REQUIRE_TEST_DATA();
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = PtexTest::readFile(PtexTest::samplePath(name));
    std::string error;
    ASSERT_TRUE(Ptex::readAllFaces(file.data(), file.size(), error, name)) << error;
    std::vector<size_t> cuts;
    if (file.size() <= kEveryLength) {
      for (size_t n = 0; n < file.size(); ++n) cuts.push_back(n);
    } else {
      for (size_t k = 0; k < 400; ++k) cuts.push_back(k * file.size() / 400);
      for (size_t b : boundaries(file))
        for (size_t d : {b - 1, b, b + 1})
          if (d < file.size()) cuts.push_back(d);
    }
    int refused = 0;
    for (size_t n : cuts) {
      if (!Ptex::readAllFaces(file.data(), n, error, name)) {
        ++refused;
        EXPECT_NE(error.find(name), std::string::npos) << error;
      }
    }
    EXPECT_EQ(refused, int(cuts.size())) << "prefixes read without an error";
  }
}

// A file cut short and filled back to its length with zeros: the header
// reads, the data past the cut does not.
TEST(PtexMalformed, LostTailsAreErrors) {
  TESK_REQUIRE_TEST_DATA();
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = PtexTest::readFile(PtexTest::samplePath(name));
    std::vector<size_t> cuts;
    if (file.size() <= kEveryLength) {
      for (size_t n = 0; n < file.size(); ++n) cuts.push_back(n);
    } else {
      for (size_t k = 0; k < 400; ++k) cuts.push_back(k * file.size() / 400);
      for (size_t b : boundaries(file))
        for (size_t d : {b - 1, b, b + 1})
          if (d < file.size()) cuts.push_back(d);
    }
    std::vector<uint8_t> damaged;
    for (size_t n : cuts) {
      damaged = file;
      std::memset(damaged.data() + n, 0, file.size() - n);
      std::string error;
      bool ok = Ptex::readAllFaces(damaged.data(), damaged.size(), error, name);
      if (!ok) EXPECT_NE(error.find(name), std::string::npos) << error;
      else EXPECT_TRUE(damaged == file || std::all_of(file.begin() + long(n), file.end(), [](uint8_t x) { return x == 0; }))
          << "cut at " << n << " read without an error";
    }
  }
}

// Header fields set to values no file can hold.
TEST(PtexMalformed, ImpossibleHeaderValuesAreRefused) {
  TESK_REQUIRE_TEST_DATA();
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    const char* says;
  } cases[] = {
      {"magic", 0, 0x78657470, "not a Ptex file"},
      {"version", 4, 2, "version"},
      {"mesh type", 8, 7, "mesh type"},
      {"data type", 12, 9, "data type"},
      {"alpha channel", 16, 3, "alpha channel"},
      {"no channels", 20, 0x00040000, "no channels"},
      {"no levels", 20, 0x00000001, "no levels"},
      {"too many levels", 20, 0x00640001, "levels"},
      {"no faces", 24, 0, "no faces"},
      {"huge face count", 24, 0x40000000, "face count"},
      {"extended header past the end", 28, 0x7fffffff, "truncated"},
      {"face info past the end", 32, 0x7fffffff, "truncated"},
      {"constant data past the end", 36, 0x7fffffff, "truncated"},
      {"level info too small", 40, 8, "level info"},
      {"level data past the end", 48, 0x7fffffff, "truncated"},
      {"level data size high word", 52, 1, "truncated"},
      {"meta data past the end", 56, 0x7fffffff, "meta data"},
      {"face info block too short", 32, 5, "face info"},
  };
  const std::vector<uint8_t> file = PtexTest::readFile(PtexTest::samplePath("dispplane-wave_lo-pPlane1.ptx"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = file;
    set32(b, c.offset, c.value);
    std::string error;
    EXPECT_FALSE(Ptex::readAllFaces(b.data(), b.size(), error, "dispplane"));
    EXPECT_NE(error.find("dispplane"), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// Files written with impossible tables: resolutions, neighbours, level
// tables, tile headers.
TEST(PtexMalformed, ImpossibleTablesAreRefused) {
  PtexTest::FileSpec good;
  good.dataType = Ptex::dt_uint8;
  good.channels = 1;
  PtexTest::Face a, b;
  a.ulog = a.vlog = b.ulog = b.vlog = 3;
  a.adjfaces[1] = 1, a.adjedges[1] = 3;
  b.adjfaces[3] = 0, b.adjedges[3] = 1;
  good.faces = {a, b};
  good.constants = {0.5f, 0.5f};
  good.levelData.assign(1, {std::vector<float>(64, 0.5f), std::vector<float>(64, 0.25f)});
  std::string error;
  ASSERT_TRUE(Ptex::readAllFaces(PtexTest::write(good).data(), PtexTest::write(good).size(), error)) << error;

  struct Case {
    const char* what;
    void (*change)(PtexTest::FileSpec&);
    const char* says;
  } cases[] = {
      {"negative resolution", [](PtexTest::FileSpec& s) { s.faces[0].ulog = -2; }, "resolution"},
      {"resolution past 2^15", [](PtexTest::FileSpec& s) { s.faces[0].ulog = 40; }, "resolution"},
      {"resolution the data cannot hold", [](PtexTest::FileSpec& s) { s.faces[1].ulog = s.faces[1].vlog = 15; }, "cannot hold"},
      {"neighbour out of range", [](PtexTest::FileSpec& s) { s.faces[0].adjfaces[2] = 9999; }, "neighbour"},
      {"neighbour below -1", [](PtexTest::FileSpec& s) { s.faces[0].adjfaces[2] = -7; }, "neighbour"},
      {"triangle not square", [](PtexTest::FileSpec& s) { s.meshType = Ptex::mt_triangle, s.faces[0].ulog = 2; }, "square"},
      {"triangle edge 3", [](PtexTest::FileSpec& s) { s.meshType = Ptex::mt_triangle, s.faces[0].adjedges[1] = 3; }, "edge"},
      {"differenced floats", [](PtexTest::FileSpec& s) {}, nullptr},
  };
  for (const Case& c : cases) {
    if (!c.says) continue;
    SCOPED_TRACE(c.what);
    PtexTest::FileSpec s = good;
    c.change(s);
    std::vector<uint8_t> bytes = PtexTest::write(s);
    EXPECT_FALSE(Ptex::readAllFaces(bytes.data(), bytes.size(), error, "table"));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("table"), std::string::npos) << error;
  }

  // The level's face table: a face block larger than the level.
  std::vector<uint8_t> bytes = PtexTest::write(good);
  {
    std::vector<uint8_t> bad = bytes;
    set32(bad, 48, u32(bad, 48) - 1);  // level data one byte shorter than its faces
    EXPECT_FALSE(Ptex::readAllFaces(bad.data(), bad.size(), error, "table"));
  }
  // Tiles: a tiled face whose tile header claims tiles larger than the face.
  PtexTest::FileSpec tiled = good;
  tiled.tileLog = 1;
  bytes = PtexTest::write(tiled);
  ASSERT_TRUE(Ptex::readAllFaces(bytes.data(), bytes.size(), error)) << error;
  size_t levelData = 64 + u32(bytes, 28) + u32(bytes, 32) + u32(bytes, 36) + u32(bytes, 40);
  size_t firstFace = levelData + u32(bytes, 64 + u32(bytes, 28) + u32(bytes, 32) + u32(bytes, 36) + 8);
  bytes[firstFace] = 9;  // tile u resolution 2^9 in an 8-texel face
  EXPECT_FALSE(Ptex::readAllFaces(bytes.data(), bytes.size(), error, "tiles"));
  EXPECT_NE(error.find("tile"), std::string::npos) << error;
}

// Every byte (every fifth in the larger file) of every compressed block flipped in turn;
// zlib's checksum or its structure catches each.
TEST(PtexMalformed, DamagedCompressedBlocksAreErrors) {
  TESK_REQUIRE_TEST_DATA();
  for (const char* name : {"bordermodes-clamp.ptx", "tri-quad.ptx", "dispplane-wave_lo-pPlane1.ptx"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = PtexTest::readFile(PtexTest::samplePath(name));
    int readWithoutError = 0;
    const size_t stride = file.size() > kEveryLength ? 5 : 1;
    for (size_t at = 64 + u32(file, 28); at < file.size(); at += stride) {
      std::vector<uint8_t> b = file;
      b[at] ^= 0x5a;
      std::string error;
      if (Ptex::readAllFaces(b.data(), b.size(), error, name)) ++readWithoutError;
      else EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    EXPECT_EQ(readWithoutError, 0);
  }
}

// The error of a damaged face names the face and its level.
TEST(PtexMalformed, DamagedFaceIsNamedInTheError) {
  TESK_REQUIRE_TEST_DATA();
  std::vector<uint8_t> file = PtexTest::readFile(PtexTest::samplePath("tri-quad.ptx"));
  file[file.size() - 100] ^= 0xff;  // inside the level 0 face block
  std::string error;
  EXPECT_FALSE(Ptex::readAllFaces(file.data(), file.size(), error, "tri-quad"));
  EXPECT_NE(error.find("face 0 level 0"), std::string::npos) << error;
}

}  // namespace
