// A BRDF plug-in library built in this tree, loaded into a test as the
// render program loads it (the plug-in manager over the build's plug-in
// folder): one plug-in of it with a renderer whose log records the plug-in's
// messages, its pooled BSDF for a test context, and a test texture that
// describes itself to the real-time renderer.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/RTMtlInterface.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/TestTexture.h"
#include "tools/paramdump/PluginManager.h"

#include <string>
#include <vector>

namespace TUtils::Testing {

// A test texture that describes itself: "color r g b a" or "float v" as
// text, an assignment of its colour or value through a function of its own
// in OpenCL ("OCL").
struct DescribedTexture : TestTexture, RTTexInterface {
  using TestTexture::TestTexture;
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    return TestTexture::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData*) override {
    const std::string out(output), to(target);
    const Color& c = color.color;
    if (out == "color" && to == "MaterialDescriptor") {
      source.printf("color %f %f %f %f\n", c.r, c.g, c.b, color.alpha);
      return 1;
    }
    if (out == "float" && to == "MaterialDescriptor") {
      source.printf("float %f\n", value);
      return 1;
    }
    if (out != "color" || to != "OCL") return 0;
    source.printf("%s = testTexColor((float4)(%ff, %ff, %ff, 0.0f));\n", varName, c.r, c.g, c.b);
    return 1;
  }
};
// The OpenCL function the described texture's code calls.
inline constexpr const char* describedTextureOCL = "float4 testTexColor(float4 c) { return c; }\n";

class LoadedBRDF {
public:
  // The plug-in `type` of the library file `library` ("tesk_BRDFMirror").
  LoadedBRDF(const char* library, const char* type) : type(type) {
    manager = new DefaultPluginManager;
    loadPluginLibraries(manager, TESK_PLUGIN_DIR, ("/" + std::string(library) + ".so").c_str(), nullptr, nullptr);
    plugin = manager->newPluginByName(type, nullptr, 0);
    if (!plugin) return;
    plugin->setPluginName((std::string(type) + "1").c_str());
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
    renderer.getSequenceData().progress = &log;
  }
  ~LoadedBRDF() {
    if (begun) tesk->renderEnd(&renderer);
    manager->deleteAllPlugins();
    manager->unloadAll(nullptr);
    manager->release();
  }
  LoadedBRDF(const LoadedBRDF&) = delete;
  LoadedBRDF& operator=(const LoadedBRDF&) = delete;

  bool ok() const { return tesk && bsdfs; }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void set(const char* name, float v) { set(name, TeskParamValue::ofFloat(v)); }
  void set(const char* name, int v) { set(name, TeskParamValue::ofInt(v)); }
  void set(const char* name, bool v) { set(name, TeskParamValue::ofBool(v)); }
  void set(const char* name, const Color& c) { set(name, TeskParamValue::ofColor(c)); }
  void set(const char* name, PluginBase* p) { set(name, TeskParamValue::ofPlugin(p)); }

  // renderBegin once, then a frameBegin.
  void frame() {
    if (!begun) tesk->renderBegin(&renderer);
    begun = true;
    tesk->frameBegin(&renderer);
  }
  // The BSDF of class B the plug-in lends for `rc`, or null.
  template <class B>
  B* take(TeskContext& rc, int flags = 0) {
    BSDFSampler* s = bsdfs->newBSDF(rc, flags, nullptr);
    return s ? static_cast<B*>(s) : nullptr;
  }
  template <class B>
  void giveBack(TeskContext& rc, B* b) {
    bsdfs->deleteBSDF(rc, static_cast<BSDFSampler*>(b), nullptr);
  }
  // The plug-in's warnings so far.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    const std::string tag = "[" + type + "]";
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.text.find(tag) != std::string::npos) texts.push_back(e.text);
    return texts;
  }
  RTMtlInterface* rt() const { return static_cast<RTMtlInterface*>(plugin->getInterface(EXT_RTMTL)); }
  // What the real-time part writes; `answer` receives its result.
  std::string write(const char* what, const char* result, const char* mode, int* answer = nullptr) {
    ShaderSource s;
    const int a = rt()->writeRTSource(what, result, mode, s, nullptr);
    if (answer) *answer = a;
    return s.getText();
  }

  std::string type;
  TeskRenderer renderer;
  RecordingProgress log;
  DefaultPluginManager* manager = nullptr;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  BSDFInterface* bsdfs = nullptr;

private:
  bool begun = false;
};

}  // namespace TUtils::Testing
