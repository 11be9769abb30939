// TexBezierCurve: a scalar that maps the value of `input_float` through a
// chain of cubic Bézier segments between 2D control points (six floats per
// point in `points`: x, y, left tangent, right tangent, the tangents as
// offsets from the point; `types` 0 ignores a point's tangents). Outside the
// points the curve is held flat or, with `use_end_tangents`, extended along
// the end tangent. Inside, y for x is found by bisection, and sampled into a
// table over the input's range that fills lazily while rendering and is
// rebuilt every frame.
//
// Input the curve cannot follow is taken as it comes: missing types are 0,
// points out of x order keep the segment search within the segments, a
// sample count below 2 builds no table (every value is solved), and one
// above 2^20 is capped (said once per frame in the log).
//
// Threads: frameBegin and frameEnd run while nothing shades. getTexFloat
// and getTexFloatBounds run on every render thread at once and fill table
// entries without a lock: every writer stores the same value, as one whole
// relaxed atomic float, so a reader sees the marker or that value.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/SharedArray.h"
#include "textures/framework/TeskTexture.h"

#include <atomic>

namespace TUtils {

class TexBezierCurve : public TeskTextureFloat {
public:
  static constexpr float notComputed = -1e18f;  // the fill of a fresh table
  static constexpr float computedAbove = -1e17f;  // entries below this are not computed yet
  static constexpr int maxSamples = 1 << 20;

  explicit TexBezierCurve(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  ~TexBezierCurve() override;
  static void declareParams(ParamBlock<TexBezierCurve> p);

  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // The curve at x: the end rules, the table inside its range, else a solve.
  float curve(float x);
  // The curve at x without the table (the direct solve of the same rules).
  float solve(float x) const;
  // Inside the points: the segment holding x, solved for t by bisection.
  float seg(float x) const;
  // The value a table entry holds for x (held flat outside the points).
  float sample(float x) const;

  int getSampleCount() const { return sampleCount; }
  int getTableSize() const { return samples ? sampleCount : 0; }
  float getRangeStart() const { return rangeStart; }
  float getRangeEnd() const { return rangeEnd; }

  TextureFloatInterface* input = nullptr;  // "input_float"
  int numBezierPoints = 256;               // "num_bezier_points"
  int useEndTangents = 1;                  // "use_end_tangents"

private:
  float entry(int i);
  float endValue(float x, bool last, bool extend) const;
  int typeOf(int i) const { return i < types.size() ? types[i] : 0; }
  const float* point(int i) const { return points.ptr() + 6 * i; }
  void freeTable();

  SharedArray<float> points;
  SharedArray<int> types;
  int sampleCount = 0;  // G
  std::atomic<float>* samples = nullptr;
  float rangeStart = 0, rangeEnd = 1;
  int pointCount = 0;  // D
  float minX = 0, maxX = 0;
};

}  // namespace TUtils
