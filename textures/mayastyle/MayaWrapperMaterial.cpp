/*
 * Forwards shading and BSDF creation to a base material through whichever parts it offers.
 * frameBegin must have run first, since the other methods use only the two pointers it looks up.
 * Each forwarded call holds a LayerNesting for its whole length, which is what ends a chain of
 * wrappers that leads back to itself.
 */
#include "textures/mayastyle/MayaWrapperMaterial.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "framework/base/LayerNesting.h"

namespace TUtils {

void MayaWrapperMaterial::frameBegin(TeskRenderer* r) {
  TeskMaterial::frameBegin(r);
  baseMaterial = base_mtl ? static_cast<MaterialInterface*>(base_mtl->getInterface(EXT_MATERIAL)) : nullptr;
  baseBSDF = base_mtl ? static_cast<BSDFInterface*>(base_mtl->getInterface(EXT_BSDF)) : nullptr;
  if (!base_mtl || hasBase() || !r) return;
  if (ProgressCallback* log = r->getSequenceData().progress) {
    const char* name = getPluginName();
    log->warning("%s \"%s\": base_mtl is not a material; its surfaces shade black\n", typeName, name ? name : "");
  }
}

bool MayaWrapperMaterial::shadeBase(TeskContext& rc, Shadeable& shadeData) {
  const LayerNesting nesting;
  if (nesting.tooDeep()) return false;
  // The material part wins when the base has both, because it does its own complete shading.
  if (baseMaterial)
    baseMaterial->shade(rc, shadeData);
  else if (baseBSDF)
    shadeThroughBSDF(rc, baseBSDF);
  else
    return false;
  return true;
}

BSDFSampler* MayaWrapperMaterial::newBSDF(TeskContext& rc, int flags, void* b) {
  const LayerNesting nesting;
  // Null is a normal answer here, for a missing BSDF part as for a chain that is too deep.
  return baseBSDF && !nesting.tooDeep() ? baseBSDF->newBSDF(rc, flags, b) : nullptr;
}

void MayaWrapperMaterial::deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void* b) {
  // A BSDF that came through a cycle of wrappers was none (null).
  const LayerNesting nesting;
  if (baseBSDF && bsdf && !nesting.tooDeep()) baseBSDF->deleteBSDF(rc, bsdf, b);
}

}  // namespace TUtils
