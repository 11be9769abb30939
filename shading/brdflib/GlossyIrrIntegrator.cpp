/*
 * Makes one estimate of a BSDF's lobe for an interpolation map. estimate gets a child from the
 * BSDF, and adaptiveSample then drives sample, which aims and traces that child. The colour
 * returned has the filter divided out, so a caller has to multiply it back in.
 */
#include "shading/brdflib/GlossyIrrIntegrator.h"

#include "platform/core/TeskContext.h"

#include <cmath>

namespace TUtils {

void packSharedExponent(const Color& c, uint8_t out[4]) {
  const float m = std::fmax(std::fabs(c.r), std::fmax(std::fabs(c.g), std::fabs(c.b)));
  // Written as a negated test so that a NaN maximum also packs as black.
  if (!(m >= 1e-32f)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  int e = 0;
  // f lies in [0.5, 1), which keeps mantissas within 127: (1, 0.5, 0) has f = 0.5, e = 1, k = 64
  // and packs as 64, 32, 0, 129.
  const float f = std::frexp(m, &e);
  const float k = f * 128.0f / m;
  // Integer parts, kept modulo 256 like the exponent byte.
  out[0] = uint8_t(int(c.r * k));
  out[1] = uint8_t(int(c.g * k));
  out[2] = uint8_t(int(c.b * k));
  out[3] = uint8_t(e + 128);
}

Color GlossyIrrIntegrator::sample(TeskContext& parent, TeskContext& child, float u, float& weight) {
  const float w = bsdf->setupContext(parent, child, u, pass);
  weight = w;
  if (w == 0) return Color(0.0f);
  const Color t = child.trace() * child.colorMultiplier;
  // A filter channel at or near 0 adds nothing, which avoids a division by zero.
  if (filter.r > 1e-6f) colorSum.r += t.r / filter.r;
  if (filter.g > 1e-6f) colorSum.g += t.g / filter.g;
  if (filter.b > 1e-6f) colorSum.b += t.b / filter.b;
  return t;
}

Color GlossyIrrIntegrator::estimate(Color& result, TeskContext& rc, IrradianceSampleRecord& record) {
  int streamId = 0;
  TeskContext* child = bsdf->getNewContext(rc, streamId, pass);
  colorSum = Color(0.0f);
  result = Color(0.0f);
  if (child) {
    child->rayFlags |= rayFlagInterpolated;
    rc.adaptiveSample(result, *this, *child, sampleCount, streamId);
    rc.releaseContext(child);
  }
  packSharedExponent(colorSum, record.rgbe);
  record.values[0] = record.values[1] = record.values[2] = 0;
  record.distance = 1e18f;
  return colorSum;
}

}  // namespace TUtils
