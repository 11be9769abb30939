// TexCombineColor: a texture laid over a constant colour C by the texture's
// alpha a (clamped to [0, 1]) and texture_multiplier m, C (1 - a m) + t m,
// optionally inverted (max(0, 1 - x)), then scaled by result_multiplier;
// opaque. Without a texture (or with m 0) it is C with alpha 1, inverted
// and scaled in all four channels. It describes itself to the real-time
// renderer ("MaterialDescriptor", "OCL"). Evaluation runs on every render
// thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

#include <algorithm>

namespace TUtils {

class TexCombineColor : public TeskTexture, public RTTexInterface {
public:
  explicit TexCombineColor(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexCombineColor> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  Color color{0, 0, 0};
  TextureInterface* texture = nullptr;
  float textureMultiplier = 1;
  int resultInvert = 0;
  float resultMultiplier = 1;

private:
  // The combination of a texture colour c of alpha a with the constant.
  Color combine(const Color& c, float a) const;
  // The colour without a texture.
  AColor constant() const;
};

// The range of f(c, a), a blend of colour c by alpha a that grows with c,
// over the texture range [L, H]: the corners of both colour ends at both
// alphas, channel by channel; opaque.
template <class F>
void blendBounds(const AColor& L, const AColor& H, F f, AColor& lo, AColor& hi) {
  const Color ll = f(L.color, L.alpha), lh = f(L.color, H.alpha), hl = f(H.color, L.alpha), hh = f(H.color, H.alpha);
  const Color p(std::min(ll.r, lh.r), std::min(ll.g, lh.g), std::min(ll.b, lh.b));
  const Color q(std::max(hl.r, hh.r), std::max(hl.g, hh.g), std::max(hl.b, hh.b));
  lo = AColor(std::min(p.r, q.r), std::min(p.g, q.g), std::min(p.b, q.b), 1.0f);
  hi = AColor(std::max(p.r, q.r), std::max(p.g, q.g), std::max(p.b, q.b), 1.0f);
}

}  // namespace TUtils
