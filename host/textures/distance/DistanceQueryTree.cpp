/*
 * Collects triangles in world space and finds the one nearest a point, with its distance and the
 * side the point falls on. Whole meshes and single triangles go into the same tree, and build must
 * run after the last addition and before nearest. The search compares squared distances; the root
 * is taken once at the end, and the side then comes from the found face's normal.
 */
#include "host/textures/distance/DistanceQueryTree.h"

#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/Mesh.h"

#include <cmath>

namespace TeskDistance {

namespace {

constexpr float kNormalFloor = 1e-12f;

}  // namespace

DistanceQueryTree::DistanceQueryTree(int buildRecords) : buildRecords(buildRecords) {}

void DistanceQueryTree::reset() { tree.rewind(); }

int DistanceQueryTree::addMesh(const Mesh& mesh, const Matrix3& objToWorld) {
  const int nv = mesh.getNumVerts();
  for (int i = 0; i < mesh.getNumFaces(); i++) {
    const Face& f = mesh.faces[size_t(i)];
    if (f.v[0] >= DWORD(nv) || f.v[1] >= DWORD(nv) || f.v[2] >= DWORD(nv)) continue;
    TeskRaycast::SimpleStaticTriangle t;
    t.id = i + 1;
    for (int k = 0; k < 3; k++) {
      const Point3 w = mesh.verts[f.v[k]] * objToWorld;
      t.p[3 * k] = w.x, t.p[3 * k + 1] = w.y, t.p[3 * k + 2] = w.z;
    }
    tree.addTriangle(t);
  }
  return tree.getTriangleCount();
}

bool DistanceQueryTree::addTriangle(const Point3& a, const Point3& b, const Point3& c) {
  TeskRaycast::SimpleStaticTriangle t;
  const Point3* corners[3] = {&a, &b, &c};
  for (int k = 0; k < 3; k++) t.p[3 * k] = corners[k]->x, t.p[3 * k + 1] = corners[k]->y, t.p[3 * k + 2] = corners[k]->z;
  return tree.addTriangle(t) != nullptr;
}

void DistanceQueryTree::build() { tree.build(nullptr, nullptr, buildRecords, 1); }

NearestSurface DistanceQueryTree::nearest(const TUtils::Vector& p, float radius) const {
  NearestSurface out;
  // Set before the search, so a miss returns the radius itself with found false and Side::none.
  out.distance = radius;
  TeskEnvFog::GizmoTree::Query q;
  q.start(p, radius * radius, tree.getRootBox(), toleranceExponent);
  if (tree.traverseNode(tree.getRoot(), q) != 1 || !q.nearestTriangle) return out;
  out.found = true;
  out.distance = std::sqrt(q.bestSqr);
  // The side: behind the face (or on it) is inside.
  const TeskRaycast::SimpleStaticTriangle& t = *q.nearestTriangle;
  const TUtils::Vector a = t.vertex(0);
  TUtils::Vector n = TeskRaycast::triangleNormal(t.vertex(1) - a, t.vertex(2) - a);
  const float len = n.length();
  // Only the sign of the dot product decides the side, so a normal too short to divide by can stay
  // unscaled.
  if (len > kNormalFloor) n = n / len;
  const TUtils::Vector w = p - q.nearestPoint;
  const float dot = float(double(n.x) * w.x + double(n.y) * w.y + double(n.z) * w.z);
  // With n = (0, 0, 1) and w = (0, 0, -2) the dot product is -2, which gives inside.
  out.side = dot > 0 ? Side::outside : Side::inside;
  return out;
}

}  // namespace TeskDistance
