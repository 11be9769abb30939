// MtlObjBBox: a pass-through material. It shades and hands out BSDFs as its
// base_mtl does and, on the way, records its object's bounding box
// (bbox_min, bbox_max) for the current thread and ray depth into the
// renderer's one MtlObjBBoxCache, so that whatever shades the point can
// read the box. The first instance to reach renderBegin creates the cache
// and attaches it to the renderer; the others use it; its creator clears it
// every frame and deletes it at renderEnd.
//
// Threads: renderBegin, frameBegin and renderEnd while no shading runs;
// shade, newBSDF and deleteBSDF on every render thread at once, each
// writing its own thread's table.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskMaterial.h"
#include "textures/maxstyle/MtlObjBBoxCache.h"

namespace TUtils {

class MtlObjBBox : public TeskMaterial {
public:
  explicit MtlObjBBox(TeskPluginDesc* desc) : TeskMaterial(desc) {}
  ~MtlObjBBox() override;
  static void declareParams(ParamBlock<MtlObjBBox> p);

  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  void shade(TeskContext& context, Shadeable& shadeData) override;
  BSDFSampler* newBSDF(TeskContext& context, int flags, void* b) override;
  void deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) override;

  PluginBase* baseMtl = nullptr;                  // "base_mtl"
  Vector bboxMin{0, 0, 0};                        // "bbox_min"
  Vector bboxMax{0, 0, 0};                        // "bbox_max"
  BSDFInterface* baseBSDF = nullptr;              // base_mtl's, from frameBegin
  MaterialInterface* baseMaterial = nullptr;      // base_mtl's, from frameBegin
  MtlObjBBoxCache* ownedCache = nullptr;          // the cache this instance made and attached

private:
  void record(TeskContext& context);
  void deleteOwnedCache(TeskRenderer* renderer);
};

}  // namespace TUtils
