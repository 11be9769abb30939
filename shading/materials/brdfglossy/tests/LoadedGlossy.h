// The built tesk_BRDFBlinn loaded into a test as the render program loads it
// (the plug-in manager over the build's plug-in folder), one of its plug-ins
// with a renderer whose log records the messages, and a pooled BSDF of it
// filled for a test context.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/testing/TestTexture.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfglossy/BRDFGlossy.h"
#include "tools/paramdump/PluginManager.h"

#include <string>
#include <vector>

namespace TUtils::GlossyTest {

using Testing::NotATexture;
using Testing::TestTexture;

class LoadedGlossy {
public:
  explicit LoadedGlossy(const char* type) : type(type) {
    manager = new DefaultPluginManager;
    loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFBlinn.so", nullptr, nullptr);
    plugin = manager->newPluginByName(type, nullptr, 0);
    if (!plugin) return;
    plugin->setPluginName("glossy1");
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
    renderer.getSequenceData().progress = &log;
  }
  ~LoadedGlossy() {
    if (begun) tesk->renderEnd(&renderer);
    manager->deleteAllPlugins();
    manager->unloadAll(nullptr);
    manager->release();
  }
  LoadedGlossy(const LoadedGlossy&) = delete;
  LoadedGlossy& operator=(const LoadedGlossy&) = delete;

  bool ok() const { return tesk && bsdfs; }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void set(const char* name, float v) { set(name, TeskParamValue::ofFloat(v)); }
  void set(const char* name, int v) { set(name, TeskParamValue::ofInt(v)); }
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
  // The BSDF the plug-in lends for `rc` (the lobe classes share GlossyBSDF).
  GlossyBSDF* take(TeskContext& rc, int flags = 0) {
    BSDFSampler* s = bsdfs->newBSDF(rc, flags, nullptr);
    return s ? static_cast<GlossyBSDF*>(s) : nullptr;
  }
  void giveBack(TeskContext& rc, GlossyBSDF* b) { bsdfs->deleteBSDF(rc, static_cast<BSDFSampler*>(b), nullptr); }
  // Log lines holding `text`.
  std::vector<std::string> lines(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& e : log.entries())
      if (e.text.find(text) != std::string::npos) found.push_back(e.text);
    return found;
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

}  // namespace TUtils::GlossyTest
