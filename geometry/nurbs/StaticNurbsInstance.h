// The render instance of a GeomStaticNURBS for one scene node. Each frame it
// has the surface compiled at every motion sample's time (which also reads
// the frame's trims); tessellating the samples into the ray server comes
// with the surface evaluation and partition, so for now it adds nothing.
// It keeps the reference surface (another GeomStaticNURBS, or none) and its
// transform for the uvw of 3D placements. Frame set-up thread only.
#pragma once
#include "framework/BaseInstance.h"
#include "framework/base/Matrix.h"

namespace TUtils {

class GeomStaticNURBS;

class StaticNurbsInstance : public BaseInstance {
public:
  StaticNurbsInstance(GeomStaticNURBS& nurbs, MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                      PluginBase* registry, LightListInterface* lightList, const TraceTransform& tm, int objectID,
                      const char* userAttributes, int primaryVisibility);

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;

  GeomStaticNURBS& nurbs;
  GeomStaticNURBS* referenceNurbs = nullptr;  // answers EXT_NURBS_INFO_INTERFACE, or null
  Transform referenceTransform = Transform::identity();
};

}  // namespace TUtils
