// The triangles of a sphere light as the real-time engine reads them: per
// triangle its unit face normal, the uvw face (0, 1, 2) over three fixed
// uvw vertices and a normal face naming the triangle's own normal three
// times. Made by the light's addGeometry, deleted by removeGeometry.
#pragma once
#include "geometry/staticmesh/MeshInfo.h"

#include <vector>

namespace TUtils {

class SphereLightMesh : public MeshInfoBase {
public:
  // `segments` of the tessellation; room for `records` records, of which
  // `faces` triangles are expected and `normals` normals.
  SphereLightMesh(int segments, int records, int faces, int normals);

  // Stores a triangle's face normal and faces; false when the mesh is full.
  bool appendTriangle(const Vector corners[3]);

  int getNumVertices() override { return int(vertices.size()); }
  int getNumFaces() override { return int(faceNormals.size()); }
  int getNumNormals() override { return int(faceNormals.size()); }
  Vector* getVertices() override { return vertices.data(); }
  Vector* getNormals() override { return faceNormals.data(); }
  int* getFaces() override { return uvwFaces.data(); }
  int* getFaceNormals() override { return normalFaces.data(); }
  int getNumMapChannels() override { return 0; }
  MapChannel* getMapChannel(int) override { return nullptr; }
  void makeFaceNormals() override {}

  const int segments;
  const int records;
  int firstCount;  // the triangles the engine takes (lowered for each one the ray server refused)
  const int normalCount;

private:
  std::vector<Vector> vertices;     // the three fixed uvw vertices
  std::vector<Vector> faceNormals;  // one per triangle
  std::vector<int> uvwFaces;        // 0, 1, 2 per triangle
  std::vector<int> normalFaces;     // t, t, t per triangle t
};

}  // namespace TUtils
