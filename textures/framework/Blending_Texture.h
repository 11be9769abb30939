// The two-colour blend bases: a procedural computes one blend amount and
// shows `color1` where it is 0 and `color2` where it is 1; either colour may
// be a texture of its own. Blending_Texture blends at a uvw point (a
// MappedTexture: placement, noise and bump of the mapping apply);
// Blending_Texture_3d blends straight from the shading context (a
// CommonTexture, no placement). A colour the amount selects alone is
// evaluated alone. An unbound color1 counts as opaque black, an unbound
// color2 as opaque white (intensity 0 and 1, no bump).
//
// Threads: every operation only reads the object and runs on the render
// threads at once; the colours are asked through their own interfaces.
#pragma once
#include "textures/framework/MappedTexture.h"

namespace TUtils {

// The colours of a blend and what both bases do with them.
struct BlendColors {
  TextureInterface* color1 = nullptr;
  TextureInterface* color2 = nullptr;

  AColor first(TeskContext& rc) const { return color1 ? color1->getTexColor(rc) : AColor(0, 0, 0, 1); }
  AColor second(TeskContext& rc) const { return color2 ? color2->getTexColor(rc) : AColor(1, 1, 1, 1); }
  // c1 (1 - a) + c2 a, on all four channels, c1 evaluated first.
  AColor mix(TeskContext& rc, float a) const;
  // The lower bounds' minimum and the upper bounds' maximum, channel by channel.
  void bounds(AColor& lo, AColor& hi) const;
  // The colours' bumps interpolated by a, plus the blend's gradient g times
  // the intensity step between the colours.
  Vector bump(TeskContext& rc, float a, const Vector& g) const;
};

class Blending_Texture : public MappedTexture {
public:
  Blending_Texture(TeskPluginDesc* desc, int flags) : MappedTexture(desc, flags) {}
  // The mapped parameters (with the caller's flags), then the colours.
  static void addBlendingTextureParams(ParamBlock<Blending_Texture> p, int flags);

  // The blend amount at a uvw point; forBump 1 when the gradient is
  // sampled (a procedural may clamp for colour only).
  virtual float getBlend(const Vector& uvw, const Vector& footprint, int forBump) = 0;
  // By forward differences one footprint apart (the plain difference along
  // an axis whose footprint is 0).
  virtual Vector getBlendGradient(const Vector& uvw, const Vector& footprint);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void colorBoundsAt(AColor& lo, AColor& hi) override { colors.bounds(lo, hi); }
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;

  BlendColors colors;

private:
  AColor blendAt(TeskContext& rc, float a) const;
};

class Blending_Texture_3d : public CommonTexture {
public:
  Blending_Texture_3d(TeskPluginDesc* desc, int flags) : CommonTexture(desc, flags) {}
  // The common parameters, then the colours.
  static void addBlending3dTextureParams(ParamBlock<Blending_Texture_3d> p);

  // The blend amount at the context; *clamp arrives true, and the class
  // clears it when its amount must not be clamped to [0, 1].
  virtual float getBlend(TeskContext& rc, bool* clamp) = 0;
  // The gradient of the blend in shading space.
  virtual Vector getBlendGradient(TeskContext& rc) = 0;

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override { colors.bounds(lo, hi); }
  Vector evalBump(TeskContext& rc, bool* valid) override;

  BlendColors colors;

private:
  float amount(TeskContext& rc);
};

}  // namespace TUtils
