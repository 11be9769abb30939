// The mesh descriptions that a texture builds from its parameter lists
// (vertices, origFaces, origFacesDegree, faces): OrigTriMesh for triangle
// Ptex files (one Ptex face per triangle, the triangles being the faces) and
// OrigPolyMesh for quad files (one Ptex face per quadrilateral, n for every
// other n-sided face, numbered consecutively).
//
// The lists are shared with the parameter values (SharedArray), so they live
// as long as the description. checkOrigMeshLists tells whether the lists
// agree; only lists that pass are read through the description (every index
// within the vertices, the degrees adding up to origFaces, degree - 2
// triangles per face adding up to faces), so no table is read beyond its end.
//
// Threads: built and prepared on the opening thread, then read-only.
#pragma once
#include "framework/base/SharedArray.h"
#include "textures/ptex/OrigMeshInterface.h"

#include <string>
#include <vector>

namespace TUtils {

class TeskPluginParameter;

// The four lists as the scene gives them.
struct OrigMeshLists {
  SharedArray<Vector> vertices;
  SharedArray<int> origFaces;
  SharedArray<int> origFacesDegree;
  SharedArray<int> faces;
};

// Empty when the lists describe one mesh; else what disagrees.
std::string checkOrigMeshLists(const OrigMeshLists& lists);

class OrigMesh : public OrigMeshInterface {
public:
  // Takes the lists (checked by checkOrigMeshLists first); the degrees
  // through readDegrees, which a triangle description does not need.
  void setLists(const OrigMeshLists& lists);
  // Keeps the degree list when the description needs one; false when it
  // needs one and there is none.
  virtual bool readDegrees(const SharedArray<int>& degrees) = 0;

  Vector cornerPosition(int face, int corner) const override { return vertices[cornerVertex(face, corner)]; }
  int triangleVertex(int tri, int corner) const override { return triangleVertices[3 * tri + corner]; }

  int vertexCount = 0;
  SharedArray<Vector> vertices;
  SharedArray<int> origFaceVertices;
  SharedArray<int> triangleVertices;
};

class OrigTriMesh : public OrigMesh {
public:
  bool readDegrees(const SharedArray<int>&) override { return true; }
  int faceOfTriangle(int tri) const override { return tri; }
  void prepare(int reverse) override { reversed = reverse; }
  Vector faceCenter(int face) const override;
  int firstPtexFace(int face) const override { return face; }
  int faceDegree(int) const override { return 3; }
  int cornerVertex(int face, int corner) const override {
    return triangleVertices[3 * face + (reversed ? (3 - corner) % 3 : corner)];
  }
};

class OrigPolyMesh : public OrigMesh {
public:
  bool readDegrees(const SharedArray<int>& degrees) override;
  int faceOfTriangle(int tri) const override { return triangleToFace[size_t(tri)]; }
  void prepare(int reverse) override;
  Vector faceCenter(int face) const override { return faceCenters[size_t(face)]; }
  int firstPtexFace(int face) const override { return firstPtexFaceIds[size_t(face)]; }
  int faceDegree(int face) const override { return faceDegrees[face]; }
  int cornerVertex(int face, int corner) const override {
    const int n = faceDegrees[face];
    return origFaceVertices[faceStart[size_t(face)] + (reversed ? (n - corner) % n : corner)];
  }

  // Made by prepare.
  std::vector<Vector> faceCenters;
  std::vector<int> faceStart;         // each face's first entry in origFaceVertices
  std::vector<int> firstPtexFaceIds;  // 4-sided faces count one Ptex face, others their degree
  std::vector<int> triangleToFace;    // degree - 2 entries per face
  SharedArray<int> faceDegrees;
};

}  // namespace TUtils
