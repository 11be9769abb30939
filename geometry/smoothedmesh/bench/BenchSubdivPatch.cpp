// bench_subdivpatch: grid points per second of the subdivision patches on one
// thread (limit positions, tangents and normals: subdivide and
// computeDerivatives of every face) for triangle patches over the icosahedron
// and quad patches over the cube of six quads, levels 3 to 8, static and
// two-sample, beside OpenSubdiv's uniform refinement plus limit evaluation
// (positions and both tangents) of the same faces to the same level (Loop for
// the triangles, Catmark for the quads), measured in the same run.
#include "geometry/smoothedmesh/tests/OsdLimit.h"
#include "geometry/smoothedmesh/tests/PatchTestKit.h"

#include <chrono>
#include <cstdio>

using namespace TUtils;

namespace {

template <class F>
double bestSeconds(F&& run) {
  double best = 1e30;
  for (int i = 0; i < 3; i++) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

template <class T>
long tessellate(const SubdivMesh& mesh, const std::vector<std::unique_ptr<FaceRings>>& faces,
                const std::vector<int>& vertexLevels, const std::vector<Vector>& second) {
  const TriMeshInfoProvider source(mesh);
  long points = 0;
  for (const auto& f : faces) {
    std::unique_ptr<SubdivPatchInterface> patch;
    if (f->N == 4)
      patch = makeQuadPatch<T>(source, *f, vertexLevels.data(), second.data(), &mesh.vertexFlags);
    else
      patch = makeTriPatch<T>(source, *f, vertexLevels.data(), second.data(), &mesh.vertexFlags);
    patch->subdivide();
    patch->computeDerivatives();
    const int size = f->N == 4 ? quadPointCount(f->sideLevels[0]) : triPointCount(f->sideLevels[0]);
    points += size;
  }
  return points;
}

void run(const char* name, const PatchMesh& m, bool quads) {
  SubdivMesh mesh;
  preparePatchMesh(mesh, m);
  const TriMeshInfoProvider source(mesh);
  std::vector<Vector> second(mesh.vertices);
  for (Vector& v : second) v = v + Vector(0.1f, 0.2f, 0.3f);
  for (int L = 3; L <= 8; L++) {
    const std::vector<int> levels(size_t(mesh.numEdges), L);
    const std::vector<int> vertexLevels = vertexLevelsOf(mesh, levels);
    std::vector<std::unique_ptr<FaceRings>> faces;
    std::vector<int> corners;
    for (const SmoothedFaceRef& f : smoothedFaces(mesh)) {
      faces.push_back(std::make_unique<FaceRings>(mesh, source, f, levels));
      if (quads) corners.insert(corners.end(), faces.back()->cornerVertex, faces.back()->cornerVertex + 4);
    }
    if (!quads)
      for (const SubdivMeshFace& f : mesh.faces) corners.insert(corners.end(), {f.v[0], f.v[1], f.v[2]});
    long points = 0, osdPoints = 0;
    const double still = bestSeconds([&] { points = tessellate<Vector>(mesh, faces, vertexLevels, second); });
    const double moving = bestSeconds([&] { tessellate<VectorPair>(mesh, faces, vertexLevels, second); });
    const double osd = bestSeconds([&] {
      const OsdLimit limit(mesh.vertices, corners, quads ? 4 : 3, L);
      osdPoints = long(limit.position.size());
    });
    const double ours = points / still, pair = points / moving, yard = osdPoints / osd;
    std::printf("%s L=%d: Vector %.2f Mpoints/s (%.2fx OpenSubdiv), VectorPair %.2f Mpoints/s (%.2fx), "
                "OpenSubdiv %s %.2f Mpoints/s\n",
                name, L, ours * 1e-6, ours / yard, pair * 1e-6, pair / yard, quads ? "Catmark" : "Loop", yard * 1e-6);
  }
}

}  // namespace

int main() {
  std::printf("bench_subdivpatch: grid points per second, one thread (ratio: ours / OpenSubdiv's vertices per second)\n");
  run("triangle patches, icosahedron", icosahedron(), false);
  run("quad patches, cube", cube(true), true);
  return 0;
}
