// The standard material for the core's real-time renderer: its description
// text ("MaterialDescriptor") and the eight OpenCL fragments the engine's
// shading kernel is built from. The generated names carry the plug-in id
// (printed unsigned: ids from 2^31 on stay valid identifiers), and the
// plug-in's name only ever goes into a comment, with line breaks, other
// control characters and backslashes replaced, so that no name can add code
// to the kernel or swallow the line after it.
#include "shading/stdmtl/BRDFTeskMtl.h"

#include "platform/core/ShaderSource.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/framework/RTMaterialLines.h"
#include "textures/framework/RTDescription.h"

#include <cstring>
#include <string>

namespace TUtils {

namespace {

// Turns the material's current parameters into text for a GPU renderer: a keyword list or one
// named piece of OpenCL per call. writeRTSource builds a short-lived Writer, which appends to the
// caller's source and returns 0 when it had nothing to write. Described textures write their own
// code, while the refraction colour, its index and the switches are evaluated now and baked in as
// constants. The kernel pieces share variables named by plug-in id: initBRDF declares and settles
// them, and evalBRDF, traceForward and the transparency piece read them, so its text has to come
// first in the kernel.
constexpr const char* rtFloat = "float";
constexpr const char* rtColor = "color";

// Words of a fragment's local names ("diffuseColor_%u").
struct LocalNames {
  // The longest prefix, "reflectGlossiness_", has 18 characters; with up to 10 digits of a 32-bit
  // id and the terminator that makes 29 of 32 bytes. A longer name would be cut and could lose
  // digits of the id.
  char diffuse[32], reflection[32], refraction[32], ior[32], hilight[32], reflectGloss[32], fresnelIor[32];
  explicit LocalNames(unsigned id) {
    std::snprintf(diffuse, sizeof diffuse, "diffuseColor_%u", id);
    std::snprintf(reflection, sizeof reflection, "reflectionColor_%u", id);
    std::snprintf(refraction, sizeof refraction, "refractionColor_%u", id);
    std::snprintf(ior, sizeof ior, "ior_%u", id);
    std::snprintf(hilight, sizeof hilight, "hilightGlossiness_%u", id);
    std::snprintf(reflectGloss, sizeof reflectGloss, "reflectGlossiness_%u", id);
    std::snprintf(fresnelIor, sizeof fresnelIor, "fresnelIOR_%u", id);
  }
};

// Keeps references and borrowed pointers to the material, the output and the mode string, so it
// must not outlive the call that builds it. Nothing here is written back to the material.
class Writer {
public:
  Writer(BRDFTeskMtl& m, ShaderSource& source, OCLData* extra, const char* mode)
      : m(m), src(source), extra(extra), mode(mode), id(PluginInterface::getPluginId(&m.rtPart)),
        name(commentSafe(m.getPluginName())) {}

  int descriptor();
  int fragment(const char* what, const char* result);

private:
  // The texture's real-time part, when the parameter holds a described texture.
  static RTTexInterface* described(PluginInterface* texture) { return rtPartOf(texture); }
  void texture(PluginInterface* t, const char* type, const char* result, const char* texMode) {
    RTTexInterface* rt = described(t);
    if (rt) rt->getRTTexInterfaceSource(t, type, result, texMode, src, extra);
  }
  // The word, then the texture's description, when the parameter holds a described texture.
  void describedParam(const char* word, PluginInterface* t, const char* type) {
    // Tested before the word goes out, so that no keyword is left standing without a description
    // behind it.
    if (!described(t)) return;
    line(word);
    texture(t, type, "", rtTargetMaterialDescriptor);
  }
  // "indent, its source as `type` for `result`, unindent".
  void indented(PluginInterface* t, const char* type, const char* result, const char* texMode) {
    src.indent();
    texture(t, type, result, texMode);
    src.deindent();
  }
  void line(const char* text) {
    src.append(text);
    src.append("\n");
  }
  // printf of one line.
  template <typename... A>
  void linef(const char* format, A... args) {
    src.printf(format, args...);
    src.append("\n");
  }

  int diffuseColor(const char* result, const char* texMode);
  int reflectionColor(const char* result, const char* texMode);
  int refractionColor(const char* result);
  int refractionIor(const char* result);
  int transparencyColor(const char* result);
  int initBRDF(const char* result);
  int evalBRDF(const char* result);
  int traceForward(const char* result);
  void glossinessBlock(PluginInterface* t, const char* var, const char* assign);

  BRDFTeskMtl& m;
  ShaderSource& src;
  OCLData* extra;
  const char* mode;
  const unsigned id;
  const std::string name;
};

int Writer::descriptor() {
  if (described(m.opacity)) {
    describedParam("opacity", m.opacity, rtFloat);
    writeRTSubtex(src);
    writeRTBitmap(src, rtSlotIntensityOutput);
  }
  describedParam("diffuse", m.diffuse, rtColor);
  describedParam("emission", m.selfIllumination, rtColor);
  describedParam("reflection", m.reflect, rtColor);
  describedParam("refraction", m.refract, rtColor);
  line("transparency");
  line("color 0.0 0.0 0.0");
  describedParam("reflection_glossiness", m.reflectGlossiness, rtFloat);
  describedParam("refraction_glossiness", m.refractGlossiness, rtFloat);
  linef("lock_glossiness %i", m.hilightGlossinessLock);
  linef("affect_shadows %i", m.refractAffectShadows);
  linef("double_sided %i", m.optionDoubleSided);
  linef("reflect_on_backside %i", m.optionReflectOnBack);
  linef("clamp_colors %i", m.clampColors);
  linef("brdf_type %i", m.brdfType);
  linef("fix_dark_edges %i", m.optionFixDarkEdges);
  linef("treat_glossy_as_diffuse %i", m.optionGlossyRaysAsGi);
  linef("emission_no_gi %i", m.selfIlluminationGi ? 0 : 1);
  // Written even when no description follows, unlike the keywords that go through describedParam.
  // With the lock on, the reflection glossiness replaces the highlight's own, just as initBRDF
  // arranges it in the kernel.
  line("hilight_glossiness");
  PluginInterface* hilight = m.hilightGlossinessLock ? m.reflectGlossiness : m.hilightGlossiness;
  if (described(hilight)) texture(hilight, rtFloat, "", rtTargetMaterialDescriptor);
  linef("reflection_fresnel %i", m.fresnel);
  describedParam("reflection_ior", m.fresnelIor, rtFloat);
  describedParam("refraction_ior", m.refractIor, rtFloat);
  linef("reflection_maxdepth %i", m.reflectDepth);
  linef("refraction_maxdepth %i", m.refractDepth);
  if (m.refractExitColorOn) {
    line("refraction_exitcolor");
    linef("color %f %f %f", m.refractExitColor.r, m.refractExitColor.g, m.refractExitColor.b);
  }
  if (m.fogOn) {
    line("fog");
    linef("color %f %f %f", m.fogColor.r, m.fogColor.g, m.fogColor.b);
  }
  return 1;
}

int Writer::diffuseColor(const char* result, const char* texMode) {
  // Returning before anything is written leaves the caller's default in place; in initBRDF that is
  // the 0.5 grey diffuseColor is declared with.
  if (!described(m.diffuse)) return 0;
  linef("// BRDFTeskMtl %u: BEGIN \"getDiffuseColor\"", id);
  indented(m.diffuse, rtColor, result, texMode);
  linef("// BRDFTeskMtl %u: END \"getDiffuseColor\"", id);
  return 1;
}

int Writer::reflectionColor(const char* result, const char* texMode) {
  if (!described(m.reflect)) return 0;
  indented(m.reflect, rtColor, result, texMode);
  return 1;
}

int Writer::refractionColor(const char* result) {
  // The colour is evaluated once, with an empty shading context, so a texture that varies over the
  // surface reaches the kernel as a single value. Without a refraction parameter it is black.
  EmptyShadingContext empty;
  const Color c = m.refract ? m.refract->getTexColor(empty).color : Color(0.0f);
  linef("%s = (float4)(%ff, %ff, %ff, 0.0f );", result, c.r, c.g, c.b);
  return 1;
}

int Writer::refractionIor(const char* result) {
  EmptyShadingContext empty;
  const float ior = m.refractIor ? m.refractIor->getTexFloat(empty) : m.constIor;
  linef("%s=%ff;", result, ior);
  return 1;
}

int Writer::transparencyColor(const char* result) {
  // The refraction colour read here is the one initBRDF has already reduced by the reflection's
  // share, and its name exists only where initBRDF's variables are in scope. With the switch off,
  // the transparency is zero.
  if (m.refractAffectShadows)
    linef("%s=refractionColor_%u;", result, id);
  else
    linef("%s=(float4) (0.0f, 0.0f, 0.0f, 0.0f);", result);
  return 1;
}

// The glossiness of `t` into `var`, turned into the lobe's exponent (-1: a mirror).
void Writer::glossinessBlock(PluginInterface* t, const char* var, const char* assign) {
  // The raw glossiness goes into var and is then converted in place. Sending values above 1-1e-6
  // to -1 also keeps the division below away from a zero divisor.
  indented(t, rtFloat, var, mode);
  linef("if (%s>1.0f-1e-6f) %s%s-1.0f;", var, var, assign);
  line("else {");
  // Types 0 and 1 use 1/(1-g)^3.5-1, so g = 0 gives 0 and g = 0.9 about 3161. Other types use
  // (1-g)^2, where g = 0.9 gives 0.01. The evaluation and sampling code picked by brdfType must
  // expect the same scale.
  if (m.brdfType == 0 || m.brdfType == 1)
    linef("  %s=(1.0f/pow(1.0f-%s, 3.5f)-1.0f);", var, var);
  else
    linef("  %s=(1.0f-%s)*(1.0f-%s);", var, var, var);
  line("}");
}

int Writer::initBRDF(const char* result) {
  const LocalNames n(id);
  const unsigned i = id;
  linef("// Initialize BRDF for plugin %s", name.c_str());
  linef("float4 diffuseColor_%u=(float4)(0.5f, 0.5f, 0.5f, 0.0f);", i);
  linef("float4 reflectionColor_%u = (float4)(0.f,0.f,0.f,0.f);", i);
  linef("float4 refractionColor_%u = (float4)(0.f,0.f,0.f,0.f);", i);
  linef("float traceReflection_%u = 1.0f; // TODO: set from the material properties", i);
  linef("float4 refractNormal_%u;", i);
  linef("float ior_%u=1.6f;", i);
  refractionIor(n.ior);
  // The Fresnel index starts as a copy of the refraction index, which must therefore be assigned
  // first; its own texture replaces it only when the two are unlocked.
  linef("float %s = ior_%u;", n.fresnelIor, i);
  if (!m.fresnelIorLock && described(m.fresnelIor)) indented(m.fresnelIor, rtFloat, n.fresnelIor, "OCL");
  diffuseColor(n.diffuse, mode);
  reflectionColor(n.reflection, mode);
  refractionColor(n.refraction);
  line("if (renderData->linearWorkflow) {");
  line("  float gamma=2.2f;");
  for (const char* c : {n.diffuse, n.reflection, n.refraction}) linef("  pow_color(&%s, gamma);", c);
  line("}");
  if (m.clampColors) {
    line("  {");
    // On GI rays the limit is 0.95 instead of 1, so light between white surfaces dies out: ten
    // bounces at the limit leave about 0.6 of it.
    line("    float fmax=checkRayFlag(rayState, RT_GI)? 0.95f : 1.0f;");
    for (const char* c : {n.diffuse, n.reflection, n.refraction}) linef("    clamp_color(&%s, fmax);", c);
    line("  }");
  }
  linef("int backSide_%u=backSide;", i);
  linef("int hasRefraction_%u=max(refractionColor_%u.x, max(refractionColor_%u.y, refractionColor_%u.z))>1e-6f;", i, i,
        i, i);
  // A refractive material is not treated as double-sided, because its normal must keep telling
  // entering rays from leaving ones.
  linef("int doubleSided_%u=(%i && !hasRefraction_%u);", i, m.optionDoubleSided, i);
  linef("int realBack_%u=backSide_%u;", i, i);
  linef("int flipNormal_%u=(backSide_%u && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_%u));", i, i, i);
  linef("float nrmMult_%u=(flipNormal_%u? -1.0f : 1.0f);", i, i);
  linef("float4 normal_%u=nrmMult_%u*normal;", i, i);
  linef("float4 gnormal_%u=nrmMult_%u*rayState->rayHitGeomNormal;", i, i);
  // A flipped hit counts as a front hit from here on, so the reflect-on-back test below does not
  // remove its reflection. realBack still holds the side that was struck.
  linef("if (flipNormal_%u) backSide_%u=!backSide_%u;", i, i, i);
  linef("float hilightGlossiness_%u=-1.0f;", i);
  linef("float reflectGlossiness_%u=-1.0f;", i);
  if (described(m.reflectGlossiness)) glossinessBlock(m.reflectGlossiness, n.reflectGloss, " = ");
  if (m.hilightGlossinessLock)
    linef("hilightGlossiness_%u=reflectGlossiness_%u;", i, i);
  else if (described(m.hilightGlossiness))
    glossinessBlock(m.hilightGlossiness, n.hilight, "=");
  linef("float4 refractDir_%u;", i);
  linef("int internalReflection_%u=false;", i);
  linef("float fresnelCoeff_%u=1.0f;", i);
  // Fresnel needs the refraction direction too, so it is computed for opaque materials as well
  // when Fresnel is on.
  linef("if (hasRefraction_%u || %i!=0) {", i, m.fresnel);
  linef("  refractDir_%u=getRefractDir(viewDir, normal_%u, ior_%u, &internalReflection_%u);", i, i, i, i);
  line("} else {");
  linef("  internalReflection_%u=false;", i);
  linef("  refractDir_%u=-normal_%u;", i, i);
  line("}");
  // Under total internal reflection the light that would have refracted is reflected: its colour
  // moves to the reflection, which becomes a mirror, and fresnelCoeff keeps its initial 1.
  linef("if (internalReflection_%u) {", i);
  linef("  reflectionColor_%u=refractionColor_%u;", i, i);
  linef("  refractionColor_%u=(float4)(0.0f, 0.0f, 0.0f, 0.0f);", i);
  linef("  reflectGlossiness_%u=-1.0f;", i);
  linef("  hilightGlossiness_%u=-1.0f;", i);
  line("} else {");
  linef("  if (backSide_%u && %i==0) fresnelCoeff_%u=0.0f;", i, m.optionReflectOnBack, i);
  linef("  else if (%i) {", m.fresnel);
  linef("    fresnelCoeff_%u=getFresnel(viewDir, normal_%u, refractDir_%u, %s);", i, i, i, n.fresnelIor);
  line("  }");
  line("}");
  // Light is shared out from the top layer down, so these steps cannot be reordered. Reflection
  // 0.2, refraction 0.5 and diffuse 0.5 end as 0.2, 0.5*0.8 = 0.4 and 0.5*(1-0.2-0.4) = 0.2. With
  // components between 0 and 1 no factor turns negative and the sum stays within 1.
  linef("reflectionColor_%u*=fresnelCoeff_%u;", i, i);
  linef("float4 ones_%u=(float4)(1.f,1.f,1.f,0.f);", i);
  linef("refractionColor_%u *= (ones_%u-reflectionColor_%u);", i, i, i);
  linef("diffuseColor_%u *= (ones_%u-reflectionColor_%u-refractionColor_%u);", i, i, i, i);
  (void)result;
  return 1;
}

int Writer::evalBRDF(const char* r) {
  const LocalNames n(id);
  const unsigned i = id;
  linef("// Eval BRDF for plugin %s", name.c_str());
  rtDiffuseLobe(src, i, n.diffuse, r);
  line("}");
  rtHighlightTest(src, i, n.hilight, false);
  if (m.brdfType == 0) {
    linef("  float4 reflectDir=viewDir-2.0f*normal_%u*dot(normal_%u, viewDir);", i, i);
    line("  float cs=dot(reflectDir, lightDir);");
    line("  if (cs>1e-6f) {");
    // A Phong lobe, cs^n*(n+1), weighted against light sampling by the power heuristic. The square
    // is taken before k is weighted: k = 10 with probLightSqr = 100 gives a weight of 0.5, so k
    // becomes 5 and the factor added is 2.5.
    linef("    float k=pow(cs, hilightGlossiness_%u)*(hilightGlossiness_%u+1.0f);", i, i);
    line("    float probReflectionSqr=k*k;");
    line("    k*=probLightSqr/(probReflectionSqr+probLightSqr);");
    linef("    %s+=reflectionColor_%u*(k*0.5f)*lightAmount;", r, i);
  } else if (m.brdfType == 1) {
    rtBlinnHighlight(src, n.hilight, n.reflection, r);
  } else {
    rtWardHighlight(src, i, n.hilight, n.reflection, r);
  }
  // These closing braces serve all three branches. The first one ends the cs test of type 0, so
  // the Blinn and Ward helpers must also leave one block open.
  line("  }");
  line("}");
  line("lightAmount=(float4)(0.0f, 0.0f, 0.0f, 0.0f);");
  return 1;
}

// Continues the path with at most one ray. The strongest channel of each layer sets its chance,
// and t picks the interval it falls in: with chances 0.2, 0.3 and 0.5, t = 0.35 selects
// refraction. Dividing the chosen colour by its chance keeps the average over many paths right. A
// t beyond the summed chances, or a reached bounce limit, sets the result to false.
int Writer::traceForward(const char* r) {
  const LocalNames n(id);
  const unsigned i = id;
  linef("// Generate rays for plugin %s", name.c_str());
  line("{");
  src.indent();
  line("float maxD=1.0f;");
  line("float maxR=1.0f;");
  line("float maxT=1.0f;");
  linef("maxR = max(reflectionColor_%u.x, max(reflectionColor_%u.y, reflectionColor_%u.z));", i, i, i);
  linef("maxT = max(refractionColor_%u.x, max(refractionColor_%u.y, refractionColor_%u.z));", i, i, i);
  linef("maxD = max(diffuseColor_%u.x, max(diffuseColor_%u.y, diffuseColor_%u.z));", i, i, i);
  line("if (RAY_STATE_GET_FLAG(RT_PATH_GI)!=0) {");
  line("  if (!reflectCaustics) maxR=0.0f;");
  line("  if (!refractCaustics) maxT=0.0f;");
  line("}");
  line("float componentsSum = maxR+maxT+maxD; // max(R+T+G, 1.0f);");
  rtComponentsScale(src);
  line("maxR *= componentsLen;");
  line("maxT *= componentsLen;");
  line("maxD *= componentsLen;");
  line("float t = RAY_STATE_PATH_CHOOSER;");
  // Reflection.
  line("if( t < maxR )");
  line("{");
  rtReflectionOpening(src, i, r);
  rtGlossyDirectionStart(src, i, n.reflectGloss);
  if (m.brdfType == 0) {
    linef("    float4 rdir = getReflectDir(viewDir, normal_%u);", i);
    line("    Matrix33 nm;");
    line("    makeNormalMatrixM( normal, &nm, rayState->rayHitEdge1 );");
    linef("    float4 ndir=getSpecularDirEx(uv.x, uv.y, reflectGlossiness_%u, &probRaySqr);", i);
    line("    probRaySqr*=probRaySqr;");
    line("\treflectDir = matPostMultVec( &nm, ndir );");
  } else if (m.brdfType == 1) {
    line("    Matrix33 nm;");
    linef("    makeNormalMatrixM(normal_%u, &nm, rayState->rayHitEdge1);", i);
    rtBlinnSampling(src, n.reflectGloss);
  } else {
    line("    Matrix33 nm;");
    linef("    makeNormalMatrixM(normal_%u, &nm, rayState->rayHitEdge1);", i);
    rtWardSampling(src, i, n.reflectGloss);
  }
  line("  }");
  rtSpawnReflection(src, i, r);
  linef("    rayState->rayMultResult *= reflectionColor_%u/maxR;", i);
  // Stretches t back over 0 to 1 so that it can serve for the next choice: 0.05 with maxR = 0.2
  // becomes 0.25. The other branches subtract the start of their interval first.
  line("    RAY_STATE_PATH_CHOOSER/=maxR;");
  line("    rayState->rayMiscParams3.y=probRaySqr;");
  linef("    %s=1;", r);
  line("  }");
  src.deindent();
  line("  }");
  line("}");
  // Refraction.
  line("else if( t < (maxR+maxT) )");
  line("{");
  line("  if (RAY_STATE_DEPTH>=renderData->numBounces) {");
  linef("    %s=false;", r);
  line("  } else {");
  linef("    makeSpawnedRay(rayState, RT_REFRACTION | RT_PATH_REFRACTION | RT_SHADED_PER_ITER, refractDir_%u, 0.0f, "
        "1e18f);",
        i);
  line("    RAY_STATE_DEPTH+=1.0f;");
  linef("    rayState->rayMultResult *= refractionColor_%u/maxT;", i);
  line("    RAY_STATE_PATH_CHOOSER=(t-maxR)/maxT;");
  // The reflection branch stores its squared probability in this field, and the huge value stands
  // for a sharp direction. When refraction affects shadows the field is left alone, so the ray
  // carries the earlier value through the surface.
  if (!m.refractAffectShadows) line("    rayState->rayMiscParams3.y=1e18f;");
  linef("    %s=1;", r);
  line("  }");
  line("}");
  // Diffuse.
  line("else if( t < (maxR+maxT+maxD) )");
  line("{");
  line("  if (RAY_STATE_GI_DEPTH>=renderData->numGIBounces) {");
  linef("    %s=false;", r);
  line("  } else {");
  src.indent();
  rtDiffuseSpawn(src, i, r);
  linef("    rayState->rayMultResult *= diffuseColor_%u/maxD;", i);
  line("    RAY_STATE_PATH_CHOOSER=(t-maxR-maxT)/maxD;");
  linef("    %s=true;", r);
  line("  }");
  src.deindent();
  line("  }");
  line("}");
  line("else");
  line("{");
  linef("  %s=false;", r);
  line("}");
  src.deindent();
  line("}");
  return 1;
}

int Writer::fragment(const char* what, const char* result) {
  // A std::string cannot be built from a null pointer, hence the test first. Unknown names return
  // 0. Diffuse and reflection colours asked for by name are written for OpenCL whatever the mode,
  // while initBRDF passes the mode on.
  if (!what) return 0;
  const std::string w = what;
  if (w == "initBRDF") return initBRDF(result);
  if (w == "evalBRDF") return evalBRDF(result);
  if (w == "traceForward") return traceForward(result);
  if (w == "getDiffuseColor") return diffuseColor(result, rtTargetOCL);
  if (w == "getTransparencyColor") return transparencyColor(result);
  if (w == "getReflectionColor") return reflectionColor(result, rtTargetOCL);
  if (w == "getRefractionColor") return refractionColor(result);
  if (w == "getRefractionIOR") return refractionIor(result);
  return 0;
}

}  // namespace

PluginBase* BRDFTeskMtl::RTPart::getPlugin() { return static_cast<TeskPlugin*>(&mtl); }

int BRDFTeskMtl::RTPart::writeRTSource(const char* what, const char* resultName, const char* mode,
                                       ShaderSource& source, OCLData* extra) {
  // Null names become empty strings because the Writer prints them or hands them on. The
  // descriptor test uses the mode as given, and in that case what and resultName are ignored.
  Writer w(mtl, source, extra, mode ? mode : "");
  if (isRTTarget(mode, rtTargetMaterialDescriptor)) return w.descriptor();
  return w.fragment(what, resultName ? resultName : "");
}

}  // namespace TUtils
