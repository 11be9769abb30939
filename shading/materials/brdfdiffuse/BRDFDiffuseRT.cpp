// BRDFDiffuse for the core's real-time renderer: its description text and
// the OpenCL fragments of the engine's shading kernel. Generated names carry
// only the plug-in id, printed unsigned (ids from 2^31 on stay valid
// identifiers, and no two plug-ins share a name however their names begin);
// the plug-in's name goes only into comment lines, made safe (commentSafe),
// so that no name can add code to the kernel.
#include "shading/materials/brdfdiffuse/BRDFDiffuse.h"

#include "platform/core/ShaderSource.h"
#include "shading/materials/framework/RTMaterialLines.h"

#include <cstdio>
#include <cstring>

namespace TUtils {

namespace {

// The diffuse colour starts mid-grey.
constexpr const char* greyColorInit = "=(float4)(0.5f, 0.5f, 0.5f, 0.0f);";

class Writer : RTMaterialWriter {
public:
  Writer(BRDFDiffuse& m, ShaderSource& source, OCLData* extra) : RTMaterialWriter(m, source, extra), m(m) {
    std::snprintf(colorVar, sizeof colorVar, "diffuseColor__%u", id);
    std::snprintf(transparencyVar, sizeof transparencyVar, "transparencyColor__%u", id);
  }

  int descriptor() {
    line("diffuse");
    describedColor(m.colorTex, m.colorTexMult, m.color);
    line("transparency");
    describedColor(m.transparencyTex, m.transparencyTexMult, m.transparency);
    return 1;
  }

  int fragment(const char* what, const char* result, const char* mode) {
    if (!std::strcmp(what, "initBRDF")) {
      rtInitColors(src, extra, m, mode, "BRDFDiffuse", id, name, "getDiffuseColor", colorVar, greyColorInit,
                   transparencyVar);
      return 1;
    }
    if (!std::strcmp(what, "getDiffuseColor")) return inputColor(what, m.colorTex, m.color, result);
    if (!std::strcmp(what, "getTransparencyColor"))
      return inputColor(what, m.transparencyTex, m.transparency, result);
    if (!std::strcmp(what, "evalBRDF")) return evalBRDF(result);
    if (!std::strcmp(what, "traceForward")) return traceForward(result);
    return 0;
  }

private:
  void describedColor(TextureInterface* t, float mult, const Color& c) { rtDescribedColor(src, extra, t, mult, c); }
  int inputColor(const char* what, TextureInterface* t, const Color& c, const char* result) {
    return rtInputColor(src, extra, "BRDFDiffuse", id, what, t, c, result) ? 1 : 0;
  }

  int evalBRDF(const char* result) {
    line("//BRDFDiffuse::evalBRDF()");
    linef("// Eval BRDF for plugin %s", name.c_str());
    rtDiffuseLobe(src, id, colorVar, result);
    linef("lightAmount = /*((float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - %s)* */%s*lightAmount;", colorVar, transparencyVar);
    line("lightAmount.w = 0.0f;");
    line("}");
    return 1;
  }

  int traceForward(const char* result) {
    line("//BRDFDiffuse::traceForward()");
    line("{");
    src.indent();
    line("  if (RAY_STATE_GI_DEPTH>=renderData->numGIBounces) {");
    linef("    %s=false;", result);
    line("  } else {");
    src.indent();
    linef("float transpProbD = (%s.x + %s.y + %s.z) / 3.0f;", transparencyVar, transparencyVar, transparencyVar);
    line("transpProbD = 1.0f - transpProbD;");
    line("float t = RAY_STATE_PATH_CHOOSER;");
    line("if( RAY_STATE_PATH_CHOOSER < transpProbD )");
    line("{");
    src.indent();
    rtDiffuseSpawn(src, id, result);
    linef("    rayState->rayMultResult *= %s / (transpProbD);", colorVar);
    line("    RAY_STATE_PATH_CHOOSER = RAY_STATE_PATH_CHOOSER / (transpProbD);");
    linef("    %s=1;", result);
    line("  }");
    src.deindent();
    line("  }");
    line("else {");
    line("    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbD) / (1.0f-transpProbD);");
    linef("    rayState->rayMultResult *= ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s) / (1.0f-transpProbD);", colorVar);
    linef("  %s=2;", result);
    line("}");
    src.deindent();
    line("}");
    src.deindent();
    line("}");
    return 1;
  }

  BRDFDiffuse& m;
  char colorVar[40], transparencyVar[40];
};

}  // namespace

int BRDFDiffuse::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                               OCLData* extra) {
  // Only the two modes: no fragment for any other.
  if (mode && std::strcmp(mode, rtMtlModeMaterialDescriptor) && std::strcmp(mode, rtMtlModeOpenCL)) return 0;
  Writer w(*this, source, extra);
  return rtWriteSource(w, what, resultName, mode);
}

}  // namespace TUtils
