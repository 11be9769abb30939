#include "shading/materials/brdfmirror/BRDFMirror.h"

#include "framework/PluginDescList.h"

namespace TUtils {

namespace {

PluginClassDesc<BRDFMirror> mirrorDesc(2004101902, "BRDFMirror", {EXT_TESK_PLUGIN, EXT_BSDF});
SingleLibDesc libDesc("BRDFMirror", "Mirror BRDF plugin for Tesk", &mirrorDesc);

}  // namespace

PluginInterface* BRDFMirror::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
  return BRDFReflectiveBase::getInterface(id);
}

void BRDFMirror::initBSDF(TeskContext& rc, PoolElement<MirrorBRDF>& b, int flags) {
  const ReflectiveInputs in = reflectiveAt(rc);
  const Color white(1, 1, 1);
  b.filterColor = in.reflection;
  b.exitColor = in.exit;
  b.transparency = trace_reflections == 0 ? white : in.transparency;
  const bool back = rc.rayresult.backFace != 0;
  b.backSide = back;
  b.sideSelect = (flags & bsdfFlagOneSided) ? 0 : 1;
  b.trace = trace_reflections;
  b.alphaMode = affect_alpha;
  b.maxDepth = in.maxDepth;
  // A reflection that would add no more than the cutoff to the path is not traced.
  const Color& w = rc.rayWeight;
  const float seen = (b.filterColor.r * w.r + b.filterColor.g * w.g + b.filterColor.b * w.b) / 3;
  b.disabled = in.noReflection || seen <= cutoff;
  // A back side that does not reflect lets the ray through.
  if (b.disabled && back && !back_side) b.transparency = white;
  b.distanceLimit = reflect_dim_distance_on;
  if (b.distanceLimit) {
    b.maxDistance = reflect_dim_distance;
    b.falloff = reflect_dim_distance_falloff;
  }
  b.lastChild = nullptr;
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
