// BRDFLayered for the core's real-time renderer: the material tree
// ("HierarchyDescriptor"), the description text ("MaterialDescriptor") with
// one coat layer per described layer, and the OpenCL fragments that chain
// the layers' own (initBRDF, getTransparencyColor, evalBRDF, traceForward).
// Generated names carry only the plug-in id, printed unsigned, so nested
// layered BRDFs keep theirs apart; the plug-in's name stands only in
// comments (commentSafe) and in the quoted dbgmtlname (escaped).
#include "shading/materials/brdflayered/BRDFLayered.h"

#include "platform/core/ShaderSource.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/framework/RTMaterialLines.h"
#include "textures/framework/RTDescription.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace TUtils {

namespace {

// The layer's real-time part: a list item that is not none and answers EXT_RTMTL.
RTMtlInterface* describedChild(PluginBase* p) { return rtMtlPartOf(p); }

// Lives for one writeRTSource call and keeps only references and the caller's mode pointer, so it
// must not outlive that call. Nothing is cached between calls: transpVar is rebuilt from the
// plug-in id each time, which is how separately requested fragments agree on the variable's name.
class Writer : RTMaterialWriter {
public:
  Writer(BRDFLayered& m, ShaderSource& source, OCLData* extra, const char* mode)
      : RTMaterialWriter(m, source, extra), m(m), mode(mode) {
    std::snprintf(transpVar, sizeof transpVar, "brdf_transpColor_%u", id);
  }

  int hierarchy(const char* what, const char* result) {
    std::vector<RTMtlInterface*> children;
    // Null children stay in the array, so its length and order match brdfs.
    for (int i = 0; i < m.brdfs.count(); i++) children.push_back(describedChild(m.brdfs[i]));
    rtWriteHierarchy(children.data(), int(children.size()), what, result, mode, src, extra);
    return 1;
  }

  int descriptor(const char* what, const char* result) {
    src.printf("dbgmtlname \"%s\"\n", rtQuotedText(m.getPluginName()).c_str());
    src.append("transparency\n");
    if (!textureColor(m.transparencyTex, "")) src.printf("color %f %f %f\n", m.transparency.r, m.transparency.g, m.transparency.b);
    for (int j = 0; j < m.brdfs.count(); j++) {
      RTMtlInterface* child = describedChild(m.brdfs[j]);
      if (!child) continue;
      src.append("<coatlayer_begin>\n");
      // Looked up by the position in brdfs, not by the number of coat layers written so far, so a
      // skipped layer does not shift the weights of those after it.
      TextureInterface* weight = size_t(j) < m.weights.size() ? m.weights[size_t(j)] : nullptr;
      if (weight && rtPartOf(weight)) {
        src.append("weight_map\n");
        textureColor(weight, "");
      } else {
        src.append("weight_map\ncolor -1.0 -1.0 -1.0\n");
      }
      child->writeRTSource(what, result, mode, src, extra);
      src.append("<coatlayer_end>\n");
    }
    return 1;
  }

  int fragment(const char* what, const char* result) {
    if (!std::strcmp(what, "initBRDF")) return initBRDF();
    if (!std::strcmp(what, "getTransparencyColor")) return transparencyColor(result);
    if (!std::strcmp(what, "evalBRDF")) return evalBRDF();
    if (!std::strcmp(what, "traceForward")) return traceForward(result);
    return 0;
  }

private:
  // Layer i's real-time part when it has a BSDF part too.
  RTMtlInterface* layerChild(int i) const {
    // Depends on the array frameBegin fills; outside the frame it is empty and every layer gives
    // null here.
    return size_t(i) < m.layers.size() && m.layers[size_t(i)] ? describedChild(m.brdfs[i]) : nullptr;
  }
  bool hasBSDF(int i) const { return size_t(i) < m.layers.size() && m.layers[size_t(i)]; }

  // The texture's "color" for `var` through the core's dispatch; false,
  // writing nothing, for a texture without a real-time part.
  bool textureColor(TextureInterface* texture, const char* var) {
    RTTexInterface* rt = rtPartOf(texture);
    return rt && rt->getRTTexInterfaceSource(texture, rtOutputColor, var, mode, src, extra);
  }

  int initBRDF() {
    src.printf("// Initialize BRDF for plugin %s\n", name.c_str());
    for (int i = 0; i < m.brdfs.count(); i++)
      if (RTMtlInterface* child = layerChild(i)) {
        src.indent(1);
        child->writeRTSource("initBRDF", "", mode, src, extra);
        src.deindent(1);
      }
    // Declared outside any braces so that the evalBRDF and traceForward fragments, which read it
    // by name, can see it when they follow in the same scope. It must come before
    // transparencyColor, which only assigns to it.
    src.printf("float4 %s=(float4) (0.f,0.f,0.f,1.f);\n", transpVar);
    return transparencyColor(transpVar);
  }

  int transparencyColor(const char* result) {
    const Color& t = m.transparency;
    src.printf("// Compute transparency for plugin %s\n", name.c_str());
    // The braces keep transpColor and transpTex local, so a nested layered BRDF can write the same
    // names without a clash.
    src.append("{\n");
    src.printf("float4 transpColor=(float4)(%f, %f, %f, 0.0f);\n", t.r, t.g, t.b);
    const float mult = m.transparencyTexMult;
    if (rtPartOf(m.transparencyTex) && mult != 0) {
      src.append("float4 transpTex=(float4)(0.0f, 0.0f, 0.0f, 0.0f);\n");
      src.indent(1);
      textureColor(m.transparencyTex, "transpTex");
      src.deindent(1);
      // A blend between the flat colour and the texture: with a multiplier of 0.25, a colour of
      // 0.2 and a texture value of 0.8 the result is 0.2 * 0.75 + 0.8 * 0.25 = 0.35. A multiplier
      // of 0 skips the texture code altogether.
      src.printf("transpColor=transpColor*(1.0f-%f)+transpTex*%f;\n", mult, mult);
    }
    src.printf("%s=transpColor;\n", result);
    src.append("}\n");
    return 1;
  }

  // Writes code that passes light down the stack through lightAmount. The transparent share is set
  // aside first, and lorig holds the rest. Each described layer starts from lorig, its code may
  // lower lightAmount, and what remains becomes lorig for the next layer. With light 1 and
  // transparency 0.25 the first layer gets 0.75; if the layers leave 0.3 of it, the final
  // lightAmount is 1 * 0.25 + 0.3 = 0.55.
  int evalBRDF() {
    src.printf("// BRDFLayered: Eval BRDF for plugin %s\n", name.c_str());
    src.append("{\n");
    src.printf("  float4 lightAmount_%u=lightAmount;\n", id);
    src.printf("  float4 lorig_%u=lightAmount*((float4)(1.0f, 1.0f, 1.0f, 1.0f)-%s);\n", id, transpVar);
    for (int k = 0; k < m.brdfs.count(); k++) {
      if (!hasBSDF(k)) continue;
      src.append("  {\n");
      // Names numbered by k alone can occur again inside a nested layered BRDF; the braces around
      // each layer make the inner ones separate variables.
      src.printf("    float4 localTransp_%d=(float4)(0.0f, 0.0f, 0.0f, 0.0f);\n", k);
      src.printf("    float4 borig_%u=lorig_%u*((float4)(1.0f, 1.0f, 1.0f, 1.0f)-localTransp_%d);\n", id, id, k);
      // A layer with a BSDF but no real-time part writes no evaluation code, so lorig reaches the
      // next layer unchanged.
      if (RTMtlInterface* child = layerChild(k)) {
        char contrib[32];
        std::snprintf(contrib, sizeof contrib, "brdfContrib_%d", k);
        src.printf("    float4 %s=(float4)(0.0f, 0.0f, 0.0f, 0.0f);\n", contrib);
        src.printf("    lightAmount=borig_%u;\n", id);
        src.indent(2);
        child->writeRTSource("evalBRDF", contrib, mode, src, extra);
        src.deindent(2);
        src.printf("    borig_%u=lightAmount;\n", id);
        src.printf("    lorig_%u=(lorig_%u*localTransp_%d)+borig_%u;\n", id, id, k, id);
        src.printf("    brdfContrib+=brdfContrib_%d;\n", k);
      }
      src.append("  }\n");
    }
    src.printf("  lightAmount=lightAmount_%u*%s+lorig_%u;\n", id, transpVar, id);
    src.append("}\n");
    return 1;
  }

  int traceForward(const char* result) {
    src.printf("// Generate rays for plugin %s\n", name.c_str());
    src.append("{\n");
    // The chance of passing straight through is the mean of the transparency's channels, and
    // dividing by it corrects the colour. For (0.2, 0.4, 0.6) the chance is 0.4 and the multiplier
    // on that branch (0.5, 1, 1.5). With a chance of 0 and t in [0, 1) this branch is never
    // entered, so nothing is divided by zero.
    src.printf("  float transpProb=(%s.x+%s.y+%s.z)/3.0f;\n", transpVar, transpVar, transpVar);
    src.append("  float t=RAY_STATE_PATH_CHOOSER;\n");
    src.append("  if (t<transpProb) {\n");
    src.append("    RAY_STATE_PATH_CHOOSER=t/transpProb;\n");
    src.printf("    rayState->rayMultResult*=%s/transpProb;\n", transpVar);
    // The same value layerChain tests for, so when this BRDF is itself a layer of another one, the
    // outer chain moves on to its next layer.
    src.printf("    %s=2;\n", result);
    src.append("  } else {\n");
    // Stretches the unused part of the number back to [0, 1) so the layers can choose with it
    // again: with a chance of 0.4, t = 0.7 becomes 0.3 / 0.6 = 0.5.
    src.append("    RAY_STATE_PATH_CHOOSER=(t-transpProb)/(1.0f-transpProb);\n");
    src.printf("    rayState->rayMultResult*=((float4)(1.0f, 1.0f, 1.0f, 1.0f)-%s)/(1.0f-transpProb);\n", transpVar);
    src.indent(2);
    layerChain(0, result);
    src.deindent(2);
    src.append("  }\n");
    src.append("}\n");
    return 1;
  }

  // The first layer from `s` on that has a BSDF traces; a layer that sets
  // `result` to 2 passes the path on to the next one; none left: 0.
  void layerChain(int s, const char* result) {
    int i = s;
    while (i < m.brdfs.count() && !hasBSDF(i)) i++;
    if (i >= m.brdfs.count()) {
      // Also reached when the last layer sets 2, so the 2 is replaced by 0 and does not leave the
      // chain.
      src.printf("%s=0;\n", result);
      return;
    }
    src.append("{\n");
    src.indent(1);
    if (RTMtlInterface* child = layerChild(i)) child->writeRTSource("traceForward", result, mode, src, extra);
    src.deindent(1);
    src.printf("  if (%s==2) {\n", result);
    src.indent(2);
    // The code for the later layers is nested inside this layer's if, one level deeper per layer
    // with a BSDF, so they run only when this one passes the path on.
    layerChain(i + 1, result);
    src.deindent(2);
    src.append("  }\n");
    src.append("}\n");
  }

  BRDFLayered& m;
  const char* mode;
  char transpVar[40];
};

}  // namespace

int BRDFLayered::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                               OCLData* extra) {
  // Stays alive for the whole call, including the children's writeRTSource calls below, so a layer
  // that leads back here ends with 0 instead of recursing without limit.
  const LayerNesting nesting;
  if (brdfs.count() == 0 || !mode || nesting.tooDeep()) return 0;
  Writer w(*this, source, extra, mode);
  const char* result = resultName ? resultName : "";
  if (!std::strcmp(mode, "HierarchyDescriptor")) return w.hierarchy(what, result);
  if (!std::strcmp(mode, rtMtlModeMaterialDescriptor)) return w.descriptor(what, result);
  // The two description modes above cover the whole material and are chosen by mode alone; only
  // here does what select a fragment, and it must not be null because fragment compares it with
  // strcmp.
  return what ? w.fragment(what, result) : 0;
}

}  // namespace TUtils
