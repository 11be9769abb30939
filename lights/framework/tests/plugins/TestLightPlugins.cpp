// The library of the light tests' plug-ins: TestLightTex and TestRenderChannel.
#include "framework/PluginDescList.h"

namespace TUtils {
namespace {
ListLibDesc libDesc("TestLightTex", "Textures and render channels for the light tests");
}
}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
