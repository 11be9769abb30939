// One collected mesh node of a bake (ShObject): the node's render index
// (its sort and search key), its `nodeID` user attribute (-1 without one),
// its instance name, the mesh in world space (vertices, unit normals, per
// face three vertex and three normal indices), the vertex normals (each the
// normalised sum of its face corners' normals), and per point (vertex, or
// mesh normal with `per_normal`) a done flag and the transfer arrays:
// occlusion P*K floats, and for the interreflected modes the interreflected,
// previous-bounce and current-bounce arrays of P*K*3 floats, and, when the
// budget allows, a hit record per point and direction. Point-major:
// point p, coefficient k, channel c at (p*K + k)*3 + c (occlusion p*K + k).
//
// Ownership: the exporter's table of the frame holds it; the name is the
// node's own text. Threads: built on the render's thread; during a face pass
// the geometry and previous-bounce arrays are read by every thread, and a
// point's values are written only by the thread that set its done flag.
//
// Refinement (adaptive_on): the faces across which the first occlusion
// coefficient changes by more than a threshold are cut in four, their
// unsplit neighbours in two, new points added at the edge midpoints (one
// shared by two faces whose normals there agree), level after level; each
// cut recorded in the forest, whose leaves name the object's points (the
// vertex or normal indices, as the bake chose them). The mesh's faces are
// rewritten in place: face f stays the first child of its cut.
#pragma once
#include "framework/base/Vector.h"
#include "sh/QuadForest.h"

#include <cstdint>
#include <vector>

namespace TUtils {

// The first hit of one occlusion ray, for the bounces: the hit object's
// index in the bake's table and its face (both -1 for none), and the hit
// surface's diffuse colour packed with a shared exponent. 12 bytes.
struct ShHitRecord {
  int object = -1;
  int face = -1;
  uint8_t color[4] = {0, 0, 0, 0};
};
static_assert(sizeof(ShHitRecord) == 12);

// An edge of the faces of one refinement level: its vertices (as met in the
// first face, corner k to corner k+1), how many faces have it, and per face
// (the first two) the face, the edge's corner in it and its opposite
// vertex; once cut in the level, its midpoint vertex and each face's point
// there.
struct ShEdge {
  int v[2] = {-1, -1};
  uint8_t numFaces = 0;
  int face[2] = {-1, -1};
  uint8_t corner[2] = {0, 0};
  int opposite[2] = {-1, -1};
  int midVertex = -1;
  int midPoint[2] = {-1, -1};
};

struct ShObject {
  int renderIndex = 0;
  int nodeId = -1;
  const char* name = "";
  int numPoints = 0;
  int numCoeffs = 0;
  bool perNormal = false;
  std::vector<Vector> vertices, vertexNormals, normals;
  std::vector<int> faces, faceNormals;  // three indices per face each
  std::vector<uint8_t> done;
  std::vector<float> occlusion, interreflected, previous, current;
  std::vector<ShHitRecord> hits;  // P*D records (point-major), or none
  bool bounceArrays = false;      // the interreflected modes' three arrays are kept
  // While refining: the level's edges, three edge indices per face (-1 for
  // an edge made in the level), one active flag per face.
  std::vector<ShEdge> edges;
  std::vector<int> faceEdges;
  std::vector<uint8_t> faceFlags;
  QuadForest forest;
  // The mesh's own faces (vertex indices) once refined: hits name them.
  std::vector<int> meshFaces;

  int numMeshFaces() const { return int((meshFaces.empty() ? faces : meshFaces).size() / 3); }
  const int* meshCorners(int f) const { return (meshFaces.empty() ? faces : meshFaces).data() + 3 * size_t(f); }
  // The points and coordinates in them of a hit on the mesh's face f at
  // barycentric coordinates `bary` (down the forest when refined).
  void locateHit(int f, const float bary[3], int points[3], float out[3]) const {
    forest.locate(f, bary, perNormal ? faceNormals.data() : faces.data(), points, out);
  }

  int numFaces() const { return int(faces.size() / 3); }
  // The normal of point p: the mesh normal with per_normal, else the vertex normal.
  const Vector& pointNormal(int p) const { return perNormal ? normals[size_t(p)] : vertexNormals[size_t(p)]; }
  // The point indices of face f: its normal indices with per_normal, else its vertex indices.
  const int* pointIndices(int f) const { return (perNormal ? faceNormals.data() : faces.data()) + 3 * size_t(f); }
  void computeVertexNormals();
  // Sets the point count and the zeroed arrays (with the bounce arrays when interreflected).
  void allocateTransfer(int coefficients, bool interreflectedModes);
  // How many points have hit records (those that existed at the occlusion phase).
  int recordedPoints(int directions) const { return directions > 0 ? int(hits.size() / size_t(directions)) : 0; }

  // Refinement, in the order the bake calls them: buildEdges (at each level),
  // markFacesToSplit (the active faces left, a face qualifying when the first
  // coefficient at its points differs from its first point's by more than t
  // and its longest squared edge exceeds e2), splitMarkedFaces, finishForest.
  void startRefinement();
  void buildEdges();
  int markFacesToSplit(float t, float e2);
  void splitMarkedFaces(int level);
  void finishForest();
  // A new mesh normal (and, per normal, a new point with zero transfer); its index.
  int addPoint(const Vector& normal);
  // A new vertex with its vertex normal (and, per vertex, a new point); its index.
  int addVertex(const Vector& position, const Vector& vertexNormal);

private:
  void growPoints();
  // The normalised mean of the face's two corner normals on its edge `corner`.
  Vector cornerMean(int face, int corner) const;
  void splitInTwo(int face, int corner, int midVertex, int midPoint);
};

}  // namespace TUtils
