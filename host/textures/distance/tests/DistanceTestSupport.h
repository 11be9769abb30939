// What the distance map's tests share: world triangles of an OBJ file (or
// of a mesh the test makes), their brute-force nearest distance in double
// precision, the fade the map answers for a distance and a triangle object
// of such triangles for a host scene node.
#pragma once
#include "platform/host/HostScene.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/PointTriangle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace distancetest {

using Vec = std::array<double, 3>;

struct Triangle {
  Vec a, b, c;
};

// The triangles of an OBJ file, scaled and then offset (in single
// precision, as the host's transform does).
inline std::vector<Triangle> objTriangles(const std::string& path, float scale = 1, Vec offset = {0, 0, 0}) {
  TUtils::ObjMesh m;
  std::string error;
  std::vector<Triangle> out;
  if (!TUtils::readObjMesh(path, m, error)) return out;
  auto at = [&](int i) {
    const TUtils::Vector& v = m.vertices[size_t(i)];
    return Vec{double(v.x * scale + float(offset[0])), double(v.y * scale + float(offset[1])),
               double(v.z * scale + float(offset[2]))};
  };
  for (int f = 0; f < m.numFaces(); f++)
    out.push_back({at(m.faces[size_t(3 * f)]), at(m.faces[size_t(3 * f + 1)]), at(m.faces[size_t(3 * f + 2)])});
  return out;
}

// The nearest distance from p to the triangles, by scanning them all.
inline double bruteDistance(const std::vector<Triangle>& tris, const Vec& p) {
  double best = std::numeric_limits<double>::infinity();
  for (const Triangle& t : tris) {
    const Vec q = TUtils::Testing::closestPointOnTriangle(p, t.a, t.b, t.c);
    best = std::min(best, (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
  }
  return std::sqrt(best);
}

// The same scan over many triangles, each skipped while its bounding box lies
// farther than the nearest found so far (the answer stays the scan's).
class TriangleScan {
public:
  explicit TriangleScan(std::vector<Triangle> t) : tris(std::move(t)) {
    for (const Triangle& x : tris) {
      Box b;
      for (int k = 0; k < 3; k++) {
        b.lo[size_t(k)] = std::min({x.a[size_t(k)], x.b[size_t(k)], x.c[size_t(k)]});
        b.hi[size_t(k)] = std::max({x.a[size_t(k)], x.b[size_t(k)], x.c[size_t(k)]});
      }
      boxes.push_back(b);
    }
  }
  double distance(const Vec& p) const {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < tris.size(); i++) {
      double box = 0;
      for (int k = 0; k < 3; k++) {
        const double below = boxes[i].lo[size_t(k)] - p[size_t(k)], above = p[size_t(k)] - boxes[i].hi[size_t(k)];
        const double g = std::max({below, above, 0.0});
        box += g * g;
      }
      if (box >= best) continue;
      const Triangle& t = tris[i];
      const Vec q = TUtils::Testing::closestPointOnTriangle(p, t.a, t.b, t.c);
      best = std::min(best, (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
    }
    return std::sqrt(best);
  }

private:
  struct Box {
    Vec lo, hi;
  };
  std::vector<Triangle> tris;
  std::vector<Box> boxes;
};

// The map's result for distance d with fade distance D between the far
// and the side colour.
inline Color fade(double d, double D, const Color& far, const Color& side) {
  const double e = d / D;
  if (!(e < 1)) return far;
  return Color(float(far.r * e + side.r * (1 - e)), float(far.g * e + side.g * (1 - e)),
               float(far.b * e + side.b * (1 - e)));
}

// A triangle object of the triangles (three corners each), for a node.
inline TriObject* triObjectOf(const std::vector<std::array<Point3, 3>>& faces) {
  TriObject* o = CreateNewTriObject();
  Mesh& m = o->GetMesh();
  m.setNumVerts(int(3 * faces.size()));
  m.setNumFaces(int(faces.size()));
  for (size_t f = 0; f < faces.size(); f++) {
    for (int k = 0; k < 3; k++) m.setVert(int(3 * f) + k, faces[f][size_t(k)]);
    m.faces[f].setVerts(DWORD(3 * f), DWORD(3 * f + 1), DWORD(3 * f + 2));
  }
  return o;
}

inline std::vector<std::array<Point3, 3>> facesOf(const std::vector<Triangle>& tris) {
  std::vector<std::array<Point3, 3>> out;
  auto p = [](const Vec& v) { return Point3(float(v[0]), float(v[1]), float(v[2])); };
  for (const Triangle& t : tris) out.push_back({p(t.a), p(t.b), p(t.c)});
  return out;
}

}  // namespace distancetest
