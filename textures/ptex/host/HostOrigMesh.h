// The mesh descriptions of the host Ptex map, over the meshes of the scene
// node it textures (namespace hostptex, beside the renderer's classes of the
// same names in textures/ptex/OrigMesh.h): OrigTriMesh over the node's
// triangle mesh (one Ptex face per triangle) and OrigPolyMesh over its
// polygon mesh and the triangle mesh made from it (one Ptex face per
// quadrilateral, n for every other n-sided polygon). The renderer hits the
// triangle mesh, so a hit's face index is a host triangle.
//
// FindMeshGeometry walks the map's dependents for the first scene node whose
// evaluated object converts to both a polygon and a triangle object, and
// keeps both meshes (and the converted objects it made, which it owns).
//
// The meshes belong to the scene (or to the finder); a description reads
// them and must not outlive them. Threads: built and prepared on the
// opening thread, then read-only on the render threads.
#pragma once
#include "platform/host/sdk/DependentEnumProc.h"
#include "platform/host/sdk/HostTypes.h"
#include "textures/ptex/OrigMeshInterface.h"

#include <vector>

class Mesh;
class MNMesh;
class Object;

namespace hostptex {

class OrigTriMesh : public TUtils::OrigMeshInterface {
public:
  explicit OrigTriMesh(const Mesh* mesh) : mesh(mesh) {}
  int faceOfTriangle(int tri) const override { return tri; }
  void prepare(int reverse) override;
  TUtils::Vector faceCenter(int face) const override;
  int firstPtexFace(int face) const override { return face; }
  int faceDegree(int) const override { return 3; }
  TUtils::Vector cornerPosition(int face, int corner) const override;
  int cornerVertex(int face, int corner) const override;
  int triangleVertex(int tri, int corner) const override;

  const Mesh* mesh;
};

class OrigPolyMesh : public TUtils::OrigMeshInterface {
public:
  OrigPolyMesh(const Mesh* mesh, const MNMesh* polygons) : mesh(mesh), polygons(polygons) {}
  int faceOfTriangle(int tri) const override { return triangleToFace[size_t(tri)]; }
  // Builds the tables. A triangle mesh with fewer triangles than the
  // polygons need (the sum of degree - 2) is cut to its triangle count:
  // shortMesh tells the owner, who renders white.
  void prepare(int reverse) override;
  TUtils::Vector faceCenter(int face) const override;
  int firstPtexFace(int face) const override { return firstPtexFaceIds[size_t(face)]; }
  int faceDegree(int face) const override;
  TUtils::Vector cornerPosition(int face, int corner) const override;
  int cornerVertex(int face, int corner) const override;
  int triangleVertex(int tri, int corner) const override;

  const Mesh* mesh;
  const MNMesh* polygons;
  std::vector<TUtils::Vector> faceCenters;
  std::vector<int> firstPtexFaceIds;
  std::vector<int> triangleToFace;
  bool shortMesh = false;  // fewer triangles than the polygons need
};

// The dependents' walk of the map's mesh lookup.
class FindMeshGeometry : public DependentEnumProc {
public:
  explicit FindMeshGeometry(TimeValue t) : time(t) {}
  ~FindMeshGeometry() override;
  FindMeshGeometry(const FindMeshGeometry&) = delete;
  FindMeshGeometry& operator=(const FindMeshGeometry&) = delete;
  int proc(ReferenceMaker* rmaker) override;
  // Hands the converted objects to the caller, who deletes them.
  std::vector<Object*> takeMade();

  TimeValue time;
  MNMesh* polyMesh = nullptr;
  Mesh* triMesh = nullptr;

private:
  std::vector<Object*> made;  // conversions that are not the node's own object
};

}  // namespace hostptex
