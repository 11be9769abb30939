// The core's ray-casting records and interfaces: the ray query record with its
// nearest-hit part, the primitive protocol the ray servers test and report,
// the callback that sees the hits along a ray, and the ray-server interface
// through which geometry sources hand in their triangles and primitives.
//
// A RayRecord belongs to the thread that traces it; a ray server only writes
// into the record it is given. Primitives are owned by whoever added them.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/Vector.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRaycaster.h"

#include <cmath>
#include <cstdint>

namespace TUtils {

class GenericPrimitive;
class DynamicMemoryManager;
class TeskContext;
class MaterialInterface;
class MeshInfo;
class MeshInfoBase;
class TeskStaticGeometry;
struct TraceTransform;
class ProgressCallback;
class ThreadManager;

// The nearest hit found so far along a ray (64 bytes).
struct RayHit {
  // Distance of the empty hit: the single-precision 1e18, widened.
  static constexpr double noHitDistance = double(1e18f);

  double distance;
  GenericPrimitive* primitive;
  float coords[3];    // hit coordinates on the primitive (a triangle: weights of p0, p1, p2)
  int visitedNodes;   // counted by the trees' walks
  uint64_t extra[3];  // the primitive's own words; the empty hit leaves them as they are
  int64_t surfaceTag; // the surface hit; the trees store the triangle's identifier

  void clear() {
    distance = noHitDistance;
    primitive = nullptr;
    coords[0] = coords[1] = coords[2] = 0.0f;
    visitedNodes = 0;
    surfaceTag = 0;
  }
};
static_assert(sizeof(RayHit) == 64, "hit caches save RayHit records of 64 bytes");

// One ray query. The caller fills the ray (setRay), the distance range, the
// time, the skip tag and the face-culling byte; the server writes the rest.
struct RayRecord {
  double origin[3];
  float direction[3];
  double invDirection[3];  // 1 / direction; a zero component gives an infinity of its sign
  int32_t dirSign[3];      // 1 where the direction component's sign bit is set

  double testStart, testEnd;  // the interval the structure under test looks at
  float time;
  double minDistance, maxDistance;
  RayHit hit;
  int64_t skipTag;      // the surface to ignore (a triangle identifier, sign-extended)
  int32_t depth;        // nesting depth of the server call (written by the server)
  uint32_t serial;      // the thread's ray number (written by the server)
  uint32_t threadIndex; // written by the server
  void* releasePtr;     // set by hit processing, consumed by the server
  uint8_t faceCulling;  // low two bits: 0 both sides, 1 front only, 2 or 3 back only
  // The shading context whose ray this is, or null for a plain visibility
  // query: listed primitives read the ray's kind, level, trace serial,
  // thread, reach and origin object from it.
  TeskContext* context;

  // Sets origin, direction with its inverse and signs, and the distance range;
  // clears the hit, time 0, both sides accepted, skip tag 0 (identifiers
  // handed out by the servers start at 1, so 0 skips nothing).
  void setRay(const double o[3], const Vector& dir, double minDist, double maxDist) {
    for (int a = 0; a < 3; a++) {
      origin[a] = o[a];
      direction[a] = dir[a];
      invDirection[a] = 1.0 / double(dir[a]);
      dirSign[a] = std::signbit(dir[a]) ? 1 : 0;
    }
    minDistance = testStart = minDist;
    maxDistance = testEnd = maxDist;
    time = 0.0f;
    hit.clear();
    hit.extra[0] = hit.extra[1] = hit.extra[2] = 0;
    skipTag = 0;
    depth = 0;
    serial = 0;
    threadIndex = 0;
    releasePtr = nullptr;
    faceCulling = 0;
    context = nullptr;
  }
};

// The core's base of everything that takes part in a frame's geometry.
class TESK_CORE_API Resource {
public:
  virtual ~Resource();
};

// A source of geometry (a mesh instance and the like); primitives point back
// to the generator that added them.
class TESK_CORE_API GeometryGenerator : public Resource {
public:
  ~GeometryGenerator() override;

  // The generator side of the primitive protocol. A plain generator neither
  // expands nor collapses; the primitives it adds pass the questions about
  // their hits (set-up, shade data, shade instance, ...) on to it.
  virtual int isDynamic() { return 0; }
  virtual int64_t expand(void* a, int index, Raycaster* raycaster) { return 0; }
  virtual int64_t collapse(void* a, int index, Raycaster* raycaster) { return 0; }
  virtual int getSize() { return 0; }
  virtual int setupHits(struct IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
    return 0;
  }
  virtual int setupHit(const RayRecord& hit, struct IntersectionData& info) { return 0; }
  virtual int getIndex() { return -1; }
  virtual class TeskShadeData* getShadeData(const RayRecord& hit) { return nullptr; }
  virtual class TeskShadeInstance* getShadeInstance(const RayRecord& hit) { return nullptr; }
  virtual class DefaultTeskShadeData* getShadeDataBase(const RayRecord& hit) { return nullptr; }
  // The medium the hit object encloses (the hit record's volume), or null.
  virtual class TeskVolume* getVolume(const RayRecord& hit) { return nullptr; }
  virtual void* getRegistration(const RayRecord& hit) { return nullptr; }
  virtual void* getExtraData(const RayRecord& hit, int which) { return nullptr; }
};

// A primitive the ray servers test and report. Trees that keep their own
// triangle records (type codes 256, 512) test them themselves; every other
// primitive answers its own ray test.
class TESK_CORE_API GenericPrimitive : public GeometryGenerator {
public:
  ~GenericPrimitive() override;
  // Bytes of the concrete record.
  virtual int getRecordSize() const = 0;
  // Geometric normal at the ray's hit, not normalised.
  virtual Vector getGNormal(const RayRecord& ray) const = 0;
  // Tests the ray's interval [testStart, testEnd]; on a hit nearer than the
  // ray's held hit, records distance and primitive in ray.hit and returns a
  // nonzero result code, else 0. Listed primitives (addPrimitive) are tested
  // after everything else, so they see the hit the triangles left.
  virtual int intersect(RayRecord& ray) = 0;
  // The primitive's type code.
  virtual int getType() const = 0;

  GeometryGenerator* owner = nullptr;
  int32_t id = 0;
  void* expansionLink = nullptr;  // non-null marks a primitive that expands on demand

  // The rest of the primitive protocol: normals for a hit of a ray or of a
  // packet lane (not normalised), bounds and splits for the tree builders,
  // the 64-lane packet test and the children of primitives that expand.
  virtual Vector* getGNormal(Vector* result, const struct RayPacket* packet, void* unused, int lane) {
    *result = Vector(0, 0, 0);
    return result;
  }
  virtual Vector* getNormal(Vector* result, const RayRecord& ray) {
    *result = Vector(0, 0, 0);
    return result;
  }
  virtual Vector* getGNormalEx(Vector* result, const struct RayPacket* packet, void* unused, int lane) {
    return getGNormal(result, packet, unused, lane);
  }
  virtual Vector* getNormalEx(Vector* result, const RayRecord& ray) { return getNormal(result, ray); }
  virtual void getBBox(StaticBox& box) const { box.init(); }
  virtual void getBBox(MovingBox& box) const { box = MovingBox(); }
  virtual int isSplittable() { return 0; }
  virtual void split(int dim, float position, StaticBox& left, StaticBox& right) {
    left.init();
    right.init();
  }
  virtual void split(int dim, float position, MovingBox& left, MovingBox& right) {
    left = MovingBox();
    right = MovingBox();
  }
  // Tests lanes[0 .. count-1]; starts are indexed by lane, ends by position in
  // `lanes`. Answers 1 when at least one lane took a nearer hit.
  virtual int intersectPacket(const struct RayPacket& packet, struct RayPacketHits& hits, const double* starts,
                              const double* ends, const uint8_t* lanes, int count) {
    return 0;
  }
  virtual int64_t expandChildren(Raycaster* raycaster, int index) { return 0; }
  virtual int64_t collapseChildren(Raycaster* raycaster, int index) { return 0; }

  // A primitive whose ray test reads nothing of it but its identifier and
  // three corners that stay as they are while it exists (a still grid
  // cell): fills the corners and answers that test, so that a raycaster may
  // keep them beside its own record of the primitive and spare every test
  // the reads. The test is then what intersect does. Null (the default): no
  // such test.
  using CornerTest = int (*)(GenericPrimitive* primitive, int32_t id, RayRecord& ray, const Vector corners[3]);
  virtual CornerTest cornerTest(Vector corners[3]) const { return nullptr; }
  // The same for a primitive whose ray test reads nothing of it but a tag and
  // two ends of three vectors each that stay as they are while it exists (a
  // still hair segment: the point and the two side vectors at each end):
  // fills them and answers that test, given the tag in place of the
  // identifier. Null (the default): no such test.
  using SpanTest = int (*)(GenericPrimitive* primitive, int32_t tag, RayRecord& ray, const Vector ends[6]);
  virtual SpanTest spanTest(Vector ends[6], int32_t& tag) const { return nullptr; }
};

// Sees the hits along a ray, nearest first. hitResult is the result code of
// the structure that found the hit (0: no further hit), count the hit's place
// in the sequence (0 for the nearest, 2 for the second, 3 for the third, ...,
// or, with no hit, the number of hits reported so far). Returns nonzero to
// reject the hit and ask for the next one.
class TESK_CORE_API IntersectCallback {
public:
  virtual ~IntersectCallback();
  virtual int hit(RayRecord& ray, int hitResult, int count) = 0;
};

// Takes the nearest hit and has the generator that added it fill the hit
// record, as the core does before shading; `filled` is the generator's answer.
class TESK_CORE_API NearestHitRecorder : public IntersectCallback {
public:
  int hit(RayRecord& ray, int hitResult, int count) override;
  IntersectionData data;
  int filled = 0;
};

// The ray server as the core and the geometry sources see it. Filled for one
// frame, built once, then queried from all render threads.
class TESK_CORE_API RayServerInterface {
public:
  virtual ~RayServerInterface();
  virtual int addStaticTriangle(GeometryGenerator* owner, int id, const float vertices[9]) = 0;
  virtual int addMovingTriangle(GeometryGenerator* owner, int id, const float vertices0[9],
                                const float vertices1[9], float time0, float time1) = 0;
  virtual int addPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) = 0;
  virtual int addStaticDynamicPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) = 0;
  virtual int addMovingDynamicPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) = 0;
  virtual int build(int threadCount, DynamicMemoryManager* manager, ProgressCallback* progress,
                    ThreadManager* threadManager) = 0;
  virtual StaticBox* getBBox(StaticBox* out) = 0;
  virtual void freeMem() = 0;
  virtual void clear() = 0;
  // Number of hits reported to the callback (0: none); negative when the
  // server could not answer (not enough working memory, or a thread index
  // outside the count given to build).
  virtual int intersect(RayRecord& ray, int threadIndex, IntersectCallback* callback, double step) = 0;
  // Whether anything lies along the ray in [minDistance, maxDistance], as
  // shadow and visibility rays ask: 1 at the first hit found (ray.hit is
  // then not always the nearest), 0 for none, negative as intersect.
  virtual int anyHit(RayRecord& ray, int threadIndex) {
    const int hits = intersect(ray, threadIndex, nullptr, 0.0);
    return hits > 0 ? 1 : hits;
  }
  virtual int64_t getPrimitiveCount(int kind) = 0;
  virtual uint64_t getRaysTraced() = 0;
  virtual int newId() = 0;
  virtual int newIds(int count) = 0;

  // The first of `count` consecutive fresh identifiers, as geometry sources ask.
  int reserveIds(int count) { return newIds(count); }
  // Notifications around the triangles of one mesh (the identifiers of its
  // faces start at firstId) and on material changes of what a generator
  // added. A server that does not follow meshes ignores them.
  virtual void staticMeshBegin(MeshInfo* mesh, const TraceTransform* transforms, int firstId) {}
  virtual void staticMeshEnd(TeskStaticGeometry* instance, int value) {}
  virtual void staticMaterialChanged(GeometryGenerator* generator, MaterialInterface* before,
                                     MaterialInterface* after) {}
  virtual void movingMeshBegin(MeshInfo* mesh, MeshInfo* endMesh, const TraceTransform& start,
                               const TraceTransform& end, int firstId) {}
  virtual void movingMeshEnd(TeskStaticGeometry* instance, int value) {}
  virtual void movingMaterialChanged(GeometryGenerator* generator, MaterialInterface* before,
                                     MaterialInterface* after) {}
  // Notifications of meshes that keep their own face trees and registered an
  // on-demand primitive instead of triangles (the motion box for a segment).
  virtual void dynamicStaticMeshAdded(TeskStaticGeometry* instance) {}
  virtual void dynamicMovingMeshAdded(TeskStaticGeometry* instance, int segment, const MovingBox& bounds) {}
  virtual void dynamicMaterialChanged(TeskStaticGeometry* instance, MaterialInterface* before,
                                      MaterialInterface* after) {}

  // Geometry placed many times (the core's instancing of a node's copies).
  // Static triangles added between beginSharedGeometry and
  // endSharedGeometry, on one thread while nothing else is added, go into
  // one shared geometry in its own space instead of the scene; moving ones
  // still go to the scene. Answers the geometry's handle (valid until
  // clear), or -1 when the server places no instances: the triangles then
  // go to the scene as usual.
  virtual int beginSharedGeometry() { return -1; }
  virtual void endSharedGeometry() {}
  // Places shared geometry `shared` by `count` transforms at ray times
  // `times` (linear motion between consecutive ones; one transform stands
  // still). A hit on a placed triangle whose shared identifier is s reports
  // the surface tag firstId + (s - base), base being the first identifier of
  // the shared mesh (given at its staticMeshBegin, else the lowest), through
  // a primitive owned by `owner`. 1 when placed; 0 when not (no such
  // handle, a transform not finite), and the caller adds its own triangles.
  virtual int addInstance(GeometryGenerator* owner, int firstId, int shared, int count,
                          const TraceTransform* transforms, const float* times) {
    return 0;
  }

  // A light's geometry update: opened with 1 before its triangles, closed
  // with 0 after them.
  virtual void geometryUpdate(int open) {}
  // The generator that added a light's triangles, under the light's render
  // identifier (once per motion segment when they move).
  virtual void registerGenerator(GeometryGenerator* generator, int renderId, int moving) {}
  // A light's visible mesh instance: `mesh` placed by `start` and `end`
  // (the same for a static one) with the identifier of its first triangle
  // (per motion segment when it moves).
  virtual void registerMeshInstance(MeshInfoBase* mesh, const TraceTransform& start, const TraceTransform& end,
                                    int firstId, int moving) {}
  // The triangle data a light hands the real-time engine, with the
  // identifier of its first triangle (per motion segment when they move).
  virtual void registerRTMesh(MeshInfoBase* mesh, int firstId) {}
};

}  // namespace TUtils
