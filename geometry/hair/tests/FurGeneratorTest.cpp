// The fur generator and the fur's face selection and counts on GeomHair of
// the built library: determinism (calls, plug-ins, one or eight threads),
// the straight hair, bend, gravity and taper against their closed forms,
// the side frames, the culling tests and the bad values of the parameters.
#include "geometry/hair/FurFaces.h"
#include "geometry/hair/tests/FurTestKit.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/TestTexture.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace FurTest {
namespace {

using Testing::TestTexture;

// Every hair of the quad: perFace hairs on each of its two faces.
std::vector<Hair> allHairs(const FurFixture& fx, HairMapper& mapper) {
  std::vector<Hair> hairs;
  for (int f = 0; f < 2; f++)
    for (int h = 0; h < fx.hair->perFace; h++) hairs.push_back(generate(fx, mapper, f, h));
  return hairs;
}

// FNV-1a over the bits of every knot and side vector of the kept hairs.
uint64_t checksum(const std::vector<Hair>& hairs) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&](const std::vector<Vector>& vs) {
    for (const Vector& v : vs)
      for (float x : {v.x, v.y, v.z}) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
      }
  };
  for (const Hair& hair : hairs) {
    h = (h ^ uint64_t(hair.kept)) * 1099511628211ull;
    if (!hair.kept) continue;
    add(hair.knots);
    add(hair.side1);
    add(hair.side2);
  }
  return h;
}

void varied(FurFixture& fx) {
  fx.set("dir_var", 0.4f);
  fx.set("length_var", 0.5f);
  fx.set("thickness_var", 0.5f);
  fx.set("gravity_var", 0.5f);
  fx.set("bend", 0.7f);
  fx.set("taper", 0.5f);
  fx.set("length_base", 2.0f);
  fx.set("perFace", 40);
}

TEST(FurGenerator, SameHairOnEveryCallPluginAndThreadCount) {
  UVTexture uv(1);
  auto withMaps = [&](FurFixture& fx) {
    varied(fx);
    fx.set("length_tex", &uv);
    fx.set("initial_direction_tex", &uv);
  };
  FurFixture a;
  ASSERT_TRUE(a.ok());
  withMaps(a);
  a.frame();
  MeshHairMapper ma = a.mapper();
  const std::vector<Hair> first = allHairs(a, ma);
  EXPECT_EQ(allHairs(a, ma), first);
  int kept = 0;
  for (const Hair& h : first) kept += h.kept;
  EXPECT_GT(kept, 60);  // a few fall to the direction test at most
  // The same bits as every earlier run (the streams, the generator and the
  // maps' road all feed it).
  EXPECT_EQ(checksum(first), 17194063244044868414ull);

  // A second plug-in and mesh, on eight render threads at once.
  FurFixture b;
  ThreadManager threads(8);
  b.renderer.getSequenceData().threadManager = &threads;
  withMaps(b);
  b.frame();
  ASSERT_EQ(b.hair->getContextCount(), 8);
  MeshHairMapper mb = b.mapper();
  std::vector<Hair> parallel(first.size());
  struct Job : ThreadProcedure {
    FurFixture* fx;
    HairMapper* mapper;
    std::vector<Hair>* out;
    int part;
    CountdownEvent* done;
    void run() override {
      for (size_t i = size_t(part); i < out->size(); i += 8)
        (*out)[i] = generate(*fx, *mapper, int(i) / fx->hair->perFace, int(i) % fx->hair->perFace);
      done->done();
    }
  };
  CountdownEvent done;
  done.start(8);
  std::vector<Job> jobs(8);
  for (int t = 0; t < 8; t++) {
    jobs[size_t(t)].fx = &b;
    jobs[size_t(t)].mapper = &mb;
    jobs[size_t(t)].out = &parallel;
    jobs[size_t(t)].part = t;
    jobs[size_t(t)].done = &done;
    threads.queueJob(&jobs[size_t(t)], 0);
  }
  ASSERT_EQ(done.wait(60000), 0);
  EXPECT_EQ(parallel, first);
  b.endFrame();
  b.renderer.getSequenceData().threadManager = nullptr;
}

TEST(FurGenerator, RootsAreUniformOverTheFace) {
  const int n = 10000;
  Vector mean(0, 0, 0);
  for (int h = 0; h < n; h++) {
    const Vector b = getRootBarycentrics(1, h);
    ASSERT_GE(b.x, -1e-6f);
    ASSERT_GE(b.y, 0.0f);
    ASSERT_GE(b.z, 0.0f);
    ASSERT_NEAR(b.x + b.y + b.z, 1.0f, 1e-6f);
    mean = mean + b / float(n);
  }
  // A uniform point of a triangle has mean weights 1/3 (sd of a mean 0.0024).
  expectNear(mean, Vector(1, 1, 1) / 3.0f, 0.01f);
  EXPECT_NE(getRootBarycentrics(0, 5), getRootBarycentrics(1, 5));
  EXPECT_NE(getRootBarycentrics(0, 5), getRootBarycentrics(0, 6));
}

// Hairs of one set of parameters against their closed forms.
TEST(FurGenerator, ShapesAgainstClosedForms) {
  struct Case {
    const char* label;
    float bend, taper, gravity, length;
    int knots;
  } cases[] = {
      {"bend 0: straight along the normal, whatever the gravity", 0, 0, 10, 3, 8},
      {"bend 1 under gravity", 1, 0, 10, 3, 8},
      {"taper 0.5", 0, 0.5f, 0, 2, 5},
      {"taper 0.01: constant width", 0, 0.01f, 0, 2, 5},
      {"taper 1: the tip a hundredth", 0, 1, 0, 2, 5},
      {"taper 3: the tip a hundredth", 0, 3, 0, 2, 5},
      {"two knots", 0, 0.5f, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FurFixture fx;
    ASSERT_TRUE(fx.ok());
    fx.set("bend", c.bend);
    fx.set("taper", c.taper);
    fx.set("gravity_base", c.gravity);
    fx.set("gravity_vector", TeskParamValue::ofVector(Vector(0, -1, 0)));
    fx.set("length_base", c.length);
    fx.set("thickness_base", 0.1f);
    fx.set("hair_knots", c.knots);
    fx.frame();
    MeshHairMapper m = fx.mapper();
    for (int h = 0; h < 5; h++) {
      const Hair hair = generate(fx, m, 1, h);
      ASSERT_EQ(hair.kept, 1);
      Vector P[3], N[3];
      fx.face(1, P, N);
      const Vector b = getRootBarycentrics(1, h);
      const Vector R = P[0] * b.x + P[1] * b.y + P[2] * b.z;
      const int K = c.knots;
      const float step = c.length / float(K - 1);
      for (int i = 0; i < K; i++) {
        if (c.bend == 0) expectNear(hair.knots[size_t(i)], R + Vector(0, 0, 1) * (step * float(i)), 1e-5f);
        if (i > 0) EXPECT_NEAR((hair.knots[size_t(i)] - hair.knots[size_t(i - 1)]).length(), step, 1e-5f);
        const float t = float(i) / float(K - 1);
        const float tip = c.taper <= 0.01f ? 1.0f : std::fmax(1 - c.taper, 0.01f);
        const float width = 0.1f * ((1 - t) + t * tip);
        const Vector& s1 = hair.side1[size_t(i)];
        const Vector& s2 = hair.side2[size_t(i)];
        EXPECT_NEAR(s1.length(), width, 1e-6f);
        EXPECT_NEAR(s2.length(), width, 1e-6f);
        // The sides stand across the hair and across each other.
        const Vector along = i < K - 1 ? hair.knots[size_t(i + 1)] - hair.knots[size_t(i)]
                                       : hair.knots[size_t(i)] - hair.knots[size_t(i - 1)];
        if (c.bend == 0) {
          EXPECT_NEAR(dotf(s1, along), 0, 1e-6f);
          EXPECT_NEAR(dotf(s2, along), 0, 1e-6f);
        }
        EXPECT_NEAR(dotf(s1, s2), 0, 1e-6f);
      }
      if (c.bend > 0) {
        // Unit normals: the per-knot change is bend * G / (K - 1) alone; the
        // first segment already leans by it.
        const Vector C = Vector(0, -c.gravity, 0) * (c.bend / float(K - 1));
        expectNear(hair.knots[1] - hair.knots[0], normalize(Vector(0, 0, 1) + C) * step, 1e-5f);
        for (int i = 1; i < K; i++) EXPECT_LT(hair.knots[size_t(i)].y, hair.knots[size_t(i - 1)].y);
      }
      // Without side arrays the knots are the same.
      EXPECT_EQ(generate(fx, m, 1, h, false).knots, hair.knots);
    }
  }
}

// Culling and bad values: what is kept, and the warnings naming the plug-in.
TEST(FurGenerator, EdgeCases) {
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, float>> floats;
    std::vector<std::pair<const char*, int>> ints;
    bool kept;
    int knots, sides, warnings;
  } cases[] = {
      {"defaults", {}, {}, true, 8, 3, 0},
      {"length 0 culls", {{"length_base", 0}}, {}, false, 8, 3, 0},
      {"thickness below 1e-6 culls", {{"thickness_base", 5e-7f}}, {}, false, 8, 3, 0},
      {"dir_var without bend keeps the straight hair", {{"dir_var", 2}}, {}, true, 8, 3, 0},
      {"hair_knots 0", {}, {{"hair_knots", 0}}, false, 0, 3, 1},
      {"hair_knots 1", {}, {{"hair_knots", 1}}, false, 0, 3, 1},
      {"hair_knots 1000000", {}, {{"hair_knots", 1000000}}, true, GeomHairPlugin::maxKnots, 3, 1},
      {"hair_sides -3", {}, {{"hair_sides", -3}}, true, 8, 0, 1},
      {"hair_sides 100000", {}, {{"hair_sides", 100000}}, true, 8, GeomHairPlugin::maxSides, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FurFixture fx;
    ASSERT_TRUE(fx.ok());
    for (auto& [name, v] : c.floats) fx.set(name, v);
    for (auto& [name, v] : c.ints) fx.set(name, v);
    fx.frame();
    EXPECT_EQ(fx.hair->getKnotCount(), c.knots);
    EXPECT_EQ(fx.hair->getSideCount(), c.sides);
    EXPECT_EQ(FurSideTables(fx.hair->getSideCount()).cosines.size(), size_t(c.sides));
    MeshHairMapper m = fx.mapper();
    for (int h = 0; h < 4; h++) {
      const Hair hair = generate(fx, m, 0, h);
      EXPECT_EQ(hair.kept, c.kept ? 1 : 0);
      if (!hair.kept) continue;
      for (const Vector& k : hair.knots) ASSERT_TRUE(std::isfinite(k.x + k.y + k.z));
      for (const Vector& k : hair.side1) ASSERT_TRUE(std::isfinite(k.x + k.y + k.z));
    }
    EXPECT_EQ(fx.warnings(), c.warnings);
  }
}

// A frame begun again before its end releases the earlier contexts (the
// leak check of the sanitised build sees any left behind).
TEST(FurGenerator, FrameBegunTwice) {
  FurFixture fx;
  ASSERT_TRUE(fx.ok());
  fx.hair->frameBegin(&fx.renderer);
  TeskContext* first = fx.hair->getContext(0);
  ASSERT_NE(first, nullptr);
  fx.frame();
  EXPECT_GT(fx.hair->getContextCount(), 0);
  EXPECT_EQ(fx.hair->getContext(fx.hair->getContextCount()), nullptr);
  EXPECT_EQ(fx.hair->getContext(-1), nullptr);
  fx.endFrame();
  EXPECT_EQ(fx.hair->getContextCount(), 0);
}

TEST(FurGenerator, MeshWithoutMeshInfo) {
  FurFixture fx;
  ASSERT_TRUE(fx.ok());
  Testing::NotATexture plain;
  fx.set("mesh", &plain);
  fx.frame();
  EXPECT_EQ(fx.hair->getMeshInfoInterface(), nullptr);
  EXPECT_EQ(fx.hair->newInstance(nullptr, nullptr, 0, nullptr, nullptr, Transform::identity(), 0, nullptr, 1), nullptr);
  // One warning, naming the plug-in and why it renders nothing.
  EXPECT_EQ(fx.warnings(), 1);
}

TEST(FurGenerator, DegenerateFaceAndSideTables) {
  FurFixture fx;
  ASSERT_TRUE(fx.ok());
  fx.set("dir_var", 1.0f);
  fx.set("bend", 1.0f);
  fx.frame();
  MeshHairMapper m = fx.mapper();
  const Vector P[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  const Vector N[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  std::vector<Vector> k(8), s1(8), s2(8);
  ASSERT_EQ(generateHair(*fx.hair, m, 0, 3, P, N, k.data(), s1.data(), s2.data()), 1);
  for (const Vector& v : k) ASSERT_TRUE(std::isfinite(v.x + v.y + v.z));
  for (const Vector& v : s1) ASSERT_TRUE(std::isfinite(v.x + v.y + v.z));

  const FurSideTables three(3);
  const float cosines[3] = {1, -0.5f, -0.5f}, sines[3] = {0, 0.8660254f, -0.8660254f};
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(three.cosines[size_t(i)], cosines[i], 1e-6f);
    EXPECT_NEAR(three.sines[size_t(i)], sines[i], 1e-6f);
  }
  EXPECT_TRUE(FurSideTables(0).cosines.empty());
}

// Hairs of the quad through the face selection and the counts.
int countHairs(FurFixture& fx, HairMapper& m) {
  int kept = 0;
  Vector P[3], N[3];
  forEachHairedFace(*fx.hair, fx.info->getNumFaces(), [&](int f, int i) {
    fx.face(f, P, N);
    const int n = furHairCount(*fx.hair, i, P);
    for (int h = 0; h < n; h++) kept += generate(fx, m, f, h).kept;
  });
  return kept;
}

TEST(FurFaces, CountsPerFaceAndPerArea) {
  struct Case {
    const char* label;
    float scale;
    int distribution, perFace;
    float perArea;
    std::vector<int> faceList;
    std::vector<float> areaList;
    int hairs, warnings;
  } cases[] = {
      {"perFace 10 on the quad", 1, 0, 10, 0, {}, {}, 20, 0},
      {"perArea 10 on faces of area 0.25", std::sqrt(0.5f), 1, 0, 10, {}, {}, 6, 0},
      {"a zero area gives one hair", 0, 1, 0, 10, {}, {}, 2, 0},
      {"faceList entries -1 and 2 are skipped", 1, 0, 10, 0, {-1, 1, 2}, {}, 10, 1},
      {"fixed areas, the list shorter", 1, 1, 0, 10, {0, 1}, {0.15f}, 2 + 6, 0},
      {"negative perFace", 1, 0, -5, 0, {}, {}, 0, 1},
      {"perArea 1e12 is bounded", 1, 1, 0, 1e12f, {0}, {}, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FurFixture fx(c.scale);
    ASSERT_TRUE(fx.ok());
    fx.set("distribution", c.distribution);
    fx.set("perFace", c.perFace);
    fx.set("perArea", c.perArea);
    fx.set("fixed_areas", c.areaList.empty() ? 0 : 1);
    if (!c.faceList.empty()) fx.set("faceList", TeskParamValue::ofIntList(c.faceList));
    if (!c.areaList.empty()) {
      std::vector<TeskParamValue> areas;
      for (float a : c.areaList) areas.push_back(TeskParamValue::ofFloat(a));
      fx.set("areaList", TeskParamValue::ofList(areas));
    }
    fx.frame();
    MeshHairMapper m = fx.mapper();
    if (c.hairs >= 0) {
      EXPECT_EQ(countHairs(fx, m), c.hairs);
    } else {
      Vector P[3], N[3];
      fx.face(0, P, N);
      EXPECT_EQ(furHairCount(*fx.hair, 0, P), GeomHairPlugin::maxHairsPerFace);
    }
    EXPECT_EQ(fx.warnings(), c.warnings);
  }
}

// A face's hairs expand together, so their count is bounded with the knots
// they take: the bound falls as hair_knots grows, with one warning.
TEST(FurFaces, CountBoundFallsWithTheKnots) {
  const struct {
    int knots, perFace;
    int64_t hairs;
    int warnings;
  } cases[] = {
      {8, 1 << 20, 1 << 20, 0},
      {8, (1 << 20) + 1, 1 << 20, 1},
      {100, 1 << 20, (int64_t(1) << 23) / 100, 1},
      {100, 83886, 83886, 0},
      {1000, 100000, 8388, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.knots << " knots, perFace " << c.perFace);
    FurFixture fx;
    ASSERT_TRUE(fx.ok());
    fx.set("hair_knots", c.knots);
    fx.set("perFace", c.perFace);
    fx.frame();
    Vector P[3], N[3];
    fx.face(0, P, N);
    EXPECT_EQ(furHairCount(*fx.hair, 0, P), c.hairs);
    EXPECT_EQ(fx.warnings(), c.warnings);
  }
}

TEST(FurFaces, DensityKeepsItsShare) {
  FurFixture fx;
  ASSERT_TRUE(fx.ok());
  TestTexture half(0.5f);
  fx.set("density_tex", &half);
  fx.set("perFace", 5000);
  fx.frame();
  MeshHairMapper m = fx.mapper();
  const int kept = countHairs(fx, m);
  EXPECT_NEAR(kept / 10000.0, 0.5, 0.02);
  EXPECT_EQ(half.evaluations, 10000);
}

}  // namespace
}  // namespace FurTest
