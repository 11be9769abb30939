// The float prefilter must never drop a triangle that an exact double test
// accepts: rays aimed at corners and edges, rays in a triangle's plane,
// zero-area triangles, far offsets and extreme scales, against both exact
// tests of the framework's triangles and the face trees' form (weights
// rounded to float).
#include "framework/TriangleIntersection.h"
#include "framework/TrianglePrefilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// The face trees' exact test: two-sided, weights rounded to float.
bool treeFaceTest(const Vector& p0, const Vector& e1, const Vector& e2, const double o[3], const float d[3], double lo,
                  double hi) {
  const double n[3] = {double(e1.y) * e2.z - double(e2.y) * e1.z, double(e1.z) * e2.x - double(e2.z) * e1.x,
                       double(e1.x) * e2.y - double(e2.x) * e1.y};
  const double dd[3] = {d[0], d[1], d[2]};
  const double D = n[0] * dd[0] + n[1] * dd[1] + n[2] * dd[2];
  const double q[3] = {p0.x - o[0], p0.y - o[1], p0.z - o[2]};
  const double L = n[0] * q[0] + n[1] * q[1] + n[2] * q[2];
  if ((L - lo * D) * (L - hi * D) >= 0) return false;
  const double r = 1.0 / D;
  const double c[3] = {q[1] * dd[2] - q[2] * dd[1], q[2] * dd[0] - q[0] * dd[2], q[0] * dd[1] - q[1] * dd[0]};
  const float b1 = float((e2.x * c[0] + e2.y * c[1] + e2.z * c[2]) * r);
  if (b1 * b1 > b1) return false;
  const float b2 = float(-r * (e1.x * c[0] + e1.y * c[1] + e1.z * c[2]));
  return !((b2 - 1 + b1) * b2 > 0);
}

struct Tri {
  Vector a, b, c;
};

struct Ray {
  double o[3];
  float d[3];
  double start, end;
};

// Each kernel is tested on its own, named after it: SSE2 runs everywhere;
// AVX2 says by name when the processor lacks it.
struct Kernel {
  const char* name;
  uint32_t (*candidates)(const TrianglePrefilter&, const PrefilterRay&, const PrefilterSpan&);
  bool (*available)();
};

bool anywhere() { return true; }
void PrintTo(const Kernel& kernel, std::ostream* os) { *os << kernel.name; }

// Every exact acceptance must be a candidate of the kernel, and the kernel
// this processor uses must agree with it lane for lane (but for the lanes it
// leaves to the exact test). Returns the number of exact hits seen.
int checkBlock(const Kernel& kernel, const std::vector<Tri>& tris, const std::vector<Ray>& rays,
               const std::string& what) {
  TrianglePrefilter block;
  block.clear();
  for (size_t i = 0; i < tris.size(); i++) block.setCorners(int(i), tris[i].a, tris[i].b, tris[i].c);
  int hits = 0, failures = 0;
  for (size_t k = 0; k < rays.size() && failures < 5; k++) {
    const Ray& ray = rays[k];
    PrefilterRay pr;
    pr.set(ray.o, ray.d);
    const PrefilterSpan span = PrefilterSpan::make(ray.start, ray.end);
    const uint32_t mask = kernel.candidates(block, pr, span);
    EXPECT_EQ(block.candidates(pr, span) & ~block.always, mask & ~block.always) << what << " ray " << k;
    for (size_t i = 0; i < tris.size(); i++) {
      const Tri& t = tris[i];
      const Vector e1 = t.b - t.a, e2 = t.c - t.a;
      TriangleHit h;
      const bool framework = intersectTriangle(t.a, t.b, t.c, ray.o, ray.d, false, ray.start, ray.end, h);
      const bool tree = treeFaceTest(t.a, e1, e2, ray.o, ray.d, ray.start, ray.end);
      const float of[3] = {float(ray.o[0]), float(ray.o[1]), float(ray.o[2])};
      const double ofd[3] = {of[0], of[1], of[2]};
      PrefilterRay fr;
      fr.set(ofd, ray.d);
      const bool lane = intersectTriangleLane(t.a, t.b, t.c, of, ray.d, ray.start, ray.end, 1e300, h);
      const uint32_t bit = 1u << i;
      if (framework || tree) {
        hits++;
        if (!(mask & bit)) {
          ADD_FAILURE() << what << ": ray " << k << " hits triangle " << i << " (framework " << framework << ", tree "
                        << tree << ") but the prefilter dropped it";
          failures++;
        }
      }
      if (lane && !(kernel.candidates(block, fr, span) & bit)) {
        ADD_FAILURE() << what << ": ray " << k << " (float origin) hits triangle " << i << " but was dropped";
        failures++;
      }
    }
  }
  return hits;
}

// Rays aimed at the triangles' corners, edge points and near-edge points
// (one float step in and out), from origins around them, including origins
// in each triangle's plane; interval ends just around the hit distance too.
std::vector<Ray> aimedRays(const std::vector<Tri>& tris, double scale, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<Ray> rays;
  const float weights[][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}, {1.0f / 3, 1.0f / 3},
                              {0.25f, 0.75f}, {0.7f, 0.3f}, {1e-7f, 0.5f}, {-1e-7f, 0.5f}, {0.5f, 0.5f + 1e-7f}};
  for (const Tri& t : tris) {
    const Vector e1 = t.b - t.a, e2 = t.c - t.a;
    const Vector center = t.a + e1 * (1.0f / 3) + e2 * (1.0f / 3);
    for (const auto& w : weights) {
      for (int variant = 0; variant < 6; variant++) {
        Vector target = t.a + e1 * w[0] + e2 * w[1];
        if (variant == 1) target = Vector(std::nextafter(target.x, INFINITY), target.y, target.z);
        if (variant == 2) target = Vector(target.x, std::nextafter(target.y, -INFINITY), target.z);
        Ray r;
        double from[3];
        if (variant < 4) {
          for (int a = 0; a < 3; a++) from[a] = double(center[a]) + scale * 3 * unit(rng);
        } else {
          // In the plane: from beyond an edge, along the triangle.
          const Vector away = t.a + e1 * float(-1 - unit(rng) * unit(rng)) + e2 * float(0.5 * unit(rng));
          for (int a = 0; a < 3; a++) from[a] = away[a];
        }
        double len = 0;
        double dir[3];
        for (int a = 0; a < 3; a++) dir[a] = double(target[a]) - from[a], len += dir[a] * dir[a];
        len = std::sqrt(len);
        if (!(len > 0)) continue;
        for (int a = 0; a < 3; a++) r.o[a] = from[a], r.d[a] = float(dir[a] / len);
        r.start = 0;
        r.end = 1e30;
        rays.push_back(r);
        // The interval ending (or starting) right at the hit.
        r.end = std::nextafter(len, 0.0);
        rays.push_back(r);
        r.end = std::nextafter(len, 1e300);
        rays.push_back(r);
        r.start = std::nextafter(len, 0.0);
        r.end = 1e30;
        rays.push_back(r);
        r.start = len * 0.5;
        r.end = len * (1 + 1e-12);
        rays.push_back(r);
        // The reversed interval the product form also accepts between.
        std::swap(r.start, r.end);
        rays.push_back(r);
      }
    }
  }
  return rays;
}

std::vector<Tri> shapes(const Vector& offset, float size) {
  auto at = [&](float x, float y, float z) { return offset + Vector(x, y, z) * size; };
  return {
      {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)},              // plain
      {at(0, 0, 0), at(1, 0.0001f, 0), at(2, 0.0002f, 1e-5f)},  // sliver
      {at(0, 0, 0), at(1, 1, 1), at(2, 2, 2)},              // collinear: zero area
      {at(0.3f, 0.3f, 0.3f), at(0.3f, 0.3f, 0.3f), at(0.3f, 0.3f, 0.3f)},  // a point
      {at(0, 0, 1), at(0, 1, 1), at(1, 0, 1)},              // the plain one turned over
      {at(-1, -1, 0.5f), at(1, -1, 0.5f), at(0, 1, -0.5f)},  // slanted
      {at(0, 0, 0), at(1, 0, 0), at(0.5f, 0, 1)},           // in the plane y = 0
      {at(0.2f, 0.1f, 0.0f), at(0.9f, 0.8f, 0.3f), at(0.1f, 0.7f, 0.9f)},
  };
}

class TrianglePrefilterKernel : public ::testing::TestWithParam<Kernel> {
protected:
  void SetUp() override {
    if (!GetParam().available())
      GTEST_SKIP() << "this processor has no " << GetParam().name << ": the " << GetParam().name
                   << " prefilter kernel is not tested";
  }
};

}  // namespace

TEST_P(TrianglePrefilterKernel, KeepsEveryExactHitAtEdgesCornersAndPlanes) {
  struct Case {
    const char* what;
    Vector offset;
    float size;
  };
  const Case cases[] = {
      {"unit", Vector(0, 0, 0), 1.0f},
      {"small near the origin", Vector(0.01f, -0.02f, 0.03f), 0.001f},
      {"far offset", Vector(1e6f, -2e6f, 3e6f), 1.0f},
      {"far offset, small triangles", Vector(1e5f, 1e5f, 1e5f), 0.1f},
      {"huge", Vector(0, 0, 0), 1e15f},
      {"tiny", Vector(1e-20f, 0, 0), 1e-20f},
      {"below the normal range", Vector(0, 0, 0), 1e-39f},
  };
  for (const Case& c : cases) {
    const std::vector<Tri> tris = shapes(c.offset, c.size);
    const int hits = checkBlock(GetParam(), tris, aimedRays(tris, double(c.size), 7), c.what);
    EXPECT_GT(hits, 0) << c.what;
  }
}

TEST_P(TrianglePrefilterKernel, KeepsEveryExactHitOfRandomRays) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int round = 0; round < 40; round++) {
    const float scale = std::ldexp(1.0f, round % 20 - 10);
    const Vector offset = Vector(unit(rng), unit(rng), unit(rng)) * scale * float(round % 4 == 0 ? 1e4 : 1);
    std::vector<Tri> tris;
    const int n = 1 + round % 8;
    for (int i = 0; i < n; i++) {
      Vector a = offset + Vector(unit(rng), unit(rng), unit(rng)) * scale;
      tris.push_back({a, a + Vector(unit(rng), unit(rng), unit(rng)) * scale * 0.3f,
                      a + Vector(unit(rng), unit(rng), unit(rng)) * scale * 0.3f});
    }
    std::vector<Ray> rays;
    for (int k = 0; k < 400; k++) {
      Ray r;
      const Tri& t = tris[size_t(k) % tris.size()];
      const float w1 = std::fabs(unit(rng)), w2 = std::fabs(unit(rng)) * (1 - w1);
      const Vector target = t.a + (t.b - t.a) * w1 + (t.c - t.a) * w2;
      double len = 0, dir[3];
      for (int a = 0; a < 3; a++) {
        r.o[a] = double(offset[a]) + 4.0 * scale * unit(rng);
        dir[a] = double(target[a]) - r.o[a];
        len += dir[a] * dir[a];
      }
      len = std::sqrt(len);
      for (int a = 0; a < 3; a++) r.d[a] = float(k % 5 == 0 ? unit(rng) : dir[a] / len);
      r.start = k % 3 == 0 ? len * std::fabs(unit(rng)) : 0.0;
      r.end = k % 7 == 0 ? len * (1 + std::fabs(unit(rng))) : 1e30;
      rays.push_back(r);
    }
    checkBlock(GetParam(), tris, rays, "random round " + std::to_string(round));
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, TrianglePrefilterKernel,
                         ::testing::Values(Kernel{"SSE2", prefilterdetail::candidatesNarrow, anywhere},
                                           Kernel{"AVX2", prefilterdetail::candidatesWide,
                                                  prefilterdetail::wideAvailable}),
                         [](const ::testing::TestParamInfo<Kernel>& info) { return std::string(info.param.name); });

TEST(TrianglePrefilterTest, DropsTrianglesTheRayClearlyMisses) {
  // The point of the block: a ray well away from a triangle, or with the
  // triangle outside its interval, is not a candidate.
  TrianglePrefilter block;
  block.clear();
  for (int i = 0; i < 8; i++)
    block.setCorners(i, Vector(float(i), 0, 0), Vector(float(i) + 0.5f, 0, 0), Vector(float(i), 0.5f, 0));
  EXPECT_EQ(block.count, 8u);
  const float down[3] = {0, 0, -1};
  const double over2[3] = {2.1, 0.1, 5};
  PrefilterRay ray;
  ray.set(over2, down);
  EXPECT_EQ(block.candidates(ray, 0, 1e30), 1u << 2);
  EXPECT_EQ(block.candidates(ray, 0, 4.9), 0u);   // ends before the plane
  EXPECT_EQ(block.candidates(ray, 5.1, 9), 0u);   // starts beyond it
  const double beside[3] = {2.1, 3, 5};
  ray.set(beside, down);
  EXPECT_EQ(block.candidates(ray, 0, 1e30), 0u);
}

TEST(TrianglePrefilterTest, LeavesWhatItCannotJudgeToTheExactTest) {
  TrianglePrefilter block;
  block.clear();
  block.setCorners(0, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  block.setCorners(1, Vector(NAN, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  block.setCorners(2, Vector(1e30f, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  EXPECT_EQ(block.always, 6u);
  const float down[3] = {0, 0, -1};
  const double far[3] = {50, 50, 5};
  PrefilterRay ray;
  ray.set(far, down);
  EXPECT_EQ(block.candidates(ray, 0, 1e30), 6u);
  const double nan[3] = {NAN, 0, 0};
  ray.set(nan, down);
  EXPECT_FALSE(ray.usable);
  EXPECT_EQ(block.candidates(ray, 0, 1e30), 7u);
  // A lane set again with good values is judged again.
  block.setCorners(1, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  EXPECT_EQ(block.always, 4u);
}
