/*
 * Writes the lines of a real-time description, finds the plug-in part that can write one, and
 * packs baked pixels. Nested descriptions are requested through getRTTexInterfaceSource and land
 * either straight in the caller's source or, for OpenCL colour inputs, in a sub-source that is
 * merged afterwards.
 */
#include "textures/framework/RTDescription.h"

#include "framework/base/TeskPlugin.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

bool isRTTarget(const char* target, const char* name) { return target && std::strcmp(target, name) == 0; }

void writeRTSubtex(ShaderSource& source) { source.append("subtex\n"); }

void writeRTBitmap(ShaderSource& source, int index) { source.printf("bitmap %i\n", index); }

void writeRTPlacementLines(ShaderSource& source, const int wrap[3], const int crop[3], int mapChannel) {
  source.printf("wrap %d,%d,%d\n", wrap[0], wrap[1], wrap[2]);
  source.printf("crop %d,%d,%d\n", crop[0], crop[1], crop[2]);
  source.printf("map_channel %i\n", mapChannel);
}

void writeRTSubtexBlock(RTTexInterface& texture, int slot, const char* target, ShaderSource& source, OCLData* data) {
  writeRTSubtex(source);
  // Through the core's dispatch, which stops a ring of references.
  texture.getRTTexInterfaceSource(&texture, rtOutputColor, "", target, source, data);
  writeRTSubtex(source);
  writeRTBitmap(source, slot);
}

void writeRTColorInputCode(RTTexInterface& writer, PluginInterface* input, const char* var, ShaderSource& source,
                           OCLData* data) {
  // The sub-source starts with one character: anything longer is code.
  ShaderSource sub(" ");
  if (input) {
    // The braces give the input's code a scope of its own, so its local names cannot clash with
    // those of code around it.
    sub.append("{\n");
    writer.getRTTexInterfaceSource(input, rtOutputColor, var, rtTargetOCL, sub, data);
    sub.append("}\n");
  }
  if (sub.getText().size() > 1) source.append(sub.getText().c_str());
  source.appendShaderSourceFunctions(sub);
}

RTTexInterface* rtPartOfParameter(const TeskPluginParameter* param) {
  PluginBase* plugin = param ? param->getPlugin(0) : nullptr;
  if (!plugin) return nullptr;
  const char* output = param->getPluginOutput(0);
  // A named output is looked up in the plug-in's parameter list, and the search goes on from the
  // plug-in that owns that output. An unknown name gives null rather than falling back to the
  // referenced plug-in.
  if (output && output[0]) {
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    PluginInterface* part = tesk && tesk->paramList ? tesk->paramList->getOutputParamCache(output) : nullptr;
    plugin = part ? part->getPlugin() : nullptr;
    if (!plugin) return nullptr;
  }
  return static_cast<RTTexInterface*>(plugin->getInterface(EXT_RTTEX));
}

RTTexInterface* rtPartOf(PluginInterface* texture) {
  PluginBase* owner = texture ? texture->getPlugin() : nullptr;
  return owner ? static_cast<RTTexInterface*>(owner->getInterface(EXT_RTTEX)) : nullptr;
}

uint32_t packRTPixel(const AColor& c) {
  auto channel = [](float v) -> uint32_t {
    // Scaling by 256 gives equal steps: 0.5 becomes 128, while 1.0 becomes 256 and is cut to 255.
    const float x = 256.0f * v;
    if (!(x > 0.0f)) return 0;  // also NaN
    return uint32_t(std::floor(std::min(255.0f, x)));
  };
  // Opaque pure red, for example, packs to 0xFFFF0000.
  return channel(c.alpha) << 24 | channel(c.color.r) << 16 | channel(c.color.g) << 8 | channel(c.color.b);
}

}  // namespace TUtils
