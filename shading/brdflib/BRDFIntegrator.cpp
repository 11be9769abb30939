/*
 * Traces the child rays a BSDF aims and keeps running sums of their colour and alpha, plus an
 * optional accumulation. Each sample aims, traces and adds; scaleResult scales those same sums
 * together.
 */
#include "shading/brdflib/BRDFIntegrator.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

namespace {

// Dividing by the filter here makes the sum independent of it.
void addOverFilter(Color& sum, const Color& t, const Color& filter) {
  // A traced 0.2 over a filter of 0.5 adds 0.4; a near-zero filter component adds nothing.
  if (filter.r > 1e-6f) sum.r += t.r / filter.r;
  if (filter.g > 1e-6f) sum.g += t.g / filter.g;
  if (filter.b > 1e-6f) sum.b += t.b / filter.b;
}

}  // namespace

Color BRDFIntegrator::sample(TeskContext& parent, TeskContext& child, float u, float& weight) {
  const float w = bsdf->setupContext(parent, child, u, pass);
  weight = w;
  // A zero weight ends the sample before the trace, since the child may have no direction set.
  if (w == 0) return Color(0.0f);
  const Color t = child.trace() * child.colorMultiplier;
  addOverFilter(colorSum, t, filter);
  alphaSum += child.mtlresult.alpha;
  if (accumulation) {
    accumulation->result += child.mtlresult;
    if (accumulation->channels && child.channels && child.channels->hasData())
      accumulation->channels->merge(*child.channels, Color(1.0f));
  }
  return t;
}

void BRDFIntegrator::scaleResult(float x) {
  if (x == 1) return;
  alphaSum *= x;
  colorSum *= x;
  if (accumulation) {
    accumulation->result *= x;
    if (accumulation->channels) accumulation->channels->scale(x);
  }
}

}  // namespace TUtils
