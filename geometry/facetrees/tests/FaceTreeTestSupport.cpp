/*
 * Supplies face-tree tests with meshes, rays and a reference answer that needs no tree. Meshes
 * come from the bunny file or from gridMesh, and movedVertices derives a second motion sample;
 * randomRays and raysAtVerticesAndEdges produce the rays. BruteForce stores the triangles in
 * columns, marks candidates with a fast float scan and settles each one in double precision, so
 * that nearest returns the closest hit. expectSameHits then compares tree results with those hits
 * ray by ray and tolerates grazes at triangle edges. parallelFor spreads such work over threads.
 */
#include "geometry/facetrees/tests/FaceTreeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace facetreetest {

// Read once, on the first call, and shared from then on; the language makes this initialisation
// thread-safe. A failed read is reported as a test failure once, and later calls return the same
// mesh without trying again.
const ObjMesh& bunny() {
  static const ObjMesh mesh = [] {
    ObjMesh m;
    std::string error;
    if (!TUtils::readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", m, error))
      ADD_FAILURE() << error;
    return m;
  }();
  return mesh;
}

StaticBox meshBounds(const std::vector<Vector>& vertices) {
  StaticBox b;
  for (const Vector& v : vertices) b.addPoint(v);
  return b;
}

// All vertices share one shift, and each adds its own jitter of up to 1% of the box diagonal per
// axis, so triangles change shape as well as place. The same seed gives the same motion.
std::vector<Vector> movedVertices(const ObjMesh& mesh, uint32_t seed) {
  const StaticBox box = meshBounds(mesh.vertices);
  const float size = box.size().length();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> jitter(-0.01f * size, 0.01f * size);
  const Vector shift = Vector(0.05f, -0.03f, 0.02f) * size;
  std::vector<Vector> moved(mesh.vertices.size());
  for (size_t i = 0; i < moved.size(); i++)
    moved[i] = mesh.vertices[i] + shift + Vector(jitter(rng), jitter(rng), jitter(rng));
  return moved;
}

// The ray's index picks its kind, so any run of four consecutive rays holds all the kinds.
// Directions are deliberately not all of unit length: for the first two kinds the aimed-at point
// lies at distance 1, measured in lengths of dir.
std::vector<TestRay> randomRays(const StaticBox& box, int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), sym(-1.0f, 1.0f);
  const Vector size = box.size(), centre = box.center();
  const float radius = size.length();
  auto inside = [&] {
    return Vector(box.pmin.x + size.x * unit(rng), box.pmin.y + size.y * unit(rng), box.pmin.z + size.z * unit(rng));
  };
  auto direction = [&] {
    for (;;) {
      Vector d(sym(rng), sym(rng), sym(rng));
      // Rejects vectors of length 0.1 or less, so no ray gets a vanishing direction and the
      // normalize calls below are well defined.
      if (d.lengthSqr() > 0.01f && d.lengthSqr() <= 1) return d;
    }
  };
  std::vector<TestRay> rays(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    TestRay& r = rays[size_t(i)];
    Vector o, d;
    r.start = 0;
    r.end = 1e20;
    switch (i % 4) {
      case 0:
      case 1: {  // from outside, aimed at a point inside
        o = centre + normalize(direction()) * radius;
        d = inside() - o;
        break;
      }
      case 2:  // from inside, any direction
        o = inside();
        d = direction();
        break;
      default: {  // a narrow distance range
        o = centre + normalize(direction()) * radius;
        d = normalize(inside() - o);
        // The origin is one diagonal from the centre, so the box lies between 0.5 and 1.5 radii
        // away. With radius 2 the range starts between 1 and 3 and is at most 1 long; it often
        // cuts through the mesh, and hits outside it must be refused.
        r.start = radius * 0.5 + radius * unit(rng);
        r.end = r.start + radius * 0.5 * unit(rng);
        break;
      }
    }
    if (i % 25 == 0) {  // parallel to an axis (and to a plane for every 50th)
      // Ray 25 keeps y and clears only z, so it lies in a plane of constant z. Ray 50 keeps z and
      // clears both x and y, so it runs along the z axis.
      int keep = (i / 25) % 3;
      for (int a = 0; a < 3; a++)
        if (a != keep && (i % 50 == 0 || a == (keep + 1) % 3)) d[a] = 0;
      // Without this a ray whose kept component happened to be zero could end up with no direction
      // at all.
      if (d[keep] == 0) d[keep] = 1;
    }
    r.origin[0] = o.x;
    r.origin[1] = o.y;
    r.origin[2] = o.z;
    r.dir = d;
    r.time = unit(rng);
  }
  return rays;
}

// The columns of the prefilter. Static: p0, e1, e2 (x, y, z each). Moving:
// corner i at time 0 and its motion, for i = 0, 1, 2.
namespace {
// Each column holds one value for all n faces, so column c of face f is at c * n + f. Three
// vectors of three components make 9; three corners with position and motion make 18.
constexpr int staticColumns = 9, movingColumns = 18;

// Conservative float test of every triangle, written so that the compiler
// vectorises it: marks the triangles that may be hit in [tmin, tmax]. It is
// the oracle's, not the code under test, so the sanitizers leave it alone
// (their checks would stop the vectorisation).
__attribute__((noinline, no_sanitize("address", "undefined"))) void prefilterStatic(const float* __restrict c, int n, const float o[3],
                                                     const float d[3], float tmin, float tmax,
                                                     uint8_t* __restrict out) {
  // Widens the triangle a little, so that rounding in float does not lose a hit near an edge that
  // testFace would accept.
  const float eps = 1e-3f;
  const float* p0x = c;
  const float* p0y = c + n;
  const float* p0z = c + 2 * n;
  const float* e1x = c + 3 * n;
  const float* e1y = c + 4 * n;
  const float* e1z = c + 5 * n;
  const float* e2x = c + 6 * n;
  const float* e2y = c + 7 * n;
  const float* e2z = c + 8 * n;
  for (int i = 0; i < n; i++) {
    // The Möller-Trumbore test: pv = d x e2 and det = e1 . pv, then u, v and the distance t follow
    // from dot products divided by det.
    float pvx = d[1] * e2z[i] - d[2] * e2y[i], pvy = d[2] * e2x[i] - d[0] * e2z[i],
          pvz = d[0] * e2y[i] - d[1] * e2x[i];
    float det = e1x[i] * pvx + e1y[i] * pvy + e1z[i] * pvz;
    float inv = 1.0f / det;
    float tx = o[0] - p0x[i], ty = o[1] - p0y[i], tz = o[2] - p0z[i];
    float u = (tx * pvx + ty * pvy + tz * pvz) * inv;
    float qx = ty * e1z[i] - tz * e1y[i], qy = tz * e1x[i] - tx * e1z[i], qz = tx * e1y[i] - ty * e1x[i];
    float v = (d[0] * qx + d[1] * qy + d[2] * qz) * inv;
    float t = (e2x[i] * qx + e2y[i] * qy + e2z[i] * qz) * inv;
    // Comparisons with NaN are false, so a triangle whose zero det turns the values into NaN stays
    // marked and is left to testFace. The single | evaluates every test without branching, which
    // the vectorised loop depends on.
    out[i] = !((u < -eps) | (v < -eps) | (u + v > 1 + eps) | (t < tmin) | (t > tmax));
  }
}

// The test of prefilterStatic on triangles placed at the ray's time. The edges differ from one
// time to the next, so they are computed here for each ray instead of being read from columns.
__attribute__((noinline, no_sanitize("address", "undefined"))) void prefilterMoving(const float* __restrict c, int n, const float o[3],
                                                     const float d[3], float time, float tmin, float tmax,
                                                     uint8_t* __restrict out) {
  const float eps = 1e-3f;
  for (int i = 0; i < n; i++) {
    float p[3][3];
    // Corner k owns six columns starting at k * 6: position x, y, z, then motion x, y, z. The y
    // motion of corner 1 is column 1 * 6 + 3 + 1 = 10.
    for (int k = 0; k < 3; k++)
      for (int a = 0; a < 3; a++) p[k][a] = c[(k * 6 + a) * n + i] + c[(k * 6 + 3 + a) * n + i] * time;
    float e1x = p[1][0] - p[0][0], e1y = p[1][1] - p[0][1], e1z = p[1][2] - p[0][2];
    float e2x = p[2][0] - p[0][0], e2y = p[2][1] - p[0][1], e2z = p[2][2] - p[0][2];
    float pvx = d[1] * e2z - d[2] * e2y, pvy = d[2] * e2x - d[0] * e2z, pvz = d[0] * e2y - d[1] * e2x;
    float det = e1x * pvx + e1y * pvy + e1z * pvz;
    float inv = 1.0f / det;
    float tx = o[0] - p[0][0], ty = o[1] - p[0][1], tz = o[2] - p[0][2];
    float u = (tx * pvx + ty * pvy + tz * pvz) * inv;
    float qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
    float v = (d[0] * qx + d[1] * qy + d[2] * qz) * inv;
    float t = (e2x * qx + e2y * qy + e2z * qz) * inv;
    out[i] = !((u < -eps) | (v < -eps) | (u + v > 1 + eps) | (t < tmin) | (t > tmax));
  }
}

// The first marked face from `from` on (n when none): most faces are
// unmarked, and eight marks read as one word skip them eight at a time.
// Unchecked like the prefilters, whose marks it reads (a checked read of
// each byte cost more than the prefilter itself).
__attribute__((no_sanitize("address", "undefined"))) int nextMarked(const uint8_t* marks, int from, int n) {
  int f = from;
  // A word is read only when all eight bytes lie below n. With n = 20 and from = 3 the words start
  // at 3 and 11, and the byte loop takes over at 19. That loop also finds the marked byte within a
  // nonzero word. memcpy allows a start at any alignment.
  for (; f + 8 <= n; f += 8) {
    uint64_t word;
    __builtin_memcpy(&word, marks + f, sizeof word);
    if (word) break;
  }
  for (; f < n; f++)
    if (marks[f]) return f;
  return n;
}
}  // namespace

// A null vertices1 means a static mesh. Otherwise it needs an entry for every index in the face
// list, as both samples are read through the same indices.
BruteForce::BruteForce(const std::vector<Vector>& vertices0, const std::vector<Vector>* vertices1,
                       const std::vector<int>& faceList)
    : v0(vertices0), v1(vertices1), faces(faceList), moving(vertices1 != nullptr) {
  count = int(faces.size() / 3);
  const size_t n = size_t(count);
  soa.resize(n * size_t(moving ? movingColumns : staticColumns));
  for (size_t f = 0; f < n; f++) {
    const Vector& a = v0[size_t(faces[3 * f])];
    const Vector& b = v0[size_t(faces[3 * f + 1])];
    const Vector& c = v0[size_t(faces[3 * f + 2])];
    if (!moving) {
      const Vector cols[3] = {a, b - a, c - a};
      for (int k = 0; k < 3; k++)
        for (int ax = 0; ax < 3; ax++) soa[size_t(k * 3 + ax) * n + f] = cols[k][ax];
    } else {
      // Stores the motion as a difference, so the prefilter reaches any time with one
      // multiplication and one addition per value.
      for (int k = 0; k < 3; k++) {
        const Vector& p = v0[size_t(faces[3 * f + size_t(k)])];
        const Vector& q = (*v1)[size_t(faces[3 * f + size_t(k)])];
        for (int ax = 0; ax < 3; ax++) {
          soa[size_t(k * 6 + ax) * n + f] = p[ax];
          soa[size_t(k * 6 + 3 + ax) * n + f] = q[ax] - p[ax];
        }
      }
    }
  }
}

// The deciding test, in double precision. Distance and margin are also filled in when the ray
// passes outside the triangle or the hit is out of range; expectSameHits uses that to judge how
// near a miss was.
bool BruteForce::testFace(int face, const TestRay& ray, double& distance, double& margin) const {
  Vector p[3];
  for (int k = 0; k < 3; k++) {
    const size_t vi = size_t(faces[3 * size_t(face) + size_t(k)]);
    p[k] = moving ? v0[vi] + ((*v1)[vi] - v0[vi]) * ray.time : v0[vi];
  }
  // The triangle is its first corner and two edges in single precision.
  const Vector fe1 = p[1] - p[0], fe2 = p[2] - p[0];
  const double e1[3] = {fe1.x, fe1.y, fe1.z};
  const double e2[3] = {fe2.x, fe2.y, fe2.z};
  const double d[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
  const double pv[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
  const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
  // The ray is parallel to the triangle or the triangle has no area. The outputs keep the values
  // the caller gave them.
  if (det == 0) return false;
  const double inv = 1 / det;
  const double t[3] = {ray.origin[0] - p[0].x, ray.origin[1] - p[0].y, ray.origin[2] - p[0].z};
  const double u = (t[0] * pv[0] + t[1] * pv[1] + t[2] * pv[2]) * inv;
  const double q[3] = {t[1] * e1[2] - t[2] * e1[1], t[2] * e1[0] - t[0] * e1[2], t[0] * e1[1] - t[1] * e1[0]};
  const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
  distance = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
  // The smallest barycentric coordinate: positive inside, 0 on an edge, negative outside. With u =
  // 0.2 and v = 0.7 the third one is 0.1, and so is the margin.
  margin = std::min({u, v, 1 - u - v});
  return margin >= 0 && distance > ray.start && distance < ray.end;
}

BruteHit BruteForce::nearest(const TestRay& ray) const {
  const float o[3] = {float(ray.origin[0]), float(ray.origin[1]), float(ray.origin[2])};
  const float d[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
  // The range is widened before it is rounded to float, so the prefilter drops no hit close to its
  // ends; testFace applies the exact range afterwards. Capping the end at 1e30 keeps it within
  // what a float can hold.
  const float tmin = float(ray.start * (1 - 1e-4) - 1e-4);
  const float tmax = float(std::min(ray.end, 1e30) * (1 + 1e-4) + 1e-4);
  // Each thread reuses its own buffer, so nearest can run on many threads at once. Marks left by
  // an earlier ray do no harm, since the prefilter writes all count entries.
  thread_local std::vector<uint8_t> marks;
  marks.resize(size_t(count));
  if (moving)
    prefilterMoving(soa.data(), count, o, d, ray.time, tmin, tmax, marks.data());
  else
    prefilterStatic(soa.data(), count, o, d, tmin, tmax, marks.data());
  BruteHit best;
  for (int f = nextMarked(marks.data(), 0, count); f < count; f = nextMarked(marks.data(), f + 1, count)) {
    double distance, margin;
    // The strict comparison keeps the lowest face index when two faces are hit at the same
    // distance. A negative face means that nothing has been hit yet.
    if (testFace(f, ray, distance, margin) && (best.face < 0 || distance < best.distance)) {
      best.face = f;
      best.distance = distance;
      best.margin = margin;
    }
  }
  return best;
}

// The three lists must match index by index. Face numbers are not compared, because on a shared
// edge either neighbour is a correct answer at the same distance. The return value lets a test
// limit how many grazes it accepts.
int expectSameHits(const BruteForce& brute, const std::vector<TestRay>& rays, const std::vector<TreeResult>& tree,
                   const std::vector<BruteHit>& expected, const std::string& what) {
  int tolerated = 0, failures = 0;
  for (size_t i = 0; i < rays.size(); i++) {
    const TreeResult& t = tree[i];
    const BruteHit& b = expected[i];
    const bool bruteHit = b.face >= 0;
    bool same = t.hit == bruteHit;
    // Relative above distance 1, absolute below: at a distance of 500 the two may differ by 5e-7.
    if (same && bruteHit) same = std::fabs(t.distance - b.distance) <= 1e-9 * std::max(1.0, std::fabs(b.distance));
    if (same) continue;
    // A graze: the scan's face within 1e-6 of its edge, and the tree saw it
    // no nearer; or the tree's face within 1e-6 of its edge.
    double td = 0, tm = 1;
    // Called for the margin of the tree's face, so the result is ignored. tm starts at 1, so a
    // face with zero det, which leaves it unset, does not pass as a graze.
    if (t.hit) brute.testFace(t.face, rays[i], td, tm);
    const bool graze = (bruteHit && b.margin < 1e-6 && (!t.hit || t.distance >= b.distance)) ||
                       (t.hit && std::fabs(tm) < 1e-6 && (!bruteHit || b.distance >= t.distance));
    if (graze) {
      tolerated++;
      continue;
    }
    // Only the first ten differences are spelled out; the rest are counted and reported as a total
    // after the loop.
    if (++failures <= 10)
      ADD_FAILURE() << what << ": ray " << i << ": tree " << (t.hit ? "hit face " + std::to_string(t.face) : "missed")
                    << " at " << t.distance << ", scan " << (bruteHit ? "hit face " + std::to_string(b.face) : "missed")
                    << " at " << b.distance;
  }
  if (failures > 10) ADD_FAILURE() << what << ": " << failures << " rays differ in all";
  return tolerated;
}

// Calls fn once for each index, in no fixed order and from several threads, so fn must tolerate
// concurrent calls.
void parallelFor(int n, const std::function<void(int)>& fn) {
  // hardware_concurrency may return 0 when the count is unknown; at least one thread is needed for
  // any work to be done.
  const int threads = std::max(1, int(std::thread::hardware_concurrency()));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; k++)
    pool.emplace_back([&] {
      for (int i; (i = next.fetch_add(64)) < n;)
        for (int j = i; j < std::min(n, i + 64); j++) fn(j);
    });
  for (std::thread& t : pool) t.join();
}

// An n by n sheet of cells with a wavy height, so its faces do not all lie in one plane. n = 2
// gives 9 vertices and 8 regular triangles, plus 2 degenerate ones.
ObjMesh gridMesh(int n, const Vector& offset, float size) {
  ObjMesh m;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++)
      m.vertices.push_back(offset + Vector(float(i), float(j), 0.3f * std::sin(0.7f * float(i + 2 * j))) * size);
  // Vertices are stored row by row with n + 1 in each: for n = 4, at(1, 2) is 11.
  auto at = [&](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int q[] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)};
      m.faces.insert(m.faces.end(), q, q + 6);
      if ((i + j) % 7 == 0) {
        // Two zero-area triangles, each with a repeated corner, so that tree builds and traces
        // also meet such input.
        const int degenerate[] = {at(i, j), at(i, j), at(i + 1, j + 1), at(i, j), at(i + 1, j), at(i + 1, j)};
        m.faces.insert(m.faces.end(), degenerate, degenerate + 6);
      }
    }
  return m;
}

// Aims up to five rays per face at corners and edges, where rounding decides between neighbouring
// faces. The rays are only stamped with the time, so vertices must already hold the positions at
// that time.
std::vector<TestRay> raysAtVerticesAndEdges(const std::vector<Vector>& vertices, const std::vector<int>& faces,
                                            float time, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1, 1);
  const StaticBox box = meshBounds(vertices);
  const Vector size = box.size();
  const double reach = std::max({size.x, size.y, size.z});
  std::vector<TestRay> rays;
  auto aim = [&](const Vector& from, const Vector& to) {
    TestRay r{};
    Vector d = to - from;
    // A face with repeated corners can give a ray no direction. Such rays are skipped, so callers
    // cannot count on five per face.
    if (d.x == 0 && d.y == 0 && d.z == 0) return;
    for (int a = 0; a < 3; a++) r.origin[a] = from[a];
    r.dir = d;
    r.start = 0;
    r.end = 1e30;
    r.time = time;
    rays.push_back(r);
  };
  for (size_t f = 0; f + 2 < faces.size(); f += 3) {
    const Vector& a = vertices[size_t(faces[f])];
    const Vector& b = vertices[size_t(faces[f + 1])];
    const Vector& c = vertices[size_t(faces[f + 2])];
    const Vector center = (a + b + c) * (1.0f / 3);
    // The z offset runs from 0 to 2 times reach, so the origin is never below the face's centre in
    // z; x and y vary by up to one reach either way.
    const Vector from = center + Vector(float(unit(rng)), float(unit(rng)), float(1 + unit(rng))) * float(reach);
    aim(from, a);
    aim(from, (a + b) * 0.5f);
    aim(from, (b + c) * 0.5f);
    // The origin is b mirrored through a. For a = (1, 0, 0) and b = (3, 0, 0) it is (-1, 0, 0),
    // and the ray passes a at distance 0.5 and b at 1, in lengths of dir.
    aim(a - (b - a), b);   // along an edge, in the face's plane
    aim(a, c);             // from a corner along an edge
  }
  return rays;
}

}  // namespace facetreetest
