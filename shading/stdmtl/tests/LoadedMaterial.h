// The built standard material loaded into the test as the render program
// loads it (platform/testing/LoadedPlugin.h), and constant textures that the tests
// hand to texture parameters as plug-in references.
#pragma once
#include "framework/base/PluginBase.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedPlugin.h"
#include "shading/stdmtl/BRDFTeskMtl.h"

#include <memory>
#include <string>
#include <vector>

namespace TUtils {

// A texture plug-in object with one colour and one value everywhere.
struct ConstTexture : PluginBase, TextureInterface, TextureFloatInterface {
  explicit ConstTexture(const Color& c, float v = 0) : color(c), value(v) {}
  explicit ConstTexture(float v) : color(v), value(v) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext&) override { return AColor(color, 1); }
  float getTexFloat(TeskContext&) override { return value; }
  Color color;
  float value;
};

// A constant texture that describes itself: "color r g b 1.0" / "float v" as
// text, an assignment of the constant in OpenCL ("OCL").
struct DescribedTexture : ConstTexture, RTTexInterface {
  using ConstTexture::ConstTexture;
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    return ConstTexture::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData*) override {
    const bool isFloat = std::string(output) == "float";
    if (std::string(target) == "MaterialDescriptor") {
      if (isFloat)
        source.printf("float %f\n", value);
      else
        source.printf("color %f %f %f 1.0\n", color.r, color.g, color.b);
    } else if (isFloat) {
      source.printf("%s = %ff;\n", varName, value);
    } else {
      source.printf("%s = (float4)(%ff, %ff, %ff, 0.0f);\n", varName, color.r, color.g, color.b);
    }
    return 1;
  }
};

class LoadedMaterial : public Testing::LoadedPlugin {
public:
  LoadedMaterial() : LoadedPlugin("tesk_BRDFTeskMtl", "BRDFTeskMtl", "glass1") {
    if (bsdfs) mtl = static_cast<BRDFTeskMtl*>(static_cast<TeskBSDF*>(bsdfs));
  }

  bool ok() const { return mtl && tesk && bsdfs; }
  // A texture parameter bound to a constant texture the fixture keeps.
  void setTexture(const char* name, const Color& c) { set(name, TeskParamValue::ofPlugin(keep(c, c.intensity()))); }
  void setTexture(const char* name, float v) { set(name, TeskParamValue::ofPlugin(keep(Color(v), v))); }

  BRDFTeskMtl* mtl = nullptr;

private:
  ConstTexture* keep(const Color& c, float v) {
    textures.push_back(std::make_unique<ConstTexture>(c, v));
    return textures.back().get();
  }
  std::vector<std::unique_ptr<ConstTexture>> textures;
};

}  // namespace TUtils
