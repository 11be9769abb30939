#include "platform/renderer/EmbreeDynamicRaycaster.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace TUtils {
namespace {

// The float at or above d, one step further out (Embree's box tests are in
// floats; the primitives' own tests decide in double).
float floatAbove(double d) {
  float f = float(d);
  if (double(f) < d) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return std::nextafter(f, std::numeric_limits<float>::infinity());
}
float floatBelow(double d) {
  float f = float(d);
  if (double(f) > d) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return std::nextafter(f, -std::numeric_limits<float>::infinity());
}

// The largest box coordinate given to Embree (which drops a primitive whose
// box reaches past its own limit of about 1.844e18).
constexpr float largestBound = 1.8e18f;

// Outward as the tree widens its boxes, and by margin.
float widenDown(float c, float margin) { return NDTree::widenDown(c) - margin; }
float widenUp(float c, float margin) { return NDTree::widenUp(c) + margin; }

}  // namespace

struct EmbreeDynamicRaycaster::Query {
  RTCIntersectContext context;  // first: Embree hands the callbacks this address
  EmbreeDynamicRaycaster* self = nullptr;
  RayRecord* ray = nullptr;
  int thread = 0;
  int result = 0;
  bool firstHit = false;  // an occlusion query: done at the first hit
  bool touch = false;     // whether the manager is told of each test
  // Whether entries of collapsed groups may be met (the snapshot's stale).
  bool stale = false;
  bool restart = false;
  std::exception_ptr failure;
  bool done() const { return restart || failure || (firstHit && result); }
};

EmbreeDynamicRaycaster::EmbreeDynamicRaycaster(RTCDevice device, RayServerInterface* server)
    : device(device), server(server) {}

EmbreeDynamicRaycaster::~EmbreeDynamicRaycaster() { freeMem(); }

int EmbreeDynamicRaycaster::newId() { return server ? server->newId() : 0; }
int EmbreeDynamicRaycaster::newIds(int count) { return server ? server->newIds(count) : 0; }

EmbreeDynamicRaycaster::Group* EmbreeDynamicRaycaster::groupOf(GeometryGenerator* primitive) {
  std::lock_guard<std::mutex> guard(groupsLock);
  auto it = groupByPrimitive.find(primitive);
  return it == groupByPrimitive.end() ? nullptr : it->second;
}

EmbreeDynamicRaycaster::Group* EmbreeDynamicRaycaster::makeGroup(GenericPrimitive* primitive) {
  std::lock_guard<std::mutex> guard(groupsLock);
  Group*& slot = groupByPrimitive[primitive];
  if (!slot) {
    slot = &groups.emplace_back(generations.emplace_back(0u));
    slot->primitive = primitive;
  }
  return slot;
}

EmbreeDynamicRaycaster::Entry EmbreeDynamicRaycaster::entryFor(GenericPrimitive* primitive, Group* parent,
                                                               uint32_t generation) {
  Group* group = expandable(primitive) ? groupOf(primitive) : nullptr;
  return Entry{primitive, parent ? &parent->generation : nullptr, generation, noneFlattened, group,
               group ? &group->generation : nullptr};
}

void EmbreeDynamicRaycaster::insertPrimitive(int, GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
  if (!primitive) return;
  adoptPrimitive(primitive, owner, id);
  if (expandable(primitive)) makeGroup(primitive);
  if (Group* parent = owner ? groupOf(owner) : nullptr) {
    parent->children.push_back(primitive);
    return;
  }
  // Not a child: one of the frame's own (at build), or one that turns up
  // later, which the next snapshot takes in (made at the next query's end).
  const Entry e = entryFor(primitive, nullptr, 0);
  std::lock_guard<std::mutex> guard(rebuildLock);
  given.push_back(e);
  if (current.load(std::memory_order_relaxed)) outside.fetch_add(std::max<int64_t>(minRebuild, int64_t(given.size())));
}

void EmbreeDynamicRaycaster::forgetPrimitive(int t, GenericPrimitive* primitive) {
  if (manager) manager->forgetPrimitive(t, primitive);
  if (!primitive || !expandable(primitive)) return;
  Group* g = nullptr;
  {
    std::lock_guard<std::mutex> guard(groupsLock);
    auto it = groupByPrimitive.find(primitive);
    if (it == groupByPrimitive.end()) return;
    g = it->second;
    groupByPrimitive.erase(it);
  }
  // The record stays (entries may still name it) but holds nothing.
  g->generation.fetch_add(1);
  markCollapsed(g);
  if (Bvh* b = g->bvh.exchange(nullptr)) freeBvh(b);
  g->children.clear();
}

namespace {

// The box Embree is given for a primitive: its own, widened (inverted when
// Embree is to leave it out).
void entryBounds(const GenericPrimitive* primitive, float margin, RTCBounds& out) {
  StaticBox b;
  primitive->getBBox(b);
  bool empty = false;
  for (int a = 0; a < 3; a++)
    if (!(b.pmin[a] <= b.pmax[a]) || !std::isfinite(b.pmin[a]) || !std::isfinite(b.pmax[a])) empty = true;
  if (empty) {
    // Embree leaves out a primitive whose box is inverted.
    out.lower_x = out.lower_y = out.lower_z = 1;
    out.upper_x = out.upper_y = out.upper_z = -1;
    return;
  }
  // Embree leaves out boxes reaching past about 1.8e18: such a box is cut
  // to what Embree takes (no ray the servers take reaches further).
  auto lower = [&](float c) { return std::max(widenDown(c, margin), -largestBound); };
  auto upper = [&](float c) { return std::min(widenUp(c, margin), largestBound); };
  out.lower_x = lower(b.pmin[0]);
  out.lower_y = lower(b.pmin[1]);
  out.lower_z = lower(b.pmin[2]);
  out.upper_x = upper(b.pmax[0]);
  out.upper_y = upper(b.pmax[1]);
  out.upper_z = upper(b.pmax[2]);
  if (!(out.lower_x <= out.upper_x && out.lower_y <= out.upper_y && out.lower_z <= out.upper_z)) {
    out.lower_x = out.lower_y = out.lower_z = 1;
    out.upper_x = out.upper_y = out.upper_z = -1;
  }
}

// Whether the line of the ray (the ray Embree walks, its inverse direction
// given) meets the box; an inverted box is met by none. The line, not the
// ray's interval: a ribbon's hit distance is that of the plane through its
// segment, which may lie outside the segment's box along a ray running
// nearly along the segment, while the line always passes through the box.
bool meets(const RTCBounds& b, const RTCRay& ray, const double inverse[3]) {
  if (!(b.lower_x <= b.upper_x && b.lower_y <= b.upper_y && b.lower_z <= b.upper_z)) return false;
  const float lower[3] = {b.lower_x, b.lower_y, b.lower_z}, upper[3] = {b.upper_x, b.upper_y, b.upper_z};
  const float origin[3] = {ray.org_x, ray.org_y, ray.org_z}, dir[3] = {ray.dir_x, ray.dir_y, ray.dir_z};
  double t0 = -std::numeric_limits<double>::infinity(), t1 = std::numeric_limits<double>::infinity();
  for (int a = 0; a < 3; a++) {
    if (dir[a] == 0) {
      if (origin[a] < lower[a] || origin[a] > upper[a]) return false;
      continue;
    }
    double n = (double(lower[a]) - origin[a]) * inverse[a], f = (double(upper[a]) - origin[a]) * inverse[a];
    if (n > f) std::swap(n, f);
    t0 = std::max(t0, n);
    t1 = std::min(t1, f);
    if (t0 > t1) return false;
  }
  return true;
}

// The 21 low bits of x, two zero bits after each (a Morton code's axis).
uint64_t spread(uint64_t x) {
  x &= 0x1fffff;
  x = (x | x << 32) & 0x1f00000000ffffull;
  x = (x | x << 16) & 0x1f0000ff0000ffull;
  x = (x | x << 8) & 0x100f00f00f00f00full;
  x = (x | x << 4) & 0x10c30c30c30c30c3ull;
  x = (x | x << 2) & 0x1249249249249249ull;
  return x;
}

// The records in the Morton order of their boxes' centres.
template <class Record>
void mortonOrder(std::vector<Record>& records, float margin) {
  if (records.size() < 2) return;
  std::vector<std::pair<uint64_t, size_t>> keys(records.size());
  std::vector<Vector> centres(records.size());
  StaticBox all;
  for (size_t i = 0; i < records.size(); i++) {
    RTCBounds b;
    entryBounds(records[i].primitive, margin, b);
    centres[i] = Vector((b.lower_x + b.upper_x) * 0.5f, (b.lower_y + b.upper_y) * 0.5f, (b.lower_z + b.upper_z) * 0.5f);
    all.addPoint(centres[i]);
  }
  for (size_t i = 0; i < records.size(); i++) {
    uint64_t k = 0;
    for (int a = 0; a < 3; a++) {
      const float extent = all.pmax[a] - all.pmin[a];
      const float u = extent > 0 ? (centres[i][a] - all.pmin[a]) / extent : 0;
      k |= spread(uint64_t(std::clamp(u, 0.0f, 1.0f) * 2097151.0f)) << a;
    }
    keys[i] = {k, i};
  }
  std::sort(keys.begin(), keys.end());
  std::vector<Record> sorted(records.size());
  for (size_t i = 0; i < keys.size(); i++) sorted[i] = records[keys[i].second];
  records.swap(sorted);
}

}  // namespace

void EmbreeDynamicRaycaster::boundsOf(const RTCBoundsFunctionArguments* args) {
  const Bvh& bvh = *static_cast<const Bvh*>(args->geometryUserPtr);
  entryBounds(bvh.entries[args->primID].primitive, bvh.margin, *args->bounds_o);
}

template <class Record, EmbreeDynamicRaycaster::Records<Record> EmbreeDynamicRaycaster::Bvh::*kind>
void EmbreeDynamicRaycaster::boundsOfRecords(const RTCBoundsFunctionArguments* args) {
  const Bvh& bvh = *static_cast<const Bvh*>(args->geometryUserPtr);
  entryBounds((bvh.*kind).records[args->primID].primitive, bvh.margin, *args->bounds_o);
}

void EmbreeDynamicRaycaster::intersectEntries(const RTCIntersectFunctionNArguments* args) {
  if (!args->valid[0]) return;
  auto& query = *reinterpret_cast<Query*>(args->context);
  if (query.done()) return;
  auto& rayHit = *reinterpret_cast<RTCRayHit*>(args->rayhit);
  try {
    query.self->visit(query, *static_cast<const Bvh*>(args->geometryUserPtr), args->primID, rayHit.ray);
  } catch (const NDTree::TreeModifiedException&) {
    query.restart = true;
  } catch (...) {
    query.failure = std::current_exception();
  }
}

template <class Record, EmbreeDynamicRaycaster::Records<Record> EmbreeDynamicRaycaster::Bvh::*kind>
void EmbreeDynamicRaycaster::intersectRecords(const RTCIntersectFunctionNArguments* args) {
  if (!args->valid[0]) return;
  auto& query = *reinterpret_cast<Query*>(args->context);
  if (query.done()) return;
  auto& rayHit = *reinterpret_cast<RTCRayHit*>(args->rayhit);
  const Records<Record>& records = static_cast<const Bvh*>(args->geometryUserPtr)->*kind;
  try {
    query.self->visitRecord(query, records.test, records.records[args->primID], rayHit.ray);
  } catch (const NDTree::TreeModifiedException&) {
    query.restart = true;
  } catch (...) {
    query.failure = std::current_exception();
  }
}

EmbreeDynamicRaycaster::Bvh* EmbreeDynamicRaycaster::makeBvh(std::unique_ptr<Bvh> contents, bool listOnly) {
  Bvh* b = contents.release();
  if (b->cornered.records.empty()) b->cornered.test = nullptr;
  if (b->spanned.records.empty()) b->spanned.test = nullptr;
  b->margin = margin;
  if (listOnly) {
    b->boxes.reserve(b->count());
    for (const Entry& e : b->entries) entryBounds(e.primitive, margin, b->boxes.emplace_back());
    for (const Cornered& c : b->cornered.records) entryBounds(c.primitive, margin, b->boxes.emplace_back());
    for (const Spanned& c : b->spanned.records) entryBounds(c.primitive, margin, b->boxes.emplace_back());
    return b;
  }
  // Records near each other in space near each other in memory: the few a
  // ray tests share pages and cache lines.
  mortonOrder(b->cornered.records, margin);
  mortonOrder(b->spanned.records, margin);
  b->scene = rtcNewScene(device);
  if (!b->scene) {
    delete b;
    return nullptr;
  }
  rtcSetSceneFlags(b->scene, RTC_SCENE_FLAG_ROBUST);
  // The plain entries and the cornered ones each a geometry of their own,
  // with the callbacks that read them.
  auto attach = [&](size_t count, RTCBoundsFunction bounds, RTCIntersectFunctionN test) {
    if (!count) return;
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_USER);
    rtcSetGeometryUserPrimitiveCount(g, unsigned(count));
    rtcSetGeometryUserData(g, b);
    rtcSetGeometryBoundsFunction(g, bounds, b);
    rtcSetGeometryIntersectFunction(g, test);
    rtcCommitGeometry(g);
    rtcAttachGeometry(b->scene, g);
    rtcReleaseGeometry(g);
  };
  attach(b->entries.size(), boundsOf, intersectEntries);
  attach(b->cornered.records.size(), boundsOfRecords<Cornered, &Bvh::cornered>,
         intersectRecords<Cornered, &Bvh::cornered>);
  attach(b->spanned.records.size(), boundsOfRecords<Spanned, &Bvh::spanned>,
         intersectRecords<Spanned, &Bvh::spanned>);
  rtcCommitScene(b->scene);
  if (rtcGetDeviceError(device) != RTC_ERROR_NONE) {
    freeBvh(b);
    return nullptr;
  }
  return b;
}

void EmbreeDynamicRaycaster::freeBvh(Bvh* bvh) {
  if (!bvh) return;
  freeBvh(bvh->parents);
  if (bvh->scene) rtcReleaseScene(bvh->scene);
  delete bvh;
}

EmbreeDynamicRaycaster::Bvh* EmbreeDynamicRaycaster::groupBvh(Group* g) {
  if (Bvh* b = g->bvh.load(std::memory_order_acquire)) return b;
  std::lock_guard<std::mutex> guard(g->buildLock);
  if (Bvh* b = g->bvh.load(std::memory_order_acquire)) return b;
  const uint32_t generation = g->generation.load();
  // The children with their corners when every one answers the same corner
  // test, else with their ends when every one answers the same span test,
  // else as plain entries.
  auto contents = std::make_unique<Bvh>();
  auto fill = [&](auto& kind, auto ask) {
    kind.records.resize(g->children.size());
    GenericPrimitive::CornerTest test = nullptr;
    for (size_t i = 0; i < g->children.size(); i++) {
      GenericPrimitive* child = g->children[i];
      auto& c = kind.records[i];
      const GenericPrimitive::CornerTest own = expandable(child) ? nullptr : ask(child, c);
      if (!own || (test && own != test)) {
        kind.records.clear();
        return false;
      }
      test = own;
      c.generation = generation;
      c.primitive = child;
      c.parentGeneration = &g->generation;
    }
    kind.test = test;
    return test != nullptr;
  };
  if (!fill(contents->cornered, [](GenericPrimitive* child, Cornered& c) {
        c.id = child->id;
        return child->cornerTest(c.vectors);
      }) &&
      !fill(contents->spanned, [](GenericPrimitive* child, Spanned& c) { return child->spanTest(c.vectors, c.id); })) {
    contents->entries.reserve(g->children.size());
    for (GenericPrimitive* c : g->children) contents->entries.push_back(entryFor(c, g, generation));
  }
  // A few children are tested one after another: an Embree commit costs
  // more than their tests (it wakes the device's threads).
  const bool listOnly = g->children.size() < size_t(smallGroup);
  Bvh* b = makeBvh(std::move(contents), listOnly);
  if (!b) return nullptr;
  b->generation = generation;
  g->bvh.store(b, std::memory_order_release);
  outside.fetch_add(int64_t(b->count()));
  return b;
}

void EmbreeDynamicRaycaster::walk(Query& query, const Bvh& snapshot, float tfar) {
  const RayRecord& r = *query.ray;
  RTCRayHit rh{};
  rh.ray.org_x = float(r.origin[0]);
  rh.ray.org_y = float(r.origin[1]);
  rh.ray.org_z = float(r.origin[2]);
  rh.ray.dir_x = r.direction[0];
  rh.ray.dir_y = r.direction[1];
  rh.ray.dir_z = r.direction[2];
  rh.ray.tnear = std::max(0.0f, floatBelow(r.minDistance));
  rh.ray.tfar = tfar;
  rh.ray.mask = 0xffffffffu;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  if (!(rh.ray.tnear <= rh.ray.tfar)) return;
  query.stale = snapshot.stale.load(std::memory_order_relaxed) != 0;
  rtcIntersect1(snapshot.scene, &query.context, &rh);
  // The flattened groups' own entries matter only once one of them collapsed.
  if (query.stale && snapshot.parents && !query.done()) {
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(snapshot.parents->scene, &query.context, &rh);
  }
}

// A hit's effect on the walk: a nearest-hit query goes on within it, a
// first-hit one ends (no box lies before minus infinity).
float EmbreeDynamicRaycaster::farAfterHit(const Query& query, float tfar) {
  return query.firstHit ? -std::numeric_limits<float>::infinity()
                        : std::min(tfar, floatAbove(query.ray->hit.distance));
}

template <class Record>
void EmbreeDynamicRaycaster::visitRecord(Query& query, GenericPrimitive::CornerTest test, const Record& c,
                                         RTCRay& ray) {
  // The children of a collapsed group are gone: not even read. Only a
  // snapshot some of whose flattened groups collapsed holds such records.
  if (query.stale && c.parentGeneration->load(std::memory_order_acquire) != c.generation) return;
  RayRecord& r = *query.ray;
  r.testStart = r.minDistance;
  r.testEnd = std::min(r.maxDistance, r.hit.distance);
  if (int code = test(c.primitive, c.id, r, c.vectors)) {
    query.result = code;
    ray.tfar = farAfterHit(query, ray.tfar);
  }
  if (query.touch) manager->touchPrimitive(query.thread, c.primitive);
}

void EmbreeDynamicRaycaster::visit(Query& query, const Bvh& bvh, unsigned index, RTCRay& ray) {
  const Entry& e = bvh.entries[index];
  // The children of a collapsed group are gone: not even read. Only a
  // snapshot some of whose flattened groups collapsed holds such entries.
  if (query.stale && e.parentGeneration && e.parentGeneration->load(std::memory_order_acquire) != e.generation)
    return;
  RayRecord& r = *query.ray;
  if (!e.group) {
    r.testStart = r.minDistance;
    r.testEnd = std::min(r.maxDistance, r.hit.distance);
    if (int code = e.primitive->intersect(r)) {
      query.result = code;
      ray.tfar = farAfterHit(query, ray.tfar);
    }
    if (query.touch) manager->touchPrimitive(query.thread, e.primitive);
    return;
  }
  Group* g = e.group;
  // Its children are in this very scene.
  if (e.flattened != noneFlattened && e.groupGeneration->load(std::memory_order_acquire) == e.flattened) return;
  // Expanded and its scene made: walked without the manager (nothing
  // collapses while a query is inside).
  if (const Bvh* built = g->bvh.load(std::memory_order_acquire);
      built && built->generation == g->generation.load(std::memory_order_relaxed)) {
    walkGroup(query, *built, ray);
    return;
  }
  if (!manager) return;
  counting.store(manager->wasExpanded(e.primitive) ? 0 : 1, std::memory_order_relaxed);
  manager->acquirePrimitive(query.thread, e.primitive, &r);
  struct Pin {
    DynamicMemoryManager* manager;
    int thread;
    GenericPrimitive* primitive;
    ~Pin() { manager->releasePrimitive(thread, primitive, 0); }
  } pin{manager, query.thread, e.primitive};
  if (!manager->isExpanded(e.primitive)) return;
  if (const Bvh* children = groupBvh(g)) walkGroup(query, *children, ray);
}

void EmbreeDynamicRaycaster::walkGroup(Query& query, const Bvh& children, RTCRay& ray) {
  if (!children.scene) {
    // Only the children whose box the ray's line meets (boxes: the entries',
    // then the cornered records', then the spanned ones').
    const double inverse[3] = {1.0 / double(ray.dir_x), 1.0 / double(ray.dir_y), 1.0 / double(ray.dir_z)};
    const size_t plain = children.entries.size();
    for (size_t i = 0; i < plain && !query.done(); i++)
      if (meets(children.boxes[i], ray, inverse)) visit(query, children, unsigned(i), ray);
    size_t at = plain;
    auto records = [&](const auto& kind) {
      for (size_t i = 0; i < kind.records.size() && !query.done(); i++)
        if (meets(children.boxes[at + i], ray, inverse)) visitRecord(query, kind.test, kind.records[i], ray);
      at += kind.records.size();
    };
    records(children.cornered);
    records(children.spanned);
    return;
  }
  RTCRayHit inner{};
  inner.ray = ray;
  inner.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(children.scene, &query.context, &inner);
  ray.tfar = std::min(ray.tfar, inner.ray.tfar);
}

bool EmbreeDynamicRaycaster::build(DynamicMemoryManager* m, GenericPrimitive* const* primitives, int count) {
  freeMem();
  manager = m;
  box = StaticBox();
  for (int i = 0; i < count; i++) {
    StaticBox b;
    primitives[i]->getBBox(b);
    box.addBox(b);
  }
  float scale = 0;
  for (int a = 0; a < 3; a++)
    if (box.pmin[a] <= box.pmax[a]) scale = std::max({scale, std::fabs(box.pmin[a]), std::fabs(box.pmax[a])});
  // Rays start at float-rounded origins: boxes grow by what that moves an
  // origin within sixteen times the frame's extent.
  margin = std::ldexp(std::min(scale, largestBound), -20);
  for (int i = 0; i < count; i++) insertPrimitive(0, primitives[i], primitives[i]->owner, primitives[i]->id);
  auto contents = std::make_unique<Bvh>();
  contents->entries = given;
  Bvh* b = makeBvh(std::move(contents), false);
  if (!b) return false;
  current.store(b);
  outside.store(0);
  snapshots.store(1);
  return true;
}

void EmbreeDynamicRaycaster::rebuild() {
  std::unique_lock<std::mutex> lock(rebuildLock, std::try_to_lock);
  if (!lock) return;
  Bvh* old = current.load();
  if (outside.load() < std::max(minRebuild, int64_t(old->count() / 4))) return;
  outside.store(0);
  // Each entry with its group's children flattened in goes to the parents'
  // scene, the children (and theirs, and so on) to the snapshot's own.
  std::vector<Entry> pending = given, parents;
  auto fresh = std::make_unique<Bvh>();
  std::vector<Entry>& entries = fresh->entries;
  // The records of the first group's test of each kind; other tests' go in
  // as plain entries.
  auto take = [&](auto& into, const auto& from) {
    if (from.records.empty()) return;
    if (!into.test || from.test == into.test) {
      into.test = from.test;
      into.records.insert(into.records.end(), from.records.begin(), from.records.end());
      return;
    }
    for (const auto& c : from.records)
      entries.push_back(Entry{c.primitive, c.parentGeneration, c.generation, noneFlattened, nullptr, nullptr});
  };
  std::vector<Group*> flat;
  for (size_t i = 0; i < pending.size(); i++) {
    Entry e = pending[i];
    Group* g = e.group;
    const Bvh* b = g ? g->bvh.load(std::memory_order_acquire) : nullptr;
    if (!b || b->generation != g->generation.load()) {
      entries.push_back(e);
      continue;
    }
    e.flattened = b->generation;
    parents.push_back(e);
    flat.push_back(g);
    pending.insert(pending.end(), b->entries.begin(), b->entries.end());
    take(fresh->cornered, b->cornered);
    take(fresh->spanned, b->spanned);
  }
  pending = std::vector<Entry>();
  Bvh* made = makeBvh(std::move(fresh), false);
  if (!made) return;
  if (!parents.empty()) {
    auto own = std::make_unique<Bvh>();
    own->entries = std::move(parents);
    if (!(made->parents = makeBvh(std::move(own), false))) {
      freeBvh(made);
      return;
    }
  }
  for (Group* g : flattenedGroups) g->flattenedInCurrent = false;
  for (Group* g : flat) g->flattenedInCurrent = true;
  flattenedGroups.swap(flat);
  current.store(made);
  snapshots.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(retiredLock);
  retired.push_back(old);
  anyRetired.store(true);
}

void EmbreeDynamicRaycaster::freeRetired() {
  std::vector<Bvh*> mine;
  {
    std::lock_guard<std::mutex> guard(retiredLock);
    mine.swap(retired);
    anyRetired.store(false);
  }
  for (Bvh* b : mine) freeBvh(b);
}

int EmbreeDynamicRaycaster::queriesInside() const {
  int n = 0;
  for (int t = 0; t <= countedThreads; t++) n += insideCounts[t].n.load();
  return n;
}

// A thread that is the last one in frees the snapshots replaced so far: a
// query that entered after they were replaced walks the current one (it
// counts itself in before it reads the current snapshot, so a counter read
// as 0 after the snapshots were taken off is a thread that left them or
// never had them).
void EmbreeDynamicRaycaster::leave(std::atomic<int>& count) {
  std::vector<Bvh*> mine;
  if (anyRetired.load() && queriesInside() == 1) {
    std::lock_guard<std::mutex> guard(retiredLock);
    mine.swap(retired);
    anyRetired.store(false);
  }
  count.fetch_sub(1);
  if (mine.empty()) return;
  if (queriesInside() == 0) {
    for (Bvh* b : mine) freeBvh(b);
  } else {
    std::lock_guard<std::mutex> guard(retiredLock);
    retired.insert(retired.end(), mine.begin(), mine.end());
    anyRetired.store(true);
  }
}

int EmbreeDynamicRaycaster::intersect(int t, RayRecord& ray) { return query(t, ray, false); }

int EmbreeDynamicRaycaster::occluded(int t, RayRecord& ray) { return query(t, ray, true); }

int EmbreeDynamicRaycaster::query(int t, RayRecord& ray, bool firstHit) {
  std::atomic<int>& count = insideCounts[t >= 0 && t < countedThreads ? t : countedThreads].n;
  count.fetch_add(1);
  Bvh* snapshot = current.load();
  if (!snapshot) {
    leave(count);
    return 0;
  }
  const double limit = std::min(ray.maxDistance, ray.hit.distance);
  // A restarted search forgets what the abandoned pass found.
  const RayHit before = ray.hit;
  Query query;
  rtcInitIntersectContext(&query.context);
  query.self = this;
  query.ray = &ray;
  query.thread = t;
  query.firstHit = firstHit;
  query.touch = manager && manager->countsTouches();
  for (;;) {
    ray.hit = before;
    ray.hit.distance = limit;
    query.result = 0;
    query.restart = false;
    walk(query, *snapshot, floatAbove(limit));
    if (query.failure) {
      leave(count);
      std::rethrow_exception(query.failure);
    }
    if (!query.restart) break;
  }
  const int result = query.result;
  if (!result) ray.hit.distance = before.distance;
  NDTree::pinHitOwner(manager, t, ray, result);
  if (outside.load(std::memory_order_relaxed) >= std::max(minRebuild, int64_t(snapshot->count() / 4))) rebuild();
  leave(count);
  return result;
}

void EmbreeDynamicRaycaster::markCollapsed(Group* g) {
  if (!g->flattenedInCurrent) return;
  outside.fetch_add(int64_t(g->children.size()));
  g->flattenedInCurrent = false;
  if (Bvh* snapshot = current.load()) snapshot->stale.fetch_add(1, std::memory_order_relaxed);
}

void EmbreeDynamicRaycaster::removeChildren(int, GenericPrimitive* primitive) {
  Group* g = primitive ? groupOf(primitive) : nullptr;
  if (!g) return;
  g->generation.fetch_add(1);
  Bvh* b = g->bvh.exchange(nullptr);
  if (g->flattenedInCurrent) {
    markCollapsed(g);
  } else if (b) {
    outside.fetch_sub(int64_t(b->count()));
  }
  freeBvh(b);
  g->children.clear();
  // The manager collapses with no query inside.
  if (queriesInside() == 0) freeRetired();
}

void EmbreeDynamicRaycaster::freeMem() {
  if (manager) manager->forgetRaycaster(0, this);
  manager = nullptr;
  freeRetired();
  freeBvh(current.exchange(nullptr));
  for (Group& g : groups) freeBvh(g.bvh.exchange(nullptr));
  groups.clear();
  generations.clear();
  groupByPrimitive.clear();
  given.clear();
  flattenedGroups.clear();
  outside.store(0);
  generated.store(0);
  snapshots.store(0);
  box = StaticBox();
}

}  // namespace TUtils
