// The built tesk_MtlRamp loaded into a test as the render program loads it
// (the plug-in manager over the build's plug-in folder), one MtlMayaRamp
// with a renderer whose log records its messages, the setting of its ramp
// lists, and a shading context at a hit with normal +z.
#pragma once
#include "framework/Shadeable.h"
#include "framework/base/PluginBase.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/mtlramp/MtlRamp.h"
#include "tools/paramdump/PluginManager.h"

#include <string>
#include <vector>

namespace TUtils::RampTest {

// What shade is handed for the hit; the material does not read it.
struct NoShadeable : Shadeable {
  void shade(TeskContext&) override {}
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

inline TeskParamValue floats(const std::vector<float>& values) {
  std::vector<TeskParamValue> items;
  for (float v : values) items.push_back(TeskParamValue::ofFloat(v));
  return TeskParamValue::ofList(std::move(items));
}
inline TeskParamValue colors(const std::vector<Color>& values) {
  std::vector<TeskParamValue> items;
  for (const Color& c : values) items.push_back(TeskParamValue::ofAColor(AColor(c, 1)));
  return TeskParamValue::ofList(std::move(items));
}
inline TeskParamValue ints(const std::vector<int>& values) { return TeskParamValue::ofIntList(values); }

class LoadedRamp {
public:
  LoadedRamp() {
    manager = new DefaultPluginManager;
    loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_MtlRamp.so", nullptr, nullptr);
    plugin = manager->newPluginByName("MtlMayaRamp", nullptr, 0);
    if (!plugin) return;
    plugin->setPluginName("ramp1");
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    material = static_cast<MaterialInterface*>(plugin->getInterface(EXT_MATERIAL));
    bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
    renderer.getSequenceData().progress = &log;
    rc.renderer = &renderer;
  }
  ~LoadedRamp() {
    if (begun) tesk->renderEnd(&renderer);
    manager->deleteAllPlugins();
    manager->unloadAll(nullptr);
    manager->release();
  }
  LoadedRamp(const LoadedRamp&) = delete;
  LoadedRamp& operator=(const LoadedRamp&) = delete;

  bool ok() const { return tesk && material && bsdfs; }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void set(const char* name, int v) { set(name, TeskParamValue::ofInt(v)); }
  void set(const char* name, float v) { set(name, TeskParamValue::ofFloat(v)); }
  // A colour ramp (prefix "color", "transp", ...) of constant keys.
  void colorRamp(const std::string& prefix, const std::vector<float>& positions, const std::vector<Color>& values,
                 const std::vector<int>& interpolations) {
    set((prefix + "_positions").c_str(), floats(positions));
    set((prefix + "_colors").c_str(), colors(values));
    set((prefix + "_interpolations").c_str(), ints(interpolations));
  }
  void floatRamp(const std::string& prefix, const std::vector<float>& positions, const std::vector<float>& values,
                 const std::vector<int>& interpolations) {
    set((prefix + "_positions").c_str(), floats(positions));
    set((prefix + "_values").c_str(), floats(values));
    set((prefix + "_interpolations").c_str(), ints(interpolations));
  }

  // renderBegin once, then a frameBegin.
  void frame() {
    if (!begun) tesk->renderBegin(&renderer);
    begun = true;
    tesk->frameBegin(&renderer);
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> texts;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine) texts.push_back(e.text);
    return texts;
  }
  // The plug-in object (its class's layout is the library's).
  MtlRampPlugin* ramp() const { return static_cast<MtlRampPlugin*>(static_cast<TeskMaterial*>(bsdfs)); }
  MayaRampBRDF* newBSDF() {
    BSDFSampler* b = bsdfs->newBSDF(rc, bsdfFlagOneSided, nullptr);
    return b ? static_cast<MayaRampBRDF*>(b) : nullptr;
  }
  void deleteBSDF(MayaRampBRDF* b) { bsdfs->deleteBSDF(rc, b, nullptr); }
  void shade() { material->shade(rc, hit); }

  TeskRenderer renderer;
  RecordingProgress log;
  ShadingTestContext rc;
  NoShadeable hit;
  DefaultPluginManager* manager = nullptr;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  MaterialInterface* material = nullptr;
  BSDFInterface* bsdfs = nullptr;

private:
  bool begun = false;
};

}  // namespace TUtils::RampTest
