#include "RayTestSupport.h"

#include <cmath>
#include <cstdint>

namespace TeskRaycast {

// The scan is the oracle, not the code under test, and runs unchecked by
// the sanitizers so that the sanitized build can afford enough rays. Its
// helpers carry the same attribute: clang inlines no checked function into
// an unchecked one.
#define TESK_ORACLE __attribute__((no_sanitize("address", "undefined")))

namespace {
// Plain operators only: library calls would not be inlined here.
TESK_ORACLE inline float lower(float a, float b) { return b < a ? b : a; }
TESK_ORACLE inline float upper(float a, float b) { return a < b ? b : a; }
// SimpleMovingTriangle's activeAt and fraction, written out for the
// unchecked scan (which would call the checked members, not inline them).
TESK_ORACLE inline bool activeAt(const SimpleMovingTriangle& tri, float t) {
  return !(tri.time1 > tri.time0) || !((double(t) - tri.time1) * (double(t) - tri.time0) > 0);
}
TESK_ORACLE inline float fractionAt(const SimpleMovingTriangle& tri, float t) {
  return !(tri.time1 > tri.time0) ? 0.0f : (t - tri.time0) / (tri.time1 - tri.time0);
}
}  // namespace

// Nearest hit in [minDistance, maxDistance]; 1 with the hit in ray.hit.
TESK_ORACLE int BruteForce::intersect(RayRecord& ray) const {
  ray.hit.clear();
  ray.testStart = ray.minDistance;
  ray.testEnd = ray.maxDistance;
  const int culling = ray.faceCulling & 3;
  float o[3], inv[3];
  for (int a = 0; a < 3; a++) {
    o[a] = float(ray.origin[a]);
    inv[a] = float(ray.invDirection[a]);
  }
  int found = 0;
  const float *x0 = bounds[0].data(), *y0 = bounds[1].data(), *z0 = bounds[2].data();
  const float *x1 = bounds[3].data(), *y1 = bounds[4].data(), *z1 = bounds[5].data();
  constexpr size_t block = 256;
  unsigned char reach[block] = {};
  for (size_t first = 0, n = triangles.size(); first < n; first += block) {
    const size_t m = n - first < block ? n - first : block;
    // A face's hit lies inside its box, so a box the ray enters only past
    // the nearest hit found so far holds no nearer one (the face test takes
    // only hits short of ray.testEnd, and the box's pad is far wider than
    // the rounding of its entry distance); the bound is taken once a block.
    const float reachEnd = ray.testEnd < 3e38 ? float(ray.testEnd) * (1 + 1e-5f) : 3e38f;
    // Branch-free, so that it runs several faces at a time. A NaN (a zero
    // direction component on a box plane) leaves that slab unbounded: a
    // face is only ever tested more often, never less.
    for (size_t j = 0; j < m; j++) {
      const size_t i = first + j;
      const float ax = (x0[i] - o[0]) * inv[0], bx = (x1[i] - o[0]) * inv[0];
      const float ay = (y0[i] - o[1]) * inv[1], by = (y1[i] - o[1]) * inv[1];
      const float az = (z0[i] - o[2]) * inv[2], bz = (z1[i] - o[2]) * inv[2];
      const float t0 = upper(upper(upper(0.0f, lower(ax, bx)), lower(ay, by)), lower(az, bz));
      const float t1 = lower(lower(lower(reachEnd, upper(ax, bx)), upper(ay, by)), upper(az, bz));
      reach[j] = t0 <= t1;
    }
    // Most faces are out of reach: eight flags read as one word skip them
    // eight at a time (past m, the flags of an earlier block only cost a look).
    for (size_t j = 0; j < m; j += 8) {
      uint64_t any;
      __builtin_memcpy(&any, reach + j, sizeof any);
      if (!any) continue;
      for (size_t k = j, e = j + 8 < m ? j + 8 : m; k < e; k++)
        if (reach[k]) found |= FacesIntersector<SimpleStaticTriangle>::testFace(&triangles[first + k], ray, culling);
    }
  }
  return found;
}

// The moving scan is its tests' main cost: compiled here, at this file's
// -O3, not at the test programs' own level in each test that includes it.
void MovingBruteForce::add(const SimpleMovingTriangle& t) {
  // Far wider than the rounding of the boxes' interpolation and of the
  // distances at which a ray enters them.
  float size = 0;
  for (const float* v : {t.p, t.q})
    for (int k = 0; k < 9; k++) size = std::max(size, std::fabs(v[k]));
  const float pad = 1e-4f * size + 1e-6f;
  int slot = 0;
  for (const float* v : {t.p, t.q}) {
    for (int a = 0; a < 3; a++) bounds[slot + a].push_back(std::min({v[a], v[3 + a], v[6 + a]}) - pad);
    for (int a = 0; a < 3; a++) bounds[slot + 3 + a].push_back(std::max({v[a], v[3 + a], v[6 + a]}) + pad);
    slot += 6;
  }
  bounds[12].push_back(t.time0);
  bounds[13].push_back(t.time1);
  tris.push_back(t);
  for (float* v : {tris.back().p, tris.back().q})
    for (int a = 0; a < 3; a++) {
      v[3 + a] -= v[a];
      v[6 + a] -= v[a];
    }
}

namespace {
// The exact test of one triangle at the ray's time: a hit in
// (minDistance, best) moves best there.
TESK_ORACLE inline bool nearerHit(const SimpleMovingTriangle& tri, const RayRecord& ray, double& best) {
  if (int64_t(tri.id) == ray.skipTag || !activeAt(tri, ray.time)) return false;
  const float f = fractionAt(tri, ray.time);
  double p0[3], e1[3], e2[3];
  for (int a = 0; a < 3; a++) {
    p0[a] = tri.p[a] + (tri.q[a] - tri.p[a]) * f;
    e1[a] = tri.p[3 + a] + (tri.q[3 + a] - tri.p[3 + a]) * f;
    e2[a] = tri.p[6 + a] + (tri.q[6 + a] - tri.p[6 + a]) * f;
  }
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (!(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) > 1e-12)) return false;
  const double d[3] = {ray.direction[0], ray.direction[1], ray.direction[2]};
  const double det = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
  const double s[3] = {p0[0] - ray.origin[0], p0[1] - ray.origin[1], p0[2] - ray.origin[2]};
  const double num = n[0] * s[0] + n[1] * s[1] + n[2] * s[2];
  if (!((num - ray.minDistance * det) * (num - best * det) < 0)) return false;
  const double q[3] = {s[1] * d[2] - s[2] * d[1], s[2] * d[0] - s[0] * d[2], s[0] * d[1] - s[1] * d[0]};
  const double b1 = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
  if (b1 < b1 * b1) return false;
  const double b2 = -(e1[0] * q[0] + e1[1] * q[1] + e1[2] * q[2]) / det;
  if ((b2 - 1 + b1) * b2 > 0) return false;
  best = num / det;
  return true;
}
}  // namespace

// Unchecked, as the static scan is: the sanitizers' checks of its loads
// were most of its time.
TESK_ORACLE double MovingBruteForce::nearest(const RayRecord& ray, int* id) const {
  double best = ray.maxDistance;
  bool any = false;
  float o[3], inv[3];
  for (int a = 0; a < 3; a++) {
    o[a] = float(ray.origin[a]);
    inv[a] = float(ray.invDirection[a]);
  }
  const float t = ray.time, from = ray.minDistance < 0 ? -3e38f : 0.0f;
  const float* lo0[3] = {bounds[0].data(), bounds[1].data(), bounds[2].data()};
  const float* hi0[3] = {bounds[3].data(), bounds[4].data(), bounds[5].data()};
  const float* lo1[3] = {bounds[6].data(), bounds[7].data(), bounds[8].data()};
  const float* hi1[3] = {bounds[9].data(), bounds[10].data(), bounds[11].data()};
  const float *time0 = bounds[12].data(), *time1 = bounds[13].data();
  const SimpleMovingTriangle* all = tris.data();
  constexpr size_t block = 256;
  unsigned char reach[block] = {};
  for (size_t first = 0, n = tris.size(); first < n; first += block) {
    const size_t m = n - first < block ? n - first : block;
    // As in the static scan: a box the ray enters only past the nearest hit
    // so far holds no nearer one; branch-free, a NaN slab left unbounded.
    const float reachEnd = best < 3e38 ? float(best) * (1 + 1e-5f) : 3e38f;
    for (size_t j = 0; j < m; j++) {
      const size_t i = first + j;
      // The fraction of the exact test (0 for a triangle that does not
      // move), kept in [0, 1]: a triangle inactive at t is skipped there.
      const bool moves = time1[i] > time0[i];
      const float f = upper(0.0f, lower(1.0f, (moves ? t - time0[i] : 0.0f) / (moves ? time1[i] - time0[i] : 1.0f)));
      float enter = from, leave = reachEnd;
      for (int a = 0; a < 3; a++) {
        const float lo = lo0[a][i] + (lo1[a][i] - lo0[a][i]) * f, hi = hi0[a][i] + (hi1[a][i] - hi0[a][i]) * f;
        const float u = (lo - o[a]) * inv[a], v = (hi - o[a]) * inv[a];
        enter = upper(enter, lower(u, v));
        leave = lower(leave, upper(u, v));
      }
      reach[j] = enter <= leave;
    }
    for (size_t j = 0; j < m; j += 8) {
      uint64_t flags;
      __builtin_memcpy(&flags, reach + j, sizeof flags);
      if (!flags) continue;
      for (size_t k = j, e = j + 8 < m ? j + 8 : m; k < e; k++)
        if (reach[k] && nearerHit(all[first + k], ray, best)) {
          any = true;
          if (id) *id = all[first + k].id;
        }
    }
  }
  return any ? best : -1;
}

}  // namespace TeskRaycast
