// Test fixture for the layering plug-ins (BRDFLayered, Mtl2Sided): the
// layering plug-in of its built library (platform/testing/LoadedPlugin.h)
// and the built diffuse and glossy BRDFs as the plug-ins it stacks, each
// made by name in the same plug-in manager, given parameters and framed
// with the same renderer; the pools of their BSDFs, for counting loans.
#pragma once
#include "framework/TeskBSDF.h"
#include "platform/core/LayeredBSDF.h"
#include "platform/testing/LoadedPlugin.h"
#include "shading/materials/brdfdiffuse/BRDFDiffuse.h"

#include <string>
#include <vector>

namespace TUtils::Testing {

class LoadedLayers : public LoadedPlugin {
public:
  LoadedLayers(const char* library, const char* type, const std::string& name) : LoadedPlugin(library, type, name) {
    load("tesk_BRDFDiffuse");
    load("tesk_BRDFBlinn");
  }
  ~LoadedLayers() {
    if (begun)
      for (TeskPluginInterface* s : subs) s->renderEnd(&renderer);
  }

  // A plug-in of a loaded library, named; null when none is made.
  Plugin* add(const char* type, const char* name) {
    // Ids of their own, as the core gives them, made by the manager so that
    // its instance table and the plug-in agree (deletePlugin finds it).
    Plugin* p = manager->newPluginByName(type, nullptr, uint64_t(1000 + subs.size()));
    if (!p) return nullptr;
    p->setPluginName(name);
    subs.push_back(static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN)));
    return p;
  }
  // A BRDFDiffuse of colour `c` (and transparency `t`).
  Plugin* diffuse(const char* name, const Color& c, const Color& t = Color(0.0f)) {
    Plugin* p = add("BRDFDiffuse", name);
    setOn(p, "color", TeskParamValue::ofColor(c));
    setOn(p, "transparency", TeskParamValue::ofColor(t));
    return p;
  }
  static void setOn(Plugin* p, const char* name, const TeskParamValue& v) {
    static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))->setParameter(new TeskPluginParameter(name, v));
  }
  // A list of plug-in references (null entries kept).
  static TeskParamValue list(std::initializer_list<PluginBase*> items) {
    std::vector<TeskParamValue> values;
    for (PluginBase* p : items) values.push_back(TeskParamValue::ofPlugin(p));
    return TeskParamValue::ofList(values);
  }

  // Every added plug-in's frame (renderBegin first, once), then the
  // layering plug-in's.
  void frameAll() {
    for (TeskPluginInterface* s : subs) {
      if (!begun) s->renderBegin(&renderer);
      s->frameBegin(&renderer);
    }
    begun = true;
    frame();
  }

  // The loans of a BRDFDiffuse's pool of thread 0.
  static int diffuseLoans(Plugin* p) {
    auto* d = static_cast<BRDFDiffuse*>(static_cast<TeskBSDF*>(static_cast<BSDFInterface*>(p->getInterface(EXT_BSDF))));
    return d->pools.inUse(0);
  }
  // The layered element behind what newBSDF answered.
  static LayeredBSDF* layered(BSDFSampler* s) { return static_cast<LayeredBSDF*>(s); }

  std::vector<TeskPluginInterface*> subs;

private:
  bool begun = false;
};

}  // namespace TUtils::Testing
