// The render instance of a GeomStaticMesh node. Per frame it takes the node's
// motion samples, holds one compiled mesh per sample (through
// BaseMeshInstance), builds the shade data, and puts the mesh's triangles
// into the core's ray server: one StaticMeshGeomGen for a mesh that does not
// move (or without motion blur), else one MovingMeshGeomGen per segment
// between consecutive samples. Environment-geometry meshes also go to the
// environment ray server when the core offers one.
//
// It answers shade data by time (EXT_QUERY_SHADA_DATA), per-face material
// ids (EXT_RTMESH_FACE_MTL) and inverse mapping (EXT_INVERT_MAPPING); every
// part answers getPlugin with null. Frame set-up and clearing run on the
// core's set-up path and take no lock; the hit and query operations only
// read and run on all render threads. A node whose transform cannot be
// inverted puts nothing into the ray server.
//
// Meshes with dynamic_geometry on keep their triangles in their compiled
// meshes' own face trees: one StaticDMesh, or one MovingDMesh per segment,
// registers an on-demand primitive instead, and no triangle reaches the ray
// server.
#pragma once
#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "framework/QueryShadeDataInterface.h"
#include "platform/core/TeskRaycaster.h"

namespace TUtils {

class GeomMeshInterface;
class MovingDMesh;
class MovingMeshGeomGen;
class StaticDMesh;
class StaticMeshGeomGen;
class TeskShadeData;


class RTMeshFaceMtlInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_RTMESH_FACE_MTL; }
  const char* getName() override { return "EXT_RTMESH_FACE_MTL"; }
  virtual int getNumFaces() = 0;
  virtual int getFaceMtlID(int face) = 0;
};

// The core's request to build a mesh instance's dynamic meshes itself, with
// its own identifier source (a dynamic raycaster): a and b are passed on to
// the registrations as the core gave them.
class DynamicGeometryInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_DYNAMIC_GEOM; }
  const char* getName() override { return "EXT_DYNAMIC_GEOM"; }
  virtual void prepareDynamic(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                              int count) = 0;
  virtual void releaseDynamicShadeData() = 0;
  virtual void createMovingDynamic(TeskRenderer* renderer, int a, Raycaster* idSource, GeometryGenerator* b) = 0;
  virtual void createStaticDynamic(TeskRenderer* renderer, int a, Raycaster* idSource, GeometryGenerator* b) = 0;
  virtual void destroyMovingDynamic(int a, Raycaster* owner) = 0;
  virtual void destroyStaticDynamic(int a, Raycaster* owner) = 0;
};

// Not a part: the material object the core set for the node.
constexpr PluginInterfaceId EXT_NODE_MATERIAL = 0xBAD7832AA903ULL;

class MeshInstance : public BaseMeshInstance,
                     public QueryShadeDataInterface,
                     public RTMeshFaceMtlInterface,
                     public DynamicGeometryInterface {
public:
  MeshInstance(PluginBase* plugin, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
               PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform, int objectID,
               const char* userAttributes, int primaryVisibility);
  ~MeshInstance() override;

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;
  void updateMaterial(MaterialInterface* material, BSDFInterface* bsdf, int instanceID, void* record,
                      LightListInterface* lightList, int objectID) override;
  TeskShadeData* queryShadeData(TeskContext& context, int a, int b) override;
  void* getTimeGeometry(TeskContext& context) override;
  virtual int getPrimitiveId(TeskContext& context);

  // `d`, when not null, points at the float search radius around the uvw point.
  int invertMapping(const Vector& uvw, int channel, IntersectionData& result, void* d) override;

  void prepareShadeData(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                        int count) override;
  TeskShadeData* getShadeDataAt(double time) override;

  int getNumFaces() override;
  int getFaceMtlID(int face) override;

  void prepareDynamic(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                      int count) override;
  void releaseDynamicShadeData() override;
  void createMovingDynamic(TeskRenderer* renderer, int a, Raycaster* idSource, GeometryGenerator* b) override;
  void createStaticDynamic(TeskRenderer* renderer, int a, Raycaster* idSource, GeometryGenerator* b) override;
  void destroyMovingDynamic(int a, Raycaster* owner) override;
  void destroyStaticDynamic(int a, Raycaster* owner) override;

  // The segment holding the normalised time u (0 first sample, 1 last).
  int segmentAt(double u) const;

  StaticMeshGeomGen* staticGen = nullptr;
  MovingMeshGeomGen** movingGens = nullptr;
  int movingGenCount = 0;
  StaticDMesh* staticDMesh = nullptr;
  MovingDMesh** movingDMeshes = nullptr;
  int movingDMeshCount = 0;
  GeomMeshInterface* geomMesh = nullptr;
  PluginBase* geomPlugin;
  BaseMeshShadeData<0>* staticShadeData = nullptr;
  BaseMeshShadeData<1>** segmentShadeData = nullptr;
  int preparedSamples = 0;
  double invTimeRange = 1.0;
  int useDynamicGeometry = 0;
  // The renderer of the last preparation (its ray server and motion-blur switch).
  TeskRenderer* renderer = nullptr;

private:
  void prepareSamples(TeskRenderer* renderer, const TraceTransform* transforms, const double* times, int count,
                      bool both);
  void deleteShadeData();
  void deleteGenerators();
  bool motionBlurOn() const;
  bool hasGeometry() const { return staticGen || movingGens || staticDMesh || movingDMeshes; }
};

}  // namespace TUtils
