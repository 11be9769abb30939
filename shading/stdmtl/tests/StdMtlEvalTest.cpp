// Light evaluation and the BSDF queries of the loaded standard material on
// stand-in contexts (a hit at the origin with normal +z): the diffuse term
// with roughness, the four highlights with their softening and weights, the
// light seen through a glossy refraction, shadow transparency, the light
// bookkeeping and self-illumination, against values worked out by hand.
#include "shading/stdmtl/SurfaceOptics.h"
#include "shading/stdmtl/TheTeskLobe.h"
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace TUtils;
using namespace TUtils::StdMtlTest;

namespace {

// Drives a loaded material through one shading hit at a time and compares what its front-side
// sampler answers with closed-form values. Most tests are tables: one closure sets parameters,
// another aims the ray, and a Hit built from both supplies the context, the sampler and the
// per-hit record. The Hit has to exist before anything is queried, and its record is checked
// before use because a missing one means the material gave no BSDF. Rows get a fresh Hit, so light
// gathered for one cannot leak into the next; the bookkeeping test instead keeps one Hit, since
// there the order of calls is what is tested.
constexpr float unrivalled = 1e18f;  // a light sample no BSDF sampling competes with

// The direction leaving the +z surface at `degrees` from the normal, towards +x
// (or -x with `away`), at azimuth `azimuth` degrees otherwise.
Vector leaving(double degrees, double azimuth = 0) {
  // The polar angle fixes z and the azimuth turns the rest about the normal: leaving(60) is
  // (0.866, 0, 0.5), so its Lambert cosine is 0.5. An azimuth of 180 gives the -x side.
  const double t = degrees * pi / 180, p = azimuth * pi / 180;
  return Vector(float(std::sin(t) * std::cos(p)), float(std::sin(t) * std::sin(p)), float(std::cos(t)));
}

// Reflection d - 2(d.n)n reduces to flipping z because the normal is +z; with another normal this
// shortcut would be wrong.
Vector mirrorOf(const Vector& d) { return Vector(d.x, d.y, -d.z); }

// The Phong and Blinn lobe value of a glossiness.
double exponentOf(double g) { return 1 / std::pow(1 - g, 3.5) - 1; }

// eval of one light sample on the side the hit has, with white light.
Color evalAt(Hit& hit, const Vector& L, float pL, int flags) {
  // A hit without a sampler yields -1, a value no row expects, so the comparison fails instead of
  // a null pointer being used.
  BRDFSampler* b = hit.side(bsdfSideFront);
  if (!b) return Color(-1.0f);
  // Both light colours start white in each call, because eval changes them and a leftover would
  // tint the next sample.
  Color lc(1.0f), olc(1.0f);
  return b->eval(hit.rc, L, lc, olc, pL, flags);
}

// A reflective material of the lobe family `type` with highlight glossiness
// g and no diffuse layer.
std::function<void(LoadedMaterial&)> glossy(int type, float g, float soften = 0) {
  // The values are captured by copy since the closure runs later, inside Hit, when these arguments
  // are gone.
  return [=](LoadedMaterial& m) {
    m.set("brdf_type", type);
    // Black diffuse and white reflection leave the highlight as the sole contribution, so results
    // compare directly with the bare lobe formula.
    m.setTexture("diffuse", Color(0.0f));
    m.setTexture("reflect", Color(1.0f));
    m.setTexture("reflect_glossiness", g);
    m.set("hilight_soften", soften);
  };
}

// Wraps a view direction as an aiming step; rows that also need ray flags, a GI depth or other
// options write their own closure.
std::function<void(ShadingTestContext&)> view(const Vector& d) {
  return [=](ShadingTestContext& rc) { rc.lookAlong(d); };
}

TEST(StdMtlEvalTest, LightSamples) {
  // Static, so the captureless closure in the table can take its address and the options outlive
  // each hit that points to them.
  static ShadingOptions noMis;
  noMis.lightMIS = 0;
  // 1 / 0.2^3.5 - 1 is about 278.5. The Phong peak (n + 1) / 2 is then about 139.8, and the Blinn
  // peak at 45 degrees 279.5 / 8 / 0.707, about 49.4.
  const double n8 = exponentOf(0.8);
  const Vector d45 = incoming(45);
  // A view whose mirror direction leaves at cosine 0.1.
  const Vector dGrazing = incoming(std::acos(0.1) * 180 / pi);
  // One light sample: the material, the view, the light direction and its probability, which part
  // is asked for, and the grey value that must come back.
  struct Case {
    const char* label;
    std::function<void(LoadedMaterial&)> given;
    std::function<void(ShadingTestContext&)> aim;
    Vector L;
    // Enters the weight pL^2 / (pL^2 + p^2), with p the BSDF's own density. For Lambert at 60
    // degrees p = 2 * 0.5 = 1, so pL = 1 halves 0.5 to 0.25. The 1e18 of the other rows squares to
    // 1e36, which still fits a float and makes the weight 1.
    float pL;
    int flags;
    double expected;  // every channel
    // An absolute tolerance; the rows for sharp lobes scale it with the exponent because their
    // peaks are in the tens or hundreds.
    double tol;
  };
  // Builds a setup closure for a white diffuse layer; the inner capture copies the roughness, so
  // each row keeps its own.
  const auto diffuseWhite = [](float roughness) {
    return [=](LoadedMaterial& m) {
      m.setTexture("diffuse", Color(1.0f));
      m.setTexture("roughness", roughness);
    };
  };
  const Case cases[] = {
      {"roughness 0: the Lambert cosine", diffuseWhite(0), view(incoming(0)), leaving(60), unrivalled,
       evalFlagDiffuse, 0.5, 1e-6},
      {"roughness 1 (kept as 0.999): about 0.5 near the normal", diffuseWhite(1), view(incoming(0)), leaving(10),
       unrivalled, evalFlagDiffuse, 0.5, 1e-3},
      {"roughness 1 (kept as 0.999): about 0.5 near the horizon", diffuseWhite(1), view(incoming(0)), leaving(85),
       unrivalled, evalFlagDiffuse, 0.5, 2e-3},
      {"light probability twice the cosine: weight one half", diffuseWhite(0), view(incoming(0)), leaving(60), 1.0f,
       evalFlagDiffuse, 0.25, 1e-6},
      {"multiple importance off: the light keeps its full weight", diffuseWhite(0),
       [](ShadingTestContext& rc) { rc.options = &noMis; }, leaving(60), 1.0f, evalFlagDiffuse, 0.5, 1e-6},
      {"light from below: nothing", diffuseWhite(0), view(incoming(0)), Vector(0, 0, -1), unrivalled,
       evalFlagDiffuse, 0, 0},
      {"only the specular part asked: no diffuse", diffuseWhite(0), view(incoming(0)), leaving(60), unrivalled,
       evalFlagSpecular, 0, 0},
      {"Phong at the mirror direction: (n + 1) / 2", glossy(0, 0.8f), view(d45), mirrorOf(d45), unrivalled,
       evalFlagSpecular, (n8 + 1) / 2, 2e-3 * n8},
      {"Phong, light at cosine 0.1 with hilight_soften 0.5: times 0.2", glossy(0, 0.8f, 0.5f), view(dGrazing),
       mirrorOf(dGrazing), unrivalled, evalFlagSpecular, 0.2 * (n8 + 1) / 2, 2e-3 * n8},
      {"Phong 90 degrees from the mirror direction: black", glossy(0, 0.3f), view(d45),
       Vector(-std::sqrt(0.5f), 0, std::sqrt(0.5f)), unrivalled, evalFlagSpecular, 0, 0},
      {"Blinn at the mirror direction: (n + 1) / 8 / cos", glossy(1, 0.8f), view(d45), mirrorOf(d45), unrivalled,
       evalFlagSpecular, (n8 + 1) / 8 / std::cos(pi / 4), 2e-3 * n8},
      {"Blinn head-on: (n + 1) / 8", glossy(1, 0.8f), view(incoming(0)), Vector(0, 0, 1), unrivalled,
       evalFlagSpecular, (n8 + 1) / 8, 1e-3 * n8},
      // Ward a = (1 - 0.5)^2: at the mirror direction D = 1 / (4 a f).
      {"Ward at the mirror direction: 1 / (4 a cos)", glossy(2, 0.5f), view(d45), mirrorOf(d45), unrivalled,
       evalFlagSpecular, 1 / (4 * 0.25 * std::cos(pi / 4)), 1e-4},
      {"Ward with both cosines below 0.001: black", glossy(2, 0.5f), view(incoming(89.96)),
       mirrorOf(incoming(89.96)), unrivalled, evalFlagSpecular, 0, 0},
      {"Ward, light at cosine 0.1 with hilight_soften 0.2: halved", glossy(2, 0.5f, 0.2f), view(dGrazing),
       mirrorOf(dGrazing), unrivalled, evalFlagSpecular, 0.5 / (4 * 0.25 * 0.1), 1e-3},
      {"Ward with the light behind the lobe frame: black", glossy(2, 0.5f), view(d45), Vector(0, 0, -1), unrivalled,
       evalFlagSpecular, 0, 0},
      // TheTesk with g = 0 is a Lambert lobe: D = cos(L).
      {"TheTesk with glossiness 0: the cosine", glossy(3, 0.0f), view(d45), leaving(60, 30), unrivalled,
       evalFlagSpecular, 0.5, 1e-5},
      {"TheTesk head-on at the mirror direction (the limit): 1 / (1 - g)", glossy(3, 0.5f), view(incoming(0)),
       Vector(0, 0, 1), unrivalled, evalFlagSpecular, 2.0, 1e-3},
      {"Phong with light probability 0: black", glossy(0, 0.8f), view(d45), mirrorOf(d45), 0.0f, evalFlagSpecular,
       0, 0},
      {"Blinn with light probability 0: black", glossy(1, 0.8f), view(d45), mirrorOf(d45), 0.0f, evalFlagSpecular,
       0, 0},
      {"Ward with light probability 0: black", glossy(2, 0.5f), view(d45), mirrorOf(d45), 0.0f, evalFlagSpecular, 0,
       0},
      {"TheTesk with light probability 0: black", glossy(3, 0.5f), view(d45), mirrorOf(d45), 0.0f, evalFlagSpecular,
       0, 0},
      {"a ray without specular light: no highlight", glossy(1, 0.8f),
       [=](ShadingTestContext& rc) {
         // The view and light of the Blinn mirror row, which gives about 49.4, so the black
         // expected here can come from the ray flag alone.
         rc.lookAlong(d45);
         rc.rayFlags = rayFlagNoSpecular;
       },
       mirrorOf(d45), unrivalled, evalFlagSpecular, 0, 0},
      {"highlight glossiness 1: no highlight", glossy(1, 1.0f), view(d45), mirrorOf(d45), unrivalled,
       evalFlagSpecular, 0, 0},
  };
  // A fatal assertion leaves the whole test function, so a row without a record also ends the rows
  // after it; the trace label tells which one it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(c.given, c.aim);
    ASSERT_NE(hit.record, nullptr);
    const Color r = evalAt(hit, c.L, c.pL, c.flags);
    expectColor(r, Color(float(c.expected)), c.tol);
  }
}

// The weight of a light sample against the lobe's own sampling: the lobe's
// unweighted value D and the weighted one at probability pL differ by
// pL^2 / (4 D^2 + pL^2); TheTesk's value is half the density of its map.
TEST(StdMtlEvalTest, HighlightWeights) {
  // The light sits off the mirror direction and out of the plane of incidence, so the weights are
  // checked on the slope of the lobes and not at their peak.
  const Vector d = incoming(40);
  const Vector L = leaving(35, 20);
  for (int type = 0; type < 4; type++)
    for (float pL : {0.5f, 3.0f, 40.0f}) {
      // At glossiness 0.6 the Phong peak is about 12.4, a density of about 24.7, so the three
      // probabilities reach from well below the lobe's density to above it.
      SCOPED_TRACE(testing::Message() << "brdf_type " << type << ", pL " << pL);
      Hit hit(glossy(type, 0.6f), view(d));
      ASSERT_NE(hit.record, nullptr);
      // With the unrivalled probability the weight is 1, which makes this the bare lobe value D;
      // the sampling density it competes with is 2D.
      const double D = evalAt(hit, L, unrivalled, evalFlagSpecular).r;
      // With D at 0 the checks below would compare 0 with 0 and pass without testing anything.
      ASSERT_GT(D, 0);
      const double weighted = evalAt(hit, L, pL, evalFlagSpecular).r;
      // When pL equals 2D both strategies are equally likely and the result is D / 2; a pL far
      // above 2D approaches D.
      EXPECT_NEAR(weighted, D * pL * pL / (4 * D * D + pL * pL), 1e-5 * D);
      if (type == 3) {
        // A second route to the same number: the density comes from the lobe's direction map and
        // the frame stored in the record, not from eval. It ties the light samples to the density
        // the traced samples use.
        const double p = theTeskDirectionDensity(L, 0.6f, d, hit.record->lobeFrameInverse);
        EXPECT_NEAR(D, p / 2, 1e-5 * p);
        EXPECT_NEAR(weighted, p / 2 * pL * pL / (p * p + pL * pL), 1e-5 * p);
      }
    }
}

// Ward, Blinn and Phong highlights are reciprocal: swapping the view and the
// light (d -> -L, L -> -d) keeps the value.
TEST(StdMtlEvalTest, HighlightsAreReciprocal) {
  // A view pointing towards the surface and a light pointing away from it, both above the horizon
  // so that neither order of the swap turns black.
  struct Pair {
    const char* label;
    Vector d, L;
  };
  const Pair pairs[] = {
      {"in the plane of incidence", incoming(30), leaving(50)},
      {"out of it", incoming(60), leaving(20, 70)},
      {"near the horizon", incoming(80), leaving(75, 20)},
  };
  // TheTesk, type 3, is left out because this symmetry is claimed for the other three families
  // alone.
  const std::map<int, const char*> families = {{0, "Phong"}, {1, "Blinn"}, {2, "Ward"}};
  for (const auto& [type, name] : families)
    for (const Pair& p : pairs) {
      SCOPED_TRACE(testing::Message() << name << ", " << p.label);
      // Glossiness 0.4 gives a wide lobe, a Phong exponent of about 5 and a Ward parameter of
      // 0.36, so pairs far from the mirror direction still return light.
      Hit there(glossy(type, 0.4f), view(p.d));
      // The signs flip because views point at the surface and lights away from it: the old light
      // direction reversed is a valid view.
      Hit back(glossy(type, 0.4f), view(-p.L));
      ASSERT_NE(there.record, nullptr);
      ASSERT_NE(back.record, nullptr);
      const double a = evalAt(there, p.L, unrivalled, evalFlagSpecular).r;
      const double b = evalAt(back, -p.d, unrivalled, evalFlagSpecular).r;
      // Without this, two black results would count as reciprocal.
      EXPECT_GT(a, 0);
      // The tolerance is relative for values above 1 and a fixed 1e-4 below, so a faint highlight
      // is not held to less than float noise.
      EXPECT_NEAR(a, b, 1e-4 * std::max(a, 1.0));
    }
}

// Light reaching the inside of a glossy refractive object: the refraction
// lobe about the exit direction, faded within 0.1 of the horizon.
TEST(StdMtlEvalTest, LightThroughGlossyRefractionFromInside) {
  // 1 / 0.5^3.5 - 1 is about 10.3, so the unfaded peak (m5 + 1) / 2 is about 5.66.
  const double m5 = exponentOf(0.5);
  const auto refractive = [](int affectShadows) {
    return [=](LoadedMaterial& m) {
      // With no diffuse and no reflection given, whatever eval returns has come through the
      // refraction lobe.
      m.setTexture("diffuse", Color(0.0f));
      m.setTexture("refract", Color(1.0f));
      m.setTexture("refract_glossiness", 0.5f);
      m.setTexture("refract_ior", 1.5f);
      m.set("refract_affect_shadows", affectShadows);
    };
  };
  struct Case {
    const char* label;
    // Must stay below the critical angle of glass, about 41.8 degrees, or there is no exit
    // direction; 41.6 leaves just above the horizon.
    double degrees;  // the view inside, from the normal
    int affectShadows;
  };
  const Case cases[] = {
      {"well above the horizon: the lobe's peak", 20, 0},
      {"leaving within 0.1 of the horizon: faded by 10 cos", 41.6, 0},
      {"refract_affect_shadows: the shadow rays bring that light instead", 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(refractive(c.affectShadows), view(incoming(c.degrees, true)));
    ASSERT_NE(hit.record, nullptr);
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    // The lobe is centred on the direction stored in the record, so using that as the light asks
    // for the peak. It is checked against Snell's law first, or a wrong direction could still show
    // a correct peak.
    const Vector exitDir = hit.record->refractDir;
    // Snell: leaving glass of index 1.5.
    const double sinOut = 1.5 * std::sin(c.degrees * pi / 180), cosOut = std::sqrt(1 - sinOut * sinOut);
    EXPECT_NEAR(exitDir.x, sinOut, 1e-5);
    // At 20 degrees cosOut is 0.858, so the fade is capped at 1 and the peak stays 5.66. At 41.6
    // degrees cosOut is about 0.091 and the fade 0.91, which gives about 5.1. With
    // refract_affect_shadows the result is 0, or the same light would arrive twice.
    const double expected = c.affectShadows ? 0 : (m5 + 1) / 2 * std::min(1.0, 10 * cosOut);
    expectColor(evalAt(hit, exitDir, unrivalled, evalFlagSpecular), Color(float(expected)), 1e-4 * (m5 + 1));
  }
}

// Asks how much light a shadow ray keeps on crossing the surface: the refraction's share after
// reflection, and what an opacity below 1 lets through.
TEST(StdMtlEvalTest, ShadowTransparency) {
  const auto shadowRay = [](double degrees) {
    return [=](ShadingTestContext& rc) {
      rc.lookAlong(incoming(degrees));
      rc.rayFlags = rayFlagShadow;
    };
  };
  // White refraction throughout, so the expected transparency is simply what reflection leaves
  // over.
  const auto glass = [](Color reflect, int affectShadows, int fresnelOn, int energyMode) {
    return [=](LoadedMaterial& m) {
      m.setTexture("refract", Color(1.0f));
      m.setTexture("reflect", reflect);
      m.set("refract_affect_shadows", affectShadows);
      m.set("fresnel", fresnelOn);
      m.setTexture("fresnel_ior", 1.5f);
      m.setTexture("refract_ior", 1.5f);
      // Mode 0 subtracts reflection per channel, so (1, 0.5, 0) leaves (0, 0.5, 1); mode 1
      // subtracts its mean of 0.5 and leaves an even grey.
      m.set("option_energy_mode", energyMode);
    };
  };
  struct Case {
    const char* label;
    std::function<void(LoadedMaterial&)> given;
    std::function<void(ShadingTestContext&)> aim;
    Color expected;
  };
  // About 0.050 and 0.089 for index 1.5, so roughly 0.95 and 0.91 of the light passes.
  const float f45 = float(textbookFresnel(45, 1.5)), f60 = float(textbookFresnel(60, 1.5));
  const Case cases[] = {
      {"refraction white, reflection black: white", glass(Color(0.0f), 1, 0, 0), shadowRay(0), Color(1.0f)},
      {"reflection 0.25 grey takes its share", glass(Color(0.25f), 1, 0, 0), shadowRay(0), Color(0.75f)},
      {"a coloured reflection per channel", glass(Color(1, 0.5f, 0), 1, 0, 0), shadowRay(0), Color(0, 0.5f, 1)},
      {"a coloured reflection by its mean (energy mode 1)", glass(Color(1, 0.5f, 0), 1, 0, 1), shadowRay(0),
       Color(0.5f)},
      {"Fresnel at 45 degrees: the dielectric's transmittance", glass(Color(1.0f), 1, 1, 0), shadowRay(45),
       Color(1 - f45)},
      {"Fresnel at 60 degrees from inside: the entering transmittance (no total reflection)",
       glass(Color(1.0f), 1, 1, 0),
       [](ShadingTestContext& rc) {
         // 60 degrees inside is past the critical angle of 41.8, where true refraction passes
         // nothing. Shadow rays are expected to use the entering reflectance instead, so objects
         // of glass still let light out.
         rc.lookAlong(incoming(60, true));
         rc.rayFlags = rayFlagShadow;
       },
       Color(1 - f60)},
      {"without refract_affect_shadows: opaque", glass(Color(0.0f), 0, 0, 0), shadowRay(0), Color(0.0f)},
      {"not a shadow ray: the transparency", glass(Color(0.0f), 1, 0, 0), view(incoming(0)), Color(0.0f)},
      {"half opaque, nothing refracted: the transparency",
       [](LoadedMaterial& m) {
         // No refraction is given, so the 0.5 expected is the part the opacity does not cover, 1 -
         // 0.5.
         m.setTexture("opacity", 0.5f);
         m.set("refract_affect_shadows", 1);
       },
       shadowRay(0), Color(0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(c.given, c.aim);
    ASSERT_NE(hit.record, nullptr);
    BRDFSampler* b = hit.side(bsdfSideFront);
    ASSERT_NE(b, nullptr);
    expectColor(b->getTransparency(hit.rc), c.expected, 2e-6);
  }
}

// The material tells the render loop, once per frame, that shadow rays end at
// its surfaces (so they need no shading) only where every shadow ray's
// transparency is 0: checked against getTransparency from both sides.
TEST(StdMtlEvalTest, OpaqueToShadowsOnlyWhereNoShadowRayPasses) {
  struct Case {
    const char* label;
    std::function<void(LoadedMaterial&)> given;
    // What the once-per-frame answer must be. It is known before a hit exists, so it cannot rest
    // on a texture's value: a texture of opacity 1 or of black refraction counts as letting light
    // pass.
    bool opaque;
  };
  const auto refracting = [](const Color& c, int affectShadows, bool textured) {
    return [=](LoadedMaterial& m) {
      // The same colour given as a texture or as a plain value has to lead to different answers
      // when it is black, which the last two rows compare.
      if (textured)
        m.setTexture("refract", c);
      else
        m.set("refract", c);
      m.set("refract_affect_shadows", affectShadows);
      m.set("fresnel", 1);
      m.setTexture("fresnel_ior", 1.5f);
    };
  };
  const Case cases[] = {
      {"nothing given", [](LoadedMaterial&) {}, true},
      {"opacity 1 as a number", [](LoadedMaterial& m) { m.set("opacity", 1.0f); }, true},
      {"opacity 0.5 as a number", [](LoadedMaterial& m) { m.set("opacity", 0.5f); }, false},
      {"opacity from a texture, even of 1", [](LoadedMaterial& m) { m.setTexture("opacity", 1.0f); }, false},
      {"a refraction that affects shadows", refracting(Color(0.5f), 1, false), false},
      {"a refraction that does not affect shadows", refracting(Color(0.5f), 0, false), true},
      {"a black refraction that affects shadows", refracting(Color(0.0f), 1, false), true},
      {"a refraction texture that affects shadows, even black", refracting(Color(0.0f), 1, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The promise covers a surface from wherever a shadow ray meets it, so it is tried head-on,
    // slanted and near grazing, from outside and from inside.
    for (int degrees : {0, 45, 80}) {
      for (bool inside : {false, true}) {
        Hit hit(c.given, [=](ShadingTestContext& rc) {
          rc.lookAlong(incoming(degrees, inside));
          rc.rayFlags = rayFlagShadow;
        });
        ASSERT_NE(hit.record, nullptr);
        EXPECT_EQ(hit.m.bsdfs->opaqueToShadows(), c.opaque);
        BRDFSampler* b = hit.bsdf->sideBRDF(hit.rc);
        // The check runs one way: a claim of opacity must hold, while a material that makes no
        // claim may still block the ray, as the black refraction texture does. That costs shading
        // time and not correctness. A missing sampler has no transparency to ask for.
        if (!c.opaque || !b) continue;
        const Color t = b->getTransparency(hit.rc);
        // Compared with exact zero, since a ray that ends here without shading would lose even a
        // small remainder.
        EXPECT_TRUE(t.r == 0 && t.g == 0 && t.b == 0)
            << degrees << " degrees" << (inside ? " from inside: " : ": ") << t.r << " " << t.g << " " << t.b;
      }
    }
  }
}

// Follows one hit through two lights: samples add up, multiplyLight scales the current light's
// sum, lightFinished moves it into the total, and the last step writes the total to the channels.
TEST(StdMtlEvalTest, LightBookkeeping) {
  Hit hit([](LoadedMaterial& m) {
    m.setTexture("diffuse", Color(1.0f));
    // Two channels show that the total goes to each one listed, in list order.
    m.mtl->lightChannels.append(7);
    m.mtl->lightChannels.append(9);
  },
          view(incoming(0)));
  ASSERT_NE(hit.record, nullptr);
  RecordingChannels channels;
  // Set before the first sample, so a write made too early would be recorded and caught.
  hit.rc.channels = &channels;
  BRDFSampler* b = hit.side(bsdfSideFront);
  ASSERT_NE(b, nullptr);
  // Each sample's light colour, white (eval passes on what the opaque layer lets through: nothing).
  const auto sample = [&](const Vector& L) {
    Color lc(1.0f), olc(1.0f);
    b->eval(hit.rc, L, lc, olc, unrivalled, evalFlagDiffuse);
  };
  sample(leaving(60));  // 0.5
  sample(leaving(0));   // 1
  // Scales the two samples gathered so far: (0.5 + 1) * 0.5 = 0.75.
  b->multiplyLight(0.5f);
  // With 0 the sum moves to the total but no channel is written; the call with 1 below does the
  // writing.
  b->lightFinished(0);
  EXPECT_TRUE(channels.writes.empty());
  expectColor(hit.record->lightTotal, Color(0.75f), 1e-6);
  // The running sum must be exactly zero again, or the first light would be counted a second time
  // with the next one.
  expectColor(hit.record->lightAccum, Color(0.0f), 0);
  // The earlier factor of 0.5 no longer applies to this sample, so the total becomes 0.75 + 0.5 =
  // 1.25.
  sample(leaving(60));
  b->lightFinished(1);
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(channels.writes.size(), 2u);
  EXPECT_EQ(channels.writes[0].first, 7);
  EXPECT_EQ(channels.writes[1].first, 9);
  expectColor(channels.color(1), Color(1.25f), 1e-6);
}

TEST(StdMtlEvalTest, QueriesAndSelfIllumination) {
  // Opacity 0.5 halves the emitted colour, (0.3, 0.6, 0.9) to (0.15, 0.3, 0.45); three different
  // channels would reveal a mix-up.
  const auto glowing = [](int gi) {
    return [=](LoadedMaterial& m) {
      m.setTexture("self_illumination", Color(0.3f, 0.6f, 0.9f));
      m.set("self_illumination_gi", gi);
      m.setTexture("opacity", 0.5f);
    };
  };
  struct Case {
    const char* label;
    std::function<void(LoadedMaterial&)> given;
    std::function<void(ShadingTestContext&)> aim;
    int flags;
    Color expected;
  };
  const Case cases[] = {
      {"a camera ray: the colour times the opacity", glowing(0), view(incoming(0)), 0, Color(0.15f, 0.3f, 0.45f)},
      {"a GI ray with self_illumination_gi on", glowing(1),
       [](ShadingTestContext& rc) {
         rc.lookAlong(incoming(0));
         // A depth above 0 marks the ray as indirect, which is when self_illumination_gi decides.
         rc.giDepth = 1;
       },
       0, Color(0.15f, 0.3f, 0.45f)},
      {"a GI ray with self_illumination_gi off: none", glowing(0),
       [](ShadingTestContext& rc) {
         rc.lookAlong(incoming(0));
         rc.giDepth = 1;
       },
       0, Color(0.0f)},
      {"single-sided, seen from the back: none", glowing(1), view(incoming(0, true)), bsdfFlagOneSided, Color(0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The flags reach the BSDF as it is made; in the one-sided row GI emission is on, so the black
    // result is due to the side seen.
    Hit hit(c.given, c.aim, c.flags);
    ASSERT_NE(hit.record, nullptr);
    BRDFSampler* b = hit.side(bsdfSideFront);
    ASSERT_NE(b, nullptr);
    expectColor(b->getSelfIllumination(hit.rc), c.expected, 1e-6);
    Color w;
    // These materials offer no sub-BRDF at index 2, and null is how the caller learns that.
    EXPECT_EQ(b->getSubBRDF(2, w), nullptr);
  }
}

// The light multiplier is the diffuse colour plus each layer whose highlight
// is glossy (a sharp one leaves the light to the traced layer), times the
// colour given; the diffuse colour is the diffuse alone. Both pass the light
// on through the transparency. The irradiance-map query follows its option.
TEST(StdMtlEvalTest, LightMultiplierDiffuseColourAndIrradianceMap) {
  struct Case {
    const char* label;
    std::function<void(LoadedMaterial&)> given;
    // Which layers the multiplier must contain besides the diffuse; a layer counts once its
    // glossiness is below 1, even at 0.9999.
    bool withReflect, withRefract;
    int irradianceMap;
  };
  // The row's own settings run after the shared ones, so they can override them; nullptr becomes
  // an empty function and is skipped.
  const auto layers = [](std::function<void(LoadedMaterial&)> more) {
    return [=](LoadedMaterial& m) {
      m.setTexture("diffuse", Color(0.8f, 0.6f, 0.4f));
      m.setTexture("reflect", Color(0.2f, 0.3f, 0.1f));
      m.setTexture("refract", Color(0.25f, 0.5f, 0.75f));
      m.setTexture("opacity", 0.6f);
      if (more) more(m);
    };
  };
  const Case cases[] = {
      {"sharp reflection and refraction: the diffuse colour alone", layers(nullptr), false, false, 1},
      {"a glossy highlight adds the reflection",
       layers([](LoadedMaterial& m) { m.setTexture("reflect_glossiness", 0.6f); }), true, false, 1},
      {"a glossy refraction adds the refraction",
       layers([](LoadedMaterial& m) { m.setTexture("refract_glossiness", 0.6f); }), false, true, 1},
      {"both glossy",
       layers([](LoadedMaterial& m) {
         m.setTexture("reflect_glossiness", 0.6f);
         m.setTexture("refract_glossiness", 0.6f);
       }),
       true, true, 1},
      {"a highlight just below 1 counts as glossy",
       layers([](LoadedMaterial& m) { m.setTexture("reflect_glossiness", 0.9999f); }), true, false, 1},
      {"brute-force GI asked for",
       layers([](LoadedMaterial& m) { m.set("option_use_irradiance_map", TeskParamValue::ofBool(false)); }), false,
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(c.given, view(incoming(30)));
    ASSERT_NE(hit.record, nullptr);
    BRDFSampler* b = hit.side(bsdfSideFront);
    ASSERT_NE(b, nullptr);
    const DRR_BRDFSampler& r = *hit.record;
    // Every layer takes a share, so a wrong choice of them shows.
    ASSERT_GT(r.diffuse.intensity(), 0.0f);
    ASSERT_GT(r.reflect.intensity(), 0.0f);
    ASSERT_GT(r.refract.intensity(), 0.0f);
    ASSERT_GT(r.transparency.intensity(), 0.0f);
    // Uneven channels, so a missing factor or a swapped channel changes the result.
    const Color light(2.0f, 1.0f, 0.5f);
    // Built from the layer colours in the record, after the layers have taken their shares, so the
    // check is about which layers are added and not how they are weighted.
    Color mult = r.diffuse;
    if (c.withReflect) mult += r.reflect;
    if (c.withRefract) mult += r.refract;
    // Both an input and an output: the call multiplies its result by this colour and leaves in it
    // the light that passes through.
    Color w = light;
    expectColor(b->getLightMult(w), mult * light, 1e-6);
    expectColor(w, light * r.transparency, 1e-6);
    // Reset because the call above has already reduced it by the transparency.
    w = light;
    expectColor(b->getDiffuseColor(w), r.diffuse * light, 1e-6);
    expectColor(w, light * r.transparency, 1e-6);
    EXPECT_EQ(b->useIrradianceMap(), c.irradianceMap);
  }
}

}  // namespace
