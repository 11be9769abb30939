/*
 * Forwards shading and BSDF creation to a base material after writing this instance's box into a
 * cache looked up on the renderer. The base interfaces are resolved in frameBegin, so until then
 * shading gives an empty result and newBSDF gives null. Recording goes through the renderer's
 * lookup rather than ownedCache, so instances that created no cache still write to the shared one.
 */
#include "textures/maxstyle/MtlObjBBox.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

void MtlObjBBox::declareParams(ParamBlock<MtlObjBBox> p) {
  p.Plugin("base_mtl", EXT_MATERIAL, "Base material").bind(&MtlObjBBox::baseMtl);
  p.Vector("bbox_min", Vector(0, 0, 0), "Min. coordinates for object bounding box").bind(&MtlObjBBox::bboxMin);
  p.Vector("bbox_max", Vector(0, 0, 0), "Max. coordinates for object bounding box").bind(&MtlObjBBox::bboxMax);
}

MtlObjBBox::~MtlObjBBox() { delete ownedCache; }

void MtlObjBBox::deleteOwnedCache(TeskRenderer* renderer) {
  if (!ownedCache) return;
  // Detached before the delete, so the renderer is not left pointing at freed memory.
  if (renderer) renderer->removeInterface(ownedCache);
  delete ownedCache;
  ownedCache = nullptr;
}

void MtlObjBBox::renderBegin(TeskRenderer* renderer) {
  // A cache this instance still holds goes first; otherwise the lookup below would find it and
  // take it for another instance's.
  deleteOwnedCache(renderer);
  if (!renderer || renderer->getInterface(EXT_MTL_OBJ_BBOX_CACHE)) return;
  ownedCache = new MtlObjBBoxCache;
  ownedCache->init(renderer);
  renderer->addInterface(ownedCache, 0);  // the material deletes it, not the renderer
}

void MtlObjBBox::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  baseMaterial = baseMtl ? static_cast<MaterialInterface*>(baseMtl->getInterface(EXT_MATERIAL)) : nullptr;
  baseBSDF = baseMtl ? static_cast<BSDFInterface*>(baseMtl->getInterface(EXT_BSDF)) : nullptr;
  if (!ownedCache) return;
  if (!ownedCache->hasTables()) ownedCache->init(renderer);
  // Without this, an entry from the previous frame could match a stamp that comes up again in this
  // one.
  ownedCache->clearStamps();
}

void MtlObjBBox::renderEnd(TeskRenderer* renderer) {
  if (!ownedCache) return;
  ownedCache->freeMem();
  deleteOwnedCache(renderer);
}

void MtlObjBBox::record(TeskContext& context) {
  PluginBase* renderer = context.renderer;
  auto* cache = renderer ? static_cast<MtlObjBBoxCache*>(renderer->getInterface(EXT_MTL_OBJ_BBOX_CACHE)) : nullptr;
  // With no cache attached the box is dropped and shading carries on.
  if (cache) cache->record(context, StaticBox(bboxMin, bboxMax));
}

void MtlObjBBox::shade(TeskContext& context, Shadeable& shadeData) {
  if (!baseMaterial) {
    context.mtlresult.clear();  // an empty, fully transparent result
    return;
  }
  // Has to precede the base's shading, so that whatever is evaluated inside it already finds the
  // box.
  record(context);
  baseMaterial->shade(context, shadeData);
}

BSDFSampler* MtlObjBBox::newBSDF(TeskContext& context, int flags, void* b) {
  if (!baseBSDF) return nullptr;
  record(context);
  return baseBSDF->newBSDF(context, flags, b);
}

void MtlObjBBox::deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) {
  // The sampler came from the base's newBSDF, so it goes back to the same interface to be
  // released.
  if (baseBSDF) baseBSDF->deleteBSDF(context, bsdf, b);
}

}  // namespace TUtils
