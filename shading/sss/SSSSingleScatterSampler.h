// The distance sampler of the traced single scattering: for a number u in
// (0, 1] it picks the distance t = -ln(u) / sigma_min along the context's ray
// (sigma_min the smallest extinction of a channel that has any), lights the
// point there with the phase-function BRDF on both sides of the hit (the
// context's side, then the other) and answers the mean of the two lights
// weighed by e^(-sigma_t t) / (sigma_min u) per channel: its mean over u is
// the integral of the attenuated scattered light over the segment. A
// distance past the segment, a weight whose mean is below 0.001, or a
// medium without extinction in any channel answer black; a channel without
// extinction passes its light unattenuated (e^0) and scatters none.
//
// The core's adaptive sampler drives it (sample, counting every number as
// a sample); sampleAt is one number on a given context. It moves the
// context's hit and leaves it at the last distance taken. A stack object of
// the shading call; one thread.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class PhaseFunctionBRDF;

class SSSSingleScatterSampler : public AdaptiveColorSampler {
public:
  SSSSingleScatterSampler(const Color& sigmaT, PhaseFunctionBRDF& phase, double maxDistance)
      : sigmaT(sigmaT), phase(phase), maxDistance(maxDistance) {}

  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float) override {}

  Color sampleAt(TeskContext& rc, float u);

  Color sigmaT;  // the extinction of the point's coefficients
  PhaseFunctionBRDF& phase;
  double maxDistance;  // the length of the segment inside the object
};

}  // namespace TUtils
