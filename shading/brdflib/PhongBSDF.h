// Glossy reflection with a Phong lobe about the mirror direction: highlights
// for light samples, traced glossy (or, with a negative sampling exponent,
// mirror) reflections, an exit colour at the depth limit, a fade to the
// environment at a distance limit, and shading through a glossy
// interpolation map. Used through PoolElement; the creator fills the fields:
//   filterColor        the reflection colour
//   transmissionColor  what passes to the layers below
//   exitColor          returned at or past the maximum depth
//   hilightExponent    lobe exponent of eval (negative: no highlight)
//   samplingExponent   lobe exponent of traced rays (negative: mirror)
//   subdivs            the sample count the core uses
//   lightThreshold     light directions below this cosine to the normal fade out
//   cutoff             children are not made for a path contribution at or below it
//   normal, gnormal    shading and geometric normal (negated for a back-side hit)
//   sampleColor        reset to black by getNewContext
//   frameU/V/W         lobe frame about reflectDir (built by getNewContext)
//   reflectDir         the mirror direction of the ray (glossyMirrorDirection)
//   noReflection       non-zero: no highlight, no child
//   backSide, sideSelect  see bsdfAnswersSide
//   traceMode          1: reflections are traced
//   maxDepth           ray depth at which the exit colour is used
//   streamId           the sample stream handed to the core
//   elevationLimit     set by getNewContext
//   giFlagsMode        0, 1 or 2: whether children are GI rays (glossyChildFlags)
//   distanceLimit, maxDistance, falloff  reflection rays end near maxDistance
//   lastChild          the last child made (null from the creator)
//   glossyMap          the glossy interpolation map, or null
#pragma once
#include "shading/brdflib/GlossyReflectionBSDF.h"

namespace TUtils {

class PhongBSDF : public GlossyReflectionBSDF {
public:
  // The exponent of a glossiness 0..1: -1 (mirror) above 0.9999, else
  // 1 / (1 - g)^3.5 - 1. Also the exponent of Blinn lobes.
  static float glossinessToExponent(float g);

  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  void traceForward(TeskContext& rc, int doDiffuse) override;
  int getSubdivs(const TeskContext& rc) override;
  Color filterTracedColor(const TeskContext& rc, const Color& traced) override;
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;

  float hilightExponent = 0;
  float samplingExponent = 0;
  Color sampleColor;
  Vector reflectDir;
  int traceMode = 0;
};

}  // namespace TUtils
