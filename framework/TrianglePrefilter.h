// A conservative single-precision prefilter for ray-triangle tests: up to 8
// triangles in structure-of-arrays form (first corner and two edges), and a
// test that answers, as a bit mask, the triangles that an exact test in
// double precision might accept. A triangle left out of the mask is one that
// the exact test surely rejects, whatever its tie and rounding rules at edges,
// corners and in the triangle's plane: the test widens every comparison by a
// bound on its own rounding error and on the exact test's.
//
// The exact test this bounds is of the common form: normal n = e1 x e2, the
// distance from (n . (p0 - o)) / (n . d) strictly inside an interval, and the
// weights of corners 1 and 2 from (p0 - o) x d, accepted within [0, 1] with a
// sum of at most 1 (in double, or rounded to float at the end). It must read
// the same single-precision p0, e1, e2 as the block holds; the ray may have a
// double origin. Triangles or rays with values the float test cannot judge
// (non-finite, beyond 2^64) are always candidates.
//
// A block is filled once and then only read, from any number of threads.
#pragma once
#include "framework/base/Vector.h"

#include <atomic>
#include <cstdint>

namespace TUtils {

struct TrianglePrefilter;
struct PrefilterRay;
struct PrefilterSpan;

namespace prefilterdetail {
typedef uint32_t (*Kernel)(const TrianglePrefilter&, const PrefilterRay&, const PrefilterSpan&);
// The kernel for this processor (AVX2 where it has it, else SSE2), picked at
// the first call.
extern std::atomic<Kernel> chosenKernel;
}  // namespace prefilterdetail

// A ray as the prefilter reads it; set() once per ray.
struct PrefilterRay {
  float origin[3];    // the origin rounded to float
  float direction[3];
  float originBound;  // bound on |origin - float origin| per component
  float directionMax; // max |direction component|
  bool usable = false;  // false: every triangle is a candidate
  void set(const double o[3], const float d[3]);
};

// The distance interval of the exact test, widened outwards and rounded to
// float; the ends may be given in either order (the exact test's product form
// accepts between them).
struct PrefilterSpan {
  float low, high;
  static PrefilterSpan make(double start, double end);
};

struct alignas(32) TrianglePrefilter {
  static constexpr int width = 8;
  float p0[3][width];
  float e1[3][width];
  float e2[3][width];
  uint32_t count = 0;   // lanes in use, from 0
  uint32_t always = 0;  // lanes that are candidates whatever the ray

  // Empties the block: no lanes.
  void clear();
  // Sets lane (0 to width - 1) from the first corner and the edges to the
  // other two, as the exact test reads them; count grows to cover the lane.
  void setEdges(int lane, const Vector& corner0, const Vector& edge1, const Vector& edge2);
  // The same from three corners; the edges are formed in single precision.
  void setCorners(int lane, const Vector& c0, const Vector& c1, const Vector& c2) {
    setEdges(lane, c0, c1 - c0, c2 - c0);
  }
  // Fills lanes 0..n-1 from n triangles of three corners each (n <= width).
  void build(const Vector* corners, int n);

  // Bit i set: lane i may be hit inside the span.
  uint32_t candidates(const PrefilterRay& ray, const PrefilterSpan& span) const {
    return prefilterdetail::chosenKernel.load(std::memory_order_relaxed)(*this, ray, span);
  }
  uint32_t candidates(const PrefilterRay& ray, double start, double end) const {
    return candidates(ray, PrefilterSpan::make(start, end));
  }
};

// The two kernels by name, for tests that compare them.
namespace prefilterdetail {
uint32_t candidatesNarrow(const TrianglePrefilter& b, const PrefilterRay& r, const PrefilterSpan& s);
uint32_t candidatesWide(const TrianglePrefilter& b, const PrefilterRay& r, const PrefilterSpan& s);
bool wideAvailable();
}  // namespace prefilterdetail

}  // namespace TUtils
