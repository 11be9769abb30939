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

  int numFaces() const { return int(faces.size() / 3); }
};

// Reads `path`; false with a message naming the file and line in `error`.
bool readObjMesh(const std::string& path, ObjMesh& mesh, std::string& error);

}  // namespace TUtils
