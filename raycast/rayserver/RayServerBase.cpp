#include "raycast/rayserver/RayServerBase.h"

#include "framework/base/MemoryDiagnostics.h"
#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace TeskRaycast {

namespace {

// Sources of the hit a pass ends with: listed primitives by their index.
// The structures are sources -1 - slot.
constexpr int sourceNone = -100;
constexpr int treeSource(int slot) { return -1 - slot; }

// A block (std::free releases it) on cache lines of its own: every query
// writes its thread's hit cache, which shares no line with another thread's.
void* ownLines(size_t bytes) {
  constexpr size_t line = 64;
  return std::aligned_alloc(line, (bytes + line - 1) / line * line);
}

}  // namespace

RayServerBase::RayServerBase() = default;

RayServerBase::~RayServerBase() {
  // The triangle structures belong to the derived server, gone by now; what
  // is left here is released.
  staticRaycaster.freeMem();
  movingRaycaster.freeMem();
  freeThreadRecords();
  std::free(listedFlat);
}

namespace {
// The primitive takes its owner and identifier and joins the table.
int takeInto(Table<GenericPrimitive*>& table, GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
  if (!primitive) return 0;
  primitive->owner = owner;
  primitive->id = id;
  table.append(primitive);
  return 1;
}
}  // namespace

int RayServerBase::addPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
  return takeInto(listedPrimitives, primitive, owner, id);
}

int RayServerBase::addStaticDynamicPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
  return takeInto(staticDynamicPrimitives, primitive, owner, id);
}

int RayServerBase::addMovingDynamicPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
  return takeInto(movingDynamicPrimitives, primitive, owner, id);
}

void* RayServerBase::allocateThreadRecords(size_t bytes) { return std::malloc(bytes); }

int RayServerBase::build(int numThreads, DynamicMemoryManager* memoryManager, ProgressCallback* progress,
                         ThreadManager* threadManager) {
  manager = memoryManager;
  log = progress;
  warnedFarRay.store(false, std::memory_order_relaxed);
  if (numThreads <= 0) numThreads = numProcessors;
  const bool trianglesBuilt = buildTriangles(numThreads, progress, threadManager);

  // A second build replaces what the first one made.
  freeThreadRecords();
  std::free(listedFlat);
  listedFlat = nullptr;
  numListedFlat = 0;

  const size_t bytes = sizeof(ThreadRecord) * size_t(numThreads) + alignof(ThreadRecord) + sizeof(void*);
  char* raw = static_cast<char*>(allocateThreadRecords(bytes));
  if (!raw || !trianglesBuilt) {
    std::free(raw);
    buildFailed = true;
    if (progress && trianglesBuilt)
      progress->message(ProgressCallback::levelProgress,
                        "Cannot allocate the ray server's per-thread records for %i thread(s).\n", numThreads);
    return 0;
  }
  uintptr_t start = (uintptr_t(raw) + sizeof(void*) + alignof(ThreadRecord) - 1) & ~uintptr_t(alignof(ThreadRecord) - 1);
  reinterpret_cast<void**>(start)[-1] = raw;
  threads = reinterpret_cast<ThreadRecord*>(start);
  for (int i = 0; i < numThreads; i++) new (threads + i) ThreadRecord;
  threadCount = numThreads;
  buildFailed = false;

  numListedFlat = listedPrimitives.count();
  if (numListedFlat > 0) {
    listedFlat = static_cast<GenericPrimitive**>(checkedMalloc(sizeof(GenericPrimitive*) * size_t(numListedFlat)));
    std::memcpy(listedFlat, listedPrimitives.data(), sizeof(GenericPrimitive*) * size_t(numListedFlat));
  }

  // Only on-demand geometry needs the manager's bracket around a query: a
  // frame without any keeps its rays off the manager's lock.
  bracketQueries = staticDynamicPrimitives.count() + movingDynamicPrimitives.count() > 0;
  // A structure that holds nothing is left out of the queries.
  slotQueried[staticTriangles] = slotMayHit(staticTriangles);
  slotQueried[movingTriangles] = slotMayHit(movingTriangles);
  slotQueried[staticDynamicSlot] = staticDynamicPrimitives.count() > 0;
  slotQueried[movingDynamicSlot] = movingDynamicPrimitives.count() > 0;
  onlySlot = -1;
  if (numListedFlat == 0 && std::count(slotQueried, slotQueried + numTreeSlots, true) == 1)
    onlySlot = int(std::find(slotQueried, slotQueried + numTreeSlots, true) - slotQueried);
  // The dynamic raycasters take their primitives now; they grow lazily.
  buildStaticDynamic(numThreads, manager, staticDynamicPrimitives.data(), staticDynamicPrimitives.count());
  movingRaycaster.init(numThreads, manager, this);
  movingRaycaster.maxLevels = treeLevelLimit(params.maxLevels);
  movingRaycaster.faceLevelCoef = params.faceLevelCoef;
  for (int i = 0; i < movingDynamicPrimitives.count(); i++) {
    GenericPrimitive* p = movingDynamicPrimitives[i];
    movingRaycaster.insertPrimitive(0, p, p->owner, p->id);
  }
  return 1;
}

void RayServerBase::buildStaticDynamic(int numThreads, DynamicMemoryManager* memoryManager,
                                       GenericPrimitive* const* primitives, int count) {
  staticRaycaster.init(numThreads, memoryManager, this);
  staticRaycaster.maxLevels = treeLevelLimit(params.maxLevels);
  staticRaycaster.faceLevelCoef = params.faceLevelCoef;
  for (int i = 0; i < count; i++) staticRaycaster.insertPrimitive(0, primitives[i], primitives[i]->owner, primitives[i]->id);
}

void RayServerBase::growByStaticDynamic(StaticBox& box) {
  if (auto* node = staticRaycaster.getRoot()) {
    node->lock.readLock();
    box.addBox(node->box);
    node->lock.readUnlock();
  }
}

StaticBox* RayServerBase::getBBox(StaticBox* out) {
  StaticBox box = trianglesBox();
  growByStaticDynamic(box);
  if (auto* node = movingRaycaster.getRoot()) {
    node->lock.readLock();
    box.addBox(node->box.at(0.0f));
    box.addBox(node->box.at(1.0f));
    node->lock.readUnlock();
  }
  *out = box;
  return out;
}

void RayServerBase::freeHitCache(HitCache* cache) {
  if (!cache) return;
  std::free(cache->held);
  std::free(cache->results);
  std::free(cache->hits);
  cache->~HitCache();
  std::free(cache);
}

void RayServerBase::freeThreadRecords() {
  if (threads) {
    for (int i = 0; i < threadCount; i++) {
      for (int d = 0; d < threads[i].caches.count(); d++) freeHitCache(threads[i].caches[d]);
      threads[i].~ThreadRecord();
    }
    std::free(reinterpret_cast<void**>(threads)[-1]);
  }
  threads = nullptr;
  threadCount = 0;
}

void RayServerBase::freeMem() {
  statistics[1] = triangleCount(staticTriangles);
  statistics[2] = triangleCount(movingTriangles);
  statistics[5] = listedPrimitives.count();
  freeTriangles();
  statistics[3] = staticDynamicGenerated();
  statistics[4] = movingRaycaster.getGeneratedCount();
  statistics[0] = statistics[1] + statistics[2] + statistics[3] + statistics[4] + statistics[5];
  freeStaticDynamic();
  movingRaycaster.freeMem();
  manager = nullptr;
  nextId = 1;
}

void RayServerBase::clear() {
  freeTriangles();
  shared.reset();
  freeStaticDynamic();
  movingRaycaster.freeMem();
  freeThreadRecords();
  std::free(listedFlat);
  listedFlat = nullptr;
  numListedFlat = 0;
  staticDynamicPrimitives.freeMem();
  movingDynamicPrimitives.freeMem();
  listedPrimitives.freeMem();
  buildFailed = false;
  nextId = 1;
  generators.freeMem();
  rtMeshes.freeMem();
  meshInstances.freeMem();
  openUpdates = 0;
}

void RayServerBase::geometryUpdate(int open) { openUpdates += open ? 1 : -1; }

void RayServerBase::registerGenerator(GeometryGenerator* generator, int renderId, int moving) {
  generators.append(GeneratorRegistration{generator, renderId, moving});
}

void RayServerBase::registerRTMesh(MeshInfoBase* mesh, int firstId) {
  rtMeshes.append(RTMeshRegistration{mesh, firstId});
}

void RayServerBase::registerMeshInstance(MeshInfoBase* mesh, const TraceTransform& start,
                                            const TraceTransform& end, int firstId, int moving) {
  meshInstances.append(MeshInstanceRegistration{mesh, start, end, firstId, moving});
}

GeometryGenerator* RayServerBase::findGenerator(int renderId) const {
  for (int i = generators.count() - 1; i >= 0; i--)
    if (generators[i].renderId == renderId) return generators[i].generator;
  return nullptr;
}

void RayServerBase::setRaycastParams(const RaycastParams& p) {
  params = p;
  // What a previous build made is released rather than dropped.
  freeThreadRecords();
  std::free(listedFlat);
  listedFlat = nullptr;
  numListedFlat = 0;
  buildFailed = false;
  manager = nullptr;
  nextId = 1;
}

int64_t RayServerBase::getPrimitiveCount(int kind) {
  return kind >= 1 && kind <= 5 ? statistics[kind] : statistics[0];
}

uint64_t RayServerBase::getRaysTraced() {
  if (!threads || threadCount <= 0) return 0;
  uint64_t sum = 0;
  for (int i = 0; i < threadCount; i++) sum += threads[i].raysTraced;
  return sum;
}

int RayServerBase::newId() {
  int cur = nextId.load(std::memory_order_relaxed);
  for (;;) {
    const int first = cur == 2147483647 ? 1 : cur;
    if (nextId.compare_exchange_weak(cur, first + 1, std::memory_order_relaxed)) return first;
  }
}

int RayServerBase::newIds(int count) {
  count = std::min(std::max(count, 0), 2147483646);
  int cur = nextId.load(std::memory_order_relaxed);
  for (;;) {
    const int first = int64_t(cur) + count >= (int64_t(1) << 31) ? 1 : cur;
    if (nextId.compare_exchange_weak(cur, first + count, std::memory_order_relaxed)) return first;
  }
}

RayServerBase::HitCache* RayServerBase::hitCache(ThreadRecord& record, int depth) {
  if (depth >= record.caches.count()) {
    const int old = record.caches.count();
    try {
      record.caches.setCount(depth + 1);
    } catch (...) {
      return nullptr;
    }
    for (int d = old; d <= depth; d++) record.caches[d] = nullptr;
  }
  HitCache*& cache = record.caches[depth];
  if (cache) return cache;
  void* block = ownLines(sizeof(HitCache));
  if (!block) return nullptr;
  HitCache* fresh = new (block) HitCache;
  fresh->numListed = numListedFlat;
  if (numListedFlat > 0) {
    const size_t n = size_t(numListedFlat);
    fresh->held = static_cast<int*>(ownLines(n * sizeof(int)));
    fresh->results = static_cast<int*>(ownLines(n * sizeof(int)));
    fresh->hits = static_cast<RayHit*>(ownLines(n * sizeof(RayHit)));
    if (!fresh->held || !fresh->results || !fresh->hits) {
      freeHitCache(fresh);
      return nullptr;
    }
  }
  cache = fresh;
  return cache;
}

int RayServerBase::queryTree(int slot, RayRecord& ray, int t) {
  switch (slot) {
    case staticTriangles:
      return queryTriangles(staticTriangles, ray);
    case movingTriangles:
      return queryTriangles(movingTriangles, ray);
    case staticDynamicSlot:
      return queryStaticDynamic(t, ray);
    default:
      return movingRaycaster.intersect(t, ray);
  }
}

// One pass over the structures in their fixed order. On the first pass every
// one is queried; later, one that holds a saved hit and did not produce the
// rejected hit gives that hit back instead (it is nearer than everything the
// structures before it found, having been found under a tighter bound).
// Every structure's hit is saved for the passes after this one, which take
// it back unless its structure is the one whose hit was rejected; the hit of
// the structure that answers a pass is never taken back, so a hit is saved
// only once another structure is about to replace it in ray.hit (a query
// that finds nothing nearer leaves ray.hit as it is). Every pass writes each
// queried structure's held flag before a later pass reads it.
int RayServerBase::search(RayRecord& ray, HitCache& cache, int rejected, bool firstPass, int& source, int t) {
  int result = 0;
  source = sourceNone;
  RayHit* unsaved = nullptr;  // where the hit in ray.hit goes before ray.hit changes
  auto save = [&] {
    if (unsaved) *unsaved = ray.hit;
    unsaved = nullptr;
  };
  for (int k = 0; k < numTreeSlots; k++) {
    if (!slotQueried[k]) continue;
    if (!firstPass && cache.treeHeld[k] && rejected != treeSource(k)) {
      save();
      ray.hit = cache.treeHits[k];
      source = treeSource(k);
      result = cache.treeResults[k];
      continue;
    }
    save();
    if (int r = queryTree(k, ray, t)) {
      cache.treeHeld[k] = 1;
      cache.treeResults[k] = r;
      unsaved = &cache.treeHits[k];
      source = treeSource(k);
      result = r;
    } else {
      cache.treeHeld[k] = 0;
    }
  }
  for (int i = 0; i < numListedFlat; i++) {
    if (!firstPass && cache.held[i] && rejected != i) {
      save();
      ray.hit = cache.hits[i];
      source = i;
      result = cache.results[i];
      continue;
    }
    save();
    ray.testStart = ray.minDistance;
    ray.testEnd = std::min(ray.maxDistance, ray.hit.distance);
    const int r = listedFlat[i]->intersect(ray);
    cache.results[i] = r;
    if (r) {
      cache.held[i] = 1;
      unsaved = &cache.hits[i];
      source = i;
      result = r;
    } else {
      cache.held[i] = 0;
    }
  }
  return result;
}

// One pass: the only structure asked directly when there is one (its hit is
// never taken back from a cache, since a later pass follows only a rejection
// of that structure's own hit), else the search over them all.
int RayServerBase::pass(RayRecord& ray, HitCache* cache, int rejected, bool firstPass, int& source, int t) {
  if (onlySlot >= 0) {
    source = treeSource(onlySlot);
    return queryTree(onlySlot, ray, t);
  }
  return search(ray, *cache, rejected, firstPass, source, t);
}

// The owner a dynamic raycaster pinned for the hit just reported: given back,
// or kept by the thread's shading hold until that hit's shading is done.
void RayServerBase::releaseHeld(RayRecord& ray, int t) {
  if (ray.releasePtr && manager && !manager->keepHit(t, ray.releasePtr))
    manager->releasePrimitive(t, ray.releasePtr, 0);
  ray.releasePtr = nullptr;
}

// A query's bookkeeping on its thread: serial, depth and thread written into
// the ray; the depth restored, a pinned owner released (or kept by the
// thread's shading hold) and the manager's bracket closed on every way out,
// a throwing callback included.
struct RayServerBase::QueryScope {
  ThreadRecord& record;
  DynamicMemoryManager* manager;
  RayRecord& ray;
  int t;
  int depth;
  bool outermost;
  QueryScope(ThreadRecord& rec, DynamicMemoryManager* m, bool bracket, RayRecord& r, int thread)
      : record(rec), manager(m), ray(r), t(thread), depth(rec.depth), outermost(rec.depth == 0 && m && bracket) {
    ray.serial = uint32_t(record.raysTraced);
    record.raysTraced++;
    ray.depth = depth;
    ray.threadIndex = uint32_t(t);
    ray.releasePtr = nullptr;
    if (outermost) manager->enterThread(t);
    record.depth++;
  }
  ~QueryScope() {
    if (ray.releasePtr && manager && !manager->keepHit(t, ray.releasePtr))
      manager->releasePrimitive(t, ray.releasePtr, 0);
    ray.releasePtr = nullptr;
    record.depth--;
    if (outermost) manager->leaveThread(t);
  }
};

bool RayServerBase::takesRay(const RayRecord& ray) {
  // Without branches per coordinate: a NaN fails its comparison too.
  bool inside = true;
  for (int i = 0; i < 3; i++)
    inside &= (std::fabs(ray.origin[i]) <= largestCoordinate) & (std::fabs(ray.direction[i]) <= largestCoordinate);
  if (inside) [[likely]] return true;
  warnFarRay(ray);
  return false;
}

void RayServerBase::warnFarRay(const RayRecord& ray) {
  if (!warnedFarRay.exchange(true, std::memory_order_relaxed)) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "A ray from (%g, %g, %g) in direction (%g, %g, %g) lies beyond the ray server's range of %g "
                  "or is not a number; such rays are taken as misses (warned once)",
                  ray.origin[0], ray.origin[1], ray.origin[2], double(ray.direction[0]), double(ray.direction[1]),
                  double(ray.direction[2]), largestCoordinate);
    if (log) log->warning("%s", text);
    else std::fprintf(stderr, "%s\n", text);
  }
}

int RayServerBase::anyHit(RayRecord& ray, int t) {
  if (!threads) return buildFailed ? -1 : 0;
  if (t < 0 || t >= threadCount) return -1;
  QueryScope scope(threads[t], manager, bracketQueries, ray, t);
  ray.hit.clear();
  if (!takesRay(ray)) return 0;
  if ((slotQueried[staticTriangles] && occludedBy(staticTriangles, ray)) ||
      (slotQueried[movingTriangles] && occludedBy(movingTriangles, ray)))
    return 1;
  if (slotQueried[staticDynamicSlot] && occludedStaticDynamic(t, ray)) return 1;
  for (int slot = staticDynamicSlot + 1; slot < numTreeSlots; slot++)
    if (slotQueried[slot] && queryTree(slot, ray, t)) return 1;
  for (int i = 0; i < numListedFlat; i++) {
    ray.testStart = ray.minDistance;
    ray.testEnd = std::min(ray.maxDistance, ray.hit.distance);
    if (listedFlat[i]->intersect(ray)) return 1;
  }
  return 0;
}

int RayServerBase::occludedBy(TriangleSlot slot, RayRecord& ray) { return queryTriangles(slot, ray); }

int RayServerBase::intersect(RayRecord& ray, int t, IntersectCallback* callback, double step) {
  if (!threads) return buildFailed ? -1 : 0;
  if (t < 0 || t >= threadCount) return -1;
  ThreadRecord& record = threads[t];
  const int depth = record.depth;
  QueryScope scope(record, manager, bracketQueries, ray, t);

  // The first pass writes every held flag the later ones read.
  HitCache* cache = nullptr;
  if (onlySlot < 0 && !(cache = hitCache(record, depth))) return -1;

  ray.hit.clear();
  int source;
  int result = takesRay(ray) ? pass(ray, cache, sourceNone, true, source, t) : 0;
  if (!result) {
    if (callback) callback->hit(ray, 0, 0);
    return 0;
  }
  int answer = callback ? callback->hit(ray, result, 0) : 0;
  int count = 1;
  releaseHeld(ray, t);
  while (answer) {
    ray.skipTag = ray.hit.surfaceTag;
    const double resume = std::max(ray.minDistance, ray.hit.distance + step);
    ray.minDistance = resume;
    ray.testStart = resume;
    const int rejected = source;
    ray.hit.clear();
    result = pass(ray, cache, rejected, false, source, t);
    if (!result) {
      callback->hit(ray, 0, count);
      break;
    }
    count++;
    answer = callback->hit(ray, result, count);
    releaseHeld(ray, t);
  }
  return count;
}

}  // namespace TeskRaycast
