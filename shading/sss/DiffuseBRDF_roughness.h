// The plain diffuse BRDF of the fast SSS2 kit: what the pre-pass sampler
// lights to measure irradiance (SSSLightMapSampler) and what the SSS2 BSDF
// shades as for rays that do not need the full model. Lambert about `normal`
// with the roughness exponent c^(1 - roughness) (2 - roughness) / 2 of the
// light's cosine c, light samples weighed by the power heuristic when the
// light manager asks for it (`weighLights`); back side only when
// `two_sided`. It keeps no light of its own (multiplyLight and lightFinished
// do nothing), traces nothing, lets nothing through.
//
// A plain object filled by its user for one shading point (on the stack or
// in a pool); one thread at a time.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class DiffuseBRDF_roughness : public BRDFSampler, public BSDFSampler {
public:
  // Colour, light-manager weighting flag, roughness 0, two-sided and the
  // context's shading normal (the hit's normal, reversed when the hit says
  // its normals are): the set-up the kit's users make.
  void init(const TeskContext& rc, const Color& diffuse);

  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override { return getDiffuseColor(lightMult); }
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  // colour x the context's indirect illumination (when doDiffuse); nothing
  // passes through, alpha 1.
  void traceForward(TeskContext& rc, int doDiffuse) override;

  BRDFSampler* getBRDF(BSDFSide side) override;

  Color color;
  int weighLights = 0;  // the light manager weighs light samples at the context
  float roughness = 0;
  int two_sided = 1;
  Vector normal;
};

// The context's shading normal as the kit's BRDFs keep it.
Vector sssShadingNormal(const TeskContext& rc);
// The light manager's answers at the context: whether light samples are
// weighed against the BRDF's own sampling, and the indirect illumination
// times `weight` (black without a manager, or with rayFlagNoIndirect).
bool sssWeighsLightSamples(const TeskContext& rc);
Color sssIndirectIllumination(TeskContext& rc, const Color& weight);

}  // namespace TUtils
