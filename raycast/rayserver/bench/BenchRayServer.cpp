// Builds and traces the default ray server (both split rules) and the core's
// main ray server on Intel Embree 3 (EmbreeRayServer) beside Embree itself on
// the same triangles and rays, and prints build times, rays per second and
// ratios.
//
//   bench_rayserver [mesh.obj ...]
//
// Build-time ratios are the server's time over Embree's (below 1: the server
// is quicker); speed ratios are each server's rays per second over the
// classic rule's.
// Without arguments: the Stanford bunny and a bumpy torus of 1,000,000
// triangles. The server's tree is built with both split rules, on 1 and on 8
// threads (beside Embree's high-quality build on as many), EmbreeRayServer's
// on 8 (its own Embree device's threads); rays: 512 x 512
// camera rays from outside the mesh, and as many rays starting inside its box
// in random directions, traced one at a time on one thread and on 8 (the
// servers through intersect, Embree with rtcIntersect1, on a plain scene and
// on one in robust mode as the core's server builds), with EmbreeRayServer's
// rays per second over both Embree figures and a fingerprint of its hits
// (equal fingerprints: every ray's hit the same, bit for bit).
#include "platform/meshio/ObjMesh.h"
#include "platform/core/ThreadManager.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/testing/EmbreeScene.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace TUtils;
using namespace TeskRaycast;

namespace {

constexpr int traceThreads = 8;
constexpr int speedRounds = 3;  // turns of the server and Embree per ray set

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Mesh {
  std::string name;
  std::vector<Vector> vertices;
  std::vector<int> faces;
  int numFaces() const { return int(faces.size() / 3); }
};

// A torus of radii 1 and 0.35 with bumps, nu x nv quads as two triangles each.
Mesh bumpyTorus(int nu, int nv) {
  Mesh m;
  m.name = "bumpy torus";
  const float pi = 3.14159265f;
  for (int i = 0; i < nu; i++)
    for (int j = 0; j < nv; j++) {
      const float u = 2 * pi * float(i) / float(nu), v = 2 * pi * float(j) / float(nv);
      const float r = 0.35f + 0.03f * std::sin(13 * u) * std::sin(7 * v) + 0.01f * std::sin(71 * u + 37 * v);
      m.vertices.push_back(Vector((1 + r * std::cos(v)) * std::cos(u), (1 + r * std::cos(v)) * std::sin(u), r * std::sin(v)));
    }
  auto at = [&](int i, int j) { return (i % nu) * nv + (j % nv); };
  for (int i = 0; i < nu; i++)
    for (int j = 0; j < nv; j++) {
      const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      for (int k : {a, b, c, a, c, d}) m.faces.push_back(k);
    }
  return m;
}

bool loadMesh(const std::string& path, Mesh& m) {
  ObjMesh obj;
  std::string error;
  if (!readObjMesh(path, obj, error)) {
    std::fprintf(stderr, "bench_rayserver: %s\n", error.c_str());
    return false;
  }
  m.name = path.substr(path.find_last_of('/') + 1);
  m.vertices = obj.vertices;
  m.faces = obj.faces;
  return true;
}

struct Ray {
  double origin[3];
  Vector dir;
};

StaticBox boundsOf(const Mesh& m) {
  StaticBox b;
  for (const Vector& p : m.vertices) b.addPoint(p);
  return b;
}

std::vector<Ray> cameraRays(const StaticBox& box, int res) {
  const Vector c = box.center();
  const float radius = box.size().length() * 0.5f;
  const Vector eye = c + normalize(Vector(0.6f, -1.0f, 0.45f)) * (radius * 2.5f);
  const Vector w = normalize(c - eye), up(0, 0, 1);
  const Vector u = normalize(crossf(w, up)), v = crossf(u, w);
  const float half = std::tan(0.25f);  // a field of view of about 29 degrees
  std::vector<Ray> rays;
  rays.reserve(size_t(res) * res);
  for (int y = 0; y < res; y++)
    for (int x = 0; x < res; x++) {
      const float sx = (2 * (x + 0.5f) / res - 1) * half, sy = (2 * (y + 0.5f) / res - 1) * half;
      rays.push_back(Ray{{eye.x, eye.y, eye.z}, normalize(w + u * sx + v * sy)});
    }
  return rays;
}

std::vector<Ray> randomRays(const StaticBox& box, int n) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0, 1);
  std::normal_distribution<float> normal(0, 1);
  std::vector<Ray> rays;
  rays.reserve(size_t(n));
  const Vector s = box.size();
  for (int i = 0; i < n; i++) {
    const Vector o = box.pmin + Vector(unit(rng) * s.x, unit(rng) * s.y, unit(rng) * s.z);
    Vector d;
    do d = Vector(normal(rng), normal(rng), normal(rng));
    while (d.length() < 1e-3f);
    rays.push_back(Ray{{o.x, o.y, o.z}, normalize(d)});
  }
  return rays;
}

struct AcceptFirst : IntersectCallback {
  int hit(RayRecord&, int, int) override { return 0; }
} acceptFirst;

// Runs trace(i, thread) for every ray on `threads` threads; rays per second.
template <class Trace>
double raysPerSecond(size_t count, int threads, Trace trace) {
  std::atomic<size_t> next{0};
  const double t0 = now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      for (;;) {
        const size_t begin = next.fetch_add(4096);
        if (begin >= count) return;
        const size_t end = std::min(count, begin + 4096);
        for (size_t i = begin; i < end; i++) trace(i, t);
      }
    });
  for (std::thread& th : pool) th.join();
  return double(count) / (now() - t0);
}

// Embree on a device of its own (the device's configuration sets its
// threads), its high-quality build timed whole.
struct EmbreeYardstick {
  RTCDevice device = nullptr;
  std::unique_ptr<TUtils::EmbreeScene> embree;
  RTCScene scene = nullptr;
  double buildSeconds = 0;
  // flags: the scene's (robust mode is what the core's server asks for).
  EmbreeYardstick(const Mesh& m, const char* config, RTCSceneFlags flags = RTC_SCENE_FLAG_NONE) {
    device = rtcNewDevice(config);
    const double t0 = now();
    embree = std::make_unique<TUtils::EmbreeScene>(device, m.vertices, m.faces, RTC_BUILD_QUALITY_HIGH, nullptr, false);
    rtcSetSceneFlags(embree->get(), flags);
    embree->commit();
    buildSeconds = now() - t0;
    scene = embree->get();
  }
  ~EmbreeYardstick() {
    embree.reset();
    rtcReleaseDevice(device);
  }
  // Distance of the nearest hit, or -1.
  float trace(const Ray& r) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh;
    rh.ray.org_x = float(r.origin[0]);
    rh.ray.org_y = float(r.origin[1]);
    rh.ray.org_z = float(r.origin[2]);
    rh.ray.dir_x = r.dir.x;
    rh.ray.dir_y = r.dir.y;
    rh.ray.dir_z = r.dir.z;
    rh.ray.tnear = 0;
    rh.ray.tfar = 1e30f;
    rh.ray.time = 0;
    rh.ray.mask = ~0u;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &rh);
    return rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1.0f : rh.ray.tfar;
  }
};

void addMesh(RayServerInterface& server, const Mesh& m) {
  for (int f = 0; f < m.numFaces(); f++) {
    float v[9];
    for (int k = 0; k < 3; k++) {
      const Vector& p = m.vertices[size_t(m.faces[3 * size_t(f) + k])];
      v[3 * k] = p.x;
      v[3 * k + 1] = p.y;
      v[3 * k + 2] = p.z;
    }
    server.addStaticTriangle(nullptr, f + 1, v);
  }
}

// Node visits per ray of the server's static tree over a ray set.
double visitsPerRay(DefaultRayServer& server, const std::vector<Ray>& rays) {
  uint64_t visits = 0;
  for (const Ray& r : rays) {
    RayRecord ray;
    ray.setRay(r.origin, r.dir, 0.0, 1e30);
    server.getStaticTree().intersect(ray);
    visits += uint64_t(ray.hit.visitedNodes);
  }
  return double(visits) / double(rays.size());
}

// The nearest hit's distance through a ray server, or -1.
float traceServer(RayServerInterface& server, const Ray& r, int thread) {
  RayRecord ray;
  ray.setRay(r.origin, r.dir, 0.0, 1e30);
  return server.intersect(ray, thread, &acceptFirst, 0.0) > 0 ? float(ray.hit.distance) : -1.0f;
}

// Rays whose hit (or miss, or distance) differs from Embree's.
size_t differFromEmbree(RayServerInterface& server, const EmbreeYardstick& embree, const std::vector<Ray>& rays) {
  size_t differ = 0;
  for (const Ray& r : rays) {
    const float d = traceServer(server, r, 0), e = embree.trace(r);
    if ((d >= 0) != (e >= 0) || (d >= 0 && std::fabs(d - e) > 1e-4 * (1 + e))) differ++;
  }
  return differ;
}

// A fingerprint of every ray's hit through a server, in ray order: the
// distance, the surface hit and the weights, bit for bit (a miss adds its
// empty hit). Two builds of a server that answer every ray alike print the
// same fingerprint.
uint64_t hitFingerprint(RayServerInterface& server, const std::vector<Ray>& rays) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t word) {
    for (int b = 0; b < 8; b++) h = (h ^ ((word >> (8 * b)) & 0xff)) * 1099511628211ull;
  };
  for (const Ray& r : rays) {
    RayRecord ray;
    ray.setRay(r.origin, r.dir, 0.0, 1e30);
    mix(uint64_t(server.intersect(ray, 0, &acceptFirst, 0.0)));
    uint64_t distance, weights[2] = {0, 0};
    std::memcpy(&distance, &ray.hit.distance, sizeof distance);
    std::memcpy(weights, ray.hit.coords, sizeof ray.hit.coords);
    for (uint64_t w : {distance, uint64_t(ray.hit.surfaceTag), weights[0], weights[1]}) mix(w);
  }
  return h;
}

struct RaySet {
  const char* name;
  std::vector<Ray> rays;
};

// The servers traced one ray at a time: the default server's two rules, the
// core's main server on Embree (EmbreeRayServer) and Embree itself, in turns,
// each figure the best of its rounds, so that a machine whose load drifts
// favours none; every figure is printed as its ratio to the classic rule's.
void compareSpeeds(RayServerInterface& classic, RayServerInterface& surfaceArea, RayServerInterface& core,
                   const EmbreeYardstick& embree, const EmbreeYardstick& robust, const RaySet& set) {
  size_t hits = 0;
  for (const Ray& r : set.rays) hits += embree.trace(r) >= 0;
  std::printf("    %s: %zu of %zu hit Embree; differ from it (silhouette and edge rays): classic rule %zu,"
              " surface-area rule %zu, EmbreeRayServer %zu; EmbreeRayServer's hits' fingerprint %016llx\n",
              set.name, hits, set.rays.size(), differFromEmbree(classic, embree, set.rays),
              differFromEmbree(surfaceArea, embree, set.rays), differFromEmbree(core, embree, set.rays),
              static_cast<unsigned long long>(hitFingerprint(core, set.rays)));
  RayServerInterface* servers[3] = {&classic, &surfaceArea, &core};
  const EmbreeYardstick* yardsticks[2] = {&embree, &robust};
  for (int threads : {1, traceThreads}) {
    double best[5] = {0, 0, 0, 0, 0};
    for (int round = 0; round < speedRounds; round++) {
      for (int s = 0; s < 3; s++)
        best[s] = std::max(best[s], raysPerSecond(set.rays.size(), threads, [&](size_t i, int t) {
          traceServer(*servers[s], set.rays[i], t);
        }));
      for (int y = 0; y < 2; y++)
        best[3 + y] = std::max(best[3 + y], raysPerSecond(set.rays.size(), threads,
                                                          [&](size_t i, int) { yardsticks[y]->trace(set.rays[i]); }));
    }
    std::printf("    %s, %d thread(s), Mrays/s and ratio to the classic rule: classic rule %.2f | surface-area rule"
                " %.2f (%.2fx) | EmbreeRayServer %.2f (%.2fx) | Embree rtcIntersect1 %.2f (%.2fx)"
                " | robust rtcIntersect1 %.2f (%.2fx)\n",
                set.name, threads, best[0] * 1e-6, best[1] * 1e-6, best[1] / best[0], best[2] * 1e-6,
                best[2] / best[0], best[3] * 1e-6, best[3] / best[0], best[4] * 1e-6, best[4] / best[0]);
    std::printf("    %s, %d thread(s), EmbreeRayServer over Embree rtcIntersect1 %.2fx, over robust"
                " rtcIntersect1 %.2fx\n",
                set.name, threads, best[2] / best[3], best[2] / best[4]);
  }
}

void benchMesh(const Mesh& m, ThreadManager& manager) {
  std::printf("\n%s: %d triangles\n", m.name.c_str(), m.numFaces());
  EmbreeYardstick embree1(m, "threads=1");
  char config[64];
  std::snprintf(config, sizeof config, "threads=%d", traceThreads);
  EmbreeYardstick embreeN(m, config);
  // Embree in robust mode, as the core's server builds its scenes: what is
  // left between the two is the server's road.
  EmbreeYardstick robustN(m, config, RTC_SCENE_FLAG_ROBUST);
  std::printf("  Embree HQ build: 1 thread %.3f s, %d threads %.3f s\n", embree1.buildSeconds, traceThreads,
              embreeN.buildSeconds);

  const StaticBox box = boundsOf(m);
  const RaySet sets[] = {{"camera rays", cameraRays(box, 512)}, {"random rays", randomRays(box, 512 * 512)}};

  // Each rule's tree built on 1 and on 8 threads; the trees are the same,
  // and the one built on 8 is traced.
  std::unique_ptr<DefaultRayServer> traced[2];
  for (int optLevel : {0, 1}) {
    const char* rule = optLevel ? "surface-area rule" : "classic rule";
    for (int buildThreads : {1, traceThreads}) {
      auto server = std::make_unique<DefaultRayServer>();
      RaycastParams params;
      params.optLevel = optLevel;
      server->setRaycastParams(params);
      addMesh(*server, m);
      const double t0 = now();
      server->build(buildThreads, nullptr, nullptr, &manager);
      const double ourBuild = now() - t0;
      const EmbreeYardstick& yard = buildThreads == 1 ? embree1 : embreeN;
      std::printf("  %s, %d build thread(s): build %.3f s | Embree HQ %.3f s | time ratio %.2f | %.1f node visits/ray\n",
                  rule, buildThreads, ourBuild, yard.buildSeconds, ourBuild / yard.buildSeconds,
                  visitsPerRay(*server, sets[0].rays));
      if (buildThreads == traceThreads) traced[optLevel] = std::move(server);
    }
  }
  // The core's main server builds with Embree's own threads, as many.
  EmbreeRayServer core(traceThreads, "bench_rayserver");
  addMesh(core, m);
  const double t0 = now();
  if (!core.build(traceThreads, nullptr, nullptr, &manager)) {
    std::printf("  EmbreeRayServer: the build failed: %s\n", core.lastError().c_str());
    return;
  }
  const double coreBuild = now() - t0;
  std::printf("  EmbreeRayServer, %d build threads: build %.3f s | Embree HQ %.3f s | time ratio %.2f\n", traceThreads,
              coreBuild, embreeN.buildSeconds, coreBuild / embreeN.buildSeconds);
  for (const RaySet& set : sets) compareSpeeds(*traced[0], *traced[1], core, embreeN, robustN, set);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("bench_rayserver: DefaultRayServer (static triangle tree, both rules) and EmbreeRayServer beside Embree 3\n");
  ThreadManager manager(traceThreads);
  std::vector<Mesh> meshes;
  if (argc > 1) {
    for (int i = 1; i < argc; i++) {
      Mesh m;
      if (!loadMesh(argv[i], m)) return 1;
      meshes.push_back(std::move(m));
    }
  } else {
    Mesh bunny;
    if (!loadMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", bunny)) return 1;
    meshes.push_back(std::move(bunny));
    meshes.push_back(bumpyTorus(1000, 500));
  }
  for (const Mesh& m : meshes) benchMesh(m, manager);
  return 0;
}
