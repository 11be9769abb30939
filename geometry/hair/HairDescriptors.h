// The hair library's descriptor, "HairPlugins": every plug-in class that
// joined the library's list (GeomMayaHair), stopping when the callback
// asks. Static objects alive while the library is loaded.
#pragma once
#include "framework/base/PluginDesc.h"

namespace TUtils {

PluginLibDesc* hairLibDesc();

}  // namespace TUtils
