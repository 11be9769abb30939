/*
 * Exports getLibDesc, which hands the NURBS library's descriptor to the host.
 */
#include "framework/PluginDescList.h"
#include "geometry/nurbs/NurbsDescriptors.h"

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return TUtils::nurbsLibDesc(); }
