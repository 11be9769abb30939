#include "shading/materials/framework/RTMaterialLines.h"

#include "platform/core/ShaderSource.h"
#include "platform/core/TeskTexture.h"
#include "textures/framework/RTDescription.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace TUtils {

namespace {
constexpr const char* rtOutputFloat = "float";
// The bitmap slot of the one-sided surface's sub-texture block.
constexpr int oneSidedSlot = -976;
}  // namespace

void rtLine(ShaderSource& source, const char* text) {
  source.append(text);
  source.append("\n");
}

void rtLinef(ShaderSource& source, const char* format, ...) {
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  rtLine(source, text.c_str());
}

void rtDescribedColor(ShaderSource& source, OCLData* extra, TextureInterface* texture, float mult, const Color& c) {
  if (RTTexInterface* rt = rtPartOf(texture)) {
    rt->getRTTexInterfaceSource(texture, rtOutputColor, "", rtTargetMaterialDescriptor, source, extra);
    rtLinef(source, "bitmap_mult %f", mult);
    rtLine(source, "blendColor");
  } else {
    rtLinef(source, "color %f %f %f", c.r, c.g, c.b);
  }
}

void rtOneSidedBlock(ShaderSource& source) {
  rtLine(source, "subtex");
  rtLinef(source, "bitmap %i", oneSidedSlot);
  rtLine(source, "compatibility_with 1");
}

void rtDescribedFloat(ShaderSource& source, OCLData* extra, const char* label, TextureFloatInterface* texture,
                      float g) {
  if (!texture) {
    rtLine(source, label);
    rtLinef(source, "float %f", g);
  } else if (RTTexInterface* rt = rtPartOf(texture)) {
    rtLine(source, label);
    rt->getRTTexInterfaceSource(texture, rtOutputFloat, "", rtTargetMaterialDescriptor, source, extra);
  }
}

bool rtInputColor(ShaderSource& source, OCLData* extra, const char* plugin, unsigned id, const char* what,
                  TextureInterface* texture, const Color& c, const char* result, bool oneMinus) {
  RTTexInterface* rt = texture ? rtPartOf(texture) : nullptr;
  if (texture && !rt) return false;
  rtLinef(source, "// %s %u: BEGIN \"%s\"", plugin, id, what);
  if (rt) {
    source.indent();
    rt->getRTTexInterfaceSource(texture, rtOutputColor, result, rtTargetOCL, source, extra);
    source.deindent();
    if (oneMinus) rtLinef(source, "%s = (float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - %s;", result, result);
  } else {
    rtLinef(source, "%s = (float4)( %f, %f, %f, 0.0f );", result, c.r, c.g, c.b);
  }
  rtLinef(source, "// %s %u: END \"%s\"", plugin, id, what);
  return true;
}

void rtNormalPreamble(ShaderSource& source, unsigned id) {
  rtLinef(source, "int backSide_%u=backSide;", id);
  rtLinef(source, "int hasRefraction_%u=0;", id);
  rtLinef(source, "int doubleSided_%u=0;", id);
  rtLinef(source, "int realBack_%u=backSide_%u;", id, id);
  rtLinef(source, "int flipNormal_%u=(backSide_%u && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_%u));", id,
          id, id);
  rtLinef(source, "float nrmMult_%u=(flipNormal_%u? -1.0f : 1.0f);", id, id);
  rtLinef(source, "float4 normal_%u=nrmMult_%u*normal;", id, id);
  rtLinef(source, "float4 gnormal_%u=nrmMult_%u*rayState->rayHitGeomNormal;", id, id);
  rtLinef(source, "if (flipNormal_%u) backSide_%u=!backSide_%u;", id, id, id);
}

}  // namespace TUtils
