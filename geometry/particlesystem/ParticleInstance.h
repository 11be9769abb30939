// The render instance of a GeomParticleSystem node drawn as sprites: a mesh
// instance over the plug-in itself (whose EXT_MESH_INFO lends the sprite
// mesh), so the base holds the sprite mesh's compiled data for every motion
// sample. compileGeometry builds at once one StaticParticleGeomGen (no
// motion blur) or one MovingParticleGeomGen per interval between the core's
// samples; clearGeometry deletes them, then lets the base release the
// meshes. Both run on the core's scene thread; shading only reads.
#pragma once
#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/particlesystem/ParticleGeomGen.h"

#include <memory>
#include <vector>

namespace TUtils {

class GeomParticleSystem;

class ParticleInstance : public BaseMeshInstance {
public:
  ParticleInstance(GeomParticleSystem* plugin, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                   PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform,
                   int objectID, const char* userAttributes, int primaryVisibility);
  ~ParticleInstance() override;

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;

  std::unique_ptr<StaticParticleGeomGen> staticGen;
  std::vector<std::unique_ptr<MovingParticleGeomGen>> movingGens;
  GeomParticleSystem* plugin;
};

}  // namespace TUtils
