// BRDFMirror for the core's real-time renderer: its description text and the
// OpenCL fragments of the engine's shading kernel. Generated names carry only
// the plug-in id (printed unsigned); the plug-in's name goes only into
// comment lines, made safe, so that no name can add code to the kernel.
#include "shading/materials/brdfmirror/BRDFMirror.h"

#include "platform/core/ShaderSource.h"
#include "shading/materials/framework/RTMaterialLines.h"

#include <cstdio>
#include <cstring>

namespace TUtils {

namespace {

class Writer : RTMaterialWriter {
public:
  Writer(BRDFMirror& m, ShaderSource& source, OCLData* extra) : RTMaterialWriter(m, source, extra), m(m) {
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
    if (!std::strcmp(what, "initBRDF")) {
      rtInitColors(src, extra, m, mode, "BRDFMirror", id, name, "getReflectionColor", reflectionVar,
                   rtBlackColorInit, transparencyVar);
      return 1;
    }
    if (!std::strcmp(what, "evalBRDF")) return evalBRDF();
    if (!std::strcmp(what, "traceForward")) return traceForward(result);
    if (!std::strcmp(what, "getReflectionColor"))
      return rtInputColor(src, extra, "BRDFMirror", id, what, m.color_tex, m.color, result, true) ? 1 : 0;
    if (!std::strcmp(what, "getTransparencyColor"))
      return rtInputColor(src, extra, "BRDFMirror", id, what, m.transparency_tex, m.transparency, result) ? 1 : 0;
    return 0;
  }

private:
  int evalBRDF() {
    line("//BRDFMirror::evalBRDF()");
    linef("lightAmount = %s * lightAmount;", transparencyVar);
    return 1;
  }

  // Reflects with the probability 1 - mean transparency, else lets the ray
  // through; ends one level deeper than it began, as the engine expects.
  int traceForward(const char* result) {
    line("//BRDFMirror::traceForward()");
    linef("// Generate rays for plugin %s", name.c_str());
    line("{");
    src.indent();
    rtReflectionChoice(src, transparencyVar);
    rtReflectionOpening(src, id, result);
    linef("  const float IdotN = dot( viewDir, normal_%u );", id);
    linef("  reflectDir = viewDir - normal_%u*(2.0f*IdotN);", id);
    line("  reflectDir.w=0.0f;");
    line("  reflectDir=normalize(reflectDir);");
    rtSpawnReflection(src, id, result);
    rtReflectionClosing(src, reflectionVar, result);
    linef("  %s=2;", result);
    line("}");
    line("}");
    return 1;
  }

  BRDFMirror& m;
  char reflectionVar[40], transparencyVar[40];
};

}  // namespace

int BRDFMirror::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                              OCLData* extra) {
  Writer w(*this, source, extra);
  return rtWriteSource(w, what, resultName, mode);
}

}  // namespace TUtils
