/*
 * Writes one int or bool value by building a new parameter and handing it to the plug-in's list
 * under the same name. A parameter that is absent from the list or not animated becomes a
 * constant, so the time then plays no part; an animated one is rebuilt from its keys.
 */
#include "platform/core/TeskSettableParam.h"

#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskParameterType.h"
#include "platform/core/TeskPluginParameter.h"

#include <algorithm>
#include <vector>

namespace TUtils {

TeskSettableParam::~TeskSettableParam() = default;

int TeskSettableParam::setParam(const char* name, int value, double time) {
  TeskParameterList* list = plugin && name ? plugin->paramList : nullptr;
  const int index = list ? list->getDesc()->findParam(name) : -1;
  if (index < 0) return 0;
  const int type = list->getDesc()->getParamRecord(index).type;
  if (type != PARAM_INT && type != PARAM_BOOL) return 0;
  const TeskParamValue written = type == PARAM_BOOL ? TeskParamValue::ofBool(value != 0) : TeskParamValue::ofInt(value);
  const TeskPluginParameter* given = list->getParam(name);
  if (!given || !given->isAnimated()) return list->setParameter(new TeskPluginParameter(name, written));
  // An animated value keeps its other keys: the written one holds at its time.
  std::vector<TeskPluginParameter::Key> keys;
  // With keys at 0, 5 and 10 and a write at 5, this keeps 0 and 10. The new key is appended last,
  // so the sort below must restore time order.
  for (double t : given->getKeyTimes())
    if (const TeskParamValue* v = t != time ? given->getValue(0, t) : nullptr) keys.push_back({t, *v});
  keys.push_back({time, written});
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  return list->setParameter(new TeskPluginParameter(name, std::move(keys)));
}

}  // namespace TUtils
