// The render instance of a GeomMayaHair node: at each frame's set-up it
// puts the hair into the core's ray server as one on-demand primitive (one
// geometry sample or motion blur off) or one moving primitive per interval
// between consecutive samples, and frees them at the frame's end. Set-up
// and clean-up run on the core's frame-setup thread.
#pragma once
#include "framework/BaseInstance.h"
#include "geometry/hair/MayaHairPrimitive.h"

#include <memory>
#include <vector>

namespace TUtils {

class GeomMayaHairPlugin;

class MayaHairInstance : public BaseInstance {
public:
  MayaHairInstance(GeomMayaHairPlugin* hair, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                   PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform,
                   int objectID, const char* userAttributes, int primaryVisibility);
  ~MayaHairInstance() override;

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;

  // Normalised time of sample i.
  float sampleTime(int i) const { return sampleCount > 1 ? float(i) / float(sampleCount - 1) : 0.0f; }

  GeomMayaHairPlugin* hair;
  std::unique_ptr<StaticMayaHairPrimitive> staticPrimitive;
  std::vector<std::unique_ptr<MovingMayaHairPrimitive>> movingPrimitives;

private:
  void freePrimitives();
};

}  // namespace TUtils
