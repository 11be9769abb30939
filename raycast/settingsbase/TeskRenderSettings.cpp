/*
 * Picks the part of a settings object that answers an interface id, refreshes its bound members
 * and forwards warnings, doing nothing where the parameter list or progress object is absent.
 */
#include "raycast/settingsbase/TeskRenderSettings.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

PluginInterface* TeskRenderSettings::getInterface(PluginInterfaceId id) {
  if (id == EXT_RENDER_SETTINGS) return static_cast<RenderSettingsInterface*>(this);
  if (id == EXT_TESK_PLUGIN) return static_cast<TeskPluginInterface*>(this);
  return PluginBase::getInterface(id);
}

void TeskRenderSettings::evaluateParams() {
  if (paramList) paramList->cacheParams(0.0);
}

void reportWarning(TeskSequenceData& sdata, const char* text) {
  // Passing the text through "%s" keeps percent signs in it literal.
  if (sdata.progress) sdata.progress->warning("%s", text);
}

}  // namespace TUtils
