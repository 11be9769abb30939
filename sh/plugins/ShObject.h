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
#pragma once
#include "framework/base/Vector.h"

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

  int numFaces() const { return int(faces.size() / 3); }
  // The normal of point p: the mesh normal with per_normal, else the vertex normal.
  const Vector& pointNormal(int p) const { return perNormal ? normals[size_t(p)] : vertexNormals[size_t(p)]; }
  // The point indices of face f: its normal indices with per_normal, else its vertex indices.
  const int* pointIndices(int f) const { return (perNormal ? faceNormals.data() : faces.data()) + 3 * size_t(f); }
  void computeVertexNormals();
  // Sets the point count and the zeroed arrays (with the bounce arrays when interreflected).
  void allocateTransfer(int coefficients, bool interreflectedModes);
};

}  // namespace TUtils
