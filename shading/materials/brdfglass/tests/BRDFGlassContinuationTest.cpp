// The continuation of clear glass, on BSDFs the loaded library lends: one
// table of shading points (nested volumes entered and left, a volume left
// that is not the current one, total internal reflection, the depth caps,
// the cutoff, the modes and switches that give no continuation, the
// render channels handed on), glass inside the standard material's medium,
// then the set-up of the child and the sides.
#include "platform/core/TeskVolume.h"
#include "platform/testing/TestVolume.h"
#include "shading/brdflib/GlassBRDF.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Each table row builds a fresh glass material, applies its parameters, runs frame(), fills a
// shading context by hand and takes a BSDF for it; getNewContext() then gives a child context or
// null. The bent direction, the index and the total reflection switch are read from the BSDF, the
// ray flags from the child. Parameters go in before frame(), and the BSDF goes back through
// giveBack() while its material and context still live. Expected directions are computed here from
// Snell's law in the x-z plane, independently of the library.
constexpr double pi = 3.14159265358979323846;
// The child's flags are compared as whole values, so a stray extra bit fails a case as well as a
// wrong one.
constexpr unsigned refracted = 0x8004, reflected = 0x8002;

// The index is the same whatever the context, so the ratio a case expects depends only on which
// volumes it puts around the hit.
struct IorVolume : TeskVolume {
  explicit IorVolume(float n) : n(n) {}
  float getIOR(const TeskContext&) override { return n; }
  float n;
};

// A unit direction at `degrees` to the normal +z in the x-z plane, towards
// the surface from the front (entering) or from below.
Vector incoming(double degrees, bool entering = true) {
  // At 30 degrees this gives (0.5, 0, -0.866) entering and (0.5, 0, 0.866) leaving; x keeps its
  // sign, only z turns.
  const double t = degrees * pi / 180;
  return Vector(float(std::sin(t)), 0, float(entering ? -std::cos(t) : std::cos(t)));
}

// The refracted direction by Snell's law for the +z surface, n = inside over outside.
Vector snell(double degrees, double n, bool entering = true) {
  // n stays inside over outside for both directions, so entering divides by it and leaving
  // multiplies. For 30 degrees and n = 1.2, entering gives a sine of 0.5 / 1.2 = 0.417, leaving
  // gives 0.5 * 1.2 = 0.6 and so the direction (0.6, 0, 0.8).
  const double eta = entering ? 1 / n : n, s = std::sin(degrees * pi / 180) * eta;
  // Valid only below the critical angle. Leaving 1.55 at 60 degrees makes s = 1.34 and the root
  // NaN, which is why the total reflection rows spell out the mirrored vector instead of calling
  // this.
  const double c = std::sqrt(1 - s * s);
  return Vector(float(s), 0, float(entering ? -c : c));
}

struct Volumes {
  IorVolume glass{1.5f}, water{1.25f}, other{1.8f};
};

// Rows fill these by position, so reordering the members silently changes the table's meaning; a
// bare {} is a row that expects no child.
struct Expected {
  std::optional<Vector> direction;  // empty: no continuation
  unsigned flags = refracted;
  float ior = 0;  // the BSDF's ior afterwards; 0: not checked
};

struct Case {
  const char* label;
  std::function<void(LoadedBRDF&)> params;  // may be empty
  std::function<void(ShadingTestContext&, Volumes&)> context;
  Expected expected;
  // Last, so that a row can leave it out and run as pass 0.
  int pass = 0;
};

void at30(ShadingTestContext& rc, Volumes&) { rc.lookAlong(incoming(30)); }

TEST(BRDFGlassContinuationTest, Cases) {
  const Vector in30 = incoming(30);
  const Case cases[] = {
      {"no volume: the glass's own ior", {}, at30, {snell(30, 1.55), refracted, 1.55f}},
      {"entering 1.5 from 1.25: 1.2",
       {},
       [](ShadingTestContext& rc, Volumes& v) {
         // currentVolume is the volume of the surface that is hit, travelsIn the medium the ray
         // arrives through; here they differ, which makes this an entry.
         rc.lookAlong(incoming(30));
         rc.currentVolume = &v.glass;
         rc.travelsIn = &v.water;
         rc.volumeStack = {&v.water};
       },
       {snell(30, 1.2), refracted, 1.2f}},
      {"entering 1.5 from no medium: its own index",
       {},
       [](ShadingTestContext& rc, Volumes& v) {
         rc.lookAlong(incoming(30));
         rc.currentVolume = &v.glass;
       },
       {snell(30, 1.5), refracted, 1.5f}},
      {"leaving the current 1.5 into 1.25: 1.2",
       {},
       [](ShadingTestContext& rc, Volumes& v) {
         // The stack lists the outer medium first. With the glass on top left behind, water is
         // what lies outside, hence 1.5 / 1.25 again.
         rc.lookAlong(incoming(30, false));
         rc.currentVolume = &v.glass;
         rc.travelsIn = &v.glass;
         rc.volumeStack = {&v.water, &v.glass};
       },
       {snell(30, 1.2, false), refracted, 1.2f}},
      {"leaving a volume that is not the current one: straight through",
       {},
       [](ShadingTestContext& rc, Volumes& v) {
         // The ray is inside another volume than the one whose surface it meets, so no change of
         // medium takes place: the ratio is 1 and the direction is untouched.
         rc.lookAlong(incoming(30, false));
         rc.currentVolume = &v.glass;
         rc.travelsIn = &v.other;
         rc.volumeStack = {&v.glass, &v.other};
       },
       {incoming(30, false), refracted, 1.0f}},
      {"leaving past the critical angle: totally reflected",
       {},
       [](ShadingTestContext& rc, Volumes&) { rc.lookAlong(incoming(60, false)); },
       {Vector(incoming(60, false).x, 0, -incoming(60, false).z), reflected}},
      {"flipped normals turn an entering ray into a leaving one",
       {},
       [](ShadingTestContext& rc, Volumes&) {
         // By direction alone this ray enters and would bend. Taken as leaving, its sine is 0.866
         // * 1.55 = 1.34, above 1, so it is mirrored from z = -0.5 to z = 0.5.
         rc.lookAlong(incoming(60));
         rc.rayresult.normalFlipped = 1;
       },
       {Vector(incoming(60).x, 0, -incoming(60).z), reflected}},
      {"the maximum depth reached: straight on, the volume's index still taken",
       [](LoadedBRDF& m) { m.set("trace_depth", 3); },
       [](ShadingTestContext& rc, Volumes& v) {
         // Depth 3 is not below the maximum of 3, so the bend is dropped but a child is still
         // made. The index of 1.5 instead of 1.55 shows that the volume is consulted even then.
         rc.lookAlong(incoming(30));
         rc.rayDepth = 3;
         rc.currentVolume = &v.glass;
       },
       {in30, refracted, 1.5f}},
      {"depth 149 below a maximum of 149: straight on",
       [](LoadedBRDF& m) { m.set("trace_depth", 149); },
       [](ShadingTestContext& rc, Volumes&) {
         rc.lookAlong(incoming(30));
         rc.rayDepth = 149;
       },
       {in30}},
      {"depth 150 under a maximum of 1000: none", [](LoadedBRDF& m) { m.set("trace_depth", 1000); },
       [](ShadingTestContext& rc, Volumes&) {
         // A limit of its own, apart from trace_depth: 1000 would allow this ray, yet depth 150
         // ends the path, while 149 in the row above still continues.
         rc.lookAlong(incoming(30));
         rc.rayDepth = 150;
       },
       {}},
      {"the mean of refraction colour times ray weight equal to the cutoff: none",
       [](LoadedBRDF& m) {
         // 0.5 * 0.25 = 0.125 is exact in binary, so this hits equality without rounding and pins
         // the comparison as inclusive.
         m.set("color", Color(0.5f));
         m.set("cutoff", 0.125f);
       },
       [](ShadingTestContext& rc, Volumes&) {
         rc.lookAlong(incoming(30));
         rc.rayWeight = Color(0.25f);
       },
       {}},
      {"just above the cutoff: traced",
       [](LoadedBRDF& m) {
         m.set("color", Color(0.5f));
         m.set("cutoff", 0.125f);
       },
       [](ShadingTestContext& rc, Volumes&) {
         // The mean is 0.5 * 0.25003 = 0.12502, so raising one channel slightly is enough to pass.
         rc.lookAlong(incoming(30));
         rc.rayWeight = Color(0.25f, 0.25f, 0.2501f);
       },
       {snell(30, 1.55)}},
      {"black refraction (transparency 1) with cutoff 0: none",
       [](LoadedBRDF& m) {
         // The refraction colour is scaled by 1 - transparency = 0; a mean of 0 equals the cutoff
         // of 0 and stops the ray.
         m.set("transparency", Color(1.0f));
         m.set("cutoff", 0.0f);
       },
       at30, {}},
      {"pass 2: none", {}, at30, {}, 2},
      {"trace_refractions off: none", [](LoadedBRDF& m) { m.set("trace_refractions", false); }, at30, {}},
      {"a GI ray without refractive caustics: none", {},
       [](ShadingTestContext& rc, Volumes&) {
         // Static because the context keeps a pointer to the options that is used after this
         // function has returned.
         static ShadingOptions noCaustics;
         noCaustics.refractGI = 0;
         rc.lookAlong(incoming(30));
         rc.options = &noCaustics;
         rc.rayFlags = rayFlagGI;
       },
       {}},
      {"a GI ray with refractive caustics: traced", {},
       [](ShadingTestContext& rc, Volumes&) {
         rc.lookAlong(incoming(30));
         rc.rayFlags = rayFlagGI;
       },
       {snell(30, 1.55)}},
      {"refractions off in the renderer: none", {},
       [](ShadingTestContext& rc, Volumes&) {
         static ShadingOptions off;
         off.reflectionRefraction = 0;
         rc.lookAlong(incoming(30));
         rc.options = &off;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedBRDF m("tesk_BRDFGlass", "BRDFGlass");
    ASSERT_TRUE(m.ok());
    if (c.params) c.params(m);
    m.frame();
    // Declared before the context, which points into it, so the volumes are destroyed after it.
    Volumes volumes;
    ShadingTestContext rc;
    c.context(rc, volumes);
    GlassBRDF* b = m.take<GlassBRDF>(rc);
    ASSERT_NE(b, nullptr);
    int streamId = 7;
    TeskContext* child = b->getNewContext(rc, streamId, c.pass);
    EXPECT_EQ(streamId, 7);
    // Must stay an ASSERT: it guarantees that a child comes with an expected direction before the
    // optional is dereferenced below.
    ASSERT_EQ(child != nullptr, c.expected.direction.has_value());
    if (child) {
      const Vector& want = *c.expected.direction;
      for (int k = 0; k < 3; k++) EXPECT_NEAR(b->refractDir[k], want[k], 1e-6) << "axis " << k;
      EXPECT_EQ(child->rayFlags, c.expected.flags);
      EXPECT_EQ(b->totalInternalReflection, c.expected.flags == reflected ? 1 : 0);
      EXPECT_EQ(child->rayType, 0) << "the clear glass's spawn mode";
      if (c.expected.ior) EXPECT_FLOAT_EQ(b->ior, c.expected.ior);
      EXPECT_EQ(child->sampleProbability, 1e18f);
    } else {
      // A null result alone would not reveal a child that was spawned and then dropped.
      EXPECT_EQ(rc.spawned, 0);
    }
    m.giveBack(rc, b);
  }
}

// Glass of index 1.5 (its volume plug-in) inside the medium of the
// standard material of index 1.25: entering the glass from the medium and
// leaving it into the medium both bend by 1.2.
TEST(BRDFGlassContinuationTest, NestedInTheStandardMaterialsMedium) {
  LoadedBRDF water("tesk_BRDFTeskMtl", "BRDFTeskMtl");
  ASSERT_TRUE(water.ok());
  TestTexture waterIOR(1.25f);
  water.set("refract_ior", &waterIOR);
  water.frame();
  ShadingTestContext at;
  // The BSDF is needed only to reach the medium, so a context with no particular view is enough.
  BSDFSampler* waterBSDF = water.bsdfs->newBSDF(at, 0, nullptr);
  ASSERT_NE(waterBSDF, nullptr);
  TeskVolume* medium = waterBSDF->getVolume(at);
  water.bsdfs->deleteBSDF(at, waterBSDF, nullptr);  // the medium is the material's own
  ASSERT_NE(medium, nullptr);

  LoadedBRDF m("tesk_BRDFGlass", "BRDFGlass");
  ASSERT_TRUE(m.ok());
  TestVolume glassVolume(1.5f);
  m.set("volume", &glassVolume);
  m.frame();
  for (bool entering : {true, false}) {
    SCOPED_TRACE(entering ? "entering the glass" : "leaving it");
    ShadingTestContext rc;
    rc.lookAlong(incoming(30, entering));
    GlassBRDF* b = m.take<GlassBRDF>(rc);
    ASSERT_NE(b, nullptr);
    // The volume comes from the BSDF, so the BSDF has to be taken first and the context completed
    // afterwards, before getNewContext() reads it.
    rc.currentVolume = b->getVolume(rc);  // as the render loop sets it
    ASSERT_EQ(rc.currentVolume, static_cast<TeskVolume*>(&glassVolume));
    rc.travelsIn = entering ? medium : rc.currentVolume;
    rc.volumeStack = entering ? std::vector<TeskVolume*>{medium} : std::vector<TeskVolume*>{medium, rc.currentVolume};
    int streamId = 0;
    ASSERT_NE(b->getNewContext(rc, streamId, 0), nullptr);
    EXPECT_FLOAT_EQ(b->ior, 1.2f);
    const Vector want = snell(30, 1.2, entering);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(b->refractDir[k], want[k], 1e-6) << "axis " << k;
    m.giveBack(rc, b);
  }
}

// Affect-alpha 2 hands on only bit 0 of the parent's channel flags; modes 0
// and 1 hand on nothing.
TEST(BRDFGlassContinuationTest, AffectAlphaHandsOnTheAllChannelsBitOnly) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    LoadedBRDF m("tesk_BRDFGlass", "BRDFGlass");
    ASSERT_TRUE(m.ok());
    m.set("affect_alpha", mode);
    m.frame();
    ShadingTestContext rc;
    rc.lookAlong(incoming(30));
    // Two more bits are set beside the wanted one, so handing on the whole word would show up in
    // mode 2.
    rc.channelFlags = channelFlagAllChannels | 0x6;
    GlassBRDF* b = m.take<GlassBRDF>(rc);
    ASSERT_NE(b, nullptr);
    int streamId = 0;
    TeskContext* child = b->getNewContext(rc, streamId, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->channelFlags, mode == 2 ? channelFlagAllChannels : 0u);
    m.giveBack(rc, b);
  }
}

// The child starts at the parent's second hit point along the continuation
// with its differentials, over 0 to 1e18; its filter is the refraction
// colour. Only side 0 has a BRDF.
TEST(BRDFGlassContinuationTest, SetUpOfTheChildAndTheSides) {
  LoadedBRDF m("tesk_BRDFGlass", "BRDFGlass");
  ASSERT_TRUE(m.ok());
  m.set("color", Color(0.5f, 0.25f, 1));
  m.frame();
  ShadingTestContext rc;
  rc.lookAlong(incoming(45));
  rc.rayDirDx = Vector(0.01f, 0, 0);
  rc.rayDirDy = Vector(0, 0.01f, 0);
  rc.rayresult.hitPoint = TracePoint(1, 2, 3);
  // Differs from hitPoint in z, 2.5 against 3, so the origin check below tells which of the two
  // points was used.
  rc.rayresult.secondHitPoint = TracePoint(1, 2, 2.5);
  GlassBRDF* b = m.take<GlassBRDF>(rc);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getBRDF(bsdfSideFront), static_cast<BRDFSampler*>(b));
  EXPECT_EQ(b->getBRDF(bsdfSideBack), nullptr);
  EXPECT_EQ(b->getSubdivs(rc), 0);
  int streamId = 0;
  // The cast relies on the test context spawning children of its own type; spawnFilter is read
  // through it.
  auto* child = static_cast<ShadingTestContext*>(b->getNewContext(rc, streamId, 0));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->spawnFilter, Color(0.5f, 0.25f, 1));
  // Deliberately wrong values, so the range checks pass only if setupContext() overwrites both.
  child->rayMin = 5;
  child->rayMax = 6;
  EXPECT_EQ(b->setupContext(rc, *child, 0.3f, 0), 1);
  const Vector want = snell(45, 1.55);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(child->rayDir[k], want[k], 1e-6) << "axis " << k;
  EXPECT_EQ(child->rayDirDx, b->refractDirDx);
  EXPECT_EQ(child->rayDirDy, b->refractDirDy);
  // Without this, two zero differentials would satisfy the equality checks above.
  EXPECT_NE(child->rayDirDx, Vector(0, 0, 0));
  EXPECT_EQ(child->rayOrigin.z, 2.5);
  EXPECT_EQ(child->rayMin, 0);
  // 1e18 has no exact float form, so the expected value is the widened float, not the double
  // literal.
  EXPECT_EQ(child->rayMax, double(1e18f));
  m.giveBack(rc, b);
}

}  // namespace
