/*
 * Supplies grey two-sided diffuse BSDFs from per-thread pools: begin sizes the pools before the
 * first newBSDF, each BSDF goes back through deleteBSDF, and end frees the pools' memory.
 */
#include "platform/renderer/DefaultMaterial.h"

#include "platform/core/TeskContext.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/DiffuseBRDF.h"

namespace TUtils {

struct DefaultMaterial::Pools {
  PerThreadPools<TwoSidedDiffuseBRDF> diffuse;
};

DefaultMaterial::DefaultMaterial() : pools(std::make_unique<Pools>()) {}
DefaultMaterial::~DefaultMaterial() = default;

void DefaultMaterial::begin(int threadCount) { pools->diffuse.init(threadCount); }
void DefaultMaterial::end() { pools->diffuse.freeMem(); }

BSDFSampler* DefaultMaterial::newBSDF(TeskContext& context, int, void*) {
  TwoSidedDiffuseBRDF* d = pools->diffuse.take(context);
  if (!d) return nullptr;
  // A pooled object may still carry an earlier hit's values, so every setting is written again,
  // and initHit runs last, once they are in place.
  d->diffuseColor = Color(albedo);
  d->transparency = Color(0.0f);
  d->powerHeuristic = powerHeuristic ? 1 : 0;
  d->sideSelect = 1;
  d->setRoughness(0);
  d->useIrradianceMapSwitch = 1;
  d->initHit(context);
  return d;
}

void DefaultMaterial::deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void*) {
  pools->diffuse.giveBack(context, bsdf);
}

}  // namespace TUtils
