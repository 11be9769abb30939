// BRDFBlinn and BRDFWard for the core's real-time renderer: their
// description texts and the OpenCL fragments of the engine's shading kernel
// (initBRDF, evalBRDF, traceForward, getReflectionColor,
// getTransparencyColor). Generated names carry only the plug-in id, printed
// unsigned; the plug-in's name goes only into comment lines, made safe, so
// that no name can add code to the kernel.
#include "shading/materials/brdfglossy/BRDFGlossy.h"

#include "platform/core/ShaderSource.h"
#include "shading/materials/framework/RTMaterialLines.h"
#include "textures/framework/RTDescription.h"

#include <cstdio>
#include <cstring>

namespace TUtils {

namespace {

constexpr const char* rtOutputFloat = "float";

// The writer of one plug-in: `ward` selects the Ward lobe's lines.
template <class P>
class Writer : RTMaterialWriter {
public:
  Writer(P& m, const char* type, bool ward, ShaderSource& source, OCLData* extra)
      : RTMaterialWriter(m, source, extra), m(m), type(type), ward(ward) {
    std::snprintf(reflectionVar, sizeof reflectionVar, "reflectionColor_%u", id);
    std::snprintf(transparencyVar, sizeof transparencyVar, "transparencyColor_%u", id);
    std::snprintf(hilightVar, sizeof hilightVar, "hilightGlossiness_%u", id);
    std::snprintf(reflectVar, sizeof reflectVar, "reflectGlossiness_%u", id);
  }

  int descriptor() {
    if (ward) {
      reflectionAndTransparency();
      rtDescribedFloat(src, extra, "reflection_glossiness", m.reflectionGlossiness_tex, m.reflectionGlossiness);
      switches();
      linef("reflection_maxdepth %i", m.trace_depth);
      linef("brdf_type %i", 2);
      rtDescribedFloat(src, extra, "hilight_glossiness", m.hilightGlossiness_tex, m.hilightGlossiness);
      return 1;
    }
    switches();
    linef("brdf_type %i", 1);
    blendedGlossiness("hilight_glossiness", m.hilightGlossiness_tex, m.hilightGlossiness_tex_mult,
                      m.hilightGlossiness);
    blendedGlossiness("reflection_glossiness", m.reflectionGlossiness_tex, m.reflectionGlossiness_tex_mult,
                      m.reflectionGlossiness);
    reflectionAndTransparency();
    linef("reflection_maxdepth %i", m.trace_depth);
    return 1;
  }

  int fragment(const char* what, const char* result, const char* mode) {
    if (!std::strcmp(what, "initBRDF")) return initBRDF(mode);
    if (!std::strcmp(what, "evalBRDF")) return ward ? evalWard(result) : evalBlinn(result);
    if (!std::strcmp(what, "traceForward")) return ward ? traceWard(result) : traceBlinn(result);
    // Both colours follow the transparency: the reflection is its complement.
    if (!std::strcmp(what, "getReflectionColor"))
      return rtInputColor(src, extra, type, id, what, m.transparency_tex, Color(1, 1, 1) - m.transparency, result,
                          true)
                 ? 1
                 : 0;
    if (!std::strcmp(what, "getTransparencyColor"))
      return rtInputColor(src, extra, type, id, what, m.transparency_tex, m.transparency, result) ? 1 : 0;
    return 0;
  }

private:
  void switches() {
    linef("lock_glossiness %i", 0);
    linef("affect_shadows %i", 0);
    linef("double_sided %i", 0);
    linef("reflect_on_backside %i", 0);
    linef("clamp_colors %i", 1);
  }
  void reflectionAndTransparency() {
    line("reflection");
    linef("color %f %f %f", m.color.r, m.color.g, m.color.b);
    line("transparency");
    rtDescribedColor(src, extra, m.transparency_tex, m.transparency_tex_mult, m.transparency);
    if (!m.back_side) rtOneSidedBlock(src);
  }
  // The label, a described texture blended by its multiplier, and the plain
  // value always.
  void blendedGlossiness(const char* label, TextureFloatInterface* t, float mult, float g) {
    line(label);
    if (RTTexInterface* rt = t ? rtPartOf(t) : nullptr) {
      rt->getRTTexInterfaceSource(t, rtOutputFloat, "", rtTargetMaterialDescriptor, src, extra);
      linef("bitmap_mult %f", mult);
      line("blendColor");
    }
    linef("float_value %f", g);
  }

  // `var` = the glossiness (texture or constant), then made an exponent.
  void glossinessExponent(const char* var, TextureFloatInterface* t, float g, const char* mode) {
    if (t) {
      if (RTTexInterface* rt = rtPartOf(t)) {
        src.indent();
        rt->getRTTexInterfaceSource(t, rtOutputFloat, var, mode, src, extra);
        src.deindent();
      }
    } else {
      linef("%s = %f;", var, g);
    }
  }

  int initBRDF(const char* mode) {
    rtInitColors(src, extra, m, mode, type, id, name, "getReflectionColor", reflectionVar, rtBlackColorInit,
                 ward ? nullptr : transparencyVar);
    linef("float %s=-1.0f;", hilightVar);
    linef("float %s=-1.0f;", reflectVar);
    glossinessExponent(reflectVar, m.reflectionGlossiness_tex, m.reflectionGlossiness, mode);
    linef("if (%s>1.0f-1e-6f) %s = -1.0f;", reflectVar, reflectVar);
    line("else {");
    linef("  %s=(1.0f/pow(1.0f-%s, 3.5f)-1.0f);", reflectVar, reflectVar);
    line("}");
    glossinessExponent(hilightVar, m.hilightGlossiness_tex, m.hilightGlossiness, mode);
    linef("if (%s>1.0f-1e-6f) %s=-1.0f;", hilightVar, hilightVar);
    line("else {");
    linef("  %s=(1.0f/pow(1.0f-%s, 3.5f)-1.0f);", hilightVar, hilightVar);
    line("}");
    return 1;
  }

  void evalHead() {
    linef("//%s::evalBRDF()", type);
    linef("// Eval BRDF for plugin %s", name.c_str());
    rtHighlightTest(src, id, hilightVar, !ward);
  }

  int evalBlinn(const char* result) {
    evalHead();
    rtBlinnHighlight(src, hilightVar, reflectionVar, result);
    line("  }");
    line("}");
    linef("lightAmount = %s*lightAmount;", transparencyVar);
    return 1;
  }

  int evalWard(const char* result) {
    evalHead();
    rtWardHighlight(src, id, hilightVar, reflectionVar, result);
    line("  }");
    line("}");
    linef("lightAmount = (float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - %s;", reflectionVar);
    return 1;
  }

  // The depth test, the back side turned, the mirror direction or the
  // sampling frame (both lobes): the lines up to the lobe's own sampling.
  void traceOpening(const char* result) {
    rtReflectionOpening(src, id, result);
    rtGlossyDirectionStart(src, id, reflectVar);
    line("    Matrix33 nm;");
    linef("    makeNormalMatrixM(normal_%u, &nm, rayState->rayHitEdge1);", id);
  }

  // Reflects with the probability 1 - mean transparency, else passes
  // through; ends one level deeper than it began, as the engine expects.
  int traceBlinn(const char* result) {
    linef("//%s::traceForward()", type);
    linef("// Generate rays for plugin %s", name.c_str());
    line("{");
    src.indent();
    line("reflectCaustics=1;");
    rtReflectionChoice(src, transparencyVar);
    traceOpening(result);
    rtBlinnSampling(src, reflectVar);
    line("  }");
    rtSpawnReflection(src, id, result);
    rtReflectionClosing(src, reflectionVar, result);
    linef("    rayState->rayMultResult *= ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s)/(1.0f-transpProbR);", reflectionVar);
    linef("  %s=2;", result);
    line("}");
    line("}");
    return 1;
  }

  // Always reflects (no transparency split); ends one level deeper.
  int traceWard(const char* result) {
    linef("//%s::traceForward()", type);
    linef("// Generate rays for plugin %s", name.c_str());
    line("{");
    src.indent();
    line("float maxR=1.0f;");
    line("float componentsSum = maxR;");
    rtComponentsScale(src);
    line("{");
    traceOpening(result);
    rtWardSampling(src, id, reflectVar);
    line("  }");
    rtSpawnReflection(src, id, result);
    linef("    rayState->rayMultResult *= %s/maxR;", reflectionVar);
    line("    rayState->rayMiscParams3.y=probRaySqr;");
    linef("    %s=1;", result);
    line("  }");
    src.deindent();
    line("  }");
    line("}");
    line("}");
    return 1;
  }

  P& m;
  const char* type;
  const bool ward;
  char reflectionVar[40], transparencyVar[40], hilightVar[40], reflectVar[40];
};

template <class P>
int writeGlossyRTSource(P& m, const char* type, bool ward, const char* what, const char* resultName,
                        const char* mode, ShaderSource& source, OCLData* extra) {
  Writer<P> w(m, type, ward, source, extra);
  return rtWriteSource(w, what, resultName, mode);
}

}  // namespace

int BRDFBlinn::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                             OCLData* extra) {
  return writeGlossyRTSource(*this, "BRDFBlinn", false, what, resultName, mode, source, extra);
}

int BRDFWard::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                            OCLData* extra) {
  return writeGlossyRTSource(*this, "BRDFWard", true, what, resultName, mode, source, extra);
}

}  // namespace TUtils
