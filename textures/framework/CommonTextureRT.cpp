// The real-time description of the common texture outputs: the modifier
// lines that derived textures' writers include, and the out_alpha and
// out_intensity sub-textures, which describe their owner bound to a slot.
#include "framework/base/TeskPlugin.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "textures/framework/CommonTexture.h"
#include "textures/framework/RTDescription.h"

#include <cstring>

namespace TUtils {

namespace {

// A modifier that changes nothing is left out of the description.
struct RTModifier {
  const char* name;
  const char* constantType;  // the type of a plain value
  float neutral;             // on every channel of a colour
  int slot;
};
const RTModifier rtModifiers[] = {
    {"color_mult", "acolor", 1.0f, rtSlotColorMult},
    {"color_offset", "acolor", 0.0f, rtSlotColorOffset},
    {"alpha_mult", "float", 1.0f, rtSlotAlphaMult},
    {"alpha_offset", "float", 0.0f, rtSlotAlphaOffset},
};

bool isNeutralConstant(const TeskPluginParameter& p, const RTModifier& m) {
  const char* type = p.getType(0);
  if (!type || std::strcmp(type, m.constantType) != 0) return false;
  if (std::strcmp(type, "float") == 0) return p.getFloat(0) == m.neutral;
  const AColor c = p.getAColor(0);
  return c.color.r == m.neutral && c.color.g == m.neutral && c.color.b == m.neutral;
}

}  // namespace

int CommonTexture::writeRTModifiers(const char* output, const char* varName, const char* target, ShaderSource& source,
                                    OCLData* data) {
  if (compatibilityWith == compatibilityMaya) source.append("compatibility_with 1\n");
  if (invert) source.append("invert_color\n");
  if (invertAlpha) source.append("invert_alpha\n");
  if (alphaFromIntensity) source.printf("alpha_from_intensity %i\n", alphaFromIntensity);
  for (const RTModifier& m : rtModifiers) {
    const TeskPluginParameter* p = paramList ? paramList->getParam(m.name) : nullptr;
    if (!p || isNeutralConstant(*p, m)) continue;
    RTTexInterface* rt = rtPartOfParameter(p);
    if (rt) writeRTSubtexBlock(*rt, m.slot, target, source, data);
  }
  return 1;
}

int CommonAlphaTex::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                                  OCLData* data) {
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  // An owner that cannot describe itself reads as opaque black, as a missing one.
  if (!owner || !getRTTexInterfaceSource(owner, rtOutputColor, varName, target, source, data))
    source.append("color 0.0 0.0 0.0 1.0\n");
  writeRTSubtex(source);
  writeRTBitmap(source, rtSlotAlphaOutput);
  return 1;
}

int CommonIntensTex::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                                   OCLData* data) {
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  if (owner) {
    getRTTexInterfaceSource(owner, rtOutputColor, varName, target, source, data);
    writeRTSubtex(source);
    writeRTBitmap(source, rtSlotIntensityOutput);
  }
  return 1;
}

}  // namespace TUtils
