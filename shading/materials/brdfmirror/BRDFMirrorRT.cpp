// BRDFMirror for the core's real-time renderer: its description text and the
// OpenCL fragments of the engine's shading kernel. Generated names carry only
// the plug-in id (printed unsigned); the plug-in's name goes only into
// comment lines, made safe, so that no name can add code to the kernel.
#include "shading/materials/brdfmirror/BRDFMirror.h"

#include "platform/core/ShaderSource.h"
#include "shading/materials/framework/RTMaterialLines.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace TUtils {

namespace {

class Writer {
public:
  Writer(BRDFMirror& m, ShaderSource& source, OCLData* extra)
      : m(m), src(source), extra(extra), id(PluginInterface::getPluginId(static_cast<RTMtlInterface*>(&m))),
        name(commentSafe(m.getPluginName())) {
    std::snprintf(reflectionVar, sizeof reflectionVar, "reflectionColor_%u", id);
    std::snprintf(transparencyVar, sizeof transparencyVar, "transparencyColor_%u", id);
  }

  int descriptor() {
    line("reflection");
    linef("color %f %f %f", m.color.r, m.color.g, m.color.b);
    line("transparency");
    rtDescribedColor(src, extra, m.transparency_tex, m.transparency_tex_mult, m.transparency);
    if (!m.back_side) rtOneSidedBlock(src);
    line("reflection_glossiness\nfloat 1.0");
    linef("lock_glossiness %i", 1);
    linef("affect_shadows %i", 0);
    linef("double_sided %i", 0);
    line("reflect_on_backside 1");
    linef("clamp_colors %i", 1);
    linef("reflection_maxdepth %i", m.trace_depth);
    return 1;
  }

  int fragment(const char* what, const char* result, const char* mode) {
    if (!std::strcmp(what, "initBRDF")) return initBRDF(mode);
    if (!std::strcmp(what, "evalBRDF")) return evalBRDF();
    if (!std::strcmp(what, "traceForward")) return traceForward(result);
    if (!std::strcmp(what, "getReflectionColor"))
      return rtInputColor(src, extra, "BRDFMirror", id, what, m.color_tex, m.color, result, true) ? 1 : 0;
    if (!std::strcmp(what, "getTransparencyColor"))
      return rtInputColor(src, extra, "BRDFMirror", id, what, m.transparency_tex, m.transparency, result) ? 1 : 0;
    return 0;
  }

private:
  void line(const char* text) { rtLine(src, text); }
  template <typename... A>
  void linef(const char* format, A... args) {
    rtLinef(src, format, args...);
  }

  int initBRDF(const char* mode) {
    line("//BRDFMirror::initBRDF()");
    linef("// Initialize BRDF for plugin %s", name.c_str());
    linef("float4 %s = (float4)(0.f,0.f,0.f,0.f);", transparencyVar);
    linef("float4 %s = (float4)(0.f,0.f,0.f,0.f);", reflectionVar);
    m.writeRTSource("getReflectionColor", reflectionVar, mode, src, extra);
    m.writeRTSource("getTransparencyColor", transparencyVar, mode, src, extra);
    linef("%s = %s * ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s);", reflectionVar, reflectionVar, transparencyVar);
    line("if (renderData->linearWorkflow) {");
    line("  float gamma=2.2f;");
    linef("  pow_color(&%s, gamma);", reflectionVar);
    line("}");
    rtNormalPreamble(src, id);
    return 1;
  }

  int evalBRDF() {
    line("//BRDFMirror::evalBRDF()");
    linef("lightAmount = %s * lightAmount;", transparencyVar);
    return 1;
  }

  // Reflects with the probability 1 - mean transparency, else lets the ray
  // through; ends one level deeper than it began, as the engine expects.
  int traceForward(const char* result) {
    const char* t = transparencyVar;
    line("//BRDFMirror::traceForward()");
    linef("// Generate rays for plugin %s", name.c_str());
    line("{");
    src.indent();
    linef("float transpProbR = (%s.x + %s.y + %s.z) / 3.0f;", t, t, t);
    line("transpProbR = 1.0f - transpProbR;");
    line("if( RAY_STATE_PATH_CHOOSER < (transpProbR) )");
    line("{");
    line("  if (RAY_STATE_DEPTH>=renderData->numBounces) {");
    linef("    %s=false;", result);
    line("  } else {");
    src.indent();
    linef("  if (backSide_%u) {", id);
    linef("    normal_%u=-normal_%u;", id, id);
    linef("    gnormal_%u=-gnormal_%u;", id, id);
    linef("    backSide_%u=!backSide_%u;", id, id);
    line("  }");
    line("  float4 reflectDir;");
    line("  float probRaySqr=1e18f;");
    linef("  const float IdotN = dot( viewDir, normal_%u );", id);
    linef("  reflectDir = viewDir - normal_%u*(2.0f*IdotN);", id);
    line("  reflectDir.w=0.0f;");
    line("  reflectDir=normalize(reflectDir);");
    linef("  if (dot(gnormal_%u, reflectDir)<1e-6f) {", id);
    linef("    %s=0;", result);
    line("  } else {");
    line("    int flags=(reflectCaustics? 0 : RT_PATH_NOSPECULAR);");
    line("    makeSpawnedRay(rayState, RT_REFLECTION | RT_PATH_REFLECTION | RT_SHADED_PER_ITER | flags, reflectDir, "
         "0.0f, 1e18f);");
    line("    RAY_STATE_DEPTH+=1.0f;");
    linef("    rayState->rayMultResult *= %s / (transpProbR);", reflectionVar);
    line("    RAY_STATE_PATH_CHOOSER = RAY_STATE_PATH_CHOOSER / (transpProbR);");
    line("    rayState->rayMiscParams3.y=probRaySqr;");
    linef("    %s=1;", result);
    line("  }");
    src.deindent();
    line("  }");
    line("}");
    line("else {");
    line("    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbR) / (1.0f-transpProbR);");
    linef("  %s=2;", result);
    line("}");
    line("}");
    return 1;
  }

  BRDFMirror& m;
  ShaderSource& src;
  OCLData* extra;
  const unsigned id;
  const std::string name;
  char reflectionVar[40], transparencyVar[40];
};

}  // namespace

int BRDFMirror::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                              OCLData* extra) {
  if (!mode) return 0;
  Writer w(*this, source, extra);
  if (!std::strcmp(mode, rtMtlModeMaterialDescriptor)) return w.descriptor();
  return what ? w.fragment(what, resultName ? resultName : "", mode) : 0;
}

}  // namespace TUtils
