#include "shading/sss/FastSSS2Volume.h"

#include "platform/core/TeskContext.h"
#include "shading/sss/DiffuseBRDF_roughness.h"
#include "shading/sss/PhaseFunctionBRDF.h"
#include "shading/sss/SSSRefraction.h"
#include "shading/sss/SSSSingleScatterSampler.h"

namespace TUtils {

namespace {

// The sample stream of the medium's single scattering.
constexpr int segmentStreamId = 16409922;
// What the segment's child adds to the ray's flags: a glossy, refracted ray.
constexpr unsigned segmentChildFlags = rayFlagGlossy | rayFlagRefraction;

// The context the segment's points are lit through: a child on the ray
// when the core gives one, else the context itself, whose hit, flags and
// hit kind are put back after.
class SegmentPoints {
public:
  explicit SegmentPoints(TeskContext& rc)
      : rc(rc), child(rc.newSameContext(sameContextOnRay)), at(child ? *child : rc), hit(rc.rayresult),
        flags(rc.rayFlags), hitFlags(rc.hitFlags) {
    at.rayFlags |= segmentChildFlags;
    if (child) {
      child->rayMin = 0;
      child->rayMax = 1e18;
    }
    at.rayresult.normal = at.rayresult.gnormal = at.rayresult.diffuseNormal = -at.rayDir;
    at.rayresult.backFace = 0;
  }
  ~SegmentPoints() {
    if (child) {
      rc.releaseContext(child);
      return;
    }
    rc.rayresult = hit;
    rc.rayFlags = flags;
    rc.hitFlags = hitFlags;
  }
  SegmentPoints(const SegmentPoints&) = delete;
  SegmentPoints& operator=(const SegmentPoints&) = delete;

  TeskContext& context() { return at; }

private:
  TeskContext& rc;
  TeskContext* child;
  TeskContext& at;
  TeskHitResult hit;
  unsigned flags;
  int hitFlags;
};

}  // namespace

int shadeSSSSegment(TeskContext& rc, const SSSLightMap& map, const SSS2Dipole& d) {
  const SSS2Params& p = map.params;
  const bool shadow = (rc.rayFlags & rayFlagShadow) != 0;
  const double length = rc.rayresult.distance;
  Color t(0.0f);
  if (!shadow) {
    t = Color(float(std::exp(-d.sigmaT.r * length)), float(std::exp(-d.sigmaT.g * length)),
              float(std::exp(-d.sigmaT.b * length)));
  } else {
    const float c = std::fabs(dotf(rc.rayDir, sssShadingNormal(rc)));
    const float f = sssShadowPathFactor(c, p.ior);
    // No path through the surface at this slant: nothing passes.
    if (f > 0) {
      const double x = length * f;
      t = Color(float(c * std::exp(-d.sigmaT.r * x)), float(c * std::exp(-d.sigmaT.g * x)),
                float(c * std::exp(-d.sigmaT.b * x)));
    }
  }
  ShadeResult& out = rc.volresult;
  out.color = Color(0.0f);
  out.transparency = t;
  out.alpha = Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
  out.alphaTransparency = t;
  if (p.single_scatter == singleScatterRaytraced && !shadow) {
    const int samples = (rc.rayType == rayKindGlossyMap || rc.rayDepth > 0) ? 1 : p.singleScatterSamples();
    Color estimate(0.0f);
    {
      SegmentPoints points(rc);
      PhaseFunctionBRDF phase(d.halfSigmaS, &map);
      SSSSingleScatterSampler sampler(d.sigmaT, phase, length);
      rc.adaptiveSample(estimate, sampler, points.context(), samples, segmentStreamId);
    }
    out.color = estimate;
  }
  return 1;
}

}  // namespace TUtils
