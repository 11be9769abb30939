// A Wavefront OBJ reader for meshes the tests, benchmarks and the stand-in
// renderer use: positions, texture coordinates, normals and faces (polygons
// become triangle fans). Every index is checked against what the file has.
#pragma once
#include "framework/base/Vector.h"

#include <string>
#include <vector>

namespace TUtils {

struct ObjMesh {
  std::vector<Vector> vertices;
  std::vector<Vector> uvs;      // u, v, w (w is 0 unless the file gives it)
  std::vector<Vector> normals;
  // Three indices per triangle. uvFaces and normalFaces are empty when a face
  // of the file lacks them, else parallel to faces.
  std::vector<int> faces;
  std::vector<int> uvFaces;
  std::vector<int> normalFaces;
  // The file's polygons before the fans: their vertex indices, polygon after
  // polygon, and the corner count of each. Polygon p's degree - 2 triangles
  // come in `faces` in polygon order.
  std::vector<int> polygonVertices;
  std::vector<int> polygonDegrees;
  // Per triangle three bits (bit k: side k, corner k to k + 1, is an edge of
  // the file's polygon; a fan's diagonals are hidden), ten triangles an int:
  // a mesh's edge_visibility.
  std::vector<int> edgeVisibility;

  int numFaces() const { return int(faces.size() / 3); }
};

// Lines longer than this are refused (no mesh writes them; an endless line
// would otherwise fill the memory).
constexpr size_t maxObjLineLength = 1 << 20;

// Reads `path`, a regular file with at least one face; false with a message
// naming the file (and the line) in `error`.
bool readObjMesh(const std::string& path, ObjMesh& mesh, std::string& error);

}  // namespace TUtils
