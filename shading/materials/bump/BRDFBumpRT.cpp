// BRDFBump for the core's real-time renderer: its bump lines before the
// base's material description, and the OpenCL step "modifyNormal" that
// writes the change of the hit normal. The generated names carry only the
// plug-in id, printed unsigned, so that several bumps share one kernel and
// no name a scene gives can add code to it.
#include "shading/materials/bump/BRDFBump.h"

#include "platform/core/ShaderSource.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"

#include <cstdio>
#include <cstring>

namespace TUtils {

namespace {

// Null goes through as null, so callers treat an absent plug-in and one without a real-time part
// alike.
RTTexInterface* rtPartOfPlugin(PluginBase* p) {
  return p ? static_cast<RTTexInterface*>(p->getInterface(EXT_RTTEX)) : nullptr;
}
RTTexInterface* rtPartOfTexture(PluginInterface* texture) {
  return texture ? rtPartOfPlugin(texture->getPlugin()) : nullptr;
}

}  // namespace

int BRDFBump::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                            OCLData* extra) {
  // Asked for on each call and through EXT_RTMTL, so it doesn't depend on params.base.
  auto* base = baseBrdf ? static_cast<RTMtlInterface*>(baseBrdf->getInterface(EXT_RTMTL)) : nullptr;
  if (!base) return 0;
  // The mode is tested before `what`: a descriptor request is answered as one even if `what` is
  // "modifyNormal".
  if (mode && !std::strcmp(mode, rtMtlModeMaterialDescriptor))
    return writeMaterialDescriptor(base, what, resultName, mode, source, extra);
  if (!what || std::strcmp(what, "modifyNormal")) return base->writeRTSource(what, resultName, mode, source, extra);
  return writeModifyNormal(resultName, mode, source, extra);
}

int BRDFBump::writeMaterialDescriptor(RTMtlInterface* base, const char* what, const char* resultName,
                                      const char* mode, ShaderSource& source, OCLData* extra) {
  source.append("bump\n");
  // The multiplier line belongs to the texture written just before it, so it is left out when that
  // texture has no real-time part. With both textures set, both pairs are written; an amount of
  // 0.5 prints as "bitmap_mult 0.500000".
  if (RTTexInterface* rt = rtPartOfTexture(params.colorTex)) {
    rt->writeRTSource("color", "", mode, source, extra);
    source.printf("bitmap_mult %f\n", params.amount);
  }
  if (RTTexInterface* rt = rtPartOfTexture(params.floatTex)) {
    rt->writeRTSource("float", "", mode, source, extra);
    source.printf("bitmap_mult %f\n", params.amount);
  }
  if (paramList && paramList->getParam("map_type")) {
    if (params.mapType == bumpModeTangentNormal) source.append("bumpIsNormalMap\n");
    if (params.mapType == bumpModeTextureDifferences) source.append("bumpMaya\n");
  }
  if (RTTexInterface* rt = rtPartOfTexture(params.amountTex)) {
    source.append("bump_amount\n");
    rt->writeRTSource("float", "", mode, source, extra);
  }
  base->writeRTSource(what, resultName, mode, source, extra);
  return 1;
}

int BRDFBump::writeModifyNormal(const char* resultName, const char* mode, ShaderSource& source, OCLData* extra) {
  // The texture: the first of the three texture parameters that names a plug-in.
  PluginBase* texture = nullptr;
  // The order is the precedence. A parameter that is present but refers to no plug-in is passed
  // over, so an empty bump_tex_color still lets bump_tex_float be used.
  for (const char* name : {"bump_tex_color", "bump_tex_float", "bump_tex"}) {
    const TeskPluginParameter* given = paramList ? paramList->getParam(name) : nullptr;
    const TeskParamValue* v = given ? given->getValue(0, 0) : nullptr;
    if (v && v->kind == TeskParamValue::PluginRef && v->plugin) {
      texture = v->plugin;
      break;
    }
  }
  RTTexInterface* rt = rtPartOfPlugin(texture);
  // The choice is already final here: a chosen texture without a real-time part ends the step with
  // nothing written, and the later parameters are not tried.
  if (!rt) return 0;
  // PluginInterface is reached through both base classes, so the cast names one of them to keep
  // the conversion unambiguous.
  const unsigned k = PluginInterface::getPluginId(static_cast<RTMtlInterface*>(this));
  char V[32], U[32];
  std::snprintf(V, sizeof V, "bumpVec%u", k);
  std::snprintf(U, sizeof U, "uvwMat%u", k);
  source.printf("// BRDFBump %u: BEGIN \"modifyNormal\"\n", k);
  // Declared outside the braces below so that it outlives them. It starts as the hit normal, which
  // gives a zero change on the plain bump path if the texture code leaves it alone and the normal
  // has unit length.
  source.printf("float4 %s = rayState->rayHitNormal;\n", V);
  if (paramList && paramList->getParam("map_type") && params.mapType == bumpModeTangentNormal) {
    source.printf("// BRDFBump %u: BEGIN get normalmap vector\n", k);
    // The braces give the texture's generated code a scope of its own, so its local names can't
    // clash with the rest of the step.
    source.append("{\n");
    rt->writeRTSource("color", V, mode, source, extra);
    source.append("}\n");
    // Both matrices start as identity, so without a usable normal_uvwgen the map's vector is not
    // rotated.
    source.printf("Matrix43 %s;\nMatrix43 inverseUVWTransform;\nmatMakeIdentity43( &%s );\n"
                  "matMakeIdentity43( &inverseUVWTransform );\n",
                  U, U);
    if (RTTexInterface* gen = rtPartOfPlugin(params.normalUVWGen)) {
      source.append("{\n");
      gen->writeRTSource("uvwMat", U, mode, source, extra);
      gen->writeRTSource("uvwTransform", "inverseUVWTransform", mode, source, extra);
      source.append("}\n");
    }
    source.printf("// BRDFBump %u: END get normalmap vector\n", k);
    // Normalizing the columns after the inversion removes the mapping's scale, so texture tiling
    // doesn't stretch the vector. All seven placeholders take the same matrix name.
    source.printf("float4 bumpVec;\nmatInvertSelf43( &%s);\n%s.col1 = normalize( %s.col1 );\n"
                  "%s.col2 = normalize( %s.col2 );\n%s.col3 = normalize( %s.col3 );\n",
                  U, U, U, U, U, U, U);
    // Takes colour components from 0..1 to -1..1: the colour (0.5, 0.5, 1) becomes (0, 0, 1)
    // before the matrix is applied.
    source.printf("bumpVec = matPostMultVec43MtxOnly( &%s, 2.0f * %s/*bumpVecInverted*/ - "
                  "(float4)(1.f,1.f,1.f,0.0f) );\n",
                  U, V);
  } else {
    source.append("{\n");
    rt->writeRTSource("bumpVector", V, mode, source, extra);
    source.append("}\n");
    source.printf("float4 bumpVec;\nbumpVec = %s;\n", V);
  }
  // Writes a difference from the hit normal, not a new normal, into a variable the caller must
  // have declared. With normal (0, 0, 1), bumped vector (0.6, 0, 0.8) and amount 0.5 the result is
  // (0.3, 0, -0.1); amount 0 gives no change.
  source.printf("%s = (normalize(bumpVec) - rayState->rayHitNormal) * %f;\n", resultName, params.amount);
  source.printf("// BRDFBump %u: END \"modifyNormal\"\n", k);
  return 1;
}

}  // namespace TUtils
