// The point tree of the particle texture beside nanoflann's k-d tree (a
// yardstick only) on the same random points, radii and queries, in the same
// run, as ratios: ns per point of the build, and ns per radius query (about
// 10 points in reach), on 10^5 and 10^6 points. Then ns per ParticleTex
// lookup of the built tesk_TexMaya.so over 10^4 particles of a
// GeomParticleSystem (about 10 in reach of each point), beside the tree's
// bare query over the same particles.
#include "framework/PluginDescList.h"
#include "geometry/treekit/iKDTree.h"
#include "platform/core/TeskContext.h"
#include "platform/testing/BenchTexture.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace TUtils;
using TUtils::Testing::BenchTexture;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The best of three runs of f(), which does `items` items, in ns per item.
template <class F>
double nsPer(long items, F f) {
  double best = 1e30;
  for (int r = 0; r < 3; r++) {
    const double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return 1e9 * best / double(items);
}

void row(const char* name, double ns, const char* yardName, double yard) {
  std::printf("%-52s %10.2f %12.2f %8.3f   (yardstick: %s)\n", name, ns, yard, ns / yard, yardName);
}

struct PointTree : iKDTree {
  const std::vector<Vector>* points = nullptr;
  void getItemBox(int item, StaticBox& box) const override {
    const Vector& p = (*points)[size_t(item)];
    box = StaticBox(p, p);
  }
};

struct Count : iKDTree::TraverseControl {
  long n = 0;
  void visit(int, double) override { n++; }
};

// nanoflann's view of the same points.
struct Cloud {
  const std::vector<Vector>* points;
  size_t kdtree_get_point_count() const { return points->size(); }
  float kdtree_get_pt(size_t i, size_t dim) const { return (*points)[i][int(dim)]; }
  template <class B>
  bool kdtree_get_bbox(B&) const {
    return false;
  }
};
typedef nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3> FlannTree;

// nanoflann's radius query, counting what it finds (no result vector).
struct FlannCount {
  float r2;
  long n = 0;
  bool full() const { return true; }
  float worstDist() const { return r2; }
  bool addPoint(float d2, size_t) {
    if (d2 < r2) n++;
    return true;
  }
};

std::vector<Vector> randomPoints(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<Vector> p(static_cast<size_t>(n));
  for (Vector& v : p) v = Vector(u(rng), u(rng), u(rng));
  return p;
}

// The radius that holds about `inReach` of n uniform points in a unit cube.
float radiusFor(int n, double inReach) { return float(std::cbrt(inReach * 3 / (4 * M_PI * n))); }

void treeRows(int n) {
  const std::vector<Vector> points = randomPoints(n, 7);
  const std::vector<Vector> queries = randomPoints(10000, 11);
  const float r = radiusFor(n, 10);
  PointTree tree;
  tree.points = &points;
  Cloud cloud{&points};
  char name[96];
  const double build = nsPer(n, [&] { tree.build(n); });
  const double flannBuild = nsPer(n, [&] {
    FlannTree flann(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    flann.buildIndex();
  });
  std::snprintf(name, sizeof name, "iKDTree build, %d points (ns per point)", n);
  row(name, build, "nanoflann build", flannBuild);

  FlannTree flann(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  flann.buildIndex();
  long ours = 0, theirs = 0;
  const double query = nsPer(long(queries.size()), [&] {
    Count c;
    for (const Vector& q : queries) tree.query(q, r, c);
    ours = c.n;
  });
  const double flannQuery = nsPer(long(queries.size()), [&] {
    FlannCount c{r * r};
    for (const Vector& q : queries) flann.findNeighbors(c, &q.x, nanoflann::SearchParams());
    theirs = c.n;
  });
  std::snprintf(name, sizeof name, "iKDTree radius query, %d points (%.1f found)", n, double(ours) / queries.size());
  row(name, query, "nanoflann radius query", flannQuery);
  if (ours != theirs) std::printf("  (the two found %ld and %ld points)\n", ours, theirs);
}

// A scene node holding the particle system.
struct BenchNode : TeskPlugin {
  explicit BenchNode(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<BenchNode> p) {
    p.Plugin("geometry", 0);
    p.Transform("transform", Transform::identity());
  }
};
PluginClassDesc<BenchNode> benchNodeDesc(2026122903, "BenchNode", {EXT_TESK_PLUGIN});

void textureRow() {
  constexpr int n = 10000;
  std::vector<Vector> points = randomPoints(n, 13);
  const std::vector<Vector> queries = randomPoints(10000, 17);
  const float r = radiusFor(n, 10);
  LoadedLibrary tex(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMaya.so");
  LoadedLibrary particles(std::string(TESK_PLUGIN_DIR) + "/tesk_GeomParticleInstance.so");
  PluginDesc* systemDesc = particles.find("GeomParticleSystem");
  if (!tex.ok() || !systemDesc) {
    std::printf("ParticleTex: the libraries are not built\n");
    return;
  }
  Plugin* system = systemDesc->newPlugin(nullptr);
  std::vector<Vector> listed(1, Vector(0, 0, 0));
  listed.insert(listed.end(), points.begin(), points.end());
  static_cast<TeskPluginInterface*>(system->getInterface(EXT_TESK_PLUGIN))
      ->setParameter(new TeskPluginParameter("positions", TeskParamValue::ofVectorList(listed)));
  Plugin* node = benchNodeDesc.newPlugin(nullptr);
  static_cast<TeskPluginInterface*>(node->getInterface(EXT_TESK_PLUGIN))
      ->setParameter(new TeskPluginParameter("geometry", TeskParamValue::ofPlugin(system)));
  TeskRenderer renderer;
  double lookup = 0;
  {
    BenchTexture blobs(tex, "ParticleTex", renderer);
    blobs.set("particle_systems", TeskParamValue::ofList({TeskParamValue::ofPlugin(node)}));
    blobs.set("radius_mode", TeskParamValue::ofInt(0));
    blobs.set("radius", TeskParamValue::ofFloat(r));
    blobs.begin();
    TeskContext rc;
    rc.hitFlags = hitFlagSurface;
    float sink = 0;
    lookup = nsPer(long(queries.size()), [&] {
      for (const Vector& q : queries) {
        rc.shadeStamp++;
        rc.rayresult.hitPoint = TracePoint(q);
        sink += blobs.texture()->getTexColor(rc).color.r;
      }
    });
    if (sink < 0) std::printf("%f\n", sink);
  }
  PointTree tree;
  tree.points = &points;
  tree.build(n);
  const double query = nsPer(long(queries.size()), [&] {
    Count c;
    for (const Vector& q : queries) tree.query(q, r, c);
  });
  row("ParticleTex lookup, 10^4 particles (ns per point)", lookup, "the bare tree query", query);
  benchNodeDesc.deletePlugin(node);
  systemDesc->deletePlugin(system);
}

}  // namespace

int main() {
  std::printf("%-52s %10s %12s %8s\n", "", "ns", "yardstick", "ratio");
  treeRows(100000);
  treeRows(1000000);
  textureRow();
  return 0;
}
