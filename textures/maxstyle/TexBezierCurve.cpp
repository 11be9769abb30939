/*
 * Remaps a scalar through a piecewise cubic curve, replacing most root searches with a table
 * filled on demand. frameBegin fetches the points, chooses the table's range and size and marks
 * its entries empty. curve then blends two neighbouring entries, computing empty ones through
 * sample and seg, while inputs outside the table or the points go to solve. The table lives from
 * frameBegin to frameEnd, and its entries are the only members that evaluation changes.
 */
#include "textures/maxstyle/TexBezierCurve.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// Margin at both ends of the curve: an x this close to the first or last point follows the end
// rule instead of the bisection.
constexpr float eps = 0.000001f;
}

void TexBezierCurve::declareParams(ParamBlock<TexBezierCurve> p) {
  using T = TexBezierCurve;
  p.TextureFloat("input_float", "The input texture").bind(&T::input);
  p.Float("points", 0.0f,
          "The control points; 6 floats for each point: 2D coords of the point itself, and 2D coords of the left and "
          "right tangent.")
      .list();
  p.Int("types", 0, "The type of the control points: 0 - free, 1 - bezier, 2- bezier smooth").list();
  p.Int("num_bezier_points", 256, "The number of precisely calculated points from bezier curves: default 256")
      .bind(&T::numBezierPoints);
  p.Bool("use_end_tangents", true, "true to extrapolate beyound the control points").bind(&T::useEndTangents);
}

TexBezierCurve::~TexBezierCurve() {
  freeTable();
  types.release();
  points.release();
}

void TexBezierCurve::freeTable() {
  delete[] samples;
  samples = nullptr;
}

void TexBezierCurve::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  const double time = renderer ? renderer->getFrameData().t : 0;
  TeskPluginParameter* given = paramList ? paramList->getParam("points") : nullptr;
  points = given ? given->getFloatList(time) : SharedArray<float>();
  given = paramList ? paramList->getParam("types") : nullptr;
  types = given ? given->getIntList(time) : SharedArray<int>();

  // Integer division drops an incomplete last point: 15 floats make 2 points.
  pointCount = points.size() / 6;
  minX = maxX = 0;
  for (int i = 0; i < pointCount; i++) {
    const float x = point(i)[0];
    minX = i == 0 ? x : std::min(minX, x);
    maxX = i == 0 ? x : std::max(maxX, x);
  }

  rangeStart = 0, rangeEnd = 1;
  if (input) input->getTexFloatBounds(rangeStart, rangeEnd);
  // Only the upper bound of the input shapes the table; it starts at 0, so inputs of 0 or less are
  // solved directly.
  rangeStart = 0;
  // Also catches a NaN end.
  if (!(rangeEnd >= 0.1f)) rangeEnd = 0.1f;
  if (rangeEnd > 50.0f) rangeEnd = 50.0f;

  double g = numBezierPoints;
  // Keeps the sample density per unit of x on wide ranges: 256 samples with a range up to 4 become
  // 1024. A range of 1 or less keeps the full 256.
  if (rangeEnd > 1) g = std::trunc(g * double(rangeEnd - rangeStart));
  if (g > maxSamples) {
    ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
    if (log)
      log->warning("TexBezierCurve \"%s\": %.0f curve samples asked for; %d are used\n",
                   getPluginName() ? getPluginName() : "", g, maxSamples);
    g = maxSamples;
  }
  sampleCount = int(g);

  freeTable();
  // Below 2 samples the table's step divides by zero: every value is solved.
  if (sampleCount >= 2) {
    samples = new std::atomic<float>[size_t(sampleCount)];
    for (int i = 0; i < sampleCount; i++) samples[i].store(notComputed, std::memory_order_relaxed);
  }
}

// With the table gone, curve solves each value directly until the next frameBegin.
void TexBezierCurve::frameEnd(TeskRenderer*) { freeTable(); }

float TexBezierCurve::seg(float x) const {
  // The first point from 1 on at or beyond x; points out of x order could
  // send the search before the first segment or past the last.
  int k = 0;
  while (k < pointCount - 1 && x > point(k)[0]) k++;
  if (k < 1) k = 1;
  const float* a = point(k - 1);
  const float* b = point(k);
  const float p0x = a[0], p0y = a[1], p3x = b[0], p3y = b[1];
  // Inner control points start on the segment's ends, and type 0 leaves them there; two such ends
  // give a straight line.
  float p1x = p0x, p1y = p0y, p2x = p3x, p2y = p3y;
  if (typeOf(k - 1) != 0) p1x = p0x + a[4], p1y = p0y + a[5];
  if (typeOf(k) != 0) p2x = p3x + b[2], p2y = p3y + b[3];
  // Power-basis coefficients of the cubic, for Horner evaluation: control x values 0, 1, 2, 3 give
  // cx = 3, bx = 0, ax = 0, so x = 3t.
  const float cx = 3 * (p1x - p0x), bx = 3 * (p2x - p1x) - cx, ax = p3x - p0x - cx - bx;
  const float cy = 3 * (p1y - p0y), by = 3 * (p2y - p1y) - cy, ay = p3y - p0y - cy - by;
  float lo = 0, hi = 1, t = 0.5f;
  // Halving the interval from 1 to below 1e-6 takes 20 steps. The search assumes x rises with t;
  // where tangents fold the segment back, it settles on one of the crossings.
  do {
    t = (lo + hi) * 0.5f;
    const float bt = ((ax * t + bx) * t + cx) * t + p0x;
    if (x > bt) lo = t;
    else hi = t;
  } while (hi - lo >= 0.000001f);
  return ((ay * t + by) * t + cy) * t + p0y;
}

float TexBezierCurve::endValue(float x, bool last, bool extend) const {
  const int i = last ? pointCount - 1 : 0;
  const float* p = point(i);
  // The first point extends along its right tangent, the last along its left.
  const float tx = last ? p[2] : p[4], ty = last ? p[3] : p[5];
  // Follows the slope ty / tx: from point (1, 2) with tangent (0.5, 0.25), x = 2 gives 2.5. A
  // vertical tangent would divide by zero, so it is held flat, as is a point of type 0.
  if (extend && useEndTangents && tx != 0 && typeOf(i) != 0) return p[1] + (x - p[0]) * ty / tx;
  return p[1];
}

float TexBezierCurve::sample(float x) const {
  if (pointCount < 2) return solve(x);
  // An x just inside the last point can blend with an entry lying beyond it; holding that entry at
  // the end point's y keeps the extended tangent out of the blend.
  if (x < minX + eps) return point(0)[1];
  if (x > maxX - eps) return point(pointCount - 1)[1];
  return seg(x);
}

float TexBezierCurve::entry(int i) {
  float v = samples[i].load(std::memory_order_relaxed);
  // A true curve value below this threshold also counts as empty: it is solved again on each call,
  // with the same result.
  if (v < computedAbove) {
    const float step = (rangeEnd - rangeStart) / float(sampleCount - 1);
    v = sample(rangeStart + float(i) * step);
    samples[i].store(v, std::memory_order_relaxed);
  }
  return v;
}

float TexBezierCurve::solve(float x) const {
  // Without points the input passes through unchanged.
  if (pointCount < 1) return x;
  if (pointCount == 1) return point(0)[1];
  if (x < minX + eps) return endValue(x, false, true);
  if (x > maxX - eps) return endValue(x, true, true);
  return seg(x);
}

float TexBezierCurve::curve(float x) {
  if (pointCount < 2 || x < minX + eps || x > maxX - eps || !samples || !(rangeStart < x && x < rangeEnd))
    return solve(x);
  const float span = rangeEnd - rangeStart, step = span / float(sampleCount - 1);
  // Position in units of entries: over a range of 0 to 1 with 256 samples, x = 0.5 gives 127.5,
  // halfway between entries 127 and 128.
  const float h = (x - rangeStart) / span * float(sampleCount - 1);
  int i = std::max(0, int(std::floor(h)));
  i = std::min(i, sampleCount - 1);
  // At the last entry j equals i, so the blend adds nothing and no read passes the table's end.
  const int j = std::min(i + 1, sampleCount - 1);
  const float xi = rangeStart + float(i) * step;
  const float ei = entry(i), ej = entry(j);
  return ei + (x - xi) / step * (ej - ei);
}

float TexBezierCurve::getTexFloat(TeskContext& rc) { return curve(input ? input->getTexFloat(rc) : 0.0f); }

void TexBezierCurve::getTexFloatBounds(float& lo, float& hi) {
  lo = 1e18f, hi = -1e18f;
  if (!samples) return;
  for (int i = 0; i < sampleCount; i++) {
    // Computes each entry still empty, so the first call can cost a bisection per sample; later
    // lookups in the frame reuse the results.
    const float v = entry(i);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

Vector TexBezierCurve::getTexBump(TeskContext& rc) { return input ? input->getTexBump(rc) : Vector(0, 0, 0); }

}  // namespace TUtils
