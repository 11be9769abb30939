// bench_smoothedprep [mesh.obj]: the prepared subdivision mesh of a mesh (the
// bunny by default) - vertices, faces, edges and manifold flags, edge levels
// and every face's corner rings - beside OpenSubdiv's level-0 topology build
// of the same faces, best of five each, as a ratio; and the prepared mesh's
// bytes per face beside the framework's estimate of the same arrays.
#include "geometry/smoothedmesh/MeshMemory.h"
#include "geometry/smoothedmesh/PreparedMesh.h"
#include "geometry/smoothedmesh/RingCollector.h"
#include "geometry/smoothedmesh/tests/ObjMeshProvider.h"
#include "platform/testing/BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using namespace TUtils;
using TUtils::Testing::bestSeconds;

namespace {

// Prepares the mesh, its edge levels and the rings of every smoothed face.
size_t prepare(const MeshInfoProvider& source, SubdivMesh& mesh) {
  const TraceTransform identity(Matrix::identity(), TracePoint());
  SubdivMeshBuilder{&source, &source, identity, identity, 0, nullptr, "bench"}.build(mesh);
  const std::vector<int> levels =
      mesh.computeEdgeLevels(TraceTransform(Matrix::identity(), TracePoint(mesh.origin)), nullptr, 0, 0.01f, 256);
  const TriMeshInfoProvider self(mesh);
  size_t entries = levels.size();
  CornerRing rings[4];
  int gaps[4];
  auto collect = [&](int index, int corners) {
    for (CornerRing& r : rings) r.setCount(0);
    if (RingCollector(mesh, self, nullptr, index, corners).collect(rings, gaps))
      for (int k = 0; k < corners; k++) entries += size_t(rings[k].count());
  };
  for (int f = 0; f < mesh.numFaces; f++) {
    const SubdivMeshFace& face = mesh.faces[size_t(f)];
    bool quad = false;
    for (int k = 0; k < 3; k++) quad = quad || !mesh.edges[size_t(face.e[k])].visible;
    if (!quad) collect(f, 3);
  }
  for (int e = 0; e < mesh.numEdges; e++)
    if (!mesh.edges[size_t(e)].visible) collect(e, 4);
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj";
  ObjMesh obj;
  std::string error;
  if (!readObjMesh(path, obj, error)) {
    std::fprintf(stderr, "bench_smoothedprep: %s\n", error.c_str());
    return 1;
  }
  const ObjMeshProvider source(obj.vertices, obj.faces);
  size_t entries = 0;
  const double ours = bestSeconds([&] {
    SubdivMesh mesh;
    entries = prepare(source, mesh);
  });
  int osdEdges = 0;
  const double osd = bestSeconds([&] { osdEdges = osdTopology(int(obj.vertices.size()), obj.faces)->GetLevel(0).GetNumEdges(); });

  SubdivMesh mesh;
  prepare(source, mesh);
  const size_t faces = size_t(std::max(1, mesh.numFaces));
  const size_t bytes = mesh.vertices.size() * sizeof(Vector) + mesh.faces.size() * sizeof(SubdivMeshFace) +
                       mesh.edges.size() * sizeof(SubdivMeshEdge) +
                       (mesh.keptToSource.size() + mesh.sourceToKept.size()) * sizeof(int) +
                       size_t(mesh.vertexFlags.byteSize());
  PreparedMesh estimate;
  estimate.numFaces = mesh.numFaces;
  estimate.numVertices = mesh.numVertices;
  estimate.vertices = mesh.vertices.data();
  estimate.faceArray12a = mesh.faces.data();   // corner vertices
  estimate.faceArray12b = mesh.faces.data();   // side edges
  estimate.faceArray4a = mesh.keptToSource.data();
  estimate.edges = mesh.edges.data();
  estimate.numEdges = mesh.numEdges;
  std::printf("%s: %d vertices, %d faces, %d edges (OpenSubdiv %d), %zu ring entries and levels\n", path.c_str(),
              mesh.numVertices, mesh.numFaces, mesh.numEdges, osdEdges, entries);
  std::printf("prepared mesh + edge levels + rings: %.4f s, OpenSubdiv topology: %.4f s, ratio %.2fx (ours / OpenSubdiv)\n",
              ours, osd, ours / osd);
  std::printf("prepared mesh: %.1f bytes per face, estimate %.1f bytes per face, ratio %.2fx\n",
              double(bytes) / double(faces), double(estimateMeshMemory(estimate)) / double(faces),
              double(bytes) / double(estimateMeshMemory(estimate)));
  return 0;
}
