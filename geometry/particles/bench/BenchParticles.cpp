// Rays per second through 10^6 particles rendered as spheres and as points
// (camera-facing disks), in the default ray server and in the core's
// EmbreeRayServer (through the ray-server protocol, as the render asks),
// beside Intel Embree 3's own sphere and disc points on the same particles
// and camera rays (rtcIntersect1). Every figure is printed beside its
// yardstick from the same run, as a ratio. One thread.
//
//   bench_particles [particles [sets]]   (default 1000000 in 100 sets)
#include "geometry/particles/ParticleTopPrimitive.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <embree3/rtcore.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

constexpr int rayCount = 100000;
int topCount = 100;  // particle sets, each its own time-sample list
constexpr float pointSize = 3;
constexpr int imageWidth = 1000;
constexpr float fov = 0.6f;
const Vector camera(5, 5, -12);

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

struct Count : IntersectCallback {
  int hits = 0;
  int hit(RayRecord&, int result, int) override {
    hits += result != 0;
    return 0;
  }
};

// Rays per second through the server after one untimed pass (which expands
// what the rays reach).
template <class Child>
double serverSpeed(std::unique_ptr<RayServerInterface> server, Cloud& cloud, int type,
                   const std::vector<Vector>& dirs, int& hits) {
  DynamicMemoryManager manager;
  std::vector<std::unique_ptr<ParticleTopPrimitive<Child>>> tops;
  for (int k = 0; k < topCount; k++) {
    tops.push_back(std::make_unique<ParticleTopPrimitive<Child>>(setupFor(cloud, type, k)));
    server->addStaticDynamicPrimitive(tops.back().get(), nullptr, server->newId());
  }
  server->build(1, &manager, nullptr, nullptr);
  const double o[3] = {camera.x, camera.y, camera.z};
  auto pass = [&] {
    Count count;
    for (const Vector& d : dirs) {
      RayRecord ray;
      ray.setRay(o, d, 0, 1e18);
      server->intersect(ray, 0, &count, 0);
    }
    return count.hits;
  };
  pass();
  const double start = now();
  hits = pass();
  const double speed = double(dirs.size()) / (now() - start);
  server->freeMem();
  server->clear();
  return speed;
}

double embreeSpeed(RTCDevice device, const Cloud& cloud, RTCGeometryType type, const std::vector<Vector>& dirs,
                   int& hits) {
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
  auto pass = [&] {
    int count = 0;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (const Vector& d : dirs) {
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
    }
    return count;
  };
  pass();
  const double start = now();
  hits = pass();
  const double speed = double(dirs.size()) / (now() - start);
  rtcReleaseScene(scene);
  return speed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) topCount = std::max(1, std::atoi(argv[2]));
  const int n = argc > 1 ? std::max(topCount, std::atoi(argv[1])) : 1000000;
  Cloud cloud(n);
  const std::vector<Vector> dirs = cameraRays();
  std::printf("bench_particles: %d particles in %d sets, %d camera rays, one thread\n", n, topCount, rayCount);
  RTCDevice device = rtcNewDevice("threads=1");
  const struct {
    const char* name;
    int type;
    RTCGeometryType embree;
  } kinds[] = {{"spheres", particleSpheres, RTC_GEOMETRY_TYPE_SPHERE_POINT},
               {"disks", particlePoints, RTC_GEOMETRY_TYPE_DISC_POINT}};
  for (const auto& k : kinds) {
    int embreeHits = 0, defaultHits = 0, mainHits = 0;
    const double yardstick = embreeSpeed(device, cloud, k.embree, dirs, embreeHits);
    double ours, main;
    if (k.type == particleSpheres) {
      ours = serverSpeed<StaticSphere>(std::make_unique<TeskRaycast::DefaultRayServer>(), cloud, k.type, dirs,
                                       defaultHits);
      main = serverSpeed<StaticSphere>(std::make_unique<EmbreeRayServer>(1), cloud, k.type, dirs, mainHits);
    } else {
      ours = serverSpeed<StaticDisk>(std::make_unique<TeskRaycast::DefaultRayServer>(), cloud, k.type, dirs,
                                     defaultHits);
      main = serverSpeed<StaticDisk>(std::make_unique<EmbreeRayServer>(1), cloud, k.type, dirs, mainHits);
    }
    std::printf("  %-8s Embree built-in %10.0f rays/s (%d hits)\n", k.name, yardstick, embreeHits);
    std::printf("  %-8s default server  %10.0f rays/s (%d hits)  %.2fx Embree's\n", k.name, ours, defaultHits,
                ours / yardstick);
    std::printf("  %-8s EmbreeRayServer %10.0f rays/s (%d hits)  %.2fx Embree's\n", k.name, main, mainHits,
                main / yardstick);
  }
  rtcReleaseDevice(device);
  return 0;
}
