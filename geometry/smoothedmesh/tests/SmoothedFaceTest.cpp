// Smoothed faces as the raycaster sees them: grid sizes and triangle ids of
// a tessellation, the same ids and triangles after collapse and expansion,
// the pool back where it started, the hit mapping onto the mesh triangles
// and the smooth normals at hits.
#include "framework/PrimitivePools.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "framework/MovingTriangle.h"
#include "framework/StaticTriangle.h"
#include "geometry/smoothedmesh/SmoothedFace.h"
#include "geometry/smoothedmesh/tests/PatchTestKit.h"
#include "platform/core/TeskRayServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

using namespace TUtils;

namespace {

// Keeps what is inserted, by primitive, and hands out ids from 100.
struct RecordingRaycaster final : Raycaster {
  // The order is that of the addresses, not of the ids, so the tests match triangles by id or
  // compare them as an unordered set.
  std::map<GenericPrimitive*, int> children;
  int nextId = 100;
  // Counts only ids handed out in blocks by newIds, which lets a test see whether a second
  // expansion asks for more.
  int reserved = 0;
  // Each primitive's owner is read here, so the primitives must still be alive when their owner's
  // children are removed. Taking the iterator from erase keeps the loop valid after a removal.
  void removeChildren(int, GenericPrimitive* owner) override {
    for (auto it = children.begin(); it != children.end();)
      it = it->first->owner == owner ? children.erase(it) : std::next(it);
  }
  void insertPrimitive(int, GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    // The owner and id are written into the primitive as well as the map: removeChildren selects
    // by the owner, and the tests look up hits by the id.
    p->owner = owner;
    p->id = id;
    children[p] = id;
  }
  void forgetPrimitive(int, GenericPrimitive* p) override { children.erase(p); }
  int newId() override { return nextId++; }
  // A block is contiguous and its first id is returned: asking for 16 at the start yields 100 to
  // 115 and leaves 116 as the next.
  int newIds(int count) override {
    reserved += count;
    const int first = nextId;
    nextId += count;
    return first;
  }
};

// Owns the prepared mesh and the vertex levels that are handed to a face by reference and pointer.
// The tests declare it before their faces, so it outlives them.
struct FaceRig {
  SubdivMesh mesh;
  std::vector<int> vertexLevels;
  explicit FaceRig(const PatchMesh& m, int vertexLevel) {
    preparePatchMesh(mesh, m);
    vertexLevels.assign(size_t(mesh.numVertices), vertexLevel);
  }
  void init(SmoothedFace& face, const SmoothedFaceRef& ref, int level) {
    // A triangle has only three sides; the fourth entry matters for quads alone.
    const int sides[4] = {level, level, level, level};
    face.init(ref.quad, sides, mesh, vertexLevels.data(), ref.meshIndex, nullptr, 0, nullptr, 7);
  }
};

// Turns each triangle into text made of its id and coordinates, so two expansions can be compared
// although their primitives may have other addresses. to_string keeps six decimals, and the cast
// requires every child to be a StaticTriangle.
std::multiset<std::string> trianglesOf(const RecordingRaycaster& r) {
  std::multiset<std::string> out;
  for (const auto& [p, id] : r.children) {
    const auto* t = static_cast<const StaticTriangle*>(p);
    std::string s = std::to_string(id);
    for (float v : t->p) s += " " + std::to_string(v);
    out.insert(s);
  }
  return out;
}

// At level L a side has 2^L + 1 points. For L = 2 that is 5, hence 5 * 6 / 2 = 15 points and 16
// triangles for a triangle, and 25 points and 32 triangles for a quad.
TEST(SmoothedFace, GridSizesAndTriangleIds) {
  struct Case {
    const char* label;
    PatchMesh mesh;
    bool quad;
    int level, points, triangles;
  } cases[] = {
      {"level-0 triangle", icosahedron(), false, 0, 3, 1},
      {"level-0 quad", cube(true), true, 0, 4, 2},
      {"level-2 triangle", icosahedron(), false, 2, 15, 16},
      {"level-2 quad", cube(true), true, 2, 25, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FaceRig rig(c.mesh, c.level);
    // The selected reference points into this list, so the list has to stay alive for the rest of
    // the case.
    const std::vector<SmoothedFaceRef> refs = smoothedFaces(rig.mesh);
    const SmoothedFaceRef* ref = nullptr;
    // The last face of the wanted shape wins. The icosahedron has no hidden edges and yields
    // triangles only, the cube with hidden diagonals quads only.
    for (const auto& r : refs)
      if (r.quad == c.quad) ref = &r;
    ASSERT_TRUE(ref);
    SmoothedFace face;
    rig.init(face, *ref, c.level);
    // The box is ready after init, before any triangle exists.
    EXPECT_FALSE(face.bounds.isEmpty());
    EXPECT_EQ(face.gridPointCount(), c.points);
    RecordingRaycaster raycaster;
    face.expand(nullptr, 0, &raycaster);
    EXPECT_EQ(face.triangleCount, c.triangles);
    // The recorder starts at 100 and this face is the first to ask for ids.
    EXPECT_EQ(face.firstTriangleId, 100);
    EXPECT_EQ(int(raycaster.children.size()), c.triangles);
    for (const auto& [p, id] : raycaster.children) {
      EXPECT_EQ(p->owner, &face);
      EXPECT_GE(id, 100);
      EXPECT_LT(id, 100 + c.triangles);
      // Every triangle lies inside the face's box.
      StaticBox b;
      p->getBBox(b);
      // If adding the triangle's box leaves the face's box unchanged, the triangle was inside. The
      // comparison is exact, without a tolerance.
      StaticBox joined = face.bounds;
      joined.addBox(b);
      EXPECT_EQ(joined.pmin, face.bounds.pmin);
      EXPECT_EQ(joined.pmax, face.bounds.pmax);
    }
    // Hands the triangles back to the pool while the face and the recorder still exist.
    face.collapse(nullptr, 0, &raycaster);
  }
}

TEST(SmoothedFace, ExpandCollapseExpandGivesTheSameTrianglesAndFreesThePool) {
  FaceRig rig(cube(true), 2);
  SmoothedFace face;
  rig.init(face, smoothedFaces(rig.mesh).front(), 2);
  RecordingRaycaster raycaster;
  // Taken after init but before the first expansion, so the later comparisons cover exactly the
  // pages used for triangles.
  const int pagesBefore = primitivePool(poolStaticTriangle).getPageCount();
  const int first = face.expand(nullptr, 0, &raycaster);
  const auto once = trianglesOf(raycaster);
  const int count = face.triangleCount;
  const int freed = face.collapse(nullptr, 0, &raycaster);
  EXPECT_TRUE(raycaster.children.empty());
  EXPECT_EQ(face.triangleCount, 0);
  EXPECT_EQ(primitivePool(poolStaticTriangle).getPageCount(), pagesBefore);
  const int second = face.expand(nullptr, 0, &raycaster);
  // The ids are part of the compared text, so this also requires the second expansion to number
  // its triangles as the first did.
  EXPECT_EQ(trianglesOf(raycaster), once);
  EXPECT_EQ(face.triangleCount, count);
  EXPECT_EQ(raycaster.reserved, face.gridTriangleCount()) << "ids are reserved once";
  // Set-up collected the rings, collapse freed them: the second expansion
  // pays for them and collapse answers everything it freed.
  EXPECT_GT(second, first);
  EXPECT_EQ(freed, second);
  face.collapse(nullptr, 0, &raycaster);
  EXPECT_EQ(primitivePool(poolStaticTriangle).getPageCount(), pagesBefore);
}

TEST(SmoothedFace, HitsMapOntoTheMeshTrianglesWithUnitNormals) {
  FaceRig rig(cube(true), 2);
  const SmoothedFaceRef ref = smoothedFaces(rig.mesh).front();
  ASSERT_TRUE(ref.quad);
  SmoothedFace face;
  rig.init(face, ref, 2);
  RecordingRaycaster raycaster;
  face.expand(nullptr, 0, &raycaster);
  const SubdivMeshEdge& e = rig.mesh.edges[size_t(ref.meshIndex)];
  // Hits per mesh triangle of the quad: index 0 for the hidden edge's first face, index 1 for its
  // second.
  int seen[2] = {0, 0};
  for (const auto& [p, id] : raycaster.children) {
    const auto* t = static_cast<const StaticTriangle*>(p);
    // The barycentric centre of a grid triangle, which stays clear of the quad's diagonal and so
    // belongs to exactly one mesh triangle.
    const float centre[3] = {1 / 3.0f, 1 / 3.0f, 1 / 3.0f};
    // The mapping takes the raycaster's id, not the triangle's number within the grid.
    const FaceHitMapping at = face.mapHit(id, centre);
    ASSERT_TRUE(at.keptFace == e.face[0] || at.keptFace == e.face[1]);
    // The comparison yields 0 or 1 and picks the counter.
    seen[at.keptFace == e.face[1]]++;
    EXPECT_NEAR(at.bary.x + at.bary.y + at.bary.z, 1.0f, 1e-6f);
    // The smooth normal is a unit vector on the side the triangle faces.
    const Vector n = normalize(face.smoothNormalAt(id, centre, 0, 0));
    EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
    // The cross product of two sides follows the winding of the emitted triangle; a positive dot
    // product puts the smooth normal on the same side.
    const Vector g = crossf(t->vertex(1) - t->vertex(0), t->vertex(2) - t->vertex(0));
    EXPECT_GT(n.x * g.x + n.y * g.y + n.z * g.z, 0.0f);
  }
  // At level 2 the quad has 32 grid triangles, so 16 must map to each mesh triangle.
  EXPECT_EQ(seen[0], seen[1]) << "the quad's two triangles take half the grid each";
  face.collapse(nullptr, 0, &raycaster);
}

TEST(SmoothedFace, PacketGeometricNormalIsNotImplemented) {
  // No init is needed: the packet call throws before its null arguments matter.
  SmoothedFace face;
  Vector n;
  try {
    face.getGNormal(&n, nullptr, nullptr, 0);
    FAIL() << "no throw";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Not implemented!");
  }
  RayRecord ray;
  ray.hit.clear();
  // A face that was neither set up nor expanded reports no hit.
  EXPECT_EQ(face.intersect(ray), 0);
}

}  // namespace

namespace {

// A displacement of the constant height `height` (third component).
struct ConstantDisplacement final : StaticSmoothedDisplacementFunc {
  ConstantDisplacement(float height, float water) : height(height), water(water) {}
  // The answer ignores the position, so all grid points move by the same height and the expected
  // corners can be computed from the undisplaced face.
  Vector getDisplacement(int, int, const Vector&, int, GenericPrimitive*, int, const Vector*) override {
    return Vector(0, 0, height);
  }
  float getWaterLevel(int) override { return water; }
  float height, water;
};

// The clipping is strict. A height of 0.25 against a water level of 0.25 is kept, and as 0.25 is
// exact in binary the equality is a real one; a level of 0.2501 removes every triangle. The level
// -1e30 lies below any height used and switches clipping off.
TEST(SmoothedFace, DisplacementMovesAlongTheNormalAndClipsStrictlyBelowTheWaterLevel) {
  struct Case {
    const char* label;
    float height, water;
    bool flipped;
    bool clippedAll;
  } cases[] = {
      {"a shift out, no water level", 0.25f, -1e30f, false, false},
      {"a shift exactly at the water level is kept", 0.25f, 0.25f, false, false},
      {"a shift below the water level is clipped", 0.25f, 0.2501f, false, true},
      {"a flipped mesh displaces inwards", 0.25f, -1e30f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Two rigs are needed because the flip is set on the mesh itself and the plain face has to
    // stay unflipped. Both come from the same lists, so a face index found in one is valid in the
    // other.
    FaceRig plainRig(icosahedron(), 2), rig(icosahedron(), 2);
    rig.mesh.flipNormals = c.flipped ? 1 : 0;
    const SmoothedFaceRef ref = smoothedFaces(rig.mesh).front();
    ConstantDisplacement displacement(c.height, c.water);
    // Three levels suffice, as the icosahedron gives triangles only and init is told so by its
    // first argument.
    const int sides[3] = {2, 2, 2};
    SmoothedFace plain, displaced;
    plain.init(false, sides, plainRig.mesh, plainRig.vertexLevels.data(), ref.meshIndex, nullptr, 0, nullptr, 1);
    displaced.init(false, sides, rig.mesh, rig.vertexLevels.data(), ref.meshIndex, &displacement, 0, nullptr, 2);
    // Each face gets its own recorder, and both start at id 100, so equal ids name the same grid
    // triangle.
    RecordingRaycaster a, b;
    plain.expand(nullptr, 0, &a);
    displaced.expand(nullptr, 0, &b);
    // A fully clipped face emits nothing, so there are no corners to compare and only the plain
    // face has triangles to give back.
    if (c.clippedAll) {
      EXPECT_EQ(displaced.triangleCount, 0);
      EXPECT_TRUE(b.children.empty());
      plain.collapse(nullptr, 0, &a);
      continue;
    }
    ASSERT_EQ(displaced.triangleCount, plain.triangleCount);
    // The normals used below come from the unflipped face, so the flip has to appear in the sign:
    // -0.25 for the last case.
    const float along = c.flipped ? -c.height : c.height;
    // The emitted corners: the undisplaced corners moved along the normals.
    std::map<int, const StaticTriangle*> byId;
    for (const auto& [p, id] : a.children) byId[id] = static_cast<const StaticTriangle*>(p);
    for (const auto& [p, id] : b.children) {
      const auto* t = static_cast<const StaticTriangle*>(p);
      const StaticTriangle* u = byId.at(id);
      int corners[3];
      // Takes the number within the grid, so id 103 becomes 3. The corners it answers are grid
      // point indices, which also select the plain face's normals.
      displaced.gridTriangleCorners(id - displaced.firstTriangleId, corners);
      for (int k = 0; k < 3; k++) {
        const Vector expected = u->vertex(k) + plain.normals[size_t(corners[k])] * along;
        EXPECT_NEAR((t->vertex(k) - expected).length(), 0.0f, 1e-5f);
      }
      // Outwards is away from the centre of the icosahedron.
      const Vector out = t->vertex(0) - u->vertex(0);
      EXPECT_EQ(out.x * u->vertex(0).x + out.y * u->vertex(0).y + out.z * u->vertex(0).z > 0, !c.flipped);
    }
    // The box holds the displaced grid.
    for (const auto& [p, id] : b.children) {
      StaticBox box;
      p->getBBox(box);
      StaticBox joined = displaced.bounds;
      joined.addBox(box);
      EXPECT_EQ(joined.pmin, displaced.bounds.pmin);
      EXPECT_EQ(joined.pmax, displaced.bounds.pmax);
    }
    plain.collapse(nullptr, 0, &a);
    displaced.collapse(nullptr, 0, &b);
  }
}

}  // namespace

namespace {

// The quad cube's tessellation is as symmetric as the cube: every emitted
// corner turned 90 degrees about each axis is again an emitted corner.
TEST(SmoothedFace, QuadCubePointsMapOntoThemselvesUnderAQuarterTurn) {
  PatchMesh centred = cube(true);
  // The turns below are about axes through the origin, so the cube's centre has to lie there.
  for (Vector& v : centred.vertices) v = v - Vector(0.5f, 0.5f, 0.5f);
  FaceRig rig(centred, 3);
  // Held by pointer because the triangles refer to their owner: a face must keep its address while
  // the vector grows.
  std::vector<std::unique_ptr<SmoothedFace>> faces;
  RecordingRaycaster raycaster;
  std::vector<Vector> points;
  for (const SmoothedFaceRef& ref : smoothedFaces(rig.mesh)) {
    faces.push_back(std::make_unique<SmoothedFace>());
    rig.init(*faces.back(), ref, 3);
    faces.back()->expand(nullptr, 0, &raycaster);
  }
  // All 12 triangles have a hidden side, so no smoothed triangle remains, only one quad per side
  // of the cube.
  ASSERT_EQ(faces.size(), 6u);
  // Corners shared by several triangles are kept repeatedly: 6 faces of 128 triangles give 2304
  // entries. That is harmless, since only presence is asked.
  for (const auto& [p, id] : raycaster.children)
    for (int k = 0; k < 3; k++) points.push_back(static_cast<const StaticTriangle*>(p)->vertex(k));
  // Turned points are recomputed in floating point, so a small distance counts as a match.
  auto present = [&](const Vector& q) {
    for (const Vector& p : points)
      if ((p - q).length() < 1e-5f) return true;
    return false;
  };
  int missing = 0;
  for (const Vector& p : points) {
    // The three quarter turns are about z, x and y in this order; the first takes (0.5, 0, 0) to
    // (0, 0.5, 0).
    if (!present(Vector(-p.y, p.x, p.z))) missing++;
    if (!present(Vector(p.x, -p.z, p.y))) missing++;
    if (!present(Vector(p.z, p.y, -p.x))) missing++;
  }
  EXPECT_EQ(missing, 0);
  for (auto& f : faces) f->collapse(nullptr, 0, &raycaster);
}

}  // namespace

namespace {

// The quad cube's first face moving by `move` over [0, 1]: its box holds
// positions at time 0 and the one velocity of a translation, and its moving
// triangles start on the static face's triangles (same ids) and end moved
// along, plain or displaced, as do the hits' undisplaced points (past the
// segment's ends too); the books of expansion and collapse balance.
TEST(SmoothedFace, AMovingFaceTranslatesTheStaticFacesTriangles) {
  const Vector move(0.5f, 1.0f, -0.25f);
  // The first pass has no displacement, the second a constant one. The cast gives both list
  // entries one type, which the loop's initializer list needs.
  for (ConstantDisplacement* displacement : {static_cast<ConstantDisplacement*>(nullptr),
                                             new ConstantDisplacement(0.1f, -1e30f)}) {
    // Takes over the object allocated in the list; a null pointer is fine here.
    std::unique_ptr<ConstantDisplacement> owned(displacement);
    SCOPED_TRACE(displacement ? "displaced" : "plain");
    FaceRig rig(cube(true), 2);
    // Moving every vertex by the same vector keeps the shape and its normals, so a displaced face
    // is also only translated.
    rig.mesh.endVertices = rig.mesh.vertices;
    for (Vector& v : rig.mesh.endVertices) v = v + move;
    const SmoothedFaceRef ref = smoothedFaces(rig.mesh).front();
    const int sides[4] = {2, 2, 2, 2};
    SmoothedFace still;
    still.init(ref.quad, sides, rig.mesh, rig.vertexLevels.data(), ref.meshIndex, displacement, 0, nullptr, 7);
    MovingSmoothedFace moving;
    moving.init(ref.quad, sides, rig.mesh, rig.vertexLevels.data(), ref.meshIndex, displacement, 0, nullptr, 7, 0,
                1);
    EXPECT_EQ(moving.getType(), 0x2001);
    const MovingBox& box = moving.bounds;
    EXPECT_EQ(box.t0, 0.0f);
    EXPECT_EQ(box.t1, 1.0f);
    // Over a segment of length 1 the velocity equals the move itself. All points share it, so the
    // velocity box shrinks to a single point.
    EXPECT_LT((box.vbox.pmin - move).length(), 1e-5f);
    EXPECT_LT((box.vbox.pmax - move).length(), 1e-5f);
    EXPECT_LT((box.pbox.pmin - still.bounds.pmin).length(), 1e-5f);
    EXPECT_LT((box.pbox.pmax - still.bounds.pmax).length(), 1e-5f);

    // Separate recorders give both faces ids from 100, so the triangles can be paired by id.
    RecordingRaycaster stillCaster, movingCaster;
    still.expand(nullptr, 0, &stillCaster);
    const int first = moving.expand(nullptr, 0, &movingCaster);
    ASSERT_EQ(movingCaster.children.size(), stillCaster.children.size());
    std::map<int, const StaticTriangle*> byId;
    for (const auto& [p, id] : stillCaster.children) byId[id] = static_cast<const StaticTriangle*>(p);
    for (const auto& [p, id] : movingCaster.children) {
      // The type has to be confirmed before the cast to MovingTriangle below.
      ASSERT_EQ(p->getType(), MovingTriangle::typeCode);
      const auto* m = static_cast<const MovingTriangle*>(p);
      EXPECT_EQ(p->owner, &moving);
      const StaticTriangle* s = byId.at(id);
      for (int k = 0; k < 3; k++) {
        EXPECT_LT((m->vertexAt(k, 0) - s->vertex(k)).length(), 1e-5f) << id;
        EXPECT_LT((m->vertexAt(k, 1) - (s->vertex(k) + move)).length(), 1e-5f) << id;
      }
    }
    // The undisplaced point of a hit follows the motion at the ray's time,
    // extrapolated past the segment's ends.
    const int someId = movingCaster.children.begin()->second;
    // Barycentric weights inside the triangle, summing to 1; the point at time 0 is the base for
    // the times below.
    const Vector b(0.2f, 0.3f, 0.5f), atStart = moving.getOriginalPoint(someId, b, 0.0);
    for (double t : {0.5, 1.0, 2.0, -0.5}) {
      SCOPED_TRACE(t);
      // At t = 2 the point must have moved by (1, 2, -0.5), and at t = -0.5 backwards by (-0.25,
      // -0.5, 0.125).
      EXPECT_LT((moving.getOriginalPoint(someId, b, t) - (atStart + move * float(t))).length(), 1e-5f);
    }
    const int freed = moving.collapse(nullptr, 0, &movingCaster);
    EXPECT_TRUE(movingCaster.children.empty());
    // Expanding again must cost exactly what collapse released; it exceeds the first expansion,
    // whose rings were already there from init.
    EXPECT_EQ(moving.expand(nullptr, 0, &movingCaster), freed);
    EXPECT_GT(freed, first);  // the rings again
    moving.collapse(nullptr, 0, &movingCaster);
    still.collapse(nullptr, 0, &stillCaster);
  }
}

// A moving split cuts one of the two boxes on one axis: codes 0-2 the
// positions at time 0, 4-6 the velocities (code 5 narrows only the velocity
// box's y); the times and the other box are copied; any other code copies.
TEST(SmoothedFace, AMovingSplitNarrowsTheBoxItsCodeNames) {
  // No init is needed, since the split is checked on bounds set by hand.
  MovingSmoothedFace face;
  face.bounds.setTimes(0.25f, 0.75f);
  // The two boxes have different extents on every axis, so taking one for the other would show in
  // the comparisons.
  face.bounds.pbox = StaticBox(Vector(-1, -2, -3), Vector(1, 2, 3));
  face.bounds.vbox = StaticBox(Vector(-4, -5, -6), Vector(4, 5, 6));
  struct Case {
    int code;
    bool velocities;
    // An axis of -1 matches none of the three, which stands for a code that copies both boxes.
    int axis;
  } cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {4, true, 0}, {5, true, 1}, {6, true, 2}, {3, false, -1},
               {7, false, -1}, {8, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    MovingBox below, above;
    // The cut at 0.5 lies inside every extent of both boxes. Code 1, for example, leaves the
    // position box's y as [-2, 0.5] below and [0.5, 2] above.
    face.split(c.code, 0.5f, below, above);
    for (const MovingBox* b : {&below, &above}) {
      EXPECT_EQ(b->t0, 0.25f);
      EXPECT_EQ(b->t1, 0.75f);
    }
    for (int which = 0; which < 2; which++) {
      const StaticBox& whole = which ? face.bounds.vbox : face.bounds.pbox;
      const StaticBox& lo = which ? below.vbox : below.pbox;
      const StaticBox& hi = which ? above.vbox : above.pbox;
      for (int a = 0; a < 3; a++) {
        // True for at most one axis of one box: code 5 cuts only y of the velocities, where 5 and
        // -5 remain the outer ends.
        const bool cut = c.axis == a && c.velocities == (which == 1);
        EXPECT_EQ(lo.pmin[a], whole.pmin[a]);
        // The limits are copied, not computed, so exact equality is required.
        EXPECT_EQ(lo.pmax[a], cut ? 0.5f : whole.pmax[a]);
        EXPECT_EQ(hi.pmin[a], cut ? 0.5f : whole.pmin[a]);
        EXPECT_EQ(hi.pmax[a], whole.pmax[a]);
      }
    }
  }
}

}  // namespace
