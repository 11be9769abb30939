// Internal to the ray server's sources (LeafFaceBlock.cpp, the static
// tree's walk): the leaf face tests' lane arithmetic, as inline functions, so
// that a walk compiled for a processor form takes its leaf tests inline, and
// the ray values the tests read, formed once per ray.
#pragma once
#include "raycast/rayserver/LeafFaceBlock.h"

#include "platform/core/TeskRayServer.h"

#include <cmath>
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

// Two lanes (o and o + 1) in SSE2: the lane bits of the faces that pass the
// culling, the rejection before the division and both barycentric tests.
// Lanes outside `used` (a bit per lane of the block) are not worth the
// divisions; their bits may come back set, the caller masks them.
inline unsigned pairSse2(const LeafFaceBlock& b, int o, const RayValues& ray, int culling, unsigned used,
                         LaneResults& out) {
  auto load = [o](const float* f) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + o))));
  };
  auto select = [](__m128d m, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); };
  const __m128d sign = _mm_set1_pd(-0.0), zero = _mm_setzero_pd();
  const __m128d e1x = load(b.e[0]), e1y = load(b.e[1]), e1z = load(b.e[2]);
  const __m128d e2x = load(b.e[3]), e2y = load(b.e[4]), e2z = load(b.e[5]);
  const __m128d dx = _mm_set1_pd(ray.dx), dy = _mm_set1_pd(ray.dy), dz = _mm_set1_pd(ray.dz);
  const __m128d nx = _mm_sub_pd(_mm_mul_pd(e1y, e2z), _mm_mul_pd(e1z, e2y));
  const __m128d ny = _mm_sub_pd(_mm_mul_pd(e1z, e2x), _mm_mul_pd(e1x, e2z));
  const __m128d nz = _mm_sub_pd(_mm_mul_pd(e1x, e2y), _mm_mul_pd(e1y, e2x));
  const __m128d det = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, dx), _mm_mul_pd(ny, dy)), _mm_mul_pd(nz, dz));
  const __m128d sx = _mm_sub_pd(load(b.p0[0]), _mm_set1_pd(ray.ox));
  const __m128d sy = _mm_sub_pd(load(b.p0[1]), _mm_set1_pd(ray.oy));
  const __m128d sz = _mm_sub_pd(load(b.p0[2]), _mm_set1_pd(ray.oz));
  const __m128d num = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, sx), _mm_mul_pd(ny, sy)), _mm_mul_pd(nz, sz));
  const __m128d qx = _mm_sub_pd(_mm_mul_pd(sy, dz), _mm_mul_pd(sz, dy));
  const __m128d qy = _mm_sub_pd(_mm_mul_pd(sz, dx), _mm_mul_pd(sx, dz));
  const __m128d qz = _mm_sub_pd(_mm_mul_pd(sx, dy), _mm_mul_pd(sy, dx));
  const __m128d un = _mm_add_pd(_mm_add_pd(_mm_mul_pd(e2x, qx), _mm_mul_pd(e2y, qy)), _mm_mul_pd(e2z, qz));
  const __m128d vn =
      _mm_xor_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(e1x, qx), _mm_mul_pd(e1y, qy)), _mm_mul_pd(e1z, qz)), sign);
  const __m128d neg = _mm_cmplt_pd(det, zero);
  const __m128d ad = select(neg, _mm_xor_pd(det, sign), det);
  const __m128d su = select(neg, _mm_xor_pd(un, sign), un), sv = select(neg, _mm_xor_pd(vn, sign), vn);
  const __m128d low = _mm_mul_pd(_mm_set1_pd(-1e-290), ad);
  const __m128d rejected = _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(su, low), _mm_cmplt_pd(sv, low)),
                                     _mm_cmpgt_pd(_mm_add_pd(su, sv), _mm_mul_pd(ad, _mm_set1_pd(1 + 1e-12))));
  // The lanes the culling and the rejection before the division leave; the
  // divided tests only where there are any.
  __m128d open = _mm_xor_pd(rejected, _mm_castsi128_pd(_mm_set1_epi32(-1)));
  if (culling == 1)
    open = _mm_and_pd(open, neg);
  else if (culling >= 2)
    open = _mm_and_pd(open, _mm_cmpgt_pd(det, zero));
  if (((unsigned(_mm_movemask_pd(open)) << o) & used) == 0) return 0;
  const __m128d u = _mm_div_pd(un, det), v = _mm_div_pd(vn, det);
  const __m128d pass =
      _mm_and_pd(open, _mm_and_pd(_mm_cmpge_pd(u, _mm_mul_pd(u, u)),
                                  _mm_cmple_pd(_mm_mul_pd(_mm_add_pd(_mm_sub_pd(v, _mm_set1_pd(1.0)), u), v), zero)));
  _mm_storeu_pd(out.num + o, num);
  _mm_storeu_pd(out.det + o, det);
  _mm_storeu_pd(out.u + o, u);
  _mm_storeu_pd(out.v + o, v);
  return unsigned(_mm_movemask_pd(pass)) << o;
}

#define TESK_AVX2 __attribute__((target("avx2"), always_inline)) inline

TESK_AVX2 __m256d load(const float* f) { return _mm256_cvtps_pd(_mm_loadu_ps(f)); }
// m ? a : b, lane by lane.
TESK_AVX2 __m256d select(__m256d m, __m256d a, __m256d b) { return _mm256_blendv_pd(b, a, m); }

// The same on all four lanes with AVX. Before the barycentric part comes
// finishLanes' interval test, against the interval as the block finds it: a
// block none of whose used lanes passes it ends there (most blocks that reach
// the exact test hold faces whose planes the ray meets outside the leaf's
// part of it). The answers stay those of the whole test: the first lane
// finishLanes takes from a block meets that same interval, tested by the same
// operations, and as long as no lane passes, none narrows it.
TESK_AVX2 unsigned blockAvx2(const LeafFaceBlock& b, const RayValues& ray, int culling, unsigned used, double t0,
                             double t1, LaneResults& out) {
  const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
  const __m256d e1x = load(b.e[0]), e1y = load(b.e[1]), e1z = load(b.e[2]);
  const __m256d e2x = load(b.e[3]), e2y = load(b.e[4]), e2z = load(b.e[5]);
  const __m256d dx = _mm256_set1_pd(ray.dx), dy = _mm256_set1_pd(ray.dy), dz = _mm256_set1_pd(ray.dz);
  const __m256d nx = _mm256_sub_pd(_mm256_mul_pd(e1y, e2z), _mm256_mul_pd(e1z, e2y));
  const __m256d ny = _mm256_sub_pd(_mm256_mul_pd(e1z, e2x), _mm256_mul_pd(e1x, e2z));
  const __m256d nz = _mm256_sub_pd(_mm256_mul_pd(e1x, e2y), _mm256_mul_pd(e1y, e2x));
  const __m256d det =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, dx), _mm256_mul_pd(ny, dy)), _mm256_mul_pd(nz, dz));
  const __m256d sx = _mm256_sub_pd(load(b.p0[0]), _mm256_set1_pd(ray.ox));
  const __m256d sy = _mm256_sub_pd(load(b.p0[1]), _mm256_set1_pd(ray.oy));
  const __m256d sz = _mm256_sub_pd(load(b.p0[2]), _mm256_set1_pd(ray.oz));
  const __m256d num =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, sx), _mm256_mul_pd(ny, sy)), _mm256_mul_pd(nz, sz));
  const __m256d inside = _mm256_cmp_pd(_mm256_mul_pd(_mm256_sub_pd(num, _mm256_mul_pd(_mm256_set1_pd(t0), det)),
                                                    _mm256_sub_pd(num, _mm256_mul_pd(_mm256_set1_pd(t1), det))),
                                      zero, _CMP_LT_OQ);
  if ((unsigned(_mm256_movemask_pd(inside)) & used) == 0) return 0;
  const __m256d qx = _mm256_sub_pd(_mm256_mul_pd(sy, dz), _mm256_mul_pd(sz, dy));
  const __m256d qy = _mm256_sub_pd(_mm256_mul_pd(sz, dx), _mm256_mul_pd(sx, dz));
  const __m256d qz = _mm256_sub_pd(_mm256_mul_pd(sx, dy), _mm256_mul_pd(sy, dx));
  const __m256d un =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(e2x, qx), _mm256_mul_pd(e2y, qy)), _mm256_mul_pd(e2z, qz));
  const __m256d vn = _mm256_xor_pd(
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(e1x, qx), _mm256_mul_pd(e1y, qy)), _mm256_mul_pd(e1z, qz)), sign);
  const __m256d neg = _mm256_cmp_pd(det, zero, _CMP_LT_OQ);
  const __m256d ad = select(neg, _mm256_xor_pd(det, sign), det);
  const __m256d su = select(neg, _mm256_xor_pd(un, sign), un), sv = select(neg, _mm256_xor_pd(vn, sign), vn);
  const __m256d low = _mm256_mul_pd(_mm256_set1_pd(-1e-290), ad);
  const __m256d rejected =
      _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(su, low, _CMP_LT_OQ), _mm256_cmp_pd(sv, low, _CMP_LT_OQ)),
                   _mm256_cmp_pd(_mm256_add_pd(su, sv), _mm256_mul_pd(ad, _mm256_set1_pd(1 + 1e-12)), _CMP_GT_OQ));
  __m256d open = _mm256_xor_pd(rejected, _mm256_castsi256_pd(_mm256_set1_epi32(-1)));
  if (culling == 1)
    open = _mm256_and_pd(open, neg);
  else if (culling >= 2)
    open = _mm256_and_pd(open, _mm256_cmp_pd(det, zero, _CMP_GT_OQ));
  if ((unsigned(_mm256_movemask_pd(open)) & used) == 0) return 0;
  const __m256d u = _mm256_div_pd(un, det), v = _mm256_div_pd(vn, det);
  const __m256d pass = _mm256_and_pd(
      open, _mm256_and_pd(_mm256_cmp_pd(u, _mm256_mul_pd(u, u), _CMP_GE_OQ),
                          _mm256_cmp_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(v, _mm256_set1_pd(1.0)), u), v),
                                        zero, _CMP_LE_OQ)));
  _mm256_storeu_pd(out.num, num);
  _mm256_storeu_pd(out.det, det);
  _mm256_storeu_pd(out.u, u);
  _mm256_storeu_pd(out.v, v);
  return unsigned(_mm256_movemask_pd(pass));
}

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
    const unsigned mask =
        (pairSse2(b, 0, values, culling, used, lanes) | pairSse2(b, 2, values, culling, used, lanes)) & used;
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
    const unsigned mask = blockAvx2(b, values, culling, used, t0, t1, lanes) & used;
    if (mask) hitIndex = finishLanes(mask, lanes, b, int(base), ray, t0, t1, hitIndex);
  }
  ray.testEnd = t1;
  return hitIndex;
}

}  // namespace leafblocks

}  // namespace TeskRaycast
