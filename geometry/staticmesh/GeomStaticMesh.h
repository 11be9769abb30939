// GeomStaticMesh: the triangle mesh of a scene node. It holds no geometry of
// its own: it compiles its parameter values into a compiled mesh per time,
// caches those by time (within 1e-6) and lends them, counted, to its render
// instances and to other plug-ins. The caches take no lock: they are used on
// the frame set-up thread.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/PrimaryVisibilityInterface.h"
#include "framework/base/Table.h"
#include "framework/TeskStaticGeomSource.h"
#include "geometry/staticmesh/MeshInfoInterface.h"

namespace TUtils {

class GeomStaticMesh : public TeskStaticGeomSource,
                       public MeshInfoInterface,
                       public PrimaryVisibilityInterface,
                       public GeomMeshInterface {
public:
  explicit GeomStaticMesh(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  ~GeomStaticMesh() override;
  static void declareParams(ParamBlock<GeomStaticMesh> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;
  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override;

  MeshInfoTime* getMeshInfo(double time) override;
  void releaseMeshInfo(MeshInfoTime* info) override;
  int getPrimaryVisibility() override { return primaryVisibility; }
  int getDynamicGeometry() override { return dynamicGeometry; }
  int getEnvironmentGeometry() override { return environmentGeometry; }
  MovingMeshInfoReference* getMovingMeshInfo(double t0, double t1) override;
  void releaseMovingMeshInfo(MovingMeshInfoReference* pair) override;
  int hasVelocities() override { return moving; }

  // Times closer than this share one compiled mesh.
  static constexpr double timeTolerance = double(1e-6f);

private:
  MeshInfoParams meshParams;  // the values the scene gave, refreshed before each use
  Table<MeshInfoTime*> meshInfoCache{100};
  Table<MovingMeshInfoReference*> movingMeshInfoCache{100};
  int primaryVisibility = 1;
  int dynamicGeometry = 0;
  int environmentGeometry = 0;
  int moving = 0;
};

}  // namespace TUtils
