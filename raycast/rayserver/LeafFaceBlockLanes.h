// Internal to the ray server's sources (LeafFaceBlock.cpp, the static
// tree's walk): the leaf face tests' lane arithmetic, as inline functions, so
// that a walk compiled for a processor form takes its leaf tests inline, and
// the ray values the tests read, formed once per ray.
#pragma once
#include "raycast/rayserver/LeafFaceBlock.h"

#include "platform/core/TeskRayServer.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace TeskRaycast {

namespace leafblocks {

using TUtils::RayRecord;


// What the lanes of one block leave for the face-by-face part of the test.
struct LaneResults {
  double num[4], det[4], u[4], v[4];
};

struct RayValues {
  double ox, oy, oz, dx, dy, dz;
};

// The interval test and the hit, face after face in lane order, for the
// lanes that passed everything else.
inline int finishLanes(unsigned mask, const LaneResults& r, const LeafFaceBlock& b, int base, RayRecord& ray,
                       double t0, double& t1, int hitIndex) {
  const int64_t skip = ray.skipTag;
  while (mask) {
    const int k = __builtin_ctz(mask);
    mask &= mask - 1;
    if (int64_t(b.id[k]) == skip) continue;
    const double num = r.num[k], det = r.det[k];
    if (!((num - t0 * det) * (num - t1 * det) < 0)) continue;
    const double u = r.u[k], v = r.v[k];
    const double t = num / det;
    t1 = t;
    ray.hit.distance = t;
    ray.hit.coords[0] = float(1 - u - v);
    ray.hit.coords[1] = float(u);
    ray.hit.coords[2] = float(v);
    ray.hit.surfaceTag = int64_t(b.id[k]);
    hitIndex = base + k;
  }
  return hitIndex;
}

#define TESK_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The exact test in SSE2: two lanes at a time.
namespace sse2 {
using V = __m128d;
inline V lanesAt(const float* column, int o) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + o))));
}
inline V splat(double x) { return _mm_set1_pd(x); }
template <class Mask>
inline unsigned laneBits(Mask m) {
  return unsigned(_mm_movemask_pd(V(m)));
}
#define TESK_LANES inline
#include "raycast/rayserver/LeafFaceBlockExactLanes.inc"
#undef TESK_LANES
}  // namespace sse2

// The exact test with AVX: all four lanes at once.
namespace avx2 {
using V = __m256d;
TESK_AVX2 V lanesAt(const float* column, int o) { return _mm256_cvtps_pd(_mm_loadu_ps(column + o)); }
TESK_AVX2 V splat(double x) { return _mm256_set1_pd(x); }
template <class Mask>
TESK_AVX2 unsigned laneBits(Mask m) {
  return unsigned(_mm256_movemask_pd(V(m)));
}
#define TESK_LANES TESK_AVX2
#include "raycast/rayserver/LeafFaceBlockExactLanes.inc"
#undef TESK_LANES
}  // namespace avx2

// The ray as the single-precision look takes it: origin rounded to floats,
// and the sums of |origin| and |direction| over x, y, z.
struct FloatRay {
  float ox, oy, oz, dx, dy, dz, originSize, dirSize;
};

// The lane bits (block a in bits 0-3, block b in 4-7) of the faces whose
// exact test certainly fails its barycentric part. Per lane the exact test's
// numerators un, vn and its determinant det are at most |e2| |s| |d|,
// |e1| |s| |d| and |e1| |e2| |d| (sums over x, y, z; s = p0 - o with
// |s| <= |p0| + |o|), and their single-precision values stray from the
// double-precision ones by less than 2^-21 times those bounds (the rounding
// of o and of a few products and sums each); the margins take 2^-15 times
// the bounds (64 times that). A lane is decided only where its determinant exceeds twice its
// margin (so both precisions agree on the sign) and the margins lie between
// 1e-30 and 1e25 (no single-precision underflow or overflow matters there);
// it then certainly misses when u or v lies below 0, or u + v above 1, by
// more than the margins and 2^-20 of |det|: far more than the exact test's
// own slack at its bounds. Unused lanes (all zero) are never decided.
// Four lanes of block a and four of block b in one register.
TESK_AVX2 __m256 pair(const float* lo, const float* hi) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
}
TESK_AVX2 __m256 mul(__m256 x, __m256 y) { return _mm256_mul_ps(x, y); }
TESK_AVX2 __m256 sub(__m256 x, __m256 y) { return _mm256_sub_ps(x, y); }
TESK_AVX2 __m256 add(__m256 x, __m256 y) { return _mm256_add_ps(x, y); }

TESK_AVX2 unsigned certainMissesAvx2(const LeafFaceBlock& a, const LeafFaceBlock& b, const FloatRay& ray) {
  const __m256 e1x = pair(a.e[0], b.e[0]), e1y = pair(a.e[1], b.e[1]), e1z = pair(a.e[2], b.e[2]);
  const __m256 e2x = pair(a.e[3], b.e[3]), e2y = pair(a.e[4], b.e[4]), e2z = pair(a.e[5], b.e[5]);
  const __m256 dx = _mm256_set1_ps(ray.dx), dy = _mm256_set1_ps(ray.dy), dz = _mm256_set1_ps(ray.dz);
  const __m256 nx = sub(mul(e1y, e2z), mul(e1z, e2y));
  const __m256 ny = sub(mul(e1z, e2x), mul(e1x, e2z));
  const __m256 nz = sub(mul(e1x, e2y), mul(e1y, e2x));
  const __m256 det = add(add(mul(nx, dx), mul(ny, dy)), mul(nz, dz));
  const __m256 p0x = pair(a.p0[0], b.p0[0]), p0y = pair(a.p0[1], b.p0[1]), p0z = pair(a.p0[2], b.p0[2]);
  const __m256 sx = sub(p0x, _mm256_set1_ps(ray.ox));
  const __m256 sy = sub(p0y, _mm256_set1_ps(ray.oy));
  const __m256 sz = sub(p0z, _mm256_set1_ps(ray.oz));
  const __m256 qx = sub(mul(sy, dz), mul(sz, dy));
  const __m256 qy = sub(mul(sz, dx), mul(sx, dz));
  const __m256 qz = sub(mul(sx, dy), mul(sy, dx));
  const __m256 un = add(add(mul(e2x, qx), mul(e2y, qy)), mul(e2z, qz));
  const __m256 vn = add(add(mul(e1x, qx), mul(e1y, qy)), mul(e1z, qz));  // -vn of the exact test
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 detSign = _mm256_and_ps(det, sign);
  const __m256 ad = _mm256_andnot_ps(sign, det);
  const __m256 su = _mm256_xor_ps(un, detSign);
  const __m256 sv = _mm256_xor_ps(vn, _mm256_xor_ps(detSign, sign));
  const __m256 c = _mm256_set1_ps(1.0f / 32768.0f);
  const __m256 dc = mul(_mm256_set1_ps(ray.dirSize), c);
  // |e1|, |e2| and |p0| summed over x, y, z per lane (in that order).
  const __m256 e1Size = add(add(_mm256_andnot_ps(sign, e1x), _mm256_andnot_ps(sign, e1y)), _mm256_andnot_ps(sign, e1z));
  const __m256 e2Size = add(add(_mm256_andnot_ps(sign, e2x), _mm256_andnot_ps(sign, e2y)), _mm256_andnot_ps(sign, e2z));
  const __m256 p0Size = add(add(_mm256_andnot_ps(sign, p0x), _mm256_andnot_ps(sign, p0y)), _mm256_andnot_ps(sign, p0z));
  const __m256 sSize = add(p0Size, _mm256_set1_ps(ray.originSize));
  const __m256 mu = mul(mul(e2Size, sSize), dc), mv = mul(mul(e1Size, sSize), dc);
  const __m256 md = mul(mul(e1Size, e2Size), dc);
  const __m256 tiny = _mm256_set1_ps(1e-30f), large = _mm256_set1_ps(1e25f);
  const __m256 decided = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(ad, add(md, md), _CMP_GT_OQ), _mm256_cmp_ps(add(add(mu, mv), md), large, _CMP_LT_OQ)),
      _mm256_and_ps(_mm256_cmp_ps(md, tiny, _CMP_GT_OQ),
                    _mm256_and_ps(_mm256_cmp_ps(mu, tiny, _CMP_GT_OQ), _mm256_cmp_ps(mv, tiny, _CMP_GT_OQ))));
  const __m256 slack = mul(ad, _mm256_set1_ps(1.0f / 1048576.0f));
  const __m256 zero = _mm256_setzero_ps();
  const __m256 below = _mm256_or_ps(_mm256_cmp_ps(add(su, add(mu, slack)), zero, _CMP_LT_OQ),
                                    _mm256_cmp_ps(add(sv, add(mv, slack)), zero, _CMP_LT_OQ));
  const __m256 above = _mm256_cmp_ps(add(su, sv), add(add(ad, slack), add(add(mu, mv), md)), _CMP_GT_OQ);
  return unsigned(_mm256_movemask_ps(_mm256_and_ps(decided, _mm256_or_ps(below, above))));
}


// The ray as the exact test and the single-precision look read it, and the
// face it skips (its identifier, when the skip tag is one).
struct LeafRay {
  RayValues values;
  FloatRay look;
  bool skips;
  int32_t skipId;
  explicit LeafRay(const RayRecord& ray)
      : values{ray.origin[0], ray.origin[1], ray.origin[2], double(ray.direction[0]), double(ray.direction[1]),
               double(ray.direction[2])},
        look{float(values.ox), float(values.oy), float(values.oz), ray.direction[0], ray.direction[1],
             ray.direction[2], float(std::fabs(values.ox) + std::fabs(values.oy) + std::fabs(values.oz)),
             std::fabs(ray.direction[0]) + std::fabs(ray.direction[1]) + std::fabs(ray.direction[2])},
        skips(ray.skipTag == int64_t(int32_t(ray.skipTag))),
        skipId(int32_t(ray.skipTag)) {}
};

// The lane bits of block b that hold the skipped face. The exact test never
// reports that face, so its lanes are left out of the tests: a ray leaving a
// surface meets its own face in the first leaf, which would otherwise take
// the exact test (and its divisions) for that face alone.
inline unsigned skippedLanes(const LeafFaceBlock& b, const LeafRay& ray) {
  if (!ray.skips) return 0;
  const __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b.id)), _mm_set1_epi32(ray.skipId));
  return unsigned(_mm_movemask_ps(_mm_castsi128_ps(same)));
}

// testLeafFaceBlocksSse2 on a prepared ray.
inline int leafBlocksSse2(const LeafFaceBlock* blocks, uint32_t count, const LeafRay& leafRay, RayRecord& ray,
                          int culling) {
  const RayValues& values = leafRay.values;
  const double t0 = ray.testStart;
  double t1 = ray.testEnd;
  int hitIndex = -1;
  LaneResults lanes;
  for (uint32_t base = 0; base < count; base += 4) {
    const LeafFaceBlock& b = blocks[base / 4];
    const unsigned used = (count - base < 4 ? (1u << (count - base)) - 1 : 15u) & ~skippedLanes(b, leafRay);
    if (used == 0) continue;
    const unsigned mask = (sse2::exactLanes(b, 0, values, culling, used, t0, t1, lanes) |
                           sse2::exactLanes(b, 2, values, culling, used, t0, t1, lanes)) &
                          used;
    if (mask) hitIndex = finishLanes(mask, lanes, b, int(base), ray, t0, t1, hitIndex);
  }
  ray.testEnd = t1;
  return hitIndex;
}

// testLeafFaceBlocksAvx2 on a prepared ray.
TESK_AVX2 int leafBlocksAvx2(const LeafFaceBlock* blocks, uint32_t count, const LeafRay& leafRay, RayRecord& ray,
                             int culling) {
  const RayValues& values = leafRay.values;
  const double t0 = ray.testStart;
  double t1 = ray.testEnd;
  int hitIndex = -1;
  LaneResults lanes;
  unsigned misses = 0;  // of the pair of blocks the look took last
  for (uint32_t base = 0; base < count; base += 4) {
    const uint32_t k = base / 4;
    const LeafFaceBlock& b = blocks[k];
    const unsigned used = (count - base < 4 ? (1u << (count - base)) - 1 : 15u) & ~skippedLanes(b, leafRay);
    // The look takes blocks in pairs (a last block of its own goes straight
    // to the exact test): misses holds this block's bits in its low four.
    if ((k & 1) == 0) misses = base + 4 < count ? certainMissesAvx2(b, blocks[k + 1], leafRay.look) : 0;
    else misses >>= 4;
    if ((used & ~misses & 15u) == 0) continue;
    const unsigned mask = avx2::exactLanes(b, 0, values, culling, used, t0, t1, lanes) & used;
    if (mask) hitIndex = finishLanes(mask, lanes, b, int(base), ray, t0, t1, hitIndex);
  }
  ray.testEnd = t1;
  return hitIndex;
}

}  // namespace leafblocks

}  // namespace TeskRaycast
