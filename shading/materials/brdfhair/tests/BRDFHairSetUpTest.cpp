// The set-up of both hair BSDFs through the loaded library, case by case: a
// hit with and without hair data, textures replacing the strand colour,
// clamping, opacity weighting, the strand direction of a hit without hair
// data, the side transparency, and scene values that are not finite.
#include "shading/materials/brdfhair/MayaHairBSDF.h"
#include "shading/materials/brdfhair/MayaHairBSDF2.h"
#include "shading/materials/brdfhair/tests/HairBRDFTestKit.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"
#include "shading/materials/framework/tests/SetUpChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

constexpr float degree = 0.017453292f;

// Compares component by component without normalising, so a wrong length fails too and the zero
// vector can be an expected value.
void expectVector(const Vector& got, const Vector& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
}

// Constant textures that count their evaluations. Each case makes its own set, so the counts start
// at zero.
struct Textures {
  TestTexture diffuse{AColor(Color(0.3f, 0.6f, 0.9f), 1)}, specular{AColor(Color(0.5f), 1)};
  TestTexture absorption{AColor(Color(0.1f, 0.4f, 0.7f), 1)};
};

// Perpendicular to z and off the x and y axes, so it can't be mistaken for a direction derived
// from a normal along z.
const Vector strand = normalize(Vector(1, 2, 0));

// Each case loads the library afresh, sets its parameters before frame(), takes the BSDF that the
// plugin fills for the hit and compares its fields. Nothing set in one case reaches the next.
TEST(BRDFHairSetUp, DiffuseAndSpecularCone) {
  struct Case {
    const char* what;
    // Which inputs the case supplies. A texture that is not supplied leaves its parameter at the
    // default, which for the specular colour is black.
    bool hairData, diffuseTex, specularTex;
    Vector color, transparency;
    Color diffuse, specular, transparent;
    bool strandIsNormal;
    // Without hair data the diffuse texture must not be evaluated even though it is set, which the
    // resulting colour alone would not prove.
    int diffuseReads;
  };
  // Colours are clamped first and then multiplied by 1 - transparency. The strand's red 0.8 at
  // transparency 0.5 gives 0.4, the texture's 0.3 gives 0.15 and the specular 0.5 gives 0.25. In
  // the last case blue is 0.5 * 0.5 = 0.25, and red is 0 because its transparency 1.5 clamps to 1.
  const Case cases[] = {
      {"no hair data: white, opaque, along the normal; the diffuse texture unread", false, true, true, {}, {},
       Color(1.0f), Color(0.5f), Color(0.0f), true, 0},
      {"the strand's colour and transparency, weighted by its opacity", true, false, false, {0.8f, 0.4f, 0.2f},
       {0.5f, 0.25f, 0}, Color(0.4f, 0.3f, 0.2f), Color(0.0f), Color(0.5f, 0.25f, 0), false, 0},
      {"the diffuse texture replaces the strand colour", true, true, true, {0.8f, 0.4f, 0.2f}, {0.5f, 0.5f, 0.5f},
       Color(0.15f, 0.3f, 0.45f), Color(0.25f), Color(0.5f), false, 1},
      {"colours and transparency clamped to [0, 1]", true, false, false, {2, -1, 0.5f}, {1.5f, -0.5f, 0.5f},
       Color(0, 0, 0.25f), Color(0.0f), Color(1, 0, 0.5f), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedBRDF m("tesk_BRDFHair", "BRDFHair");
    ASSERT_TRUE(m.ok());
    Textures t;
    if (c.diffuseTex) m.set("diffuse_color_tex", &t.diffuse);
    if (c.specularTex) m.set("specular_color_tex", &t.specular);
    m.set("specular_power", 7.0f);
    m.frame();
    FixedHairShadeData hair(c.color, c.transparency, strand);
    ShadingTestContext rc = hairContext(c.hairData ? &hair : nullptr);
    auto* b = m.take<MayaHairBSDF>(rc);
    ASSERT_NE(b, nullptr);
    expectColor(b->diffuse, c.diffuse, "diffuse");
    expectColor(b->specular, c.specular, "specular");
    expectColor(b->transparency, c.transparent, "transparency");
    expectVector(b->strandDir, c.strandIsNormal ? rc.rayresult.normal : strand, "strand direction");
    EXPECT_EQ(b->specularPower, 7.0f);
    EXPECT_EQ(t.diffuse.evaluations, c.diffuseReads);
    // Each BSDF taken goes back with the same context it was taken on.
    m.giveBack(rc, b);
  }
}

// Unlike BRDFHair, this class is black without hair data or a texture, and it builds its strand
// direction from the normal instead of using the normal itself.
TEST(BRDFHairSetUp, LobesAndAbsorption) {
  struct Case {
    const char* what;
    bool hairData, diffuseTex, absorptionTex;
    Vector normal;
    Color diffuse, absorption;
    Vector direction;
  };
  const float s = std::sqrt(0.5f);
  // Red with hair data is 0.8 * (1 - 0.5) = 0.4. For N = (s, 0, s), N x Z is (0, -s, 0) and its
  // product with N is (-0.5, 0, 0.5), which normalises to (-s, 0, s). For N along z the product is
  // zero and has to stay zero, since dividing by its length would give NaN.
  const Case cases[] = {
      {"hair data: the strand's colour over its opacity", true, false, false, {0, 0, 1}, Color(0.4f, 0.2f, 0.1f),
       Color(0.2f), strand},
      {"no hair data: black, (N x Z) x N", false, false, false, {s, 0, s}, Color(0.0f), Color(0.2f), {-s, 0, s}},
      {"no hair data, normal along z: the zero direction stays", false, false, false, {0, 0, 1}, Color(0.0f),
       Color(0.2f), {0, 0, 0}},
      {"textures: the diffuse colour even without hair data, the absorption", false, true, true, {0, 0, 1},
       Color(0.3f, 0.6f, 0.9f), Color(0.1f, 0.4f, 0.7f), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedBRDF m("tesk_BRDFHair", "BRDFHair2");
    ASSERT_TRUE(m.ok());
    Textures t;
    if (c.diffuseTex) m.set("diffuse_color_tex", &t.diffuse);
    if (c.absorptionTex) m.set("absorption", &t.absorption);
    m.frame();
    FixedHairShadeData hair({0.8f, 0.4f, 0.2f}, {0.5f, 0.5f, 0.5f}, strand);
    ShadingTestContext rc = hairContext(c.hairData ? &hair : nullptr);
    // Set before take, because the fallback direction is worked out from this normal when the BSDF
    // is made.
    rc.rayresult.normal = c.normal;
    auto* b = m.take<MayaHairBSDF2>(rc);
    ASSERT_NE(b, nullptr);
    expectColor(b->diffuse, c.diffuse, "diffuse");
    expectColor(b->absorption, c.absorption, "absorption");
    expectVector(b->strandDir, c.direction, "strand direction");
    // The defaults, angles in radians.
    EXPECT_FLOAT_EQ(b->ior, 1.55f);
    EXPECT_FLOAT_EQ(b->rShift, -10 * degree);
    EXPECT_FLOAT_EQ(b->ttShift, 5 * degree);
    EXPECT_FLOAT_EQ(b->trtShift, 15 * degree);
    EXPECT_FLOAT_EQ(b->rWidth, 5 * degree);
    EXPECT_FLOAT_EQ(b->ttWidth, 2.5f * degree);
    EXPECT_FLOAT_EQ(b->trtWidth, 10 * degree);
    EXPECT_FLOAT_EQ(b->azimuthalWidth, 10 * degree);
    EXPECT_FLOAT_EQ(b->glintScale, 0.5f);
    EXPECT_FLOAT_EQ(b->fadeRange, 0.2f);
    EXPECT_FLOAT_EQ(b->causticLimit, 0.5f);
    EXPECT_EQ(b->rMult + b->ttMult + b->trtMult + b->diffuseMult, 4.0f);
    m.giveBack(rc, b);
  }
}

// getBRDF: (t + 1) / 2 from the front, 2 t / (t + 1) from the back.
TEST(BRDFHairSetUp, SidesSplitTheTransparency) {
  struct Case {
    float t, front, back;
  };
  // For t = 0.5 the front passes 1.5 / 2 = 0.75 and the back 1 / 1.5 = 2/3.
  const Case cases[] = {{0, 0.5f, 0}, {1, 1, 1}, {0.5f, 0.75f, 2.0f / 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "transparency " << c.t);
    MayaHairBSDF b;
    MayaHairBSDF2 b2;
    b.transparency = b2.transparency = Color(c.t);
    // Both classes are driven through the sampler interface, so one table checks that they split
    // the transparency in the same way.
    for (BSDFSampler* s : {static_cast<BSDFSampler*>(&b), static_cast<BSDFSampler*>(&b2)}) {
      ShadingTestContext rc;
      expectColor(s->getBRDF(bsdfSideFront)->getTransparency(rc), Color(c.front), "front");
      expectColor(s->getBRDF(bsdfSideBack)->getTransparency(rc), Color(c.back), "back");
      // Checks the table itself: light that crosses both sides of a strand must lose exactly what
      // its transparency says, here 0.75 * 2/3 = 0.5.
      EXPECT_NEAR(c.front * c.back, c.t, 1e-6f);
    }
  }
}

// A NaN parameter must be reported once, by instance and parameter name, and must leave a BSDF
// that still shades. Checking the light as well as the message shows that the value was replaced
// and not just complained about.
TEST(BRDFHairSetUp, ValuesThatAreNotFiniteTakeTheirDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* type;
    const char* parameter;
  };
  const Case cases[] = {{"BRDFHair", "specular_power"},  {"BRDFHair2", "refraction_index"},
                        {"BRDFHair2", "r_long_width"},   {"BRDFHair2", "azimuthal_width"},
                        {"BRDFHair2", "fade_range"},     {"BRDFHair2", "diffuse_mult"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "." << c.parameter);
    LoadedBRDF m("tesk_BRDFHair", c.type);
    ASSERT_TRUE(m.ok());
    m.set(c.parameter, nan);
    m.frame();
    // A second frame with the same bad value must not repeat the message.
    m.frame();
    const auto messages = m.messages();
    ASSERT_EQ(messages.size(), 1u);
    // The message has to name the instance, the type followed by 1, so that a user can find it in
    // the scene.
    EXPECT_NE(messages[0].find(std::string(c.type) + "1"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(c.parameter), std::string::npos) << messages[0];
    FixedHairShadeData hair({1, 1, 1}, {0, 0, 0}, strand);
    ShadingTestContext rc = hairContext(&hair, normalize(Vector(0.3f, -0.2f, -1)));
    // Asked for through the base interface, since the cases mix two BSDF classes; deleteBSDF below
    // is the matching release.
    BSDFSampler* s = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(s, nullptr);
    BRDFSampler* brdf = s->getBRDF(bsdfSideFront);
    Color light(1.0f), orig(1.0f);
    const Color r =
        brdf->eval(rc, normalize(Vector(0.2f, 0.5f, 1)), light, orig, 1, evalFlagDiffuse | evalFlagSpecular);
    EXPECT_TRUE(std::isfinite(r.r) && std::isfinite(r.g) && std::isfinite(r.b));
    // Rules out a NaN that was merely turned into black.
    EXPECT_GT(r.r, 0.0f);
    m.bsdfs->deleteBSDF(rc, s, nullptr);
  }
}

}  // namespace
