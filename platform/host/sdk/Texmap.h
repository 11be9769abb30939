// Texture maps (super class TEXMAP_CLASS_ID): a colour, a mono value and a
// normal perturbation at a shading point. The evaluations are called by the
// render threads at once; a map keeps no per-point state of its own.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/MtlBase.h"
#include "platform/host/sdk/Point3.h"

class ShadeContext;

class Texmap : public MtlBase {
public:
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  virtual AColor EvalColor(ShadeContext& sc) = 0;
  // The mean of the colour's three components, alpha ignored.
  virtual float EvalMono(ShadeContext& sc) {
    const AColor c = EvalColor(sc);
    return (c.r + c.g + c.b) / 3.0f;
  }
  virtual Point3 EvalNormalPerturb(ShadeContext& sc) = 0;
  // The map's transform of texture coordinates (left as given by default).
  virtual void GetUVTransform(Matrix3& uvtrans) {}
};
