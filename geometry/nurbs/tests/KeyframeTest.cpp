// The render instance and its keyframes in-process, against a ray server
// that records what it is given: the regular grid's triangles, ids and uvw,
// the normal signs under flipNormals and mirroring, the keyframes of motion
// samples with their moving triangles, the uvw basis and its per-thread
// cache, the reference surface's points, and bad surfaces that warn once and
// add nothing.
#include "geometry/nurbs/StaticNurbsInstance.h"
#include "geometry/nurbs/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/tests/NurbsTestKit.h"
#include "platform/testing/RecordingRayServer.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// A recorded triangle as the primitive a ray server reports a hit on.
class HitTriangle : public GenericPrimitive {
public:
  // Takes over id and owner, by which a hit is led back to its keyframe and face, and the nine
  // start coordinates. The end position of a moving triangle is left out.
  explicit HitTriangle(const RecordedTriangle& t) {
    id = t.id;
    owner = t.owner;
    std::copy(t.start, t.start + 9, p);
  }
  int getRecordSize() const override { return int(sizeof(*this)); }
  // The cross product of two edges, not brought to unit length. Its direction follows the order of
  // the corners, so it turns over when the keyframe hands them over in reverse.
  Vector getGNormal(const RayRecord&) const override {
    const Vector a(p[0], p[1], p[2]), b(p[3], p[4], p[5]), c(p[6], p[7], p[8]);
    return crossf(b - a, c - a);
  }
  // No ray is ever tested against it: the fixture's hit() fills in the hit record by hand.
  int intersect(RayRecord&) override { return 0; }
  int getType() const override { return 0x300; }
  float p[9];
};

// A surface of the fixture compiled into a recording server.
class KeyframeFixture : public ::testing::Test {
protected:
  KeyframeFixture() {
    // The recording server has to be in the sequence data before a test compiles, or the triangles
    // would not reach it.
    renderer.getSequenceData().rayServer = &server;
    surface = objects.surface();
    setPlane(surface, 2);
  }
  ~KeyframeFixture() override {
    // The geometry is taken out while the server and the surface still exist, as members are
    // destroyed only after this body has run. A test that never compiled has no instance.
    if (instance) instance->clearGeometry();
    instance.reset();
  }
  // The unit square of z = 0 (x along u, y along v) over the u domain [0, uEnd].
  static void setPlane(GeomStaticNURBS* s, double uEnd) {
    NurbsObjects::set(s, "cvs", list({vectors({{0, 0, 0}, {0, 1, 0}}), vectors({{1, 0, 0}, {1, 1, 0}})}));
    NurbsObjects::set(s, "weights", weightRows({2, 2}));
    NurbsObjects::set(s, "uDegree", TeskParamValue::ofInt(1));
    NurbsObjects::set(s, "vDegree", TeskParamValue::ofInt(1));
    // Degree 1 with two control points takes 2 + 1 + 1 = 4 knots. With uEnd = 2 the parameter u =
    // 2 lies at x = 1, so x equals the normalised u for any uEnd above zero.
    NurbsObjects::set(s, "uKnots", floats({0, 0, uEnd, uEnd}));
    NurbsObjects::set(s, "vKnots", floats({0, 0, 1, 1}));
  }
  void regularGrid(int k, int l) {
    NurbsObjects::set(surface, "regularSubdiv", TeskParamValue::ofBool(true));
    NurbsObjects::set(surface, "regularUSteps", TeskParamValue::ofInt(k));
    NurbsObjects::set(surface, "regularVSteps", TeskParamValue::ofInt(l));
  }
  // New instance, frame and compile at the given samples (the frame before ended).
  void compile(std::vector<TraceTransform> transforms, std::vector<double> times) {
    objects.frameEnd();
    // Parameters a test has set take effect with the new frame: renderBegin first, then
    // frameBegin, and only then the instance and its geometry.
    surface->renderBegin(&renderer);
    objects.frameBegin();
    // reset destroys the previous instance, so a test that compiles more than once calls
    // clearGeometry on the old one beforehand.
    instance.reset(static_cast<StaticNurbsInstance*>(
        surface->newInstance(nullptr, nullptr, 7, nullptr, nullptr, Transform::identity(), 3, nullptr, 1)));
    // The sample count is taken from the transforms; times must hold at least as many values.
    instance->compileGeometry(&renderer, transforms.data(), times.data(), int(transforms.size()));
  }
  void compile(const TraceTransform& t = TraceTransform(Transform::identity())) { compile({t}, {0}); }
  StaticNurbsInstanceKeyframe& keyframe(int i = 0) { return *instance->keyframes[size_t(i)]; }
  // The hit record of a ray down the z axis meeting recorded triangle i at weights w.
  IntersectionData hit(int i, const Vector& w) {
    // The ray keeps only a raw pointer, so the triangle is stored in the fixture. Each one is
    // allocated on its own and stays put when the vector grows.
    primitives.push_back(std::make_unique<HitTriangle>(server.triangles[size_t(i)]));
    RayRecord ray;
    const double origin[3] = {0.3, 0.3, 5};
    ray.setRay(origin, Vector(0, 0, -1), 0, 1e18);
    ray.hit.primitive = primitives.back().get();
    // From z = 5 straight down to the plane z = 0 is a distance of 5. The weights are given
    // separately and need not match the ray's x and y.
    ray.hit.distance = 5;
    ray.hit.coords[0] = w.x, ray.hit.coords[1] = w.y, ray.hit.coords[2] = w.z;
    IntersectionData info;
    // An ASSERT needs a function returning void, so a failed setup is reported here and the test
    // goes on with the record as it is.
    EXPECT_EQ(keyframe().setupHit(ray, info), 1);
    return info;
  }
  // Fills in just the face, the weights on its three corners and the stamp. The stamp matters
  // where the basis is cached: two contexts with one stamp are taken for the same hit.
  TeskContext shadingContext(int face, const Vector& w, int stamp) {
    TeskContext c;
    c.rayresult.faceIndex = face;
    c.rayresult.bary = w;
    c.shadeStamp = stamp;
    return c;
  }

  NurbsObjects objects;
  // Bound to a member of objects, which therefore has to be declared before it.
  TeskRenderer& renderer = objects.renderer;
  RecordingServer server;
  GeomStaticNURBS* surface = nullptr;
  std::unique_ptr<StaticNurbsInstance> instance;
  std::vector<std::unique_ptr<HitTriangle>> primitives;
};

// Two by three cells of two triangles each make the 12 triangles.
TEST_F(KeyframeFixture, ARegularGridOfTwoByThreeCoversTheNormalisedDomain) {
  regularGrid(2, 3);
  compile();
  ASSERT_EQ(server.triangles.size(), 12u);
  ASSERT_EQ(instance->keyframes.size(), 1u);
  StaticNurbsInstanceKeyframe& k = keyframe();
  // The bounds start inside out, so the first corner replaces both of them.
  Vector lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
  for (int i = 0; i < 12; i++) {
    // Ids run on without gaps from baseId, so the face index is the id minus baseId.
    EXPECT_EQ(server.triangles[size_t(i)].id, k.baseId + i);
    EXPECT_EQ(server.triangles[size_t(i)].owner, static_cast<GeometryGenerator*>(&k));
    EXPECT_FALSE(server.triangles[size_t(i)].moving);
    // A weight of 1 on one corner selects exactly that corner, which leaves no interpolation in
    // the comparison.
    for (const Vector& w : {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)}) {
      const TeskContext c = shadingContext(i, w, 1);
      const Vector uvw = k.getUVWcoords(c, 0);
      // The corner's uvw is where the triangle's corner lies (x along u, y along v).
      const int corner = w.x == 1 ? 0 : w.y == 1 ? 1 : 2;
      // The start array holds three floats per corner, so corner 2 begins at index 6.
      EXPECT_FLOAT_EQ(uvw.x, server.triangles[size_t(i)].start[3 * corner]);
      EXPECT_FLOAT_EQ(uvw.y, server.triangles[size_t(i)].start[3 * corner + 1]);
      lo = Vector(std::min(lo.x, uvw.x), std::min(lo.y, uvw.y), std::min(lo.z, uvw.z));
      hi = Vector(std::max(hi.x, uvw.x), std::max(hi.y, uvw.y), std::max(hi.z, uvw.z));
    }
  }
  EXPECT_EQ(lo, Vector(0, 0, 0));
  // u runs to 2 on the surface but reaches only 1 here, which shows the normalising; the third
  // component stays 0.
  EXPECT_EQ(hi, Vector(1, 1, 0));
}

TEST_F(KeyframeFixture, FlipNormalsOrAMirrorNegateBothNormalsAndBothTogetherNeither) {
  // z is mirrored: the plane z = 0 keeps its points.
  const TraceTransform mirror(Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)), Vector()));
  struct Case {
    const char* label;
    bool flip, mirrored;
    // Each of the two causes contributes a factor of -1, and together they cancel: -1 * -1 = 1.
    float sign;
  } cases[] = {{"plain", false, false, 1}, {"flipNormals", true, false, -1}, {"mirror", false, true, -1},
               {"both", true, true, 1}};
  regularGrid(2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The server keeps what it has recorded, so without this the triangle at index 0 would still
    // be that of the first case.
    server.triangles.clear();
    NurbsObjects::set(surface, "flipNormals", TeskParamValue::ofBool(c.flip));
    compile(c.mirrored ? mirror : TraceTransform(Transform::identity()));
    ASSERT_FALSE(server.triangles.empty());
    const IntersectionData info = hit(0, Vector(0.2f, 0.3f, 0.5f));
    // Su x Sv of the plain surface is +z; the triangle's corners turn the same way.
    EXPECT_NEAR(info.normal.z, c.sign, 1e-6);
    // Only the sign is compared, as the triangle's cross product is not of unit length: the legs
    // of 0.5 in this 2 by 2 grid give 0.25. Both normals must turn together, or shading and
    // geometry would disagree about the front side.
    EXPECT_GT(info.gnormal.z * c.sign, 0);
    EXPECT_EQ(info.faceIndex, 0);
    instance->clearGeometry();
  }
}

// A keyframe spans two neighbouring samples, so three samples make two of them.
TEST_F(KeyframeFixture, ThreeSamplesWithMotionBlurGiveTwoMovingKeyframes) {
  renderer.getSequenceData().motionBlur.on = 1;
  regularGrid(1, 1);
  auto at = [](float x) { return TraceTransform(Transform(Matrix::identity(), Vector(x, 0, 0))); };
  compile({at(0), at(1), at(3)}, {0, 0.5, 1});
  ASSERT_EQ(instance->keyframes.size(), 2u);
  ASSERT_EQ(server.triangles.size(), 4u);
  // The steps are uneven on purpose: the first keyframe moves by 1 - 0 = 1 and the second by 3 - 1
  // = 2, so a keyframe built from the wrong pair of samples would show.
  const float times[2][2] = {{0, 0.5f}, {0.5f, 1}}, shifts[2][2] = {{0, 1}, {1, 3}};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(keyframe(k).moving, 1);
    for (int f = 0; f < 2; f++) {
      // The server receives all triangles of one keyframe before those of the next, two for each
      // in this grid.
      const RecordedTriangle& t = server.triangles[size_t(2 * k + f)];
      EXPECT_TRUE(t.moving);
      EXPECT_EQ(t.owner, static_cast<GeometryGenerator*>(&keyframe(k)));
      EXPECT_EQ(t.t0, times[k][0]);
      EXPECT_EQ(t.t1, times[k][1]);
      EXPECT_EQ(t.end[0] - t.start[0], shifts[k][1] - shifts[k][0]);
    }
  }
  // Motion blur off: one static keyframe of sample 0.
  server.triangles.clear();
  renderer.getSequenceData().motionBlur.on = 0;
  instance->clearGeometry();
  compile({at(0), at(1), at(3)}, {0, 0.5, 1});
  ASSERT_EQ(instance->keyframes.size(), 1u);
  ASSERT_EQ(server.triangles.size(), 2u);
  EXPECT_FALSE(server.triangles[0].moving);
}

TEST_F(KeyframeFixture, TheUvwBasisIsCachedPerThreadUnderTheHitsStamp) {
  // u runs over [0, 2] along x: d(normalised u)/dx = 1, so the basis is the identity.
  regularGrid(1, 1);
  compile();
  StaticNurbsInstanceKeyframe& k = keyframe();
  const TeskContext first = shadingContext(0, Vector(0.2f, 0.3f, 0.5f), 5);
  const Transform t = k.getLocalUVWTransform(first, 0);
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) EXPECT_NEAR(t.m.f[c][r], c == r ? 1 : 0, 1e-6) << c << "," << r;
  // The offset of the transform is the uvw point of the hit itself, while the matrix holds the
  // directions.
  EXPECT_EQ(t.offs, k.getUVWcoords(first, 0));
  // The cached entry answers the same hit again; another stamp is not served from it.
  CacheTable<NurbsUvwCacheEntry>* table = surface->uvwCaches.table(0);
  ASSERT_NE(table, nullptr);
  // The single call above has left its entry in table 0.
  ASSERT_GE(table->count(), 1);
  (*table)[0].basis = Matrix(2.0f);
  // The doubled matrix was planted in the cache by hand. Getting it back proves that the second
  // call read the entry and did not compute the basis again.
  EXPECT_EQ(k.getLocalUVWTransform(first, 0).m, Matrix(2.0f));
  // Face and weights are the same as before and only the stamp differs; the result is 1 again and
  // not the planted 2.
  const Transform fresh = k.getLocalUVWTransform(shadingContext(0, Vector(0.2f, 0.3f, 0.5f), 6), 0);
  EXPECT_NEAR(fresh.m.f[0].x, 1, 1e-6);
}

TEST_F(KeyframeFixture, TheReferenceSurfaceGivesEachHitItsPoint) {
  // The reference is the same plane, doubled and raised by 1: a hit's
  // reference point is twice its point plus (0, 0, 1), on grid and adaptive
  // triangles alike.
  GeomStaticNURBS* reference = objects.surface("reference");
  setPlane(reference, 2);
  NurbsObjects::set(surface, "reference_nurbs", TeskParamValue::ofPlugin(static_cast<TeskPlugin*>(reference)));
  NurbsObjects::set(surface, "reference_transform",
                    TeskParamValue::ofTransform(Transform(Matrix(2.0f), Vector(0, 0, 1))));
  // The two passes number their triangles in different ways, so each has its own way from a face
  // index back to surface parameters.
  for (bool regular : {true, false}) {
    SCOPED_TRACE(regular ? "regular grid" : "adaptive");
    server.triangles.clear();
    NurbsObjects::set(surface, "regularSubdiv", TeskParamValue::ofBool(regular));
    // In the adaptive pass this has the triangles handed over during compile, where the test can
    // look at them.
    NurbsObjects::set(surface, "generateStatic", TeskParamValue::ofBool(!regular));
    compile();
    ASSERT_FALSE(server.triangles.empty());
    StaticNurbsInstanceKeyframe& k = keyframe();
    // A static_cast of a null pointer stays null, so the check below still works after the cast.
    auto* part = static_cast<ReferencedSurface*>(k.getInterface(EXT_REFERENCED_SURFACE));
    ASSERT_NE(part, nullptr);
    const Vector w(0.2f, 0.3f, 0.5f);
    // The last face is chosen because face 0 would also pass if the index were ignored.
    const int face = int(server.triangles.size()) - 1;
    const RecordedTriangle& t = server.triangles[size_t(face)];
    // The weights add up to 1, so this is a point on the triangle.
    const Vector p = Vector(t.start[0], t.start[1], t.start[2]) * w.x +
                     Vector(t.start[3], t.start[4], t.start[5]) * w.y + Vector(t.start[6], t.start[7], t.start[8]) * w.z;
    const Vector r = part->getReferencePoint(shadingContext(face, w, 1));
    // A hit at (0.5, 0.25, 0), for instance, has the reference point (1, 0.5, 1).
    EXPECT_NEAR(r.x, 2 * p.x, 1e-6);
    EXPECT_NEAR(r.y, 2 * p.y, 1e-6);
    EXPECT_NEAR(r.z, 1, 1e-6);
    instance->clearGeometry();
  }
}

TEST_F(KeyframeFixture, BadSurfacesWarnOnceAndAddNothing) {
  struct Case {
    const char* label;
    // Changes a plane that is otherwise good, so the outcome is due to this change alone.
    std::function<void(GeomStaticNURBS*)> spoil;
    // Zero marks surfaces that merely have nothing to show, such as no grid steps or a node scaled
    // to zero: they are skipped in silence, without being called bad.
    int warnings;
    TraceTransform transform = TraceTransform(Transform::identity());
  } cases[] = {
      {"no control points", [](GeomStaticNURBS* s) { NurbsObjects::set(s, "cvs", list(std::vector<TeskParamValue>())); }, 1},
      {"rows that disagree with the weights",
       [](GeomStaticNURBS* s) { NurbsObjects::set(s, "weights", weightRows({2})); }, 1},
      {"a degree as high as the control count",
       [](GeomStaticNURBS* s) { NurbsObjects::set(s, "uDegree", TeskParamValue::ofInt(2)); }, 1},
      {"a negative degree", [](GeomStaticNURBS* s) { NurbsObjects::set(s, "vDegree", TeskParamValue::ofInt(-1)); },
       1},
      {"falling knots", [](GeomStaticNURBS* s) { NurbsObjects::set(s, "vKnots", floats({0, 1, 0, 1})); }, 1},
      {"no regular steps",
       [](GeomStaticNURBS* s) {
         // The step counts matter only to the regular grid, so it has to be switched on for this
         // case.
         NurbsObjects::set(s, "regularSubdiv", TeskParamValue::ofBool(true));
         NurbsObjects::set(s, "regularUSteps", TeskParamValue::ofInt(0));
       },
       0},
      {"a regular grid too large to number",
       [](GeomStaticNURBS* s) {
         NurbsObjects::set(s, "regularSubdiv", TeskParamValue::ofBool(true));
         // Each count fits an int, but two triangles per cell make 8 * 10^18 of them, far beyond
         // what int ids can number. The grid has to be refused before anything is allocated for
         // it.
         NurbsObjects::set(s, "regularUSteps", TeskParamValue::ofInt(2000000000));
         NurbsObjects::set(s, "regularVSteps", TeskParamValue::ofInt(2000000000));
       },
       1},
      {"a node scaled to zero", [](GeomStaticNURBS*) {}, 0, TraceTransform(Transform(Matrix(0.0f), Vector()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // New objects for every case, so the warnings counted below belong to this case only. The
    // recording server is shared and is emptied by hand.
    NurbsObjects fresh;
    fresh.renderer.getSequenceData().rayServer = &server;
    GeomStaticNURBS* s = fresh.surface("bad");
    setPlane(s, 1);
    c.spoil(s);
    server.triangles.clear();
    s->renderBegin(&fresh.renderer);
    fresh.frameBegin();
    std::unique_ptr<StaticNurbsInstance> bad(static_cast<StaticNurbsInstance*>(
        s->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform::identity(), 0, nullptr, 1)));
    // Rows that disagree also print "Mistake in NURBS." on stdout. The capture keeps that out of
    // the test log and its text is dropped; the warnings are collected by another route.
    testing::internal::CaptureStdout();
    // The temporary vector lives until the end of this statement, which covers the whole call.
    bad->compileGeometry(&fresh.renderer, &c.transform, std::vector<double>{0}.data(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(server.triangles.empty());
    const std::vector<std::string> warnings = fresh.warnings();
    ASSERT_EQ(int(warnings.size()), c.warnings);
    // The message gives both class and object name, so a user can find the surface in a large
    // scene.
    if (c.warnings) EXPECT_NE(warnings[0].find("GeomStaticNURBS \"bad\""), std::string::npos) << warnings[0];
    // Clearing has to work on an instance that added nothing as well.
    bad->clearGeometry();
  }
}

}  // namespace

namespace {

TEST_F(KeyframeFixture, ADomainWithoutLengthKeepsItsParametersUnscaled) {
  // All four knots are equal, so the u domain runs from 0.5 to 0.5 and dividing by its length
  // would be a division by zero.
  NurbsObjects::set(surface, "uKnots", floats({0.5, 0.5, 0.5, 0.5}));
  regularGrid(1, 1);
  compile();
  ASSERT_EQ(instance->keyframes.size(), 1u);
  StaticNurbsInstanceKeyframe& k = keyframe();
  // The fallback is start 0 and scale 1, which passes u through unchanged: (0.5 - 0) * 1 = 0.5.
  // The v domain has length 1, so its scale is 1 by the ordinary rule.
  EXPECT_EQ(k.uStart, 0);
  EXPECT_EQ(k.uScale, 1);
  EXPECT_EQ(k.vScale, 1);
  // The surface still gets its two triangles; a domain without length is not treated as a bad
  // surface.
  ASSERT_EQ(k.triangleCount, 2);
  // Every corner has u = 0.5, so any weights that add up to 1 give 0.5.
  EXPECT_FLOAT_EQ(k.getUVWcoords(shadingContext(1, Vector(0.2f, 0.3f, 0.5f), 1), 0).x, 0.5f);
}

}  // namespace
