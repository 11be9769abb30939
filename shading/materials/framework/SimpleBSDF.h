// The base of a BRDF plug-in whose contribution at a shading point is one
// BSDF of a single class B: a TeskBSDF that keeps one pool of PoolElement<B>
// per render thread, takes an element in newBSDF, has the concrete plug-in
// fill it (initBSDF) and lends its BSDFSampler part to the core; deleteBSDF
// puts it back at the front of the same thread's free list. The template
// registers no parameters.
//
// Ownership: the pools are made at renderBegin for the renderer's thread
// count and freed at renderEnd (and in the destructor); every BSDF still on
// loan is invalid afterwards.
// Threads: newBSDF, deleteBSDF and initBSDF run on every render thread at
// once and touch only the pool of the context's thread index (no lock, no
// allocation once warm); renderBegin and renderEnd run while nothing shades.
#pragma once
#include "framework/TeskBSDF.h"
#include "shading/brdflib/BRDFPool.h"

namespace TUtils {

template <class B>
class SimpleBSDF : public TeskBSDF {
public:
  explicit SimpleBSDF(TeskPluginDesc* desc) : TeskBSDF(desc) {}
  ~SimpleBSDF() override { pools.freeMem(); }

  // Writes into the element everything the BSDF reads for the context's
  // shading point; a recycled element still holds its previous loan's values.
  virtual void initBSDF(TeskContext& rc, PoolElement<B>& bsdf, int flags) = 0;

  void renderBegin(TeskRenderer* renderer) override {
    TeskBSDF::renderBegin(renderer);
    pools.init(renderThreadCount(renderer));
  }
  void renderEnd(TeskRenderer* renderer) override {
    pools.freeMem();
    TeskBSDF::renderEnd(renderer);
  }

  // Null outside renderBegin ... renderEnd (or for a thread index past the
  // render's threads), without calling initBSDF. `flags` go to initBSDF.
  BSDFSampler* newBSDF(TeskContext& rc, int flags, void*) override {
    B* taken = pools.take(rc);
    if (!taken) return nullptr;
    auto* element = static_cast<PoolElement<B>*>(taken);
    initBSDF(rc, *element, flags);
    return static_cast<BSDFSampler*>(taken);
  }
  // `rc` belongs to the thread that took the BSDF; null does nothing.
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override { pools.giveBack(rc, bsdf); }

  PerThreadPools<B> pools;
};

}  // namespace TUtils
