// Shared by the face-tree tests: test meshes (the Stanford bunny, random
// triangle soups, a second motion sample), random rays, an independent
// brute-force nearest-hit scan, and structural views of built trees.
#pragma once
#include "framework/base/Box.h"
#include "geometry/facetrees/FaceTreeRay.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/RandomSoup.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace facetreetest {

using TUtils::ObjMesh;
using TUtils::StaticBox;
using TUtils::Vector;

// The sanitizer builds trace fewer rays where a test's cost is the scan.
// The ThreadSanitizer run is about the threaded builds: smaller soups do.
#if defined(__SANITIZE_THREAD__)
constexpr int raysPerScan = 1000;
constexpr int soupTriangles = 50000;
#else
constexpr int raysPerScan = 10000;
constexpr int soupTriangles = 200000;
#endif

const ObjMesh& bunny();
using TUtils::randomSoup;  // platform/testing/RandomSoup.h
// The mesh's vertices moved by a common offset plus a random jitter, both a
// few percent of the mesh's size: the second motion sample.
std::vector<Vector> movedVertices(const ObjMesh& mesh, uint32_t seed);
StaticBox meshBounds(const std::vector<Vector>& vertices);

struct TestRay {
  double origin[3];
  Vector dir;
  double start, end;
  float time;
};
// Rays from outside aimed into the box, rays from inside in every direction,
// rays with a narrow distance range, and some parallel to an axis.
std::vector<TestRay> randomRays(const StaticBox& box, int count, uint32_t seed);

struct BruteHit {
  int face = -1;
  double distance = 0;
  double margin = 0;  // distance of the hit from the triangle's nearest edge, in barycentric units
};

// Nearest hit strictly inside (start, end) by testing every triangle
// (Moeller-Trumbore in double on the first corner and the two edges formed in
// single precision, as the trees store a triangle). With vertices1, the
// triangles are taken at each ray's time: a + (b - a) * time in single
// precision.
class BruteForce {
public:
  BruteForce(const std::vector<Vector>& vertices0, const std::vector<Vector>* vertices1, const std::vector<int>& faces);
  BruteHit nearest(const TestRay& ray) const;
  // The exact test of one face: distance and edge margin, or false.
  bool testFace(int face, const TestRay& ray, double& distance, double& margin) const;

private:
  const std::vector<Vector>& v0;
  const std::vector<Vector>* v1;
  const std::vector<int>& faces;
  bool moving;
  std::vector<float> soa;  // per-triangle corner and edge columns for the prefilter
  int count;
};

// A tree's hit as the comparison sees it.
struct TreeResult {
  bool hit = false;
  int face = -1;
  double distance = 0;
};

// Compares tree results with the scan. Disagreements are tolerated only where
// the scan's or the tree's face is grazed within 1e-6 of an edge (float
// rounding of the tree's barycentrics); returns the number tolerated and adds
// a gtest failure for every other.
int expectSameHits(const BruteForce& brute, const std::vector<TestRay>& rays, const std::vector<TreeResult>& tree,
                   const std::vector<BruteHit>& expected, const std::string& what);

// A wavy grid of n x n quads with some zero-area faces (a repeated corner, a
// collinear triple) among them.
ObjMesh gridMesh(int n, const Vector& offset, float size);
// Rays at every vertex and edge midpoint of the faces (as placed by
// `vertices`) from random origins, and rays in the faces' planes (from a
// corner along an edge, and from before it); all at `time`.
std::vector<TestRay> raysAtVerticesAndEdges(const std::vector<Vector>& vertices, const std::vector<int>& faces,
                                            float time, uint32_t seed);

// Runs fn(i) for i in [0, n) on all processors.
void parallelFor(int n, const std::function<void(int)>& fn);

// The tree's nearest hit for a test ray, skipping the face identity `skip`;
// motion-blur trees take the ray's time, static trees do not read it. Face
// is the tree's face record type.
template <class Face, class Tree>
TreeResult traceTree(const Tree& tree, const TestRay& r, int64_t skip = -1) {
  TUtils::TreeRayHit hit;
  TUtils::TreeRayQuery q;
  q.setRay(r.origin[0], r.origin[1], r.origin[2], r.dir, r.start, r.end, &hit);
  q.time = r.time;
  q.skipId = skip;
  TreeResult out;
  out.hit = tree.intersect(q) != 0;
  if (out.hit) {
    out.face = hit.template faceAs<Face>()->index;
    out.distance = hit.distance;
  }
  return out;
}

// One walk's whole answer: what the leaf-block prefilter must leave bit
// for bit as the walk over every face gives it.
struct WalkAnswer {
  int found;
  const void* face;
  double distance, low, high;
  float w0, w1, w2;
  bool operator==(const WalkAnswer&) const = default;
};

// The tree's walk for a test ray, at the ray's time (static trees do not read it).
template <class Tree>
WalkAnswer walk(const Tree& tree, const TestRay& r) {
  TUtils::TreeRayHit hit;
  TUtils::TreeRayQuery q;
  q.setRay(r.origin[0], r.origin[1], r.origin[2], r.dir, r.start, r.end, &hit);
  q.time = r.time;
  WalkAnswer a{};
  a.found = tree.intersect(q);
  a.face = hit.face;
  a.distance = hit.distance;
  a.low = q.low;
  a.high = q.high;
  a.w0 = hit.w0, a.w1 = hit.w1, a.w2 = hit.w2;
  return a;
}

// traceTree for every ray, on all processors.
template <class Face, class Tree>
std::vector<TreeResult> traceTreeAll(const Tree& tree, const std::vector<TestRay>& rays) {
  std::vector<TreeResult> out(rays.size());
  parallelFor(int(rays.size()), [&](int i) { out[size_t(i)] = traceTree<Face>(tree, rays[size_t(i)]); });
  return out;
}

}  // namespace facetreetest
