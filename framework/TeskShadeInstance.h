// The core's base of shade instances: what stands for one render instance
// during shading, asked for roles by identifier from all render threads.
#pragma once
#include "framework/base/PluginBase.h"

namespace TUtils {

class TeskShadeInstance : public PluginBase {};

}  // namespace TUtils
