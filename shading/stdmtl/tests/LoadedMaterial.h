// The built standard material loaded into the test as the render program
// loads it (the plug-in manager over build/plugins), with a renderer whose
// log records the material's messages, and constant textures that the tests
// hand to texture parameters as plug-in references.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "shading/stdmtl/BRDFTeskMtl.h"
#include "tools/paramdump/PluginManager.h"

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

class LoadedMaterial {
public:
  LoadedMaterial() {
    manager = new DefaultPluginManager;
    loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFTeskMtl.so", nullptr, nullptr);
    plugin = manager->newPluginByName("BRDFTeskMtl", nullptr, 0);
    if (!plugin) return;
    plugin->setPluginName("glass1");
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
    mtl = static_cast<BRDFTeskMtl*>(static_cast<TeskBSDF*>(bsdfs));
    renderer.getSequenceData().progress = &log;
  }
  ~LoadedMaterial() {
    if (begun) tesk->renderEnd(&renderer);
    manager->deleteAllPlugins();
    manager->unloadAll(nullptr);
    manager->release();
  }
  LoadedMaterial(const LoadedMaterial&) = delete;
  LoadedMaterial& operator=(const LoadedMaterial&) = delete;

  bool ok() const { return mtl && tesk && bsdfs; }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void set(const char* name, float v) { set(name, TeskParamValue::ofFloat(v)); }
  void set(const char* name, int v) { set(name, TeskParamValue::ofInt(v)); }
  void set(const char* name, const Color& c) { set(name, TeskParamValue::ofColor(c)); }
  // A texture parameter bound to a constant texture the fixture keeps.
  void setTexture(const char* name, const Color& c) { set(name, TeskParamValue::ofPlugin(keep(c, c.intensity()))); }
  void setTexture(const char* name, float v) { set(name, TeskParamValue::ofPlugin(keep(Color(v), v))); }

  // renderBegin once, then a frameBegin.
  void frame() {
    if (!begun) tesk->renderBegin(&renderer);
    begun = true;
    tesk->frameBegin(&renderer);
  }
  // The material's messages so far.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.text.find("[BRDFTeskMtl]") != std::string::npos)
        texts.push_back(e.text);
    return texts;
  }

  TeskRenderer renderer;
  RecordingProgress log;
  DefaultPluginManager* manager = nullptr;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  BSDFInterface* bsdfs = nullptr;
  BRDFTeskMtl* mtl = nullptr;

private:
  ConstTexture* keep(const Color& c, float v) {
    textures.push_back(std::make_unique<ConstTexture>(c, v));
    return textures.back().get();
  }
  std::vector<std::unique_ptr<ConstTexture>> textures;
  bool begun = false;
};

}  // namespace TUtils
