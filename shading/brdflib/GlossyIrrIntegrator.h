// The integrator a glossy interpolation map asks for a fresh estimate at a
// point: it spawns the BSDF's child, lets the core's adaptive sampler trace
// the BSDF's lobe through it, and packs the mean into the map's record.
// A plain stack object of the BSDF operation that uses it.
#pragma once
#include "platform/core/TeskShading.h"

#include <cstdint>

namespace TUtils {

// The 32-bit shared-exponent form of a colour: three mantissa bytes over the
// largest component's exponent, which is stored + 128 in the fourth byte.
void packSharedExponent(const Color& c, uint8_t out[4]);

class GlossyIrrIntegrator : public AdaptiveColorSampler, public IrradianceSampler {
public:
  GlossyIrrIntegrator(BRDFSampler* bsdf, int pass, const Color& filter, int sampleCount)
      : bsdf(bsdf), pass(pass), filter(filter), sampleCount(sampleCount) {}

  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float x) override { colorSum *= x; }
  // One estimate: result receives the adaptive sampler's mean, the record
  // the packed colour sum; answers the colour sum (black without a child).
  Color estimate(Color& result, TeskContext& rc, IrradianceSampleRecord& record) override;

  BRDFSampler* bsdf;
  int pass;         // handed to the BSDF's getNewContext and setupContext
  Color colorSum;   // traced colours divided by the filter; cleared per estimate
  Color filter;
  int sampleCount;  // the BSDF's getSubdivs
};

}  // namespace TUtils
