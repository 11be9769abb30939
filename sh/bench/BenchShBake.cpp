// The bake's occlusion phase of the Stanford bunny (mode 1, S = 16, one
// transfer vector per vertex) through the built library and the stand-in
// core's render loop, in rays per second with 1 and 8 threads, beside Intel
// Embree 3's rtcOccluded1 on the bunny's mesh with as many rays of the same
// kind (from each vertex, offset along its normal, every direction of the
// upper hemisphere of 256 stratified ones), on as many threads, in the same
// run. The bake's figure counts its whole render (the Embree build of its
// ray server, the collection and the file) against the yardstick's rays alone.
#include "platform/meshio/ObjMesh.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/EmbreeScene.h"
#include "platform/testing/TempFolder.h"
#include "sh/ShSampleDirections.h"
#include "sh/plugins/SphericalHarmonicsExporterSettings.h"
#include "tools/paramdump/PluginManager.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace TUtils {

namespace {

constexpr int benchSubdivs = 16;
constexpr float benchBias = 0.0001f;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The bake's rays per second on `threads` threads, or 0 when it fails.
double bakeRaysPerSecond(DefaultPluginManager& manager, const std::string& scenePath, int threads) {
  Scene scene;
  std::string error;
  if (!loadScene(scenePath, manager, scene, error)) {
    std::fprintf(stderr, "bench_sh: %s\n", error.c_str());
    return 0;
  }
  RenderOptions options;
  options.quiet = true;
  options.threads = threads;
  RenderResult result;
  const double start = now();
  if (!renderScene(scene, options, result, error)) {
    std::fprintf(stderr, "bench_sh: %s\n", error.c_str());
    return 0;
  }
  const double seconds = now() - start;
  auto* settings = static_cast<SphericalHarmonicsExporterSettings*>(scene.find("bake"));
  return double(settings->getEngine().getRaysTraced()) / seconds;
}

// Embree's occlusion rays of the same kind, on `threads` threads.
double embreeRaysPerSecond(const ObjMesh& mesh, const std::vector<Vector>& normals, const Table<Vector>& dirs,
                           int threads) {
  RTCDevice device = rtcNewDevice(("threads=" + std::to_string(threads)).c_str());
  double rate = 0;
  {
    EmbreeScene scene(device, mesh.vertices, mesh.faces);
    std::atomic<long long> rays{0};
    const double start = now();
    std::vector<std::thread> workers;
    const size_t n = mesh.vertices.size();
    for (int t = 0; t < threads; t++)
      workers.emplace_back([&, t] {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        long long mine = 0;
        for (size_t v = size_t(t); v < n; v += size_t(threads)) {
          const Vector o = mesh.vertices[v] + normals[v] * benchBias;
          for (int d = 0; d < dirs.count(); d++) {
            const Vector& dir = dirs[d];
            if (dotf(dir, normals[v]) <= 0) continue;
            RTCRay ray;
            ray.org_x = o.x, ray.org_y = o.y, ray.org_z = o.z;
            ray.dir_x = dir.x, ray.dir_y = dir.y, ray.dir_z = dir.z;
            ray.tnear = 0, ray.tfar = 1e30f, ray.time = 0, ray.mask = ~0u, ray.id = 0, ray.flags = 0;
            rtcOccluded1(scene.get(), &context, &ray);
            mine++;
          }
        }
        rays += mine;
      });
    for (std::thread& w : workers) w.join();
    rate = double(rays) / (now() - start);
  }
  rtcReleaseDevice(device);
  return rate;
}

}  // namespace

// Prints the figures; false when the bunny or a render is missing.
bool benchOcclusionPhase() {
  const std::string bunny = std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj";
  ObjMesh mesh;
  std::string error;
  if (!readObjMesh(bunny, mesh, error)) {
    std::printf("occlusion phase: skipped (%s)\n", error.c_str());
    return true;
  }
  // The vertex normals as the bake makes them: each vertex the normalised sum of its faces' normals.
  std::vector<Vector> normals(mesh.vertices.size(), Vector(0, 0, 0));
  for (size_t f = 0; f + 2 < mesh.faces.size(); f += 3) {
    const Vector& a = mesh.vertices[size_t(mesh.faces[f])];
    const Vector n = normalize(crossf(mesh.vertices[size_t(mesh.faces[f + 1])] - a, mesh.vertices[size_t(mesh.faces[f + 2])] - a));
    for (int c = 0; c < 3; c++) normals[size_t(mesh.faces[f + size_t(c)])] += n;
  }
  for (Vector& n : normals) n = normalize(n);
  Table<Vector> dirs;
  if (!makeSampleDirections(benchSubdivs, false, dirs)) return false;

  TempFolder dir;
  const std::string scenePath = dir.file("bunny.json");
  std::ofstream(scenePath) << R"({"render": {"width": 4, "height": 4, "samples": 1, "output": "unused.exr",
    "camera": {"position": [0, 0.1, 1], "target": [0, 0.1, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "GeomStaticMesh", "name": "bunnyMesh", "obj": ")" + bunny + R"("},
    {"type": "Node", "name": "bunny", "params": {"geometry": "@bunnyMesh"}},
    {"type": "SphericalHarmonicsExporter", "name": "bake", "params": {"mode": 1, "subdivs": 16, "ray_bias": 0.0001,
      "file_format": 1, "file_name": ")" + dir.file("bunny") + R"("}}]})";
  DefaultPluginManager* manager = openScenePlugins(TESK_PLUGIN_DIR);
  bool ok = true;
  for (int threads : {1, 8}) {
    const double ours = bakeRaysPerSecond(*manager, scenePath, threads);
    const double theirs = embreeRaysPerSecond(mesh, normals, dirs, threads);
    ok &= ours > 0;
    char label[64], yardstick[64];
    std::snprintf(label, sizeof label, "SH occlusion phase, bunny, S = 16, %d thread%s", threads, threads > 1 ? "s" : "");
    std::snprintf(yardstick, sizeof yardstick, "Embree rtcOccluded1, %d thread%s", threads, threads > 1 ? "s" : "");
    std::printf("%-44s %8.2f Mrays/s        %-34s %8.2f Mrays/s        rate ratio %.3f\n", label, ours * 1e-6, yardstick,
                theirs * 1e-6, theirs > 0 ? ours / theirs : 0.0);
  }
  closeScenePlugins(manager);
  return ok;
}

}  // namespace TUtils
