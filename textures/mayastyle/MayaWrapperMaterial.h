// The base of the Maya wrapper materials (MayaMtlMatte, MtlStreakFade): a
// material that shades through `base_mtl` and then changes the material
// result the base left in the context. The base shades through its
// material part, or, for a BSDF-only plug-in (BRDFTeskMtl), through the
// core's shading of its BSDF part; BSDFs are the base's, unchanged, so
// lighting never sees the wrapper. Both parts are looked up at every frame
// start; a `base_mtl` that has neither warns once a frame, naming the
// wrapper, and shades opaque black. A base that leads back to its wrapper
// stops after maxLayerNesting wrappers on one thread (opaque black there).
//
// Threads: frameBegin runs while nothing shades; shade, newBSDF and
// deleteBSDF on every render thread at once, touching only the context.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskMaterial.h"

namespace TUtils {

class MayaWrapperMaterial : public TeskMaterial {
public:
  MayaWrapperMaterial(TeskPluginDesc* desc, const char* typeName) : TeskMaterial(desc), typeName(typeName) {}

  void frameBegin(TeskRenderer* renderer) override;
  BSDFSampler* newBSDF(TeskContext& rc, int flags, void* b) override;
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void* b) override;

  // Whether a base material is there to shade (connected and of a kind).
  bool hasBase() const { return baseMaterial || baseBSDF; }
  // Lets the base shade the context; false (the result untouched) without one.
  bool shadeBase(TeskContext& rc, Shadeable& shadeData);

  PluginBase* base_mtl = nullptr;
  MaterialInterface* baseMaterial = nullptr;  // base_mtl's parts, from frameBegin
  BSDFInterface* baseBSDF = nullptr;

private:
  const char* typeName;
};

}  // namespace TUtils
