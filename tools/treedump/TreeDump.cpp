// tree-dump DIR: builds every acceleration tree over the same fixed scene
// (the face trees SDTree with both face kinds and MBTree, the ray server's
// static tree with both split rules and its motion-blur tree) on the calling
// thread and on eight build threads, traces the same 60,000 rays through each
// and writes all hit answers, bit for bit, one file per tree and build, into
// DIR. The face trees enumerate up to four hits per ray by skipping the last
// face; the ray server enumerates through a callback that rejects the first
// three hits. Two builds of the trees answer alike exactly when their files
// compare equal (cmp).
#include "geometry/facetrees/MBTree.h"
#include "geometry/facetrees/SDTree.h"
#include "platform/core/ThreadManager.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using TUtils::StaticBox;
using TUtils::ThreadManager;
using TUtils::Vector;

constexpr int rayCount = 60000;
constexpr int enumeratedHits = 4;

// A fixed generator (not the standard distributions, whose values may differ
// between library versions).
struct Generator {
  uint64_t state;
  explicit Generator(uint64_t seed) : state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return uint32_t(state >> 32);
  }
  float unit() { return float(next() >> 8) * (1.0f / 16777216.0f); }
  float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
  // Three draws, z first, then y, then x: the order in which g++ evaluated
  // the unsequenced arguments of the version the files were recorded with,
  // kept so that every compiler builds that scene and those rays.
  Vector vector(float lo, float hi) {
    const float z = range(lo, hi), y = range(lo, hi);
    return Vector(range(lo, hi), y, z);
  }
  Vector unitVector() { return vector(0, 1); }
};

struct Scene {
  std::vector<Vector> vertices0, vertices1;  // the second motion sample
  std::vector<int> faces;
  StaticBox box;
  int faceCount() const { return int(faces.size() / 3); }
};

// Clusters of small triangles, a wavy grid with shared edges, long thin and
// large triangles and a few degenerate ones; the second sample moves all by a
// common offset and a jitter.
Scene makeScene() {
  Scene s;
  Generator g(21);
  auto addTriangle = [&](const Vector& a, const Vector& b, const Vector& c) {
    for (const Vector* v : {&a, &b, &c}) {
      s.faces.push_back(int(s.vertices0.size()));
      s.vertices0.push_back(*v);
    }
  };
  for (int cluster = 0; cluster < 40; cluster++) {
    const Vector centre = g.unitVector();
    const float spread = g.range(0.01f, 0.2f);
    for (int i = 0; i < 800; i++) {
      const Vector c = centre + g.vector(-1, 1) * spread;
      const float size = g.range(0.002f, 0.03f);
      // The corners drawn last to first, as the recorded version did.
      const Vector third = c + g.vector(-1, 1) * size;
      const Vector second = c + g.vector(-1, 1) * size;
      addTriangle(c + g.vector(-1, 1) * size, second, third);
    }
  }
  const int n = 100;
  const int gridBase = int(s.vertices0.size());
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      const float x = float(i) / n, y = float(j) / n;
      s.vertices0.push_back(Vector(x * 1.2f - 0.1f, y * 1.2f - 0.1f, 0.3f + 0.05f * std::sin(x * 20) * std::cos(y * 13)));
    }
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = gridBase + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      for (int v : {a, b, d, a, d, c}) s.faces.push_back(v);
    }
  for (int i = 0; i < 200; i++) {
    const Vector c = g.unitVector();
    // Long and thin along z, then along x (drawn in that order, z first in each).
    const float zz = g.range(-0.8f, 0.8f), zy = g.range(-0.01f, 0.01f), zx = g.range(-0.01f, 0.01f);
    const float xz = g.range(-0.01f, 0.01f), xy = g.range(-0.01f, 0.01f), xx = g.range(-0.8f, 0.8f);
    addTriangle(c, c + Vector(xx, xy, xz), c + Vector(zx, zy, zz));
  }
  for (int i = 0; i < 20; i++) {
    const Vector c = g.unitVector();
    addTriangle(c, c, c + Vector(0.1f, 0, 0));                       // a repeated corner
    addTriangle(c, c + Vector(0.1f, 0.1f, 0), c + Vector(0.2f, 0.2f, 0));  // collinear
  }
  const Vector offset(0.05f, 0.02f, -0.03f);
  for (const Vector& v : s.vertices0) {
    s.vertices1.push_back(v + offset + g.vector(-1, 1) * 0.01f);
    s.box.addPoint(v);
    s.box.addPoint(s.vertices1.back());
  }
  return s;
}

struct DumpRay {
  double origin[3];
  Vector dir;
  double start, end;
  float time;
};

// From outside aimed into the box, from inside at a point of a face or in
// any direction, parallel to one or two axes, with narrow distance ranges, at
// times in [0, 1] (the shutter's ends among them).
std::vector<DumpRay> makeRays(const Scene& scene) {
  const StaticBox& box = scene.box;
  Generator g(2101);
  std::vector<DumpRay> rays(rayCount);
  const Vector size = box.size();
  auto inside = [&]() {
    const Vector u = g.unitVector();
    return box.pmin + Vector(u.x * size.x, u.y * size.y, u.z * size.z);
  };
  for (int i = 0; i < rayCount; i++) {
    DumpRay& r = rays[size_t(i)];
    const int kind = i % 6;
    Vector o, d;
    if (kind == 2) {
      // At a point of a face, from anywhere in the box.
      const int f = int(g.next() % uint32_t(scene.faceCount()));
      const float b1 = g.unit(), b2 = g.unit() * (1 - b1);
      const Vector& a = scene.vertices0[size_t(scene.faces[3 * f])];
      const Vector& b = scene.vertices0[size_t(scene.faces[3 * f + 1])];
      const Vector& c = scene.vertices0[size_t(scene.faces[3 * f + 2])];
      o = inside();
      d = a + (b - a) * b1 + (c - a) * b2 - o;
    } else if (kind == 0 || kind == 1) {
      const Vector target = inside();
      o = box.center() + g.vector(-1, 1) * (2 * size.length());
      d = target - o;
    } else {
      o = inside();
      d = g.vector(-1, 1);
      if (kind == 3) d[int(g.next() % 3)] = 0;
      if (kind == 4) {
        const int keep = int(g.next() % 3);
        for (int a = 0; a < 3; a++)
          if (a != keep) d[a] = 0;
      }
    }
    if (d.length() == 0) d = Vector(0, 0, 1);
    d = d / d.length();
    for (int a = 0; a < 3; a++) r.origin[a] = o[a];
    r.dir = d;
    r.start = 0;
    r.end = 1e30;
    if (kind == 5) {
      r.start = g.range(0, 0.5f);
      r.end = r.start + g.range(0.01f, 0.3f);
    }
    const uint32_t t = g.next() % 16;
    r.time = t == 0 ? 0.0f : (t == 1 ? 1.0f : g.unit());
  }
  return rays;
}

class Output {
public:
  explicit Output(const std::string& path) : file(std::fopen(path.c_str(), "w")), name(path) {
    if (!file) std::fprintf(stderr, "tree-dump: cannot write %s\n", path.c_str());
  }
  ~Output() {
    if (file) std::fclose(file);
  }
  bool ok() const { return file != nullptr; }
  FILE* get() const { return file; }

private:
  FILE* file;
  std::string name;
};

// One face-tree build: the scene's faces, threads 0 (the calling thread) or
// the manager's.
template <class Tree>
void buildFaceTree(Tree& tree, ThreadManager* manager) {
  tree.multithreaded = 1;
  tree.build(nullptr, manager, 0, 1);
}

// Up to enumeratedHits hits of each ray: after a hit the next query starts
// at its distance and skips its face.
template <class Tree, class FaceIdentity>
void dumpFaceTree(const Tree& tree, const std::vector<DumpRay>& rays, FILE* out, FaceIdentity identity) {
  for (size_t i = 0; i < rays.size(); i++) {
    const DumpRay& r = rays[i];
    std::fprintf(out, "%zu", i);
    double start = r.start;
    int64_t skip = -1;
    for (int k = 0; k < enumeratedHits; k++) {
      TUtils::TreeRayHit hit;
      TUtils::TreeRayQuery q;
      q.setRay(r.origin[0], r.origin[1], r.origin[2], r.dir, start, r.end, &hit);
      q.time = r.time;
      q.skipId = skip;
      if (!tree.intersect(q)) break;
      int index;
      identity(hit.face, index, skip);
      std::fprintf(out, " | %d %a %a %a %a", index, hit.distance, double(hit.w0), double(hit.w1), double(hit.w2));
      start = hit.distance;
    }
    std::fputc('\n', out);
  }
}

bool dumpSDTrees(const Scene& s, const std::vector<DumpRay>& rays, ThreadManager* manager, const std::string& dir,
                 const char* threads) {
  {
    TUtils::TriangleMeshView mesh{s.vertices0.data(), s.faces.data()};
    TUtils::SDTree<TUtils::MeshInfoFace, 1000, 1000> tree;
    tree.mesh = &mesh;
    for (int f = 0; f < s.faceCount(); f++) tree.faces.newElement()->index = f;
    buildFaceTree(tree, manager);
    Output out(dir + "/facetree-sd-mesh-" + threads + ".txt");
    if (!out.ok()) return false;
    dumpFaceTree(tree, rays, out.get(), [](const void* face, int& index, int64_t& skip) {
      index = static_cast<const TUtils::MeshInfoFace*>(face)->index;
      skip = index;
    });
  }
  {
    TUtils::SDTree<TUtils::TexFace, 20000, 20000> tree;
    for (int f = 0; f < s.faceCount(); f++)
      tree.faces.newElement()->set(f, s.vertices0[size_t(s.faces[3 * f])], s.vertices0[size_t(s.faces[3 * f + 1])],
                                   s.vertices0[size_t(s.faces[3 * f + 2])]);
    buildFaceTree(tree, manager);
    Output out(dir + "/facetree-sd-tex-" + threads + ".txt");
    if (!out.ok()) return false;
    dumpFaceTree(tree, rays, out.get(), [](const void* face, int& index, int64_t& skip) {
      index = static_cast<const TUtils::TexFace*>(face)->index;
      skip = index;
    });
  }
  return true;
}

bool dumpMBTree(const Scene& s, const std::vector<DumpRay>& rays, ThreadManager* manager, const std::string& dir,
                const char* threads) {
  TUtils::MovingTriangleMeshView mesh{s.vertices0.data(), s.vertices1.data(), s.faces.data()};
  TUtils::MBTree<TUtils::MeshInfoFace_mb, 1000, 1000> tree;
  tree.mesh = &mesh;
  for (int f = 0; f < s.faceCount(); f++) tree.faces.newElement()->index = f;
  buildFaceTree(tree, manager);
  Output out(dir + "/facetree-mb-" + threads + ".txt");
  if (!out.ok()) return false;
  // The motion-blur tree skips a face by its record's address.
  dumpFaceTree(tree, rays, out.get(), [](const void* face, int& index, int64_t& skip) {
    index = static_cast<const TUtils::MeshInfoFace_mb*>(face)->index;
    skip = int64_t(reinterpret_cast<uintptr_t>(face));
  });
  return true;
}

// Writes every call of the enumeration, rejecting the first three hits.
struct DumpCallback : TeskRaycast::IntersectCallback {
  FILE* out = nullptr;
  int rejections = 0;
  int hit(TeskRaycast::RayRecord& ray, int result, int count) override {
    std::fprintf(out, " | %d %d", result, count);
    if (result)
      std::fprintf(out, " %lld %a %a %a %a", (long long)ray.hit.surfaceTag, ray.hit.distance, double(ray.hit.coords[0]),
                   double(ray.hit.coords[1]), double(ray.hit.coords[2]));
    return result && rejections-- > 0;
  }
};

// The ray server with the scene's faces as static triangles (identifiers
// 1 ...) and as moving ones over the shutter (identifiers after them).
bool dumpServer(const Scene& s, const std::vector<DumpRay>& rays, ThreadManager* manager, int threadCount,
                const std::string& dir, const char* threads, int optLevel) {
  TeskRaycast::DefaultRayServer server;
  TeskRaycast::RaycastParams params;
  params.optLevel = optLevel;
  server.setRaycastParams(params);
  const int n = s.faceCount();
  for (int f = 0; f < n; f++) {
    float v0[9], v1[9];
    for (int k = 0; k < 3; k++)
      for (int a = 0; a < 3; a++) {
        v0[3 * k + a] = s.vertices0[size_t(s.faces[3 * f + k])][a];
        v1[3 * k + a] = s.vertices1[size_t(s.faces[3 * f + k])][a];
      }
    server.addStaticTriangle(nullptr, 1 + f, v0);
    // The moving copy is placed beside the static one.
    for (int k = 0; k < 9; k++) {
      v0[k] += k % 3 == 0 ? 1.5f : 0.0f;
      v1[k] += k % 3 == 0 ? 1.5f : 0.0f;
    }
    server.addMovingTriangle(nullptr, 1 + n + f, v0, v1, 0.0f, 1.0f);
  }
  if (server.build(threadCount, nullptr, nullptr, manager) != 1) {
    std::fprintf(stderr, "tree-dump: the ray server did not build\n");
    return false;
  }
  Output out(dir + "/server-" + (optLevel ? "sah-" : "classic-") + threads + ".txt");
  if (!out.ok()) return false;
  DumpCallback callback;
  callback.out = out.get();
  for (size_t i = 0; i < rays.size(); i++) {
    const DumpRay& r = rays[i];
    // Half the rays also cover the moving copy.
    TeskRaycast::RayRecord ray;
    double origin[3] = {r.origin[0], r.origin[1], r.origin[2]};
    Vector dir = r.dir;
    if (i % 2) {
      origin[0] += 0.75;
    }
    ray.setRay(origin, dir, r.start, r.end);
    ray.time = r.time;
    callback.rejections = enumeratedHits - 1;
    std::fprintf(out.get(), "%zu", i);
    const int reported = server.intersect(ray, 0, &callback, 0.0);
    std::fprintf(out.get(), " = %d\n", reported);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tree-dump DIR (writes the trees' hit answers into DIR)\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Scene scene = makeScene();
  const std::vector<DumpRay> rays = makeRays(scene);
  bool ok = true;
  for (int threaded = 0; threaded < 2 && ok; threaded++) {
    std::unique_ptr<ThreadManager> manager(threaded ? new ThreadManager(8) : nullptr);
    const char* threads = threaded ? "t8" : "t1";
    ok = dumpSDTrees(scene, rays, manager.get(), dir, threads) && dumpMBTree(scene, rays, manager.get(), dir, threads) &&
         dumpServer(scene, rays, manager.get(), threaded ? 8 : 1, dir, threads, 0) &&
         dumpServer(scene, rays, manager.get(), threaded ? 8 : 1, dir, threads, 1);
  }
  if (ok) std::printf("tree-dump: %d rays per tree written to %s\n", rayCount, dir.c_str());
  return ok ? 0 : 1;
}
