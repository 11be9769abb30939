// The hair library: its descriptor enumerates every plug-in class that
// joined the library's list (GeomMayaHair), stopping when asked.
#include "framework/PluginDescList.h"

namespace {

TUtils::ListLibDesc libDesc("HairPlugins", "TeskFur and Maya hair standalone plug-ins.",
                            TUtils::ListLibDesc::stopWhenAsked);

}  // namespace

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &libDesc; }
