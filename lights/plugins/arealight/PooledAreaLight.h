// What the rectangle, sphere and dome lights share on top of PhotoAreaLight:
// the real-time and infinite-geometry parts they answer, and one pool per
// render thread of their surface sampler (made at renderBegin, rewound at
// frameEnd, freed at renderEnd or by the destructor). Sampler is the
// light's PhotoAreaLightSampler; finiteSampler is its `finite` flag (0 for
// a light at infinity). A light that does more at these steps overrides
// them and calls this base first.
//
// Threads: as PhotoAreaLight; each render thread takes from its own pool.
#pragma once
#include "lights/plugins/arealight/PhotoAreaLight.h"
#include "lights/plugins/arealight/PhotoAreaLightSampler.h"
#include "platform/core/TeskNode.h"

namespace TUtils {

template <class Sampler, int finiteSampler>
class PooledAreaLight : public PhotoAreaLight, public RTLightInterface, public InfiniteGeomGenInterface {
public:
  using PhotoAreaLight::PhotoAreaLight;
  ~PooledAreaLight() override { surfaceSamplerPools.freeMem(); }

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
    if (id == EXT_INFINITE_GEOM_GEN) return static_cast<InfiniteGeomGenInterface*>(this);
    return PhotoAreaLight::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* r) override {
    PhotoAreaLight::renderBegin(r);
    surfaceSamplerPools.init(renderThreadCount(r));
  }
  void renderEnd(TeskRenderer* r) override {
    PhotoAreaLight::renderEnd(r);
    surfaceSamplerPools.freeMem();
  }
  void frameEnd(TeskRenderer* r) override {
    PhotoAreaLight::frameEnd(r);
    surfaceSamplerPools.recycle();
  }

  void removeGeometry(TeskRenderer*) override {}

  PhotoAreaLightSampler* newSurfaceSampler(TeskContext& rc) override {
    Sampler* s = surfaceSamplerPools.take(rc);
    if (s) s->finite = finiteSampler;
    return s;
  }
  void releaseSurfaceSampler(TeskContext& rc, PhotoAreaLightSampler* sampler) override {
    if (!sampler) return;
    surfaceSamplerPools.giveBackElement(rc, static_cast<PoolElement<Sampler>*>(static_cast<Sampler*>(sampler)));
  }

  void freeRTLightData(RTLightData* record) override { deleteRTLightData(record); }

  PerThreadPools<Sampler> surfaceSamplerPools;
};

}  // namespace TUtils
