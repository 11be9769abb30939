// WhiteBRDF: the white surface a host light's illumination is evaluated on
// when the host's own shading asks the renderer for a light: a BRDF (and
// its own one-sided BSDF) that turns each light sample into the light's
// colour times the cosine to the hit's normal, weighed against the BSDFs'
// own sampling as the renderer's light MIS switch says. Both light colours
// it is given are black afterwards, so nothing passes to layers below;
// getDiffuseColor and getLightMult answer the colour they are given and
// blacken it. Tracing forward gives the context's diffuse light, opaque.
//
// A stack object of one shading call; any thread.
#pragma once
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"

namespace TUtils {

class WhiteBRDF final : public BRDFSampler, public BSDFSampler {
public:
  Color getDiffuseColor(Color& lightMult) override { return takeColor(lightMult); }
  Color getLightMult(Color& lightMult) override { return takeColor(lightMult); }
  // flags bit 0 (evalFlagDiffuse): lightColor x w, w = max(0, direction .
  // normal), times p^2 / ((2w)^2 + p^2) with the renderer's light MIS on;
  // black without the bit.
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  void traceForward(TeskContext& rc, int doDiffuse) override;
  BRDFSampler* getBRDF(BSDFSide side) override { return side == bsdfSideFront ? this : nullptr; }

private:
  static Color takeColor(Color& c) {
    const Color given = c;
    c = Color(0.0f);
    return given;
  }
};

}  // namespace TUtils
