// A shade instance of a mesh render instance that also answers where a hit
// lies on the node's reference mesh (EXT_REFERENCED_SURFACE), when the
// owner has one for the frame.
#pragma once
#include "framework/BaseShadeInstance.h"
#include "framework/ReferencedSurface.h"

namespace TUtils {

class BaseMeshInstance;
class MeshInfo;

template <int Moving>
class BaseShadeInstanceReferenceMesh : public BaseShadeInstance<Moving>, public ReferencedSurface {
public:
  BaseShadeInstanceReferenceMesh(int sampleIndex, BaseMeshInstance* owner);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }
  // On the reference mesh when the hit face is one of its faces; otherwise
  // the world hit point moved by the frame's point offset.
  Vector getReferencePoint(const TeskContext& context) override;

  BaseMeshInstance* meshOwner() const;
};

extern template class BaseShadeInstanceReferenceMesh<0>;
extern template class BaseShadeInstanceReferenceMesh<1>;

}  // namespace TUtils
