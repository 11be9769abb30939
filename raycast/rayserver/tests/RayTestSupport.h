// What the ray-server tests share: meshes as triangle lists, a brute-force
// nearest hit over the same face test the tree uses, and callbacks.
#pragma once
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/RandomSoup.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace TeskRaycast {

// Under the sanitizers the brute-force scans are cut down to stay quick.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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
inline void addSoup(DefaultRayServer& server, const TriangleSoup& soup, int firstId = 1) {
  for (int i = 0; i < soup.count(); i++) server.addStaticTriangle(nullptr, firstId + i, &soup.vertices[9 * size_t(i)]);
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

}  // namespace TeskRaycast
