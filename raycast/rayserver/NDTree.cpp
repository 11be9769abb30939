/*
 * Stores primitives in a binary tree of boxes that rays shape as they walk it. An insert widens
 * the boxes on its way down and leaves its piece in a leaf; a later visit, when a manager is set,
 * may split that leaf and have on-demand primitives expanded, whose children come back in as
 * inserts. Readers share each node's lock and writers go down hand over hand. Removal takes no
 * node lock and needs the tree to itself. The same code serves static and moving boxes, with their
 * differences kept in Bounds.
 */
#include "raycast/rayserver/NDTree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>
#include <type_traits>

namespace NDTree {

namespace {

constexpr double intervalSlack = 1.0 + 1.0 / 1048576.0;

void pause() { __builtin_ia32_pause(); }

// Converting a float outside the int range is undefined in C++, so the ends are clamped first;
// 2147483520 is the largest float below 2^31. NaN fails the first comparison and becomes 0.
int truncateToInt(float f) {
  if (!(f < 2147483520.0f)) return f > 0 ? INT_MAX : 0;
  if (f < -2147483520.0f) return INT_MIN;
  return int(f);
}

void widen(StaticBox& b) {
  for (int a = 0; a < 3; a++) {
    b.pmin[a] = widenDown(b.pmin[a]);
    b.pmax[a] = widenUp(b.pmax[a]);
  }
}

// By (|v| + 1) * 0.0001 per coordinate.
void pad(StaticBox& b) {
  for (int a = 0; a < 3; a++) {
    b.pmin[a] -= (std::fabs(b.pmin[a]) + 1.0f) * 0.0001f;
    b.pmax[a] += (std::fabs(b.pmax[a]) + 1.0f) * 0.0001f;
  }
}

void cut(StaticBox& b, const StaticBox& to) {
  for (int a = 0; a < 3; a++) {
    b.pmin[a] = std::max(b.pmin[a], to.pmin[a]);
    b.pmax[a] = std::min(b.pmax[a], to.pmax[a]);
  }
}

// The negated comparison makes NaN count as empty, while a flat box, min equal to max, does not.
bool emptyAny(const StaticBox& b) {
  for (int a = 0; a < 3; a++)
    if (!(b.pmin[a] <= b.pmax[a])) return true;
  return false;
}

bool growBox(StaticBox& b, const StaticBox& by) {
  bool moved = false;
  for (int a = 0; a < 3; a++) {
    if (by.pmin[a] < b.pmin[a]) {
      b.pmin[a] = by.pmin[a];
      moved = true;
    }
    if (by.pmax[a] > b.pmax[a]) {
      b.pmax[a] = by.pmax[a];
      moved = true;
    }
  }
  return moved;
}

// Bits 16 to 18 mark lower faces and 20 to 22 upper ones that differ from the parent's; a
// differing y maximum alone gives 1 << 21. Shared faces need no second clip. If the parent grows
// later, a clear bit costs a clip but loses no hit.
uint32_t faceFlags(const StaticBox& b, const StaticBox& parent) {
  uint32_t f = 0;
  for (int a = 0; a < 3; a++) {
    if (b.pmin[a] != parent.pmin[a]) f |= 1u << (16 + a);
    if (b.pmax[a] != parent.pmax[a]) f |= 1u << (20 + a);
  }
  return f;
}

bool containsBox(const StaticBox& outer, const StaticBox& inner) {
  for (int a = 0; a < 3; a++)
    if (!(outer.pmin[a] <= inner.pmin[a] && outer.pmax[a] >= inner.pmax[a])) return false;
  return true;
}

float largestExtent(const StaticBox& b) {
  return std::max(std::max(b.pmax[0] - b.pmin[0], b.pmax[1] - b.pmin[1]), b.pmax[2] - b.pmin[2]);
}

// Axis of the largest extent: x over y, the earlier over z on ties.
int largestAxis(const StaticBox& b) {
  const float x = std::fabs(b.pmax[0] - b.pmin[0]), y = std::fabs(b.pmax[1] - b.pmin[1]),
              z = std::fabs(b.pmax[2] - b.pmin[2]);
  const int xy = x >= y ? 0 : 1;
  return (xy == 0 ? x : y) >= z ? xy : 2;
}

// Clips [start, end] by the slabs of box b on the axes the face flags mark.
void clipInterval(const StaticBox& b, uint32_t flags, const RayRecord& ray, double& start, double& end) {
  for (int a = 0; a < 3; a++) {
    if (!(flags & ((1u << (16 + a)) | (1u << (20 + a))))) continue;
    const int s = ray.dirSign[a];
    const double nearPlane = s ? b.pmax[a] : b.pmin[a];
    const double farPlane = s ? b.pmin[a] : b.pmax[a];
    // The running value must stay the first argument: std::max and std::min return it when the
    // product is NaN, so a ray lying in a slab plane keeps its interval.
    start = std::max(start, (nearPlane - ray.origin[a]) * ray.invDirection[a]);
    end = std::min(end, (farPlane - ray.origin[a]) * ray.invDirection[a]);
  }
}

// --- What the two kinds of bounds do differently. ---

template <class Box>
struct Bounds;

template <>
struct Bounds<StaticBox> {
  static void widenAll(StaticBox& b) { widen(b); }
  static void cutToOwner(StaticBox& b, StaticBox owner) {
    pad(owner);
    cut(b, owner);
  }
  static bool storable(const StaticBox& b) { return !emptyAny(b); }
  static bool grow(StaticBox& b, const StaticBox& by) { return growBox(b, by); }
  static uint32_t faces(const StaticBox& b, const StaticBox& parent) { return faceFlags(b, parent); }
  static float extent(const StaticBox& b) { return largestExtent(b); }
  static float lo(const StaticBox& b, int code) { return b.pmin[code]; }
  static float hi(const StaticBox& b, int code) { return b.pmax[code]; }
  // The halves of a straddling piece, each cut to the piece; whether each counts.
  static void halves(GenericPrimitive* p, int code, float s, const StaticBox& piece, StaticBox& l, StaticBox& r,
                     bool& lc, bool& rc) {
    p->split(code, s, l, r);
    cut(l, piece);
    cut(r, piece);
    lc = l.pmax[code] >= l.pmin[code];
    rc = r.pmax[code] >= r.pmin[code];
  }
  static bool containsNode(const StaticBox& entry, const StaticBox& node) { return containsBox(entry, node); }
  static void chooseSplit(const StaticBox& b, int& code, float& s) {
    code = largestAxis(b);
    s = (b.pmin[code] + b.pmax[code]) * 0.5f;
  }
  static bool disjoint(const StaticBox& l, const StaticBox& r, int code) { return r.pmin[code] >= l.pmax[code]; }
  static void clip(const StaticBox& b, uint32_t flags, const RayRecord& ray, double& start, double& end) {
    clipInterval(b, flags, ray, start, end);
  }
  static bool activeAt(const StaticBox&, float) { return true; }
  static void pads(StaticBox& b) { pad(b); }
  static bool ignorable(const StaticBox& b) { return emptyAny(b); }
};

template <>
struct Bounds<MovingBox> {
  static void widenAll(MovingBox& b) {
    widen(b.pbox);
    widen(b.vbox);
  }
  static void cutToOwner(MovingBox& b, MovingBox owner) {
    pad(owner.pbox);
    pad(owner.vbox);
    b.t0 = float(std::max(double(b.t0), double(owner.t0)));
    b.t1 = float(std::min(double(b.t1), double(owner.t1)));
    cut(b.pbox, owner.pbox);
    cut(b.vbox, owner.vbox);
  }
  static bool storable(const MovingBox& b) {
    if (!(b.t0 < b.t1)) return false;
    return !(emptyAny(b.pbox) && emptyAny(b.vbox));
  }
  static bool grow(MovingBox& b, const MovingBox& by) {
    b.t0 = std::min(b.t0, by.t0);
    b.t1 = std::max(b.t1, by.t1);
    // Both calls run before the or, which would otherwise skip the velocity box when the position
    // box grew. Time growth is not reported, since the face flags do not depend on it.
    const bool p = growBox(b.pbox, by.pbox);
    const bool v = growBox(b.vbox, by.vbox);
    return p || v;
  }
  static uint32_t faces(const MovingBox& b, const MovingBox& parent) {
    return faceFlags(b.pbox, parent.pbox) | faceFlags(b.vbox, parent.vbox);
  }
  static float extent(const MovingBox& b) { return largestExtent(b.pbox); }
  // Split codes 0 to 2 mean an axis of the position box and 4 to 6 one of the velocity box, so
  // code & 3 is the axis for both.
  static const StaticBox& part(const MovingBox& b, int code) { return code < 4 ? b.pbox : b.vbox; }
  static float lo(const MovingBox& b, int code) { return part(b, code).pmin[code & 3]; }
  static float hi(const MovingBox& b, int code) { return part(b, code).pmax[code & 3]; }
  static void halves(GenericPrimitive* p, int code, float s, const MovingBox& piece, MovingBox& l, MovingBox& r,
                     bool& lc, bool& rc) {
    p->split(code, s, l, r);
    const int a = code & 3;
    for (MovingBox* h : {&l, &r}) {
      h->t0 = std::max(h->t0, piece.t0);
      h->t1 = std::min(h->t1, piece.t1);
      cut(h->pbox, piece.pbox);
      cut(h->vbox, piece.vbox);
    }
    auto counts = [a](const MovingBox& h) {
      return h.t0 < h.t1 && (h.pbox.pmax[a] >= h.pbox.pmin[a] || h.vbox.pmax[a] >= h.vbox.pmin[a]);
    };
    lc = counts(l);
    rc = counts(r);
  }
  static bool containsNode(const MovingBox& e, const MovingBox& n) {
    return e.t0 <= n.t0 && e.t1 >= n.t1 && containsBox(e.pbox, n.pbox) && containsBox(e.vbox, n.vbox);
  }
  static void chooseSplit(const MovingBox& b, int& code, float& s) {
    const int a0 = largestAxis(b.pbox), a1 = largestAxis(b.vbox);
    const float pe = std::fabs(b.pbox.pmax[a0] - b.pbox.pmin[a0]);
    const float ve = std::fabs(b.vbox.pmax[a1] - b.vbox.pmin[a1]);
    if (pe > ve) {
      code = a0;
      s = (b.pbox.pmin[a0] + b.pbox.pmax[a0]) * 0.5f;
    } else {
      code = a1 + 4;
      s = (b.vbox.pmin[a1] + b.vbox.pmax[a1]) * 0.5f;
    }
  }
  static bool disjoint(const MovingBox& l, const MovingBox& r, int code) {
    const int a = code & 3;
    // Compares the gap at time 0 and again at time 1; bounds that move linearly and are apart at
    // both ends are apart in between.
    return r.pbox.pmin[a] >= l.pbox.pmax[a] &&
           r.pbox.pmin[a] + r.vbox.pmin[a] >= l.pbox.pmax[a] + l.vbox.pmax[a];
  }
  static void clip(const MovingBox& b, uint32_t flags, const RayRecord& ray, double& start, double& end) {
    clipInterval(b.at(ray.time), flags, ray, start, end);
  }
  // Both ends count as active: at t = t0 the product is 0, so a ray on a time boundary sees both
  // sides.
  static bool activeAt(const MovingBox& b, float t) { return !((double(t) - b.t0) * (double(t) - b.t1) > 0); }
  static void pads(MovingBox& b) {
    pad(b.pbox);
    pad(b.vbox);
  }
  static bool ignorable(const MovingBox& b) { return !(b.t0 < b.t1) || (emptyAny(b.pbox) && emptyAny(b.vbox)); }
};

// Releases a node's read lock on every way out of a visit.
class ReadHold {
public:
  explicit ReadHold(NodeLock& l) : lock(l) { lock.readLock(); }
  ~ReadHold() {
    if (held) lock.readUnlock();
  }
  void release() {
    if (held) lock.readUnlock();
    held = false;
  }
  void take() {
    if (!held) lock.readLock();
    held = true;
  }

private:
  NodeLock& lock;
  bool held = true;
};

}  // namespace

// frexp gives the power of two just above |c|, and the step is 2^-16 of it: for 1 that is 2 /
// 65536, about 0.00003. The step is 256 float spacings, so it survives the rounding to float, and
// 0 still moves by 1 / 65536.
float widenDown(float c) {
  int e = 0;
  std::frexp(c, &e);
  return float(double(c) - std::ldexp(1.0, e - 16));
}
float widenUp(float c) {
  int e = 0;
  std::frexp(c, &e);
  return float(double(c) + std::ldexp(1.0, e - 16));
}

// Gives back the owner kept from the ray's previous query before the new one is stored. The
// pointer is cleared in between, so after a miss the ray holds nothing and nothing is released
// twice.
void pinHitOwner(DynamicMemoryManager* manager, int t, RayRecord& ray, int result) {
  if (ray.releasePtr) {
    if (manager) manager->releasePrimitive(t, ray.releasePtr, 0);
    ray.releasePtr = nullptr;
  }
  if (result) {
    GeometryGenerator* owner = ray.hit.primitive ? ray.hit.primitive->owner : nullptr;
    ray.releasePtr = owner;
    if (owner && manager) manager->pinFoundOwner(t, owner);
  }
}

// --- The node lock. ---

void NodeLock::readLock() {
  // Bit 31 marks a writer inside, bit 30 a writer waiting, and the low 30 bits count readers. New
  // readers stay out for either mark, so they cannot starve a writer; hence a thread must not take
  // a read lock twice, as the second would wait on a writer that waits on the first.
  int attempts = 0;
  for (;;) {
    uint32_t w = word.load(std::memory_order_relaxed);
    if (!(w & 0xc0000000u) && word.compare_exchange_weak(w, w + 1, std::memory_order_acquire)) return;
    pause();
    if (++attempts >= 20000) {
      std::this_thread::yield();
      attempts = 0;
    }
  }
}

void NodeLock::readUnlock() {
  uint32_t w = word.load(std::memory_order_relaxed);
  for (;;) {
    if ((w & 0x3fffffffu) == 0) return;
    if (word.compare_exchange_weak(w, ((w & 0x3fffffffu) - 1) | (w & 0x40000000u), std::memory_order_release)) return;
    pause();
  }
}

void NodeLock::writeLock() {
  int attempts = 0;
  for (;;) {
    uint32_t w = word.load(std::memory_order_relaxed);
    // Free means no readers and no writer, with or without the waiting mark. Taking the lock wipes
    // that mark, so other waiting writers set it again on their next turn.
    if ((w == 0 || w == 0x40000000u) && word.compare_exchange_weak(w, 0x80000000u, std::memory_order_acquire)) return;
    if (!(w & 0x40000000u)) word.compare_exchange_weak(w, w | 0x40000000u, std::memory_order_relaxed);
    pause();
    if (++attempts >= 20000) {
      std::this_thread::yield();
      attempts = 0;
    }
  }
}

// Keeps a waiting writer's mark; another writer may be waiting besides this one.
void NodeLock::writeUnlock() { word.store(word.load(std::memory_order_relaxed) & 0x40000000u, std::memory_order_release); }

// --- The tree. ---

template <class Box>
Tree<Box>::Tree() {
  init(0, nullptr, nullptr);
}

template <class Box>
Tree<Box>::~Tree() {
  freeMem();
}

template <class Box>
void Tree<Box>::init(int numThreads, DynamicMemoryManager* mgr, RayServerInterface* rayServer) {
  maxLevels = 60;
  faceLevelCoef = 2.0f;
  if (numThreads > 0) threadCount = numThreads;
  freeMem();
  memoryReport = 0;
  generated.store(0);
  manager = mgr;
  server = rayServer;
}

// The manager collapses what this tree expanded while the tree still stands;
// the next build starts from unexpanded primitives.
template <class Box>
void Tree<Box>::freeMem() {
  // Every node and entry is freed below without being read: the collapses
  // need not take their children out one by one (a walk from the root each).
  dropping = true;
  if (manager) {
    try {
      manager->forgetRaycaster(0, this);
    } catch (...) {
      // What collapsed is not taken out: the tree goes all the same.
      dropping = false;
      freeSubtree(root.exchange(nullptr));
      throw;
    }
  }
  manager = nullptr;
  dropping = false;
  freeSubtree(root.exchange(nullptr));
}

template <class Box>
void Tree<Box>::freeSubtree(Node* node) {
  if (!node) return;
  freeSubtree(node->left);
  freeSubtree(node->right);
  for (Entry* e = node->head; e;) {
    Entry* next = e->next;
    freeEntry(e);
    e = next;
  }
  freeNode(node);
}

template <class Box>
typename Tree<Box>::Node* Tree<Box>::newNode(int depth) {
  Node* n = new Node;
  // A new node is a leaf that clips by all its faces; the root keeps it that way, having no parent
  // to share faces with.
  n->flags.store(leafFlag | faceBits | (uint32_t(std::min(depth, 255)) << depthShift), std::memory_order_relaxed);
  nodeBytes.fetch_add(int64_t(sizeof(Node)), std::memory_order_relaxed);
  return n;
}

template <class Box>
void Tree<Box>::freeNode(Node* node) {
  nodeBytes.fetch_sub(int64_t(sizeof(Node)), std::memory_order_relaxed);
  delete node;
}

template <class Box>
typename Tree<Box>::Entry* Tree<Box>::newEntry(GenericPrimitive* primitive, const Box& box) {
  Entry* e = new Entry{primitive, box, nullptr};
  entryBytes.fetch_add(int64_t(sizeof(Entry)), std::memory_order_relaxed);
  return e;
}

template <class Box>
void Tree<Box>::freeEntry(Entry* entry) {
  entryBytes.fetch_sub(int64_t(sizeof(Entry)), std::memory_order_relaxed);
  delete entry;
}

template <class Box>
int64_t Tree<Box>::getMemUsage() const {
  return nodeBytes.load(std::memory_order_relaxed) + entryBytes.load(std::memory_order_relaxed) + int64_t(sizeof(*this));
}

template <class Box>
void Tree<Box>::forgetPrimitive(int t, GenericPrimitive* primitive) {
  if (manager) manager->forgetPrimitive(t, primitive);
}

template <class Box>
int Tree<Box>::newId() {
  return server ? server->newId() : 0;
}

template <class Box>
int Tree<Box>::newIds(int count) {
  return server ? server->newIds(count) : 0;
}

// Ordinary primitives at the head, on-demand ones at the tail.
template <class Box>
void Tree<Box>::addEntry(Node* node, Entry* e) {
  // visitOwn stops at the first on-demand entry and so relies on this order. e->next is
  // overwritten, so a caller moving entries between lists must read it first.
  if (!expandable(e->primitive)) {
    e->next = node->head;
    node->head = e;
    if (!node->tail) node->tail = e;
  } else {
    e->next = nullptr;
    if (node->tail)
      node->tail->next = e;
    else
      node->head = e;
    node->tail = e;
  }
}

template <class Box>
void Tree<Box>::insertPrimitive(int t, GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
  if (!primitive) return;
  this->adoptPrimitive(primitive, owner, id);

  Box box;
  primitive->getBBox(box);
  Bounds<Box>::widenAll(box);
  // Children of an on-demand primitive stay inside their parent's bounds.
  if (auto* parent = dynamic_cast<GenericPrimitive*>(owner); parent && expandable(parent)) {
    Box ownerBox;
    parent->getBBox(ownerBox);
    Bounds<Box>::cutToOwner(box, ownerBox);
  }
  if (!Bounds<Box>::storable(box)) return;

  Node* r = root.load(std::memory_order_acquire);
  if (!r) {
    CriticalSectionGuard guard(rootLock);
    // Another thread may have made the root while this one waited. The release store pairs with
    // the acquire loads, so whoever sees the pointer sees a finished node.
    r = root.load(std::memory_order_acquire);
    if (!r) {
      r = newNode(0);
      root.store(r, std::memory_order_release);
    }
  }
  insertAt(r, nullptr, false, primitive, box, t);
}

template <class Box>
void Tree<Box>::insertAt(Node* node, Node* parent, bool releaseParent, GenericPrimitive* primitive, const Box& piece,
                         int t) {
  for (;;) {
    // Each node is locked before its parent is let go, so no other writer can slip in between the
    // two. The parent must still be locked when the face flags are compared with its box.
    node->lock.writeLock();
    if (Bounds<Box>::grow(node->box, piece) && parent) {
      const uint32_t f = Bounds<Box>::faces(node->box, parent->box);
      node->flags.store((node->flags.load(std::memory_order_relaxed) & ~faceBits) | f, std::memory_order_relaxed);
    }
    if (releaseParent && parent) parent->lock.writeUnlock();
    if (node->isLeaf()) {
      // Inserting never splits; clearing the mark lets a later expansion step weigh the leaf
      // again.
      addEntry(node, newEntry(primitive, piece));
      node->clear(splitEvaluated);
      if (expandable(primitive)) node->clear(nothingToExpand);
      node->lock.writeUnlock();
      return;
    }
    // The node's box already includes the piece, so this holds for a piece as large as the whole
    // node. Sent on, it could land on both sides at level after level with nothing gained.
    if ((expandable(primitive) || !primitive->isSplittable()) &&
        Bounds<Box>::extent(piece) >= Bounds<Box>::extent(node->box)) {
      addEntry(node, newEntry(primitive, piece));
      node->clear(nothingToExpand);
      node->lock.writeUnlock();
      return;
    }
    const int code = node->axis();
    const float s = node->split;
    const float lo = Bounds<Box>::lo(piece, code), hi = Bounds<Box>::hi(piece, code);
    Node** slot = nullptr;
    // Touching the plane is not crossing it: with s = 2 a piece from 1 to 2 goes left, one from 2
    // to 3 right, and a flat one at 2 left, as that test comes first.
    if (s >= hi && s >= lo)
      slot = &node->left;
    else if (lo >= s && hi >= s)
      slot = &node->right;
    if (slot) {
      if (!*slot) *slot = newNode(node->depth() + 1);
      parent = node;
      releaseParent = true;
      node = *slot;
      continue;
    }
    Box l, r;
    bool lc = false, rc = false;
    Bounds<Box>::halves(primitive, code, s, piece, l, r, lc, rc);
    if (lc) {
      if (!node->left) node->left = newNode(node->depth() + 1);
      // While a right half is still to come, this node's lock is kept; the second call releases
      // it.
      insertAt(node->left, node, !rc, primitive, l, t);
    }
    if (rc) {
      if (!node->right) node->right = newNode(node->depth() + 1);
      insertAt(node->right, node, true, primitive, r, t);
    }
    if (!lc && !rc) node->lock.writeUnlock();
    return;
  }
}

// With the node write-locked.
template <class Box>
void Tree<Box>::splitLeaf(Node* node, int t) {
  node->set(splitEvaluated);
  // Another visit may have split it while this one traded its read lock for the write lock.
  if (!node->isLeaf()) return;
  const int d = node->depth();
  if (d > maxLevels) return;
  auto counted = [&](const Entry* e) {
    // An entry that fills the node would land on both sides of the plane, so it gives no reason to
    // split; nor does an on-demand primitive that the manager reports as already expanded.
    if (Bounds<Box>::containsNode(e->box, node->box)) return false;
    return !expandable(e->primitive) || !(manager && manager->wasExpanded(e->primitive));
  };
  int n = 0;
  for (Entry* e = node->head; e; e = e->next)
    if (counted(e)) n++;
  // With maxLevels 60 and a coefficient of 2, depth 10 allows 10 * 2 + 1 = 21 entries. From half
  // of maxLevels on the limit climbs faster: depth 40 allows 40 * 2 * 11 + 1 = 881, which slows
  // growth well before the hard stop.
  const int capacity = maxLevels > 2 * d ? truncateToInt(float(d) * faceLevelCoef + 1.0f)
                                         : truncateToInt(float(d) * faceLevelCoef * float(d - maxLevels / 2 + 1) + 1.0f);
  if (n <= capacity) return;

  int code;
  float s;
  Bounds<Box>::chooseSplit(node->box, code, s);
  node->flags.store((node->flags.load(std::memory_order_relaxed) & ~axisMask) | uint32_t(code), std::memory_order_relaxed);
  node->split = s;
  int nL = 0, nR = 0;
  for (Entry* e = node->head; e; e = e->next) {
    if (!counted(e)) continue;
    const float lo = Bounds<Box>::lo(e->box, code), hi = Bounds<Box>::hi(e->box, code);
    const bool leftOnly = s >= hi && s >= lo, rightOnly = lo >= s && hi >= s;
    if (leftOnly)
      nL++;
    else if (rightOnly)
      nR++;
    else {
      nL++;
      nR++;
    }
  }
  // Each counted entry adds one or two, so the sum lies between n and 2n. The limit falls from 7/3
  // n at the root, which no sum reaches, to 5/3 n at half of maxLevels and n at maxLevels, where
  // every split is refused: the deeper the node, the fewer straddling entries are tolerated.
  if ((nL == 0 && nR == 0) || float(nL + nR) >= float(n) * (7.0f - 4.0f * float(d) / float(maxLevels)) / 3.0f) return;

  const float nodeExtent = Bounds<Box>::extent(node->box);
  Entry* list = node->head;
  node->head = node->tail = nullptr;
  Node tmpL, tmpR;  // side lists and their boxes
  while (list) {
    Entry* e = list;
    list = e->next;
    GenericPrimitive* p = e->primitive;
    if ((expandable(p) || !p->isSplittable()) && Bounds<Box>::extent(e->box) >= nodeExtent) {
      addEntry(node, e);
      continue;
    }
    const float lo = Bounds<Box>::lo(e->box, code), hi = Bounds<Box>::hi(e->box, code);
    if (s >= hi && s >= lo) {
      Bounds<Box>::grow(tmpL.box, e->box);
      addEntry(&tmpL, e);
    } else if (lo >= s && hi >= s) {
      Bounds<Box>::grow(tmpR.box, e->box);
      addEntry(&tmpR, e);
    } else if (lo < s && s < hi) {
      Box l, r;
      bool lc, rc;
      Bounds<Box>::halves(p, code, s, e->box, l, r, lc, rc);
      if (lc) {
        Bounds<Box>::grow(tmpL.box, l);
        addEntry(&tmpL, newEntry(p, l));
      }
      if (rc) {
        e->box = r;
        Bounds<Box>::grow(tmpR.box, r);
        addEntry(&tmpR, e);
      } else {
        freeEntry(e);
      }
    } else {
      freeEntry(e);  // inverted or not a number on the axis
    }
  }
  bool made = false;
  for (Node* side : {&tmpL, &tmpR}) {
    // An empty side gets no child, so an inner node may have a null child, which the walks and
    // insertAt check for.
    if (!side->head) continue;
    Node* child = newNode(d + 1);
    child->box = side->box;
    child->head = side->head;
    child->tail = side->tail;
    child->flags.store((child->flags.load(std::memory_order_relaxed) & ~faceBits) | Bounds<Box>::faces(child->box, node->box),
                       std::memory_order_relaxed);
    (side == &tmpL ? node->left : node->right) = child;
    made = true;
  }
  if (made) {
    node->clear(leafFlag);
    if (Bounds<Box>::disjoint(tmpL.box, tmpR.box, code)) node->set(childrenDisjoint);
  }
}

// The expansion step of a visit, with the node's read lock held (and held
// again on return). True when the tree changed.
template <class Box>
bool Tree<Box>::expansionStep(Node* node, int t, RayRecord& ray) {
  if (!manager) {
    node->set(nothingToExpand);
    return false;
  }
  if (node->has(nothingToExpand) || !node->head) return false;
  bool changedTree = false;
  auto splitIfDue = [&] {
    if (node->has(splitEvaluated)) return;
    // A read lock cannot be raised to a write lock; in the gap other threads may change the node,
    // so nothing read from it earlier may be relied on afterwards.
    node->lock.readUnlock();
    node->lock.writeLock();
    try {
      splitLeaf(node, t);
    } catch (...) {
      // ReadHold's destructor will unlock for reading while the exception passes, so the read lock
      // must be held again first.
      node->lock.writeUnlock();
      node->lock.readLock();
      throw;
    }
    node->lock.writeUnlock();
    node->lock.readLock();
    changedTree = true;
  };
  splitIfDue();
  int rounds = 0;
  GenericPrimitive* collected[512];
  for (;;) {
    // At most 512 pointers are copied out per round, because the list may change as soon as the
    // lock is released; the rest wait for the next round.
    int count = 0, missed = 0;
    const bool leaf = node->isLeaf();
    for (Entry* e = node->head; e && count < 512; e = e->next) {
      if (!expandable(e->primitive) || manager->isExpanded(e->primitive)) continue;
      // An inner node keeps on-demand entries because they were as large as itself, so they are
      // expanded without a test of their own.
      if (!leaf) {
        collected[count++] = e->primitive;
        continue;
      }
      double start = ray.testStart, end = ray.testEnd;
      if (Bounds<Box>::activeAt(e->box, ray.time)) {
        Bounds<Box>::clip(e->box, faceBits, ray, start, end);
        if (start <= end * intervalSlack) {
          collected[count++] = e->primitive;
          continue;
        }
      }
      missed++;
    }
    if (count == 0) {
      if (missed == 0) {
        node->set(nothingToExpand);
      } else if (rounds > 0) {
        bool all = true;
        for (Entry* e = node->head; e && all; e = e->next)
          if (expandable(e->primitive) && !manager->isExpanded(e->primitive)) all = false;
        if (all) node->set(nothingToExpand);
      }
      break;
    }
    // Expanding may insert children through this very node, and their write lock would wait
    // forever on a read lock held here.
    node->lock.readUnlock();
    bool progress = false;
    try {
      for (int i = 0; i < count; i++) {
        counting.store(manager->wasExpanded(collected[i]) ? 0 : 1, std::memory_order_relaxed);
        manager->acquirePrimitive(t, collected[i], &ray);
        manager->releasePrimitive(t, collected[i], 0);
        if (manager->isExpanded(collected[i])) progress = true;
      }
    } catch (...) {
      node->lock.readLock();
      throw;
    }
    node->lock.readLock();
    changedTree = true;
    rounds++;
    splitIfDue();
    // A manager that expands nothing would have this visit ask forever.
    if (!progress) break;
  }
  if (changedTree) manager->reportMemory(getMemUsage(), &memoryReport);
  return changedTree;
}

// Tests the node's own ordinary primitives (read lock held).
template <class Box>
int Tree<Box>::visitOwn(Node* node, int t, RayRecord& ray, int result) {
  Entry* e = node->head;
  if (!e || expandable(e->primitive)) return result;
  // Widened by 0.0001, relative and absolute, so that a hit on a box edge or split plane is not
  // lost to rounding; [10, 20] becomes [9.9989, 20.0021]. The widened interval stays in the ray
  // and passes on to the children.
  ray.testStart = std::max(ray.minDistance, ray.testStart * 0.9999 - 0.0001);
  ray.testEnd = std::min(std::min(ray.testEnd * 1.0001 + 0.0001, ray.maxDistance), ray.hit.distance);
  for (; e && !expandable(e->primitive); e = e->next) {
    if (int r = e->primitive->intersect(ray)) {
      result = r;
      ray.testEnd = ray.hit.distance;
    }
    if (manager) manager->touchPrimitive(t, e->primitive);
  }
  return result;
}

template <class Box>
int Tree<Box>::traverse(int t, RayRecord& ray) {
  struct Deferred {
    Node* node;
    double start, end;
  };
  const int room = std::min(std::max(maxLevels, 0), 255) + 5;
  Deferred* stack = static_cast<Deferred*>(__builtin_alloca(sizeof(Deferred) * size_t(room)));
  int sp = 0;
  int result = 0;
  Node* node = root.load(std::memory_order_acquire);
  for (;;) {
    if (node) {
      ReadHold hold(node->lock);
      double start = ray.testStart, end = ray.testEnd;
      Bounds<Box>::clip(node->box, node->flags.load(std::memory_order_relaxed), ray, start, end);
      ray.testStart = start;
      ray.testEnd = end;
      if (!(start > end * intervalSlack)) {
        ray.hit.visitedNodes++;
        if (!node->has(nothingToExpand)) expansionStep(node, t, ray);
        result = visitOwn(node, t, ray, result);
        if (!node->isLeaf()) {
          const int a = node->axis();
          const double tt = (double(node->split) - ray.origin[a]) * ray.invDirection[a];
          Node* nearChild = ray.dirSign[a] ? node->right : node->left;
          Node* farChild = ray.dirSign[a] ? node->left : node->right;
          hold.release();
          start = ray.testStart;
          end = ray.testEnd;
          if (std::isnan(tt)) {
            if (farChild && sp < room) stack[sp++] = Deferred{farChild, start, end};
            node = nearChild;
          } else if ((tt - start) * (tt - end) <= 0) {
            if (farChild && sp < room) stack[sp++] = Deferred{farChild, tt, end};
            ray.testEnd = tt;
            node = nearChild;
          } else {
            node = tt < start ? farChild : nearChild;
          }
          continue;
        }
      }
    }
    if (sp == 0) return result;
    --sp;
    if (stack[sp].start > ray.hit.distance) return result;
    node = stack[sp].node;
    ray.testStart = stack[sp].start;
    ray.testEnd = std::min(stack[sp].end, ray.hit.distance);
  }
}

template <class Box>
int Tree<Box>::traverseMoving(Node* node, int t, RayRecord& ray, int result) {
  // Moving boxes of two children can overlap, so the split does not divide the interval: both
  // children start from all of it and clip it by their own boxes at the ray's time. The near child
  // is walked by recursion, the far one by the next turn of the loop.
  for (;;) {
    if (!node) return result;
    Node* nearChild;
    Node* farChild;
    bool disjointChildren;
    {
      ReadHold hold(node->lock);
      if (!Bounds<Box>::activeAt(node->box, ray.time)) return result;
      double start = ray.testStart, end = ray.testEnd;
      Bounds<Box>::clip(node->box, node->flags.load(std::memory_order_relaxed), ray, start, end);
      ray.testStart = start;
      ray.testEnd = end;
      if (start > end * 1.0000100135803223) return result;
      ray.hit.visitedNodes++;
      if (!node->has(nothingToExpand)) expansionStep(node, t, ray);
      result = visitOwn(node, t, ray, result);
      if (node->isLeaf()) return result;
      const int a = node->axis() & 3;
      nearChild = ray.dirSign[a] ? node->right : node->left;
      farChild = ray.dirSign[a] ? node->left : node->right;
      disjointChildren = node->has(childrenDisjoint);
    }
    const double start = ray.testStart, end = ray.testEnd;
    // Passing 0 instead of result makes r tell of hits in the near subtree alone; a hit on this
    // node's own primitives must not skip the far child.
    const int r = traverseMoving(nearChild, t, ray, 0);
    result |= r;
    if (r && disjointChildren) return result;
    // The near walk left its own interval in the ray; the far child needs the parent's, cut at the
    // nearest hit so far.
    ray.testStart = start;
    ray.testEnd = std::min(end, ray.hit.distance);
    node = farChild;
  }
}

template <class Box>
int Tree<Box>::intersect(int t, RayRecord& ray) {
  if (!root.load(std::memory_order_acquire)) return 0;
  const double limit = std::min(ray.maxDistance, ray.hit.distance);
  // A restarted search forgets what the abandoned pass found: the whole hit
  // goes back to what it was, not only its distance.
  const RayHit before = ray.hit;
  int result = 0;
  // Each TreeModifiedException starts a fresh pass from the root; ReadHold has given back its
  // locks by then. Other exceptions go on to the caller.
  for (;;) {
    ray.testStart = ray.minDistance;
    ray.hit = before;
    ray.hit.distance = limit;
    ray.testEnd = limit;
    try {
      if constexpr (std::is_same_v<Box, MovingBox>)
        result = traverseMoving(root.load(std::memory_order_acquire), t, ray, 0);
      else
        result = traverse(t, ray);
      break;
    } catch (const TreeModifiedException&) {
    }
  }
  // A miss must not leave the search limit as the hit distance: with a distance of 500 and
  // maxDistance 100 the walk runs with 100, and the caller gets 500 back.
  if (!result) ray.hit.distance = before.distance;
  pinHitOwner(manager, t, ray, result);
  return result;
}

// --- Removal of a collapsed primitive's children. ---

template <class Box>
bool Tree<Box>::removeFrom(Node*& slot, GenericPrimitive* primitive, const Box& box) {
  Node* node = slot;
  if (!node) return true;
  // Working on the link rather than the entry lets the head be removed like any other; tail is
  // rebuilt as the last entry kept.
  Entry** link = &node->head;
  node->tail = nullptr;
  while (Entry* e = *link) {
    // This is the collapsed primitive's own entry: it stays, and the node is opened for expansion
    // again.
    if (e->primitive == primitive) node->clear(nothingToExpand);
    if (e->primitive->owner == primitive) {
      *link = e->next;
      freeEntry(e);
      continue;
    }
    node->tail = e;
    link = &e->next;
  }
  if (!node->isLeaf()) {
    const int code = node->axis();
    const float s = node->split;
    const float lo = Bounds<Box>::lo(box, code), hi = Bounds<Box>::hi(box, code);
    // The box needs some thickness here: flat on the plane it would pass both tests and neither
    // child would be walked. NaN bounds fail both, so both are walked.
    const bool goLeft = s >= hi && s >= lo, goRight = s <= lo && s <= hi;
    if (!goRight) removeFrom(node->left, primitive, box);
    if (!goLeft) removeFrom(node->right, primitive, box);
    if (!node->left && !node->right) {
      node->set(leafFlag);
      node->clear(splitEvaluated | childrenDisjoint);
    }
  }
  // An empty leaf removes itself, so chains of emptied nodes fold up towards the root. The boxes
  // of remaining nodes are not shrunk; they still bound what is left.
  if (node->isLeaf() && !node->head) {
    freeNode(node);
    slot = nullptr;
    return true;
  }
  return false;
}

template <class Box>
void Tree<Box>::removeChildren(int, GenericPrimitive* primitive) {
  Node* r = root.load(std::memory_order_acquire);
  if (!r || !primitive || dropping) return;
  Box box;
  primitive->getBBox(box);
  if (Bounds<Box>::ignorable(box)) return;
  // Children of an on-demand primitive were cut to this same padded box when they were inserted,
  // so the search reaches their pieces.
  Bounds<Box>::pads(box);
  removeFrom(r, primitive, box);
  root.store(r, std::memory_order_release);
  if (manager) manager->reportMemory(getMemUsage(), &memoryReport);
}

// The template bodies are in this source, so these two are the only box types that others can link
// against.
template class Tree<StaticBox>;
template class Tree<MovingBox>;

}  // namespace NDTree
