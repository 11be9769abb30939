// TexFalloff: color1 and color2 blended by an amount taken from the hit's
// geometry: the angle between a chosen direction (the view, a screen axis,
// an explicit vector, an object or a world axis) and the surface normal
// (towards/away, perpendicular/parallel, Fresnel reflectance of
// fresnel_ior), or the hit's distance from the frame's camera between
// dist_near (1) and dist_far (0). The raw amount is the float output
// blend_output (never clamped, never from blend_input); the colour takes
// blend_input instead when use_blend_input is on and it is connected. The
// amount is clamped to [0, 1] except for the distance blend with
// dist_extrapolate. A Blending_Texture_3d: the common modifiers, the cache
// and the sub-outputs apply; its bump is the colours' bumps blended.
//
// A direction the texture cannot form (a local axis without an object
// shade instance, a zero screen derivative or explicit_dir, an unknown
// direction_type) is the zero vector: towards/away then gives 0.5,
// perpendicular/parallel 1, Fresnel 1 (or 0 for fresnel_ior <= 1).
//
// Real time: "MaterialDescriptor" blend lines after the two colours'
// descriptions, and OpenCL colour and bump code (RTTexInterface).
//
// Threads: evaluation runs on every render thread at once and only reads
// the object, the context and the hit's shade instance.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/Blending_Texture.h"

#include <string>

namespace TUtils {

// blend_output: the falloff amount at the shading point. It belongs to no
// plug-in (getPlugin answers null).
class TexFalloffFloat : public TextureFloatInterface {
public:
  // type values.
  enum Type { towardsAway = 0, perpendicularParallel = 1, fresnel = 2, shadowLight = 3, distanceBlend = 4 };
  // direction_type values.
  enum Direction {
    viewZ = 0, viewX, viewY, explicitDirection, localX, localY, localZ, worldX, worldY, worldZ
  };

  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext& rc) override;
  // [0, 1]; unbounded for the distance blend.
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  // The direction the amount measures against the normal.
  Vector direction(TeskContext& rc) const;

  int type = towardsAway;       // "type"
  int directionType = viewZ;    // "direction_type"
  float fresnelIor = 1.6f;      // "fresnel_ior"
  float distNear = 0.0f;        // "dist_near"
  float distFar = 100.0f;       // "dist_far"
  Vector explicitDir{0, 0, 1};  // "explicit_dir"
};

class TexFalloff : public Blending_Texture_3d, public RTTexInterface {
public:
  explicit TexFalloff(TeskPluginDesc* desc) : Blending_Texture_3d(desc, 0) {}
  static void declareParams(ParamBlock<TexFalloff> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  float getBlend(TeskContext& rc, bool* clamp) override;
  // Zero: the bump is the colours' bumps blended, with no term for the amount.
  Vector getBlendGradient(TeskContext&) override { return Vector(0, 0, 0); }

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  int distExtrapolate = 0;  // "dist_extrapolate"
  int useBlendInput = 0;    // "use_blend_input"
  TexFalloffFloat falloff;  // "blend_output"
  TextureFloatInterface* blendInput = nullptr;  // "blend_input"

private:
  // Whether the colour's amount is clamped to [0, 1].
  bool clamps() const { return falloff.type != TexFalloffFloat::distanceBlend || !distExtrapolate; }
  int writeMaterialDescriptor(const char* output, const char* varName, const char* target, ShaderSource& s,
                               OCLData* data);
  // The OpenCL lines that leave the amount in `res` (and the direction in `dir`).
  void writeFalloffAmount(ShaderSource& s) const;
  void writeColorCode(const char* var, ShaderSource& s, OCLData* data);
  void writeBumpCode(const char* var, ShaderSource& s, OCLData* data);
  int id() { return int(getPluginId(static_cast<RTTexInterface*>(this))); }
};

}  // namespace TUtils
