// The windowless gradient: getColor against the Hermite curves written out
// here (the key tangents and segment coefficients of the cubic key spline,
// inverted by a fine bisection in double precision), the end keys' colours
// outside, .grd files written and read back, the malformed files refused
// with one message each and nothing changed, a file that cannot be written.
// The files this test writes seed fuzz_grdfile.
#include "host/textures/softbox/GradientControl.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using Key = GradientControl::Key;

// The cubic key spline over the key index, from its definition: monotone
// tangents, Hermite segments, the parameter clamped to the keys.
struct Hermite {
  std::vector<double> d;
  double tangent(size_t i) const {
    const size_t n = d.size();
    if (i == 0) return d[1] - d[0];
    if (i == n - 1) return d[n - 1] - d[n - 2];
    const double r = d[i + 1] - d[i], l = d[i] - d[i - 1];
    if ((r > 0) != (l > 0)) return 0;
    return r > 0 ? std::min(r, l) : std::max(r, l);
  }
  double eval(double t) const {
    const size_t n = d.size();
    t = std::clamp(t, 0.0, double(n - 1));
    const size_t i = std::min(size_t(t), n - 2);
    const double f = t - double(i), m0 = tangent(i), m1 = tangent(i + 1), delta = d[i + 1] - d[i];
    const double a = m0 + m1 - 2 * delta, b = 3 * delta - 2 * m0 - m1, c = m0;
    return ((a * f + b) * f + c) * f + d[i];
  }
  // The parameter of value y on a rising curve, by 80 halvings.
  double inverse(double y) const {
    double lo = 0, hi = double(d.size() - 1);
    for (int k = 0; k < 80; k++) {
      const double mid = 0.5 * (lo + hi);
      (eval(mid) < y ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  }
};

std::vector<Key> keysOf(const GradientControl& g) {
  std::vector<Key> keys(static_cast<size_t>(g.count()));
  for (int i = 0; i < g.count(); i++) g.getKey(i, keys[size_t(i)].position, &keys[size_t(i)].colour);
  return keys;
}

bool sameKeys(const std::vector<Key>& a, const std::vector<Key>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].position != b[i].position || !(a[i].colour == b[i].colour)) return false;
  return true;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A seed of fuzz_grdfile, when the build names their folder.
void keepAsSeed(const std::string& name, const std::vector<unsigned char>& bytes) {
#ifdef TESK_GRD_SEED_DIR
  std::error_code ec;
  std::filesystem::create_directories(TESK_GRD_SEED_DIR, ec);
  if (!ec) writeFile(std::string(TESK_GRD_SEED_DIR) + "/" + name, bytes);
#endif
}

const std::vector<Key> fiveKeys = {{0.1f, Color(0.9f, 0.1f, 0.2f)},
                                   {0.3f, Color(0.2f, 0.8f, 0.3f)},
                                   {0.35f, Color(0.7f, 0.7f, 0.1f)},
                                   {0.8f, Color(0.0f, 0.3f, 1.0f)},
                                   {0.95f, Color(1.0f, 1.0f, 1.0f)}};

TEST(GradientControl, ANewGradientRunsFromBlackToWhite) {
  GradientControl g;
  EXPECT_EQ(g.count(), 2);
  EXPECT_EQ(g.rangeStart, 0.0f);
  EXPECT_EQ(g.rangeWidth, 1.0f);
  EXPECT_EQ(g.position.flags, 10);
  EXPECT_EQ(g.colours.curves[0].flags, 6);
  EXPECT_NEAR(g.getColor(0.25f).g, 0.25f, 1e-6f);
  EXPECT_FALSE(g.loadKeys({{0.5f, Color(1, 0, 0)}}));  // one key: nothing changes
  EXPECT_EQ(g.count(), 2);
  EXPECT_FALSE(g.setKey(2, 0, Color()));
}

TEST(GradientControl, ColoursFollowTheHermiteCurvesAndTheEndKeysOutside) {
  GradientControl g;
  ASSERT_TRUE(g.loadKeys(fiveKeys));
  Hermite position, channel[3];
  for (const Key& k : fiveKeys) {
    position.d.push_back(k.position);
    channel[0].d.push_back(k.colour.r), channel[1].d.push_back(k.colour.g), channel[2].d.push_back(k.colour.b);
  }
  for (int i = 0; i < 1000; i++) {
    const float x = 0.1f + 0.85f * (float(i) + 0.5f) / 1000;
    SCOPED_TRACE(x);
    const double t = position.inverse(x);
    const Color c = g.getColor(x);
    const float got[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], std::clamp(channel[k].eval(t), 0.0, 1.0), 1e-6);
  }
  for (float x : {-3.0f, 0.0f, 0.0999f}) EXPECT_TRUE(g.getColor(x) == fiveKeys.front().colour) << x;
  for (float x : {0.9501f, 1.0f, 40.0f}) EXPECT_TRUE(g.getColor(x) == fiveKeys.back().colour) << x;
  // Colours beyond 0..1 are held there.
  ASSERT_TRUE(g.loadKeys({{0, Color(-1, 2, 0.5f)}, {1, Color(-1, 2, 0.5f)}}));
  const Color held = g.getColor(0.5f);
  EXPECT_EQ(held.r, 0.0f);
  EXPECT_EQ(held.g, 1.0f);
  EXPECT_EQ(held.b, 0.5f);
}

TEST(GradientControl, AFileWrittenAndReadBackGivesTheSameKeysAndRange) {
  TUtils::TempFolder dir;
  GradientControl g;
  ASSERT_TRUE(g.loadKeys(fiveKeys));
  g.rangeStart = -0.25f, g.rangeWidth = 1.75f;
  const std::string path = dir.file("five.grd");
  hostUiRecorder().clear();
  ASSERT_TRUE(g.save(path));
  EXPECT_EQ(std::filesystem::file_size(path), 20u + 16u * 5u);
  GradientControl back;
  ASSERT_TRUE(back.load(path));
  EXPECT_TRUE(sameKeys(keysOf(back), fiveKeys));
  EXPECT_EQ(back.rangeStart, -0.25f);
  EXPECT_EQ(back.rangeWidth, 1.75f);
  EXPECT_TRUE(hostUiRecorder().log.empty());
  for (int i = 0; i < 100; i++) EXPECT_TRUE(back.getColor(i / 100.0f) == g.getColor(i / 100.0f));
  keepAsSeed("five.grd", GradientControl::fileBytes(fiveKeys, -0.25f, 1.75f));
  keepAsSeed("two.grd", GradientControl::fileBytes({{0, Color(0, 0, 0)}, {1, Color(1, 1, 1)}}, 0, 1));
}

// Each malformed file gives "Invalid file" once and leaves the gradient's
// keys and range as they were.
TEST(GradientControl, MalformedFilesAreRefusedOnceAndChangeNothing) {
  TUtils::TempFolder dir;
  const std::vector<Key> three = {fiveKeys[0], fiveKeys[2], fiveKeys[4]};
  const std::vector<unsigned char> good = GradientControl::fileBytes(three, 0, 1);
  auto withCount = [&](int32_t n) {
    std::vector<unsigned char> b = good;
    std::memcpy(&b[4], &n, 4);
    return b;
  };
  auto withFloat = [&](size_t offset, float f) {
    std::vector<unsigned char> b = good;
    std::memcpy(&b[offset], &f, 4);
    return b;
  };
  struct Case {
    std::string label;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases = {
      {"a wrong magic", withCount(3)},
      {"count -1", withCount(-1)},
      {"count 0", withCount(0)},
      {"count 1", withCount(1)},
      {"count 2^31 - 1", withCount(2147483647)},
      {"count 4, beyond the file", withCount(4)},
      {"a position that is no number", withFloat(8, std::nanf(""))},
      {"a colour that is no number", withFloat(8 + 16 + 8, std::nanf(""))},
      {"an infinite range start", withFloat(8 + 48 + 4, INFINITY)},
      {"falling positions", withFloat(8 + 32, 0.0f)},
  };
  cases[0].bytes[1] = 0x9E;
  // Cut short before the range's start ends: every such length.
  for (size_t n = 0; n < 8 + 16 * three.size() + 8; n++)
    cases.push_back({"cut to " + std::to_string(n) + " bytes", std::vector<unsigned char>(good.begin(), good.begin() + long(n))});
  GradientControl g;
  ASSERT_TRUE(g.loadKeys(fiveKeys));
  g.rangeStart = 0.5f, g.rangeWidth = 2;
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    const std::string path = dir.file("bad.grd");
    writeFile(path, c.bytes);
    if (i < 10) keepAsSeed("bad" + std::to_string(i) + ".grd", c.bytes);
    hostUiRecorder().clear();
    EXPECT_FALSE(g.load(path));
    ASSERT_EQ(hostUiRecorder().log.size(), 1u);
    EXPECT_NE(hostUiRecorder().log[0].find("\"Invalid file\""), std::string::npos) << hostUiRecorder().log[0];
    EXPECT_NE(hostUiRecorder().log[0].find("\"Gradient control\""), std::string::npos) << hostUiRecorder().log[0];
    EXPECT_TRUE(sameKeys(keysOf(g), fiveKeys));
    EXPECT_EQ(g.rangeStart, 0.5f);
    EXPECT_EQ(g.rangeWidth, 2.0f);
  }
  // Without the closing word the file still holds everything read.
  writeFile(dir.file("short.grd"), std::vector<unsigned char>(good.begin(), good.end() - 4));
  hostUiRecorder().clear();
  EXPECT_TRUE(g.load(dir.file("short.grd")));
  EXPECT_TRUE(sameKeys(keysOf(g), three));
  // A file that cannot be opened changes nothing, silently.
  EXPECT_FALSE(g.load(dir.file("missing.grd")));
  EXPECT_TRUE(hostUiRecorder().log.empty());
  EXPECT_TRUE(sameKeys(keysOf(g), three));
}

TEST(GradientControl, AFileThatCannotBeWrittenIsSaid) {
  TUtils::TempFolder dir;
  GradientControl g;
  hostUiRecorder().clear();
  EXPECT_FALSE(g.save(dir.file("no/such/folder/g.grd")));
  ASSERT_EQ(hostUiRecorder().log.size(), 1u);
  EXPECT_NE(hostUiRecorder().log[0].find("\"Can't write to file\""), std::string::npos) << hostUiRecorder().log[0];
  EXPECT_NE(hostUiRecorder().log[0].find("\"Gradient control\""), std::string::npos);
}

}  // namespace
