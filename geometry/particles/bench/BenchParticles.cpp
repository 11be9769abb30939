// Rays per second through 10^6 particles rendered as spheres and as points
// (camera-facing disks), in the default ray server and in the core's
// EmbreeRayServer (through the ray-server protocol, as the render asks),
// beside Intel Embree 3's own sphere and disc points on the same particles
// and camera rays (rtcIntersect1). Every figure is printed beside its
// yardstick from the same run, as a ratio, on one thread and on eight (the
// rays dealt out in turn). Every ray's hit
// (particle and distance) of the two servers is compared, and each beside
// Embree's: the bench fails when the servers differ on any ray.
//
//   bench_particles [particles [sets]]   (default 1000000 in 100 sets)
#include "geometry/particles/ParticleTopPrimitive.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/testing/BenchRays.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <embree3/rtcore.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

constexpr int rayCount = 100000;
int topCount = 100;  // particle sets, each its own time-sample list
constexpr float pointSize = 3;
constexpr int imageWidth = 1000;
constexpr float fov = 0.6f;
const Vector camera(5, 5, -12);

constexpr int threadCount = 8;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Cloud : ParticleListSource {
  std::vector<std::vector<Vector>> positions;
  std::vector<std::vector<float>> radii;
  std::vector<std::vector<int>> ids;
  std::vector<Vector> all;
  std::vector<float> allRadii;

  explicit Cloud(int n) : positions(topCount), radii(topCount), ids(topCount) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> unit(0, 10), r(0.005f, 0.02f);
    for (int k = 0; k < topCount; k++) {
      positions[size_t(k)].push_back(Vector());
      radii[size_t(k)].push_back(0);
      ids[size_t(k)].push_back(0);
    }
    for (int i = 0; i < n; i++) {
      const size_t k = size_t(i % topCount);
      const Vector p(unit(rng), unit(rng), unit(rng));
      const float radius = r(rng);
      positions[k].push_back(p);
      radii[k].push_back(radius);
      ids[k].push_back(i + 1);
      all.push_back(p);
      allRadii.push_back(radius);
    }
  }
  void getParticleData(int sample, int, ParticleLists& lists) override {
    const size_t k = size_t(sample);
    lists.positions = SharedArray<Vector>(positions[k].data(), int(positions[k].size()));
    lists.radii = SharedArray<float>(radii[k].data(), int(radii[k].size()));
    lists.ids = SharedArray<int>(ids[k].data(), int(ids[k].size()));
  }
  // A disk's radius as the child generation gives it.
  float diskRadius(const Vector& p) const {
    return std::sin(fov / float(imageWidth)) * 0.5f * (p - camera).length() * pointSize;
  }
};

ParticleTopSetup setupFor(Cloud& cloud, int type, int sample) {
  ParticleTopSetup s;
  s.source = &cloud;
  s.renderType = type;
  s.fov = fov;
  s.width = imageWidth;
  s.start.sample = sample;
  s.start.params.point_size = pointSize;
  s.start.camera = TracePoint(camera);
  return s;
}

std::vector<Vector> cameraRays() {
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> unit(0, 10);
  std::vector<Vector> dirs;
  for (int i = 0; i < rayCount; i++) dirs.push_back(normalize(Vector(unit(rng), unit(rng), 5) - camera));
  return dirs;
}

// One ray's first hit: the particle (its index in Cloud::all, -1: none) and
// the distance.
struct Hit {
  int particle = -1;
  double distance = 0;
};

// The particle a child stands for: set k holds particles k, k + sets, ...
template <class Child>
struct Count : IntersectCallback {
  const std::vector<std::unique_ptr<ParticleTopPrimitive<Child>>>& tops;
  std::vector<Hit>* record = nullptr;  // per ray, when asked
  size_t ray = 0;
  int hits = 0;
  explicit Count(const std::vector<std::unique_ptr<ParticleTopPrimitive<Child>>>& tops) : tops(tops) {}
  int hit(RayRecord& r, int result, int) override {
    hits += result != 0;
    if (record && result) {
      const GenericPrimitive* child = r.hit.primitive;
      for (size_t k = 0; k < tops.size(); k++)
        if (child && child->owner == tops[k].get()) {
          const int index = tops[k]->particleIndex(child);
          (*record)[ray] = Hit{index < 0 ? -1 : index * topCount + int(k), r.hit.distance};
        }
    }
    return 0;
  }
};

// Rays whose hits differ: another particle, or a distance off by more than
// the tolerance (relative).
int differing(const std::vector<Hit>& a, const std::vector<Hit>& b, double tolerance) {
  int n = 0;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].particle != b[i].particle ||
        std::fabs(a[i].distance - b[i].distance) > tolerance * std::max(1.0, std::fabs(a[i].distance)))
      n++;
  return n;
}

// Rays per second through the server after one untimed pass (which expands
// what the rays reach), on one thread and (speed8) on eight.
template <class Child>
double serverSpeed(std::unique_ptr<RayServerInterface> server, Cloud& cloud, int type,
                   const std::vector<Vector>& dirs, int& hits, std::vector<Hit>& each, double& speed8) {
  DynamicMemoryManager manager;
  std::vector<std::unique_ptr<ParticleTopPrimitive<Child>>> tops;
  for (int k = 0; k < topCount; k++) {
    tops.push_back(std::make_unique<ParticleTopPrimitive<Child>>(setupFor(cloud, type, k)));
    server->addStaticDynamicPrimitive(tops.back().get(), nullptr, server->newId());
  }
  server->build(threadCount, &manager, nullptr, nullptr);
  const double o[3] = {camera.x, camera.y, camera.z};
  auto pass = [&](std::vector<Hit>* record, int thread, int stride) {
    Count<Child> count(tops);
    count.record = record;
    for (size_t i = size_t(thread); i < dirs.size(); i += size_t(stride)) {
      RayRecord ray;
      ray.setRay(o, dirs[i], 0, 1e18);
      count.ray = i;
      server->intersect(ray, thread, &count, 0);
    }
    return count.hits;
  };
  each.assign(dirs.size(), Hit());
  pass(&each, 0, 1);
  const double start = now();
  hits = pass(nullptr, 0, 1);
  const double speed = double(dirs.size()) / (now() - start);
  speed8 = benchThreadedSpeed(dirs.size(), threadCount, [&](int t, int stride) { pass(nullptr, t, stride); });
  server->freeMem();
  server->clear();
  return speed;
}

double embreeSpeed(RTCDevice device, const Cloud& cloud, RTCGeometryType type, const std::vector<Vector>& dirs,
                   int& hits, std::vector<Hit>& each, double& speed8) {
  RTCScene scene = rtcNewScene(device);
  RTCGeometry g = rtcNewGeometry(device, type);
  auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4,
                                                        4 * sizeof(float), cloud.all.size()));
  for (size_t i = 0; i < cloud.all.size(); i++) {
    const Vector& p = cloud.all[i];
    v[4 * i] = p.x;
    v[4 * i + 1] = p.y;
    v[4 * i + 2] = p.z;
    v[4 * i + 3] = type == RTC_GEOMETRY_TYPE_SPHERE_POINT ? cloud.allRadii[i] : cloud.diskRadius(p);
  }
  rtcCommitGeometry(g);
  rtcAttachGeometry(scene, g);
  rtcReleaseGeometry(g);
  rtcCommitScene(scene);
  auto pass = [&](std::vector<Hit>* record, int thread, int stride) {
    int count = 0;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (size_t i = size_t(thread); i < dirs.size(); i += size_t(stride)) {
      const Vector& d = dirs[i];
      RTCRayHit rh{};
      rh.ray.org_x = camera.x;
      rh.ray.org_y = camera.y;
      rh.ray.org_z = camera.z;
      rh.ray.dir_x = d.x;
      rh.ray.dir_y = d.y;
      rh.ray.dir_z = d.z;
      rh.ray.tfar = 1e30f;
      rh.ray.mask = 0xFFFFFFFF;
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(scene, &context, &rh);
      count += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
      if (record && rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) (*record)[i] = Hit{int(rh.hit.primID), rh.ray.tfar};
    }
    return count;
  };
  each.assign(dirs.size(), Hit());
  pass(&each, 0, 1);
  const double start = now();
  hits = pass(nullptr, 0, 1);
  const double speed = double(dirs.size()) / (now() - start);
  speed8 = benchThreadedSpeed(dirs.size(), threadCount, [&](int t, int stride) { pass(nullptr, t, stride); });
  rtcReleaseScene(scene);
  return speed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) topCount = std::max(1, std::atoi(argv[2]));
  const int n = argc > 1 ? std::max(topCount, std::atoi(argv[1])) : 1000000;
  Cloud cloud(n);
  const std::vector<Vector> dirs = cameraRays();
  std::printf("bench_particles: %d particles in %d sets, %d camera rays, one thread and %d\n", n, topCount, rayCount,
              threadCount);
  RTCDevice device = rtcNewDevice("threads=1");
  const struct {
    const char* name;
    int type;
    RTCGeometryType embree;
  } kinds[] = {{"spheres", particleSpheres, RTC_GEOMETRY_TYPE_SPHERE_POINT},
               {"disks", particlePoints, RTC_GEOMETRY_TYPE_DISC_POINT}};
  int failures = 0;
  for (const auto& k : kinds) {
    int embreeHits = 0, defaultHits = 0, mainHits = 0;
    std::vector<Hit> embreeEach, defaultEach, mainEach;
    double yardstick8 = 0, ours8 = 0, main8 = 0;
    const double yardstick = embreeSpeed(device, cloud, k.embree, dirs, embreeHits, embreeEach, yardstick8);
    double ours, main;
    if (k.type == particleSpheres) {
      ours = serverSpeed<StaticSphere>(std::make_unique<TeskRaycast::DefaultRayServer>(), cloud, k.type, dirs,
                                       defaultHits, defaultEach, ours8);
      main = serverSpeed<StaticSphere>(std::make_unique<EmbreeRayServer>(1), cloud, k.type, dirs, mainHits,
                                       mainEach, main8);
    } else {
      ours = serverSpeed<StaticDisk>(std::make_unique<TeskRaycast::DefaultRayServer>(), cloud, k.type, dirs,
                                     defaultHits, defaultEach, ours8);
      main = serverSpeed<StaticDisk>(std::make_unique<EmbreeRayServer>(1), cloud, k.type, dirs, mainHits, mainEach,
                                     main8);
    }
    // The servers run the same tests in double precision; Embree's own in
    // float (its disks face the ray, ours the camera).
    const int servers = differing(defaultEach, mainEach, 1e-12);
    failures += servers;
    std::printf("  %-8s rays whose hit differs: default server and EmbreeRayServer %d; each beside Embree's %d, %d\n",
                k.name, servers, differing(defaultEach, embreeEach, 1e-5), differing(mainEach, embreeEach, 1e-5));
    std::printf("  %-8s Embree built-in %10.0f rays/s (%d hits)\n", k.name, yardstick, embreeHits);
    std::printf("  %-8s default server  %10.0f rays/s (%d hits)  %.2fx Embree's\n", k.name, ours, defaultHits,
                ours / yardstick);
    std::printf("  %-8s EmbreeRayServer %10.0f rays/s (%d hits)  %.2fx Embree's\n", k.name, main, mainHits,
                main / yardstick);
    std::printf("  %-8s %d threads: Embree built-in %.0f rays/s; default server %.0f, %.2fx; EmbreeRayServer %.0f, %.2fx\n",
                k.name, threadCount, yardstick8, ours8, ours8 / yardstick8, main8, main8 / yardstick8);
  }
  rtcReleaseDevice(device);
  return failures ? 1 : 0;
}
