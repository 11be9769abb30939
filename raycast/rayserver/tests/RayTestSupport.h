// What the ray-server tests share: meshes as triangle lists, a brute-force
// nearest hit over the same face test the tree uses, and callbacks.
#pragma once
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/RandomSoup.h"
#include "platform/testing/SanitizerBuild.h"
#include "raycast/rayserver/DefaultRayServer.h"
#include "raycast/rayserver/SDTreeBunch.h"
#include "raycast/rayserver/SimpleStaticTriangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace TeskRaycast {

// Under the sanitizers the brute-force scans are cut down to stay quick.
#if TESK_TEST_SANITIZED
constexpr bool slowBuild = true;
#else
constexpr bool slowBuild = false;
#endif

struct TriangleSoup {
  std::vector<float> vertices;  // nine floats per triangle
  int count() const { return int(vertices.size() / 9); }
  void add(const Vector& a, const Vector& b, const Vector& c) {
    for (const Vector* v : {&a, &b, &c}) {
      vertices.push_back(v->x);
      vertices.push_back(v->y);
      vertices.push_back(v->z);
    }
  }
  StaticBox box() const {
    StaticBox b;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) b.addPoint(Vector(vertices[i], vertices[i + 1], vertices[i + 2]));
    return b;
  }
};

// The mesh's faces as a triangle list.
inline TriangleSoup soupOf(const ObjMesh& mesh) {
  TriangleSoup soup;
  soup.vertices.reserve(size_t(mesh.numFaces()) * 9);
  for (int f = 0; f < mesh.numFaces(); f++)
    soup.add(mesh.vertices[size_t(mesh.faces[3 * f])], mesh.vertices[size_t(mesh.faces[3 * f + 1])],
             mesh.vertices[size_t(mesh.faces[3 * f + 2])]);
  return soup;
}

inline TriangleSoup loadMesh(const char* file) {
  ObjMesh mesh;
  std::string error;
  EXPECT_TRUE(readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/" + file, mesh, error)) << error;
  return soupOf(mesh);
}

// n small random triangles in the unit cube (platform/testing/RandomSoup.h).
inline TriangleSoup randomSoup(int n, unsigned seed) { return soupOf(TUtils::randomSoup(n, seed)); }

// Triangle i gets identifier firstId + i.
inline void addSoup(RayServerInterface& server, const TriangleSoup& soup, int firstId = 1,
                    GeometryGenerator* owner = nullptr) {
  for (int i = 0; i < soup.count(); i++) server.addStaticTriangle(owner, firstId + i, &soup.vertices[9 * size_t(i)]);
}

// The same triangles as constructed records, scanned one by one with the
// tree's own face test. A padded box test in front of it only skips faces
// the ray cannot reach, so the answer is that of the full scan.
struct BruteForce {
  std::vector<SimpleStaticTriangle> triangles;
  std::vector<float> bounds[6];  // padded box of each triangle: min x, y, z, max x, y, z

  BruteForce(const TriangleSoup& soup, int firstId = 1) : triangles(size_t(soup.count())) {
    const float pad = 1e-4f * soup.box().size().length() + 1e-6f;
    for (auto& b : bounds) b.resize(triangles.size());
    for (int i = 0; i < soup.count(); i++) {
      std::copy(&soup.vertices[9 * size_t(i)], &soup.vertices[9 * size_t(i)] + 9, triangles[i].p);
      triangles[i].id = firstId + i;
      StaticBox b;
      for (int k = 0; k < 3; k++) b.addPoint(triangles[i].vertex(k));
      for (int a = 0; a < 3; a++) {
        bounds[a][i] = b.pmin[a] - pad;
        bounds[3 + a][i] = b.pmax[a] + pad;
      }
    }
  }
  // Nearest hit in [minDistance, maxDistance]; 1 with the hit in ray.hit.
  int intersect(RayRecord& ray) const;
};

// Records every call; rejects the first `rejections` hits.
struct RecordingCallback : IntersectCallback {
  struct Call {
    int result, count;
    double distance;
    int64_t tag;
  };
  int rejections = 0;
  std::vector<Call> calls;
  int hit(RayRecord& ray, int hitResult, int count) override {
    calls.push_back(Call{hitResult, count, ray.hit.distance, ray.hit.surfaceTag});
    return hitResult && rejections-- > 0;
  }
};

// Every moving triangle tested on its own, in the edge form the trees read.
// A padded box test at the ray's time in front of it (the boxes of the
// triangle's two ends, interpolated, hold it at every time between) only
// skips faces the ray cannot reach, so the answer is that of the full scan.
struct MovingBruteForce {
  std::vector<SimpleMovingTriangle> tris;
  // Per triangle: its padded boxes at time0 and time1 (min x, y, z, max x,
  // y, z of each), then time0 and time1.
  std::vector<float> bounds[14];
  // t in vertex form (p0, p1, p2 at each time).
  void add(const SimpleMovingTriangle& t);
  // Distance of the nearest hit in (minDistance, maxDistance) at the ray's
  // time, or -1; the identifier of its triangle in *id.
  double nearest(const RayRecord& ray, int* id = nullptr) const;
};

// A ray at `time` from anywhere in the box grown by its size on each side
// towards a point of the box, over [1e-6, 1e18].
inline RayRecord rayInto(std::mt19937& rng, const StaticBox& box, float time) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const Vector size = box.size();
  Vector from, to;
  for (int a = 0; a < 3; a++) {
    from[a] = box.pmin[a] - size[a] + 3 * size[a] * unit(rng);
    to[a] = box.pmin[a] + size[a] * unit(rng);
  }
  double o[3] = {from.x, from.y, from.z};
  RayRecord ray;
  ray.setRay(o, normalize(to - from), 1e-6, 1e18);
  ray.time = time;
  return ray;
}

// A plane z = height, facing +z, as a listed primitive with result code 7.
struct PlanePrimitive : GenericPrimitive {
  float height;
  explicit PlanePrimitive(float h) : height(h) {}
  int getRecordSize() const override { return int(sizeof(*this)); }
  Vector getGNormal(const RayRecord&) const override { return Vector(0, 0, 1); }
  int getType() const override { return 1; }
  int intersect(RayRecord& ray) override {
    if (ray.skipTag == id || ray.direction[2] == 0) return 0;
    const double t = (height - ray.origin[2]) / ray.direction[2];
    if (!(t > ray.testStart && t < ray.testEnd && t < ray.hit.distance)) return 0;
    ray.hit.distance = t;
    ray.hit.primitive = this;
    ray.hit.surfaceTag = id;
    return 7;
  }
};

// A big triangle in the plane z = height (p0 (-10, -10), p1 (10, -10), p2 (0, 10)).
inline void addQuadTriangle(RayServerInterface& server, int id, float height, GeometryGenerator* owner = nullptr) {
  const float v[9] = {-10, -10, height, 10, -10, height, 0, 10, height};
  server.addStaticTriangle(owner, id, v);
}

// Straight down from (0.1, 0.2, fromZ), over [0, 1e30].
inline RayRecord downRay(double fromZ = 10.0) {
  RayRecord ray;
  const double o[3] = {0.1, 0.2, fromZ};
  ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
  return ray;
}

// A callback that traces again on the same thread, through the next depth:
// a downRay from z = 2.5 with every hit rejected, whose answer it keeps.
struct NestedCallback : IntersectCallback {
  RayServerInterface* server = nullptr;
  int nestedResult = -5;
  int seenDepth = -1;
  int hit(RayRecord& ray, int hitResult, int count) override {
    seenDepth = ray.depth;
    if (ray.depth == 0) {
      RayRecord inner = downRay(2.5);
      RecordingCallback rejectAll;
      rejectAll.rejections = 100;
      nestedResult = server->intersect(inner, int(ray.threadIndex), &rejectAll, 0.0);
      EXPECT_EQ(inner.depth, 1);
    }
    return 0;
  }
};

// A face list of the given boxes for the split searches (the faces
// themselves are not read).
struct BoxList {
  FaceBoxList<SimpleStaticTriangle> list;
  explicit BoxList(const std::vector<StaticBox>& boxes) {
    list.resize(int(boxes.size()) + 15);
    for (size_t i = 0; i < boxes.size(); i++) {
      list.setBox(int(i), boxes[i]);
      list.faces[i] = nullptr;
    }
    list.count = int(boxes.size());
  }
};

inline StaticBox box(Vector a, Vector b) { return StaticBox(a, b); }

}  // namespace TeskRaycast
