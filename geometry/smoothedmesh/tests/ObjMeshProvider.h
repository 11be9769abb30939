// An OBJ mesh (platform/meshio) as a mesh provider of the subdivision code,
// every side visible, and OpenSubdiv's level-0 topology of the same faces:
// the independent yardstick of the tests and the benchmark.
#pragma once
#include "geometry/smoothedmesh/MeshInfoProvider.h"
#include "platform/meshio/ObjMesh.h"

#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <memory>
#include <vector>

namespace TUtils {

class ObjMeshProvider final : public MeshInfoProvider {
public:
  ObjMeshProvider(const std::vector<Vector>& vertices, const std::vector<int>& faces)
      : vertices(vertices), faces(faces) {}
  int getNumVertices() const override { return int(vertices.size()); }
  Vector getVertex(int i) const override { return vertices[size_t(i)]; }
  int getNumFaces() const override { return int(faces.size() / 3); }
  int getFaceVertex(int face, int corner) const override { return faces[size_t(3 * face + corner)]; }
  int isEdgeVisible(int, int) const override { return 1; }

private:
  const std::vector<Vector>& vertices;
  const std::vector<int>& faces;
};

// OpenSubdiv's Loop topology of the triangles (three indices each).
inline std::unique_ptr<OpenSubdiv::Far::TopologyRefiner> osdTopology(int numVertices, const std::vector<int>& faces) {
  using namespace OpenSubdiv;
  const int numFaces = int(faces.size() / 3);
  std::vector<int> perFace(size_t(numFaces), 3);
  Far::TopologyDescriptor desc;
  desc.numVertices = numVertices;
  desc.numFaces = numFaces;
  desc.numVertsPerFace = perFace.data();
  desc.vertIndicesPerFace = faces.data();
  Sdc::Options options;
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
  using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
  return std::unique_ptr<Far::TopologyRefiner>(Factory::Create(desc, Factory::Options(Sdc::SCHEME_LOOP, options)));
}

}  // namespace TUtils
