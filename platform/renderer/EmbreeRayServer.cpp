#include "platform/renderer/EmbreeRayServer.h"

#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace TUtils {

struct EmbreeRayServer::QueryContext {
  RTCIntersectContext embree;
  const RayRecord* ray;
  const GeometryRecords* records;
  bool readsRecord;  // a nearest-hit query, which reads the record of the hit it reports
};

namespace {

// Beyond this a coordinate is no place Embree's builder can bound.
constexpr float largestCoordinate = float(TeskRaycast::RayServerBase::largestCoordinate);

bool placeable(const float v[9]) {
  for (int i = 0; i < 9; i++)
    if (!(std::fabs(v[i]) <= largestCoordinate)) return false;
  return true;
}

void deviceError(void* user, RTCError code, const char* text) {
  auto* error = static_cast<std::string*>(user);
  if (error->empty()) *error = text && *text ? text : "Embree error " + std::to_string(int(code));
}

// The next float above `x`, as std::nextafter towards +infinity gives it,
// without its library call on every query.
float nextUp(float x) {
  if (!(x < std::numeric_limits<float>::infinity())) return x;  // +infinity, NaN
  if (x == 0) return std::numeric_limits<float>::denorm_min();
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  return std::bit_cast<float>(x > 0 ? bits + 1 : bits - 1);
}

// The next float towards zero from `x`, as std::nextafter towards 0 gives it.
float nextTowardZero(float x) {
  if (x == 0 || x != x) return x;
  return std::bit_cast<float>(std::bit_cast<uint32_t>(x) - 1);
}

// Starts reading what the hit's refinement and set-up read into the cache:
// the triangle's corners (36 bytes, which may straddle two lines) and the
// head of its record (class and owner, for the hit's set-up), or, without
// corners, the whole record (it may straddle two lines).
void prefetchRecord(const EmbreeRayServer::GeometryRecords& records, unsigned prim) {
  const char* record = reinterpret_cast<const char*>(records.at(prim));
  __builtin_prefetch(record);
  if (records.corners) {
    const float* corners = records.corners + 9 * size_t(prim);
    __builtin_prefetch(corners);
    __builtin_prefetch(corners + 8);
  } else {
    __builtin_prefetch(record + records.stride - 1);
  }
}

// One hit of a filter's call: its triangle's records (those of the shared
// geometry for a placed copy's hit), its primitive and its placed copy.
struct FilterHit {
  const EmbreeRayServer::GeometryRecords* records;
  unsigned prim;
  const EmbreeRayServer::EmbreeInstance* placed;
};
FilterHit filterHit(const EmbreeRayServer::QueryContext& context, const RTCFilterFunctionNArguments* args,
                    unsigned i) {
  const unsigned geom = RTCHitN_geomID(args->hit, args->N, i), prim = RTCHitN_primID(args->hit, args->N, i);
  const unsigned inst = RTCHitN_instID(args->hit, args->N, i, 0);
  const EmbreeRayServer::EmbreeInstance* placed =
      inst == RTC_INVALID_GEOMETRY_ID ? nullptr : context.records[inst].instance;
  return {placed ? &placed->sharedRecords[geom] : &context.records[geom], prim, placed};
}

// Leaves out the triangle the ray skips and the sides it does not accept,
// as the default server's face test does (front: the normal (p1 - p0) x
// (p2 - p0) faces against the direction).
void skipAndCull(const RTCFilterFunctionNArguments* args) {
  const auto* context = reinterpret_cast<const EmbreeRayServer::QueryContext*>(args->context);
  const RayRecord& ray = *context->ray;
  for (unsigned i = 0; i < args->N; i++) {
    if (!args->valid[i]) continue;
    const auto [recordsOfHit, prim, placed] = filterHit(*context, args, i);
    const EmbreeRayServer::GeometryRecords& records = *recordsOfHit;
    const int32_t id = placed ? placed->placedId(records.idOf(prim)) : records.idOf(prim);
    if (int64_t(id) == ray.skipTag) {
      args->valid[i] = 0;
      continue;
    }
    const int culling = ray.faceCulling & 3;
    if (!culling) {
      // A hit kept is most often the one reported: its record (the refinement
      // and the hit's set-up read it) comes from memory while Embree goes on.
      if (context->readsRecord) prefetchRecord(records, prim);
      continue;
    }
    Vector n;
    if (placed) {
      double p0[3];
      placed->plane(*static_cast<const TeskRaycast::SimpleStaticTriangle*>(records.at(prim)), ray.time, p0, n);
    } else {
      n = records.at(prim)->getGNormal(ray);
    }
    const double det = double(n.x) * ray.direction[0] + double(n.y) * ray.direction[1] + double(n.z) * ray.direction[2];
    if (culling == 1 ? !(det < 0) : !(det > 0)) args->valid[i] = 0;
  }
}

// Only starts fetching the record of each hit Embree finds, for a
// nearest-hit query that neither skips nor culls: the refinement reads the
// reported hit's record, which would otherwise come from memory only once
// Embree is done.
void prefetchHits(const RTCFilterFunctionNArguments* args) {
  const auto* context = reinterpret_cast<const EmbreeRayServer::QueryContext*>(args->context);
  for (unsigned i = 0; i < args->N; i++) {
    if (!args->valid[i]) continue;
    const FilterHit hit = filterHit(*context, args, i);
    prefetchRecord(*hit.records, hit.prim);
  }
}

// The triangle's p0 and normal at the ray's time, from its corners or its
// record (the same values: the normal as SimpleStaticTriangle::normal forms it).
void planeOf(const EmbreeRayServer::GeometryRecords& records, unsigned prim, const RayRecord& ray, double p0[3],
             Vector& normal) {
  if (records.corners) {
    const float* c = records.corners + 9 * size_t(prim);
    const Vector v0(c[0], c[1], c[2]);
    for (int a = 0; a < 3; a++) p0[a] = c[a];
    normal = TeskRaycast::triangleNormal(Vector(c[3], c[4], c[5]) - v0, Vector(c[6], c[7], c[8]) - v0);
    return;
  }
  const GenericPrimitive* record = records.at(prim);
  if (records.moving) {
    const auto* tri = static_cast<const TeskRaycast::SimpleMovingTriangle*>(record);
    const float u = tri->fraction(ray.time);
    for (int a = 0; a < 3; a++) p0[a] = tri->p[a] + (tri->q[a] - tri->p[a]) * u;
    normal = tri->SimpleMovingTriangle::getGNormal(ray);
  } else {
    // The record's class is known: no virtual call.
    const auto* tri = static_cast<const TeskRaycast::SimpleStaticTriangle*>(record);
    for (int a = 0; a < 3; a++) p0[a] = tri->p[a];
    normal = tri->normal();
  }
}

// Embree's column-major 3x4 form of a transform.
void embreeTransform(const TraceTransform& T, float out[12]) {
  for (int c = 0; c < 3; c++)
    for (int a = 0; a < 3; a++) out[3 * c + a] = T.m[c][a];
  out[9] = float(T.offs.x);
  out[10] = float(T.offs.y);
  out[11] = float(T.offs.z);
}

// The records of a group's geometry, with its identifiers.
template <class Group>
EmbreeRayServer::GeometryRecords recordsOf(Group& g, bool moving) {
  EmbreeRayServer::GeometryRecords r;
  r.first = reinterpret_cast<const char*>(g.triangles.data());
  r.stride = sizeof(g.triangles[0]);
  r.moving = moving;
  r.firstId = g.triangles.empty() ? 0 : g.triangles[0].id;
  g.ids.clear();
  for (size_t i = 0; i < g.triangles.size(); i++)
    if (g.triangles[i].id != int32_t(uint32_t(r.firstId) + uint32_t(i))) {
      for (const auto& t : g.triangles) g.ids.push_back(t.id);
      r.ids = g.ids.data();
      break;
    }
  return r;
}

}  // namespace

EmbreeRayServer::EmbreeRayServer(int threads, std::string frameName) : frame(std::move(frameName)) {
  const std::string config = threads > 0 ? "threads=" + std::to_string(threads) : std::string();
  device = rtcNewDevice(config.c_str());
  if (!device) {
    error = "cannot create the Embree device (" + std::string(config.empty() ? "default" : config) + ")";
    return;
  }
  rtcSetDeviceErrorFunction(device, deviceError, &error);
  dynamic = std::make_unique<EmbreeDynamicRaycaster>(device, this);
}

EmbreeRayServer::~EmbreeRayServer() {
  clear();
  dynamic.reset();
  if (device) rtcReleaseDevice(device);
}

void EmbreeRayServer::buildStaticDynamic(int threadCount, DynamicMemoryManager* manager,
                                         GenericPrimitive* const* primitives, int count) {
  dynamicInTree = !dynamic || !dynamic->build(manager, primitives, count);
  if (!dynamicInTree) return;
  // Embree could not make the scene: the shared body's tree takes them.
  if (dynamic) dynamic->freeMem();
  RayServerBase::buildStaticDynamic(threadCount, manager, primitives, count);
}

int EmbreeRayServer::queryStaticDynamic(int threadIndex, RayRecord& ray) {
  if (dynamicInTree) return RayServerBase::queryStaticDynamic(threadIndex, ray);
  return dynamic->intersect(threadIndex, ray);
}

int EmbreeRayServer::occludedStaticDynamic(int threadIndex, RayRecord& ray) {
  if (dynamicInTree) return RayServerBase::occludedStaticDynamic(threadIndex, ray);
  return dynamic->occluded(threadIndex, ray);
}

void EmbreeRayServer::freeStaticDynamic() {
  if (dynamic) dynamic->freeMem();
  RayServerBase::freeStaticDynamic();
}

int64_t EmbreeRayServer::staticDynamicGenerated() {
  if (dynamicInTree) return RayServerBase::staticDynamicGenerated();
  return dynamic->getGeneratedCount();
}

void EmbreeRayServer::growByStaticDynamic(StaticBox& into) {
  if (dynamicInTree) return RayServerBase::growByStaticDynamic(into);
  into.addBox(dynamic->bounds());
}

int EmbreeRayServer::addStaticTriangle(GeometryGenerator* owner, int id, const float vertices[9]) {
  CriticalSectionGuardOf<CriticalSection> guard(lock);
  if (placeable(vertices) && shared.take(owner, id, vertices)) return 1;
  if (!placeable(vertices)) {
    refused++;
    return 1;
  }
  if (!lastStatic || lastStatic->owner != owner) {
    StaticGroup*& group = staticByOwner[owner];
    if (!group) {
      staticGroups.push_back(std::make_unique<StaticGroup>());
      group = staticGroups.back().get();
      group->owner = owner;
    }
    lastStatic = group;
  }
  TeskRaycast::SimpleStaticTriangle& tri = lastStatic->triangles.emplace_back();
  tri.owner = owner;
  tri.id = id;
  std::memcpy(tri.p, vertices, sizeof(tri.p));
  staticCount++;
  return 1;
}

int EmbreeRayServer::addMovingTriangle(GeometryGenerator* owner, int id, const float vertices0[9],
                                       const float vertices1[9], float time0, float time1) {
  CriticalSectionGuardOf<CriticalSection> guard(lock);
  if (!placeable(vertices0) || !placeable(vertices1)) {
    refused++;
    return 1;
  }
  // A generator's triangles of one motion segment come one after another.
  auto sameGroup = [&](const MovingGroup* g) {
    return g->owner == owner && std::memcmp(&g->time0, &time0, sizeof(float)) == 0 &&
           std::memcmp(&g->time1, &time1, sizeof(float)) == 0;
  };
  if (!lastMoving || !sameGroup(lastMoving)) {
    lastMoving = nullptr;
    for (auto& g : movingGroups)
      if (sameGroup(g.get())) lastMoving = g.get();
    if (!lastMoving) {
      movingGroups.push_back(std::make_unique<MovingGroup>());
      lastMoving = movingGroups.back().get();
      lastMoving->owner = owner;
      lastMoving->time0 = time0;
      lastMoving->time1 = time1;
    }
  }
  TeskRaycast::SimpleMovingTriangle& tri = lastMoving->triangles.emplace_back();
  tri.owner = owner;
  tri.id = id;
  std::memcpy(tri.p, vertices0, sizeof(tri.p));
  std::memcpy(tri.q, vertices1, sizeof(tri.q));
  tri.time0 = time0;
  tri.time1 = time1;
  movingCount++;
  return 1;
}

int EmbreeRayServer::addInstance(GeometryGenerator* owner, int firstId, int handle, int count,
                                 const TraceTransform* transforms, const float* times) {
  CriticalSectionGuardOf<CriticalSection> guard(lock);
  const TeskRaycast::SharedGeometry* g = shared.find(handle);
  if (!g || count < 1 || !transforms || !times || !TeskRaycast::finiteTransforms(transforms, count)) return 0;
  auto place = [&](const TraceTransform& a, const TraceTransform& b, float t0, float t1) {
    EmbreeInstance& p = instances.emplace_back();
    p.owner = owner;
    p.id = firstId;
    p.setPlace(*g, a, b, t0, t1);
  };
  TeskRaycast::forEachPlacedInterval(count, transforms, times, place);
  return 1;
}

void EmbreeRayServer::Scene::release() {
  if (scene) rtcReleaseScene(scene);
  scene = nullptr;
  records.clear();
}

// One triangle geometry of `steps` time steps over Embree's [start, end];
// corners[s] holds nine floats per triangle for step s, `stride` bytes apart.
void EmbreeRayServer::attach(Scene& into, const GeometryRecords& records, const float* const* corners,
                             unsigned count, unsigned steps, float start, float end) {
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  if (!g) return;
  rtcSetGeometryBuildQuality(g, RTC_BUILD_QUALITY_HIGH);
  if (steps > 1) {
    rtcSetGeometryTimeStepCount(g, steps);
    // Embree's time range leaves out its end; a ray at the interval's time1
    // sees the triangle (as the default server's records answer), so the
    // range ends one step later.
    rtcSetGeometryTimeRange(g, start, nextUp(end));
  }
  const float* firstCorners = nullptr;
  for (unsigned s = 0; s < steps; s++) {
    auto* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, s, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * size_t(count)));
    if (!v) break;
    for (unsigned i = 0; i < count; i++)
      std::memcpy(v + 9 * size_t(i), reinterpret_cast<const char*>(corners[s]) + records.stride * i, 9 * sizeof(float));
    if (s == 0) firstCorners = v;
  }
  if (auto* f = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                               3 * sizeof(unsigned), count)))
    for (unsigned i = 0; i < 3 * count; i++) f[i] = i;
  rtcCommitGeometry(g);
  const unsigned id = rtcAttachGeometry(into.scene, g);
  rtcReleaseGeometry(g);
  if (id == RTC_INVALID_GEOMETRY_ID) return;
  if (id >= into.records.size()) into.records.resize(id + 1);
  into.records[id] = records;
  // The buffer lives with the geometry, which the scene holds; a static
  // record's corners are its p0, p1, p2 (a moving one's read in edge form).
  if (steps == 1 && !records.moving) into.records[id].corners = firstCorners;
}

// One Embree instance of the copy's shared scene: a two-step motion
// transform over Embree's [start, end] when the copy moves.
void EmbreeRayServer::attachInstance(Scene& into, EmbreeInstance& instance, const SharedScene* source, float start,
                                     float end) {
  if (!source || !source->scene.scene) return;
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
  if (!g) return;
  rtcSetGeometryInstancedScene(g, source->scene.scene);
  instance.sharedRecords = source->scene.records.data();
  const bool moves = instance.time1 > instance.time0;
  float xfm[12];
  if (moves) {
    rtcSetGeometryTimeStepCount(g, 2);
    rtcSetGeometryTimeRange(g, start, nextUp(end));
    embreeTransform(instance.end, xfm);
    rtcSetGeometryTransform(g, 1, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, xfm);
  }
  embreeTransform(instance.start, xfm);
  rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, xfm);
  rtcCommitGeometry(g);
  const unsigned id = rtcAttachGeometry(into.scene, g);
  rtcReleaseGeometry(g);
  if (id == RTC_INVALID_GEOMETRY_ID) return;
  if (id >= into.records.size()) into.records.resize(id + 1);
  GeometryRecords r;
  r.instance = &instance;
  into.records[id] = r;
  StaticBox placed;
  instance.getBBox(placed);
  box.addBox(placed);
}

bool EmbreeRayServer::commitScene(Scene& s, ProgressCallback* progress, const char* what) {
  if (error.empty()) rtcCommitScene(s.scene);
  if (error.empty()) return true;
  if (progress)
    progress->message(ProgressCallback::levelProgress, "[EmbreeRayServer] %s: cannot build the %s: %s\n",
                      frame.c_str(), what, error.c_str());
  return false;
}

bool EmbreeRayServer::buildTriangles(int, ProgressCallback* progress, ThreadManager*) {
  staticScene.release();
  movingScene.release();
  for (SharedScene& s : sharedScenes) s.scene.release();
  sharedScenes.clear();
  if (!device) {
    if (progress)
      progress->message(ProgressCallback::levelProgress, "[EmbreeRayServer] %s: %s\n", frame.c_str(), error.c_str());
    return false;
  }
  error.clear();
  box.init();
  if (progress) progress->status("Building static raycast accelerator...");
  staticScene.scene = rtcNewScene(device);
  movingScene.scene = rtcNewScene(device);
  if (!staticScene.scene || !movingScene.scene) return commitScene(staticScene, progress, "scenes");
  const RTCSceneFlags flags = RTCSceneFlags(RTC_SCENE_FLAG_ROBUST | RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION);
  for (Scene* s : {&staticScene, &movingScene}) {
    rtcSetSceneFlags(s->scene, flags);
    rtcSetSceneBuildQuality(s->scene, RTC_BUILD_QUALITY_HIGH);
  }

  // Each shared geometry that a copy places: one scene of its own, built first.
  std::unordered_map<const TeskRaycast::SharedGeometry*, const SharedScene*> sceneOf;
  for (const EmbreeInstance& p : instances) {
    if (sceneOf.count(p.geometry) || p.geometry->triangles.empty()) continue;
    SharedScene& s = sharedScenes.emplace_back();
    sceneOf[p.geometry] = &s;
    s.geometry = const_cast<TeskRaycast::SharedGeometry*>(p.geometry);
    s.scene.scene = rtcNewScene(device);
    if (!s.scene.scene) return commitScene(staticScene, progress, "shared geometry");
    rtcSetSceneFlags(s.scene.scene, flags);
    rtcSetSceneBuildQuality(s.scene.scene, RTC_BUILD_QUALITY_HIGH);
    const GeometryRecords r = recordsOf(*s.geometry, false);
    const float* corners[1] = {s.geometry->triangles.data()->p};
    attach(s.scene, r, corners, unsigned(s.geometry->triangles.size()), 1, 0, 1);
    if (!commitScene(s.scene, progress, "shared geometry")) return false;
  }

  for (auto& g : staticGroups) {
    if (g->triangles.empty()) continue;
    for (const TeskRaycast::SimpleStaticTriangle& t : g->triangles)
      for (int k = 0; k < 3; k++) box.addPoint(t.vertex(k));
    const GeometryRecords r = recordsOf(*g, false);
    const float* corners[1] = {g->triangles.data()->p};
    attach(staticScene, r, corners, unsigned(g->triangles.size()), 1, 0, 1);
  }

  // The moving scene's shutter spans every interval, so that each maps into
  // Embree's [0, 1].
  float first = 0, last = 0;
  bool anyMoving = false;
  for (auto& g : movingGroups) {
    if (!(g->time1 > g->time0) || g->triangles.empty()) continue;
    first = anyMoving ? std::min(first, g->time0) : g->time0;
    last = anyMoving ? std::max(last, g->time1) : g->time1;
    anyMoving = true;
  }
  for (const EmbreeInstance& p : instances) {
    if (!(p.time1 > p.time0)) continue;
    first = anyMoving ? std::min(first, p.time0) : p.time0;
    last = anyMoving ? std::max(last, p.time1) : p.time1;
    anyMoving = true;
  }
  shutterStart = first;
  shutterLength = anyMoving ? last - first : 1.0f;
  for (auto& g : movingGroups) {
    if (g->triangles.empty()) continue;
    const bool moves = g->time1 > g->time0;
    if (g->edgeForm)
      for (TeskRaycast::SimpleMovingTriangle& t : g->triangles)
        for (float* v : {t.p, t.q})
          for (int a = 3; a < 9; a++) v[a] += v[a % 3];
    const float* corners[2] = {g->triangles.data()->p, g->triangles.data()->q};
    const GeometryRecords r = recordsOf(*g, true);
    if (moves)
      attach(movingScene, r, corners, unsigned(g->triangles.size()), 2, (g->time0 - first) / shutterLength,
             (g->time1 - first) / shutterLength);
    else
      attach(staticScene, r, corners, unsigned(g->triangles.size()), 1, 0, 1);
    // The records read edges from here on (p0, p1 - p0, p2 - p0), as the
    // motion-blur tree's do.
    for (TeskRaycast::SimpleMovingTriangle& t : g->triangles) {
      for (int k = 0; k < 3; k++) {
        box.addPoint(Vector(t.p[3 * k], t.p[3 * k + 1], t.p[3 * k + 2]));
        if (moves) box.addPoint(Vector(t.q[3 * k], t.q[3 * k + 1], t.q[3 * k + 2]));
      }
      for (float* v : {t.p, t.q})
        for (int a = 3; a < 9; a++) v[a] -= v[a % 3];
    }
    g->edgeForm = true;
  }
  for (EmbreeInstance& p : instances) {
    const auto found = sceneOf.find(p.geometry);
    const SharedScene* source = found == sceneOf.end() ? nullptr : found->second;
    if (p.time1 > p.time0)
      attachInstance(movingScene, p, source, (p.time0 - first) / shutterLength, (p.time1 - first) / shutterLength);
    else
      attachInstance(staticScene, p, source, 0, 1);
  }
  if (!commitScene(staticScene, progress, "static triangles")) return false;
  if (progress) progress->status("Building motion blur raycast accelerator...");
  return commitScene(movingScene, progress, "moving triangles");
}

// The Embree ray of a query on a slot, with its context; false when the
// slot cannot hold a hit for it. start and end: the open interval asked for.
[[gnu::always_inline]] inline bool EmbreeRayServer::prepare(TriangleSlot slot, const RayRecord& ray,
                                                            QueryContext& context, RTCRay& r, double& start,
                                                            double& end) const {
  const Scene& s = slot == staticTriangles ? staticScene : movingScene;
  if (s.records.empty()) return false;
  float time = 0;
  if (slot == movingTriangles) {
    time = (ray.time - shutterStart) / shutterLength;
    // Outside the span of every interval no moving triangle is there.
    if (!(time >= 0.0f && time <= 1.0f)) return false;
  }
  start = std::max(ray.minDistance, 0.0);
  end = std::min(ray.maxDistance, ray.hit.distance);
  if (!(end > start)) return false;
  // Embree takes hits in [tnear, tfar]; the interval asked for is open (a
  // hit at either end is no hit, as the default server's face test has it):
  // the single-precision ends step inside it.
  float tnear = float(start), tfar = float(end);
  if (!(double(tnear) > start)) tnear = nextUp(tnear);
  if (!(double(tfar) < end)) tfar = nextTowardZero(tfar);
  if (!(tfar >= tnear)) return false;
  rtcInitIntersectContext(&context.embree);
  if (ray.skipTag || (ray.faceCulling & 3)) context.embree.filter = skipAndCull;
  context.ray = &ray;
  context.records = s.records.data();
  context.readsRecord = false;
  r.org_x = float(ray.origin[0]);
  r.org_y = float(ray.origin[1]);
  r.org_z = float(ray.origin[2]);
  r.dir_x = ray.direction[0];
  r.dir_y = ray.direction[1];
  r.dir_z = ray.direction[2];
  r.tnear = tnear;
  r.tfar = tfar;
  r.time = time;
  r.mask = ~0u;
  r.id = 0;
  r.flags = 0;
  return true;
}

int EmbreeRayServer::occludedBy(TriangleSlot slot, RayRecord& ray) {
  QueryContext context;
  RTCRay r;
  double start, end;
  if (!prepare(slot, ray, context, r, start, end)) return 0;
  rtcOccluded1((slot == staticTriangles ? staticScene : movingScene).scene, &context.embree, &r);
  // Embree marks an occluded ray with a far end of minus infinity.
  return r.tfar < 0 ? 1 : 0;
}

int EmbreeRayServer::queryTriangles(TriangleSlot slot, RayRecord& ray) {
  QueryContext context;
  RTCRayHit rh;
  double start, end;
  if (!prepare(slot, ray, context, rh.ray, start, end)) return 0;
  context.readsRecord = true;
  if (!context.embree.filter) context.embree.filter = prefetchHits;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  const Scene& s = slot == staticTriangles ? staticScene : movingScene;
  rtcIntersect1(s.scene, &context.embree, &rh);
  if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return 0;

  const unsigned inst = rh.hit.instID[0];
  const EmbreeInstance* placed = inst == RTC_INVALID_GEOMETRY_ID ? nullptr : s.records[inst].instance;
  const GeometryRecords& records = placed ? placed->sharedRecords[rh.hit.geomID] : s.records[rh.hit.geomID];
  GenericPrimitive* record = records.at(rh.hit.primID);
  // The distance again in double precision, from the double origin, where
  // the plane gives it well and it stays inside the interval asked for.
  double t = rh.ray.tfar;
  double p0[3];
  Vector n;
  if (placed)
    placed->plane(*static_cast<const TeskRaycast::SimpleStaticTriangle*>(record), ray.time, p0, n);
  else
    planeOf(records, rh.hit.primID, ray, p0, n);
  const double det = double(n.x) * ray.direction[0] + double(n.y) * ray.direction[1] + double(n.z) * ray.direction[2];
  const double num = double(n.x) * (p0[0] - ray.origin[0]) + double(n.y) * (p0[1] - ray.origin[1]) +
                     double(n.z) * (p0[2] - ray.origin[2]);
  const double refined = num / det;
  // Embree's distance is from the origin rounded to floats, which moves it
  // by n . (rounded - origin) / det; what is left is Embree's own rounding.
  const double moved = (double(n.x) * (double(rh.ray.org_x) - ray.origin[0]) +
                        double(n.y) * (double(rh.ray.org_y) - ray.origin[1]) +
                        double(n.z) * (double(rh.ray.org_z) - ray.origin[2])) / det;
  if (std::fabs(refined - (t + moved)) <= 1e-4 * (std::fabs(t) + 1e-3) && refined > start && refined < end)
    t = refined;
  ray.hit.distance = t;
  ray.hit.coords[0] = 1.0f - rh.hit.u - rh.hit.v;
  ray.hit.coords[1] = rh.hit.u;
  ray.hit.coords[2] = rh.hit.v;
  if (placed) {
    // The copy's own record answers the hit, under the copy's identifier.
    placed->claim(ray.hit, static_cast<const TeskRaycast::SimpleStaticTriangle*>(record));
  } else {
    // The identifier as the filter reads it (the record's own), without
    // reading the record.
    ray.hit.primitive = record;
    ray.hit.surfaceTag = int64_t(records.idOf(rh.hit.primID));
  }
  return 1;
}

StaticBox EmbreeRayServer::trianglesBox() { return box; }

int64_t EmbreeRayServer::triangleCount(TriangleSlot slot) { return slot == staticTriangles ? staticCount : movingCount; }

bool EmbreeRayServer::slotMayHit(TriangleSlot slot) {
  return !(slot == staticTriangles ? staticScene : movingScene).records.empty();
}

// The records go with the scenes: hits of this frame are no longer asked about.
void EmbreeRayServer::freeTriangles() {
  staticScene.release();
  movingScene.release();
  for (SharedScene& s : sharedScenes) s.scene.release();
  sharedScenes.clear();
  instances.clear();
  staticGroups.clear();
  movingGroups.clear();
  staticByOwner.clear();
  lastStatic = nullptr;
  lastMoving = nullptr;
  staticCount = movingCount = 0;
  box.init();
}

}  // namespace TUtils
