// What a copy of a mesh costs the frame's ray servers: N copies of the
// Stanford bunny placed as instances of one shared geometry (the ray-server
// operation the instancer's copies go through) on the core's
// EmbreeRayServer and on the default server, beside Intel Embree 3's own
// instancing of one shared scene (rtcNewGeometry of instances, the
// yardstick); and a few copies as instances beside the same copies as full
// triangle copies. Bytes per copy (resident memory added by filling and
// building, each measured in a process of its own), build time and the time
// of random rays through the field, each beside its yardstick from the same
// run, as a ratio. One thread for the rays. Last, the whole road: tesk-render
// on a generated scene of node copies made by the Instancer, its peak memory
// per copy (beyond the same scene without copies) beside Embree's instance,
// and its time beside that of the scene without copies.
//
//   bench_instancer [copies [fullCopies [renderedCopies]]]   (default 1000000, 64, 100000)
#include "platform/core/DynamicMemoryManager.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/testing/BenchProcess.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <embree3/rtcore.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

constexpr int rayCount = 200000;

// Resident bytes of this process.
double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

struct Bunny {
  std::vector<float> corners;  // nine floats a triangle
  StaticBox box;
  int count() const { return int(corners.size() / 9); }
};

// The copies on a cube grid, each turned about y and scaled to about 0.8.
struct Field {
  std::vector<TraceTransform> places;
  float side = 0;
};

Field makeField(const Bunny& bunny, int copies) {
  Field f;
  const int n = std::max(1, int(std::ceil(std::cbrt(double(copies)))));
  f.side = float(n);
  const float scale = 0.8f / bunny.box.size().length();
  const Vector centre = bunny.box.center();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int k = 0; k < copies; k++) {
    const float a = 6.283f * unit(rng), c = std::cos(a) * scale, s = std::sin(a) * scale;
    Matrix m;
    m[0] = Vector(c, 0, -s);
    m[1] = Vector(0, scale, 0);
    m[2] = Vector(s, 0, c);
    const Vector cell(float(k % n) + 0.5f, float(k / n % n) + 0.5f, float(k / (n * n)) + 0.5f);
    const Vector o = cell - m * centre;
    f.places.emplace_back(m, TracePoint(o));
  }
  return f;
}

// Random rays from inside the field.
std::vector<RayRecord> makeRays(const Field& f) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<RayRecord> rays(rayCount);
  for (RayRecord& r : rays) {
    const double o[3] = {f.side * unit(rng), f.side * unit(rng), f.side * unit(rng)};
    Vector d;
    do d = Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f);
    while (!(d.length() > 1e-2f));
    r.setRay(o, normalize(d), 0, 1e30);
  }
  return rays;
}

// What one way of placing the copies cost: bytes the filling and building
// added, build seconds, ray seconds, rays that hit.
struct Cost {
  double bytes = 0, build = 0, trace = 0, hits = 0;
};

// Runs `measure` in a process of its own, so that each figure starts from
// the same memory; its Cost comes back through a pipe.
Cost isolated(const std::function<Cost()>& measure) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const Cost c = measure();
    const ssize_t written = write(fds[1], &c, sizeof(c));
    _exit(written == ssize_t(sizeof(c)) ? 0 : 1);
  }
  close(fds[1]);
  Cost c;
  const ssize_t got = read(fds[0], &c, sizeof(c));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != ssize_t(sizeof(c)) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_instancer: a measuring process failed\n");
    return {};
  }
  return c;
}

// N copies through the ray-server protocol: shared once and placed, or
// (full) every copy's triangles added.
Cost serverCost(RayServerInterface& server, DynamicMemoryManager& manager, const Bunny& bunny, const Field& f,
                const std::vector<RayRecord>& rays, bool full, double before) {
  GeometryGenerator source;
  std::vector<GeometryGenerator> owners(f.places.size());
  const double start = now();
  const int n = bunny.count();
  if (full) {
    std::vector<float> placed(9);
    for (size_t k = 0; k < f.places.size(); k++)
      for (int i = 0; i < n; i++) {
        for (int v = 0; v < 3; v++) {
          const float* c = &bunny.corners[9 * size_t(i) + 3 * size_t(v)];
          const Vector p = place(f.places[k], Vector(c[0], c[1], c[2]));
          for (int a = 0; a < 3; a++) placed[size_t(3 * v + a)] = p[a];
        }
        server.addStaticTriangle(&owners[k], 1 + n * int(k + 1) + i, placed.data());
      }
  } else {
    const int handle = server.beginSharedGeometry();
    for (int i = 0; i < n; i++) server.addStaticTriangle(&source, 1 + i, &bunny.corners[9 * size_t(i)]);
    server.endSharedGeometry();
    const float t = 0;
    for (size_t k = 0; k < f.places.size(); k++)
      server.addInstance(&owners[k], 1 + n * int(k + 1), handle, 1, &f.places[k], &t);
  }
  if (server.build(1, &manager, nullptr, nullptr) != 1) std::fprintf(stderr, "bench_instancer: a build failed\n");
  Cost c;
  c.build = now() - start;
  c.bytes = residentBytes() - before;
  const double traceStart = now();
  for (const RayRecord& asked : rays) {
    RayRecord r = asked;
    if (server.intersect(r, 0, nullptr, 0.0) > 0) c.hits++;
  }
  c.trace = now() - traceStart;
  return c;
}

// The yardstick: Embree's own instancing of one shared scene.
Cost embreeCost(const Bunny& bunny, const Field& f, const std::vector<RayRecord>& rays, double before) {
  const double start = now();
  RTCDevice device = rtcNewDevice("threads=1");
  RTCScene shared = rtcNewScene(device), top = rtcNewScene(device);
  RTCGeometry mesh = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  const unsigned n = unsigned(bunny.count());
  auto* v = static_cast<float*>(
      rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * size_t(n)));
  std::copy(bunny.corners.begin(), bunny.corners.end(), v);
  auto* idx = static_cast<unsigned*>(
      rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), n));
  for (unsigned i = 0; i < 3 * n; i++) idx[i] = i;
  rtcCommitGeometry(mesh);
  rtcAttachGeometry(shared, mesh);
  rtcReleaseGeometry(mesh);
  rtcCommitScene(shared);
  for (const TraceTransform& T : f.places) {
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(g, shared);
    float xfm[12];
    for (int c = 0; c < 3; c++)
      for (int a = 0; a < 3; a++) xfm[3 * c + a] = T.m[c][a];
    xfm[9] = float(T.offs.x), xfm[10] = float(T.offs.y), xfm[11] = float(T.offs.z);
    rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, xfm);
    rtcCommitGeometry(g);
    rtcAttachGeometry(top, g);
    rtcReleaseGeometry(g);
  }
  rtcCommitScene(top);
  Cost c;
  c.build = now() - start;
  c.bytes = residentBytes() - before;
  const double traceStart = now();
  for (const RayRecord& asked : rays) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh;
    rh.ray.org_x = float(asked.origin[0]), rh.ray.org_y = float(asked.origin[1]), rh.ray.org_z = float(asked.origin[2]);
    rh.ray.dir_x = asked.direction[0], rh.ray.dir_y = asked.direction[1], rh.ray.dir_z = asked.direction[2];
    rh.ray.tnear = 0, rh.ray.tfar = 1e30f, rh.ray.time = 0, rh.ray.mask = ~0u, rh.ray.id = 0, rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(top, &context, &rh);
    if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) c.hits++;
  }
  c.trace = now() - traceStart;
  rtcReleaseScene(top);
  rtcReleaseScene(shared);
  rtcReleaseDevice(device);
  return c;
}

// A scene of `copies` bunnies on a grid from an instances list, seen from
// outside the field; tesk-render's peak resident bytes and seconds.
struct RenderCost {
  double peakBytes = 0, seconds = 0;
  bool ok = false;
};

RenderCost renderCopies(const std::string& folder, int copies) {
  const std::string scene = folder + "/copies" + std::to_string(copies) + ".json";
  {
    std::ofstream out(scene);
    const int n = std::max(1, int(std::ceil(std::cbrt(double(std::max(copies, 1))))));
    out << R"({"render": {"width": 64, "height": 48, "samples": 1, "seed": 1, "camera": {"position": [)" << -0.6 * n
        << ", " << 1.4 * n << ", " << -0.6 * n << R"(], "target": [)" << 0.5 * n << ", " << 0.4 * n << ", " << 0.5 * n
        << R"(], "up": [0, 1, 0], "fov": 50}},
  "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}},
    {"type": "GeomStaticMesh", "name": "bunnyMesh", "obj": ")"
        << TESK_DATA_DIR << R"(/meshes/stanford-bunny.obj"},
    {"type": "Node", "name": "bunny", "params": {"geometry": "@bunnyMesh", "visible": false}},
    {"type": "Instancer", "name": "field", "params": {"instances": [0.0)";
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int k = 0; k < copies; k++) {
      const double a = 6.283 * unit(rng), c = std::cos(a) * 5, sn = std::sin(a) * 5;
      out << ", [" << k + 1 << R"(, {"matrix": [[)" << c << ", 0, " << -sn << "], [0, 5, 0], [" << sn << ", 0, " << c
          << R"(]], "offset": [)" << k % n + 0.5 << ", " << k / n % n + 0.2 << ", " << k / (n * n) + 0.5
          << R"(]}, {"matrix": [[0, 0, 0], [0, 0, 0], [0, 0, 0]], "offset": [0, 0, 0]}, "@bunny"])";
    }
    out << "]}}]}\n";
  }
  const std::vector<std::string> argv = {std::string(TESK_BIN_DIR) + "/tesk-render", "-plugindir", TESK_PLUGIN_DIR,
                                         "-o", folder + "/copies.exr", scene};
  RenderCost c;
  const double start = now();
  const pid_t pid = spawnProcess(argv, folder + "/render.log");
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    c.seconds = now() - start;
    c.peakBytes = double(usage.ru_maxrss) * 1024.0;
    c.ok = true;
  }
  return c;
}

void row(const char* what, const Cost& c, const Cost& yard, const char* yardName, double copies) {
  std::printf("%-34s %9.0f B/copy (%5.2fx), build %7.3f s (%5.2fx), %d rays %6.3f s (%5.2fx), hits %.0f vs %.0f  [%s]\n",
              what, c.bytes / copies, yard.bytes > 0 ? c.bytes / yard.bytes : 0.0, c.build,
              yard.build > 0 ? c.build / yard.build : 0.0, rayCount, c.trace, yard.trace > 0 ? c.trace / yard.trace : 0.0,
              c.hits, yard.hits, yardName);
}

}  // namespace

int main(int argc, char** argv) {
  const int copies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
  const int fullCopies = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
  const int renderedCopies = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100000;
  ObjMesh mesh;
  std::string error;
  if (!readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", mesh, error)) {
    std::fprintf(stderr, "bench_instancer: %s\n", error.c_str());
    return 1;
  }
  Bunny bunny;
  for (int f = 0; f < mesh.numFaces(); f++)
    for (int v = 0; v < 3; v++) {
      const Vector& p = mesh.vertices[size_t(mesh.faces[3 * f + v])];
      bunny.box.addPoint(p);
      for (int a = 0; a < 3; a++) bunny.corners.push_back(p[a]);
    }
  std::printf("bench_instancer: %d copies of the bunny (%d triangles) on a cube grid; %d full copies\n", copies,
              bunny.count(), fullCopies);

  const Field field = makeField(bunny, copies), few = makeField(bunny, fullCopies);
  const std::vector<RayRecord> rays = makeRays(field), fewRays = makeRays(few);
  const Cost embree = isolated([&] { return embreeCost(bunny, field, rays, residentBytes()); });
  const Cost placed = isolated([&] {
    const double before = residentBytes();
    DynamicMemoryManager manager;  // outlives the server, which keeps it from build on
    EmbreeRayServer server(1, "bench");
    return serverCost(server, manager, bunny, field, rays, false, before);
  });
  const Cost defaultPlaced = isolated([&] {
    const double before = residentBytes();
    DynamicMemoryManager manager;
    TeskRaycast::DefaultRayServer server;
    return serverCost(server, manager, bunny, field, rays, false, before);
  });
  row("EmbreeRayServer, instances", placed, embree, "Embree instancing", copies);
  row("DefaultRayServer, instances", defaultPlaced, embree, "Embree instancing", copies);
  row("Embree instancing (yardstick)", embree, embree, "itself", copies);

  const Cost fewPlaced = isolated([&] {
    const double before = residentBytes();
    DynamicMemoryManager manager;
    EmbreeRayServer server(1, "bench");
    return serverCost(server, manager, bunny, few, fewRays, false, before);
  });
  const Cost fewFull = isolated([&] {
    const double before = residentBytes();
    DynamicMemoryManager manager;
    EmbreeRayServer server(1, "bench");
    return serverCost(server, manager, bunny, few, fewRays, true, before);
  });
  row("EmbreeRayServer, few instances", fewPlaced, fewFull, "full copies", fullCopies);
  row("EmbreeRayServer, full copies", fewFull, fewFull, "itself", fullCopies);

  char folderName[] = "/tmp/bench_instancer.XXXXXX";
  if (!mkdtemp(folderName)) return 0;
  const std::string folder = folderName;
  const RenderCost none = renderCopies(folder, 0), many = renderCopies(folder, renderedCopies);
  if (!none.ok || !many.ok) {
    std::fprintf(stderr, "bench_instancer: tesk-render failed (see %s/render.log)\n", folder.c_str());
    return 1;
  }
  const double perCopy = (many.peakBytes - none.peakBytes) / renderedCopies;
  std::printf("tesk-render, %d node copies       %9.0f B/copy (%5.2fx) [Embree instancing], render %6.2f s (%5.2fx) "
              "[the scene without copies, %.2f s]\n",
              renderedCopies, perCopy, embree.bytes > 0 ? perCopy / (embree.bytes / copies) : 0.0, many.seconds,
              none.seconds > 0 ? many.seconds / none.seconds : 0.0, none.seconds);
  std::filesystem::remove_all(folder);
  return 0;
}
