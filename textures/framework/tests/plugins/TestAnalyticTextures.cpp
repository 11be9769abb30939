// tesk_TestAnalyticTextures: TestUVWShapeTexture, whose value is a closed
// form of the hit's uvw in map channel `channel`, read through the shade
// data's EXT_MAPPED_SURFACE placement (no uvw: 0), for displacement with a
// known answer. `shape` 0 is the constant 1, 1 the ramp u, 2 sin 2πu · sin
// 2πv, 3 the cone 1 − min(1, 2r) of the distance r from (0.5, 0.5); each
// times `scale`. The colour is that value on r, g and b (alpha 1).
#include "framework/MappedSurface.h"
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/TeskShadeData.h"
#include "framework/base/MathConstants.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

class TestUVWShapeTexture : public TeskPlugin, public TextureInterface, public TextureFloatInterface {
public:
  enum Shape { constant = 0, ramp = 1, sine = 2, cone = 3 };

  explicit TestUVWShapeTexture(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestUVWShapeTexture> p) {
    using T = TestUVWShapeTexture;
    p.Int("shape", constant, "0 constant, 1 ramp u, 2 sin 2pi u sin 2pi v, 3 cone around (0.5, 0.5)").bind(&T::shape);
    p.Float("scale", 1.0f, "The factor of the shape").bind(&T::scale);
    p.Int("channel", 1, "The map channel whose uvw is read").bind(&T::channel);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  float valueAt(const Vector& uvw) const {
    switch (shape) {
      case constant: return scale;
      case ramp: return scale * uvw.x;
      case sine: return scale * std::sin(2 * pi * uvw.x) * std::sin(2 * pi * uvw.y);
      case cone: {
        const float r = std::hypot(uvw.x - 0.5f, uvw.y - 0.5f);
        return scale * (1 - std::min(1.0f, 2 * r));
      }
      default: return 0;
    }
  }
  float evaluate(TeskContext& rc) const {
    auto* surface =
        rc.rayresult.shadeData ? static_cast<MappedSurface*>(rc.rayresult.shadeData->getInterface(EXT_MAPPED_SURFACE))
                               : nullptr;
    return surface ? valueAt(surface->getLocalUVWTransform(rc, channel).offs) : 0.0f;
  }
  void bounds(float& lo, float& hi) const {
    const float a = shape == sine ? -scale : 0.0f, b = scale;
    lo = std::min(a, b);
    hi = std::max(a, b);
  }

  AColor getTexColor(TeskContext& rc) override {
    const float v = evaluate(rc);
    return AColor(v, v, v, 1);
  }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    float a, b;
    bounds(a, b);
    lo = AColor(a, a, a, 1);
    hi = AColor(b, b, b, 1);
  }
  float getTexFloat(TeskContext& rc) override { return evaluate(rc); }
  void getTexFloatBounds(float& lo, float& hi) override { bounds(lo, hi); }

  int shape = constant;
  float scale = 1;
  int channel = 1;
};

PluginClassDesc<TestUVWShapeTexture> shapeDesc(2026121971, "TestUVWShapeTexture",
                                               {EXT_TESK_PLUGIN, EXT_TEXTURE, EXT_TEXTURE_FLOAT}, true);
ListLibDesc libDesc("TestAnalyticTextures", "Test textures of closed forms of the uvw");

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
