// The shade instance of a triangle mesh's render instance: hit points and
// normals come from the sample's compiled mesh (object space, before any
// transform), and the surface velocity from the motion segment's two meshes.
#pragma once
#include "geometry/meshbase/BaseShadeInstanceReferenceMesh.h"
#include "framework/OriginalPointInterface.h"

namespace TUtils {

template <int Moving>
class BaseMeshShadeInstance : public BaseShadeInstanceReferenceMesh<Moving>, public OriginalPointInterface {
public:
  BaseMeshShadeInstance(int sampleIndex, BaseMeshInstance* owner);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }

  Vector getLocalHitPoint(const TeskContext& context) override;
  // Zero on the last sample and when the segment's samples share one time.
  Vector getVelocity(const TeskContext& context) override;
  Vector getBaseNormal(const TeskContext& context, int inWorld) override;
  Vector getBaseGeometricNormal(const TeskContext& context, int inWorld) override;
  // A plain mesh has no deformation to undo.
  Vector getOriginalPoint(const Vector& point, const TeskContext& context) override;

private:
  MeshInfo* ownMesh() const;
};

extern template class BaseMeshShadeInstance<0>;
extern template class BaseMeshShadeInstance<1>;

}  // namespace TUtils
