// What the subdivision patch tests and the benchmark share: a prepared mesh
// from vertex and face lists (with hidden sides), its smoothed faces (visible
// triangles and quads across hidden edges), per-edge levels with the vertex
// levels they imply, a patch of either point type over one face, a visitor
// that records a patch's grid, and the test meshes.
#pragma once
#include "geometry/smoothedmesh/GridNumbering.h"
#include "geometry/smoothedmesh/RingCollector.h"
#include "geometry/smoothedmesh/SubdivMesh.h"
#include "geometry/smoothedmesh/SubdivPatch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace TUtils {

class ListMeshProvider final : public MeshInfoProvider {
public:
  // hidden: per face a mask of hidden sides (bit k: side k), or empty.
  ListMeshProvider(const std::vector<Vector>& vertices, const std::vector<int>& faces, const std::vector<int>& hidden)
      : vertices(vertices), faces(faces), hidden(hidden) {}
  int getNumVertices() const override { return int(vertices.size()); }
  Vector getVertex(int i) const override { return vertices[size_t(i)]; }
  int getNumFaces() const override { return int(faces.size() / 3); }
  int getFaceVertex(int face, int corner) const override { return faces[size_t(3 * face + corner)]; }
  int isEdgeVisible(int face, int side) const override {
    return hidden.empty() || !((hidden[size_t(face)] >> side) & 1);
  }

private:
  const std::vector<Vector>& vertices;
  const std::vector<int>& faces;
  const std::vector<int>& hidden;
};

struct PatchMesh {
  std::vector<Vector> vertices;
  std::vector<int> faces;
  std::vector<int> hidden;
};

inline void preparePatchMesh(SubdivMesh& mesh, const PatchMesh& m) {
  const ListMeshProvider source(m.vertices, m.faces, m.hidden);
  const TraceTransform identity(Matrix::identity(), TracePoint());
  SubdivMeshBuilder{&source, &source, identity, identity, 0, nullptr, "patch"}.build(mesh);
}

// A smoothed face: a triangle with three visible sides, or the quad of a hidden edge.
struct SmoothedFaceRef {
  bool quad;
  int meshIndex;
};

inline std::vector<SmoothedFaceRef> smoothedFaces(const SubdivMesh& mesh) {
  std::vector<SmoothedFaceRef> out;
  for (int f = 0; f < mesh.numFaces; f++) {
    const SubdivMeshFace& face = mesh.faces[size_t(f)];
    if (face.vis[0] > 0 && face.vis[1] > 0 && face.vis[2] > 0) out.push_back({false, f});
  }
  for (int e = 0; e < mesh.numEdges; e++)
    if (!mesh.edges[size_t(e)].visible && mesh.edges[size_t(e)].numFaces == 2) out.push_back({true, e});
  return out;
}

// The mesh edges of a face's sides in corner order (level k: the side ending at corner k).
inline void faceSideEdges(const SubdivMesh& mesh, const SmoothedFaceRef& f, int out[4]) {
  if (!f.quad) {
    for (int k = 0; k < 3; k++) out[k] = mesh.faces[size_t(f.meshIndex)].e[k];
    return;
  }
  const SubdivMeshEdge& e = mesh.edges[size_t(f.meshIndex)];
  const SubdivMeshFace& A = mesh.faces[size_t(e.face[0])];
  const SubdivMeshFace& B = mesh.faces[size_t(e.face[1])];
  const int lA = e.local[0], lB = e.local[1];
  out[0] = B.e[(lB + 2) % 3];
  out[1] = A.e[(lA + 1) % 3];
  out[2] = A.e[(lA + 2) % 3];
  out[3] = B.e[(lB + 1) % 3];
}

// Per-vertex level: the smallest level of its edges (30 without edges).
inline std::vector<int> vertexLevelsOf(const SubdivMesh& mesh, const std::vector<int>& edgeLevels) {
  std::vector<int> out(size_t(mesh.numVertices), 30);
  for (int e = 0; e < mesh.numEdges; e++) {
    const SubdivMeshEdge& E = mesh.edges[size_t(e)];
    out[size_t(E.from)] = std::min(out[size_t(E.from)], edgeLevels[size_t(e)]);
    out[size_t(E.to)] = std::min(out[size_t(E.to)], edgeLevels[size_t(e)]);
  }
  return out;
}

// The rings of one face with what a patch needs beside them.
struct FaceRings {
  CornerRing rings[4];
  int gaps[4] = {-1, -1, -1, -1};
  int sideLevels[4] = {0, 0, 0, 0};
  int cornerVertex[4] = {-1, -1, -1, -1};  // mesh vertex at patch vertex i
  int sideEdge[4] = {-1, -1, -1, -1};      // mesh edge of patch side i
  int N = 3;

  FaceRings(const SubdivMesh& mesh, const MeshInfoProvider& source, const SmoothedFaceRef& f,
            const std::vector<int>& edgeLevels) {
    N = f.quad ? 4 : 3;
    RingCollector(mesh, source, nullptr, f.meshIndex, N).collect(rings, gaps);
    int edges[4];
    faceSideEdges(mesh, f, edges);
    for (int k = 0; k < N; k++) sideLevels[k] = edgeLevels[size_t(edges[k])];
    for (int i = 0; i < N; i++) {
      const CornerRing& r = rings[(i + N - 1) % N];
      cornerVertex[i] = r.count() ? r[r.count() - 1].meshVertex : -1;
      sideEdge[i] = edges[(i + N - 1) % N];
    }
  }
};

template <class T>
std::unique_ptr<SubdivPatch<T, 3>> makeTriPatch(const MeshInfoProvider& source, const FaceRings& f,
                                               const int* vertexLevels, const Vector* second,
                                               const BitArray* mask) {
  return std::make_unique<TriSubdivPatch<T>>(source, f.sideLevels, vertexLevels, f.rings, f.gaps, second, mask);
}
template <class T>
std::unique_ptr<SubdivPatch<T, 4>> makeQuadPatch(const MeshInfoProvider& source, const FaceRings& f,
                                                const int* vertexLevels, const Vector* second,
                                                const BitArray* mask) {
  return std::make_unique<QuadSubdivPatch<T>>(source, f.sideLevels, vertexLevels, f.rings, f.gaps, second, mask);
}

// Records every grid point a patch visits (both samples; the second equals
// the first for Vector patches) and whether derivatives came.
struct GridRecorder final : VertexCallback {
  std::vector<VectorPair> points, tangent1, tangent2, normals;
  std::vector<Vector> uvw;
  bool sawNullDerivatives = false, sawDerivatives = false;

  void visitPair(VectorPair* p, VectorPair* t1, VectorPair* t2, VectorPair* n, Vector* w, int index) override {
    grow(index);
    points[size_t(index)] = *p;
    uvw[size_t(index)] = *w;
    note(t1, t2, n);
    if (n) tangent1[size_t(index)] = *t1, tangent2[size_t(index)] = *t2, normals[size_t(index)] = *n;
  }
  void visit(Vector* p, Vector* t1, Vector* t2, Vector* n, Vector* w, int index) override {
    grow(index);
    points[size_t(index)] = {*p, *p};
    uvw[size_t(index)] = *w;
    note(t1, t2, n);
    if (n) tangent1[size_t(index)] = {*t1, *t1}, tangent2[size_t(index)] = {*t2, *t2}, normals[size_t(index)] = {*n, *n};
  }

private:
  void grow(int index) {
    const size_t n = size_t(index) + 1;
    if (points.size() < n) points.resize(n), tangent1.resize(n), tangent2.resize(n), normals.resize(n), uvw.resize(n);
  }
  template <class P>
  void note(P* t1, P* t2, P* n) {
    if (t1 && t2 && n)
      sawDerivatives = true;
    else if (!t1 && !t2 && !n)
      sawNullDerivatives = true;
  }
};

// Grid position (row, column) of every grid point index of a patch of `size`.
inline std::vector<GridPos> gridPositions(int size, bool quad) {
  std::vector<GridPos> out;
  for (int r = 1; r <= size; r++)
    for (int c = 1; c <= (quad ? size : r); c++) out.push_back({r, c});
  return out;
}

// Test meshes.
inline PatchMesh icosahedron() {
  const float t = (1.0f + std::sqrt(5.0f)) / 2;
  PatchMesh m;
  m.vertices = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  m.faces = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
             3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
  return m;
}

inline PatchMesh tetrahedron() {
  PatchMesh m;
  m.vertices = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  m.faces = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
  return m;
}

// The unit cube as 12 triangles; hiddenDiagonals hides each side's diagonal.
inline PatchMesh cube(bool hiddenDiagonals) {
  PatchMesh m;
  for (int i = 0; i < 8; i++) m.vertices.push_back(Vector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    m.faces.insert(m.faces.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    if (hiddenDiagonals) m.hidden.insert(m.hidden.end(), {4, 1});
  }
  return m;
}

// An open height field of nx x ny cells, each cell two triangles; quads hides
// the diagonals, otherDiagonal splits every cell along its other diagonal.
inline PatchMesh heightGrid(int nx, int ny, bool quads, bool otherDiagonal) {
  PatchMesh m;
  for (int y = 0; y <= ny; y++)
    for (int x = 0; x <= nx; x++) {
      const float fx = float(x) / float(nx), fy = float(y) / float(ny);
      m.vertices.push_back(Vector(fx, fy, 0.3f * std::sin(3.1f * fx + 0.4f) * std::cos(2.3f * fy - 0.2f)));
    }
  for (int y = 0; y < ny; y++)
    for (int x = 0; x < nx; x++) {
      const int a = (nx + 1) * y + x, b = a + 1, c = a + nx + 2, d = a + nx + 1;
      if (otherDiagonal)
        m.faces.insert(m.faces.end(), {b, c, d, b, d, a});
      else
        m.faces.insert(m.faces.end(), {a, b, c, a, c, d});
      if (quads) m.hidden.insert(m.hidden.end(), {4, 1});
    }
  return m;
}

// A closed sphere of rings between two poles (3, 11 and 9 vertices): vertex
// valences 3 to 9.
inline PatchMesh ringedSphere() {
  const int counts[3] = {3, 11, 9};
  const int R = 3;
  PatchMesh m;
  m.vertices.push_back(Vector(0, 0, 1));
  std::vector<std::vector<int>> rings(R);
  for (int i = 0; i < R; i++) {
    const double th = 3.14159265358979 * (i + 1) / (R + 1);
    for (int k = 0; k < counts[i]; k++) {
      const double a = 2 * 3.14159265358979 * (k + 0.5 * i) / counts[i];
      rings[size_t(i)].push_back(int(m.vertices.size()));
      m.vertices.push_back(Vector(float(std::sin(th) * std::cos(a)), float(std::sin(th) * std::sin(a)),
                                  float(std::cos(th))));
    }
  }
  const int south = int(m.vertices.size());
  m.vertices.push_back(Vector(0, 0, -1));
  auto& top = rings[0];
  for (size_t k = 0; k < top.size(); k++) m.faces.insert(m.faces.end(), {0, top[k], top[(k + 1) % top.size()]});
  for (int i = 0; i + 1 < R; i++) {
    const auto& A = rings[size_t(i)];
    const auto& B = rings[size_t(i + 1)];
    const int a = int(A.size()), b = int(B.size());
    int ta = 0, tb = 0;
    while (ta < a || tb < b) {
      const double fa = (ta + 1 + 0.5 * i) / a, fb = (tb + 1 + 0.5 * (i + 1)) / b;
      if (tb == b || (ta < a && fa < fb)) {
        m.faces.insert(m.faces.end(), {A[size_t(ta % a)], B[size_t(tb % b)], A[size_t((ta + 1) % a)]});
        ta++;
      } else {
        m.faces.insert(m.faces.end(), {A[size_t(ta % a)], B[size_t(tb % b)], B[size_t((tb + 1) % b)]});
        tb++;
      }
    }
  }
  auto& bottom = rings[size_t(R - 1)];
  for (size_t k = 0; k < bottom.size(); k++)
    m.faces.insert(m.faces.end(), {south, bottom[(k + 1) % bottom.size()], bottom[k]});
  return m;
}

}  // namespace TUtils
