// The fur's render side in process: the primitives' hair counts, face
// choice, root sampler (against a literal reimplementation of the seeded
// stream), level of detail and direction maps; straight fur traced by a
// grid of rays through its real segments, before and after a collapse; the
// map context on a flat source; the render instances' motion samples, the
// source re-read by validity, the velocity transform; the shade data's W
// along the hair, missing channels, tangents and colours.
#include "geometry/hairstrands/HairSegmentLine.h"
#include "geometry/hairstrands/HairStrand.h"
#include "host/hair/fur/FurInstances.h"
#include "host/hair/fur/FurRoots.h"
#include "host/hair/fur/FurSCTex.h"
#include "host/hair/fur/tests/FurTestMeshes.h"
#include "host/hair/fur/tests/TeskFurFixture.h"
#include "platform/core/TeskContext.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/testing/RecordingRaycaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace TUtils;

namespace {

// The unit square at z = 0 as two triangles, uv = (x, y).
SourceMesh unitSquare() {
  SourceMesh s;
  s.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
  s.faces = {{0, 1, 2}, {0, 2, 3}};
  // Texture coordinates equal to the positions make u read as x and v as y, so the tests can work
  // out an expected u, v or tangent direction straight from a root's place in the square.
  s.uvs = s.verts;
  return s;
}

// Straight fur: no gravity, bend, variation or taper.
FurParams straightFur(int knots, float length) {
  FurParams p;
  p.numKnots = knots;
  p.length = length;
  p.thickness = 0.01f;
  p.distribution = furPerFace;
  p.perFace = 4;
  // unitSquare's texture coordinates are read through channel 1, so the maps are evaluated on that
  // channel.
  p.baseMapChannel = 1;
  return p;
}

// A texture map of one colour.
class ColourMap : public Texmap {
public:
  explicit ColourMap(::AColor c) : c(c) {}
  ::AColor EvalColor(ShadeContext&) override { return c; }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  ::AColor c;
};

// A map of the root's texture coordinates (u as its mono value) and of
// the context's point relative to the box.
class UVMap : public Texmap {
public:
  ::AColor EvalColor(ShadeContext& sc) override {
    const Point3 uvw = sc.UVW(1);
    return ::AColor(uvw.x, uvw.x, uvw.x, 1);
  }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
};

// The root sampler written out from its definition: a 48-bit stream of
// multiplier 0x5DEECE66D mixed with the high word of a sine.
Vector literalRoot(int f, int h) {
  // The mask keeps the low 48 bits of the state. It is applied after the sine word and 11 are
  // added, and before the next multiplication.
  const int64_t M = 0x5DEECE66DLL, mask = (int64_t(1) << 48) - 1;
  // Takes the sine of the state shifted down 16 bits and returns the upper 32 bits of that
  // double's bit pattern. The memcpy reads the bits without breaking the aliasing rules.
  auto H = [](int64_t x) {
    const double s = std::sin(double((x + 11) >> 16));
    uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    return int64_t(bits >> 32);
  };
  // The product is formed in unsigned arithmetic because it overflows 64 bits, which is undefined
  // for signed integers. Wrapping keeps the low bits that the mask needs.
  auto mul = [](int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); };
  // Face and hair are joined in 32-bit unsigned arithmetic and then read as signed, so a large
  // hair index wraps to a negative seed. Widening before the addition would give other roots for
  // those hairs.
  const int64_t x0 = mul(int64_t(int32_t(uint32_t(f) + 82093u * uint32_t(h))), M);
  const int64_t x1 = mul((H(x0) + x0 + 11) & mask, M);
  const int64_t x2 = (H(x1) + x1 + 11) & mask;
  // Dropping 18 of the 48 bits leaves 30, and the scale 2^-30 brings them to 0 .. 1.
  const float r1 = float(double(x2 >> 18) * 0x1p-30);
  const int64_t x3 = mul(x2, M);
  const int64_t x4 = (H(x3) + x3 + 11) & mask;
  const float r2 = float(double(x4 >> 18) * 0x1p-30);
  // The square root spreads the roots evenly over the triangle's area; a plain r2 would crowd them
  // towards one corner. With r1 = 0.5 and r2 = 0.25, w is 0.5 and v is 0.25, which leaves 0.25 for
  // the first coordinate, and the three add up to 1.
  const float w = 1 - std::sqrt(r2);
  const float v = r1 * (1 - w);
  return Vector((1 - w) - v, v, w);
}

// The nearest hit of the ray among the segments: its point, or false.
bool nearestHit(const std::vector<GenericPrimitive*>& segments, const Vector& origin, const Vector& dir, Vector& at,
                GenericPrimitive** which = nullptr, float* parameter = nullptr) {
  RayRecord best{};
  bool any = false;
  const double o[3] = {origin.x, origin.y, origin.z};
  for (GenericPrimitive* s : segments) {
    RayRecord ray{};
    // The best distance so far is the far end of the next ray, so a later segment replaces the
    // best hit when it is nearer, whatever the order of the list.
    ray.setRay(o, dir, 0, any ? best.hit.distance : 1e30);
    ray.skipTag = -1;
    if (!s->intersect(ray)) continue;
    ray.hit.primitive = s;
    best = ray;
    any = true;
  }
  // On a miss the function returns before writing any output, so the caller's point keeps its old
  // value and must not be used.
  if (!any) return false;
  at = origin + dir * float(best.hit.distance);
  if (which) *which = best.hit.primitive;
  if (parameter) *parameter = static_cast<HairSegmentLine<StaticHairMotion>*>(best.hit.primitive)->hitParameter(best);
  return true;
}

// A ready-made flat source for the primitive tests. The constructor body runs after info's
// initialiser, so the mesh is set up on finished data, and object and world coordinates agree.
// Each of the two faces has an area of 0.5.
struct Square {
  StaticMeshInfo info = meshInfoOf(unitSquare());
  StaticTransformedMesh mesh;
  TeskCore core;
  Square() { mesh.init(Matrix3(), &info, Matrix3(), nullptr, Matrix3(), 0); }
};

}  // namespace

TEST(FurPrimitive, CountsFacesRootsAndLevelOfDetail) {
  Square sq;
  // The reference areas differ on purpose from the faces' real area of 0.5, so the hair count
  // shows which of the two was used.
  const float areas[2] = {1.0f, 1.0f};
  struct Case {
    const char* label;
    float perArea;
    int expected;
  } counts[] = {{"area x perArea = 2.0", 2.0f, 3}, {"area x perArea = 0.3", 0.3f, 1}};
  for (const Case& c : counts) {
    SCOPED_TRACE(c.label);
    FurParams p = straightFur(4, 1);
    p.distribution = furPerArea;
    p.perArea = c.perArea;
    // The reference face count matches the square's two faces, so the reference area of 1.0
    // applies. The expected counts fit floor(area x perArea) + 1: 2.0 gives 3 and 0.3 gives 1.
    // With the real area the first case would give 0.5 x 2 = 1, hence 2.
    p.referenceFaceCount = 2;
    p.referenceAreas = areas;
    StaticFurPrimitive prim;
    prim.setUp(p, &sq.core, &sq.mesh, nullptr, 0, 0, {});
    const Vector P[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)};
    EXPECT_EQ(prim.hairCount(0, P), c.expected);
  }
  {
    SCOPED_TRACE("a face count changed since the reference frame: the world area (0.5) counts");
    FurParams p = straightFur(4, 1);
    p.distribution = furPerArea;
    p.perArea = 4;
    // One reference face against two in the mesh makes the reference areas unusable. The corners
    // below span 0.5, and 0.5 x 4 = 2 gives 3 hairs; the reference area of 1.0 would give 5.
    p.referenceFaceCount = 1;
    p.referenceAreas = areas;
    StaticFurPrimitive prim;
    prim.setUp(p, &sq.core, &sq.mesh, nullptr, 0, 0, {});
    const Vector P[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)};
    EXPECT_EQ(prim.hairCount(0, P), 3);
  }

  // Placement: faces by selection and by material.
  SourceMesh four;
  four.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
  // Faces 2 and 3 repeat 0 and 1, so geometry cannot tell them apart and the choice has to go by
  // face index and material.
  four.faces = {{0, 1, 2}, {0, 2, 3}, {0, 1, 2}, {0, 2, 3}};
  four.materials = {0, 1, 0, 2};
  StaticMeshInfo fourInfo = meshInfoOf(four);
  StaticTransformedMesh fourMesh;
  fourMesh.init(Matrix3(), &fourInfo, Matrix3(), nullptr, Matrix3(), 0);
  struct Placement {
    const char* label;
    int placement, materialID;
    std::vector<int> faces;
  } placements[] = {{"entire object", furEntireObject, 1, {0, 1, 2, 3}},
                    {"selected faces, none selected", furSelectedFaces, 1, {}},
                    {"material ID 1: host index 0", furByMaterialID, 1, {0, 2}},
                    {"material ID 3: host index 2", furByMaterialID, 3, {3}}};
  for (const Placement& c : placements) {
    SCOPED_TRACE(c.label);
    FurParams p = straightFur(4, 1);
    p.placement = c.placement;
    // The material ID counts from 1 while the mesh's material indices count from 0, so ID 3
    // selects index 2, which is face 3 alone.
    p.materialIndex = c.materialID - 1;
    StaticFurPrimitive prim;
    prim.setUp(p, &sq.core, &fourMesh, nullptr, 0, 0, {});
    EXPECT_EQ(prim.candidateFaces(), c.faces);
    RecordingRaycaster rc;
    const int64_t bytes = prim.expand(nullptr, 0, &rc);
    // The first expansion inserts one primitive per chosen face, not one per hair, although four
    // hairs a face are asked for.
    EXPECT_EQ(rc.inserted.size(), c.faces.size());
    if (c.faces.empty()) {
      EXPECT_EQ(bytes, 0);
      EXPECT_TRUE(prim.bounds().isEmpty());
    }
    prim.collapse(nullptr, 0, &rc);
  }
  {
    SCOPED_TRACE("a face of zero reference area is never furred");
    const float zero[4] = {1, 0, 1, 1};
    FurParams p = straightFur(4, 1);
    // The count must equal the mesh's four faces, or the reference areas would be passed over and
    // the zero for face 1 would have no effect.
    p.referenceFaceCount = 4;
    p.referenceAreas = zero;
    StaticFurPrimitive prim;
    prim.setUp(p, &sq.core, &fourMesh, nullptr, 0, 0, {});
    EXPECT_EQ(prim.candidateFaces(), (std::vector<int>{0, 2, 3}));
  }

  // The root sampler.
  const int pairs[][2] = {{0, 0},       {1, 0},      {0, 1},        {5, 3},     {17, 99},
                          {1000, 7},    {2207, 41},  {12, 12345},   {3, 26159}, {0, 26160},
                          {9, 1000000}, {7, 500000}, {-1, 0},       {81, 2},    {123456, 789},
                          {2, 65535},   {40000, 30000}, {1, 1 << 20}, {77, 4},  {6, 26200}};
  // The pairs cover the wrap of the 32-bit seed. 82093 x 26159 + 3 = 2147470790 still fits a
  // signed integer, while 82093 x 26160 = 2147552880 is past 2147483647 and turns negative. Face
  // -1 starts from a negative seed without any wrap.
  for (const auto& fh : pairs) {
    SCOPED_TRACE(testing::Message() << "face " << fh[0] << " hair " << fh[1]);
    const Vector r = furRootPosition(fh[0], fh[1]);
    const Vector e = literalRoot(fh[0], fh[1]);
    EXPECT_FLOAT_EQ(r.x, e.x);
    EXPECT_FLOAT_EQ(r.y, e.y);
    EXPECT_FLOAT_EQ(r.z, e.z);
    EXPECT_NEAR(r.x + r.y + r.z, 1.0f, 1e-6f);
    // The first coordinate is what remains after a subtraction, so it is allowed a rounding error
    // just below zero; the other two are not.
    EXPECT_GE(r.x, -1e-6f);
    EXPECT_GE(r.y, 0.0f);
    EXPECT_GE(r.z, 0.0f);
  }
  // The seed is face + 82093 x hair, so face 82093 with hair 0 and face 0 with hair 1 share one
  // seed and must get the very same coordinates.
  const Vector a = furRootPosition(82093, 0), b = furRootPosition(0, 1);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);

  // Level of detail: the camera at the origin, roots on the x axis.
  FurParams lod = straightFur(4, 1);
  lod.lodOn = 1;
  lod.lodStartDistance = 10;
  lod.lodRate = 4;
  StaticFurPrimitive prim;
  // With the camera at the origin, a root at (d, 0, 0) lies at distance d, so the distances in the
  // table can be passed as positions.
  sq.core.getFrameData().cameraPos = TracePoint(0, 0, 0);
  prim.setUp(lod, &sq.core, &sq.mesh, nullptr, 0, 0, {});
  const Vector b0(1, 0, 0), n(0, 0, 1);
  struct Lod {
    const char* label;
    float distance, density, thickness;
  } lods[] = {{"at the start distance", 10, 1, 1}, {"start + rate", 14, 0.5f, 2}, {"nearer", 3, 1, 1}};
  // At 14 the root is 4 past the start, which equals lodRate: density halves and thickness
  // doubles, so their product stays 1. Nearer than the start distance both are held at 1, and the
  // fur does not grow denser close up.
  for (const Lod& c : lods) {
    SCOPED_TRACE(c.label);
    EXPECT_FLOAT_EQ(prim.getDensity(0, b0, Vector(c.distance, 0, 0), n), c.density);
    EXPECT_FLOAT_EQ(prim.getThickness(0, b0, Vector(c.distance, 0, 0), n), c.thickness);
  }

  // Direction maps: (0.5, 0.5, 1) keeps N, red and green tilt along u and v.
  struct Dir {
    const char* label;
    ::AColor colour;
    Vector expected;
  } dirs[] = {{"neutral colour", ::AColor(0.5f, 0.5f, 1, 1), Vector(0, 0, 1)},
              {"red: along u", ::AColor(1, 0.5f, 0, 1), Vector(0.5f, 0, 0)},
              {"green: along v", ::AColor(0.5f, 1, 0, 1), Vector(0, 0.5f, 0)}};
  // The expected vectors are (red - 0.5, green - 0.5, blue) along u, v and N, and on this square u
  // is x and v is y. Red 1 therefore gives 0.5, and blue 0 removes the normal's share. The result
  // is not normalised.
  for (const Dir& c : dirs) {
    SCOPED_TRACE(c.label);
    ColourMap map(c.colour);
    FurParams p = straightFur(4, 1);
    p.directionMap = &map;
    p.initialDirectionMap = &map;
    StaticFurPrimitive dp;
    dp.setUp(p, &sq.core, &sq.mesh, nullptr, 0, 0, {});
    const Vector corners[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)};
    // Both maps are the same object, so one expected vector checks that the bend direction and the
    // initial direction decode a colour alike.
    for (const Vector& d : {dp.getBendDirection(0, b0, b0, n, corners), dp.getInitialDirection(0, b0, b0, n, corners)}) {
      EXPECT_NEAR(d.x, c.expected.x, 1e-6f);
      EXPECT_NEAR(d.y, c.expected.y, 1e-6f);
      EXPECT_NEAR(d.z, c.expected.z, 1e-6f);
    }
  }
}

TEST(FurPrimitive, DefaultFrameAboutANormalAlongZ) {
  // N x z vanishes along z: the frame is still two unit vectors at right angles.
  for (const Vector& N : {Vector(0, 0, 1), Vector(0, 0, -1), Vector(1, 0, 0), Vector(0.6f, 0, 0.8f)}) {
    SCOPED_TRACE(testing::Message() << "N " << N.x << " " << N.y << " " << N.z);
    Vector T, B;
    furDefaultFrame(N, T, B);
    EXPECT_NEAR(T.length(), 1, 1e-5f);
    EXPECT_NEAR(B.length(), 1, 1e-5f);
    // These checks leave open how T and B are turned about N; they fix unit length and right
    // angles.
    EXPECT_NEAR(dotf(T, N), 0, 1e-5f);
    EXPECT_NEAR(dotf(B, N), 0, 1e-5f);
    EXPECT_NEAR(dotf(T, B), 0, 1e-5f);
  }
}

TEST(FurPrimitive, StraightFurIsHitOnlyBelowItsLengthAndAgainAfterACollapse) {
  Square sq;
  FurParams p = straightFur(5, 1);
  p.perFace = 40;
  StaticFurPrimitive prim;
  prim.setUp(p, &sq.core, &sq.mesh, nullptr, 0, 0, {});
  RecordingRaycaster rc;
  const Grown first = expandAll(prim, rc);
  // 40 hairs on each of the two faces. The assertion stops the test here if the expansion is
  // short, before any ray is traced.
  ASSERT_EQ(first.strands.size(), 80u);
  // Downward rays over the square (tilted a little: a straight ribbon seen
  // along its axis shows no area), and sideways rays at heights around 1.
  const Vector downward = Vector(0.35f, 0.25f, -1) / Vector(0.35f, 0.25f, -1).length();
  // Steps back from a point on the square, against the ray, to a start at height 3. The
  // direction's x and y are 0.35 and 0.25 per unit of descent, so the start lies 1.05 and 0.75 to
  // the side and the ray meets z = 0 at the grid point.
  auto downOrigin = [&](int i, int j) {
    return Vector((i + 0.5f) / 24, (j + 0.5f) / 24, 0) - downward * (3 / -downward.z);
  };
  std::vector<Vector> hitsFirst;
  int down = 0;
  for (int i = 0; i < 24; i++)
    for (int j = 0; j < 24; j++) {
      Vector at;
      if (!nearestHit(first.segments, downOrigin(i, j), downward, at)) continue;
      down++;
      EXPECT_LE(at.z, 1.0f + 1e-4f) << "ray " << i << ", " << j;
      // Points are kept by value and in ray order, so they can be compared after the collapse
      // without touching the first expansion's segments.
      hitsFirst.push_back(at);
    }
  // The height checks run on hits alone and would pass if every ray missed, so at least one hit is
  // required.
  EXPECT_GT(down, 0);
  int side = 0;
  for (int k = 0; k < 40; k++) {
    // The heights run from 0.5 to 1.475 and reach the hair length of 1 at k = 20. The 19 rows
    // above that must miss.
    const float z = 0.5f + k * 0.025f;
    for (int j = 0; j < 20; j++) {
      Vector at;
      if (nearestHit(first.segments, Vector(-1, (j + 0.5f) / 20, z), Vector(1, 0, 0), at)) {
        side++;
        EXPECT_LE(z, 1.0f + 1e-4f);
      }
    }
  }
  EXPECT_GT(side, 0);
  // The same hairs after a collapse and a second expansion.
  prim.collapse(nullptr, 0, &rc);
  EXPECT_FALSE(prim.expanded());
  // A collapse has to give back the knot storage too, not just mark the fur as collapsed.
  EXPECT_EQ(prim.knotPool().getChunkCount(), 0);
  // The hairs are grown afresh from the same parameters and seeds, so the second trace must use
  // the new segments and find the same heights.
  const Grown second = expandAll(prim, rc);
  std::vector<Vector> hitsSecond;
  for (int i = 0; i < 24; i++)
    for (int j = 0; j < 24; j++) {
      Vector at;
      if (nearestHit(second.segments, downOrigin(i, j), downward, at))
        hitsSecond.push_back(at);
    }
  // An equal number of hits is needed before the loop pairs the two lists by index; it also
  // catches a ray that hit in one expansion and missed in the other.
  ASSERT_EQ(hitsSecond.size(), hitsFirst.size());
  for (size_t k = 0; k < hitsFirst.size(); k++) EXPECT_FLOAT_EQ(hitsSecond[k].z, hitsFirst[k].z);
  prim.collapse(nullptr, 0, &rc);
}

TEST(FurSCTex, AnswersTheRootsPointUVWAndAFiniteBoxPointOnAFlatSource) {
  Square sq;
  // The coordinates weigh face 0's corners (0, 0), (1, 0) and (1, 1): x = 0.3 + 0.5 = 0.8 and y =
  // 0.5. The texture coordinates are the same by construction.
  FurSCTex sc(sq.mesh, 0, Point3(0.2f, 0.3f, 0.5f));
  const Point3 p = sc.P();
  EXPECT_FLOAT_EQ(p.x, 0.8f);
  EXPECT_FLOAT_EQ(p.y, 0.5f);
  const Point3 uvw = sc.UVW(1);
  EXPECT_FLOAT_EQ(uvw.x, 0.8f);
  EXPECT_FLOAT_EQ(uvw.y, 0.5f);
  // The square has no channel 3, and a map asking for it gets zeros.
  const Point3 none = sc.UVW(3);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  // The square is flat in z: that axis answers 0, the others -1 .. 1.
  const Point3 r = sc.PObjRelBox();
  EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
  // The box spans 0 .. 1 in x and y, so 0.8 becomes 2 x 0.8 - 1 = 0.6 and 0.5 becomes 0. The same
  // division in z would be by a zero extent, hence the finiteness check above.
  EXPECT_FLOAT_EQ(r.x, 0.6f);
  EXPECT_FLOAT_EQ(r.y, 0.0f);
  EXPECT_EQ(r.z, 0.0f);
  // A length map reads the root's u.
  UVMap map;
  FurParams params = straightFur(4, 1);
  params.lengthMap = &map;
  StaticFurPrimitive prim;
  prim.setUp(params, &sq.core, &sq.mesh, nullptr, 0, 0, {});
  // The map scales the length parameter: 1 x u, with u = 0.8 at this root.
  EXPECT_FLOAT_EQ(prim.getLength(0, Vector(0.2f, 0.3f, 0.5f), Vector(), Vector(0, 0, 1)), 0.8f);
}

TEST(FurShadeData, WAlongTheHairMissingChannelsTangentAndColours) {
  Square sq;
  FurParams p = straightFur(8, 1);
  p.perFace = 1;
  FurShadeData<0> data;
  FurShadeInstance<0> shading;
  data.mesh = &sq.mesh;
  data.generateW = 1;
  data.wChannel = 1;
  StaticFurPrimitive prim;
  // The same data object serves as shade data for the primitive and is queried directly below, so
  // its mesh has to be set first.
  prim.setUp(p, &sq.core, &sq.mesh, nullptr, 0, 0, {&data, &shading, &data});
  RecordingRaycaster rc;
  const Grown g = expandAll(prim, rc);
  ASSERT_FALSE(g.strands.empty());
  StaticHairStrand* strand = g.strands[0];
  ASSERT_EQ(strand->vertexCount(), 8);
  // The last segment of the first hair.
  auto* last = static_cast<HairSegmentLine<StaticHairMotion>*>(g.segments[0]);
  // Eight knots make seven segments, numbered 0 to 6. The wanted one is searched for by strand and
  // index, so the order in which segments were inserted does not matter; the assertion after the
  // loop catches a search that found nothing.
  for (GenericPrimitive* s : g.segments) {
    auto* seg = static_cast<HairSegmentLine<StaticHairMotion>*>(s);
    if (&seg->strand() == strand && seg->vertexIndex() == 6) last = seg;
  }
  ASSERT_EQ(last->vertexIndex(), 6);
  TeskContext ctx;
  ctx.rayresult.hitPrimitive = last;
  // Half way along segment 6 of 7 gives w = (6 + 0.5) / 7, about 0.929, the value expected in the
  // table.
  ctx.rayresult.hitParameter = 0.5f;
  ctx.rayresult.faceIndex = 0;
  struct Case {
    const char* label;
    int channel, wChannel, generate;
    bool answers;
    float u, w;
  } cases[] = {{"wChannel 1: the mesh's uv with w along the hair", 1, 1, 1, true, 0, 6.5f / 7},
               {"wChannel 2, missing on the mesh: (0, 0, w)", 2, 2, 1, true, 0, 6.5f / 7},
               {"a missing channel that is not wChannel: no answer", 3, 1, 1, false, 0, 0},
               {"W off: the mesh's own w", 1, 1, 0, true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The settings are changed after the set-up and take effect on the next call, so one expanded
    // hair serves all four cases.
    data.wChannel = c.wChannel;
    data.generateW = c.generate;
    Vector tv[3];
    EXPECT_EQ(data.getFaceTexVerts(ctx, c.channel, tv), c.answers);
    // All three vertices carry the same w, so interpolating over the face cannot alter the
    // position along the hair.
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(tv[k].z, c.w) << "vertex " << k;
    if (c.channel == 1) {
      EXPECT_FLOAT_EQ(tv[1].x, 1.0f);
      EXPECT_FLOAT_EQ(tv[2].y, 1.0f);
    } else {
      EXPECT_EQ(tv[1].x, 0.0f);
    }
  }
  // Hair data: black colours, the tangent of the straight hair (up).
  EXPECT_NE(data.getInterface(EXT_MAYA_HAIR_DATA), nullptr);
  const TUtils::Color black = data.getColor(ctx), glow = data.getIncandescence(ctx), clear = data.getTransparency(ctx);
  for (const TUtils::Color& c : {black, glow, clear}) EXPECT_EQ(c.r + c.g + c.b, 0.0f);
  MayaHairRecord record{};
  data.getHairData(ctx, record);
  EXPECT_NEAR(record.direction.z, 1.0f, 1e-4f);

  // Tangents: forward difference at the root, central inside, blended.
  const Vector bent[4] = {Vector(0, 0, 0), Vector(0, 0, 1), Vector(1, 0, 1), Vector(2, 0, 1)};
  struct Tangent {
    const char* label;
    int k;
    float t;
    Vector expected;
  } tangents[] = {{"root: p1 - p0", 0, 0, Vector(0, 0, 1)},
                  {"second knot: p2 - p0", 0, 1, Vector(std::sqrt(0.5f), 0, std::sqrt(0.5f))},
                  {"tip: p3 - p2", 2, 1, Vector(1, 0, 0)},
                  {"half way: the blend, not renormalised", 1, 0.5f,
                   Vector(0.5f * std::sqrt(0.5f) + 0.5f, 0, 0.5f * std::sqrt(0.5f))}};
  // k is the segment and t the place along it, so k = 0 with t = 1 is knot 1. Half way along
  // segment 1 blends knot 1's (0.707, 0, 0.707) with knot 2's (1, 0, 0) to (0.854, 0, 0.354),
  // whose length is about 0.924.
  for (const Tangent& c : tangents) {
    SCOPED_TRACE(c.label);
    const Vector t = furHairTangent(bent, 4, c.k, c.t);
    EXPECT_NEAR(t.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(t.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(t.z, c.expected.z, 1e-6f);
  }
  prim.collapse(nullptr, 0, &rc);
}

namespace {

// A source object whose mesh (the unit square) holds for one frame of 160
// ticks at a time, counting how often the renderer converts it.
class FrameMesh : public GeomObject {
public:
  Class_ID ClassID() override { return Class_ID(0x7e57f001, 0x2a5cf001); }
  void GetClassName(CStr& s) override { s = CStr("FrameMesh"); }
  ObjectState Eval(TimeValue t) override {
    ObjectState os(this);
    os.valid = ObjectValidity(t);
    return os;
  }
  Interval ObjectValidity(TimeValue t) override {
    // Rounds down to a multiple of 160 for negative times as well, where integer division alone
    // would round towards zero. Time 200 gives 160 .. 319, and -1 gives -160 .. -1 instead of
    // falling into the frame that starts at 0.
    const TimeValue start = t >= 0 ? t / 160 * 160 : -((-t + 159) / 160) * 160;
    return Interval(start, start + 159);
  }
  int CanConvertToType(Class_ID id) override { return id == triObjectClassID(); }
  Object* ConvertToType(TimeValue, Class_ID id) override {
    if (id != triObjectClassID()) return nullptr;
    // Throws before the counter is raised, so a failed read does not show in conversions.
    if (throwing) throw std::runtime_error("the source cannot be evaluated");
    conversions++;
    TriObject* tri = CreateNewTriObject();
    const SourceMesh s = unitSquare();
    tri->mesh.setNumVerts(4);
    for (int i = 0; i < 4; i++) tri->mesh.setVert(i, s.verts[size_t(i)]);
    tri->mesh.setNumFaces(2);
    for (int f = 0; f < 2; f++) tri->mesh.faces[size_t(f)].setVerts(DWORD(s.faces[size_t(f)][0]),
                                                                      DWORD(s.faces[size_t(f)][1]),
                                                                      DWORD(s.faces[size_t(f)][2]));
    return tri;
  }
  int conversions = 0;
  bool throwing = false;
};

// A fur over a FrameMesh node moving along x by one unit per 160 ticks.
struct FurSourceScene {
  ::HostScene scene;
  Fur fur;
  HostSceneNode* source = nullptr;
  HostSceneNode* furNode = nullptr;
  // The node receives this object as its source; the pointer is kept so a test can read the
  // conversion count and switch the exception on.
  FrameMesh* mesh = new FrameMesh;
  TeskCore core;
  FurSourceScene() {
    source = scene.newNode("source");
    source->setObject(mesh);
    source->keys = {{0, TransMatrix(Point3(0, 0, 0))}, {160, TransMatrix(Point3(1, 0, 0))}};
    furNode = scene.newNode("fur");
    fur.params()->SetValue(fp_sourceNode, 0, static_cast<INode*>(source));
    fur.params()->SetValue(fp_numKnots, 0, 4);
    fur.params()->SetValue(fp_distribution, 0, int(furPerFace));
    fur.params()->SetValue(fp_perFace, 0, 2);
    fur.params()->SetValue(fp_length, 0, 1.0f);
  }
};

}  // namespace

TEST(FurRenderInstances, MotionSamplesMovingPrimitivesAndNearestSample) {
  FurSourceScene s;
  ASSERT_TRUE(s.fur.fur);
  // Motion blur must be set before the instance is made, since the instance's type depends on it:
  // this test gets the moving kind, and the next one, which leaves it unset, the static kind.
  s.core.getSequenceData().motionBlur = 1;
  s.core.getSequenceData().geomSamples = 5;
  s.core.getFrameData().start = 0;
  s.core.getFrameData().end = 160;
  TeskFur* fur = s.fur.fur;
  ObjectState os(fur);
  ASSERT_EQ(fur->init(os, s.furNode, &s.core), 1);
  std::unique_ptr<TRenderInstance> instance(fur->newRenderInstance(s.furNode, &s.core, 1));
  auto* moving = dynamic_cast<MovingTeskFurInstance*>(instance.get());
  ASSERT_NE(moving, nullptr);
  EXPECT_EQ(moving->motion, 1);
  fur->renderBegin(0, &s.core);
  EXPECT_EQ(fur->referenceFaceCount, 2);
  EXPECT_FLOAT_EQ(fur->referenceAreas[0], 0.5f);
  fur->frameBegin(0, &s.core);
  ASSERT_EQ(fur->sampleCount, 5);
  // Five samples over 0 .. 160 include both ends, so they lie 160 / 4 = 40 ticks apart and bound
  // four intervals.
  for (int i = 0; i < 5; i++) EXPECT_EQ(fur->sampleTimes[size_t(i)], 40 * i) << "sample " << i;
  struct Nearest {
    TimeValue t;
    int sample;
  } nearest[] = {{-5, 0}, {0, 0}, {19, 0}, {20, 1}, {60, 2}, {159, 4}, {500, 4}};
  // A time half way between two samples goes to the later one: 20 gives sample 1 and 60 gives
  // sample 2. Times outside the frame are held to the first or last sample.
  for (const Nearest& n : nearest)
    EXPECT_EQ(fur->meshInfoAt(n.t), &fur->sampleMeshInfos[size_t(n.sample)]) << "time " << n.t;
  instance->renderBegin(0, &s.core);
  instance->frameBegin(0, &s.core);
  EXPECT_EQ(instance->compileGeometry(&s.core), 4);
  ASSERT_EQ(moving->primitiveCount, 4);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(testing::Message() << "interval " << i);
    const MovingFurPrimitive& p = moving->primitives[size_t(i)];
    EXPECT_FLOAT_EQ(p.timeA, i / 4.0f);
    EXPECT_FLOAT_EQ(p.timeB, (i + 1) / 4.0f);
    // The source moves a quarter unit per interval.
    EXPECT_FLOAT_EQ(p.meshA->getPoint(0, Point3(1, 0, 0)).x, i / 4.0f);
    // Corner 0 of face 0 sits at the object's origin, so its x is the node's offset. One
    // interval's end position equals the next one's start, which keeps the motion continuous
    // across primitives.
    EXPECT_FLOAT_EQ(p.meshB->getPoint(0, Point3(1, 0, 0)).x, (i + 1) / 4.0f);
  }
  // The samples hold while both ends of the frame interval stay in their
  // validity (the first sample's, 0 .. 159 here), and are read again once
  // an end leaves it.
  const int read = s.mesh->conversions;
  s.core.getFrameData().end = 150;
  fur->frameBegin(0, &s.core);
  EXPECT_EQ(s.mesh->conversions, read);
  s.core.getFrameData().end = 160;
  fur->frameBegin(0, &s.core);
  // One end outside the range rereads all five samples, not just the one that left it.
  EXPECT_EQ(s.mesh->conversions, read + 5);
  // The instance and the fur are ended in the reverse of the order in which they were begun.
  instance->renderEnd(&s.core);
  EXPECT_EQ(moving->primitiveCount, 0);
  fur->renderEnd(&s.core);
  EXPECT_EQ(fur->sampleCount, 0);
  EXPECT_EQ(fur->referenceFaceCount, 0);
}

TEST(FurRenderInstances, StaticFrameRereadsOnlyOutsideValidityAndVelocityTransform) {
  FurSourceScene s;
  ASSERT_TRUE(s.fur.fur);
  TeskFur* fur = s.fur.fur;
  ObjectState os(fur);
  fur->init(os, s.furNode, &s.core);
  std::unique_ptr<TRenderInstance> instance(fur->newRenderInstance(s.furNode, &s.core, 1));
  auto* still = dynamic_cast<TeskFurInstance*>(instance.get());
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->motion, 0);
  fur->renderBegin(0, &s.core);
  // renderBegin at 0 has already read the mesh, so the frames at 0, 80 and 159 add no conversion.
  const int afterBegin = s.mesh->conversions;
  struct Frame {
    TimeValue t;
    int reads;
  } frames[] = {{0, 0}, {80, 0}, {159, 0}, {160, 1}, {200, 1}, {320, 2}, {100, 3}};
  // One validity range is held at a time. Going back from 320 to 100 therefore costs a third read,
  // although 0 .. 159 was read before.
  for (const Frame& f : frames) {
    fur->frameBegin(f.t, &s.core);
    EXPECT_EQ(s.mesh->conversions - afterBegin, f.reads) << "frame at " << f.t;
  }
  // Without a velocity channel no later transform is read; with one, the
  // transform 8 ticks on.
  struct Channel {
    const char* label;
    std::vector<RenderChannelItem> channels;
    int hasNext;
  } channels[] = {{"no channel", {}, 0}, {"kind 113", {{113}}, 1}, {"kind 9199", {{5}, {9199}}, 1}};
  // The third case puts another kind in front of 9199, so the whole channel list has to be
  // searched, not its first entry alone.
  for (const Channel& c : channels) {
    SCOPED_TRACE(c.label);
    s.core.getSequenceData().renderChannels = c.channels;
    instance->frameBegin(80, &s.core);
    EXPECT_EQ(still->hasNextTM, c.hasNext);
    // The node moves one unit in 160 ticks, so 8 ticks after 80 it stands at 88 / 160 = 0.55,
    // against 0.5 for the frame itself.
    if (c.hasNext) EXPECT_FLOAT_EQ(still->nextTM.GetTrans().x, 88 / 160.0f);
    EXPECT_FLOAT_EQ(still->transformedMesh.getPoint(0, Point3(1, 0, 0)).x, 0.5f);
    EXPECT_EQ(instance->compileGeometry(&s.core), 0);  // no ray server here
    ASSERT_NE(still->primitive, nullptr);
    EXPECT_FALSE(still->primitive->bounds().isEmpty());
  }
  // A host exception while the source is read ends that read; the frame
  // still registers its fur and the next frame reads again.
  s.mesh->throwing = true;
  // 480 lies outside the range last read, 0 .. 159, which forces a read and so reaches the
  // exception.
  fur->frameBegin(480, &s.core);
  instance->frameBegin(480, &s.core);
  instance->compileGeometry(&s.core);
  EXPECT_NE(still->primitive, nullptr);
  s.mesh->throwing = false;
  const int beforeRetry = s.mesh->conversions;
  // The time is the one that failed, so the extra conversion shows that the failed read was not
  // taken as valid for 480.
  fur->frameBegin(480, &s.core);
  EXPECT_EQ(s.mesh->conversions, beforeRetry + 1);
  // An empty source: no primitive.
  s.fur.params()->SetValue(fp_sourceNode, 0, static_cast<INode*>(nullptr));
  // The instance takes up the cleared source node at its own frameBegin, and compileGeometry must
  // then drop the primitive left from the frame before.
  instance->frameBegin(80, &s.core);
  instance->compileGeometry(&s.core);
  EXPECT_EQ(still->primitive, nullptr);
  instance->renderEnd(&s.core);
  fur->renderEnd(&s.core);
}
