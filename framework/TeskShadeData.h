// The core's base of the shade data a hit names: asked for roles by
// identifier (getInterface) from all render threads.
#pragma once
#include "framework/base/PluginBase.h"

namespace TUtils {

class TeskShadeData : public PluginBase {};

}  // namespace TUtils
