// tesk_TestRTTextures: TestRTTexture, a CommonTexture of parameter-given raw
// colour and alpha with a real-time part: for "MaterialDescriptor" and the
// output "color" it writes "color r g b a\n" (one decimal each), then its
// modifier lines (CommonTexture::writeRTModifiers); anything else answers 0.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/CommonTexture.h"
#include "textures/framework/RTDescription.h"

#include <cstring>

namespace TUtils {

namespace {

class TestRTTexture : public CommonTexture, public RTTexInterface {
public:
  explicit TestRTTexture(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TestRTTexture> p) {
    CommonTexture::addCommonTextureParams(p);
    p.Color("raw_color", Color(0.5f, 0.5f, 0.5f), "The raw colour").bind(&TestRTTexture::rawColor);
    p.Float("raw_alpha", 1.0f, "The raw alpha").bind(&TestRTTexture::rawAlpha);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    return CommonTexture::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor evalColor(TeskContext&, bool*) override { return AColor(rawColor, rawAlpha); }
  void evalColorBounds(AColor& lo, AColor& hi) override { lo = hi = AColor(rawColor, rawAlpha); }
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override {
    if (!isRTTarget(target, rtTargetMaterialDescriptor) || !output || std::strcmp(output, rtOutputColor) != 0)
      return 0;
    source.printf("color %.1f %.1f %.1f %.1f\n", rawColor.r, rawColor.g, rawColor.b, rawAlpha);
    return writeRTModifiers(output, varName, target, source, data);
  }

  Color rawColor{0.5f, 0.5f, 0.5f};
  float rawAlpha = 1;
};

PluginClassDesc<TestRTTexture> testRTTextureDesc(2026122601, "TestRTTexture", {EXT_TESK_PLUGIN, EXT_TEXTURE});
SingleLibDesc libDesc("TestRTTextures", "A test texture with a real-time description", &testRTTextureDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
