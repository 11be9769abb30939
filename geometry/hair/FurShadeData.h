// The shade data and shade instance of a fur hit: the base mesh's, answering
// every surface query from the face index and root barycentrics the fur
// primitive writes into the hit, so a hair takes the uvw, lights, velocity
// and reference point of its root. Fur adds its mark in the context's hit
// flags (hitFlagFur), EXT_TESK_FUR_SAMPLING (where along its hair the hit
// lies) and the hit's own point on the hair for getBasePoint.
//
// Moving 0: a static fur primitive's; 1: a moving one's, whose segments are
// evaluated at the ray's time. Owned by the fur primitive of one time sample;
// read-only while rendering, shared by every render thread.
#pragma once
#include "framework/HairInterfaces.h"
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/meshbase/BaseMeshShadeInstance.h"

namespace TUtils {

// The point on the context's hit hair segment at its hit parameter, in
// world space; false when the hit is no hair segment of that kind.
template <int Moving>
bool furHitPoint(const TeskContext& context, Vector& point);

template <int Moving>
class TeskFurShadeData : public BaseMeshShadeData<Moving>, public TeskFurSamplingInterface {
public:
  TeskFurShadeData(int sampleIndex, BaseMeshInstance* owner) : BaseMeshShadeData<Moving>(sampleIndex, owner) {}

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }
  void shade(TeskContext& context) override;
  // 0 at the hair's root, 1 at its tip.
  float getStrandPosition(const TeskContext& context) override;
};

template <int Moving>
class TeskFurShadeInstance : public BaseMeshShadeInstance<Moving> {
public:
  TeskFurShadeInstance(int sampleIndex, BaseMeshInstance* owner) : BaseMeshShadeInstance<Moving>(sampleIndex, owner) {}
  // The hit point on the hair: in world space for inWorld 1, else taken to
  // object space and through the instance's own transform.
  Vector getBasePoint(const TeskContext& context, int inWorld) override;
};

extern template class TeskFurShadeData<0>;
extern template class TeskFurShadeData<1>;
extern template class TeskFurShadeInstance<0>;
extern template class TeskFurShadeInstance<1>;

}  // namespace TUtils
