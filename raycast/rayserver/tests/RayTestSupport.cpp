#include "RayTestSupport.h"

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
  unsigned char reach[block];
  for (size_t first = 0, n = triangles.size(); first < n; first += block) {
    const size_t m = n - first < block ? n - first : block;
    // Branch-free, so that it runs several faces at a time. A NaN (a zero
    // direction component on a box plane) leaves that slab unbounded: a
    // face is only ever tested more often, never less.
    for (size_t j = 0; j < m; j++) {
      const size_t i = first + j;
      const float ax = (x0[i] - o[0]) * inv[0], bx = (x1[i] - o[0]) * inv[0];
      const float ay = (y0[i] - o[1]) * inv[1], by = (y1[i] - o[1]) * inv[1];
      const float az = (z0[i] - o[2]) * inv[2], bz = (z1[i] - o[2]) * inv[2];
      const float t0 = upper(upper(upper(0.0f, lower(ax, bx)), lower(ay, by)), lower(az, bz));
      const float t1 = lower(lower(lower(3e38f, upper(ax, bx)), upper(ay, by)), upper(az, bz));
      reach[j] = t0 <= t1;
    }
    for (size_t j = 0; j < m; j++)
      if (reach[j]) found |= FacesIntersector<SimpleStaticTriangle>::testFace(&triangles[first + j], ray, culling);
  }
  return found;
}

}  // namespace TeskRaycast
