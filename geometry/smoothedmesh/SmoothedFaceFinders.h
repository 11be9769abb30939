// The visitors a smoothed face hands its patch's grid to: the limit normals
// and undisplaced points into the face, the displacement of the grid, the
// uvw of a map channel, the grid points into the face's box, and one
// triangle per grid triangle into the face's list (or the ray server's
// triangles). A static face's patch visits Vectors (one sample), a moving
// face's VectorPairs (the segment's two ends); each visitor serves both, and
// the arrays of a moving face keep the end sample after the start one.
// They hold only pointers; each lives on the caller's stack for one
// traversal on the face's thread.
#pragma once
#include "framework/MovingTriangle.h"
#include "framework/MovingVertexData.h"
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

inline Vector storedNormal(const Vector& n) {
  const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
  return len < storedNormalMinLength ? n : Vector(float(n.x / len), float(n.y / len), float(n.z / len));
}

struct NormalFinder final : VertexCallback {
  explicit NormalFinder(SmoothedFaceGrid* face) : face(face) {}
  void visitPair(VectorPair*, VectorPair*, VectorPair*, VectorPair* normal, Vector*, int i) override {
    if (!normal || face->isClipped(i)) return;
    face->normals[size_t(i)] = storedNormal(normal->a);
    face->normals[size_t(face->gridPointCount() + i)] = storedNormal(normal->b);
  }
  void visit(Vector*, Vector*, Vector*, Vector* normal, Vector*, int i) override {
    if (!normal || face->isClipped(i)) return;
    face->normals[size_t(i)] = storedNormal(*normal);
  }
  SmoothedFaceGrid* face;
};

struct OriginalPointsFinder final : VertexCallback {
  explicit OriginalPointsFinder(SmoothedFaceGrid* face) : face(face) {}
  void visitPair(VectorPair* point, VectorPair*, VectorPair*, VectorPair*, Vector*, int i) override {
    if (face->isClipped(i)) return;
    face->originalPoints[size_t(i)] = point->a;
    face->originalPoints[size_t(face->gridPointCount() + i)] = point->b;
  }
  void visit(Vector* point, Vector*, Vector*, Vector*, Vector*, int i) override {
    if (!face->isClipped(i)) face->originalPoints[size_t(i)] = *point;
  }
  SmoothedFaceGrid* face;
};

// Moves every grid point by the displacement of its place on the mesh: the
// first two components along the edges of its grid triangle, the third
// along its limit normal; marks the points whose third component falls
// below the water level. The displacement is read once per point and moves
// both ends of a moving face, each in its own frame.
struct DisplacementFinder final : VertexCallback {
  DisplacementFinder(SmoothedFaceGrid* face, int threadIndex) : face(face), threadIndex(threadIndex) {}
  void visitPair(VectorPair* point, VectorPair*, VectorPair*, VectorPair*, Vector* uvw, int i) override {
    Vector d;
    int c[3];
    if (!displacementAt(uvw, i, d, c)) return;
    const size_t P = size_t(face->gridPointCount());
    point->a = moved(point->a, face->originalPoints.get(), face->normals.get(), c, i, d);
    point->b = moved(point->b, face->originalPoints.get() + P, face->normals.get() + P, c, i, d);
  }
  void visit(Vector* point, Vector*, Vector*, Vector*, Vector* uvw, int i) override {
    Vector d;
    int c[3];
    if (displacementAt(uvw, i, d, c)) *point = moved(*point, face->originalPoints.get(), face->normals.get(), c, i, d);
  }

  // The displacement at grid point i (face position uvw) and the corners of
  // its grid triangle; false without a displacement.
  bool displacementAt(const Vector* uvw, int i, Vector& d, int c[3]) const {
    if (!face->displacement || !uvw) return false;
    int t;
    float w[3];
    if (face->isQuad)
      quadLocate(face->level, *uvw, t, w);
    else
      triLocate(face->level, *uvw, t, w);
    face->gridTriangleCorners(t, c);
    const FaceHitMapping at = face->mapToMesh(*uvw);
    const int source = face->mesh->keptToSource[size_t(at.keptFace)];
    d = face->displacement->getDisplacement(threadIndex, source, at.bary, 0, face->self, source, &at.bary);
    if (face->mesh->flipNormals) d = d * -1.0f;
    if (face->hasWaterLevel && d.z < face->displacement->getWaterLevel(threadIndex)) face->clippedVertices.set(i);
    return true;
  }
  static Vector moved(const Vector& p, const Vector* o, const Vector* n, const int c[3], int i, const Vector& d) {
    const Vector e1 = o[c[1]] - o[c[0]], e2 = o[c[2]] - o[c[0]];
    return p + e1 * d.x + e2 * d.y + n[size_t(i)] * d.z;
  }
  SmoothedFaceGrid* face;
  int threadIndex;
};

// Stores one map channel's uvw and its derivative by position at every grid
// point of a channel patch (each point pairs the uvw with the position).
// Clipped points are stored too: a displacement evaluated at a point next to
// one reads the uvw there.
struct UVWFinder final : VertexCallback {
  UVWFinder(SmoothedFaceGrid* face, int channel) : face(face), channel(channel) {}
  void visit(Vector*, Vector*, Vector*, Vector*, Vector*, int) override {}
  void visitPair(VectorPair* point, VectorPair* t1, VectorPair* t2, VectorPair*, Vector*, int i) override {
    GridUVW& g = face->channels->grids[size_t(channel)][size_t(i)];
    g.uvw = point->a;
    if (!t1 || !t2 || !computeEdgeMapping(t1->b, t2->b, t1->a, t2->a, g.uvwDerivative))
      g.uvwDerivative = Matrix(0.0f);
  }
  SmoothedFaceGrid* face;
  int channel;
};

// The unclipped grid points (relative to the mesh's origin) into a box.
struct StaticBBoxFinder final : VertexCallback {
  StaticBBoxFinder(SmoothedFaceGrid* face, StaticBox& box) : face(face), box(box) {}
  void visitPair(VectorPair*, VectorPair*, VectorPair*, VectorPair*, Vector*, int) override {}
  void visit(Vector* point, Vector*, Vector*, Vector*, Vector*, int i) override {
    if (!face->isClipped(i)) box.addPoint(*point);
  }
  SmoothedFaceGrid* face;
  StaticBox& box;
};

// The unclipped grid points moving linearly from their start to their end
// over the face's segment into a moving box (relative to the mesh's origin).
struct MovingBBoxFinder final : VertexCallback {
  MovingBBoxFinder(SmoothedFaceGrid* face, MovingBox& box) : face(face), box(box) {}
  void visitPair(VectorPair* point, VectorPair*, VectorPair*, VectorPair*, Vector*, int i) override {
    if (face->isClipped(i)) return;
    const float dt = face->timeEnd - face->timeStart;
    const Vector v = dt > 0 ? (point->b - point->a) / dt : Vector(0, 0, 0);
    box.addMovingPoint(point->a, v, face->timeStart);
  }
  void visit(Vector*, Vector*, Vector*, Vector*, Vector*, int) override {}
  SmoothedFaceGrid* face;
  MovingBox& box;
};

// One triangle per unclipped grid triangle, its corners placed at the mesh's
// origin: a StaticTriangle (one sample) or a MovingTriangle over the face's
// segment, on the face's list, or the ray server's own with static
// subdivision.
struct GeometryFinder final : TriangleCallback {
  GeometryFinder(SmoothedFaceGrid* face, RayServerInterface* rayServer) : face(face), rayServer(rayServer) {}
  void visitPair(VectorPair* corners[3], int t) override {
    if (face->isTriangleClipped(t)) return;
    const int id = face->firstTriangleId + t;
    const Vector& o = face->mesh->origin;
    const Vector p0[3] = {corners[0]->a + o, corners[1]->a + o, corners[2]->a + o};
    const Vector p1[3] = {corners[0]->b + o, corners[1]->b + o, corners[2]->b + o};
    if (face->mesh->staticSubdiv && rayServer) {
      float v0[9], v1[9];
      for (int k = 0; k < 3; k++)
        for (int a = 0; a < 3; a++) {
          v0[3 * k + a] = p0[k][a];
          v1[3 * k + a] = p1[k][a];
        }
      rayServer->addMovingTriangle(face->self, id, v0, v1, face->timeStart, face->timeEnd);
    } else {
      MovingTriangle& m = *face->triangles.addMovingTriangle(face->self, id);
      MovingVertexData::initLinear(m, p0, p1, face->timeStart, face->timeEnd);
      // A triangle is there for [t0, t1); the shutter's close belongs to
      // the last segment.
      if (face->timeEnd >= 1.0f) m.t1 = std::nextafter(m.t1, 2.0f);
    }
    face->triangleCount++;
  }
  void visit(Vector* corners[3], int t) override {
    if (face->isTriangleClipped(t)) return;
    const int id = face->firstTriangleId + t;
    const Vector& o = face->mesh->origin;
    const Vector a = *corners[0] + o, b = *corners[1] + o, c = *corners[2] + o;
    if (face->mesh->staticSubdiv && rayServer) {
      const float v[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
      rayServer->addStaticTriangle(face->self, id, v);
    } else {
      face->triangles.addStaticTriangle(face->self, id)->setVertices(a, b, c);
    }
    face->triangleCount++;
  }
  SmoothedFaceGrid* face;
  RayServerInterface* rayServer;
};

}  // namespace TUtils
