// BRDFBump through the loaded library over a recording base: which BSDF the
// core gets, the normal the base is built and traced with per map type,
// the context restored bit for bit, channel 131 and bad amounts.
#include "shading/materials/bump/tests/LoadedBump.h"
#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace TUtils;
using namespace TUtils::BumpTest;

namespace {

// Compares each component by absolute difference. A tolerance of 0 asks for equal values, and a
// NaN component fails at any tolerance.
void expectVector(const Vector& a, const Vector& e, float tol) {
  EXPECT_NEAR(a.x, e.x, tol);
  EXPECT_NEAR(a.y, e.y, tol);
  EXPECT_NEAR(a.z, e.z, tol);
}

// Compares bytes, which is stricter than comparing values: 0 and -0 differ here, and a last-bit
// rounding difference shows.
bool sameBits(const Vector& a, const Vector& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(const TracePoint& a, const TracePoint& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A hit at the origin, normal +z, seen from above with a pixel footprint of
// 0.01 along x and y.
void setFootprint(ShadingTestContext& rc) {
  rc.rayresult.dPdx = Vector(0.01f, 0, 0);
  rc.rayresult.dPdy = Vector(0, 0.01f, 0);
  rc.rayDirDx = Vector(0.001f, 0, 0);
  rc.rayDirDy = Vector(0, 0.001f, 0);
}

// A bump over a base that records each BSDF made and deleted. Tests with a table of cases build a
// new one per case, so made[0] and deleted[0] belong to that case.
struct Fixture {
  LoadedBump bump;
  RecordingBase base;
  Fixture() { bump.set("base_brdf", static_cast<PluginBase*>(&base)); }
};

TEST(BRDFBumpTest, NormalTheBaseIsBuiltAndTracedWith) {
  FieldTexture normalColor(Color(1, 0.5f, 0.5f));
  FieldTexture explicitNormal(Color(0, 0.6f, 0.8f));
  // The slope is 0.5 along x and 0 along y, so a normal built from differences is (-0.5, 0, 1)
  // before it is normalized.
  FieldTexture slope([](const TracePoint& p) { return Color(float(0.5 * p.x)); });  // height x/2
  struct Case {
    const char* label;
    FieldTexture* texture;
    int mapType;
    float amount;
    bool flipped, shadow, bumpForShadows;
    Vector expected;
  };
  // Map type 4 reads a colour as 2c - 1, so (1, 0.5, 0.5) is (1, 0, 0). The amount then moves the
  // normal from +z toward it: at 0.5 it is (0, 0, 1) + 0.5 * ((1, 0, 0) - (0, 0, 1)) = (0.5, 0,
  // 0.5). Map type 6 takes the colour as the normal itself, with no such scaling and regardless of
  // the amount.
  const Case cases[] = {
      {"world-space normal map of (1, 0.5, 0.5): +x", &normalColor, 4, 1, false, false, true, Vector(1, 0, 0)},
      {"world-space map at half amount: halfway", &normalColor, 4, 0.5f, false, false, true,
       normalize(Vector(0.5f, 0, 0.5f))},
      {"explicit normal", &explicitNormal, 6, 1, false, false, true, Vector(0, 0.6f, 0.8f)},
      {"explicit normal on a flipped hit: negated", &explicitNormal, 6, 1, true, false, true, Vector(0, -0.6f, -0.8f)},
      {"explicit normal with amount 0 still replaces", &explicitNormal, 6, 0, false, false, true,
       Vector(0, 0.6f, 0.8f)},
      {"texture differences of height x/2", &slope, 0, 1, false, false, true, normalize(Vector(-0.5f, 0, 1))},
      {"shadow ray without bump for shadows: untouched", &normalColor, 4, 1, false, true, false, Vector(0, 0, 1)},
      {"shadow ray with bump for shadows", &normalColor, 4, 1, false, true, true, Vector(1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    ASSERT_TRUE(f.bump.ok());
    f.bump.set("bump_tex_color", static_cast<PluginBase*>(c.texture));
    f.bump.set("map_type", c.mapType);
    f.bump.set("bump_tex_mult", c.amount);
    f.bump.set("compute_bump_for_shadows", TeskParamValue::ofBool(c.bumpForShadows));
    f.bump.frame();
    ShadingTestContext rc;
    // Differences of a texture need a step to sample over, which comes from this footprint; the
    // slope case depends on it.
    setFootprint(rc);
    rc.rayresult.normalFlipped = c.flipped;
    if (c.shadow) rc.rayFlags |= rayFlagShadow;
    BSDFSampler* bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    ASSERT_EQ(f.base.made.size(), 1u);
    EXPECT_NE(bsdf, static_cast<BSDFSampler*>(&f.base.made[0])) << "a wrapper";
    // The base reads the normal from the context while its BSDF is made, so the bumped one has to
    // be in place before the base's newBSDF is called.
    expectVector(f.base.made[0].madeNormal, c.expected, 1e-4f);
    BRDFSampler* brdf = bsdf->getBRDF(bsdfSideFront);
    ASSERT_NE(brdf, nullptr);
    // Tracing is a separate call made after the context was put back, so the wrapper has to set
    // the bumped normal once more; a base that traced with the plain normal would fail the next
    // check.
    brdf->traceForward(rc, 1);
    expectVector(f.base.made[0].tracedNormal, c.expected, 1e-4f);
    // The diffuse normal is the base's, bumped once more by the same rule.
    if (c.mapType == 6) expectVector(brdf->getDiffuseNormal(rc), c.expected, 1e-4f);
    f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
    ASSERT_EQ(f.base.deleted.size(), 1u);
    EXPECT_EQ(f.base.deleted[0], static_cast<BSDFSampler*>(&f.base.made[0])) << "the base's own BSDF handed back";
  }
}

// A hit object whose object space is world space turned a quarter turn
// about z (object +x is world +y).
struct TurnedObject : TeskShadeInstance, ObjectShadeInstance {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_OBJECT_SHADE_INSTANCE ? static_cast<ObjectShadeInstance*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  Vector getLocalHitPoint(const TeskContext&) override { return Vector(0, 0, 0); }
  // Inverse of objectToWorldVector: world (0, 1, 0) becomes (1, 0, 0) here and goes back to (0, 1,
  // 0) there. The two must stay a pair if the turn is changed.
  Vector worldToObjectVector(const TeskContext&, const Vector& v) override { return Vector(v.y, -v.x, v.z); }
  // Both spaces share their origin, so a point turns just as a vector does.
  Vector worldToObjectPoint(const TeskContext& rc, const Vector& p) override { return worldToObjectVector(rc, p); }
  Vector objectToWorldVector(const TeskContext&, const Vector& v) override { return Vector(-v.y, v.x, v.z); }
  Vector objectToWorldPoint(const TeskContext& rc, const Vector& p) override { return objectToWorldVector(rc, p); }
  Vector getVelocity(const TeskContext&) override { return Vector(0, 0, 0); }
  TracePoint getHitPoint(const TeskContext& rc) override { return rc.rayresult.hitPoint; }
};

TEST(BRDFBumpTest, NormalMapSpaces) {
  struct BumpOutput : FieldTexture {
    using FieldTexture::FieldTexture;
    // A vector along +x that does not depend on the texture's colour. The expected normal is (0,
    // 0, 1) + (0.5, 0, 0), normalized, so black as the colour also shows that map type 5 doesn't
    // read it.
    Vector getTexBump(TeskContext&) override { return Vector(0.5f, 0, 0); }
  };
  // Read as 2c - 1, these are (1, 0, 0), (0, 0, 0) and (0, 1, 0). The second has no direction to
  // normalize, so it must leave the normal as it was instead of giving NaN.
  FieldTexture plusX(Color(1, 0.5f, 0.5f)), zero(Color(0.5f, 0.5f, 0.5f)), plusY(Color(0.5f, 1, 0.5f));
  BumpOutput bumpOutput(Color(0.0f));
  TurnedObject object;
  struct Case {
    const char* label;
    FieldTexture* texture;
    int mapType;
    bool objectFrame, turnedCamera;
    FieldTexture* deprecated;  // bump_tex
    Vector expected;
  };
  // Each case changes one thing about how the vector reaches world space. In the last, both
  // textures are set and disagree, +x against +y, so the result tells which one was used.
  const Case cases[] = {
      {"object space: object +x is world +y", &plusX, 2, true, false, nullptr, Vector(0, 1, 0)},
      {"object space without an object frame: world space", &plusX, 2, false, false, nullptr, Vector(1, 0, 0)},
      {"camera space: the camera's right is world -z", &plusX, 3, false, true, nullptr, Vector(0, 0, -1)},
      {"a zero texture vector leaves the normal", &zero, 4, false, false, nullptr, Vector(0, 0, 1)},
      {"the texture's bump output", &bumpOutput, 5, false, false, nullptr, normalize(Vector(0.5f, 0, 1))},
      {"bump_tex replaces bump_tex_color", &plusX, 4, false, false, &plusY, Vector(0, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    f.bump.set("bump_tex_color", static_cast<PluginBase*>(c.texture));
    if (c.deprecated) f.bump.set("bump_tex", static_cast<PluginBase*>(c.deprecated));
    f.bump.set("map_type", c.mapType);
    if (c.turnedCamera)  // a quarter turn about y: right (column 0) is -z, backward is +x
      f.bump.renderer.getFrameData().camToWorld.m = Matrix(Vector(0, 0, -1), Vector(0, 1, 0), Vector(1, 0, 0));
    f.bump.frame();
    ShadingTestContext rc;
    // Ties the context to the renderer whose frame data holds the turned camera.
    rc.renderer = &f.bump.renderer;
    // Without a shade instance there is no object frame to turn the vector by, which is the second
    // case: the vector is then taken as a world one.
    if (c.objectFrame) rc.rayresult.shadeInstance = &object;
    BSDFSampler* bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    expectVector(f.base.made[0].madeNormal, c.expected, 1e-5f);
    f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  }
}

// When nothing can change the normal, the base's BSDF is lent out directly, which saves the
// wrapper's cost at each call. An amount of 0 is enough for map types 0 and 5, but not for the
// explicit normal of type 6, which replaces the normal at any amount.
TEST(BRDFBumpTest, NoWrapperWithoutSomethingToBump) {
  FieldTexture height(Color(0.3f));
  struct Case {
    const char* label;
    int mapType;
    float amount;
    bool texture;
  };
  const Case cases[] = {
      {"texture differences with amount 0", 0, 0, true},
      {"texture bump output with amount 0", 5, 0, true},
      {"no bump texture", 4, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    if (c.texture) f.bump.set("bump_tex_float", static_cast<PluginBase*>(&height));
    f.bump.set("map_type", c.mapType);
    f.bump.set("bump_tex_mult", c.amount);
    f.bump.frame();
    ShadingTestContext rc;
    BSDFSampler* bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_EQ(f.base.made.size(), 1u);
    EXPECT_EQ(bsdf, static_cast<BSDFSampler*>(&f.base.made[0])) << "the base BSDF itself";
    f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
    ASSERT_EQ(f.base.deleted.size(), 1u);
    // The bump's deleteBSDF also receives BSDFs it never wrapped, so it has to tell them from its
    // own wrappers and pass them to the base unchanged.
    EXPECT_EQ(f.base.deleted[0], bsdf);
  }
}

// Without a base the answer is null even though a texture is set, and handing that null back
// through deleteBSDF must be harmless, so a caller may pair the two calls without a test.
TEST(BRDFBumpTest, NoBaseGivesNoBSDF) {
  LoadedBump bump;
  FieldTexture height(Color(0.3f));
  bump.set("bump_tex_color", static_cast<PluginBase*>(&height));
  bump.frame();
  ShadingTestContext rc;
  EXPECT_EQ(bump.bsdfs->newBSDF(rc, 0, nullptr), nullptr);
  bump.bsdfs->deleteBSDF(rc, nullptr, nullptr);
}

TEST(BRDFBumpTest, ContextComesBackBitIdentical) {
  // Texture differences with the shading point offset: both the normal and
  // the point move while the base works, and come back exactly.
  FieldTexture bumps([](const TracePoint& p) { return Color(float(0.3 + 0.2 * std::sin(7 * p.x + 3 * p.y))); });
  Fixture f;
  f.bump.set("bump_tex_color", static_cast<PluginBase*>(&bumps));
  f.bump.set("bump_tex_mult", 0.7f);
  f.bump.set("bump_shadows", TeskParamValue::ofBool(true));
  f.bump.frame();
  ShadingTestContext rc;
  setFootprint(rc);
  // Tilted, uneven values are used on purpose: on a normal of +z and a point at 0, a restore that
  // adds and then subtracts the offset could come out exact by luck. Here only a saved copy is
  // sure to give back the same bits.
  rc.rayresult.normal = normalize(Vector(0.1f, 0.2f, 0.9f));
  rc.rayresult.hitPoint = TracePoint(0.1234567890123, -0.3, 2.5);
  rc.currentPoint = rc.rayresult.hitPoint;
  rc.rayDir = normalize(Vector(0.3f, 0.1f, -1));
  const Vector n0 = rc.rayresult.normal;
  const TracePoint p0 = rc.rayresult.hitPoint;
  BSDFSampler* bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
  ASSERT_NE(bsdf, nullptr);
  // The first check of the context comes right after newBSDF, before any tracing, so a leak there
  // isn't hidden by a later restore.
  EXPECT_TRUE(sameBits(rc.rayresult.normal, n0));
  EXPECT_TRUE(sameBits(rc.rayresult.hitPoint, p0));
  // A reference, so the traced normal and point read below are those of the latest traceForward,
  // while madeNormal and madePoint stay from newBSDF.
  const RecordingBSDF& made = f.base.made[0];
  EXPECT_FALSE(sameBits(made.madeNormal, n0)) << "the base saw the bumped normal";
  EXPECT_GT(made.madePoint.z - p0.z, 0.0) << "the point moved back toward the viewer (up +z)";
  bsdf->getBRDF(bsdfSideFront)->traceForward(rc, 1);
  EXPECT_TRUE(sameBits(rc.rayresult.normal, n0));
  EXPECT_TRUE(sameBits(rc.rayresult.hitPoint, p0));
  // The bump is worked out once and used again for the trace: not merely close, but the same bits
  // the base was built with.
  EXPECT_TRUE(sameBits(made.tracedNormal, made.madeNormal));
  EXPECT_TRUE(sameBits(made.tracedPoint, made.madePoint));
  // Traced from the other side, the offset is taken back instead.
  rc.rayresult.backFace = 1;
  bsdf->getBRDF(bsdfSideFront)->traceForward(rc, 1);
  // If the base was made at p0.z + d, it is traced at p0.z - d. The tolerance allows for the
  // rounding of the two sums, which differ in size.
  EXPECT_NEAR(p0.z - made.tracedPoint.z, made.madePoint.z - p0.z, 1e-12);
  f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
}

// Tracing the wrapper's BRDF also writes the bumped normal, in screen coordinates, to channel
// channelScreenNormal. The test covers a usable screen basis, a degenerate one, no writer at all
// and a writer that declines the channel.
TEST(BRDFBumpTest, ScreenNormalChannel) {
  FieldTexture normalColor(Color(1, 0.5f, 0.5f));
  Fixture f;
  f.bump.set("bump_tex_color", static_cast<PluginBase*>(&normalColor));
  f.bump.set("map_type", 4);
  f.bump.frame();
  struct Case {
    const char* label;
    bool footprint;
    Vector expected;
  };
  // Screen x is world +x: the bumped normal +x has screen coordinates
  // (-1, 0, 0) (the basis X, Y, D, negated).
  const Case cases[] = {{"a footprint", true, Vector(-1, 0, 0)}, {"no footprint: degenerate", false, Vector(0, 0, 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ShadingTestContext rc;
    // The screen basis is built from the footprint. Without one its axes have no length, and the
    // expected value falls back to (0, 0, 1) rather than to NaN.
    if (c.footprint) setFootprint(rc);
    KeptChannels channels;
    rc.channels = &channels;
    BSDFSampler* bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    bsdf->getBRDF(bsdfSideFront)->traceForward(rc, 1);
    // The count is checked before the value is read, because operator[] would add an empty entry
    // and hide that nothing was written.
    ASSERT_EQ(channels.values.count(channelScreenNormal), 1u);
    const Color& n = channels.values[channelScreenNormal];
    expectVector(Vector(n.r, n.g, n.b), c.expected, 1e-5f);
    f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  }
  // Without a channel writer nothing is written (and nothing breaks).
  ShadingTestContext rc;
  BSDFSampler* bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
  bsdf->getBRDF(bsdfSideFront)->traceForward(rc, 1);
  f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  // A writer that does not collect the channel is not written to.
  struct OtherChannels : KeptChannels {
    // Declines just the one channel, so the final count shows that the wrapper asks the writer
    // before it writes.
    bool collectsChannel(int channel) const override { return channel != channelScreenNormal; }
  } other;
  setFootprint(rc);
  rc.channels = &other;
  bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
  bsdf->getBRDF(bsdfSideFront)->traceForward(rc, 1);
  f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  EXPECT_EQ(other.values.count(channelScreenNormal), 0u);
}

TEST(BRDFBumpTest, SineHeightFieldNormalsInTheScreenChannel) {
  // The plane z = 0 seen straight down by a camera whose screen x and y are
  // world x and y, bumped by differences of h = A sin(k x): the analytic
  // normal is (-A k cos(k x), 0, 1), in the screen frame (-n.x, -n.y, n.z).
  const double A = 0.05, k = 2 * M_PI;
  FieldTexture height([&](const TracePoint& p) { return Color(float(A * std::sin(k * p.x))); });
  Fixture f;
  f.bump.set("bump_tex_float", static_cast<PluginBase*>(&height));
  f.bump.set("map_type", 0);
  f.bump.frame();
  double worst = 0;
  for (int i = 0; i < 64; i++) {
    ShadingTestContext rc;
    // The period is 1, so these are the midpoints of 64 equal parts of it, from 1/128 to 127/128,
    // and both rising and falling slopes are covered.
    const double x = (i + 0.5) / 64;
    rc.rayresult.hitPoint = rc.currentPoint = TracePoint(x, 0.3, 0);
    // The step is 1/500 of the period, small enough for differences of the height to come close to
    // its derivative. A much larger footprint would blur the sine and widen the error.
    rc.rayresult.dPdx = Vector(0.002f, 0, 0);
    rc.rayresult.dPdy = Vector(0, 0.002f, 0);
    KeptChannels channels;
    rc.channels = &channels;
    BSDFSampler* bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    bsdf->getBRDF(bsdfSideFront)->traceForward(rc, 1);
    f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
    ASSERT_EQ(channels.values.count(channelScreenNormal), 1u);
    const Color& c = channels.values[channelScreenNormal];
    const Vector n = normalize(Vector(float(-A * k * std::cos(k * x)), 0, 1));
    const Vector expected(-n.x, -n.y, n.z);
    // Rounding can push the dot product of two unit vectors just over 1, where acos gives NaN; the
    // clamp keeps the angle at 0 instead.
    const double cosine = std::min(1.0, double(dotf(normalize(Vector(c.r, c.g, c.b)), expected)));
    worst = std::max(worst, std::acos(cosine) * 180 / M_PI);
  }
  EXPECT_LT(worst, 2.0) << "degrees";
}

TEST(BRDFBumpTest, TangentSpaceNormalMapOnARotatedQuad) {
  // The quad's tangent, bitangent and normal: the frame turned by 30 degrees
  // about x, then 50 about z. Its uvw transform maps world to (u, v, w): its
  // rows are T, B, N, so the columns a1, a2, a3 are those of that matrix.
  const float a = 30 * float(M_PI) / 180, b = 50 * float(M_PI) / 180;
  // Turns about x first and then about z; the order matters. For example, (1, 0, 0) is untouched
  // by the first turn and becomes (cos b, sin b, 0), about (0.643, 0.766, 0).
  auto turn = [&](const Vector& v) {
    const Vector x(v.x, v.y * std::cos(a) - v.z * std::sin(a), v.y * std::sin(a) + v.z * std::cos(a));
    return Vector(x.x * std::cos(b) - x.y * std::sin(b), x.x * std::sin(b) + x.y * std::cos(b), x.z);
  };
  const Vector T = turn(Vector(1, 0, 0)), B = turn(Vector(0, 1, 0)), N = turn(Vector(0, 0, 1));
  FrameUVWGen gen;
  // The matrix is given by columns, so each argument gathers one coordinate of T, B and N. Applied
  // to T it gives (1, 0, 0), since the three are orthonormal. Passing T, B and N themselves would
  // give the inverse.
  gen.frame = Matrix(Vector(T.x, B.x, N.x), Vector(T.y, B.y, N.y), Vector(T.z, B.z, N.z));
  const Color mapped(0.7f, 0.4f, 0.9f);
  FieldTexture normalMap(mapped);
  Fixture f;
  f.bump.set("bump_tex_color", static_cast<PluginBase*>(&normalMap));
  f.bump.set("map_type", 1);
  f.bump.set("normal_uvwgen", static_cast<PluginBase*>(&gen));
  f.bump.frame();
  ShadingTestContext rc;
  // The hit faces the viewer squarely, with shading and geometric normal equal, so the expected
  // normal depends on the map and the frame alone.
  rc.rayresult.normal = rc.rayresult.gnormal = N;
  rc.rayDir = -N;
  BSDFSampler* bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
  ASSERT_NE(bsdf, nullptr);
  // The colour (0.7, 0.4, 0.9) is (0.4, -0.2, 0.8), or about (0.436, -0.218, 0.873) at unit
  // length. All three parts differ, one of them in sign, so swapped or mirrored axes would show.
  const Vector t = normalize(Vector(2 * mapped.r - 1, 2 * mapped.g - 1, 2 * mapped.b - 1));
  const Vector expected = normalize(T * t.x + B * t.y + N * t.z);
  expectVector(f.base.made[0].madeNormal, expected, 1e-5f);
  EXPECT_TRUE(gen.flagsSeen & rayFlagFaceDerivs) << "the frame is asked with per-face derivatives";
  // The flag is raised in the caller's own context while the generator is asked, so it has to be
  // cleared again or later lookups with this context would see it.
  EXPECT_FALSE(rc.rayFlags & rayFlagFaceDerivs) << "and the flags restored";
  f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
}

TEST(BRDFBumpTest, NaNAmountGivesTheUnbumpedNormalAndOneWarning) {
  FieldTexture normalColor(Color(1, 0.5f, 0.5f));
  // Type 4 would give +x if the amount were taken as 1. Type 0 has no differences to find in a
  // texture of one colour, yet a NaN factor times 0 is still NaN and would reach the normal.
  for (int mapType : {0, 4}) {
    SCOPED_TRACE(mapType);
    Fixture f;
    f.bump.set("bump_tex_color", static_cast<PluginBase*>(&normalColor));
    f.bump.set("map_type", mapType);
    f.bump.set("bump_tex_mult", std::nanf(""));
    // Two frames of the same plug-in: the bad value is met at each frame start, but the message
    // must appear only once.
    for (int frame = 0; frame < 2; frame++) {
      f.bump.frame();
      ShadingTestContext rc;
      setFootprint(rc);
      BSDFSampler* bsdf = f.bump.bsdfs->newBSDF(rc, 0, nullptr);
      ASSERT_NE(bsdf, nullptr);
      // The fixture lives through both frames, so made grows and back() is this frame's BSDF. The
      // tolerance of 0 asks for +z exactly.
      expectVector(f.base.made.back().madeNormal, Vector(0, 0, 1), 0);
      f.bump.bsdfs->deleteBSDF(rc, bsdf, nullptr);
    }
    const auto messages = f.bump.messages();
    ASSERT_EQ(messages.size(), 1u);
    // The message has to carry both the plug-in's name and the parameter's, so that the bad value
    // can be found in the scene.
    EXPECT_NE(messages[0].find("bump1"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("bump_tex_mult"), std::string::npos) << messages[0];
  }
}

}  // namespace
