#include "framework/TrianglePrefilter.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// The 8-lane kernel body is only ever inlined into the AVX2 kernel; its
// vector return is no ABI concern.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace TUtils {

namespace {

// Inputs beyond this are left to the exact test: the float test's products of
// up to three of them must stay finite.
constexpr double inputLimit = 0x1p64;
// Interval ends beyond this are not tested (or are pulled in, which only
// widens the interval), so that end * |n . d| stays finite.
constexpr double spanLimit = 0x1p27;

bool judgeable(float x) { return std::isfinite(x) && std::fabs(x) <= float(inputLimit); }

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));

// One group of lanes (4 or 8 from `offset`) against the ray: all-ones where
// the lane is a candidate. Every quantity is formed in float beside a bound on
// its distance from the exact value (u = 2^-24 is float's unit roundoff; the
// constants carry slack for the comparisons' own rounding and for the exact
// test's double rounding). A rejection is always a strict, ordered comparison,
// so a NaN anywhere keeps the lane.
template <class F, class I>
inline __attribute__((always_inline)) I prefilterLanes(const TrianglePrefilter& b, int offset, const PrefilterRay& r,
                                                       const PrefilterSpan& s) {
  constexpr float u = 0x1p-24f;
  constexpr float tiny = 0x1p-120f;  // covers underflow in any product (at most 2^-150 each)
  constexpr float limit = 0x1p96f;   // magnitudes above this are left to the exact test
  auto load = [&](const float* column) {
    F v;
    std::memcpy(&v, column + offset, sizeof(v));
    return v;
  };
  auto absv = [](F x) { return F(I(x) & 0x7fffffff); };
  auto maxv = [](F x, F y) { return x > y ? x : y; };
  const F zero = {};
  const F dx = zero + r.direction[0], dy = zero + r.direction[1], dz = zero + r.direction[2];
  const float dm = r.directionMax;

  // p0 - o: the float origin is off by at most originBound, the subtraction
  // by u of the result.
  const F qx = load(b.p0[0]) - r.origin[0], qy = load(b.p0[1]) - r.origin[1], qz = load(b.p0[2]) - r.origin[2];
  const F aq = maxv(absv(qx), maxv(absv(qy), absv(qz)));
  const F eq = r.originBound + 0x1.04p-24f * aq;
  const F am = (aq + eq) * (1.0f + 0x1p-20f);  // bounds |p0 - o| per component

  // c = (p0 - o) x d: two products and a difference per component.
  const F cx = qy * dz - qz * dy, cy = qz * dx - qx * dz, cz = qx * dy - qy * dx;
  const F ec = dm * (4.1f * u * aq + 2.03f * eq) + tiny;
  const F cm = 2.03f * dm * aq + tiny;  // bounds |c| per component

  const F ax = load(b.e1[0]), ay = load(b.e1[1]), az = load(b.e1[2]);
  const F bx = load(b.e2[0]), by = load(b.e2[1]), bz = load(b.e2[2]);
  const F ea = absv(ax) + absv(ay) + absv(az), eb = absv(bx) + absv(by) + absv(bz);
  const F em = maxv(ea, eb) * (1.0f + 0x1p-20f);

  // The weights' numerators: U = e2 . c, V = -(e1 . c).
  const F wu = bx * cx + by * cy + bz * cz;
  const F wv = -(ax * cx + ay * cy + az * cz);
  const F ew = em * (ec + 5.0f * u * cm) + tiny;

  // n = e1 x e2 in float is within 2.01 u |e1|_1 |e2|_1 of the exact normal.
  const F nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  const F nm = ea * eb * 1.02f + tiny;  // bounds |n|_1
  const F den = nx * dx + ny * dy + nz * dz;
  const F eden = nm * (dm * 6.0f * u) + tiny * (dm + 1.0f);
  const F num = nx * qx + ny * qy + nz * qz;
  const F enum_ = nm * (eq + 7.0f * u * am) + tiny * (am + 1.0f);

  // Beyond these magnitudes products could overflow; near-parallel rays
  // (|n . d| not clearly above its error) are the exact test's to judge.
  const F absDen = absv(den);
  const I judged = (cm < limit) & (em * cm < limit) & (nm * am < limit) & (nm * dm < limit) & (absDen > 2.0f * eden);

  // Signs taken so that the denominator is positive; its exact value lies in
  // [absDen - eden, absDen + eden].
  const I sign = I(den) & int32_t(0x80000000u);
  const F su = F(I(wu) ^ sign), sv = F(I(wv) ^ sign), sl = F(I(num) ^ sign);
  const F denHigh = absDen + eden;
  const F slack = 0x1p-20f * denHigh;  // the exact test accepts weights up to 2^-21 outside [0, 1]
  const I outside = (su < -(ew + slack)) | (sv < -(ew + slack)) | (su + sv > denHigh + slack + 2.0f * ew);
  const F lo = zero + s.low, hi = zero + s.high;
  const I beyond = (sl + enum_ < lo * absDen - absv(lo) * eden) | (sl - enum_ > hi * absDen + absv(hi) * eden);
  // A weight of corner 1 that rounds to float infinity passes the float-rounded
  // weight test; such a lane is left to the exact test too.
  const I huge = su + ew >= 0x1p127f * (absDen - eden);
  return ~judged | ~(outside | beyond) | huge;
}

inline uint32_t usedLanes(const TrianglePrefilter& b) { return b.count >= 32 ? ~0u : (1u << b.count) - 1; }

uint32_t candidatesSse2(const TrianglePrefilter& b, const PrefilterRay& r, const PrefilterSpan& s) {
  if (!r.usable) return usedLanes(b);
  const I4 low = prefilterLanes<F4, I4>(b, 0, r, s);
  const I4 high = prefilterLanes<F4, I4>(b, 4, r, s);
  const uint32_t lanes = uint32_t(_mm_movemask_ps(__m128(low))) | (uint32_t(_mm_movemask_ps(__m128(high))) << 4);
  return (lanes & usedLanes(b)) | b.always;
}

__attribute__((target("avx2"))) uint32_t candidatesAvx2(const TrianglePrefilter& b, const PrefilterRay& r,
                                                        const PrefilterSpan& s) {
  if (!r.usable) return usedLanes(b);
  const I8 lanes = prefilterLanes<F8, I8>(b, 0, r, s);
  return (uint32_t(_mm256_movemask_ps(__m256(lanes))) & usedLanes(b)) | b.always;
}

bool hasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// The first call picks the kernel for this processor and keeps it.
uint32_t pickKernel(const TrianglePrefilter& b, const PrefilterRay& r, const PrefilterSpan& s) {
  const prefilterdetail::Kernel kernel = hasAvx2() ? candidatesAvx2 : candidatesSse2;
  prefilterdetail::chosenKernel.store(kernel, std::memory_order_relaxed);
  return kernel(b, r, s);
}

}  // namespace

void PrefilterRay::set(const double o[3], const float d[3]) {
  usable = true;
  double originMax = 0;
  float dirMax = 0;
  for (int a = 0; a < 3; a++) {
    if (!std::isfinite(o[a]) || std::fabs(o[a]) > inputLimit || !judgeable(d[a])) usable = false;
    origin[a] = float(o[a]);
    direction[a] = d[a];
    originMax = std::max(originMax, std::fabs(o[a]));
    dirMax = std::max(dirMax, std::fabs(d[a]));
  }
  // Rounding to float moves a coordinate by at most half an ulp (2^-24 of it),
  // or 2^-150 below the normal range; 2^-120 stays a normal float.
  // The factor's excess over 2^-24 covers this product's own rounding.
  originBound = usable ? float(originMax * 0x1.02p-24 + 0x1p-120) : 0;
  directionMax = dirMax;
}

PrefilterSpan PrefilterSpan::make(double start, double end) {
  // The exact test's product form accepts strictly between the two ends,
  // whichever is larger, up to its double rounding (2^-51 of an end); a NaN
  // end rejects nothing.
  double lo = std::min(start, end), hi = std::max(start, end);
  if (std::isnan(start) || std::isnan(end)) lo = -INFINITY, hi = INFINITY;
  PrefilterSpan span;
  if (!(lo >= -spanLimit)) {
    span.low = -INFINITY;
  } else {
    // Widening by 2^-16 of the end (and 2^-126 below the normal range)
    // outweighs the rounding to float.
    const float f = float(std::min(lo, spanLimit));
    span.low = f - std::fabs(f) * 0x1p-16f - 0x1p-126f;
  }
  if (!(hi <= spanLimit)) {
    span.high = INFINITY;
  } else {
    const float f = float(std::max(hi, -spanLimit));
    span.high = f + std::fabs(f) * 0x1p-16f + 0x1p-126f;
  }
  return span;
}

void TrianglePrefilter::clear() {
  std::memset(p0, 0, sizeof(p0));
  std::memset(e1, 0, sizeof(e1));
  std::memset(e2, 0, sizeof(e2));
  count = 0;
  always = 0;
}

void TrianglePrefilter::setEdges(int lane, const Vector& c0, const Vector& d1, const Vector& d2) {
  bool ok = true;
  for (int a = 0; a < 3; a++) ok = ok && judgeable(c0[a]) && judgeable(d1[a]) && judgeable(d2[a]);
  const uint32_t bit = 1u << lane;
  always = ok ? (always & ~bit) : (always | bit);
  for (int a = 0; a < 3; a++) {
    // A lane the float test cannot judge keeps zeros, so no lane computes
    // with infinities.
    p0[a][lane] = ok ? c0[a] : 0.0f;
    e1[a][lane] = ok ? d1[a] : 0.0f;
    e2[a][lane] = ok ? d2[a] : 0.0f;
  }
  count = std::max(count, uint32_t(lane + 1));
}

void TrianglePrefilter::build(const Vector* corners, int n) {
  clear();
  n = std::clamp(n, 0, width);
  for (int i = 0; i < n; i++) setCorners(i, corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
}

namespace prefilterdetail {

std::atomic<Kernel> chosenKernel{pickKernel};

uint32_t candidatesNarrow(const TrianglePrefilter& b, const PrefilterRay& r, const PrefilterSpan& s) {
  return candidatesSse2(b, r, s);
}

uint32_t candidatesWide(const TrianglePrefilter& b, const PrefilterRay& r, const PrefilterSpan& s) {
  return candidatesAvx2(b, r, s);
}

bool wideAvailable() { return hasAvx2(); }

}  // namespace prefilterdetail

}  // namespace TUtils
