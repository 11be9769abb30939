// The core's main ray server: the shared server body (RayServerBase) over
// Intel Embree 3. Static triangles (and moving ones whose interval is empty)
// go to one Embree scene, a triangle geometry per generator; triangles that
// move go to a second scene, a two-step geometry per generator and shutter
// interval. Each triangle keeps its own record (owner, identifier, vertices),
// which is the primitive a hit reports, so generators read their hits as
// they read the default server's. Static on-demand primitives go to Embree
// scenes of user geometry over them and their children
// (EmbreeDynamicRaycaster.h); moving ones and listed primitives take the
// shared body's road (its motion-blur dynamic raycaster, the listed tests).
//
// The skip tag and face culling act in a filter of Embree's own, installed
// only for the rays that ask for either; a nearest-hit query has a filter
// always (without either, one that only fetches), which starts fetching what
// the refinement and the hit's set-up read of each hit it keeps. Distances are
// refined in double precision from the triangle's plane and the ray's double
// origin: a static triangle's plane from its corners in Embree's vertex
// buffer (the record's own values, 36 bytes instead of the record's 72).
//
// Shared geometry is one Embree scene of its own, built once; each placed
// copy is an Embree instance of it in the static scene (a copy that stands
// still) or the moving one (a two-step motion transform per pair of
// consecutive transforms), with one PlacedInstance record: the primitive
// its hits report, which gives the world normal of the triangle hit (its
// index in the shared geometry is the hit's extra[0]). A copy costs that
// record and Embree's instance, never a copy of the triangles.
//
// addStaticTriangle, addMovingTriangle and addInstance are locked; build commits both
// scenes once (Embree's threads: the count given at construction). A device
// or commit error fails build with a message naming the frame, and intersect
// then answers -1. Only the stand-in core and its programs link Embree.
#pragma once
#include "framework/base/CriticalSection.h"
#include "framework/base/Matrix.h"
#include "platform/renderer/EmbreeDynamicRaycaster.h"
#include "raycast/rayserver/PlacedInstance.h"
#include "raycast/rayserver/RayServerBase.h"
#include "raycast/rayserver/SimpleMovingTriangle.h"
#include "raycast/rayserver/SimpleStaticTriangle.h"

#include <embree3/rtcore.h>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace TUtils {

class EmbreeRayServer : public TeskRaycast::RayServerBase {
public:
  // threads: Embree's own builder threads (0: one per processor); frameName
  // names the frame in messages.
  explicit EmbreeRayServer(int threads = 0, std::string frameName = "frame");
  ~EmbreeRayServer() override;

  int addStaticTriangle(GeometryGenerator* owner, int id, const float vertices[9]) override;
  int addMovingTriangle(GeometryGenerator* owner, int id, const float vertices0[9], const float vertices1[9],
                        float time0, float time1) override;
  int addInstance(GeometryGenerator* owner, int firstId, int handle, int count, const TraceTransform* transforms,
                  const float* times) override;

  // The last device or build error, empty when none.
  const std::string& lastError() const { return error; }
  // Triangles refused at add time (a coordinate not finite or beyond 1e18).
  int64_t refusedTriangles() const { return refused; }
  // The raycaster of static on-demand primitives; null when the last build
  // left them to the shared body's tree.
  const EmbreeDynamicRaycaster* dynamicRaycaster() const { return dynamicInTree ? nullptr : dynamic.get(); }

  struct EmbreeInstance;

  // Where a hit's record lives: the records of one Embree geometry.
  struct GeometryRecords {
    const char* first = nullptr;  // the record of primitive 0
    size_t stride = 0;            // bytes from one record to the next
    bool moving = false;          // SimpleMovingTriangle in edge form, else SimpleStaticTriangle
    // The identifiers, for the filter: firstId + primitive when they run on
    // one after another (a mesh's faces do), else ids[primitive].
    int32_t firstId = 0;
    const int32_t* ids = nullptr;
    // An instance geometry's record; its hits are in the shared scene.
    const EmbreeInstance* instance = nullptr;
    // A static geometry's corners as Embree holds them (nine floats a
    // triangle, the records' own values), else null: the hit's refinement
    // reads these 36 bytes instead of the record.
    const float* corners = nullptr;
    GenericPrimitive* at(unsigned prim) const {
      return reinterpret_cast<GenericPrimitive*>(const_cast<char*>(first + stride * prim));
    }
    int32_t idOf(unsigned prim) const { return ids ? ids[prim] : firstId + int32_t(prim); }
  };

  // A placed copy (PlacedInstance) with what its Embree instance reads.
  struct EmbreeInstance : TeskRaycast::PlacedInstance {
    const GeometryRecords* sharedRecords = nullptr;  // set by build
  };

  // A query's context: Embree's, then what the filter reads.
  struct QueryContext;

protected:
  // The device (null when it could not be made): tests starve its memory
  // to see a build fail.
  RTCDevice embreeDevice() const { return device; }

  int queryTriangles(TriangleSlot slot, RayRecord& ray) override;
  int occludedBy(TriangleSlot slot, RayRecord& ray) override;
  bool buildTriangles(int threadCount, ProgressCallback* progress, ThreadManager* threadManager) override;
  StaticBox trianglesBox() override;
  int64_t triangleCount(TriangleSlot slot) override;
  // A scene without records (no triangles, no placed copies) hits nothing.
  bool slotMayHit(TriangleSlot slot) override;
  void freeTriangles() override;

  void buildStaticDynamic(int threadCount, DynamicMemoryManager* manager, GenericPrimitive* const* primitives,
                          int count) override;
  int queryStaticDynamic(int threadIndex, RayRecord& ray) override;
  int occludedStaticDynamic(int threadIndex, RayRecord& ray) override;
  void freeStaticDynamic() override;
  int64_t staticDynamicGenerated() override;
  void growByStaticDynamic(StaticBox& box) override;

private:
  // Triangles of one generator (and, when moving, one shutter interval).
  struct StaticGroup {
    GeometryGenerator* owner;
    std::vector<TeskRaycast::SimpleStaticTriangle> triangles;
    std::vector<int32_t> ids;  // filled by build when they do not run on
  };
  struct MovingGroup {
    GeometryGenerator* owner;
    float time0, time1;
    bool edgeForm = false;  // the records hold p0 and edges (after the first build)
    std::vector<TeskRaycast::SimpleMovingTriangle> triangles;
    std::vector<int32_t> ids;
  };
  // An Embree scene with the records of its geometries, by geometry id.
  struct Scene {
    RTCScene scene = nullptr;
    std::vector<GeometryRecords> records;
    void release();
  };

  // The Embree scene of a shared geometry, built for the instances of it.
  struct SharedScene {
    TeskRaycast::SharedGeometry* geometry = nullptr;
    Scene scene;
  };
  void attachInstance(Scene& into, EmbreeInstance& instance, const SharedScene* source, float start, float end);

  bool prepare(TriangleSlot slot, const RayRecord& ray, QueryContext& context, RTCRay& r, double& start,
               double& end) const;
  bool commitScene(Scene& scene, ProgressCallback* progress, const char* what);
  void attach(Scene& scene, const GeometryRecords& records, const float* const* corners, unsigned count,
              unsigned steps, float start, float end);

  RTCDevice device = nullptr;
  // The static on-demand primitives' raycaster (null without a device), and
  // whether the last build fell back to the shared body's tree.
  std::unique_ptr<EmbreeDynamicRaycaster> dynamic;
  bool dynamicInTree = false;
  std::string frame;
  std::string error;
  CriticalSection lock;
  std::vector<std::unique_ptr<StaticGroup>> staticGroups;
  std::vector<std::unique_ptr<MovingGroup>> movingGroups;
  std::unordered_map<GeometryGenerator*, StaticGroup*> staticByOwner;
  StaticGroup* lastStatic = nullptr;
  MovingGroup* lastMoving = nullptr;
  int64_t staticCount = 0, movingCount = 0, refused = 0;
  Scene staticScene, movingScene;
  std::deque<EmbreeInstance> instances;
  std::deque<SharedScene> sharedScenes;
  // The moving scene's shutter: Embree's time 0 and 1 are these ray times.
  float shutterStart = 0, shutterLength = 1;
  StaticBox box;
};

}  // namespace TUtils
