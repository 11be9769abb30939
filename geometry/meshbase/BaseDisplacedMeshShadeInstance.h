// The shade instance of a displaced mesh's render instance. It answers as
// the reference-mesh form (world/object conversions, base points and normals
// from the context), the surface velocity as the mesh form does, and the
// original point of a hit: the point of the undisplaced base triangle under
// a hit on a displaced grid (StaticGrid for `Moving` 0, MovingGrid for 1),
// taken to object space.
//
// A hit whose primitive has no grid of the form's kind as owner, or whose
// cell the grid does not have, has nothing to undo: its original point is
// the hit point in object space. Owns nothing; read-only, shared by render
// threads. Its original-point part answers getPlugin with the shade
// instance; the other parts answer null.
#pragma once
#include "geometry/meshbase/BaseShadeInstanceReferenceMesh.h"
#include "framework/OriginalPointInterface.h"

namespace TUtils {

class BaseMeshInstance;

// The original-point part of the displaced forms, which names its owner.
class DisplacedOriginalPoint : public OriginalPointInterface {
public:
  PluginBase* getPlugin() override { return originalPointOwner(); }

protected:
  virtual PluginBase* originalPointOwner() = 0;
};

template <int Moving>
class BaseDisplacedMeshShadeInstance : public BaseShadeInstanceReferenceMesh<Moving>, public DisplacedOriginalPoint {
public:
  BaseDisplacedMeshShadeInstance(int sampleIndex, BaseMeshInstance* owner);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  // As the mesh form: from the segment's two compiled meshes.
  Vector getVelocity(const TeskContext& context) override;
  Vector getOriginalPoint(const Vector& point, const TeskContext& context) override;

protected:
  PluginBase* originalPointOwner() override { return static_cast<TeskShadeInstance*>(this); }
};

extern template class BaseDisplacedMeshShadeInstance<0>;
extern template class BaseDisplacedMeshShadeInstance<1>;

}  // namespace TUtils
