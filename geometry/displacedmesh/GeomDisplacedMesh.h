// GeomDisplacedMesh: renders the triangle mesh of another plug-in (its
// `mesh`) displaced by a texture, along the mesh normals or by the vector a
// colour texture gives. The object only holds the parameters; every scene
// node gets a DisplacedMeshInstance, which derives the frame's settings from
// them and builds the primitives.
//
// The core fills the parameters and calls the plug-in on its set-up thread;
// nothing here is used while shading.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskStaticGeomSource.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

namespace TUtils {

class GeomDisplacedMesh : public TeskStaticGeomSource {
public:
  explicit GeomDisplacedMesh(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  static void declareParams(ParamBlock<GeomDisplacedMesh> p);

  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override;

  // The displacement record's own defaults, except where the parameter table
  // gives another.
  DisplacementParams params;
  int useGlobals = 1;
  TeskPluginParameter* mesh = nullptr;  // read whole when an instance is made
};

}  // namespace TUtils
