// The distance map's world-space triangle set and its nearest-surface
// query, on the fog gizmos' triangle tree (volumes/envfog/GizmoTree.h).
// A gathering empties the set (keeping its blocks), adds the listed meshes
// through their object-to-world transforms and the particles' tetrahedra;
// faces whose area vector is not finite or shorter than 1e-12 are never
// stored. The tree is then built once (in the calling thread, silently)
// and asked for the nearest face to a point within a radius; the point is
// inside when it lies behind that face (the corner order gives the face's
// orientation; a point on the face counts as inside).
//
// Ownership: the set owns its faces and the tree. Threads: reset, adding
// and build on one thread (the map's build under its lock); afterwards any
// number of threads query at once, each with its own record, without
// locking or allocating.
#pragma once
#include "volumes/envfog/GizmoTree.h"

class Mesh;
class Matrix3;
class Point3;

namespace TeskDistance {

enum class Side { none, inside, outside };

struct NearestSurface {
  float distance = 0;  // to the nearest face within the radius, else the radius
  Side side = Side::none;
  bool found = false;
};

class DistanceQueryTree {
public:
  // The query's tolerance: the power-of-two exponent of 1e-6.
  static constexpr int toleranceExponent = -19;
  static constexpr double degenerateArea = 1e-12;

  // buildRecords: the traversal records the build makes (the processor count).
  explicit DistanceQueryTree(int buildRecords);

  // Empties the face, node and leaf lists for a new gathering; their blocks stay.
  void reset();
  // The mesh's faces through `objToWorld`, face i with the identifier i + 1;
  // a face with a vertex index outside the mesh is skipped like a
  // degenerate one. Answers the number of stored faces.
  int addMesh(const Mesh& mesh, const Matrix3& objToWorld);
  // One face with the corners a, b, c; false when it was not stored.
  bool addTriangle(const Point3& a, const Point3& b, const Point3& c);
  void build();

  bool hasRoot() const { return tree.getRoot() != nullptr; }
  int faceCount() { return tree.getTriangleCount(); }
  // The squared distance from p to the faces' bounding box (about 1e40,
  // beyond any radius, with no faces).
  float boxDistanceSqr(const TUtils::Vector& p) const { return tree.getRootBox().distanceSqr(p); }
  // The nearest face to p within `radius` and p's side of it.
  NearestSurface nearest(const TUtils::Vector& p, float radius) const;

private:
  TeskEnvFog::GizmoTree tree;
  int buildRecords;
};

}  // namespace TeskDistance
