// Shared geometry placed many times, on both servers of the frame: copies
// against the same triangles placed one by one (still and moving copies,
// mirrored ones, face culling, skip tags, the identifiers' base), what a
// server answers for a handle it does not know, and a thousand bunnies
// against a scan of every copy in its own space.
#include "framework/base/Matrix.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/renderer/tests/FrameServerKinds.h"
#include "platform/testing/TestData.h"
#include "raycast/rayserver/tests/RayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace TUtils;
using namespace TeskRaycast;

namespace {

// The sanitizer builds trace fewer rays (clang names its address
// sanitizer only through __has_feature).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool fewerRays = true;
#else
constexpr bool fewerRays = slowBuild;
#endif
#else
constexpr bool fewerRays = slowBuild;
#endif

// Turned by `angle` about the normalised `axis`, scaled by `scale` (a
// negative x scale mirrors), then moved by `offset`.
TraceTransform placement(Vector axis, float angle, Vector scale, Vector offset) {
  axis = normalize(axis);
  const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
  Matrix r;
  r[0] = Vector(c + axis.x * axis.x * k, axis.y * axis.x * k + axis.z * s, axis.z * axis.x * k - axis.y * s);
  r[1] = Vector(axis.x * axis.y * k - axis.z * s, c + axis.y * axis.y * k, axis.z * axis.y * k + axis.x * s);
  r[2] = Vector(axis.x * axis.z * k + axis.y * s, axis.y * axis.z * k - axis.x * s, c + axis.z * axis.z * k);
  for (int a = 0; a < 3; a++) r[a] = r[a] * scale[a];
  return TraceTransform(r, TracePoint(offset));
}

// Places the soup's triangles (shared identifiers sharedFirst + i) once as
// shared geometry; the handle.
int shareSoup(RayServerInterface& server, const TriangleSoup& soup, int sharedFirst, int announcedBase,
              GeometryGenerator* owner) {
  const int handle = server.beginSharedGeometry();
  if (announcedBase) server.staticMeshBegin(nullptr, nullptr, announcedBase);
  addSoup(server, soup, sharedFirst, owner);
  server.endSharedGeometry();
  return handle;
}

// One copy: at transform a from time t0 to transform b at time t1 (a == b
// and t0 == t1 for a still one).
struct CopyPlace {
  TraceTransform a, b;
  float t0, t1;
};

struct CopyCase {
  const char* name;
  std::vector<CopyPlace> copies;
  int announcedBase;  // 0: none (the base is the lowest shared identifier)
};

// The smaller of a hit's weights: near 0 at an edge, where rounding decides.
float edgeWeight(const RayHit& hit) { return std::min({hit.coords[0], hit.coords[1], hit.coords[2]}); }

// Copies answer as the same triangles placed one by one would: the hit,
// its distance, the copy's owner and identifier, and the world normal, on
// random rays with random times, sides and skip tags.
TEST(RayServerInstancing, CopiesAnswerAsTheirPlacedTriangles) {
  // Two triangles of unequal shape, so that a wrong face or a wrong turn shows.
  TriangleSoup quad;
  quad.add(Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 0.6f, 0));
  quad.add(Vector(0, 0, 0), Vector(1, 0.6f, 0), Vector(0, 1, 0.2f));
  const TraceTransform up = placement(Vector(1, 0, 0), 0.3f, Vector(1, 1, 1), Vector(0, 0, 1));
  const TraceTransform turned = placement(Vector(0.2f, 1, 0.4f), 1.1f, Vector(2, 0.5f, 1), Vector(0.5f, -0.5f, 3));
  const TraceTransform mirrored = placement(Vector(0, 0, 1), 0.4f, Vector(-1.5f, 1, 1), Vector(1, 0.2f, 2));
  const TraceTransform later = placement(Vector(0, 1, 0), -0.5f, Vector(1.2f, 1.2f, 1.2f), Vector(0.8f, 0.4f, 1.5f));
  const CopyCase cases[] = {
      {"one still copy", {{up, up, 0, 0}}, 0},
      {"still copies over one another, one mirrored", {{up, up, 0, 0}, {turned, turned, 0, 0}, {mirrored, mirrored, 0, 0}}, 0},
      {"an announced base below the first shared identifier", {{turned, turned, 0, 0}, {mirrored, mirrored, 0, 0}}, 3},
      {"a moving copy over part of the shutter", {{up, later, 0.25f, 0.75f}}, 0},
      {"moving and still copies", {{up, later, 0, 1}, {turned, turned, 0, 0}, {later, up, 0.5f, 1}}, 0},
  };
  constexpr int sharedFirst = 7;
  for (const ServerKind& kind : serverKinds) {
    for (const CopyCase& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
      GeometryGenerator source;
      std::vector<GeometryGenerator> owners(c.copies.size());
      // As in a render, with the manager of on-demand geometry: the default
      // server's raycasters then split their nodes among the copies.
      DynamicMemoryManager manager;
      auto copies = kind.make(), placed = kind.make();
      const int handle = shareSoup(*copies, quad, sharedFirst, c.announcedBase, &source);
      ASSERT_GE(handle, 0);
      const int base = c.announcedBase ? c.announcedBase : sharedFirst;
      for (size_t k = 0; k < c.copies.size(); k++) {
        const CopyPlace& p = c.copies[k];
        const int firstId = 1000 * int(k + 1);
        const TraceTransform ends[2] = {p.a, p.b};
        const float times[2] = {p.t0, p.t1};
        const bool moves = p.t1 > p.t0;
        ASSERT_EQ(copies->addInstance(&owners[k], firstId, handle, moves ? 2 : 1, ends, times), 1);
        for (int i = 0; i < quad.count(); i++) {
          float start[9], end[9];
          for (int v = 0; v < 3; v++) {
            const float* q = &quad.vertices[9 * size_t(i) + 3 * size_t(v)];
            const Vector corner(q[0], q[1], q[2]);
            const Vector s = place(p.a, corner), e = place(p.b, corner);
            for (int a = 0; a < 3; a++) start[3 * v + a] = s[a], end[3 * v + a] = e[a];
          }
          const int id = firstId + (sharedFirst + i - base);
          if (moves)
            placed->addMovingTriangle(&owners[k], id, start, end, p.t0, p.t1);
          else
            placed->addStaticTriangle(&owners[k], id, start);
        }
      }
      ASSERT_EQ(copies->build(1, &manager, nullptr, nullptr), 1);
      ASSERT_EQ(placed->build(1, nullptr, nullptr, nullptr), 1);
      StaticBox box;
      placed->getBBox(&box);
      std::mt19937 rng(11);
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      int hits = 0, grazes = 0;
      for (int i = 0; i < 600; i++) {
        RayRecord ray = rayInto(rng, box, -0.2f + 1.4f * unit(rng));
        ray.faceCulling = uint8_t(i % 3);
        if (i % 4 == 3) {
          // Skip what the ray hits first without a skip tag.
          RayRecord first = ray;
          if (placed->intersect(first, 0, nullptr, 0.0) > 0) ray.skipTag = first.hit.surfaceTag;
        }
        RayRecord expected = ray, got = ray;
        const int e = placed->intersect(expected, 0, nullptr, 0.0), g = copies->intersect(got, 0, nullptr, 0.0);
        if ((e > 0) != (g > 0) || (e > 0 && got.hit.surfaceTag != expected.hit.surfaceTag)) {
          // Only a ray through an edge may go either way.
          const float w = std::min(e > 0 ? edgeWeight(expected.hit) : 1.0f, g > 0 ? edgeWeight(got.hit) : 1.0f);
          EXPECT_LT(w, 1e-4f) << "ray " << i << ": placed " << expected.hit.surfaceTag << ", copies "
                              << got.hit.surfaceTag;
          grazes++;
          continue;
        }
        if (e <= 0) continue;
        hits++;
        EXPECT_NEAR(got.hit.distance, expected.hit.distance, 1e-5 * expected.hit.distance) << "ray " << i;
        EXPECT_EQ(got.hit.primitive->owner, expected.hit.primitive->owner) << "ray " << i;
        const Vector ng = normalize(got.hit.primitive->getGNormal(got)),
                     ne = normalize(expected.hit.primitive->getGNormal(expected));
        EXPECT_GT(dotf(ng, ne), 0.9999f) << "ray " << i;
        EXPECT_NEAR(got.hit.coords[1], expected.hit.coords[1], 1e-3f) << "ray " << i;
      }
      // Moving copies fill a small part of the box they sweep.
      EXPECT_GT(hits, 10);
      EXPECT_LE(grazes, 4);
      // The copies' bounds are those of their triangles.
      StaticBox copiesBox;
      copies->getBBox(&copiesBox);
      for (int a = 0; a < 3; a++) {
        EXPECT_LE(copiesBox.pmin[a], box.pmin[a] + 1e-5f);
        EXPECT_GE(copiesBox.pmax[a], box.pmax[a] - 1e-5f);
      }
    }
  }
}

// A handle the server did not give, one still open, one of a cleared frame
// and a transform that is not finite place nothing, and the caller is told.
TEST(RayServerInstancing, UnknownHandlesAndBadTransformsPlaceNothing) {
  TriangleSoup one;
  one.add(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  const TraceTransform still(Transform::identity());
  TraceTransform broken = still;
  broken.offs.x = std::nan("");
  const float t = 0;
  for (const ServerKind& kind : serverKinds) {
    SCOPED_TRACE(kind.name);
    GeometryGenerator owner;
    auto server = kind.make();
    EXPECT_EQ(server->addInstance(&owner, 10, 0, 1, &still, &t), 0);
    const int open = server->beginSharedGeometry();
    addSoup(*server, one, 1, &owner);
    EXPECT_EQ(server->addInstance(&owner, 10, open, 1, &still, &t), 0) << "still open";
    server->endSharedGeometry();
    EXPECT_EQ(server->addInstance(&owner, 10, open, 1, &broken, &t), 0);
    EXPECT_EQ(server->addInstance(&owner, 10, open + 1, 1, &still, &t), 0);
    EXPECT_EQ(server->addInstance(&owner, 10, open, 1, &still, &t), 1);
    server->clear();
    const int next = server->beginSharedGeometry();
    server->endSharedGeometry();
    EXPECT_NE(next, open);
    EXPECT_EQ(server->addInstance(&owner, 10, open, 1, &still, &t), 0) << "a cleared frame's handle";
    // The shared triangles themselves are nowhere in the scene.
    auto alone = kind.make();
    shareSoup(*alone, one, 1, 0, &owner);
    ASSERT_EQ(alone->build(1, nullptr, nullptr, nullptr), 1);
    RayRecord ray = downRay();
    const double o[3] = {0.2, 0.2, 5};
    ray.setRay(o, Vector(0, 0, -1), 0, 1e30);
    EXPECT_EQ(alone->intersect(ray, 0, nullptr, 0.0), 0);
  }
}

// The nearest copy a ray meets, by scanning every copy whose box it enters,
// nearest box first, with the ray taken into the copy's own space.
struct InstancedScan {
  const BruteForce& shared;
  StaticBox localBox;
  std::vector<TraceTransform> places;
  std::vector<Matrix> inverses;

  // The copy and the shared face (-1 for none) and the distance.
  struct Hit {
    int copy = -1;
    int64_t face = -1;
    double distance = 0;
    float edge = 1;
  };

  Hit nearest(const RayRecord& ray) const {
    std::vector<std::pair<double, int>> entered;
    for (size_t k = 0; k < places.size(); k++) {
      RayRecord local = toLocal(ray, int(k));
      double enter = local.minDistance, leave = local.maxDistance;
      for (int a = 0; a < 3 && enter <= leave; a++) {
        const double pad = 1e-4 * (localBox.pmax[a] - localBox.pmin[a]) + 1e-6;
        double t0 = (localBox.pmin[a] - pad - local.origin[a]) * local.invDirection[a];
        double t1 = (localBox.pmax[a] + pad - local.origin[a]) * local.invDirection[a];
        if (t0 > t1) std::swap(t0, t1);
        if (!std::isnan(t0)) enter = std::max(enter, t0);
        if (!std::isnan(t1)) leave = std::min(leave, t1);
      }
      if (enter <= leave) entered.emplace_back(enter, int(k));
    }
    std::sort(entered.begin(), entered.end());
    Hit best;
    double limit = ray.maxDistance;
    for (const auto& [enter, k] : entered) {
      if (enter > limit) break;
      RayRecord local = toLocal(ray, k);
      local.maxDistance = limit;
      if (shared.intersect(local) && local.hit.distance < limit) {
        limit = local.hit.distance;
        best = Hit{k, local.hit.surfaceTag, local.hit.distance, edgeWeight(local.hit)};
      }
    }
    return best;
  }

  RayRecord toLocal(const RayRecord& ray, int k) const {
    const TraceTransform& T = places[size_t(k)];
    const Matrix& inv = inverses[size_t(k)];
    const double d[3] = {ray.origin[0] - T.offs.x, ray.origin[1] - T.offs.y, ray.origin[2] - T.offs.z};
    double o[3];
    for (int a = 0; a < 3; a++) o[a] = double(inv[0][a]) * d[0] + double(inv[1][a]) * d[1] + double(inv[2][a]) * d[2];
    RayRecord local;
    local.setRay(o, inv * Vector(ray.direction[0], ray.direction[1], ray.direction[2]), ray.minDistance,
                 ray.maxDistance);
    return local;
  }
};

// A thousand bunnies, turned, scaled and some mirrored, on a 10 x 10 x 10
// grid: random rays from inside the field hit the same copy, face and
// distance on both servers as in the scan of every copy in its own space.
TEST(RayServerInstancing, AThousandBunniesMatchTheScan) {
  TESK_REQUIRE_TEST_DATA();
  const TriangleSoup bunny = loadMesh("stanford-bunny.obj");
  ASSERT_GT(bunny.count(), 1000);
  const BruteForce scan(bunny, 1);
  const StaticBox local = bunny.box();
  const float size = local.size().length();
  InstancedScan field{scan, local, {}, {}};
  std::mt19937 rng(97);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int k = 0; k < 1000; k++) {
    const Vector cell(float(k % 10), float(k / 10 % 10), float(k / 100));
    const float scale = (0.6f + 0.6f * unit(rng)) / size;
    const Vector axis(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f + 1e-3f);
    const Vector jitter(unit(rng), unit(rng), unit(rng));
    const TraceTransform T = placement(axis, 6.3f * unit(rng), Vector(k % 7 ? scale : -scale, scale, scale),
                                       cell * 1.2f + jitter * 0.2f - local.center() * scale);
    field.places.push_back(T);
    Matrix inv;
    ASSERT_TRUE(T.m.tryInverse(inv));
    field.inverses.push_back(inv);
  }
  const int rays = fewerRays ? 500 : 10000;
  for (const ServerKind& kind : serverKinds) {
    SCOPED_TRACE(kind.name);
    GeometryGenerator source;
    std::vector<GeometryGenerator> owners(field.places.size());
    DynamicMemoryManager manager;
    auto server = kind.make();
    const int handle = shareSoup(*server, bunny, 1, 0, &source);
    const int faces = bunny.count();
    for (size_t k = 0; k < field.places.size(); k++) {
      const float t = 0;
      ASSERT_EQ(server->addInstance(&owners[k], 1 + faces * int(k + 1), handle, 1, &field.places[k], &t), 1);
    }
    ASSERT_EQ(server->build(1, &manager, nullptr, nullptr), 1);
    std::mt19937 rayRng(5);
    int hits = 0, grazes = 0;
    for (int i = 0; i < rays; i++) {
      Vector from, dir;
      for (int a = 0; a < 3; a++) from[a] = -0.5f + 12.5f * unit(rayRng);
      do dir = Vector(unit(rayRng) - 0.5f, unit(rayRng) - 0.5f, unit(rayRng) - 0.5f);
      while (!(dir.length() > 1e-2f));
      RayRecord ray;
      const double o[3] = {from.x, from.y, from.z};
      ray.setRay(o, normalize(dir), 0, 1e30);
      const InstancedScan::Hit e = field.nearest(ray);
      RayRecord got = ray;
      const int g = server->intersect(got, 0, nullptr, 0.0);
      const int64_t expectedTag = e.copy < 0 ? -1 : 1 + int64_t(faces) * (e.copy + 1) + (e.face - 1);
      if ((g > 0) != (e.copy >= 0) || (g > 0 && got.hit.surfaceTag != expectedTag)) {
        const bool tie = g > 0 && e.copy >= 0 && std::fabs(got.hit.distance - e.distance) <= 1e-5 * e.distance;
        const bool edge = (e.copy >= 0 && e.edge < 1e-3f) || (g > 0 && edgeWeight(got.hit) < 1e-3f);
        EXPECT_TRUE(tie || edge) << "ray " << i << ": server " << (g > 0 ? got.hit.surfaceTag : -1) << " at "
                                 << got.hit.distance << ", scan " << expectedTag << " at " << e.distance;
        grazes++;
        continue;
      }
      if (g <= 0) continue;
      hits++;
      // Single-precision places of corners some ten units out.
      EXPECT_NEAR(got.hit.distance, e.distance, 1e-5 * e.distance + 2e-5) << "ray " << i;
      EXPECT_EQ(got.hit.primitive->owner, &owners[size_t(e.copy)]) << "ray " << i;
    }
    EXPECT_GT(hits, rays / 4);
    EXPECT_LE(grazes, rays / 200 + 2);
  }
}

}  // namespace
