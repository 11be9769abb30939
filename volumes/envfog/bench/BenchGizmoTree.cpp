// bench_gizmotree: the fog gizmos' triangle tree beside Intel Embree 3 (a
// yardstick only) on the same triangles, rays and points: build time, rays
// per second (rtcIntersect1) and nearest points per second (rtcPointQuery),
// each with its ratio, measured in the same run on one thread.
//   bench_gizmotree [mesh.obj ...]   (default: the Stanford bunny and a
//                                     1,000,000-triangle soup)
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/EmbreeScene.h"
#include "platform/testing/RandomSoup.h"
#include "volumes/envfog/tests/GizmoTestSupport.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace TeskEnvFog;
using namespace TeskEnvFog::Testing;

namespace {

// The steady clock cannot jump when the system time is set.
double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void bench(RTCDevice device, const std::string& name, const ObjMesh& mesh) {
  using clock = std::chrono::steady_clock;
  const auto tris = trianglesOf(mesh);
  auto t0 = clock::now();
  // The tree's build time includes copying the triangles in; Embree's covers commit() alone, as
  // its scene is made before the timer restarts.
  GizmoTree tree;
  for (const auto& t : tris) tree.addTriangle(t);
  // One thread gives the tree one ray stack. With none, intersect would return 0 for every ray.
  tree.build(nullptr, nullptr, 1, 0);
  const double build = seconds(t0);
  TUtils::EmbreeScene embree(device, mesh.vertices, mesh.faces, RTC_BUILD_QUALITY_MEDIUM, nullptr, false);
  t0 = clock::now();
  embree.commit();
  const double embreeBuild = seconds(t0);

  const int n = 200000;
  // Fixed seeds give the same rays and points in every run, and both sides get the same set.
  // Embree takes its origins in single precision, so the hit counts need not agree exactly.
  const auto rays = randomRays(tree.getRootBox(), n, 1);
  int hits = 0, embreeHits = 0;
  t0 = clock::now();
  for (const auto& r : rays) hits += traceTree(tree, queryRay(r.o, r.d)).hit;
  const double rayTime = seconds(t0);
  t0 = clock::now();
  for (const auto& r : rays)
    embreeHits += embree.nearest(Vector(float(r.o[0]), float(r.o[1]), float(r.o[2])), r.d, 0).hit;
  const double embreeRayTime = seconds(t0);

  StaticBox around = tree.getRootBox();
  const float size = around.size().length();
  // Points are drawn from a box grown by a tenth of the diagonal, so some start outside the mesh.
  // For a diagonal of 10 the margin is 1 and the search radius below 0.5.
  around.expand(0.1f * size);
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<Vector> points(size_t(n / 2));
  const Vector extent = around.size();
  for (auto& p : points) p = around.pmin + Vector(u(rng) * extent.x, u(rng) * extent.y, u(rng) * extent.z);
  const float radius = 0.05f * size;
  int found = 0, embreeFound = 0;
  t0 = clock::now();
  // Compared with 1 because a search that finds nothing leaves found at -1, which would lower the
  // sum.
  for (const auto& p : points) found += nearestOf(tree, p, radius).found == 1;
  const double pointTime = seconds(t0);
  t0 = clock::now();
  for (const auto& p : points) embreeFound += embree.nearestPoint(p, radius).found;
  const double embreePointTime = seconds(t0);

  std::printf("%s (%zu triangles, tree depth %d, %.1f MB)\n", name.c_str(), tris.size(), tree.getMaxDepth(),
              double(tree.getMemUsage()) / 1e6);
  // Each ratio is Embree's time over the tree's, so above 1 the tree is faster: 2 s for the tree
  // against 1 s prints 0.50x.
  std::printf("  build            %9.3f s    Embree %9.3f s    ratio %.2fx\n", build, embreeBuild,
              embreeBuild / build);
  std::printf("  rays/s           %9.3g      Embree %9.3g      ratio %.2fx  (hits %d / %d)\n", n / rayTime,
              n / embreeRayTime, embreeRayTime / rayTime, hits, embreeHits);
  std::printf("  nearest points/s %9.3g      Embree %9.3g      ratio %.2fx  (found %d / %d)\n",
              points.size() / pointTime, points.size() / embreePointTime, embreePointTime / pointTime, found,
              embreeFound);
}

}  // namespace

int main(int argc, char** argv) {
  // Embree is held to one thread to match the tree's single-threaded build and queries.
  RTCDevice device = rtcNewDevice("threads=1");
  std::vector<std::pair<std::string, ObjMesh>> meshes;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) files.push_back(argv[i]);
  if (files.empty()) files.push_back(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj");
  for (const auto& f : files) {
    ObjMesh m;
    std::string error;
    if (!TUtils::readObjMesh(f, m, error)) {
      std::fprintf(stderr, "bench_gizmotree: %s\n", error.c_str());
      // An unreadable file is reported and skipped; the other meshes are still measured.
      continue;
    }
    meshes.emplace_back(f, std::move(m));
  }
  // Tests argc, since files already holds the default bunny by now. The soup is added even if the
  // bunny could not be read.
  if (argc == 1) meshes.emplace_back("random soup", TUtils::randomSoup(1000000, 4));
  std::printf("bench_gizmotree: the gizmo tree beside Embree 3 on one thread (ratio: the tree's speed / Embree's)\n");
  for (const auto& [name, mesh] : meshes) bench(device, name, mesh);
  // Each Embree scene is local to bench and gone by now, so the device is released last.
  rtcReleaseDevice(device);
  return 0;
}
