// What every ray server of the frame shares, whatever holds its triangles:
// the listed and on-demand primitive tables, the two dynamic raycasters, the
// per-thread records with their hit caches, and the query that reports the
// hits along a ray one after another, nearest first, to a callback that may
// reject a hit and ask for the next one.
//
// A server is this body over its triangle structures: two slots queried
// first, in order (static triangles, then moving ones), each replacing the
// ray's hit only with a nearer one. DefaultRayServer keeps them in its own
// kd-trees; the core's main ray server keeps them elsewhere.
//
// Lifecycle: setRaycastParams -> add... -> build -> intersect (any threads,
// each with its own thread index below the count given to build) -> freeMem
// -> clear -> add again, or destroy. Listed primitives are not owned.
//
// On-demand (dynamic) primitives go to the two dynamic raycasters, which
// expand and collapse them through the DynamicMemoryManager given to build
// (without one they are never expanded). When there are any, a thread's
// outermost query is bracketed by the manager's enterThread and leaveThread;
// the owner a dynamic raycaster pins for a hit is released after the callback
// has seen it.
#pragma once
#include "framework/base/Table.h"
#include "platform/core/TeskRayServer.h"
#include "raycast/rayserver/NDTree.h"
#include "raycast/rayserver/SharedGeometryTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace TeskRaycast {

using namespace TUtils;

// The four tree parameters of the raycaster settings.
struct RaycastParams {
  int32_t maxLevels = 60;  // only the low 16 bits count, unsigned
  float faceLevelCoef = 2.0f;
  float minLeafSize = 0.0f;
  int32_t optLevel = 0;  // 0 the classic split rule, nonzero the surface-area rule
};

// The levels a tree may take from the settings' maxLevels.
constexpr int treeLevelLimit(int32_t maxLevels) { return std::min(int(uint16_t(maxLevels)), 100); }

class BSPRayServer : public RayServerInterface {
public:
  virtual void setRaycastParams(const RaycastParams& params) = 0;
};

class RayServerBase : public BSPRayServer {
public:
  RayServerBase();
  ~RayServerBase() override;
  RayServerBase(const RayServerBase&) = delete;

  // The largest coordinate of a ray's origin or direction, and of a triangle,
  // that every server takes (the core's stops at about 1.8e18). A ray beyond
  // it is a miss on every server alike, with one warning a build.
  static constexpr double largestCoordinate = 1e18;
  RayServerBase& operator=(const RayServerBase&) = delete;

  // Not locked.
  int addPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) override;
  int addStaticDynamicPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) override;
  int addMovingDynamicPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) override;
  // Builds the triangle structures, then the rest. 1 when built; 0 when the
  // triangles could not be built or the per-thread records allocated (with
  // progress, a message says so), and then intersect answers -1.
  int build(int threadCount, DynamicMemoryManager* manager, ProgressCallback* progress,
            ThreadManager* threadManager) override;
  StaticBox* getBBox(StaticBox* out) override;
  void freeMem() override;
  void clear() override;
  // Number of hits reported; 0 (callback not called) before build; -1 when
  // the thread index is not below the build's thread count or working memory
  // could not be had (callback not called).
  int intersect(RayRecord& ray, int threadIndex, IntersectCallback* callback, double step) override;
  // The structures in intersect's order, up to the first that holds a hit.
  int anyHit(RayRecord& ray, int threadIndex) override;
  // Whether the last build took on-demand primitives: only then can a hit
  // come from an expansion, which a shading hold would keep.
  bool hasOnDemandPrimitives() const { return bracketQueries; }
  // False (and the first time a build, a warning) for a ray whose origin or
  // direction lies beyond largestCoordinate or is not a number.
  bool takesRay(const RayRecord& ray);
  // 1 static triangles, 2 moving triangles, 3 static dynamic primitives,
  // 4 moving dynamic primitives, 5 listed primitives, other: the total; as
  // recorded by the last freeMem.
  int64_t getPrimitiveCount(int kind) override;
  uint64_t getRaysTraced() override;
  int newId() override;
  int newIds(int count) override;
  // Copies the parameters and forgets (without freeing) what a build made.
  void setRaycastParams(const RaycastParams& params) override;

  // Shared geometry (SharedGeometryTable); each server places its copies
  // (addInstance) in its own structures.
  int beginSharedGeometry() override { return shared.open(); }
  void endSharedGeometry() override { shared.close(); }
  void staticMeshBegin(MeshInfo* mesh, const TraceTransform* transforms, int firstId) override {
    shared.announceBase(firstId);
  }

  // Not locked (the geometry of lights is added on one thread). The
  // registrations are kept until clear.
  void geometryUpdate(int open) override;
  void registerGenerator(GeometryGenerator* generator, int renderId, int moving) override;
  void registerRTMesh(MeshInfoBase* mesh, int firstId) override;
  void registerMeshInstance(MeshInfoBase* mesh, const TraceTransform& start, const TraceTransform& end, int firstId,
                            int moving) override;
  struct GeneratorRegistration {
    GeometryGenerator* generator;
    int renderId, moving;
  };
  struct RTMeshRegistration {
    MeshInfoBase* mesh;
    int firstId;
  };
  const Table<GeneratorRegistration>& getGenerators() const { return generators; }
  const Table<RTMeshRegistration>& getRTMeshes() const { return rtMeshes; }
  // The lights' visible mesh instances of the frame, in registration order.
  struct MeshInstanceRegistration {
    MeshInfoBase* mesh;
    TraceTransform start, end;
    int firstId;
    int moving;
  };
  const Table<MeshInstanceRegistration>& getMeshInstances() const { return meshInstances; }
  // The generator registered last under a render identifier, or null.
  GeometryGenerator* findGenerator(int renderId) const;
  // Updates opened and not yet closed.
  int openGeometryUpdates() const { return openUpdates; }

  NDTree::Tree<StaticBox>& getStaticRaycaster() { return staticRaycaster; }
  NDTree::Tree<MovingBox>& getMovingRaycaster() { return movingRaycaster; }
  const RaycastParams& getRaycastParams() const { return params; }

protected:
  // The triangle structures. Slot 0 holds the static triangles, slot 1 the
  // moving ones; a query replaces ray.hit only with a hit nearer than the
  // one held and in [minDistance, maxDistance], and answers nonzero then.
  enum TriangleSlot { staticTriangles, movingTriangles };
  virtual int queryTriangles(TriangleSlot slot, RayRecord& ray) = 0;
  // Whether a slot holds any hit in the ray's interval; ray.hit may then be
  // any of them. A slot's nearest hit unless the server has a faster test.
  virtual int occludedBy(TriangleSlot slot, RayRecord& ray);
  // False when they cannot be queried (a message through progress says why).
  virtual bool buildTriangles(int threadCount, ProgressCallback* progress, ThreadManager* threadManager) = 0;
  virtual StaticBox trianglesBox() = 0;
  virtual int64_t triangleCount(TriangleSlot slot) = 0;
  // False when the built slot can hold no hit at all (queries leave it out);
  // asked once after each build.
  virtual bool slotMayHit(TriangleSlot slot) { return true; }
  virtual void freeTriangles() = 0;

  // The frame's shared geometries; a server's addStaticTriangle hands each
  // triangle to shared.take first.
  SharedGeometryTable shared;

  // Where the per-thread array comes from (malloc); tests make it fail.
  virtual void* allocateThreadRecords(size_t bytes);

  // The static on-demand primitives' road: the tree (NDTree::Tree<StaticBox>)
  // unless a server keeps them in a raycaster of its own. Build takes them
  // all at once (owner and identifier set); the query is nearest-hit, with
  // the hit's owner pinned until releaseHeld, as the tree's intersect; free
  // runs alone and forgets what it was given; the box is what it holds now.
  virtual void buildStaticDynamic(int threadCount, DynamicMemoryManager* manager, GenericPrimitive* const* primitives,
                                  int count);
  virtual int queryStaticDynamic(int threadIndex, RayRecord& ray) { return staticRaycaster.intersect(threadIndex, ray); }
  // Whether they hold any hit in the ray's interval (ray.hit then one of
  // them, its owner pinned as the query's): the nearest hit unless the
  // server has a faster test.
  virtual int occludedStaticDynamic(int threadIndex, RayRecord& ray) { return queryStaticDynamic(threadIndex, ray); }
  virtual void freeStaticDynamic() { staticRaycaster.freeMem(); }
  virtual int64_t staticDynamicGenerated() { return staticRaycaster.getGeneratedCount(); }
  virtual void growByStaticDynamic(StaticBox& box);

  RaycastParams params;

private:
  // Hits found per structure and not yet reported, for one thread and depth.
  // The four structures, in query order: the two triangle slots, then the
  // static and the moving dynamic raycaster.
  enum { staticDynamicSlot = 2, movingDynamicSlot, numTreeSlots };
  struct HitCache {
    int treeHeld[numTreeSlots] = {0, 0, 0, 0};
    int treeResults[numTreeSlots] = {0, 0, 0, 0};
    RayHit treeHits[numTreeSlots];
    int numListed = 0;
    int* held = nullptr;    // per listed primitive: holds a hit
    int* results = nullptr; // its last query result
    RayHit* hits = nullptr; // its saved hit
  };
  struct alignas(128) ThreadRecord {
    uint64_t raysTraced = 0;
    Table<HitCache*> caches{1000};
    int32_t depth = 0;
  };

  struct QueryScope;
  HitCache* hitCache(ThreadRecord& record, int depth);
  static void freeHitCache(HitCache* cache);
  void freeThreadRecords();
  int search(RayRecord& ray, HitCache& cache, int rejectedSource, bool firstPass, int& source, int threadIndex);
  int pass(RayRecord& ray, HitCache* cache, int rejectedSource, bool firstPass, int& source, int threadIndex);
  // The one warning a build gives of a ray takesRay refuses.
  [[gnu::cold, gnu::noinline]] void warnFarRay(const RayRecord& ray);
  int queryTree(int slot, RayRecord& ray, int threadIndex);
  void releaseHeld(RayRecord& ray, int threadIndex);

  Table<GenericPrimitive*> staticDynamicPrimitives{1000};
  Table<GenericPrimitive*> movingDynamicPrimitives{1000};
  Table<GenericPrimitive*> listedPrimitives{1000};
  int threadCount = 0;
  ThreadRecord* threads = nullptr;
  NDTree::Tree<StaticBox> staticRaycaster;
  NDTree::Tree<MovingBox> movingRaycaster;
  bool buildFailed = false;
  GenericPrimitive** listedFlat = nullptr;
  int numListedFlat = 0;
  int64_t statistics[6] = {0, 0, 0, 0, 0, 0};
  DynamicMemoryManager* manager = nullptr;
  bool bracketQueries = false;  // the manager's enterThread/leaveThread around outermost queries
  // The structures a query asks, by slot: a triangle slot unless its server
  // says it holds nothing, a dynamic raycaster when the build gave it
  // primitives.
  bool slotQueried[numTreeSlots] = {true, true, false, false};
  // The one structure a query asks when the build leaves no other and no
  // listed primitive (a static triangle scene: the common frame), else -1.
  // Such a query needs no hit cache: every pass asks that structure again.
  int onlySlot = -1;
  ProgressCallback* log = nullptr;      // the build's, for the warning of a ray beyond the range
  std::atomic<bool> warnedFarRay{false};
  // Expanding primitives reserve identifiers from render threads while
  // rays are traced: the counter is atomic.
  std::atomic<int> nextId{1};
  Table<GeneratorRegistration> generators{16};
  Table<RTMeshRegistration> rtMeshes{16};
  Table<MeshInstanceRegistration> meshInstances{16};
  int openUpdates = 0;
};

}  // namespace TeskRaycast
