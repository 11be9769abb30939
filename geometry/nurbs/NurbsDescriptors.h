// The NURBS library's descriptor: the four plug-in classes, enumerated
// newest first (TrimmingRegion, TrimmingRegionsComplex, NURBSCurve,
// GeomStaticNURBS). Static objects alive while the library is loaded.
#pragma once
#include "framework/base/PluginDesc.h"

namespace TUtils {

PluginLibDesc* nurbsLibDesc();

}  // namespace TUtils
