// GeomBox: an analytic box of size_x x size_y x size_z centred on its scene
// node's origin and placed by the node's transform; with is_volumetric on, a
// camera starting inside it still shades it (fluid containers). One
// BoxInstance per scene node; the plug-in holds only its parameters.
#pragma once
#include "framework/BaseInstance.h"
#include "framework/ParamBlock.h"
#include "framework/TeskStaticGeomSource.h"
#include "geometry/box/BoxPrimitive.h"

namespace TUtils {

class GeomBox : public TeskStaticGeomSource {
public:
  explicit GeomBox(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  static void declareParams(ParamBlock<GeomBox> p);

  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override;

  float sizeX = 1, sizeY = 1, sizeZ = 1;
  int isVolumetric = 0;
};

// The render instance of one GeomBox node: its root primitive, set up and
// registered with the ray server at every frame's set-up (a static on-demand
// primitive: the box is placed by the node's first time sample). A size that
// is not a positive number warns once per set-up and builds nothing.
class BoxInstance : public BaseInstance {
public:
  BoxInstance(GeomBox* plugin, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
              PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform, int objectID,
              const char* userAttributes, int primaryVisibility);

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;

  BoxRootPrimitive root{this};
  float size[3];
  int isVolumetric;
};

}  // namespace TUtils
