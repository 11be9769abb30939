/*
 * Derives one frame's displacement settings from a plug-in's own record. Global settings are
 * merged in first, then the edge length and subdivision count are limited, and last the
 * displacement bounds are computed from the texture range with the final amount and shift. The
 * plug-in's record is copied and not changed by the derivation, though getDisplacementParams first
 * refreshes the parameters bound to it.
 */
#include "geometry/meshbase/EffectiveDisplacement.h"

#include "framework/base/TeskPlugin.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>

namespace TUtils {

namespace {

float mean(const Color& c) { return (c.r + c.g + c.b) / 3; }

// The texture's range (before amount and shift) into lo/hi, by vector mode.
void textureRange(const DisplacementParams& p, Vector& lo, Vector& hi) {
  lo = hi = Vector(0, 0, 0);
  // A colour texture takes precedence over a float one. With neither, the range stays zero and the
  // bounds reduce to the shift alone.
  if (p.colorTexture) {
    Color a = p.minBoundColor, b = p.maxBoundColor;
    if (!p.useBounds) {
      AColor l(0, 0, 0, 0), h(0, 0, 0, 0);
      p.colorTexture->getTexColorBounds(l, h);
      a = l.color;
      b = h.color;
    }
    switch (p.vectorDisplacement) {
      case 0:
        lo.z = mean(a);
        hi.z = mean(b);
        break;
      case 1:  // around 0.5 in the tangent plane; blue is the height as it stands
        // Red and green map 0..1 to -1..1, so a value of 0.5 means no sideways movement.
        lo = Vector(2 * a.r - 1, 2 * a.g - 1, a.b);
        hi = Vector(2 * b.r - 1, 2 * b.g - 1, b.b);
        break;
      case 2:
        // Blue goes to y and green to z, so the channels are not in plain order here.
        lo = Vector(a.r, a.b, a.g);
        hi = Vector(b.r, b.b, b.g);
        break;
      default: break;  // an unknown mode displaces nothing
    }
  } else if (p.floatTexture) {
    if (p.useBounds) {
      const Color& a = p.minBoundColor;
      const Color& b = p.maxBoundColor;
      // The user bounds are colours while the texture is scalar, so the widest range their
      // channels span is used.
      lo.z = std::min({a.r, a.g, a.b});
      hi.z = std::max({b.r, b.g, b.b});
    } else {
      p.floatTexture->getTexFloatBounds(lo.z, hi.z);
    }
  }
}

}  // namespace

DisplacementParams effectiveDisplacementParams(const DisplacementParams& own, int useGlobals, TeskRenderer* renderer,
                                               const char* pluginName) {
  DisplacementParams out = own;
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  const char* name = pluginName ? pluginName : "";
  if (useGlobals && renderer) {
    const DefaultDisplacementFields& g = renderer->getSequenceData().defaultDisplacement;
    out.viewDependent = g.viewDependent;
    out.edgeLength = g.edgeLength;
    out.maxSubdivs = g.maxSubdivs;
    out.amount *= g.amount;
    // The shift is scaled by the global amount too, so the whole displacement grows evenly: amount
    // 2 and shift 0.5 with a global amount of 3 become 6 and 1.5.
    out.shift *= g.amount;
  }
  // Written as a negated comparison so that a NaN edge length also fails it and is replaced.
  if (!(out.edgeLength >= minEdgeLength)) {
    if (log) log->warning("The edge length of %s is below %g; using %g.\n", name, double(minEdgeLength),
                          double(minEdgeLength));
    out.edgeLength = minEdgeLength;
  }
  if (out.maxSubdivs > maxSubdivsLimit) {
    if (log) log->warning("The max subdivs %d of %s is above %d; using %d.\n", out.maxSubdivs, name, maxSubdivsLimit,
                          maxSubdivsLimit);
    out.maxSubdivs = maxSubdivsLimit;
  }
  Vector lo, hi;
  textureRange(out, lo, hi);
  // A negative amount reverses the order of the range. For a height range of 0 to 1, amount -2 and
  // shift 0.5, the swap gives bounds of -1.5 and 0.5; without it the minimum would exceed the
  // maximum.
  if (out.amount < 0) std::swap(lo, hi);
  out.minBound = Vector(lo.x * out.amount, lo.y * out.amount, lo.z * out.amount + out.shift);
  out.maxBound = Vector(hi.x * out.amount, hi.y * out.amount, hi.z * out.amount + out.shift);
  return out;
}

DisplacementParams getDisplacementParams(TeskPlugin& plugin, const DisplacementParams& own, const int& useGlobals,
                                         TeskRenderer* renderer) {
  // Evaluation must come first, as it writes the members that `own` and `useGlobals` refer to.
  // That is also why `useGlobals` is a reference: a copy would hold the value from before the
  // evaluation.
  if (plugin.paramList) plugin.paramList->cacheParams(renderer ? renderer->getFrameData().t : 0.0);
  return effectiveDisplacementParams(own, useGlobals, renderer, plugin.getPluginName());
}

}  // namespace TUtils
