// Self-illumination only: a surface that emits its light colour and lets
// its transparency through. Used through PoolElement; the creator fills:
//   lightColor     the emitted colour
//   transparency   what passes to the layers below
//   extraChannels, numExtraChannels  further render channels that receive the
//                  emitted colour (may be null / 0)
//   sideSelect     see bsdfAnswersSide
//   backSide       the context's back-face flag at creation
//   emitOnBack     non-zero: back-side hits shade the light colour too
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class LightBSDF : public BRDFSampler, public BSDFSampler {
public:
  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override { return getDiffuseColor(lightMult); }
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  void traceForward(TeskContext& rc, int doDiffuse) override;
  Color getTransparency(const TeskContext& rc) override;
  Color getSelfIllumination(const TeskContext& rc) override;

  BRDFSampler* getBRDF(BSDFSide side) override;

  Color lightColor;
  Color transparency;
  const int* extraChannels = nullptr;
  int numExtraChannels = 0;
  int sideSelect = 0;
  int backSide = 0;
  int emitOnBack = 0;
};

}  // namespace TUtils
