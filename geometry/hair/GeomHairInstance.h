// The render instance of a GeomHair node: a mesh instance of the plug-in's
// mesh (every motion sample's compiled mesh and transform) that, at each
// frame's set-up, hands the ray server the fur as on-demand primitives: one
// static HairyMeshPrimitive (one sample, or motion blur off: sample 0), else
// one moving primitive per motion segment, each under its own identifier.
// clearGeometry (and the destructor, for an instance never cleared) deletes
// them before the meshes go. Set-up and clearing run on the control thread.
#pragma once
#include "geometry/hair/HairyMeshPrimitive.h"
#include "geometry/meshbase/BaseMeshInstance.h"

#include <memory>
#include <vector>

namespace TUtils {

class GeomHairInstance : public BaseMeshInstance {
public:
  GeomHairInstance(GeomHairPlugin* plugin, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                   PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform, int objectID,
                   const char* userAttributes, int primaryVisibility);
  ~GeomHairInstance() override;

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;

  // Sample s's time over the instance's sample range, 0 to 1.
  float normalizedTime(int s) const;

  GeomHairPlugin* hair;
  std::unique_ptr<StaticHairyMeshPrimitive> staticPrimitive;
  std::vector<std::unique_ptr<MovingHairyMeshPrimitive>> movingPrimitives;

private:
  void freePrimitives();
};

}  // namespace TUtils
