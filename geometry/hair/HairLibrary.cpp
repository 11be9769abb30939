/*
 * Exports the entry point through which a host gets the descriptor.
 */
#include "framework/PluginDescList.h"
#include "geometry/hair/HairDescriptors.h"

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return TUtils::hairLibDesc(); }
