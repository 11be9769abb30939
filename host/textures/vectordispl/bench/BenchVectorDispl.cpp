// bench_vectordispl: ns per shading point of the vector-displacement bake
// (the texture-space walk through its face tree, the target point and the
// basis change) over a target of 128 x 128 cells (32768 triangles) with
// jittered texture coordinates, beside a brute-force scan of the same uv
// triangles for the covering one at the same points, in the same run, as
// a ratio.
#include "host/textures/vectordispl/TeskVectorDisplBake.h"
#include "platform/core/TeskContext.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/testing/BenchTiming.h"

#include <array>
#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

namespace {

constexpr int cells = 128, points = 1 << 14, scannedPoints = 1 << 8;

// The unit square in cells x cells quads, each corner's texture point
// moved a little (inner corners only), a unit above the base.
TriObject* target(std::mt19937& rng) {
  std::uniform_real_distribution<float> jitter(-0.3f / cells, 0.3f / cells);
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->mesh;
  const int n = cells + 1;
  m.setNumVerts(n * n);
  m.setNumFaces(2 * cells * cells);
  m.setMapSupport(1);
  MeshMap& map = m.Map(1);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const bool inner = i > 0 && j > 0 && i < cells && j < cells;
      const float u = float(i) / cells + (inner ? jitter(rng) : 0), v = float(j) / cells + (inner ? jitter(rng) : 0);
      m.setVert(j * n + i, Point3(u, v, 1));
      map.tv.push_back(Point3(u, v, 0));
    }
  int f = 0;
  for (int j = 0; j < cells; j++)
    for (int i = 0; i < cells; i++) {
      const DWORD a = DWORD(j * n + i), b = a + 1, c = a + DWORD(n) + 1, d = a + DWORD(n);
      const std::array<std::array<DWORD, 3>, 2> halves = {{{a, b, c}, {a, c, d}}};
      for (const auto& t : halves) {
        m.faces[size_t(f)].setVerts(t[0], t[1], t[2]);
        map.tf[size_t(f)].setTVerts(t[0], t[1], t[2]);
        f++;
      }
    }
  return tri;
}

// The face whose uv triangle holds (u, v), by testing every one.
int scan(const Mesh& m, float u, float v) {
  const MeshMap& map = const_cast<Mesh&>(m).Map(1);
  for (size_t f = 0; f < map.tf.size(); f++) {
    const Point3 &a = map.tv[map.tf[f].t[0]], &b = map.tv[map.tf[f].t[1]], &c = map.tv[map.tf[f].t[2]];
    const float det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const float b1 = ((u - a.x) * (c.y - a.y) - (c.x - a.x) * (v - a.y)) / det;
    const float b2 = ((b.x - a.x) * (v - a.y) - (u - a.x) * (b.y - a.y)) / det;
    if (b1 >= 0 && b2 >= 0 && b1 + b2 <= 1) return int(f);
  }
  return -1;
}

}  // namespace

int main() {
  HostPluginManager m;
  std::ostringstream log;
  if (!m.loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskvectordispl2011.so", log)) {
    std::printf("bench_vectordispl: %s", log.str().c_str());
    return 1;
  }
  std::mt19937 rng(187);
  HostScene scene;
  HostSceneNode* node = scene.newNode("target");
  node->object = target(rng);
  auto* bake = static_cast<TeskVectorDisplBake*>(
      static_cast<Mtl*>(m.registry().find("TeskVectorDisplBake")->desc->Create(FALSE)));
  bake->pblock->SetValue(vdb_target_geometry, 0, static_cast<INode*>(node));
  Interval valid = FOREVER;
  bake->Update(0, valid);

  std::uniform_real_distribution<float> unit(0.001f, 0.999f);
  std::vector<Point3> uv(points);
  for (Point3& p : uv) p = Point3(unit(rng), unit(rng), 0);
  TUtils::TeskContext rc;
  RenderGlobalContext global;
  double sink = 0;
  const double ours = TUtils::Testing::bestSeconds([&] {
    for (const Point3& p : uv) {
      rc.rayresult.wpoint = TUtils::Vector(p.x, p.y, 0);
      TUtils::TeskShadeContext sc(rc, &global, 0);
      sc.uvw = p;
      bake->Shade(sc);
      sink += sc.out.c.b;
    }
  });
  const Mesh& mesh = static_cast<TriObject*>(node->object)->mesh;
  const double theirs = TUtils::Testing::bestSeconds([&] {
    for (int i = 0; i < scannedPoints; i++) sink += scan(mesh, uv[size_t(i)].x, uv[size_t(i)].y);
  });
  const double oursNs = ours / points * 1e9, theirsNs = theirs / scannedPoints * 1e9;
  std::printf("%-52s %8.1f ns   %-34s %9.1f ns   ratio %.4f\n", "TeskVectorDisplBake Shade, 32768 target faces",
              oursNs, "brute-force scan of the uv faces", theirsNs, oursNs / theirsNs);
  bake->DeleteMe();
  return sink == 12345.678 ? 2 : 0;
}
