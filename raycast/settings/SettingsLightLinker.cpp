#include "raycast/settings/SettingsLightLinker.h"

#include "platform/core/TeskLights.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

namespace {

bool containsLight(const LightTable& t, LightInterface* light) {
  for (int i = 0; i < t.count(); i++)
    if (t[i] == light) return true;
  return false;
}

}  // namespace

void SettingsLightLinker::declareParams(ParamBlock<SettingsLightLinker> p) {
  using S = SettingsLightLinker;
  p.List("ignored_lights", "List containing lists of plugins. Every sub list contains a light plugin (always the first "
                           "element) and some node plugins the light is not illuminating.").bind(&S::ignoredLights);
  p.List("ignored_shadow_lights", "List containing list of plugins. Every sub list contains a light plugin (always the "
                                  "first element) and some node plugins, which do not cast shadows from this light")
      .bind(&S::ignoredShadowLights);
}

template <class F>
void SettingsLightLinker::readPairs(TeskPluginParameter* p, double t, F record) {
  const int n = p->getCount(t);
  for (int i = 0; i < n; i++) {
    if (!p->openList(i, t)) continue;
    // Every opened sub-list is closed before the next is opened: the
    // parameter reads nested levels, so one left open would make the next
    // element be looked for inside this one.
    const int b = p->getCount(t);
    PluginBase* lightPlugin = b >= 2 ? p->getPlugin(0, t) : nullptr;
    auto* light = lightPlugin ? static_cast<LightInterface*>(lightPlugin->getInterface(EXT_LIGHT)) : nullptr;
    if (light) {
      for (int j = 1; j < b; j++) {
        int id = 0;
        if (nodeIdentifierOf(p->getPlugin(j, t), id)) record(light, id);
      }
    }
    p->closeList();
  }
}

void SettingsLightLinker::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  if (!renderer) return;
  // Exclusions of earlier frames do not carry over: both tables describe
  // this frame's parameters only.
  included.clear();
  shadows.clear();

  const double t = renderer->getFrameData().t;
  PluginBase* holder = renderer->getSequenceData().sceneLights;
  auto* lightList = holder ? static_cast<LightListInterface*>(holder->getInterface(EXT_LIGHT_LIST)) : nullptr;
  LightTable* sceneLights = lightList ? lightList->getLightList() : nullptr;
  if (!sceneLights) return;

  readGivenValues(*this);
  if (TeskPluginParameter* p = ignoredLights) {
    LightTable one(100);
    readPairs(p, t, [&](LightInterface* light, int id) {
      if (IncludedLightsTable::Entry* e = included.find(id)) {
        e->lights.append(light);
      } else {
        one.setCount(0);
        one.append(light);
        included.insert(id, one);
      }
    });
    // Each entry lists the excluded lights so far; turn it into the scene's
    // lights that do illuminate the node, in scene order.
    included.forEach([&](IncludedLightsTable::Entry& e) {
      LightTable excluded(100);
      excluded.swap(e.lights);
      for (int i = 0; i < sceneLights->count(); i++)
        if (!containsLight(excluded, (*sceneLights)[i])) e.lights.append((*sceneLights)[i]);
    });
  }

  if (TeskPluginParameter* p = ignoredShadowLights)
    readPairs(p, t, [&](LightInterface* light, int id) { shadows.insert(light, id); });

  if (included.entryCount() > 0 || shadows.entryCount() > 0) {
    // A linker already on the renderer keeps its place; when it is this one
    // (no frameEnd since the last frame) it stays attached under this flag.
    PluginInterface* existing = renderer->getInterface(EXT_LIGHT_LINKER);
    auto* self = static_cast<LightLinkerInterface*>(this);
    if (!existing) renderer->addInterface(self, 0);
    attached = !existing || existing == self ? 1 : 0;
  }
}

void SettingsLightLinker::frameEnd(TeskRenderer* renderer) {
  if (attached && renderer) renderer->removeInterface(static_cast<LightLinkerInterface*>(this));
  attached = 0;
  included.clear();
}

LightTable* SettingsLightLinker::getIncludedLights(int id) {
  IncludedLightsTable::Entry* e = included.find(id);
  return e ? &e->lights : nullptr;
}

int SettingsLightLinker::castsShadows(int id, LightInterface* light) { return shadows.contains(light, id) ? 0 : 1; }

}  // namespace TUtils
