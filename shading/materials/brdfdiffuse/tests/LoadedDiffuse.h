// The built tesk_BRDFDiffuse loaded into a test as the render program loads
// it (the plug-in manager over the build's plug-in folder), one plug-in of
// it with a renderer whose log records the plug-in's messages, and the test
// textures the cases hand to its texture parameters.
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
#include "platform/testing/TestTexture.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"
#include "shading/materials/brdfdiffuse/BRDFDiffuse.h"
#include "tools/paramdump/PluginManager.h"

#include <string>
#include <vector>

namespace TUtils::DiffuseTest {

using Testing::NotATexture;
using Testing::TestTexture;

using Testing::DescribedTexture;
using Testing::describedTextureOCL;

class LoadedDiffuse {
public:
  explicit LoadedDiffuse(const char* type = "BRDFDiffuse") : type(type) {
    manager = new DefaultPluginManager;
    loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFDiffuse.so", nullptr, nullptr);
    plugin = manager->newPluginByName(type, nullptr, 0);
    if (!plugin) return;
    plugin->setPluginName("diffuse1");
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
    renderer.getSequenceData().progress = &log;
  }
  ~LoadedDiffuse() {
    if (begun) tesk->renderEnd(&renderer);
    manager->deleteAllPlugins();
    manager->unloadAll(nullptr);
    manager->release();
  }
  LoadedDiffuse(const LoadedDiffuse&) = delete;
  LoadedDiffuse& operator=(const LoadedDiffuse&) = delete;

  bool ok() const { return tesk && bsdfs; }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void set(const char* name, float v) { set(name, TeskParamValue::ofFloat(v)); }
  void set(const char* name, const Color& c) { set(name, TeskParamValue::ofColor(c)); }
  void set(const char* name, PluginBase* p) { set(name, TeskParamValue::ofPlugin(p)); }

  // renderBegin once, then a frameBegin.
  void frame() {
    if (!begun) tesk->renderBegin(&renderer);
    begun = true;
    tesk->frameBegin(&renderer);
  }
  void endRender() {
    if (begun) tesk->renderEnd(&renderer);
    begun = false;
  }
  // The plug-in's warnings so far.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    const std::string tag = "[" + type + "]";
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.text.find(tag) != std::string::npos) texts.push_back(e.text);
    return texts;
  }
  // The plug-in objects (their classes' layout is the library's).
  BRDFDiffuse* diffuse() const { return static_cast<BRDFDiffuse*>(static_cast<TeskBSDF*>(bsdfs)); }
  BRDFDiffuse_forSSS* forSSS() const { return static_cast<BRDFDiffuse_forSSS*>(static_cast<TeskBSDF*>(bsdfs)); }
  RTMtlInterface* rt() const { return static_cast<RTMtlInterface*>(plugin->getInterface(EXT_RTMTL)); }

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

}  // namespace TUtils::DiffuseTest
