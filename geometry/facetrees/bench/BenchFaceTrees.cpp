// Builds and traces SDTree and MBTree beside Intel Embree 3 on the same
// triangles and rays, and prints build times, rays per second and ratios.
//
//   bench_facetrees [mesh.obj ...]
//
// Without arguments: the Stanford bunny and the bunny subdivided twice
// (about 1.1 million triangles). The second motion sample is the mesh moved
// by 2% of its size and bent by a smooth wave.
#include "geometry/facetrees/MBTree.h"
#include "geometry/facetrees/SDTree.h"
#include "platform/core/ThreadManager.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/EmbreeScene.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace TUtils;

namespace {

// Both tracers run on this many threads, so their rates compare. The builds do not use it.
constexpr int traceThreads = 8;

// Only differences between two calls mean anything. The steady clock never runs backwards, so a
// measured time cannot come out negative.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// faces holds three vertex indices per triangle. moved stays empty until makeMotion fills it, and
// from then on it matches vertices index by index.
struct Mesh {
  std::string name;
  std::vector<Vector> vertices, moved;
  std::vector<int> faces;
  int numFaces() const { return int(faces.size() / 3); }
};

// Splits every triangle into four at its edge midpoints.
void subdivide(Mesh& m) {
  // Maps an edge to its midpoint vertex, so that the two triangles sharing an edge also share the
  // midpoint and the refined mesh stays connected.
  std::unordered_map<uint64_t, int> midpoints;
  std::vector<int> faces;
  faces.reserve(m.faces.size() * 4);
  auto mid = [&](int a, int b) {
    // The smaller index goes into the high half, so the edge gives one key whichever way a
    // triangle runs along it: (7, 3) and (3, 7) both pack 3 above 7.
    uint64_t key = (uint64_t(std::min(a, b)) << 32) | uint32_t(std::max(a, b));
    auto it = midpoints.find(key);
    if (it != midpoints.end()) return it->second;
    int index = int(m.vertices.size());
    m.vertices.push_back((m.vertices[size_t(a)] + m.vertices[size_t(b)]) * 0.5f);
    midpoints.emplace(key, index);
    return index;
  };
  for (size_t f = 0; f < m.faces.size(); f += 3) {
    int a = m.faces[f], b = m.faces[f + 1], c = m.faces[f + 2];
    int ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
    // Three corner triangles, then the middle one, each keeping the winding of the parent. 100
    // triangles become 400, and a second pass makes 1600.
    for (int v : {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca}) faces.push_back(v);
  }
  m.faces.swap(faces);
}

StaticBox boundsOf(const std::vector<Vector>& v) {
  StaticBox b;
  for (const Vector& p : v) b.addPoint(p);
  return b;
}

// The second sample: the mesh moved by 2% of its size and bent by a smooth
// wave of 1%, so that neighbouring triangles move alike, as real motion does.
void makeMotion(Mesh& m) {
  StaticBox box = boundsOf(m.vertices);
  float size = box.size().length();
  Vector shift = Vector(0.02f, 0.01f, -0.01f) * size;
  // k fits two full waves into the length of the box diagonal, which keeps the bend wide compared
  // with a single triangle.
  const float k = 6.2831853f * 2.0f / size, amplitude = 0.01f * size;
  m.moved.resize(m.vertices.size());
  for (size_t i = 0; i < m.vertices.size(); i++) {
    const Vector& p = m.vertices[i];
    // Each axis is displaced by a wave running along another axis, so the mesh bends instead of
    // only stretching along itself.
    m.moved[i] = p + shift + Vector(std::sin(k * p.y), std::sin(k * p.z), std::sin(k * p.x)) * amplitude;
  }
}

struct Ray {
  float o[3], d[3], time;
};

// Half the rays come from a sphere around the mesh and aim at a point inside
// its box, half start inside the box in a random direction.
std::vector<Ray> makeRays(const StaticBox& box, int n) {
  // The fixed seed gives each run of the program the same rays, so results can be compared between
  // runs.
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(0, 1), sym(-1, 1);
  Vector size = box.size(), centre = box.center();
  // This is the whole diagonal, twice the distance from the centre to a corner, so the outside
  // rays start well clear of the box.
  float radius = size.length();
  auto inside = [&] {
    return Vector(box.pmin.x + size.x * unit(rng), box.pmin.y + size.y * unit(rng), box.pmin.z + size.z * unit(rng));
  };
  auto dir = [&] {
    for (;;) {
      Vector d(sym(rng), sym(rng), sym(rng));
      // Keeping only points within the unit ball makes the directions uniform, where the bare cube
      // would favour its corners. Very short vectors are drawn again because normalising them
      // would be imprecise or divide by zero.
      if (d.lengthSqr() > 0.01f && d.lengthSqr() <= 1) return normalize(d);
    }
  };
  std::vector<Ray> rays(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    Vector o, d;
    if (i % 2 == 0) {
      o = centre + dir() * radius;
      d = normalize(inside() - o);
    } else {
      o = inside();
      d = dir();
    }
    rays[size_t(i)] = Ray{{o.x, o.y, o.z}, {d.x, d.y, d.z}, unit(rng)};
  }
  return rays;
}

// Runs fn over [0, n) on `threads` threads; returns the seconds taken.
double parallelTime(int n, int threads, const std::function<void(int, int)>& fn) {
  double t0 = now();
  std::vector<std::thread> pool;
  std::atomic<int> next{0};
  for (int k = 0; k < threads; k++)
    pool.emplace_back([&] {
      // Each thread claims blocks of 4096 until the counter passes n. For n = 10000 the blocks are
      // 0-4096, 4096-8192 and 8192-10000, and the next claim, 12288, ends a thread. Blocks never
      // overlap, so fn needs no lock as long as it writes only to its own range.
      for (int i; (i = next.fetch_add(4096)) < n;) fn(i, std::min(n, i + 4096));
    });
  // The threads hold references to next and fn, so they must finish before this function returns.
  // The time therefore includes starting and joining them.
  for (auto& t : pool) t.join();
  return now() - t0;
}

// One slot per ray. The traces write a slot only on a hit, so a miss is whatever the constructor
// left there, and threads working on separate blocks never touch the same slot.
struct Hits {
  std::vector<float> distance;  // inf: miss
  explicit Hits(size_t n) : distance(n, INFINITY) {}
};

// Rays whose hit distances differ by more than a relative 1e-4 (or hit/miss).
int disagreements(const Hits& a, const Hits& b) {
  int n = 0;
  for (size_t i = 0; i < a.distance.size(); i++) {
    float x = a.distance[i], y = b.distance[i];
    // The infinity checks come first because subtracting two infinite distances gives NaN. The
    // tolerance is relative above 1 and absolute below: at y = 50 distances may differ by 0.005,
    // at y = 0.2 by 0.0001.
    if (std::isinf(x) != std::isinf(y) || (!std::isinf(x) && std::fabs(x - y) > 1e-4f * std::max(1.0f, y))) n++;
  }
  return n;
}

// Embree's build of the mesh (commit only, as the trees' build starts from
// the faces); the scene stays in keep when it is given.
double embreeBuild(RTCDevice device, const Mesh& m, bool moving, RTCBuildQuality quality,
                   std::unique_ptr<EmbreeScene>* keep) {
  // Creating the scene stays outside the timed part; the clock covers only the commit.
  auto scene = std::make_unique<EmbreeScene>(device, m.vertices, m.faces, quality, moving ? &m.moved : nullptr, false);
  double t0 = now();
  scene->commit();
  double t = now() - t0;
  if (keep) *keep = std::move(scene);
  return t;
}

double embreeTrace(RTCScene scene, const std::vector<Ray>& rays, bool moving, Hits& hits) {
  return parallelTime(int(rays.size()), traceThreads, [&](int b, int e) {
    // Made anew for each block, so no two threads share a context.
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (int i = b; i < e; i++) {
      const Ray& r = rays[size_t(i)];
      RTCRayHit rh;
      rh.ray.org_x = r.o[0], rh.ray.org_y = r.o[1], rh.ray.org_z = r.o[2];
      rh.ray.dir_x = r.d[0], rh.ray.dir_y = r.d[1], rh.ray.dir_z = r.d[2];
      rh.ray.tnear = 0;
      // Embree shortens tfar to the distance of the hit, so it has to be set again for every ray.
      // A geomID that is still invalid after the call means a miss.
      rh.ray.tfar = INFINITY;
      rh.ray.time = moving ? r.time : 0;
      rh.ray.mask = 0xffffffff;
      rh.ray.id = 0;
      rh.ray.flags = 0;
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(scene, &context, &rh);
      if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) hits.distance[size_t(i)] = rh.ray.tfar;
    }
  });
}

// Same loop as embreeTrace for either tree type, with a fresh hit record per ray. The distance is
// narrowed to float so that it compares with Embree's.
template <class Tree>
double treeTrace(const Tree& tree, const std::vector<Ray>& rays, Hits& hits) {
  return parallelTime(int(rays.size()), traceThreads, [&](int b, int e) {
    for (int i = b; i < e; i++) {
      const Ray& r = rays[size_t(i)];
      TreeRayHit hit;
      TreeRayQuery q;
      q.setRay(r.o[0], r.o[1], r.o[2], Vector(r.d[0], r.d[1], r.d[2]), 0, 1e30, &hit);
      q.time = r.time;
      if (tree.intersect(q)) hits.distance[size_t(i)] = float(hit.distance);
    }
  });
}

// Takes the fastest run, the one least disturbed by other load. fn runs at least once, and its
// side effects remain: the hits or tree left behind are those of the last run, not of the fastest.
// Callers name T because it cannot be deduced from a lambda.
template <class T>
T bestOf(int runs, const std::function<T()>& fn) {
  T best = fn();
  for (int i = 1; i < runs; i++) best = std::min(best, fn());
  return best;
}

void benchMesh(const Mesh& m, RTCDevice device, ThreadManager& manager) {
  const int n = m.numFaces();
  // Above 500000 triangles the mesh gets 2097152 rays instead of 4194304, and one run fewer.
  const int numRays = n > 500000 ? 1 << 21 : 1 << 22;
  const int runs = n > 500000 ? 2 : 3;
  std::printf("\n%s: %d triangles, %d rays, %d trace threads, %d build workers\n", m.name.c_str(), n, numRays,
              traceThreads, numProcessors);

  StaticBox box = boundsOf(m.vertices);
  // The box covers both motion samples, because the same rays serve the static and the motion
  // traces.
  box.addBox(boundsOf(m.moved));
  const std::vector<Ray> rays = makeRays(box, numRays);

  // Static.
  TriangleMeshView view{m.vertices.data(), m.faces.data()};
  SDTree<MeshInfoFace, 1000, 1000> sd;
  sd.mesh = &view;
  // Refills the face list before each build, outside the timed part, so every run starts from the
  // same input.
  auto fillSd = [&] {
    sd.freeMem();
    for (int i = 0; i < n; i++) sd.faces.newElement()->index = i;
  };
  double sdBuild = bestOf<double>(runs, [&] {
    fillSd();
    double t0 = now();
    sd.build(nullptr, &manager, 0, 1);
    return now() - t0;
  });
  // Without a thread manager the build stays on the calling thread. Being the last build, it is
  // also the tree that is traced and whose memory is printed below.
  double sdBuild1 = bestOf<double>(1, [&] {
    fillSd();
    double t0 = now();
    sd.build(nullptr, nullptr, 0, 1);
    return now() - t0;
  });
  double emHigh = bestOf<double>(runs, [&] { return embreeBuild(device, m, false, RTC_BUILD_QUALITY_HIGH, nullptr); });
  double emMed = bestOf<double>(runs, [&] { return embreeBuild(device, m, false, RTC_BUILD_QUALITY_MEDIUM, nullptr); });
  std::unique_ptr<EmbreeScene> emScene;
  // The timed builds drop their scenes, so one more untimed build provides the scene to trace.
  embreeBuild(device, m, false, RTC_BUILD_QUALITY_HIGH, &emScene);
  Hits sdHits(rays.size()), emHits(rays.size());
  double sdTrace = bestOf<double>(runs, [&] { return treeTrace(sd, rays, sdHits); });
  double emTrace = bestOf<double>(runs, [&] { return embreeTrace(emScene->get(), rays, false, emHits); });
  emScene.reset();

  std::printf("  static build   SDTree %8.3f s (1 thread %.3f s)  Embree high %8.3f s  medium %.3f s"
              "  SDTree/Embree-high %.2f  (goal <= 1.5)\n",
              sdBuild, sdBuild1, emHigh, emMed, sdBuild / emHigh);
  // Rays per second go inversely with time, so the speed ratio is Embree's time over the tree's: 1
  // s against 2 s gives 0.5. The build ratio above is the other way round, and lower is better
  // there.
  std::printf("  static trace   SDTree %8.2f Mrays/s  Embree rtcIntersect1 %8.2f Mrays/s  SDTree/Embree %.2f"
              "  (goal >= 0.5)  disagreeing rays %d\n",
              numRays / sdTrace * 1e-6, numRays / emTrace * 1e-6, emTrace / sdTrace, disagreements(sdHits, emHits));
  std::printf("  SDTree memory %.1f MB\n", double(sd.getMemUsage()) / 1048576.0);
  sd.freeMem();

  // Motion blur.
  MovingTriangleMeshView mview{m.vertices.data(), m.moved.data(), m.faces.data()};
  MBTree<MeshInfoFace_mb, 1000, 1000> mb;
  mb.mesh = &mview;
  double mbBuild = bestOf<double>(runs, [&] {
    mb.freeMem();
    for (int i = 0; i < n; i++) mb.faces.newElement()->index = i;
    double t0 = now();
    mb.build(nullptr, &manager, 0, 1);
    return now() - t0;
  });
  double emMbHigh = bestOf<double>(runs, [&] { return embreeBuild(device, m, true, RTC_BUILD_QUALITY_HIGH, nullptr); });
  // Built with both samples, so the rays' own times are passed on when it is traced.
  embreeBuild(device, m, true, RTC_BUILD_QUALITY_HIGH, &emScene);
  Hits mbHits(rays.size()), emMbHits(rays.size());
  double mbTrace = bestOf<double>(runs, [&] { return treeTrace(mb, rays, mbHits); });
  double emMbTrace = bestOf<double>(runs, [&] { return embreeTrace(emScene->get(), rays, true, emMbHits); });
  emScene.reset();
  std::printf("  motion build   MBTree %8.3f s  Embree high (2 time steps) %8.3f s  MBTree/Embree %.2f\n", mbBuild,
              emMbHigh, mbBuild / emMbHigh);
  std::printf("  motion trace   MBTree %8.2f Mrays/s  Embree rtcIntersect1 %8.2f Mrays/s  MBTree/Embree %.2f"
              "  disagreeing rays %d\n",
              numRays / mbTrace * 1e-6, numRays / emMbTrace * 1e-6, emMbTrace / mbTrace,
              disagreements(mbHits, emMbHits));
  std::printf("  MBTree memory %.1f MB\n", double(mb.getMemUsage()) / 1048576.0);
}

// On failure m is left untouched and the reason goes to stderr. A mesh without faces counts as a
// failure too.
bool loadObj(const std::string& path, const std::string& name, Mesh& m) {
  ObjMesh obj;
  std::string error;
  if (!readObjMesh(path, obj, error)) {
    std::fprintf(stderr, "bench_facetrees: %s\n", error.c_str());
    return false;
  }
  if (obj.numFaces() == 0) {
    std::fprintf(stderr, "bench_facetrees: %s has no faces\n", path.c_str());
    return false;
  }
  m.name = name;
  m.vertices = obj.vertices;
  m.faces = obj.faces;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Mesh> meshes;
  if (argc > 1) {
    for (int i = 1; i < argc; i++) {
      Mesh m;
      // All files are loaded before anything is measured, so one unreadable file ends the program
      // with no results.
      if (!loadObj(argv[i], argv[i], m)) return 1;
      meshes.push_back(std::move(m));
    }
  } else {
    Mesh bunny;
    if (!loadObj(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", "stanford-bunny", bunny)) return 1;
    // The copy must be taken before bunny is moved into the list below.
    Mesh big = bunny;
    subdivide(big);
    subdivide(big);
    big.name = "stanford-bunny subdivided twice";
    meshes.push_back(std::move(bunny));
    meshes.push_back(std::move(big));
  }
  // Has to follow the subdivision, so that the midpoints move as well, and precede benchMesh,
  // which reads moved.
  for (Mesh& m : meshes) makeMotion(m);

  std::printf("bench_facetrees: face trees beside Embree %d.%d.%d (a yardstick only)\n", RTC_VERSION_MAJOR,
              RTC_VERSION_MINOR, RTC_VERSION_PATCH);
  RTCDevice device = rtcNewDevice(nullptr);
  if (!device) {
    std::fprintf(stderr, "bench_facetrees: Embree device could not be created\n");
    return 1;
  }
  ThreadManager manager;
  for (const Mesh& m : meshes) benchMesh(m, device, manager);
  rtcReleaseDevice(device);
  return 0;
}
