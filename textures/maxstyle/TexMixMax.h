// TexMix (class TexMixMax): color1 and color2 blended by mix_amount, or by
// the intensity (mean of r, g, b) of mix_map, optionally through a smooth
// transition between transition_lower and transition_upper (use_curve).
// A Blending_Texture_3d: the common modifiers, the result cache and the
// sub-outputs apply; the blend is clamped to [0, 1]. It describes itself
// to the real-time renderer ("ParamList", "MaterialDescriptor").
// Evaluation runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/Blending_Texture.h"

namespace TUtils {

class TexMixMax : public Blending_Texture_3d, public RTTexInterface {
public:
  explicit TexMixMax(TeskPluginDesc* desc) : Blending_Texture_3d(desc, 2) {}
  static void declareParams(ParamBlock<TexMixMax> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  float getBlend(TeskContext& rc, bool* clamp) override;
  // Zero: the bump is the colours' bumps blended, with no term for the mix.
  Vector getBlendGradient(TeskContext& rc) override { return Vector(0, 0, 0); }

  // The transition curve at intensity v.
  float curve(float v) const;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  TextureInterface* mixMap = nullptr;  // "mix_map"
  float mixAmount = 0;                 // "mix_amount"
  float transitionUpper = 0.7f;        // "transition_upper"
  float transitionLower = 0.3f;        // "transition_lower"
  int useCurve = 0;                    // "use_curve"
};

}  // namespace TUtils
