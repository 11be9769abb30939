// TexBillboardParticle: the stand-in for Softimage's billboard particle
// shader. It lists and binds that shader's whole parameter set (facing,
// texture space, shape, self-shadowing and the ambient, specular,
// irradiance and radiance model), so scenes that set them load, and is one
// constant opaque dark red (0.5, 0, 0, 1) everywhere: no parameter changes
// it and no input is ever looked up. Its bounds are that colour at both
// ends. The common output modifiers, the result cache and the real-time
// bake are the framework's.
//
// Owns nothing; the inputs are the core's. Threads: look-ups run on every
// render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexBillboardParticle : public MappedTexture {
public:
  explicit TexBillboardParticle(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexBillboardParticle> p);

  // The colour of every point.
  static constexpr float red = 0.5f;

  AColor colorAt(TeskContext&, const Vector&) override { return AColor(red, 0, 0, 1); }
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override { lo = hi = AColor(red, 0, 0, 1); }
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* clr_txt = nullptr;
  int NormalType = 0, Direction = 0, TextureSpace = 0, Shape = 0, FollowVelocity = 0;
  float SelfShadow = 1;
  int UseShading = 0, AmbientType = 0;
  TextureInterface* AmbienceClr = nullptr;
  TextureInterface* AmbientClr = nullptr;
  float AmbientPart = 1;
  int SpecularType = 0;
  TextureInterface* SpecularClr = nullptr;
  float SpecularPart = 1, SpecularCoeff = 1;
  int IrradianceType = 0;
  TextureInterface* IrradianceClr = nullptr;
  float IrradiancePart = 1;
  int RadianceType = 0;
  TextureInterface* RadianceClr = nullptr;
  float RadiancePart = 1, ColourBurn = 0;
};

}  // namespace TUtils
