/*
 * Registers the Phong plug-in and fills its BSDF at each shading point. The host gets libDesc from
 * getLibDesc, and through it the class description. initBSDF takes colours, depth limit and the
 * decision not to reflect from reflectiveAt, adds the two glossiness values, and writes the result
 * into the element it was lent. It changes no member, since render threads share the plug-in.
 */
#include "shading/materials/brdfphong/BRDFPhong.h"
#include "framework/base/Subdivisions.h"

#include "framework/PluginDescList.h"
#include "shading/brdflib/GlossyShading.h"

namespace TUtils {

namespace {

PluginClassDesc<BRDFPhong> phongDesc(2004101933, "BRDFPhong", {EXT_TESK_PLUGIN, EXT_BSDF});
SingleLibDesc libDesc("BRDFPhong", "Phong BRDF plugin for Tesk", &phongDesc);

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// The cast picks the real-time base of an object with several bases; other ids go to the base
// class.
PluginInterface* BRDFPhong::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
  return BRDFGlossyReflectiveBase::getInterface(id);
}

void BRDFPhong::initBSDF(TeskContext& rc, PoolElement<PhongBSDF>& b, int flags) {
  // Shadow rays skip the glossiness textures and use the constants.
  const bool textures = (rc.rayFlags & rayFlagShadow) == 0;
  const ReflectiveInputs in = reflectiveAt(rc);
  // The glossy switch makes reflections mirrors; highlights keep their glossiness.
  float gr = 1;
  if (frame.glossy)
    gr = textures ? multipliedFloat(rc, reflectionGlossiness, reflectionGlossiness_tex, reflectionGlossiness_tex_mult)
                  : reflectionGlossiness;
  const float gh = textures ? multipliedFloat(rc, hilightGlossiness, hilightGlossiness_tex, hilightGlossiness_tex_mult)
                            : hilightGlossiness;

  b.filterColor = in.reflection;
  // Modes 0 and 2 replace the transparency with full white.
  b.transmissionColor = (trace_reflections == 0 || trace_reflections == 2) ? Color(1, 1, 1) : in.transparency;
  b.exitColor = in.exit;
  const bool back = rc.rayresult.backFace != 0;
  b.backSide = back;
  b.sideSelect = (flags & bsdfFlagOneSided) ? 0 : 1;
  b.traceMode = trace_reflections;
  b.streamId = samplerId;
  b.lightThreshold = soften_edge;
  b.giFlagsMode = glossyAsGI;
  b.cutoff = cutoff;
  b.subdivs = squaredSubdivs(subdivs);
  b.maxDepth = in.maxDepth;
  b.noReflection = in.noReflection;
  // A BSDF that reflects nothing keeps its lobe fields as they were.
  if (!b.noReflection) {
    // A glossiness that is not finite counts as 1.
    b.hilightExponent = PhongBSDF::glossinessToExponent(finiteOr(gh, 1));
    b.samplingExponent = PhongBSDF::glossinessToExponent(finiteOr(gr, 1));
    Vector n = rc.rayresult.normal, g = rc.rayresult.gnormal;
    // The two turns are independent and cancel out when both apply.
    if (rc.flipNormal()) n = -n, g = -g;
    if (back) n = -n, g = -g;
    b.normal = n;
    b.gnormal = g;
    b.reflectDir = glossyMirrorDirection(rc.rayDir, n, g);
  }
  b.distanceLimit = reflect_dim_distance_on;
  if (b.distanceLimit) {
    b.maxDistance = reflect_dim_distance;
    b.falloff = reflect_dim_distance_falloff;
  }
  // The element is pooled, so a child from an earlier use must not remain.
  b.lastChild = nullptr;
  b.glossyMap = refIMap.mapIndex >= 0 ? rc.getIrradianceMap(refIMap.mapIndex) : nullptr;
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
