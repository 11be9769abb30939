// The stored kind of the core's default irradiance map: its pre-pass (one
// sample per look-up, merged in pixel order whatever the threads), its
// radius look-ups, its .trsssmap files (round trip and refusals) and the
// renderer's one map per frame for pre-pass owners.
#include "platform/core/IrradianceMapFile.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIrradianceMap.h"
#include "platform/core/TeskRenderer.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <vector>

using namespace TUtils;

namespace {

// Packs exactly: powers of two times small integers.
void pack(const Color& c, uint8_t out[4]) {
  // frexp gives f from 0.5 up to below 1, so the largest channel becomes a byte from 64 to 127 and
  // the exponent is stored plus 128. For (1, 0.5, 0.25), f is 0.5, e is 1 and k is 64, which gives
  // the bytes 64, 32, 16, 129. The largest channel must be above 0, since k divides by it.
  const float m = std::max(c.r, std::max(c.g, c.b));
  int e = 0;
  const float f = std::frexp(m, &e);
  const float k = f * 128.0f / m;
  // The cast cuts off fractions, so only colours whose scaled channels are whole numbers survive
  // the packing unchanged.
  out[0] = uint8_t(int(c.r * k));
  out[1] = uint8_t(int(c.g * k));
  out[2] = uint8_t(int(c.b * k));
  out[3] = uint8_t(e + 128);
}

// Answers a set colour (the next one of a list during a pre-pass) and its radius.
struct ScriptedSampler : IrradianceSampler {
  Color estimate(Color& result, TeskContext&, IrradianceSampleRecord& record) override {
    result = value;
    pack(value, record.rgbe);
    return result;
  }
  // The count tells a test whether an answer came from the stored samples or from here. The record
  // may be null, and is filled only when given.
  Color estimateSample(TeskContext&, IrradianceMapSample* record) override {
    calls++;
    if (record) pack(value, record->rgbe);
    return value;
  }
  float getLookupRadius() override { return radius; }
  Color value{0.5f, 0.5f, 0.5f};
  float radius = 0;
  int calls = 0;
};

// The image position matters only to the pre-pass, where it decides the order of the merged
// samples; the thread index picks the store a sample is first put in.
TeskContext at(float x, float y, float z, int thread = 0, double ix = 0, double iy = 0) {
  TeskContext rc;
  rc.rayresult.wpoint = Vector(x, y, z);
  rc.rayresult.normal = Vector(0, 0, 1);
  rc.threadIndex = thread;
  rc.imageX = ix;
  rc.imageY = iy;
  return rc;
}

// A stored map whose pre-pass took `points` with `colours`.
std::unique_ptr<DefaultIrradianceMap> filledMap(const std::vector<Vector>& points, const std::vector<Color>& colours) {
  // The order is fixed: beginPrepass makes interpolate keep samples, and finish merges them so
  // that look-ups and enumerate can see them.
  auto map = std::make_unique<DefaultIrradianceMap>();
  map->init(2, IrradianceMapParams(), 1);
  map->beginPrepass();
  ScriptedSampler s;
  for (size_t i = 0; i < points.size(); i++) {
    s.value = colours[i];
    // Point i gets pixel column i, so after the merge the samples lie in the order of the
    // arguments.
    TeskContext rc = at(points[i].x, points[i].y, points[i].z, 0, double(i), 0);
    // The returned colour is dropped; the call is made for the sample it records.
    map->interpolate(rc, s, 0, Color(1.0f));
  }
  map->finish(irradianceMapAllParts);
  return map;
}

struct Collect : EnumIrradianceSamplesCallback {
  int addSample(IrradianceMapSample* s) override {
    // Samples are copied, so they can be read after the map is gone.
    samples.push_back(*s);
    return 1;
  }
  std::vector<IrradianceMapSample> samples;
};

std::vector<IrradianceMapSample> samplesOf(DefaultIrradianceMap& map) {
  Collect c;
  // enumerate answers the number of samples, and with a null callback it only counts. Here the
  // answer is checked against the samples really handed over.
  const int count = map.enumerate(&c);
  EXPECT_EQ(count, int(c.samples.size()));
  return c.samples;
}

void expectColor(const Color& got, const Color& want, float tolerance) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST(StoredIrradianceMapTest, LookUps) {
  // The channels of a and b are powers of two and pack exactly, which is why a tolerance of 1e-6
  // is enough below.
  const Color a(1, 0.5f, 0.25f), b(0.25f, 0.5f, 1), estimate(0.125f, 0.125f, 0.125f);
  auto map = filledMap({Vector(0, 0, 0), Vector(1, 0, 0)}, {a, b});
  ASSERT_EQ(map->enumerate(nullptr), 2);
  // At a quarter of the way: weights ((R - d) / (R d))^2 = 9 and 1/9.
  const Color quarter = (a * 9.0f + b * (1.0f / 9)) * (1.0f / (9 + 1.0f / 9));
  // The weight divides by the distance, so a point lying on a sample needs its own path: that
  // sample's colour alone, even with the other in reach. The point off the line is about 0.58 from
  // both samples, so their weights are equal. A NaN radius makes every ordered comparison false,
  // so a test such as "radius <= 0" alone would let it through.
  struct Case {
    const char* label;
    Vector p;
    float radius;
    Color weight;
    Color want;
    int samplerCalls;
  } cases[] = {
      {"at a sample: its colour", Vector(0, 0, 0), 0.5f, Color(1.0f), a, 0},
      {"at a sample, the other in reach", Vector(1, 0, 0), 2.0f, Color(1.0f), b, 0},
      {"halfway: the mean", Vector(0.5f, 0, 0), 1.0f, Color(1.0f), (a + b) * 0.5f, 0},
      {"off the line, halfway: the mean", Vector(0.5f, 0.3f, 0), 1.0f, Color(1.0f), (a + b) * 0.5f, 0},
      {"a quarter of the way: weighted by distance", Vector(0.25f, 0, 0), 1.0f, Color(1.0f), quarter, 0},
      {"one in reach: its colour", Vector(-0.2f, 0, 0), 0.5f, Color(1.0f), a, 0},
      {"out of reach: the sampler's estimate", Vector(5, 0, 0), 1.0f, Color(1.0f), estimate, 1},
      {"radius 0: the sampler's estimate", Vector(0, 0, 0), 0.0f, Color(1.0f), estimate, 1},
      {"a NaN radius: the sampler's estimate", Vector(0, 0, 0), std::nanf(""), Color(1.0f), estimate, 1},
      {"weight colour: applied by the caller, not again", Vector(0, 0, 0), 0.5f, Color(0.5f, 2, 0.25f), a, 0},
      {"weight colour on the estimate", Vector(5, 0, 0), 0.5f, Color(0.5f, 2, 0.25f), estimate, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new sampler per case starts the call count at 0, so it covers this one look-up.
    ScriptedSampler s;
    s.value = estimate;
    s.radius = c.radius;
    TeskContext rc = at(c.p.x, c.p.y, c.p.z);
    expectColor(map->interpolate(rc, s, 0, c.weight), c.want, 1e-6f);
    EXPECT_EQ(s.calls, c.samplerCalls);
  }
  EXPECT_EQ(map->enumerate(nullptr), 2) << "look-ups outside the pre-pass keep nothing";
}

TEST(StoredIrradianceMapTest, RadiusLookUpsMatchBruteForce) {
  // A cloud of samples; each look-up against the weighted mean summed over all of them.
  std::vector<Vector> points;
  std::vector<Color> colours;
  uint32_t seed = 12345;
  // A congruential generator whose 32-bit product wraps by design. Shifting by 8 leaves 24 bits,
  // which a float holds exactly, and dividing by 2^24 gives values from 0 up to below 1. The fixed
  // seed makes runs repeatable.
  auto next = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
  for (int i = 0; i < 400; i++) {
    // The language does not fix the order in which these arguments call next(), so the cloud may
    // differ between compilers. The check works on whatever the map has stored, so it holds either
    // way.
    points.emplace_back(next() * 4, next() * 4, next() * 0.5f);
    colours.emplace_back(0.25f + next(), 0.5f, 0.125f + next() * 0.5f);
  }
  auto map = filledMap(points, colours);
  // The expected values are built from samples read back, not from `colours`, because packing
  // these arbitrary colours loses precision.
  const std::vector<IrradianceMapSample> stored = samplesOf(*map);
  for (int q = 0; q < 50; q++) {
    SCOPED_TRACE(q);
    const Vector p(next() * 4, next() * 4, next() * 0.5f);
    // Radii run from 0.2 up to below 0.8 in a cloud 4 by 4 by 0.5 in size, so a look-up reaches
    // only part of the samples.
    const float radius = 0.2f + next() * 0.6f;
    Color sum(0.0f);
    double weights = 0;
    for (const IrradianceMapSample& s : stored) {
      const float d = (Vector(s.position[0], s.position[1], s.position[2]) - p).length();
      if (d > radius) continue;
      // The weight falls to 0 at the radius and grows without bound towards the sample. With
      // radius 0.5 and distance 0.25 it is (0.25 / 0.125)^2 = 4.
      const float w = std::pow((radius - d) / (radius * d), 2.0f);
      sum += unpackSharedExponent(s.rgbe) * w;
      weights += w;
    }
    ScriptedSampler s;
    // A black estimate matches the black expected below when no sample is in reach.
    s.value = Color(0.0f);
    s.radius = radius;
    TeskContext rc = at(p.x, p.y, p.z);
    const Color got = map->interpolate(rc, s, 0, Color(1.0f));
    // The map may add the samples in another order than this loop, and float sums then round
    // differently, hence the wider tolerance.
    expectColor(got, weights > 0 ? sum * float(1 / weights) : Color(0.0f), 1e-4f);
  }
}

TEST(StoredIrradianceMapTest, PrepassSamplesMergeInPixelOrder) {
  // The same pixels taken by one thread, or split over two threads and a
  // thread past the map's stores, in another order: the same samples.
  struct Take {
    int pixel, thread;
  };
  const std::vector<Take> oneThread = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  // Thread 4000 takes pixel 5 before pixel 2, so joining the stores one after another is not
  // enough: samples must also be put in order within a store.
  const std::vector<Take> threeThreads = {{3, 1}, {0, 0}, {5, 4000}, {4, 1}, {1, 0}, {2, 4000}};
  std::vector<std::vector<IrradianceMapSample>> results;
  for (const auto& takes : {oneThread, threeThreads}) {
    DefaultIrradianceMap map;
    map.init(2, IrradianceMapParams(), 1);
    map.beginPrepass();
    EXPECT_TRUE(map.inPrepass());
    for (const Take& t : takes) {
      // Two samples per pixel (two hits along its path), in the pixel's own order.
      for (int k = 0; k < 2; k++) {
        ScriptedSampler s;
        // Green is 0.5 and no channel exceeds it, so the scale is 128 and red becomes 8 * (pixel +
        // 1), a whole number. The packed colour therefore equals the given one.
        s.value = Color(0.0625f * float(t.pixel + 1), 0.5f, float(k + 1) * 0.25f);
        // The pixels form an image three wide and two high: pixel 4 is at column 1, row 1. The hit
        // point holds the pixel in x and the sample's turn in y, so the final order can be read
        // from the positions.
        TeskContext rc = at(float(t.pixel), float(k), 0, t.thread, double(t.pixel % 3), double(t.pixel / 3));
        const Color answer = map.interpolate(rc, s, 0, Color(1.0f));
        expectColor(answer, s.value, 1e-6f);  // the packed value, exact here
      }
    }
    EXPECT_EQ(map.enumerate(nullptr), 0) << "nothing counts before finish";
    map.finish(irradianceMapAllParts);
    EXPECT_FALSE(map.inPrepass());
    results.push_back(samplesOf(map));
  }
  // Both sizes must be certain before memcmp reads 12 samples from each vector.
  ASSERT_EQ(results[0].size(), 12u);
  ASSERT_EQ(results[1].size(), 12u);
  // Comparing the raw bytes shows up any field that depends on the thread or on the order of the
  // work.
  EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), 12 * sizeof(IrradianceMapSample)), 0);
  for (size_t i = 0; i < 12; i++) {
    SCOPED_TRACE(i);
    // With two samples per pixel, sample 7 must be pixel 3's second: x is 3 and y is 1.
    EXPECT_EQ(results[0][i].position[0], float(i / 2)) << "pixel order";
    EXPECT_EQ(results[0][i].position[1], float(i % 2)) << "the pixel's own order";
  }
}

// Each test starts from a saved map of three samples and its bytes in memory, from which damaged
// copies are made. The ASSERT in SetUp keeps a test body from running when the save failed.
class MapFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    map = filledMap({Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 2, 1)},
                    {Color(1, 0.5f, 0.25f), Color(0.25f, 0.5f, 1), Color(0.5f, 0.5f, 0.5f)});
    saved = dir.file("map.trsssmap");
    ASSERT_EQ(map->save(saved.c_str(), 0), 0) << map->lastError();
    std::ifstream in(saved, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // load of `path` into a map that held samples: refused, empty, one line naming the file.
  void expectRefused(const std::string& path, const char* why) {
    // The map begins with a sample at the origin, and the last look-up is made just there. If a
    // refusal left the old sample in place, the sampler would not be called.
    auto into = filledMap({Vector(0, 0, 0)}, {Color(1.0f)});
    RecordingProgress log;
    into->setLog(&log);
    // load answers 0 on success, so anything else counts as a refusal; the reason is then looked
    // for in lastError().
    EXPECT_NE(into->load(path.c_str(), 1, 0.0f), 0);
    EXPECT_EQ(into->enumerate(nullptr), 0) << "a refused file leaves the map empty";
    EXPECT_NE(into->lastError().find(why), std::string::npos) << into->lastError();
    std::vector<RecordingProgress::Entry> lines = log.entries();
    // A failed ASSERT leaves only this helper, not the test that called it, and needs the helper
    // to return void.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("\"" + path + "\""), std::string::npos) << lines[0].text;
    // It answers the sampler's estimate, as an empty stored map does.
    ScriptedSampler s;
    s.radius = 1;
    TeskContext rc = at(0, 0, 0);
    into->interpolate(rc, s, 0, Color(1.0f));
    EXPECT_EQ(s.calls, 1);
  }
  // Overwrites `size` bytes from `offset` in a copy, so `bytes` stays intact for the next case.
  // The range must lie inside the file, as memcpy does not check it.
  std::string patched(const char* name, size_t offset, const void* value, size_t size) {
    std::string b = bytes;
    std::memcpy(&b[offset], value, size);
    return dir.write(name, b);
  }
  TempFolder dir;
  std::unique_ptr<DefaultIrradianceMap> map;
  std::string saved, bytes;
};

TEST_F(MapFileTest, RoundTripKeepsSamplesAndLookUps) {
  // The header has 24 bytes: 8 for the mark, 4 each for version and record size, 8 for the count.
  // With three records of 32 bytes the file has 120.
  ASSERT_EQ(bytes.size(), irradianceMapHeaderBytes + 3 * irradianceMapRecordBytes);
  DefaultIrradianceMap loaded;
  ASSERT_EQ(loaded.load(saved.c_str(), 1, 0.0f), 0) << loaded.lastError();
  EXPECT_TRUE(loaded.isStored());
  const auto a = samplesOf(*map), b = samplesOf(loaded);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(IrradianceMapSample)), 0);
  // The points cover a place on a sample, two between samples and one out of reach of all three,
  // where both maps must turn to the sampler.
  for (const Vector& p : {Vector(0, 0, 0), Vector(0.3f, 0.1f, 0), Vector(0.2f, 1.5f, 0.5f), Vector(9, 9, 9)}) {
    ScriptedSampler s;
    s.radius = 1.2f;
    TeskContext rc = at(p.x, p.y, p.z);
    const Color x = map->interpolate(rc, s, 0, Color(1.0f)), y = loaded.interpolate(rc, s, 0, Color(1.0f));
    // Equal samples in equal order must give the same floats, so the colours are compared bit by
    // bit and without a tolerance.
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
  }
  // The file's layout, as the README gives it.
  EXPECT_EQ(bytes.substr(0, 8), "TRSSSMAP");
  // Copying the fields out with memcpy avoids reading integers through a misaligned or wrongly
  // typed pointer.
  uint32_t version, recordSize;
  uint64_t count;
  std::memcpy(&version, &bytes[8], 4);
  std::memcpy(&recordSize, &bytes[12], 4);
  std::memcpy(&count, &bytes[16], 8);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(recordSize, 32u);
  EXPECT_EQ(count, 3u);
  float x;
  // This skips the header and the first record; a record begins with its position, so the four
  // bytes are the second sample's x.
  std::memcpy(&x, &bytes[24 + 32], 4);
  EXPECT_EQ(x, 1.0f) << "the second sample's position";
}

TEST_F(MapFileTest, EveryPrefixIsRefused) {
  // Below 24 bytes the header itself is cut. From there on the count still says 3, so even 88
  // bytes, the header and two whole records, must be refused.
  for (size_t n = 0; n < bytes.size(); n++) {
    SCOPED_TRACE(n);
    expectRefused(dir.write("prefix.trsssmap", bytes.substr(0, n)), n < irradianceMapHeaderBytes ? "header" : "bytes hold");
  }
}

TEST_F(MapFileTest, BadFilesAreRefused) {
  const uint64_t tooMany = 4;
  // 0x80000000 must be reported as 2147483648. As a signed number it would be negative, and
  // multiplied by the count in 32 bits it would wrap.
  const uint32_t zero = 0, huge = 0x80000000u, version2 = 2;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  ::mkfifo(dir.file("fifo").c_str(), 0600);
  std::filesystem::create_directory(dir.file("folder.trsssmap"));
  // The offsets follow the header: mark at 0, version at 8, record size at 12, count at 16. 24 +
  // 32 + 4 is the y of sample 1, and 24 + 64 + 8 the z of sample 2. Opening a FIFO to read
  // normally blocks until a writer comes, so the kind of file has to be known before a plain open,
  // or the test would hang.
  struct Case {
    const char* label;
    std::string path;
    const char* why;
  } cases[] = {
      {"a count larger than the file", patched("count.trsssmap", 16, &tooMany, 8), "counts 4"},
      {"a record size of 0", patched("size0.trsssmap", 12, &zero, 4), "record size 0"},
      {"a record size of 2^31", patched("size31.trsssmap", 12, &huge, 4), "record size 2147483648"},
      {"another version", patched("version.trsssmap", 8, &version2, 4), "version 2"},
      {"no mark", patched("mark.trsssmap", 0, "TRSSSMAQ", 8), "no irradiance map"},
      {"a NaN position", patched("nan.trsssmap", 24 + 32 + 4, &nan, 4), "sample 1 is not finite"},
      {"an infinite position", patched("inf.trsssmap", 24 + 64 + 8, &inf, 4), "sample 2 is not finite"},
      {"a trailing byte", dir.write("trailing.trsssmap", bytes + "x"), "bytes hold"},
      {"a folder", dir.file("folder.trsssmap"), "folder"},
      {"a FIFO", dir.file("fifo"), "not a regular file"},
      {"a missing file", dir.file("missing.trsssmap"), "No such file"},
      {"an empty name", "", "no file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectRefused(c.path, c.why);
  }
}

TEST_F(MapFileTest, UnwritableFolderFailsTheSave) {
  RecordingProgress log;
  map->setLog(&log);
  // Under a file: no folder can be made there, whoever runs the test.
  const std::string name = saved + "/sub/map.trsssmap";
  // save answers 0 on success. The failure must show in three places: the result, lastError() and
  // a single log line naming the path.
  EXPECT_NE(map->save(name.c_str(), 0), 0);
  EXPECT_FALSE(map->lastError().empty());
  const auto lines = log.entries();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find(name), std::string::npos) << lines[0].text;
  // The file already there stays whole.
  DefaultIrradianceMap again;
  EXPECT_EQ(again.load(saved.c_str(), 1, 0.0f), 0);
  EXPECT_EQ(again.enumerate(nullptr), 3);
}

// A pre-pass owner that records its calls.
struct FrameOwner : IrradianceMapOwner {
  // 0 asks for one map per frame shared by the threads. The glossy owner below leaves the default
  // and gets a map for each thread.
  int perThreadMaps() override { return 0; }
  // The counters let the tests check that each map made here goes back through deleteIrradianceMap
  // once.
  GlossyInterpolationMap* newIrradianceMap() override {
    made++;
    DefaultIrradianceMap* m = newDefaultIrradianceMap();
    m->init(1, IrradianceMapParams(), 1);
    return m;
  }
  void deleteIrradianceMap(GlossyInterpolationMap* m) override {
    deleted++;
    deleteDefaultIrradianceMap(m);
  }
  // Finishing here is what makes the pre-pass samples visible. The cast holds because
  // newIrradianceMap makes no other kind of map. The 7 is a value the test can recognise when the
  // renderer passes it on.
  int irradianceMapDone(GlossyInterpolationMap* m) override {
    done++;
    static_cast<DefaultIrradianceMap*>(m)->finish(irradianceMapAllParts);
    return 7;
  }
  int made = 0, deleted = 0, done = 0;
};

TEST(StoredIrradianceMapTest, OneMapPerFrameForPrepassOwners) {
  FrameOwner frameOwner;
  struct GlossyOwner : IrradianceMapOwner {
    GlossyInterpolationMap* newIrradianceMap() override { return newDefaultIrradianceMap(); }
    void deleteIrradianceMap(GlossyInterpolationMap* m) override { deleteDefaultIrradianceMap(m); }
  } glossy;
  TeskRenderer renderer;  // goes before its owners
  // The glossy owner is registered first, so a frame list that named owners by position among the
  // pre-pass ones would not match f.
  const int g = renderer.registerIrradianceMapOwner(&glossy);
  const int f = renderer.registerIrradianceMapOwner(&frameOwner);
  EXPECT_EQ(renderer.getIrradianceMap(f, 0), nullptr) << "no map before the frame's";
  std::vector<std::vector<IrradianceMapSample>> frames;
  for (int frame = 0; frame < 2; frame++) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(renderer.beginFrameIrradianceMaps(), std::vector<int>{f}) << "only the pre-pass owner";
    auto* map = static_cast<DefaultIrradianceMap*>(renderer.getIrradianceMap(f, 0));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(renderer.getIrradianceMap(f, 7), map) << "one map on every thread";
    map->beginPrepass();
    ScriptedSampler s;
    // The frame number is the sample's x, so a sample left over from the first frame could be told
    // from the second frame's own.
    TeskContext rc = at(float(frame), 0, 0);
    map->interpolate(rc, s, 0, Color(1.0f));
    EXPECT_EQ(renderer.irradianceMapDone(f), 7) << "the owner's answer";
    // The samples have to be copied before the frame ends, because `map` points to a deleted
    // object after that.
    frames.push_back(samplesOf(*map));
    renderer.endFrameIrradianceMaps();
    EXPECT_EQ(renderer.getIrradianceMap(f, 0), nullptr) << "deleted after the frame";
  }
  EXPECT_EQ(frameOwner.made, 2);
  EXPECT_EQ(frameOwner.done, 2);
  EXPECT_EQ(frameOwner.deleted, 2);
  ASSERT_EQ(frames[1].size(), 1u) << "the second frame's map holds its own samples only";
  EXPECT_EQ(frames[1][0].position[0], 1.0f);
  EXPECT_NE(renderer.getIrradianceMap(g, 0), renderer.getIrradianceMap(g, 1)) << "glossy maps stay per thread";
  // The glossy owner has no pre-pass to finish, so the answer is 0.
  EXPECT_EQ(renderer.irradianceMapDone(g), 0);
}

TEST(StoredIrradianceMapTest, UnregisteredOwnerLeavesNothingBehind) {
  auto owner = std::make_unique<FrameOwner>();
  FrameOwner stays;
  TeskRenderer renderer;  // goes before its owners
  const int a = renderer.registerIrradianceMapOwner(owner.get());
  const int b = renderer.registerIrradianceMapOwner(&stays);
  renderer.beginFrameIrradianceMaps();
  // This happens in the middle of a frame, while both owners have a map. The renderer must give
  // the map back now, as the owner is destroyed two lines on.
  renderer.unregisterIrradianceMapOwner(owner.get());
  EXPECT_EQ(owner->deleted, 1) << "its frame map goes with it";
  owner.reset();  // ASan: a later touch of the owner is a use after free
  // The index of a removed owner stays harmless to ask about: no map, and 0 as the answer.
  EXPECT_EQ(renderer.getIrradianceMap(a, 0), nullptr);
  EXPECT_EQ(renderer.irradianceMapDone(a), 0);
  renderer.endFrameIrradianceMaps();
  // The remaining owner keeps index b; removing an earlier one does not shift it.
  EXPECT_EQ(renderer.beginFrameIrradianceMaps(), std::vector<int>{b});
  renderer.endFrameIrradianceMaps();
  // One map for each of the two frames: removing the other owner neither cost this one its map nor
  // made it a second.
  EXPECT_EQ(stays.made, 2);
  EXPECT_EQ(stays.deleted, 2);
}

}  // namespace
