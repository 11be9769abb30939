// GeomStaticSmoothedMesh: renders the triangle mesh of another plug-in (its
// `mesh`) as a subdivision surface, optionally displaced by a texture. The
// object only holds the parameters; every scene node gets a
// SmoothedMeshInstance, which derives the frame's settings from them
// (getDisplacementParams) and prepares the mesh.
//
// The core fills the parameters and calls the plug-in on its set-up thread;
// nothing here is used while shading.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskStaticGeomSource.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

namespace TUtils {

class TeskRenderer;

class GeomStaticSmoothedMesh : public TeskStaticGeomSource {
public:
  explicit GeomStaticSmoothedMesh(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  static void declareParams(ParamBlock<GeomStaticSmoothedMesh> p);

  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override;

  // The settings of the renderer's frame: the parameters evaluated at the
  // frame time, then the shared derivation (globals, limits, displacement
  // range), warnings naming this plug-in.
  DisplacementParams getDisplacementParams(TeskRenderer* renderer);
  bool isStaticSubdiv() const { return staticSubdiv != 0; }

  DisplacementParams params;
  int useGlobals = 1;
  int staticSubdiv = 0;
  TeskPluginParameter* mesh = nullptr;  // read whole when an instance is made
};

}  // namespace TUtils
