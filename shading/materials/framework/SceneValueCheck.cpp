/*
 * Checks scene values in place: a bad colour or number is overwritten with its fallback, a bad
 * texture is refused, and warn reports either. start has to run first, since textureUsable reads
 * the plug-in's parameter list at the time stored there. start leaves the reported names alone, so
 * a parameter reported in one frame stays silent in the next.
 */
#include "shading/materials/framework/SceneValueCheck.h"

#include "framework/base/TeskPlugin.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void SceneValueCheck::start(TeskPlugin& p, TeskRenderer* r) {
  plugin = &p;
  renderer = r;
  time = r ? r->getFrameData().t : 0;
}

void SceneValueCheck::color(const char* name, Color& value, const Color& fallback) {
  if (std::isfinite(value.r) && std::isfinite(value.g) && std::isfinite(value.b)) return;
  value = fallback;
  warn(name, "is not finite; the default colour is used");
}

void SceneValueCheck::number(const char* name, float& value, float fallback) {
  if (std::isfinite(value)) return;
  value = fallback;
  warn(name, "is not finite; the texture is not used");
}

bool SceneValueCheck::textureUsable(const char* name, bool bound) {
  // The parameter's own value is read because a null binding alone cannot tell an unset texture
  // from a plug-in of the wrong kind. No value counts as usable.
  const TeskPluginParameter* given = plugin && plugin->paramList ? plugin->paramList->getParam(name) : nullptr;
  const TeskParamValue* v = given ? given->getValue(0, time) : nullptr;
  if (!v) return true;
  if (v->kind == TeskParamValue::PluginRef && v->plugin && !bound) {
    warn(name, "names a plug-in that is not a texture; the parameter is not used");
    return false;
  }
  // One bad component is enough: (0.5, NaN, 1) is refused, finite numbers pass.
  if (v->isNumeric()) {
    const int n = v->numCount();
    for (int i = 0; i < n; i++)
      if (!std::isfinite(v->num[i])) {
        warn(name, "is not finite; the parameter is not used");
        return false;
      }
  }
  return true;
}

void SceneValueCheck::warn(const char* name, const char* what) {
  if (std::find(warned.begin(), warned.end(), name) != warned.end()) return;
  // Recorded before the log is looked up, so a name first met without a log is not reported later.
  warned.emplace_back(name);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  if (!log) return;
  const char* instance = plugin ? plugin->getPluginName() : nullptr;
  log->warning("[%s] %s: %s %s\n", typeName, instance ? instance : "", name, what);
}

}  // namespace TUtils
