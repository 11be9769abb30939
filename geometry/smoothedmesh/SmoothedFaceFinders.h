// The visitors a static smoothed face hands its patch's grid to: the limit
// normals into the face, the grid points into a box, one StaticTriangle per
// grid triangle into the face's list (or the ray server's static triangles).
// They hold only pointers; each lives on the caller's stack for one
// traversal on the face's thread.
#pragma once
#include "framework/StaticTriangle.h"
#include "geometry/smoothedmesh/GridCallbacks.h"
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
    if (!normal) return;
    const double len = std::sqrt(double(normal->x) * normal->x + double(normal->y) * normal->y +
                                 double(normal->z) * normal->z);
    face->normals[size_t(i)] =
        len < storedNormalMinLength ? *normal
                                    : Vector(float(normal->x / len), float(normal->y / len), float(normal->z / len));
  }
  SmoothedFace* face;
};

struct StaticBBoxFinder final : VertexCallback {
  StaticBBoxFinder(SmoothedFace* face, StaticBox& box) : face(face), box(box) {}
  void visitPair(VectorPair*, VectorPair*, VectorPair*, VectorPair*, Vector*, int) override {}
  void visit(Vector* point, Vector*, Vector*, Vector*, Vector*, int) override { box.addPoint(*point); }
  SmoothedFace* face;
  StaticBox& box;
};

struct GeometryFinder final : TriangleCallback {
  GeometryFinder(SmoothedFace* face, RayServerInterface* rayServer) : face(face), rayServer(rayServer) {}
  void visitPair(VectorPair**, int) override {}
  void visit(Vector* corners[3], int t) override {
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
