// TUtils::GLSLBRDF: the BRDF a GLSL light query hands a light, on the stack
// of one callback. It takes no light of its own; it records where the
// light's samples came from (their mean direction) and, for samples that
// ask for it (flags bit 0), answers the light colour.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class GLSLBRDF : public BRDFSampler {
public:
  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override;
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
             float probLight, int flags) override;
  void lightFinished(int) override;
  void traceForward(TeskContext& rc, int doDiffuse) override;

  int sampleCount = 0;
  Vector direction{0, 0, 0};  // the sum of the sample directions; their mean after lightFinished
  // Whether light samples count p^2 / (4 + p^2) of their colour (the global
  // light manager's light-sampling query for the context).
  bool weightLightSamples = false;
};

}  // namespace TUtils
