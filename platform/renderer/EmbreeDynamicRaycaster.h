// The core's raycaster of static on-demand primitives (EmbreeRayServer's, in
// place of the default server's lazily split kd-tree): Embree BVHs over user
// geometry whose callbacks run the primitives' own ray tests, so a ray visits
// about the boxes Embree's own primitives would cost it.
//
// Every expandable primitive has a group: once it is expanded, its children,
// in an Embree scene of their own that the first ray needing them builds (a
// group of a few children keeps a plain list with each child's box instead,
// and a ray tests only the children whose box it meets). The frame's scene
// (a snapshot) holds the primitives given to build and, flattened in, the
// children of every group that was expanded and built when the snapshot was
// made (and so on down), each under its own box. The expandable entries whose
// children are flattened in are not in the snapshot's scene: they wait in a
// scene of their own that a walk enters only once one of those groups has
// collapsed since the snapshot was made. A ray walks the current snapshot; at
// an expandable entry whose children are not flattened into it, the group's
// own scene is walked from inside the callback, once the DynamicMemoryManager
// has had the primitive expanded (pinned for the walk) when it was not yet.
// Once the children outside the snapshot, with the snapshot's entries of
// collapsed groups, come to a quarter of its size (and at least minRebuild),
// the thread that notices at the end of its query makes the next snapshot
// while the others go on with the old one; replaced snapshots are freed by
// the last query to leave, or by freeMem.
//
// Collapsing a group (removeChildren, which the manager runs with no query
// inside) counts its generation up: snapshot entries of the old children are
// passed over without being read, and the group's own scene goes. Group
// records stay until freeMem. Hits are the primitives' own (double-precision
// tests over [minDistance, min(maxDistance, nearest so far)]); the hit's owner
// is pinned as the tree pins it. Children that answer a corner test
// (GenericPrimitive::cornerTest: still grid cells), all of a scene the same
// one, keep their corners in records of their own (a geometry of their own
// in the scene), so that testing one reads a single record; so do children
// that answer a span test (GenericPrimitive::spanTest: still hair segments,
// their two ends in a two-line record); the groups' generations lie in a
// dense table of their own, so that the checks of an entry read no group.
// An occlusion query (occluded) ends at the first hit.
// A TreeModifiedException raised by the manager inside a callback restarts
// the query, as in the tree.
//
// Threads: intersect, occluded and the insertions of expanding primitives
// from any render thread; build, freeMem and removeChildren alone. Only the
// stand-in core and its programs link Embree.
#pragma once
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskRayServer.h"
#include "raycast/rayserver/NDTree.h"

#include <embree3/rtcore.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace TUtils {

class EmbreeDynamicRaycaster : public DynamicRaycaster<StaticBox> {
public:
  // The device is lent (it outlives the raycaster's scenes); ids come from
  // the server.
  EmbreeDynamicRaycaster(RTCDevice device, RayServerInterface* server);
  ~EmbreeDynamicRaycaster() override;
  EmbreeDynamicRaycaster(const EmbreeDynamicRaycaster&) = delete;
  EmbreeDynamicRaycaster& operator=(const EmbreeDynamicRaycaster&) = delete;

  void removeChildren(int threadIndex, GenericPrimitive* primitive) override;
  void insertPrimitive(int threadIndex, GenericPrimitive* primitive, GeometryGenerator* owner, int id) override;
  void forgetPrimitive(int threadIndex, GenericPrimitive* primitive) override;
  int newId() override;
  int newIds(int count) override;

  // Takes the frame's primitives (owner and id already set) and builds the
  // first snapshot over them. False when Embree cannot build it.
  bool build(DynamicMemoryManager* manager, GenericPrimitive* const* primitives, int count);
  // Has the manager collapse and forget what this raycaster expanded, then
  // frees every scene and record. Alone.
  void freeMem();
  // Nearest hit: 0 when nothing was hit, else the result code of the test
  // that made the hit held in the ray. Pins the hit's owner (release pointer).
  int intersect(int threadIndex, RayRecord& ray);
  // Whether anything lies along the ray in its interval: the result code of
  // the first hit found (ray.hit then holds it, not always the nearest), or
  // 0. Pins the hit's owner as intersect does.
  int occluded(int threadIndex, RayRecord& ray);

  StaticBox bounds() const { return box; }
  // Snapshots made since build (the first one included).
  int snapshotsMade() const { return snapshots.load(std::memory_order_relaxed); }

  // The fewest entries outside the snapshot that make a new one.
  int64_t minRebuild = 256;
  // A group of fewer children keeps no scene of its own: they are tested one
  // after another (a commit costs more than their tests).
  int smallGroup = 32;

  struct Group;
  using Generation = std::atomic<uint32_t>;
  struct Entry {
    GenericPrimitive* primitive;
    // The generation of the group whose child it is (null: given to build),
    // and its value when the entry was made.
    const Generation* parentGeneration;
    uint32_t generation;
    // An expandable primitive: its group (and its generation), and the
    // generation its children have in the scene this entry is in
    // (noneFlattened: not flattened in).
    uint32_t flattened;
    Group* group;
    const Generation* groupGeneration;
  };
  // A primitive with the vectors its record test (the scene's) reads, on
  // whole cache lines: the three corners of a corner test (one line), or the
  // two ends of a span test (two).
  template <int N>
  struct alignas(64) Recorded {
    Vector vectors[N];
    int32_t id = 0;  // what the test is given: the identifier, or a span test's tag
    uint32_t generation = 0;  // as the entry's
    GenericPrimitive* primitive = nullptr;  // null: the entry has no record test
    const Generation* parentGeneration = nullptr;
  };
  using Cornered = Recorded<3>;
  using Spanned = Recorded<6>;
  // The records of one kind in a scene (a geometry of their own, primitive
  // ids counted apart), all with the same test.
  template <class Record>
  struct Records {
    std::vector<Record> records;
    GenericPrimitive::CornerTest test = nullptr;  // a span test has the same type
  };
  struct Bvh {
    RTCScene scene = nullptr;  // null: a small group's list, tested in order
    std::vector<Entry> entries;
    // Entries whose primitives answer cornerTest, and those that answer
    // spanTest.
    Records<Cornered> cornered;
    Records<Spanned> spanned;
    size_t count() const { return entries.size() + cornered.records.size() + spanned.records.size(); }
    // A list's boxes, as a scene would have them: the entries', then the
    // cornered records', then the spanned ones'.
    std::vector<RTCBounds> boxes;
    float margin = 0;         // boxes grow by this much besides their relative widening
    uint32_t generation = 0;  // a group's scene: the group's generation it holds
    // A snapshot: the expandable entries whose children are flattened into
    // it (owned; null when none), and how many of those groups collapsed
    // since it was made (written with no query inside).
    Bvh* parents = nullptr;
    std::atomic<int> stale{0};
  };
  struct Group {
    explicit Group(Generation& word) : generation(word) {}
    GenericPrimitive* primitive = nullptr;
    std::vector<GenericPrimitive*> children;  // written by the expanding thread only
    Generation& generation;  // in the dense table
    std::atomic<Bvh*> bvh{nullptr};  // the children's scene of this generation
    std::mutex buildLock;
    bool flattenedInCurrent = false;  // under the rebuild lock
  };
  static constexpr uint32_t noneFlattened = 0xffffffffu;

  struct Query;

private:
  Group* groupOf(GeometryGenerator* primitive);
  Group* makeGroup(GenericPrimitive* primitive);
  Entry entryFor(GenericPrimitive* primitive, Group* parent, uint32_t generation);
  // The scene of what `contents` holds (its entries and records); listOnly:
  // no Embree scene, everything tested one after another.
  Bvh* makeBvh(std::unique_ptr<Bvh> contents, bool listOnly);
  void freeBvh(Bvh* bvh);
  Bvh* groupBvh(Group* group);
  void rebuild();
  int query(int threadIndex, RayRecord& ray, bool firstHit);
  // A group collapsed or went: its entries in the current snapshot are
  // passed over from now on. Alone.
  void markCollapsed(Group* group);
  // The queries inside, over every thread's counter.
  int queriesInside() const;
  void leave(std::atomic<int>& count);
  void freeRetired();
  static void boundsOf(const RTCBoundsFunctionArguments* args);
  template <class Record, Records<Record> Bvh::*kind>
  static void boundsOfRecords(const RTCBoundsFunctionArguments* args);
  static void intersectEntries(const RTCIntersectFunctionNArguments* args);
  template <class Record, Records<Record> Bvh::*kind>
  static void intersectRecords(const RTCIntersectFunctionNArguments* args);
  void walk(Query& query, const Bvh& snapshot, float tfar);
  // The ray's far end once a test hit (the query's ray.hit holds the hit).
  static float farAfterHit(const Query& query, float tfar);
  void visit(Query& query, const Bvh& bvh, unsigned index, RTCRay& ray);
  template <class Record>
  void visitRecord(Query& query, GenericPrimitive::CornerTest test, const Record& entry, RTCRay& ray);
  // A group's children (its scene, or its list in order) inside a walk.
  void walkGroup(Query& query, const Bvh& children, RTCRay& ray);

  RTCDevice device;
  RayServerInterface* server;
  StaticBox box;
  float margin = 0;
  std::vector<Entry> given;  // the primitives given to build
  std::atomic<Bvh*> current{nullptr};
  // Queries inside, a counter per thread on a cache line of its own (the
  // threads past countedThreads share the last).
  struct alignas(64) InsideCount {
    std::atomic<int> n{0};
  };
  static constexpr int countedThreads = 64;
  std::unique_ptr<InsideCount[]> insideCounts{new InsideCount[countedThreads + 1]};
  std::atomic<int64_t> outside{0};
  std::atomic<bool> anyRetired{false};
  std::atomic<int> snapshots{0};
  std::mutex rebuildLock;  // one snapshot made at a time
  std::vector<Group*> flattenedGroups;  // those of the current snapshot, under rebuildLock
  std::mutex retiredLock;
  std::vector<Bvh*> retired;
  std::mutex groupsLock;
  std::deque<Group> groups;
  std::deque<Generation> generations;  // the groups' generations, one word each
  std::unordered_map<GeometryGenerator*, Group*> groupByPrimitive;
};

}  // namespace TUtils
