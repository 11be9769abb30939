// The visitors a static smoothed face hands its patch's grid to: the limit
// normals into the face, the grid points into a box, one StaticTriangle per
// grid triangle into the face's list (or the ray server's static triangles).
// They hold only pointers; each lives on the caller's stack for one
// traversal on the face's thread.
#pragma once
#include "framework/StaticTriangle.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "geometry/smoothedmesh/GridCallbacks.h"
#include "geometry/smoothedmesh/GridNumbering.h"
#include "geometry/smoothedmesh/SmoothedFace.h"
#include "platform/core/TeskRayServer.h"

#include <cmath>

namespace TUtils {

// Stored grid normals shorter than this stay as they are.
constexpr double storedNormalMinLength = 1e-6;

struct NormalFinder final : VertexCallback {
  explicit NormalFinder(SmoothedFace* face) : face(face) {}
  void visitPair(VectorPair*, VectorPair*, VectorPair*, VectorPair*, Vector*, int) override {}
  void visit(Vector*, Vector*, Vector*, Vector* normal, Vector*, int i) override {
    if (!normal || face->isClipped(i)) return;
    const double len = std::sqrt(double(normal->x) * normal->x + double(normal->y) * normal->y +
                                 double(normal->z) * normal->z);
    face->normals[size_t(i)] =
        len < storedNormalMinLength ? *normal
                                    : Vector(float(normal->x / len), float(normal->y / len), float(normal->z / len));
  }
  SmoothedFace* face;
};

struct OriginalPointsFinder final : VertexCallback {
  explicit OriginalPointsFinder(SmoothedFace* face) : face(face) {}
  void visitPair(VectorPair*, VectorPair*, VectorPair*, VectorPair*, Vector*, int) override {}
  void visit(Vector* point, Vector*, Vector*, Vector*, Vector*, int i) override {
    if (!face->isClipped(i)) face->originalPoints[size_t(i)] = *point;
  }
  SmoothedFace* face;
};

// Moves every grid point by the displacement of its place on the mesh: the
// first two components along the edges of its grid triangle, the third
// along its limit normal; marks the points whose third component falls
// below the water level.
struct DisplacementFinder final : VertexCallback {
  DisplacementFinder(SmoothedFace* face, int threadIndex) : face(face), threadIndex(threadIndex) {}
  void visitPair(VectorPair*, VectorPair*, VectorPair*, VectorPair*, Vector*, int) override {}
  void visit(Vector* point, Vector*, Vector*, Vector*, Vector* uvw, int i) override {
    if (!face->displacement || !uvw) return;
    int t;
    float w[3];
    if (face->isQuad)
      quadLocate(face->level, *uvw, t, w);
    else
      triLocate(face->level, *uvw, t, w);
    int c[3];
    face->gridTriangleCorners(t, c);
    const Vector* o = face->originalPoints.get();
    const Vector e1 = o[c[1]] - o[c[0]], e2 = o[c[2]] - o[c[0]];
    const FaceHitMapping at = face->mapToMesh(*uvw);
    const int source = face->mesh->keptToSource[size_t(at.keptFace)];
    Vector d = face->displacement->getDisplacement(threadIndex, source, at.bary, 0, face, source, &at.bary);
    if (face->mesh->flipNormals) d = d * -1.0f;
    if (face->hasWaterLevel && d.z < face->displacement->getWaterLevel(threadIndex)) face->clippedVertices.set(i);
    *point = *point + e1 * d.x + e2 * d.y + face->normals[size_t(i)] * d.z;
  }
  SmoothedFace* face;
  int threadIndex;
};

// Stores one map channel's uvw and its derivative by position at every grid
// point of a channel patch (each point pairs the uvw with the position).
// Clipped points are stored too: a displacement evaluated at a point next to
// one reads the uvw there.
struct UVWFinder final : VertexCallback {
  UVWFinder(SmoothedFace* face, int channel) : face(face), channel(channel) {}
  void visit(Vector*, Vector*, Vector*, Vector*, Vector*, int) override {}
  void visitPair(VectorPair* point, VectorPair* t1, VectorPair* t2, VectorPair*, Vector*, int i) override {
    GridUVW& g = face->channels->grids[size_t(channel)][size_t(i)];
    g.uvw = point->a;
    if (!t1 || !t2 || !computeEdgeMapping(t1->b, t2->b, t1->a, t2->a, g.uvwDerivative))
      g.uvwDerivative = Matrix(0.0f);
  }
  SmoothedFace* face;
  int channel;
};

struct StaticBBoxFinder final : VertexCallback {
  StaticBBoxFinder(SmoothedFace* face, StaticBox& box) : face(face), box(box) {}
  void visitPair(VectorPair*, VectorPair*, VectorPair*, VectorPair*, Vector*, int) override {}
  void visit(Vector* point, Vector*, Vector*, Vector*, Vector*, int i) override {
    if (!face->isClipped(i)) box.addPoint(*point);
  }
  SmoothedFace* face;
  StaticBox& box;
};

struct GeometryFinder final : TriangleCallback {
  GeometryFinder(SmoothedFace* face, RayServerInterface* rayServer) : face(face), rayServer(rayServer) {}
  void visitPair(VectorPair**, int) override {}
  void visit(Vector* corners[3], int t) override {
    if (face->isTriangleClipped(t)) return;
    const int id = face->firstTriangleId + t;
    const Vector& o = face->mesh->origin;
    const Vector a = *corners[0] + o, b = *corners[1] + o, c = *corners[2] + o;
    if (face->mesh->staticSubdiv && rayServer) {
      const float v[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
      rayServer->addStaticTriangle(face, id, v);
    } else {
      face->triangles.addStaticTriangle(face, id)->setVertices(a, b, c);
    }
    face->triangleCount++;
  }
  SmoothedFace* face;
  RayServerInterface* rayServer;
};

}  // namespace TUtils
