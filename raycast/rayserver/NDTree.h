// The two dynamic raycasters of the default ray server: kd-trees over
// on-demand primitives that are built lazily and change while rays are
// traced. NDTree::Tree<StaticBox> holds primitives with fixed bounds,
// NDTree::Tree<MovingBox> motion-blurred ones (bounds as a box of positions at
// time 0 and a box of velocities; splits cut either kind of coordinate).
//
// - insertPrimitive pushes a primitive down the existing nodes, cutting it at
//   the planes it straddles, and appends it to a leaf (any thread, also from
//   inside an expansion);
// - a leaf is split only when a ray visits it holding more entries than its
//   depth allows;
// - a ray reaching an on-demand primitive that is not expanded has the
//   DynamicMemoryManager expand it (its children arrive through
//   insertPrimitive) and goes on with them;
// - removeChildren takes a collapsed primitive's children out again and frees
//   the nodes left empty. It takes no lock: the manager runs it only while no
//   other thread is inside the tree. At the frame's end (freeMem) the whole
//   tree goes at once: the collapses the manager runs then take nothing out.
//
// Every node has a reader/writer spin lock. A visit holds one node's read
// lock at a time and never while calling acquirePrimitive/releasePrimitive;
// insertions lock hand-over-hand from the root down. Queries restart from
// the root when the manager raises NDTree::TreeModifiedException.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/CriticalSection.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskRayServer.h"

#include <atomic>
#include <cstdint>

namespace TUtils {

// Whether a primitive expands into children on demand.
inline bool expandable(const GenericPrimitive* p) { return p->expansionLink != nullptr; }

// The interface on-demand primitives of one kind of bounds see, and what
// every raycaster of them does alike: taking a primitive in and counting the
// children a query made.
template <class Box>
class DynamicRaycaster : public DynamicRaycasterBase {
public:
  int64_t getGeneratedCount() const { return generated.load(std::memory_order_relaxed); }

protected:
  // A primitive handed to the raycaster: its owner and identifier set, the
  // manager told, a plain child counted while a query's expansion counts.
  void adoptPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
    primitive->owner = owner;
    primitive->id = id;
    if (manager) manager->trackPrimitive(0, primitive, this);
    if (!expandable(primitive) && counting.load(std::memory_order_relaxed))
      generated.fetch_add(1, std::memory_order_relaxed);
  }

  DynamicMemoryManager* manager = nullptr;
  // Statistics only; atomics so that concurrent expansions stay well defined.
  std::atomic<int64_t> generated{0};
  std::atomic<int> counting{0};
};

}  // namespace TUtils

namespace NDTree {

using namespace TUtils;

// The node lock word: bit 31 a writer holds it, bit 30 a writer waits, bits
// 0-29 the readers.
class NodeLock {
public:
  void readLock();
  void readUnlock();
  void writeLock();
  void writeUnlock();

private:
  std::atomic<uint32_t> word{0};
};

// A coordinate moved outward by 2^(e-16), e its binary exponent (0 for 0):
// how far a stored box grows past its primitive's.
float widenDown(float c);
float widenUp(float c);

// The end of a raycaster's nearest-hit query: the pin the ray held goes
// back, and the owner of the hit the query made (result nonzero) is pinned
// in its place (the ray's release pointer) until the server releases it.
void pinHitOwner(DynamicMemoryManager* manager, int threadIndex, RayRecord& ray, int result);

template <class Box>
class Tree : public DynamicRaycaster<Box> {
public:
  using DynamicRaycaster<Box>::getGeneratedCount;
  // Node flag bits.
  static constexpr uint32_t axisMask = 0xfu;
  static constexpr int depthShift = 4;
  static constexpr uint32_t faceBits = 0x00ff0000u;
  static constexpr uint32_t splitEvaluated = 1u << 28;
  static constexpr uint32_t childrenDisjoint = 1u << 29;
  static constexpr uint32_t nothingToExpand = 1u << 30;
  static constexpr uint32_t leafFlag = 1u << 31;

  struct Entry {
    GenericPrimitive* primitive;
    Box box;
    Entry* next;
  };
  struct Node {
    std::atomic<uint32_t> flags{0};
    Box box;
    float split = 0;
    Node* left = nullptr;
    Node* right = nullptr;
    NodeLock lock;
    Entry* head = nullptr;
    Entry* tail = nullptr;

    int depth() const { return int((flags.load(std::memory_order_relaxed) >> depthShift) & 0xff); }
    int axis() const { return int(flags.load(std::memory_order_relaxed) & axisMask); }
    bool isLeaf() const { return flags.load(std::memory_order_relaxed) & leafFlag; }
    bool has(uint32_t bit) const { return flags.load(std::memory_order_relaxed) & bit; }
    void set(uint32_t bit) { flags.fetch_or(bit, std::memory_order_relaxed); }
    void clear(uint32_t bit) { flags.fetch_and(~bit, std::memory_order_relaxed); }
  };

  Tree();
  ~Tree() override;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  void removeChildren(int threadIndex, GenericPrimitive* primitive) override;
  void insertPrimitive(int threadIndex, GenericPrimitive* primitive, GeometryGenerator* owner, int id) override;
  void forgetPrimitive(int threadIndex, GenericPrimitive* primitive) override;
  int newId() override;
  int newIds(int count) override;
  // Bytes held by the tree's nodes and entries and the tree object itself.
  int64_t getMemUsage() const;

  // Sets maxLevels 60 and faceLevelCoef 2, empties the tree (freeMem), keeps
  // the manager and the ray server (neither owned).
  void init(int threadCount, DynamicMemoryManager* manager, RayServerInterface* server);
  // Has the manager collapse and forget what this tree expanded, then frees
  // every node and entry and forgets the manager. Runs alone.
  void freeMem();
  // Nearest hit; 0 when nothing was hit, else the result code of the test
  // that produced the hit held in the ray. Pins the hit's owner (release
  // pointer) until the caller releases it.
  int intersect(int threadIndex, RayRecord& ray);

  Node* getRoot() const { return root.load(std::memory_order_acquire); }

  int maxLevels = 60;
  float faceLevelCoef = 2.0f;

private:
  Node* newNode(int depth);
  void freeNode(Node* node);
  Entry* newEntry(GenericPrimitive* primitive, const Box& box);
  void freeEntry(Entry* entry);
  static void addEntry(Node* node, Entry* entry);
  void insertAt(Node* node, Node* parent, bool releaseParent, GenericPrimitive* primitive, const Box& piece, int t);
  void splitLeaf(Node* node, int t);
  int traverse(int t, RayRecord& ray);
  int traverseMoving(Node* node, int t, RayRecord& ray, int result);
  int visitOwn(Node* node, int t, RayRecord& ray, int result);
  bool expansionStep(Node* node, int t, RayRecord& ray);
  bool removeFrom(Node*& slot, GenericPrimitive* primitive, const Box& box);
  void freeSubtree(Node* node);

  std::atomic<Node*> root{nullptr};
  int64_t memoryReport = 0;
  CriticalSection rootLock;
  RayServerInterface* server = nullptr;
  int threadCount = 0;
  bool dropping = false;  // freeMem is collapsing everything before the tree goes
  std::atomic<int64_t> nodeBytes{0};
  std::atomic<int64_t> entryBytes{0};
  using DynamicRaycaster<Box>::manager;
  using DynamicRaycaster<Box>::generated;
  using DynamicRaycaster<Box>::counting;
};

extern template class Tree<StaticBox>;
extern template class Tree<MovingBox>;

}  // namespace NDTree
