// The 2D height map: its sampling on the thread manager, its min/max tree
// and the ranges it gives triangles, the height-field search against an
// exhaustive test of every cell's two triangles, and the 2D triangles'
// bounds, normals, motion and packet form.
#include "geometry/displacedmesh/DisplacedTri2d.h"
#include "geometry/displacedmesh/DisplacementMap2d.h"
#include "platform/core/ThreadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <random>

using namespace TUtils;

namespace {

// A sampler of a closed form, counting its calls and the largest thread
// index it saw.
class FormSampler : public TextureSampler {
public:
  explicit FormSampler(std::function<float(float, float)> f) : f(std::move(f)) {}
  float sample(float u, float v, int threadIndex) override {
    calls++;
    int seen = maxThread.load();
    while (threadIndex > seen && !maxThread.compare_exchange_weak(seen, threadIndex)) {
    }
    return f(u, v);
  }
  std::function<float(float, float)> f;
  std::atomic<int> calls{0}, maxThread{-1};
};

// A repeatable pseudo-random value in [0, 1) per sample point.
float hashedHeight(float u, float v) {
  const uint32_t a = uint32_t(std::lround(u * 4096.0f)) * 73856093u ^ uint32_t(std::lround(v * 4096.0f)) * 19349663u;
  return float((a * 2654435761u) >> 8) / float(1u << 24);
}

DisplacementMap2dParams mapParams(TextureSampler* s, int resolution, float amount, float shift) {
  DisplacementMap2dParams p;
  p.sampler = s;
  p.amount = amount;
  p.shift = shift;
  p.resolution = resolution;
  p.precision = 1;
  return p;
}

// The piecewise-planar height at sample coordinates (x, y).
double fieldHeight(const DisplacementMap2d& map, double x, double y) {
  const int i = int(std::floor(x)), j = int(std::floor(y));
  const double p = x - i, q = y - j;
  const double H = map.height(i, j), I = map.height(i + 1, j), J = map.height(i, j + 1), G = map.height(i + 1, j + 1);
  if (p + q <= 1) return H + p * (I - H) + q * (J - H);
  return G + (p - 1) * (G - J) + (q - 1) * (G - I);
}

// The flip flag and the face's derivatives from its corners and uv.
void remap(Tri2dSurface& t) {
  Vector du, dv;
  t.flip = computeUVFlip(t.p, t.u, t.v, &du, &dv);
  for (int k = 0; k < 3; k++) {
    t.dPdu[k] = du;
    t.dPdv[k] = dv;
  }
}

// A flat triangle with uv = xy (unit-square units), normals +z.
Tri2dSurface flatTriangle(const float u[3], const float v[3]) {
  Tri2dSurface t;
  for (int k = 0; k < 3; k++) {
    t.p[k] = Vector(u[k], v[k], 0);
    t.n[k] = Vector(0, 0, 1);
    t.u[k] = u[k];
    t.v[k] = v[k];
  }
  remap(t);
  return t;
}

TEST(HeightMap, SamplingStoresAmountTimesTextureAndShiftOnAnyThreadCount) {
  // 4u(1 - u): raw values over [0, 1], reaching both ends on the grid.
  const auto bump = [](float u, float) { return 4 * u * (1 - u); };
  const int N = 16;
  FormSampler one(bump), eight(bump);
  DisplacementMap2d a, b;
  a.init(mapParams(&one, N + 1, 2, 1), nullptr, nullptr, 1);
  ThreadManager threads(8);
  b.init(mapParams(&eight, N + 1, 2, 1), nullptr, &threads, 8);
  EXPECT_EQ(one.calls.load(), N * N);
  EXPECT_EQ(eight.calls.load(), N * N);
  EXPECT_LT(eight.maxThread.load(), 8);
  float lo, hi;
  b.getRange(lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 1.0f);
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++) {
      SCOPED_TRACE(testing::Message() << i << "," << j);
      const float expected = 2 * bump(float(i) / float(N), 0) + 1;
      ASSERT_EQ(a.height(i, j), expected);
      ASSERT_EQ(b.height(i, j), a.height(i, j));
      ASSERT_GE(b.height(i, j), 1.0f);
      ASSERT_LE(b.height(i, j), 3.0f);
    }
  // The grid is periodic: sample N is sample 0.
  EXPECT_EQ(a.height(N, -1), a.height(0, N - 1));

  // An abort raised while sampling ends the job after the rows already
  // taken; the map is still whole (unsampled rows flat) and builds its tree.
  FormSampler aborting([&threads](float, float) {
    threads.setJobAbort(1);
    return 1.0f;
  });
  DisplacementMap2d c;
  c.init(mapParams(&aborting, N + 1, 1, 0), nullptr, &threads, 8);
  threads.setJobAbort(0);
  EXPECT_LE(aborting.calls.load(), 8 * N);
  c.buildTree(nullptr);
  ASSERT_NE(c.getRoot(), nullptr);
  EXPECT_EQ(c.getRoot()->min, 0.0f);
}

TEST(HeightMap, TreeCoversEveryCellAndOutOfRangeResolutionsAreClamped) {
  FormSampler s(hashedHeight);
  struct Case {
    int resolution, n;
  } cases[] = {{1, 1}, {2, 1}, {3, 2}, {10, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    DisplacementMap2d map;
    map.init(mapParams(&s, c.resolution, 1, 0), nullptr, nullptr, 1);
    map.buildTree(nullptr);
    ASSERT_EQ(map.getN(), c.n);
    ASSERT_NE(map.getRoot(), nullptr);
    EXPECT_EQ(map.getNodeCount(), 2 * c.n * c.n - 1);
    float lo = 1e30f, hi = -1e30f;
    for (int j = 0; j < c.n; j++)
      for (int i = 0; i < c.n; i++) {
        lo = std::min(lo, map.height(i, j));
        hi = std::max(hi, map.height(i, j));
      }
    EXPECT_EQ(map.getRoot()->min, lo);
    EXPECT_EQ(map.getRoot()->max, hi);
  }
}

// Random triangles, small and large, crossing tiles and mirrored: every
// height of the field above the footprint lies in [hmin, hmax], and a node
// below the root holds the tile-relative footprint in its region.
TEST(HeightMap, TriangleRangesHoldEveryHeightAboveTheFootprint) {
  FormSampler s(hashedHeight);
  DisplacementMap2d maps[2];
  for (int tight = 0; tight < 2; tight++) {
    DisplacementMap2dParams p = mapParams(&s, 17, 0.5f, -0.1f);
    p.tightBounds = tight;
    maps[tight].init(p, nullptr, nullptr, 1);
    maps[tight].buildTree(nullptr);
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> centre(-1.5f, 2.5f), unit(0, 1);
  int belowRoot = 0;
  for (int trial = 0; trial < 300; trial++) {
    const float size = trial % 3 == 0 ? 1.2f : trial % 3 == 1 ? 0.2f : 0.03f;
    const float cu = centre(rng), cv = centre(rng);
    float u[3], v[3];
    for (int k = 0; k < 3; k++) {
      u[k] = cu + size * (unit(rng) - 0.5f);
      v[k] = cv + size * (unit(rng) - 0.5f);
    }
    for (int tight = 0; tight < 2; tight++) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " tight " << tight);
      const DisplacementMap2d& map = maps[tight];
      Tri2dSurface t = flatTriangle(u, v);
      map.setupTriangle(t);
      const int N = map.getN();
      if (t.node != map.getRoot()) {
        belowRoot++;
        const double tu = std::floor(std::min({t.u[0], t.u[1], t.u[2]}) / N);
        const double tv = std::floor(std::min({t.v[0], t.v[1], t.v[2]}) / N);
        for (int k = 0; k < 3; k++) {
          ASSERT_GE(t.u[k] - tu * N, t.region[0]);
          ASSERT_LE(t.u[k] - tu * N, t.region[2]);
          ASSERT_GE(t.v[k] - tv * N, t.region[1]);
          ASSERT_LE(t.v[k] - tv * N, t.region[3]);
        }
      }
      for (int k = 0; k < 400; k++) {
        float a = unit(rng), b = unit(rng);
        if (a + b > 1) a = 1 - a, b = 1 - b;
        const double x = t.u[0] + a * (t.u[1] - t.u[0]) + b * (t.u[2] - t.u[0]);
        const double y = t.v[0] + a * (t.v[1] - t.v[0]) + b * (t.v[2] - t.v[0]);
        const double h = fieldHeight(map, x, y);
        ASSERT_GE(h, t.hmin) << x << "," << y;
        ASSERT_LE(h, t.hmax) << x << "," << y;
      }
    }
  }
  EXPECT_GT(belowRoot, 100);
}

// The nearest hit of the ray on the explicit triangles of every cell that
// the footprint's box touches (tile offsets included), kept when the hit
// lies above the footprint and not below the water level.
bool exhaustiveHit(const DisplacementMap2d& map, const Tri2dSurface& t, const double o[3], const double d[3],
                   double tmax, double waterLevel, double& best) {
  const int N = map.getN();
  const double sN = 1.0 / N;
  best = tmax;
  bool found = false;
  const int i0 = int(std::floor(std::min({t.u[0], t.u[1], t.u[2]}))) - 1;
  const int i1 = int(std::ceil(std::max({t.u[0], t.u[1], t.u[2]}))) + 1;
  const int j0 = int(std::floor(std::min({t.v[0], t.v[1], t.v[2]}))) - 1;
  const int j1 = int(std::ceil(std::max({t.v[0], t.v[1], t.v[2]}))) + 1;
  const auto inside = [&](double x, double y) {
    const double du1 = t.u[1] - t.u[0], du2 = t.u[2] - t.u[0], dv1 = t.v[1] - t.v[0], dv2 = t.v[2] - t.v[0];
    const double D = du1 * dv2 - du2 * dv1;
    const double w1 = (dv2 * (x - t.u[0]) - du2 * (y - t.v[0])) / D, w2 = (du1 * (y - t.v[0]) - (x - t.u[0]) * dv1) / D;
    return w1 >= 0 && w2 >= 0 && w1 + w2 <= 1;
  };
  for (int j = j0; j < j1; j++)
    for (int i = i0; i < i1; i++) {
      const double P[4][3] = {{i * sN, j * sN, map.height(i, j)},
                              {(i + 1) * sN, j * sN, map.height(i + 1, j)},
                              {i * sN, (j + 1) * sN, map.height(i, j + 1)},
                              {(i + 1) * sN, (j + 1) * sN, map.height(i + 1, j + 1)}};
      const int tris[2][3] = {{0, 1, 2}, {3, 2, 1}};
      for (const auto& tri : tris) {
        const double* a = P[tri[0]];
        const double e1[3] = {P[tri[1]][0] - a[0], P[tri[1]][1] - a[1], P[tri[1]][2] - a[2]};
        const double e2[3] = {P[tri[2]][0] - a[0], P[tri[2]][1] - a[1], P[tri[2]][2] - a[2]};
        const double pv[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
        if (std::fabs(det) < 1e-15) continue;
        const double s[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
        const double bu = (s[0] * pv[0] + s[1] * pv[1] + s[2] * pv[2]) / det;
        const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        const double bv = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        const double tt = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        if (bu < 0 || bv < 0 || bu + bv > 1 || tt < 0 || tt >= best) continue;
        const double x = o[0] + tt * d[0], y = o[1] + tt * d[1], z = o[2] + tt * d[2];
        if (z < waterLevel || !inside(x * N, y * N)) continue;
        best = tt;
        found = true;
      }
    }
  return found;
}

// On a flat base (equal normals) the search meets the field where the
// exhaustive test does, on hit or miss and on distance, for a footprint
// crossing u = 1 and v = 0, with and without tight bounds and a water
// level, for steep, oblique and nearly grazing rays.
TEST(HeightMap, SearchMatchesAnExhaustiveCellTestOnAFlatBase) {
  FormSampler s(hashedHeight);
  struct Case {
    const char* label;
    int tight;
    float water;
    int precision;
  } cases[] = {{"plain", 0, -1e30f, 1}, {"tight bounds", 1, -1e30f, 8}, {"water level", 0, 0.05f, 4}};
  const float u[3] = {-0.3f, 1.4f, 0.5f}, v[3] = {0.2f, -0.1f, 1.2f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DisplacementMap2dParams p = mapParams(&s, 9, 0.1f, 0);
    p.tightBounds = c.tight;
    p.waterFlag = c.water > -1e29f;
    p.waterLevel = c.water;
    p.precision = c.precision;
    DisplacementMap2d map;
    map.init(p, nullptr, nullptr, 1);
    map.buildTree(nullptr);
    Tri2dSurface t = flatTriangle(u, v);
    map.setupTriangle(t);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(-0.6, 1.7), y(-0.4, 1.5), unit(-1, 1);
    int hits = 0, disagreements = 0, rays = 3000;
    for (int r = 0; r < rays; r++) {
      double o[3] = {x(rng), y(rng), 0.5}, target[3] = {x(rng), y(rng), 0.0};
      double d[3] = {target[0] - o[0], target[1] - o[1], target[2] - o[2]};
      if (r % 10 == 0) d[2] = -1e-3 * std::fabs(unit(rng)) - 1e-7;  // nearly grazing
      if (r % 10 == 0) o[2] = 0.12;
      const Vector dir{float(d[0]), float(d[1]), float(d[2])};
      const double of[3] = {double(float(o[0])), double(float(o[1])), double(float(o[2]))};
      const double df[3] = {dir.x, dir.y, dir.z};
      double expected;
      const bool want = exhaustiveHit(map, t, of, df, 1e30, c.water, expected);
      Tri2dHit hit;
      hit.distance = 1e30;
      Tri2dRay ray;
      ray.origin = Vector(float(o[0]), float(o[1]), float(o[2]));
      ray.direction = dir;
      ray.triangle = &t;
      ray.tmin = 0;
      ray.tmax = 1e30;
      ray.hit = &hit;
      const bool got = map.intersect(ray) != 0;
      if (got != want) {
        disagreements++;
        continue;
      }
      if (!got) continue;
      hits++;
      ASSERT_NEAR(hit.distance, expected, 1e-5 * std::max(1.0, expected)) << "ray " << r;
    }
    EXPECT_GT(hits, rays / 10);
    EXPECT_LE(disagreements, rays / 1000) << "rays that hit in one test only";
  }
}

// A static 2D triangle: its box holds the six prism corners, it keeps a
// nearer hit, and the packet form answers as the single ray does. Mirrored
// uv give normals on the same side. The moving form misses just outside its
// segment and hits at its interpolated place.
TEST(HeightMap, TrianglesBoundTheirPrismAnswerPacketsAndMove) {
  FormSampler s([](float u, float v) { return 0.5f + 0.5f * std::sin(6.2831853f * u) * std::cos(6.2831853f * v); });
  DisplacementMap2d map;
  map.init(mapParams(&s, 33, 0.2f, 0.1f), nullptr, nullptr, 1);
  map.buildTree(nullptr);
  const float u[3] = {0.1f, 0.9f, 0.2f}, v[3] = {0.1f, 0.2f, 0.8f};
  const float mu[3] = {0.9f, 0.1f, 0.8f};  // mirrored in u
  StaticDisplacedTri2d plain, mirrored;
  plain.surface = flatTriangle(u, v);
  mirrored.surface = flatTriangle(u, v);
  for (int k = 0; k < 3; k++) mirrored.surface.u[k] = mu[k];
  remap(mirrored.surface);
  EXPECT_EQ(plain.surface.flip, 0);
  EXPECT_EQ(mirrored.surface.flip, 1);
  map.setupTriangle(plain.surface);
  map.setupTriangle(mirrored.surface);

  StaticBox box;
  plain.getBBox(box);
  for (int k = 0; k < 3; k++)
    for (float h : {plain.surface.hmin, plain.surface.hmax}) {
      const Vector q = plain.surface.p[k] + plain.surface.n[k] * h;
      for (int a = 0; a < 3; a++) {
        EXPECT_LE(box.pmin[a], q[a]);
        EXPECT_GE(box.pmax[a], q[a]);
      }
    }

  RayPacket packet{};
  RayPacketHits hits{};
  double starts[RayPacket::laneCount], ends[RayPacket::laneCount];
  uint8_t lanes[RayPacket::laneCount];
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0, 1);
  int hitCount = 0;
  for (int lane = 0; lane < RayPacket::laneCount; lane++) {
    float a = unit(rng) * 0.9f, b = unit(rng) * 0.9f;
    if (a + b > 0.9f) a = 0.9f - a, b = 0.9f - b;
    const float x = u[0] + a * (u[1] - u[0]) + b * (u[2] - u[0]), y = v[0] + a * (v[1] - v[0]) + b * (v[2] - v[0]);
    RayPacketLane& l = packet.lanes[lane];
    l = RayPacketLane{{x + 0.05f, y - 0.03f, 1}, {-0.05f, 0.03f, -1}, 0, 0};
    hits.lanes[lane].distance = 1e18;
    starts[lane] = 0;
    ends[lane] = 1e18;
    lanes[lane] = uint8_t(lane);

    SCOPED_TRACE(lane);
    const double o[3] = {l.origin[0], l.origin[1], l.origin[2]};
    RayRecord ray;
    ray.setRay(o, Vector(l.direction[0], l.direction[1], l.direction[2]), 0, 1e18);
    ASSERT_EQ(plain.intersect(ray), 1);
    hitCount++;
    // A nearer hit stays.
    RayRecord nearer = ray;
    nearer.hit.distance = ray.hit.distance * 0.5;
    nearer.hit.primitive = nullptr;
    EXPECT_EQ(plain.intersect(nearer), 0);
    EXPECT_EQ(nearer.hit.primitive, nullptr);
    // The normals face up, mirrored or not.
    Vector n;
    plain.getNormal(&n, ray);
    EXPECT_GT(n.z, 0);
    EXPECT_GT(plain.getGNormal(ray).z, 0);
    RayRecord m;
    m.setRay(o, Vector(l.direction[0], l.direction[1], l.direction[2]), 0, 1e18);
    ASSERT_EQ(mirrored.intersect(m), 1);
    mirrored.getNormal(&n, m);
    EXPECT_GT(n.z, 0);
    EXPECT_GT(mirrored.getGNormal(m).z, 0);
  }
  ASSERT_EQ(plain.intersectPacket(packet, hits, starts, ends, lanes, RayPacket::laneCount), 1);
  for (int lane = 0; lane < RayPacket::laneCount; lane++) {
    SCOPED_TRACE(lane);
    const RayPacketLane& l = packet.lanes[lane];
    const double o[3] = {l.origin[0], l.origin[1], l.origin[2]};
    RayRecord ray;
    ray.setRay(o, Vector(l.direction[0], l.direction[1], l.direction[2]), 0, 1e18);
    plain.intersect(ray);
    EXPECT_EQ(hits.lanes[lane].hit, 1);
    EXPECT_EQ(hits.lanes[lane].distance, ray.hit.distance);
    EXPECT_EQ(hits.lanes[lane].hitTag, ray.hit.surfaceTag);
    for (int k = 0; k < 3; k++) EXPECT_EQ(hits.lanes[lane].coords[k], ray.hit.coords[k]);
    Vector g;
    plain.getGNormal(&g, &packet, &hits, lane);
    EXPECT_EQ(g, plain.getGNormal(ray));
  }

  // uv collapsed to one point: no derivatives, the vertex normal, finite.
  const float same[3] = {0.3f, 0.3f, 0.3f};
  StaticDisplacedTri2d collapsed;
  collapsed.surface = flatTriangle(u, v);
  for (int k = 0; k < 3; k++) collapsed.surface.u[k] = collapsed.surface.v[k] = same[k];
  remap(collapsed.surface);
  EXPECT_EQ(collapsed.surface.dPdu[0], Vector(0, 0, 0));
  map.setupTriangle(collapsed.surface);
  {
    const double o[3] = {0.4, 0.35, 1};
    RayRecord ray;
    ray.setRay(o, Vector(0, 0, -1), 0, 1e18);
    ASSERT_EQ(collapsed.intersect(ray), 1);
    Vector n;
    collapsed.getNormal(&n, ray);
    EXPECT_TRUE(std::isfinite(n.lengthSqr()));
    EXPECT_GT(n.z, 0);
    EXPECT_GT(collapsed.getGNormal(ray).z, 0);
  }

  // Moving over [0.25, 0.75] by +0.2 in x: a ray at the start or end time
  // hits where the static triangle placed there would.
  MovingDisplacedTri2d moving;
  Vector p0[3], p1[3], n0[3];
  for (int k = 0; k < 3; k++) {
    p0[k] = Vector(u[k], v[k], 0);
    p1[k] = p0[k] + Vector(0.2f, 0, 0);
    n0[k] = Vector(0, 0, 1);
  }
  moving.surface = flatTriangle(u, v);
  moving.setMotion(p0, n0, p1, n0, 0.25f, 0.75f, nullptr, 5);
  map.setupTriangle(moving.surface);
  struct Timed {
    float time;
    float shift;  // x offset of the triangle at that time; < 0: a miss
  } times[] = {{0.25f, 0}, {0.5f, 0.1f}, {0.75f, 0.2f}, {0.2499f, -1}, {0.7501f, -1}};
  const float x = 0.4f, y = 0.35f;
  for (const Timed& c : times) {
    SCOPED_TRACE(c.time);
    const double o[3] = {x + std::max(c.shift, 0.0f), y, 1};
    RayRecord ray;
    ray.setRay(o, Vector(0, 0, -1), 0, 1e18);
    ray.time = c.time;
    const int hit = moving.intersect(ray);
    EXPECT_EQ(hit, c.shift >= 0 ? 1 : 0);
    if (!hit) continue;
    RayRecord still;
    const double so[3] = {x, y, 1};
    still.setRay(so, Vector(0, 0, -1), 0, 1e18);
    ASSERT_EQ(plain.intersect(still), 1);
    EXPECT_NEAR(ray.hit.distance, still.hit.distance, 1e-5);
  }
}

}  // namespace

namespace {

// The ray's nearest hit on triangle (a, b, c), or -1.
double rayTriangle(const Vector& o, const Vector& d, const Vector& a, const Vector& b, const Vector& c) {
  const Vector e1 = b - a, e2 = c - a, p = crossf(d, e2);
  const double det = dotd(e1, p);
  if (std::fabs(det) < 1e-14) return -1;
  const Vector s = o - a, q = crossf(s, e1);
  const double u = dotd(s, p) / det, v = dotd(d, q) / det, t = dotd(e2, q) / det;
  return u < 0 || v < 0 || u + v > 1 || t <= 0 ? -1 : t;
}

// A curved prism (a face of the unit sphere with radial normals) under a
// ramp: the hits approach those on a fine tessellation of the displaced
// surface as precision grows, and no ray from the centre gets through. A
// precision past 64 cuts as many pieces as it says: its hits are not those
// of 64.
TEST(HeightMap, CurvedPrismHitsApproachTheSurfaceAsPrecisionGrows) {
  FormSampler s([](float u, float v) { return 0.5f * u + 0.3f * v; });
  const Vector P[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
  const float U[3] = {0.05f, 0.9f, 0.1f}, V[3] = {0.05f, 0.1f, 0.85f};
  constexpr int numPrecisions = 5;
  double meanError[numPrecisions];
  const int precisions[numPrecisions] = {1, 8, 32, 64, 500};
  std::vector<double> distances[numPrecisions];
  for (int pi = 0; pi < numPrecisions; pi++) {
    SCOPED_TRACE(precisions[pi]);
    DisplacementMap2dParams p = mapParams(&s, 9, 0.4f, 0.05f);
    p.precision = precisions[pi];
    DisplacementMap2d map;
    map.init(p, nullptr, nullptr, 1);
    map.buildTree(nullptr);
    Tri2dSurface t;
    for (int k = 0; k < 3; k++) {
      t.p[k] = P[k];
      t.n[k] = P[k];
      t.u[k] = U[k];
      t.v[k] = V[k];
    }
    remap(t);
    map.setupTriangle(t);
    // The displaced point at weights (b1, b2), the field read at its uv.
    const int N = map.getN();
    const auto surface = [&](double b1, double b2) {
      const double b0 = 1 - b1 - b2;
      const double x = (b0 * U[0] + b1 * U[1] + b2 * U[2]) * N, y = (b0 * V[0] + b1 * V[1] + b2 * V[2]) * N;
      const float h = float(fieldHeight(map, x, y));
      const Vector base = P[0] * float(b0) + P[1] * float(b1) + P[2] * float(b2);
      const Vector n = P[0] * float(b0) + P[1] * float(b1) + P[2] * float(b2);
      return base + n * h;
    };
    constexpr int M = 48;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.05, 0.95);
    double sum = 0;
    int rays = 0;
    for (int r = 0; r < 150; r++) {
      double b1 = unit(rng), b2 = unit(rng);
      if (b1 + b2 > 0.95) b1 = 0.95 - b1 + 0.05, b2 = 0.95 - b2 + 0.05;
      if (b1 + b2 > 0.95) continue;
      // From the centre (straight along the interpolated normal: one line
      // in the prism) or from outside at a slant.
      const Vector target = surface(b1, b2);
      const bool inside = r % 3 == 0;
      const Vector o = inside ? Vector(0, 0, 0) : target * 2.0f + Vector(0.5f, -0.4f, 0.3f);
      const Vector d = target - o;
      double reference = -1;
      for (int j = 0; j < M; j++)
        for (int i = 0; i + j < M; i++) {
          const Vector a = surface(double(i) / M, double(j) / M), b = surface(double(i + 1) / M, double(j) / M);
          const Vector c = surface(double(i) / M, double(j + 1) / M);
          for (double h : {rayTriangle(o, d, a, b, c),
                           i + j + 1 < M ? rayTriangle(o, d, b, surface(double(i + 1) / M, double(j + 1) / M), c) : -1.0})
            if (h > 0 && (reference < 0 || h < reference)) reference = h;
        }
      ASSERT_GT(reference, 0);
      Tri2dHit hit;
      hit.distance = 1e30;
      Tri2dRay ray;
      ray.origin = o;
      ray.direction = d;
      ray.triangle = &t;
      ray.tmin = 0;
      ray.tmax = 1e30;
      ray.hit = &hit;
      ASSERT_EQ(map.intersect(ray), 1) << "ray " << r << " got through";
      distances[pi].push_back(hit.distance);
      if (inside) {
        ASSERT_NEAR(hit.distance, reference, 1e-4);
        continue;
      }
      sum += std::fabs(hit.distance - reference);
      rays++;
    }
    meanError[pi] = sum / rays;
  }
  // Measured: 3.6e-4, 5e-6 and the reference's own error below 1e-6.
  SCOPED_TRACE(testing::Message() << "mean distance errors " << meanError[0] << ", " << meanError[1] << ", "
                                  << meanError[2]);
  EXPECT_GT(meanError[0], 10 * meanError[1]);
  EXPECT_GT(meanError[1], meanError[2]);
  EXPECT_LT(meanError[2], 3e-6);
  EXPECT_LT(meanError[4], 3e-6);
  ASSERT_EQ(distances[3].size(), distances[4].size());
  int moved = 0;
  for (size_t i = 0; i < distances[3].size(); i++) moved += distances[3][i] != distances[4][i];
  EXPECT_GT(moved, 0) << "precision 500 walked as 64";
}

}  // namespace

namespace {

// A closed sphere displaced in 2D: a latitude-longitude mesh (its seam
// column doubled, u = 0 and u = 1) over a texture that repeats in u and is
// constant over the two rows of faces at the poles. Each pole fan gives
// the pole a u of its own in every face, so two faces there meet along a
// side they see through different uv: a texture that varied there would
// open real cracks (a height apart of 1e-3 at this amplitude). From a
// point inside, every ray meets some face: the prisms of neighbouring
// faces share their sides, so nothing slips between them.
TEST(HeightMap, ClosedDisplacedSphereLetsNoInsideRayThrough) {
  constexpr float poleRow = 0.125f;  // v of the first row of vertices off a pole (L = 8)
  FormSampler s([&](float u, float v) {
    const float a = v > poleRow && v < 1 - poleRow ? std::sin(3.14159265f * (v - poleRow) / (1 - 2 * poleRow)) : 0.0f;
    return 0.5f + 0.4f * std::sin(6.2831853f * 3 * u) * a * a;
  });
  DisplacementMap2dParams p = mapParams(&s, 33, 0.15f, 0);
  p.precision = 8;
  DisplacementMap2d map;
  map.init(p, nullptr, nullptr, 1);
  map.buildTree(nullptr);
  constexpr int M = 16, L = 8;
  const auto vertex = [&](int i, int j) {
    const float phi = 6.2831853f * float(i) / M, theta = 3.14159265f * float(j) / L;
    return Vector(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
  };
  std::vector<StaticDisplacedTri2d> faces;
  faces.reserve(2 * M * L);
  for (int j = 0; j < L; j++)
    for (int i = 0; i < M; i++) {
      const int corners[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
      for (const auto& c : corners) {
        StaticDisplacedTri2d tri;
        Tri2dSurface& t = tri.surface;
        for (int k = 0; k < 3; k++) {
          t.p[k] = vertex(c[k][0], c[k][1]);
          t.n[k] = t.p[k];
          t.u[k] = float(c[k][0]) / M;
          t.v[k] = float(c[k][1]) / L;
        }
        if (crossf(t.p[1] - t.p[0], t.p[2] - t.p[0]).length() < 1e-6f) continue;  // at a pole
        remap(t);
        map.setupTriangle(t);
        faces.push_back(tri);
      }
    }
  std::vector<StaticBox> boxes(faces.size());
  for (size_t f = 0; f < faces.size(); f++) faces[f].getBBox(boxes[f]);
  const Vector origin(0.2f, -0.1f, 0.15f);
  const double o[3] = {origin.x, origin.y, origin.z};
  const auto meetsSomeFace = [&](const Vector& d) {
    RayRecord ray;
    ray.setRay(o, d, 0, 1e18);
    for (size_t f = 0; f < faces.size(); f++) {
      // The faces whose box the ray enters.
      double t0 = 0, t1 = 1e18;
      for (int a = 0; a < 3 && t0 <= t1; a++) {
        const double inv = 1.0 / d[a];
        double n = (boxes[f].pmin[a] - o[a]) * inv, x = (boxes[f].pmax[a] - o[a]) * inv;
        if (n > x) std::swap(n, x);
        t0 = std::max(t0, n);
        t1 = std::min(t1, x);
      }
      if (t0 <= t1 && faces[f].intersect(ray)) return true;
    }
    return false;
  };
  // Rays that met the upper plane of a cell just where one precision piece
  // hands over to the next, and slipped between the two pieces.
  const Vector seen[] = {{-0x1.0158fcp-1f, 0x1.5ca614p-2f, -0x1.96d9b2p-1f},
                         {-0x1.cf84d6p-1f, -0x1.57a3ccp-5f, 0x1.b0d18cp-2f},
                         {-0x1.e56ep-2f, 0x1.aab468p-1f, 0x1.22e7fp-2f}};
  for (const Vector& d : seen) {
    SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
    EXPECT_TRUE(meetsSomeFace(d));
  }
  std::mt19937 rng(9);
  std::normal_distribution<float> gauss;
  int leaks = 0;
  const int rays = 20000;
  for (int r = 0; r < rays; r++) leaks += !meetsSomeFace(normalize(Vector(gauss(rng), gauss(rng), gauss(rng))));
  EXPECT_EQ(leaks, 0) << "of " << rays << " rays from inside";
}

}  // namespace
