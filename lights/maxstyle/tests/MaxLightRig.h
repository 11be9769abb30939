// A host-style light of type L made through its own descriptor in the test
// (the classes linked in, so that tests reach their members), with its
// render set up on a stand-in renderer; shading points and BRDF come from
// the light framework's test fixture. LinkedMaxLights makes the three beam
// lights' rigs for the checks of MaxLightChecks.h.
#pragma once
#include "framework/PluginDescList.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "lights/maxstyle/OmniLightMax.h"
#include "lights/maxstyle/SpotLightMax.h"

#include <memory>

namespace TUtils {

template <class L>
class MaxLightRig {
public:
  MaxLightRig(int id, const char* name) : desc(id, name, {EXT_LIGHT, EXT_TESK_PLUGIN}) {
    plugin = desc.newPlugin(nullptr);
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    light = dynamic_cast<L*>(tesk);
    renderer.getSequenceData().unitsInfo.photometricScale = 1;
    renderer.getSequenceData().unitsInfo.metersScale = 1;
  }
  ~MaxLightRig() {
    if (begun) tesk->renderEnd(&renderer);
    desc.deletePlugin(plugin);
  }
  bool ok() const { return light != nullptr; }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void setFloat(const char* name, float v) { set(name, TeskParamValue::ofFloat(v)); }
  void setInt(const char* name, int v) { set(name, TeskParamValue::ofInt(v)); }
  void at(const Vector& p, const Matrix& m = Matrix::identity()) {
    set("transform", TeskParamValue::ofTransform(Transform(m, p)));
  }
  void begin() {
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    begun = true;
  }
  // A shading context at p with normal n on this light's renderer.
  void place(LightTestContext& rc, const Vector& p, const Vector& n = Vector(0, 0, 1)) {
    rc.renderer = &renderer;
    rc.at(TracePoint(p.x, p.y, p.z), n);
  }

  PluginClassDesc<L> desc;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  L* light = nullptr;
  TeskRenderer renderer;
  bool begun = false;
};

struct LinkedMaxLights {
  static auto spot() { return std::make_unique<MaxLightRig<SpotLightMax>>(2009032102, "LightSpotMax"); }
  static auto direct() { return std::make_unique<MaxLightRig<DirectLightMax>>(2009032103, "LightDirectMax"); }
  static auto omni() { return std::make_unique<MaxLightRig<OmniLightMax>>(2009032101, "LightOmniMax"); }
};

}  // namespace TUtils
