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

const char* const rtBlackColorInit = " = (float4)(0.f,0.f,0.f,0.f);";

void rtInitColors(ShaderSource& source, OCLData* extra, RTMtlInterface& m, const char* mode, const char* plugin,
                  unsigned id, const std::string& name, const char* colorWhat, const char* colorVar,
                  const char* colorInit, const char* transparencyVar) {
  rtLinef(source, "//%s::initBRDF()", plugin);
  rtLinef(source, "// Initialize BRDF for plugin %s", name.c_str());
  if (transparencyVar) rtLinef(source, "float4 %s%s", transparencyVar, rtBlackColorInit);
  rtLinef(source, "float4 %s%s", colorVar, colorInit);
  m.writeRTSource(colorWhat, colorVar, mode, source, extra);
  if (transparencyVar) {
    m.writeRTSource("getTransparencyColor", transparencyVar, mode, source, extra);
    rtLinef(source, "%s = %s * ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s);", colorVar, colorVar, transparencyVar);
  }
  rtLine(source, "if (renderData->linearWorkflow) {");
  rtLine(source, "  float gamma=2.2f;");
  rtLinef(source, "  pow_color(&%s, gamma);", colorVar);
  rtLine(source, "}");
  rtNormalPreamble(source, id);
}

void rtReflectionChoice(ShaderSource& source, const char* transparencyVar) {
  const char* t = transparencyVar;
  rtLinef(source, "float transpProbR = (%s.x + %s.y + %s.z) / 3.0f;", t, t, t);
  rtLine(source, "transpProbR = 1.0f - transpProbR;");
  rtLine(source, "if( RAY_STATE_PATH_CHOOSER < (transpProbR) )");
  rtLine(source, "{");
}

void rtReflectionOpening(ShaderSource& source, unsigned id, const char* result) {
  rtLine(source, "  if (RAY_STATE_DEPTH>=renderData->numBounces) {");
  rtLinef(source, "    %s=false;", result);
  rtLine(source, "  } else {");
  source.indent();
  rtLinef(source, "  if (backSide_%u) {", id);
  rtLinef(source, "    normal_%u=-normal_%u;", id, id);
  rtLinef(source, "    gnormal_%u=-gnormal_%u;", id, id);
  rtLinef(source, "    backSide_%u=!backSide_%u;", id, id);
  rtLine(source, "  }");
  rtLine(source, "  float4 reflectDir;");
  rtLine(source, "  float probRaySqr=1e18f;");
}

void rtSpawnReflection(ShaderSource& source, unsigned id, const char* result) {
  rtLinef(source, "  if (dot(gnormal_%u, reflectDir)<1e-6f) {", id);
  rtLinef(source, "    %s=0;", result);
  rtLine(source, "  } else {");
  rtLine(source, "    int flags=(reflectCaustics? 0 : RT_PATH_NOSPECULAR);");
  rtLine(source,
         "    makeSpawnedRay(rayState, RT_REFLECTION | RT_PATH_REFLECTION | RT_SHADED_PER_ITER | flags, reflectDir, "
         "0.0f, 1e18f);");
  rtLine(source, "    RAY_STATE_DEPTH+=1.0f;");
}

void rtReflectionClosing(ShaderSource& source, const char* reflectionVar, const char* result) {
  rtLinef(source, "    rayState->rayMultResult *= %s / (transpProbR);", reflectionVar);
  rtLine(source, "    RAY_STATE_PATH_CHOOSER = RAY_STATE_PATH_CHOOSER / (transpProbR);");
  rtLine(source, "    rayState->rayMiscParams3.y=probRaySqr;");
  rtLinef(source, "    %s=1;", result);
  rtLine(source, "  }");
  source.deindent();
  rtLine(source, "  }");
  rtLine(source, "}");
  rtLine(source, "else {");
  rtLine(source, "    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbR) / (1.0f-transpProbR);");
}

}  // namespace TUtils
