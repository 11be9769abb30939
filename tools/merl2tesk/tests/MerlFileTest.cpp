// The MERL-layout reader and its tiles: files the test writes are read back
// (the three planes, the scales, the square-root half angle, the azimuth
// folded by reciprocity), and files whose header does not fit their length
// are refused with a message naming the file; the program reports the same
// and writes nothing.
#include "tools/merl2tesk/MerlFile.h"

#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

using namespace TUtils;

namespace {

// A file of the layout: the header, then `samples` doubles (value i is i
// divided by the plane's scale, so that the BRDF of cell i is i).
std::vector<unsigned char> merlBytes(int32_t a, int32_t b, int32_t c, size_t samples) {
  std::vector<unsigned char> bytes(12 + samples * 8);
  const int32_t dims[3] = {a, b, c};
  std::memcpy(bytes.data(), dims, 12);
  const size_t perPlane = size_t(std::max(a, 0)) * size_t(std::max(b, 0)) * size_t(std::max(c, 0));
  for (size_t i = 0; i < samples; i++) {
    const size_t plane = perPlane ? std::min<size_t>(i / perPlane, 2) : 0;
    const double v = double(perPlane ? i % perPlane : i) / merlChannelScale[plane];
    std::memcpy(bytes.data() + 12 + i * 8, &v, 8);
  }
  return bytes;
}

TEST(MerlFileTest, ReadsTheLayout) {
  const auto bytes = merlBytes(4, 2, 3, 3 * 24);
  MerlBRDF brdf;
  std::string error;
  ASSERT_TRUE(parseMerl(bytes.data(), bytes.size(), "a.binary", brdf, error)) << error;
  EXPECT_EQ(brdf.halfThetaCells, 4);
  EXPECT_EQ(brdf.diffThetaCells, 2);
  EXPECT_EQ(brdf.diffPhiCells, 3);
  struct Case {
    const char* label;
    double thetaH, thetaD, phiD;
    int cell;  // (h * 2 + d) * 3 + p
  };
  const double q = M_PI / 2;
  const Case cases[] = {
      {"the first cell", 0, 0, 0, 0},
      {"half angle cell 1 starts at (1/4)^2", q / 16 * 1.01, 0, 0, 6},
      {"half angle just under (1/4)^2 stays in cell 0", q / 16 * 0.99, 0, 0, 0},
      {"half angle cell 2 at (2/4)^2", q / 4 * 1.01, 0, 0, 12},
      {"the last half angle", q, 0, 0, 18},
      {"difference angle cell 1", 0, q * 0.75, 0, 3},
      {"azimuth cell 2", 0, 0, M_PI * 0.8, 2},
      {"azimuth past pi folds back", 0, 0, M_PI * 1.1, 0},
      {"negative azimuth folds back", 0, 0, -M_PI * 0.1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(brdf.lookup(ch, c.thetaH, c.thetaD, c.phiD), c.cell, 1e-9);
  }
  const Image tiles = merlToTiles(brdf);
  ASSERT_EQ(tiles.width, 8);
  ASSERT_EQ(tiles.height, 3);
  // Pixel 1 of tile 1: thetaH at 3/8 of pi/2, in cell floor(sqrt(3/8) * 4) = 2.
  EXPECT_FLOAT_EQ(tiles.pixel(4 + 1, 2)[0], float((2 * 2 + 1) * 3 + 2));
  EXPECT_FLOAT_EQ(tiles.pixel(4 + 1, 2)[3], 1);
}

TEST(MerlFileTest, UnmeasuredCellsAreBlack) {
  auto bytes = merlBytes(1, 1, 1, 3);
  const double missing = -1;
  std::memcpy(bytes.data() + 12, &missing, 8);
  MerlBRDF brdf;
  std::string error;
  ASSERT_TRUE(parseMerl(bytes.data(), bytes.size(), "a.binary", brdf, error));
  EXPECT_EQ(brdf.lookup(0, 0.1, 0.1, 0.1), 0);
}

TEST(MerlFileTest, RefusesHeadersThatDoNotFit) {
  struct Case {
    const char* label;
    std::vector<unsigned char> bytes;
    const char* message;
  };
  std::vector<Case> cases = {
      {"empty", {}, "shorter than the header"},
      {"half a header", {2, 0, 0, 0, 2}, "shorter than the header"},
      {"truncated by one sample", merlBytes(2, 2, 2, 23), "need 192 bytes of samples, the file holds 184"},
      {"one sample too many", merlBytes(2, 2, 2, 25), "the file holds 200"},
      {"a header claiming more than the file", merlBytes(100000, 100000, 100000, 3), "100000 x 100000 x 100000 need"},
      {"a claim past 2^64 bytes", merlBytes(INT32_MAX, INT32_MAX, INT32_MAX, 0), "need"},
      {"a zero dimension", merlBytes(0, 2, 2, 0), "are not all positive"},
      {"a negative dimension", merlBytes(-2, 2, 2, 0), "-2 x 2 x 2 are not all positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MerlBRDF brdf;
    std::string error;
    EXPECT_FALSE(parseMerl(c.bytes.data(), c.bytes.size(), "bad.binary", brdf, error));
    EXPECT_EQ(error.rfind("bad.binary: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_TRUE(brdf.values.empty());
  }
}

TEST(MerlFileTest, ProgramRefusesATruncatedFile) {
  MtlTempFolder dir;
  const auto bytes = merlBytes(2, 2, 2, 23);
  const std::string in = dir.write("cut.binary", std::string(bytes.begin(), bytes.end()));
  const std::string out = dir.file("cut.exr");
  const ProgramRun run = runProgram("merl2tesk", "'" + in + "' '" + out + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find(in + ": the header's dimensions 2 x 2 x 2 need"), std::string::npos) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(out));
  const ProgramRun missing = runProgram("merl2tesk", "'" + dir.file("none.binary") + "' '" + out + "'");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.errors.find("none.binary: the file cannot be opened"), std::string::npos) << missing.errors;
}

// Inputs that never end or fail after the open: each refused at once by name.
TEST(MerlFileTest, ProgramRefusesFilesThatAreNoTableOrDoNotRead) {
  MtlTempFolder dir;
  const std::string fifo = dir.file("pipe.binary"), out = dir.file("out.exr");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string file, says;
  } cases[] = {{fifo, fifo + ": the file is not a regular file"},
               {"/dev/zero", "/dev/zero: the file is not a regular file"},
               {"/proc/self/mem", "/proc/self/mem: the file cannot be read (Input/output error)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = runProgram("merl2tesk", "'" + c.file + "' '" + out + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
