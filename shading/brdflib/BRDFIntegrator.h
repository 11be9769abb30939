// The sample integrator through which a BSDF that integrates its own child
// rays (a dispersive glass) lets the core's adaptive sampler trace them.
// A plain stack object of the BSDF operation that uses it; the user clears
// the sums (the constructor does).
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class BRDFIntegrator : public AdaptiveColorSampler {
public:
  BRDFIntegrator(BRDFSampler* bsdf, int pass, const Color& filter, ShadeAccumulation* accumulation = nullptr)
      : bsdf(bsdf), pass(pass), filter(filter), accumulation(accumulation) {}

  // Aims the child through the BSDF's setupContext, traces it and adds the
  // traced colour over the filter (per component above 1e-6) to colorSum.
  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float x) override;

  BRDFSampler* bsdf;
  int pass;          // handed to the BSDF's setupContext
  Color alphaSum;    // the children's alpha colours
  Color colorSum;    // traced colours divided by the filter
  Color filter;      // the BSDF's filter colour, applied once by the BSDF at the end
  ShadeAccumulation* accumulation;  // also receives each child's result and channels, or null
};

}  // namespace TUtils
