/*
 * Runs the same child generation for two purposes, each with its own sink: BoundsSink builds
 * shapes on the stack to grow the box, CreateSink allocates children into a linked list. getBBox
 * uses the first, once; expandChildren uses the second, then registers the list with the raycaster
 * under consecutive offsets from firstId. collapseChildren undoes this, unregistering before it
 * frees. Shading relies on the same numbering, as particleIndex turns a child's id back into its
 * particle.
 */
#include "geometry/particles/ParticleTopPrimitive.h"

#include "framework/MeshHitRecord.h"
#include "platform/core/TeskIntersectionData.h"

#include <algorithm>
#include <climits>

namespace TUtils {

namespace {

void grow(StaticBox& into, const StaticBox& b) { into.addBox(b); }

// Merging position and velocity bounds separately stays conservative for times from 0 on: lower
// bounds 0 + 1t and 2 - 1t merge to 0 - 1t, which is below both.
void grow(MovingBox& into, const MovingBox& b) {
  into.t0 = std::min(into.t0, b.t0);
  into.t1 = std::max(into.t1, b.t1);
  into.pbox.addBox(b.pbox);
  into.vbox.addBox(b.vbox);
}

// The bytes n children take.
int64_t childBytes(int64_t n, int64_t size) { return n * size; }

void cut(const StaticBox& box, int dim, float x, StaticBox& l, StaticBox& r) { splitStaticBox(box, dim, x, l, r); }
// For a moving box, dim is the combined code: 5 cuts the velocity box on axis 1.
void cut(const MovingBox& box, int dim, float x, MovingBox& l, MovingBox& r) { splitMovingBox(box, dim, x, l, r); }

// Children built on the stack, only to grow a box.
template <class Child>
struct BoundsSink : ParticleChildSink {
  using Box = typename Child::Box;
  Box& box;
  const ParticleTopSetup& setup;
  BoundsSink(Box& box, const ParticleTopSetup& setup) : box(box), setup(setup) {}
  void add(const decltype(Child::shape)& shape) {
    Box b;
    shape.bounds(b);
    grow(box, b);
  }
  void child(int, const ParticleChildEnd& e) override {
    // A static shape's init takes one end and a moving one's takes two, so the form that does not
    // fit the child has to be discarded at compile time.
    if constexpr (!Child::moving) {
      decltype(Child::shape) shape;
      shape.init(e);
      add(shape);
    }
  }
  void child(int, const ParticleChildEnd& a, const ParticleChildEnd& b) override {
    if constexpr (Child::moving) {
      decltype(Child::shape) shape;
      shape.init(a, b, setup.relTimeStart, setup.relTimeEnd);
      add(shape);
    }
  }
};

// Children from their pool, pushed at the head of the list; the id holds
// the offset k until the first id is known.
template <class Child>
struct CreateSink : ParticleChildSink {
  // Both references are bound to the top primitive's own children and childCount, so the list is
  // in place as soon as generation ends.
  Child*& head;
  int& count;
  GeometryGenerator* owner;
  const ParticleTopSetup& setup;
  CreateSink(Child*& head, int& count, GeometryGenerator* owner, const ParticleTopSetup& setup)
      : head(head), count(count), owner(owner), setup(setup) {}
  Child* make(int k) {
    Child* c = new Child;
    c->owner = owner;
    c->id = k;
    // Pushing at the head needs no tail pointer and leaves the list in reverse: offsets 0, 1, 2
    // are walked as 2, 1, 0.
    c->next = head;
    head = c;
    count++;
    return c;
  }
  void child(int k, const ParticleChildEnd& e) override {
    if constexpr (!Child::moving) make(k)->shape.init(e);
  }
  void child(int k, const ParticleChildEnd& a, const ParticleChildEnd& b) override {
    if constexpr (Child::moving) make(k)->shape.init(a, b, setup.relTimeStart, setup.relTimeEnd);
  }
};

}  // namespace

template <class C>
ParticleTopPrimitive<C>::ParticleTopPrimitive(const ParticleTopSetup& s) : setup(s) {
  this->expansionLink = static_cast<PrimitiveExpander*>(this);
}

template <class C>
ParticleTopPrimitive<C>::~ParticleTopPrimitive() {
  freeChildren();
}

template <class C>
void ParticleTopPrimitive<C>::getBBox(Box& box) const {
  // Threads that ask for the box at the same time wait here until one of them has finished it;
  // later calls only copy the result.
  std::call_once(boundsOnce, [this] {
    bounds = Box();
    BoundsSink<C> sink(bounds, setup);
    generateParticleChildren(setup, moving, sink);
  });
  box = bounds;
}

template <class C>
void ParticleTopPrimitive<C>::split(int dim, float position, Box& left, Box& right) {
  // Cuts the cached box without looking at the children, so a half may be larger than what lies in
  // it.
  Box b;
  getBBox(b);
  cut(b, dim, position, left, right);
}

template <class C>
int64_t ParticleTopPrimitive<C>::expandChildren(Raycaster* raycaster, int index) {
  if (!raycaster) return 0;
  // The core collapses a primitive before expanding it again; children still
  // held are taken out of the raycaster before they go back to their pool.
  if (children) collapse(nullptr, index, raycaster);
  CreateSink<C> sink(children, childCount, this, setup);
  childIdCount = generateParticleChildren(setup, moving, sink);
  // The whole range in one call, so that tops expanding on other threads
  // meanwhile cannot be handed the same ids.
  if (firstId == -1) firstId = raycaster->reserveIds(childIdCount);
  // Until this call c->id is only an offset: with firstId 1000, offset 7 is registered as 1007.
  // firstId is kept through a collapse, so the offsets must come out the same in each generation.
  for (C* c = children; c; c = c->next) raycaster->registerPrimitive(index, c, this, firstId + c->id);
  return childBytes(childCount, sizeof(C));
}

template <class C>
int64_t ParticleTopPrimitive<C>::collapseChildren(Raycaster* raycaster, int index) {
  if (raycaster)
    for (C* c = children; c; c = c->next) raycaster->unregisterPrimitive(index, c);
  // Freed only after the loop above, or the raycaster would be left with pointers to deleted
  // children. Without a raycaster the children are just freed.
  return freeChildren();
}

template <class C>
int ParticleTopPrimitive<C>::freeChildren() {
  // Taken before childCount is reset below. The reset also makes a repeated call free nothing and
  // return 0, as when the destructor follows a collapse.
  const int64_t bytes = childBytes(childCount, sizeof(C));
  for (C* c = children; c;) {
    C* next = c->next;
    delete c;
    c = next;
  }
  children = nullptr;
  childCount = 0;
  return bytes;
}

template <class C>
int ParticleTopPrimitive<C>::particleIndex(const GenericPrimitive* child) const {
  if (!child || child->owner != this || firstId < 0) return -1;
  // Copies of one particle have consecutive ids: with first id 1000 and 4 copies, ids 1004 to 1007
  // all give particle 1.
  return (child->id - firstId) / setup.copies();
}

template <class C>
int ParticleTopPrimitive<C>::setupHit(const RayRecord& hit, IntersectionData& info) {
  GenericPrimitive* child = hit.hit.primitive;
  const int particle = particleIndex(child);
  // Leaves info unwritten when the hit is not on a child of this primitive.
  if (particle < 0) return 0;
  fillMeshHitBase(hit, info, setup.shadeData, setup.shadeInstance, setup.shadeDataBase, nullptr);
  Vector n;
  child->getNormalEx(&n, hit);
  info.normal = n;
  info.gnormal = child->getGNormal(hit);
  info.faceIndex = particle;
  info.bary = Vector(hit.hit.coords[0], 0, 0);
  // Spheres and disks leave it 0; a streak, where along it the ray passed.
  info.streakPosition = hit.hit.coords[0];
  // A particle has no triangle, so the corner and edges are zeroed instead of keeping an earlier
  // hit's values.
  info.p0 = info.e1 = info.e2 = Vector(0, 0, 0);
  return 1;
}

template <class C>
int ParticleTopPrimitive<C>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices,
                                       int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) {
    // The index applies to rays and values alike: indices {2, 5} fill values[2] and values[5], not
    // the first two.
    const int r = indices ? indices[i] : i;
    filled += setupHit(rays[r], values[r]);
  }
  return filled;
}

// These match the extern declarations in the header; a new child kind needs a line in both places.
template class ParticleTopPrimitive<StaticSphere>;
template class ParticleTopPrimitive<MovingSphere>;
template class ParticleTopPrimitive<StaticDisk>;
template class ParticleTopPrimitive<MovingDisk>;
template class ParticleTopPrimitive<StaticStreak>;
template class ParticleTopPrimitive<MovingStreak>;

}  // namespace TUtils
