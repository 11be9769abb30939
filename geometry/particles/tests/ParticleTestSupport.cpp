/*
 * Feeds particle lists to the top primitives, runs scenes of them through a ray server, and
 * computes reference distances to compare with. A setup points at a test source and names the
 * samples and relative times; a scene is filled with tops, built once for a server kind, and then
 * traced or shaded. The references work in double precision from the ray and the shape alone, so
 * they share no intersection code with the primitives. They answer -1 for a miss, which callers
 * detect by sign, so rays should start at a distance of zero or more.
 */
#include "geometry/particles/tests/ParticleTestSupport.h"

#include "platform/renderer/EmbreeRayServer.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <array>
#include <cmath>

namespace ParticleTest {

namespace {

using D3 = std::array<double, 3>;

D3 d3(const Vector& v) { return {v.x, v.y, v.z}; }
D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector comes back unchanged instead of being divided by zero. refRectangle depends on
// this when its axes are parallel.
D3 unit(const D3& a) {
  const double l = std::sqrt(dot(a, a));
  return l > 0 ? D3{a[0] / l, a[1] / l, a[2] / l} : a;
}
D3 origin(const RayRecord& r) { return {r.origin[0], r.origin[1], r.origin[2]}; }
D3 direction(const RayRecord& r) { return {r.direction[0], r.direction[1], r.direction[2]}; }
D3 along(const RayRecord& r, double t) {
  const D3 o = origin(r), d = direction(r);
  return {o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};
}

// The plane crossing in (tmin, tmax), or -1.
double planeCrossing(const RayRecord& ray, const D3& point, const D3& normal) {
  const double g = dot(direction(ray), normal);
  // A ray parallel to the plane has no single crossing and counts as a miss, even when it lies in
  // the plane.
  if (g == 0) return -1;
  const double t = dot(sub(point, origin(ray)), normal) / g;
  return t > ray.testStart && t < ray.testEnd ? t : -1;
}

}  // namespace

void TestParticleSource::getParticleData(int sample, int, ParticleLists& lists) {
  // The handles point into the vectors' own storage, so a sample must not be resized or replaced
  // while a top may still read it. The index is not checked and the flags are ignored.
  SampleLists& s = samples[size_t(sample)];
  lists.positions = SharedArray<Vector>(s.positions.data(), int(s.positions.size()));
  lists.velocities = SharedArray<Vector>(s.velocities.data(), int(s.velocities.size()));
  lists.radii = SharedArray<float>(s.radii.data(), int(s.radii.size()));
  lists.ids = SharedArray<int>(s.ids.data(), int(s.ids.size()));
}

ParticleTopSetup staticSetup(TestParticleSource& source, int renderType, int sample) {
  ParticleTopSetup s;
  // A plain pointer: the source must outlive every top made from this setup.
  s.source = &source;
  s.renderType = renderType;
  s.start.sample = s.end.sample = sample;
  return s;
}

// Interval 1 of 5 samples spans samples 1 and 2 and the relative times 1/4 = 0.25 to 2/4 = 0.5.
// sampleCount must be at least 2, or the division is by zero.
ParticleTopSetup movingSetup(TestParticleSource& source, int renderType, int interval, int sampleCount) {
  ParticleTopSetup s = staticSetup(source, renderType, interval);
  s.end.sample = interval + 1;
  s.relTimeStart = float(interval) / float(sampleCount - 1);
  s.relTimeEnd = float(interval + 1) / float(sampleCount - 1);
  return s;
}

ParticleScene::~ParticleScene() {
  // A scene that was not built has no server. Otherwise the server is emptied here, while the tops
  // and the manager it was given still exist.
  if (server) {
    server->freeMem();
    server->clear();
  }
}

void ParticleScene::build(Server kind, DynamicMemoryPolicy policy, int threads) {
  manager = std::make_unique<DynamicMemoryManager>(policy);
  if (kind == Server::embree)
    server = std::make_unique<EmbreeRayServer>(threads);
  else
    server = std::make_unique<TeskRaycast::DefaultRayServer>();
  for (auto& top : tops) {
    const int id = server->newId();
    // The tops are held as GenericPrimitive, so their exact type decides how they are registered.
    // A new moving kind must be added to this test, or it would be registered as static.
    if (dynamic_cast<MovingSphereTop*>(top.get()) || dynamic_cast<MovingDiskTop*>(top.get()) ||
        dynamic_cast<MovingStreakTop*>(top.get()))
      server->addMovingDynamicPrimitive(top.get(), nullptr, id);
    else
      server->addStaticDynamicPrimitive(top.get(), nullptr, id);
  }
  server->build(threads, manager.get(), nullptr, nullptr);
}

RayHit ParticleScene::trace(RayRecord ray, int thread) { return nearestHit(*server, ray, thread); }

IntersectionData ParticleScene::shade(RayRecord ray, int& filled) {
  NearestHitRecorder recorder;
  server->intersect(ray, 0, &recorder, 0.0);
  filled = recorder.filled;
  return recorder.data;
}

RayRecord makeRay(const Vector& o, const Vector& dir, float time, double tmin, double tmax) {
  const double origin[3] = {o.x, o.y, o.z};
  RayRecord ray;
  ray.setRay(origin, dir, tmin, tmax);
  ray.time = time;
  return ray;
}

double refSphere(const RayRecord& ray, const Vector& centre, double radius) {
  // Solves a t^2 + 2 b t + c = 0, with a kept because the direction need not be unit. For radius
  // 1, centre (0, 0, 10) and a ray from the origin along z: a = 1, b = -10, c = 99, disc = 1, so
  // the roots are 9 and 11. The nearer root is tried first; with testStart = 10 the answer is 11.
  const D3 o = sub(origin(ray), d3(centre)), d = direction(ray);
  const double a = dot(d, d), b = dot(o, d), c = dot(o, o) - radius * radius;
  const double disc = b * b - a * c;
  if (disc < 0) return -1;
  for (double t : {(-b - std::sqrt(disc)) / a, (-b + std::sqrt(disc)) / a})
    if (t >= ray.testStart && t < ray.testEnd) return t;
  return -1;
}

double refDisk(const RayRecord& ray, const Vector& centre, const Vector& facing, double radius) {
  const D3 c = d3(centre), n = unit(d3(facing));
  const double t = planeCrossing(ray, c, n);
  if (t < 0) return -1;
  const D3 q = sub(along(ray, t), c);
  // The rim counts as inside. The sign of facing does not matter, since both normals describe the
  // same plane.
  return dot(q, q) <= radius * radius ? t : -1;
}

double refRectangle(const RayRecord& ray, const Vector& start, const Vector& dir, double length, const Vector& view,
                    double w, double& fraction) {
  const D3 s = d3(start), a = unit(d3(dir));
  // side is perpendicular to the axis and the view, and n is the part of the view perpendicular to
  // the axis. With dir along x and view along z, side is -y and n is z. If dir and view are
  // parallel, both vectors become zero and planeCrossing reports a miss.
  const D3 side = unit(cross(a, unit(d3(view))));
  const D3 n = unit(cross(side, a));
  const double t = planeCrossing(ray, s, n);
  if (t < 0) return -1;
  const D3 q = sub(along(ray, t), s);
  const double x = dot(q, a), y = dot(q, side);
  if (x < 0 || x > length || std::fabs(y) > w) return -1;
  // Written on a hit only; after a miss the caller's value is unchanged.
  fraction = x / length;
  return t;
}

}  // namespace ParticleTest
