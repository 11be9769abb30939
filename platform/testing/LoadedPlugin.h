// Test fixture: a plug-in library built in this tree, loaded as the render
// program loads it (the plug-in manager over the build's plug-in folder),
// and one plug-in of it, named, with a renderer whose log records the
// plug-in's messages. It sets the plug-in's parameters, begins its render
// and frames, and lends and takes back its BSDFs for a test context.
// The fixture owns the manager and every plug-in made through it; a test
// uses it from one thread (the plug-in's BSDFs may go to others).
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
#include "tools/paramdump/PluginManager.h"

#include <string>
#include <vector>

namespace TUtils::Testing {

class LoadedPlugin {
public:
  // The plug-in `type` of the library file `library` ("tesk_BRDFMirror"),
  // named `name` in the scene (the messages are tagged with its type).
  LoadedPlugin(const std::string& library, const char* type, const std::string& name) : type(type) {
    manager = new DefaultPluginManager;
    load(library);
    plugin = manager->newPluginByName(type, nullptr, 0);
    if (!plugin) return;
    plugin->setPluginName(name.c_str());
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
    material = static_cast<MaterialInterface*>(plugin->getInterface(EXT_MATERIAL));
    renderer.getSequenceData().progress = &log;
  }
  ~LoadedPlugin() {
    endRender();
    manager->deleteAllPlugins();
    manager->unloadAll(nullptr);
    manager->release();
  }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  bool ok() const { return tesk && bsdfs; }
  // Another built library of the plug-in folder ("tesk_BRDFDiffuse").
  void load(const std::string& library) {
    loadPluginLibraries(manager, TESK_PLUGIN_DIR, ("/" + library + ".so").c_str(), nullptr, nullptr);
  }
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
  void endRender() {
    if (begun) tesk->renderEnd(&renderer);
    begun = false;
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
  // The plug-in's messages so far (the lines tagged with its type).
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    const std::string tag = "[" + type + "]";
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.text.find(tag) != std::string::npos) texts.push_back(e.text);
    return texts;
  }
  // Log entries holding `text`, of any kind.
  std::vector<std::string> lines(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& e : log.entries())
      if (e.text.find(text) != std::string::npos) found.push_back(e.text);
    return found;
  }
  RTMtlInterface* rt() const { return static_cast<RTMtlInterface*>(plugin->getInterface(EXT_RTMTL)); }

  std::string type;
  TeskRenderer renderer;
  RecordingProgress log;
  DefaultPluginManager* manager = nullptr;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  BSDFInterface* bsdfs = nullptr;
  MaterialInterface* material = nullptr;

private:
  bool begun = false;
};

}  // namespace TUtils::Testing
