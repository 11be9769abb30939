// The glass BRDFs for the core's real-time renderer: the description text of
// both, and the OpenCL fragments of clear glass for the engine's shading
// kernel. Generated names carry only the plug-in id (printed unsigned); the
// plug-in's name goes only into comment lines, made safe, so that no name
// can add code to the kernel.
#include "framework/base/TeskPlugin.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "shading/materials/brdfglass/BRDFGlass.h"
#include "shading/materials/framework/RTMaterialLines.h"
#include "textures/framework/RTDescription.h"

#include <cstdio>
#include <cstring>

namespace TUtils {

namespace {

constexpr const char* rtOutputFloat = "float";

// The description text of either glass, `G` its plug-in class.
template <class G>
class DescriptorWriter : protected RTMaterialWriter {
public:
  DescriptorWriter(G& m, ShaderSource& source, OCLData* extra) : RTMaterialWriter(m, source, extra), m(m) {}

protected:
  // The texture's `output` description, its multiplier and "blendColor";
  // nothing for a texture without a real-time part.
  void describedTexture(PluginInterface* texture, const char* output, float mult) {
    RTTexInterface* rt = texture ? rtPartOf(texture) : nullptr;
    if (!rt) return;
    rt->getRTTexInterfaceSource(texture, output, "", rtTargetMaterialDescriptor, src, extra);
    linef("bitmap_mult %f", mult);
    line("blendColor");
  }
  // "refraction" and "transparency" with their colours: the colour line of
  // the refraction is 1 - transparency, whatever the colour.
  void colors() {
    const Color& t = m.transparency;
    line("refraction");
    describedTexture(m.color_tex, rtOutputColor, m.color_tex_mult);
    linef("color_value %f %f %f", 1 - t.r, 1 - t.g, 1 - t.b);
    line("transparency");
    describedTexture(m.transparency_tex, rtOutputColor, m.transparency_tex_mult);
    linef("color_value %f %f %f", t.r, t.g, t.b);
  }
  void switches() {
    linef("lock_glossiness %i", 1);
    linef("affect_shadows %i", m.affect_shadows);
    linef("double_sided %i", 0);
    linef("reflect_on_backside %i", 0);
    linef("clamp_colors %i", 1);
  }
  void iorAndExitColor() {
    linef("refraction_ior\nfloat %f", m.ior);
    if (!m.refract_exit_color || !m.exit_color_on) return;
    line("refraction_exitcolor");
    if (RTTexInterface* rt = rtPartOf(m.refract_exit_color))
      rt->getRTTexInterfaceSource(m.refract_exit_color, rtOutputColor, "", rtTargetMaterialDescriptor, src, extra);
  }

  G& m;
};

class GlassWriter : DescriptorWriter<BRDFGlass> {
public:
  GlassWriter(BRDFGlass& m, ShaderSource& source, OCLData* extra) : DescriptorWriter(m, source, extra) {
    std::snprintf(transparencyVar, sizeof transparencyVar, "transparencyColor_%u", id);
    std::snprintf(refractionVar, sizeof refractionVar, "refractionColor_%u", id);
    std::snprintf(iorVar, sizeof iorVar, "ior_%u", id);
  }

  int descriptor() {
    colors();
    switches();
    linef("refraction_maxdepth %i", m.trace_depth);
    iorAndExitColor();
    return 1;
  }

  int fragment(const char* what, const char* result, const char* mode) {
    if (!std::strcmp(what, "initBRDF")) return initBRDF(mode);
    if (!std::strcmp(what, "getRefractionIOR")) {
      linef("%s=%ff;", result, m.ior);
      return 1;
    }
    if (!std::strcmp(what, "evalBRDF")) {
      line("//BRDFGlass::evalBRDF()");
      linef("lightAmount = %s*lightAmount;", transparencyVar);
      return 1;
    }
    if (!std::strcmp(what, "traceForward")) return traceForward(result);
    if (!std::strcmp(what, "getRefractionColor"))
      return rtInputColor(src, extra, "BRDFGlass", id, what, m.color_tex, m.color, result) ? 1 : 0;
    if (!std::strcmp(what, "getTransparencyColor"))
      return rtInputColor(src, extra, "BRDFGlass", id, what, m.transparency_tex, m.transparency, result) ? 1 : 0;
    return 0;
  }

private:
  // The colours and the refracted direction; a colour request that fails
  // leaves its variable at its start value (black, ior 1.6).
  int initBRDF(const char* mode) {
    line("//BRDFGlass::initBRDF()");
    linef("// Initialize BRDF for plugin %s", name.c_str());
    linef("float4 %s%s", refractionVar, rtBlackColorInit);
    linef("float4 %s%s", transparencyVar, rtBlackColorInit);
    linef("float4 refractNormal_%u;", id);
    linef("float %s=1.6f;", iorVar);
    linef("float4 refractDir_%u;", id);
    m.writeRTSource("getRefractionIOR", iorVar, mode, src, extra);
    m.writeRTSource("getRefractionColor", refractionVar, mode, src, extra);
    m.writeRTSource("getTransparencyColor", transparencyVar, mode, src, extra);
    rtNormalPreamble(src, id, refractionVar);
    linef("%s = %s * ((float4)(1.f,1.f,1.f,0.f) - %s);", refractionVar, refractionVar, transparencyVar);
    linef("int internalReflection_%u=false;", id);
    linef("float fresnelCoeff_%u=1.0f;", id);
    linef("if (hasRefraction_%u) {", id);
    linef("  refractDir_%u=getRefractDir(viewDir, normal_%u, %s, &internalReflection_%u);", id, id, iorVar, id);
    line("} else {");
    linef("  internalReflection_%u=false;", id);
    linef("  refractDir_%u=-normal_%u;", id, id);
    line("}");
    line("refractCaustics=1;");
    return 1;
  }

  // Refracts with the probability 1 - mean transparency (none for GI paths
  // without refractive caustics), else lets the ray through.
  int traceForward(const char* result) {
    const char* t = transparencyVar;
    line("//BRDFGlass::traceForward()");
    linef("// Generate rays for plugin %s", name.c_str());
    line("{");
    src.indent();
    linef("float transpProbT = (%s.x + %s.y + %s.z) / 3.0f;", t, t, t);
    line("transpProbT = 1.0f - transpProbT;");
    line("if (RAY_STATE_GET_FLAG(RT_PATH_GI)!=0) {");
    line("  if (!refractCaustics) transpProbT=0.0f;");
    line("}");
    line("float t = RAY_STATE_PATH_CHOOSER;");
    line("if( t < (transpProbT) )");
    line("{");
    line("  if (RAY_STATE_DEPTH>=renderData->numBounces) {");
    linef("    %s=false;", result);
    line("  } else {");
    linef("    makeSpawnedRay(rayState, RT_REFRACTION | RT_PATH_REFRACTION | RT_SHADED_PER_ITER, refractDir_%u, 0.0f, "
          "1e18f);",
          id);
    line("    RAY_STATE_DEPTH+=1.0f;");
    linef("    rayState->rayMultResult *= %s/transpProbT;", refractionVar);
    line("    RAY_STATE_PATH_CHOOSER=(t)/transpProbT;");
    if (m.paramList && !affectsShadowsNow()) line("    rayState->rayMiscParams3.y=1e18f;");
    linef("    %s=1;", result);
    line("  }");
    line("}");
    line("else {");
    line("    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbT) / (1.0f-transpProbT);");
    linef("    rayState->rayMultResult *= ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s) * (1.0f/(1.0f-transpProbT));",
          refractionVar);
    linef("  %s=2;", result);
    line("}");
    src.deindent();
    line("}");
    return 1;
  }

  // affect_shadows as the parameter list holds it now (its default when the
  // scene gave none), not the member bound at the last frame.
  bool affectsShadowsNow() const {
    const TeskPluginParameter* p = m.paramList->getParam("affect_shadows");
    return p && p->getBool() != 0;
  }

  char transparencyVar[32], refractionVar[32], iorVar[32];
};

class GlossyWriter : DescriptorWriter<BRDFGlassGlossy> {
public:
  using DescriptorWriter::DescriptorWriter;

  int descriptor() {
    colors();
    line("refraction_glossiness");
    describedTexture(m.glossiness_tex, rtOutputFloat, m.glossiness_tex_mult);
    linef("float_value %f", m.glossiness);
    switches();
    iorAndExitColor();
    return 1;
  }
  int fragment(const char*, const char*, const char*) { return 0; }
};

}  // namespace

int BRDFGlass::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                             OCLData* extra) {
  GlassWriter w(*this, source, extra);
  return rtWriteSource(w, what, resultName, mode);
}

int BRDFGlassGlossy::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                                   OCLData* extra) {
  GlossyWriter w(*this, source, extra);
  return rtWriteSource(w, what, resultName, mode);
}

}  // namespace TUtils
