// The loaded MtlMayaRamp's BSDF at a hit with normal +z: the highlight
// exponent of the eccentricity, the depth limits of traced reflection and
// refraction, the environment colour, the diffuse and highlight terms of a
// light sample, and the colour check of shade.
#include "platform/core/TeskVolume.h"
#include "platform/testing/TestVolume.h"
#include "shading/materials/mtlramp/tests/LoadedRamp.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TUtils;
using namespace TUtils::RampTest;
using TUtils::Testing::TestVolume;

namespace {

const Color white(1, 1, 1);

// Each case loads its own material, so a parameter set for one cannot leak into the next.
// Parameters are set before frame, which is when the material reads them.
TEST(MayaRampBRDFTest, EccentricityToExponent) {
  struct Case {
    const char* label;
    float eccentricity;  // < 0: not connected
    float exponent;
  };
  const Case cases[] = {
      {"default 0.5", -1, 10.3137f},
      {"0", 0, 0},
      {"above 0.9999", 0.99995f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedRamp m;
    ASSERT_TRUE(m.ok());
    // A negative case value leaves the parameter unset, so the first case exercises the material's
    // own default.
    if (c.eccentricity >= 0) m.set("eccentricity_tex", c.eccentricity);
    m.frame();
    MayaRampBRDF* b = m.newBSDF();
    ASSERT_NE(b, nullptr);
    // The expected exponent is rounded to four decimals, hence the wide tolerance. The value -1 is
    // the marker for no highlight that the next test relies on.
    EXPECT_NEAR(b->exponent, c.exponent, 1e-3);
    m.deleteBSDF(b);
  }
}

// White specular colour and a roll-off of 1 would let a highlight through, so a black result can
// only come from the eccentricity. The comparison is exact because the term must be absent, not
// merely small.
TEST(MayaRampBRDFTest, NoHighlightAboveTheLastEccentricity) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  m.colorRamp("specular", {0, 1}, {white, white}, {1, 1});
  m.floatRamp("specularRollOff", {0, 1}, {1, 1}, {1, 1});
  m.set("eccentricity_tex", 0.99995f);
  m.frame();
  m.rc.lookAlong(Vector(0, 0, -1));
  MayaRampBRDF* b = m.newBSDF();
  ASSERT_NE(b, nullptr);
  Color light = white, orig = white;
  // Fixed by hand so that eval starts from a known opaque result, whatever newBSDF left there.
  m.rc.mtlresult.transparency = Color(0.0f);
  const Color h = b->eval(m.rc, Vector(0, 0, 1), light, orig, 1, evalFlagSpecular);
  EXPECT_EQ(h, Color(0.0f));
  m.deleteBSDF(b);
}

// Reflectivity 1 everywhere; what the hit at `depth` spawns.
struct Spawned {
  int reflections = 0, refractions = 0;
};
// Returns zero counts when the plug-in or its BSDF is unavailable; the fatal ASSERT macros cannot
// be used in a function that returns a value.
Spawned spawnedAt(int depth, int reflectionLimit, int refractions, int refractionLimit) {
  LoadedRamp m;
  Spawned s;
  if (!m.ok()) return s;
  // Two equal keys make a constant ramp: outside them the end key answers, and between them the
  // linear weights add up to 1. The result therefore does not depend on the input the ramp is
  // looked up at.
  m.floatRamp("reflectivity", {0, 1}, {1, 1}, {1, 1});
  m.set("reflection_limit", reflectionLimit);
  m.set("refractions", TeskParamValue::ofBool(refractions != 0));
  m.set("refraction_limit", refractionLimit);
  m.frame();
  m.rc.lookAlong(normalize(Vector(0.3f, 0, -1)));
  // Set before newBSDF and traceForward, so both see the same depth.
  m.rc.rayDepth = depth;
  MayaRampBRDF* b = m.newBSDF();
  if (!b) return s;
  b->traceForward(m.rc, 0);
  m.deleteBSDF(b);
  // Adding the comparison result counts 1 for each child carrying the flag; a child with both
  // flags would count in both totals.
  for (const ShadingTestContext& c : m.rc.children) {
    s.reflections += (c.rayFlags & rayFlagReflection) != 0;
    s.refractions += (c.rayFlags & rayFlagRefraction) != 0;
  }
  // Each child context taken for a ray must have been given back, also when the limits allow none
  // and both counts are 0.
  EXPECT_EQ(m.rc.released, m.rc.spawned);
  return s;
}

// The cases pin down a strict comparison: a ray is traced while depth < limit. A refraction limit
// of 2 traces at depths 0 and 1 but not at 2, and limits of 0 or -1 trace nothing even at depth 0.
// Refraction also needs its switch on, whatever its limit.
TEST(MayaRampBRDFTest, DepthLimitsOfTracedRays) {
  struct Case {
    const char* label;
    int depth, reflectionLimit, refractions, refractionLimit;
    int reflections, refracted;
  };
  const Case cases[] = {
      {"default reflection_limit 0 traces nothing", 0, 0, 0, -1, 0, 0},
      {"reflection_limit 1 at depth 0", 0, 1, 0, -1, 1, 0},
      {"reflection_limit 1 at depth 1", 1, 1, 0, -1, 0, 0},
      {"default refraction_limit -1 with refractions on", 0, 0, 1, -1, 0, 0},
      {"refraction_limit 2 at depth 0", 0, 0, 1, 2, 0, 1},
      {"refraction_limit 2 at depth 1", 1, 0, 1, 2, 0, 1},
      {"refraction_limit 2 at depth 2", 2, 0, 1, 2, 0, 0},
      {"refraction_limit 2 without refractions", 0, 0, 0, 2, 0, 0},
      {"both at depth 0", 0, 1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Spawned s = spawnedAt(c.depth, c.reflectionLimit, c.refractions, c.refractionLimit);
    EXPECT_EQ(s.reflections, c.reflections);
    EXPECT_EQ(s.refractions, c.refracted);
  }
}

// The ramp gives 0.5 and the result must be 0.5 * 0.5 = 0.25. Reflectivity 1 adds no further
// scaling, and the default reflection limit of 0 keeps traced rays out of the result.
TEST(MayaRampBRDFTest, EnvironmentColourIsSquared) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  m.floatRamp("reflectivity", {0, 1}, {1, 1}, {1, 1});
  m.colorRamp("environm", {0, 1}, {Color(0.5f, 0, 0), Color(0.5f, 0, 0)}, {1, 1});
  m.frame();
  MayaRampBRDF* b = m.newBSDF();
  ASSERT_NE(b, nullptr);
  b->traceForward(m.rc, 0);
  EXPECT_NEAR(m.rc.mtlresult.color.r, 0.25, 1e-6);
  EXPECT_EQ(m.rc.mtlresult.color.g, 0);
  m.deleteBSDF(b);
}

TEST(MayaRampBRDFTest, BackSideAnswersSideOne) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  m.frame();
  // Looking along +z with the normal also +z puts the viewer behind the surface.
  m.rc.lookAlong(Vector(0, 0, 1));
  MayaRampBRDF* b = m.newBSDF();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getBRDF(bsdfSideFront), nullptr);
  EXPECT_EQ(b->getBRDF(bsdfSideBack), static_cast<BRDFSampler*>(b));
  Color light = white;
  EXPECT_EQ(b->getDiffuseColor(light), Color(0.0f));
  // The light is passed by reference and changed as well: it goes in white and must come back
  // black.
  EXPECT_EQ(light, Color(0.0f));
  m.deleteBSDF(b);
}

TEST(MayaRampBRDFTest, DiffuseTermOfALightSample) {
  // White colour ramp on the light angle, half transparent, diffuse 0.8 with
  // forward scatter 0.25: (1 - t) * c * cos * mean(light) * amount * light.
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  m.colorRamp("color", {0, 1}, {white, white}, {1, 1});
  m.colorRamp("transp", {0, 1}, {Color(0.5f), Color(0.5f)}, {1, 1});
  m.set("diffuse_tex", 0.8f);
  m.set("fscatter_tex", 0.25f);
  m.frame();
  MayaRampBRDF* b = m.newBSDF();
  ASSERT_NE(b, nullptr);
  // 0.8 * (1 - 0.25) = 0.6: forward scatter takes its share off the diffuse amount.
  EXPECT_NEAR(b->diffuseAmount, 0.6f, 1e-6);
  // The vector already has length 1, so its z of 0.8 is the cosine against the normal.
  const Vector L = normalize(Vector(0.6f, 0, 0.8f));
  // The channels average to 1, which keeps the mean factor neutral while their different values
  // show that each channel is also scaled by its own light.
  Color light(0.5f, 1, 1.5f), orig = light;
  m.rc.mtlresult.transparency = Color(0.5f);
  const Color d = b->eval(m.rc, L, light, orig, 1, evalFlagDiffuse);
  // Factors in order: 1 - transparency, cosine, mean light and diffuse amount, giving 0.24. The
  // expected colour is thus 0.12, 0.24, 0.36.
  const float k = 0.5f * 0.8f * 1.0f * 0.6f;
  EXPECT_NEAR(d.r, k * 0.5f, 1e-5);
  EXPECT_NEAR(d.g, k * 1.0f, 1e-5);
  EXPECT_NEAR(d.b, k * 1.5f, 1e-5);
  EXPECT_NEAR(light.r, 0.25f, 1e-6) << "the light goes on through the transparency";
  m.deleteBSDF(b);
}

TEST(MayaRampBRDFTest, InvalidColourWarnsOncePerFrameNamingTheMaterial) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  m.frame();
  m.rc.threadIndex = 1000;  // no pool: no BSDF, the colour stays as it was
  // Three bad shades in one frame must add a single warning. The recorded log keeps growing across
  // frames, so the expected total is 1 after the first and 2 after the second.
  for (int frame = 0; frame < 2; frame++) {
    for (int i = 0; i < 3; i++) {
      // Written again for each shade because the previous call has replaced the bad components.
      // The valid 0.5 shows that repair works per component and leaves the others alone.
      m.rc.mtlresult.color = Color(-1, std::nanf(""), 0.5f);
      m.shade();
      EXPECT_EQ(m.rc.mtlresult.color, Color(0, 0, 0.5f));
    }
    int warned = 0;
    for (const std::string& t : m.warnings())
      warned += t.find("Material \"ramp1\" produced overbright or invalid color") != std::string::npos;
    EXPECT_EQ(warned, frame + 1);
    // Starting the next frame rearms the warning; without it the second round would still count 1.
    m.frame();
  }
}

// Incandescence of 3 is cut to 1 while 0.5 and 0 pass unchanged. Being too bright is clamped
// silently, unlike a negative or non-finite colour, so the log has to stay empty.
TEST(MayaRampBRDFTest, ShadeClampsIntoTheUnitRange) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  m.colorRamp("incan", {0, 1}, {Color(3, 0.5f, 0), Color(3, 0.5f, 0)}, {1, 1});
  m.frame();
  // Removes the context's diffuse light so that incandescence alone determines the colour.
  m.rc.diffuseLighting = Color(0.0f);
  m.shade();
  EXPECT_EQ(m.rc.mtlresult.color, Color(1, 0.5f, 0));
  EXPECT_TRUE(m.warnings().empty());
}

}  // namespace

namespace {

// The amount is diffuse * (1 - forward scatter), where an unconnected diffuse counts as 1 and an
// unconnected scatter as 0. The last case gives 0.5 * (1 - 0.5) = 0.25.
TEST(MayaRampBRDFTest, InputsOfTheMaterial) {
  struct Case {
    const char* label;
    float diffuse, fscatter;  // < 0: not connected
    float amount;
  };
  const Case cases[] = {
      {"unconnected", -1, -1, 1},
      {"forward scatter 0.25 alone", -1, 0.25f, 0.75f},
      {"diffuse 0.5 with forward scatter 0.5", 0.5f, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedRamp m;
    ASSERT_TRUE(m.ok());
    if (c.diffuse >= 0) m.set("diffuse_tex", c.diffuse);
    if (c.fscatter >= 0) m.set("fscatter_tex", c.fscatter);
    m.frame();
    MayaRampBRDF* b = m.newBSDF();
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->diffuseAmount, c.amount, 1e-6);
    EXPECT_EQ(b->ambient.color, Color(0.0f));
    // The ambient default is opaque black, whereas an empty colour ramp gives alpha 0.
    EXPECT_EQ(b->ambient.alpha, 1);
    m.deleteBSDF(b);
  }
}

// Both limits are 1 at depth 0, so depth never suppresses a ray here. With an ior of 1 the Fresnel
// reflectance is 0, and a reflected ray that would carry no weight must not be traced at all.
TEST(MayaRampBRDFTest, ReflectionAndRefractionWeights) {
  struct Case {
    const char* label;
    int refractions;
    float ior;
    int reflections, refracted;
    float reflectionWeight;  // of the reflected child, when one is traced
  };
  const Case cases[] = {
      {"refractions off: all of h reflects", 0, 1.55f, 1, 0, 0.5f},
      {"ior 1: all of h refracts, nothing reflects", 1, 1.0f, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedRamp m;
    ASSERT_TRUE(m.ok());
    m.floatRamp("reflectivity", {0, 1}, {0.5f, 0.5f}, {1, 1});
    m.set("reflection_limit", 1);
    m.set("refraction_limit", 1);
    m.set("refractions", TeskParamValue::ofBool(c.refractions != 0));
    m.set("ior", c.ior);
    m.frame();
    m.rc.lookAlong(normalize(Vector(0.3f, 0, -1)));
    MayaRampBRDF* b = m.newBSDF();
    ASSERT_NE(b, nullptr);
    b->traceForward(m.rc, 0);
    int reflections = 0, refracted = 0;
    for (const ShadingTestContext& child : m.rc.children) {
      if (child.rayFlags & rayFlagReflection) {
        reflections++;
        // Reached only if a reflected child exists, so the second case's weight of 0 is a
        // placeholder; the counts below check that none was spawned.
        EXPECT_NEAR(child.rayWeight.r, c.reflectionWeight, 1e-6);
      }
      if (child.rayFlags & rayFlagRefraction) {
        refracted++;
        EXPECT_NEAR(child.rayWeight.r, 0.5f, 1e-6) << "o = 0: (1 - o) h";
      }
    }
    EXPECT_EQ(reflections, c.reflections);
    EXPECT_EQ(refracted, c.refracted);
    m.deleteBSDF(b);
  }
}

// White colour and white ambient would both show up if the transparency were ignored, so the exact
// black proves that they are masked. Input 2 is rampInputBrightness, which turns on
// brightnessMode.
TEST(MayaRampBRDFTest, BrightnessModeFullyTransparentAddsNothing) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  m.colorRamp("color", {0, 1}, {white, white}, {1, 1});
  m.colorRamp("transp", {0, 1}, {white, white}, {1, 1});
  m.set("color_input", 2);
  m.set("ambient_tex", TeskParamValue::ofAColor(AColor(1, 1, 1, 1)));
  m.frame();
  MayaRampBRDF* b = m.newBSDF();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->brightnessMode);
  EXPECT_FALSE(b->notFullyTransparent);
  b->traceForward(m.rc, 0);
  EXPECT_EQ(m.rc.mtlresult.color, Color(0.0f));
  m.deleteBSDF(b);
}

// The connected plug-in answers null for every interface, so the material has to fall back to its
// own BSDF. Seeing the incandescence of 0.25 in the result shows that this BSDF did the shading.
TEST(MayaRampBRDFTest, BumpBRDFWithoutTheBSDFInterfaceLeavesTheOwnBSDF) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  NoShadeable notABSDF;
  m.colorRamp("incan", {0, 1}, {Color(0.25f), Color(0.25f)}, {1, 1});
  m.set("bump_brdf", TeskParamValue::ofPlugin(&notABSDF));
  m.frame();
  m.rc.diffuseLighting = Color(0.0f);
  m.shade();
  EXPECT_EQ(m.rc.mtlresult.color, Color(0.25f));
}

}  // namespace

namespace {

TEST(MayaRampBRDFTest, HighlightTermOfALightSample) {
  // Eccentricity 0 (exponent 0), seen and lit along the normal: cos_h = 1,
  // k = 2, f = 0.5 / 2; with the light's probability p = 1 the term is
  // s * f * p^2 / (f^2 + p^2) * roll-off.
  struct Case {
    const char* label;
    int rayFlags;
    int evalFlags;
    float expected;
  };
  const float f = 0.25f, rollOff = 0.5f;
  // The first case expects 0.25 / 1.0625 * 0.5, about 0.1176. The other two change one flag each,
  // so a zero there comes from that flag and not from the ramps.
  const Case cases[] = {
      {"the specular part", 0, evalFlagSpecular, f / (f * f + 1) * rollOff},
      {"the diffuse part has none", 0, evalFlagDiffuse, 0},
      {"rays without specular light", rayFlagNoSpecular, evalFlagSpecular, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedRamp m;
    ASSERT_TRUE(m.ok());
    m.colorRamp("specular", {0, 1}, {white, white}, {1, 1});
    m.floatRamp("specularRollOff", {0, 1}, {rollOff, rollOff}, {1, 1});
    m.set("eccentricity_tex", 0.0f);
    m.frame();
    // Set before newBSDF, so the flag is in place both when the BSDF is created and when eval
    // runs.
    m.rc.rayFlags = c.rayFlags;
    MayaRampBRDF* b = m.newBSDF();
    ASSERT_NE(b, nullptr);
    Color light = white, orig = white;
    m.rc.mtlresult.transparency = Color(0.0f);
    const Color h = b->eval(m.rc, Vector(0, 0, 1), light, orig, 1, c.evalFlags);
    EXPECT_NEAR(h.r, c.expected, 1e-6);
    EXPECT_NEAR(h.b, c.expected, 1e-6);
    m.deleteBSDF(b);
  }
}

// Reflectivity 1 leaves the Fresnel term as the only split between the two rays, so their weights
// must add up to 1. At angle 0 the reflectance is (0.55 / 2.55)^2, about 0.047, leaving about
// 0.953 for refraction.
TEST(MayaRampBRDFTest, FresnelSplitAgainstTheTextbook) {
  const float ior = 1.55f;
  for (float angle : {0.0f, 0.5f, 1.2f}) {
    SCOPED_TRACE(angle);
    LoadedRamp m;
    ASSERT_TRUE(m.ok());
    m.floatRamp("reflectivity", {0, 1}, {1, 1}, {1, 1});
    m.set("reflection_limit", 1);
    m.set("refraction_limit", 1);
    m.set("refractions", TeskParamValue::ofBool(true));
    m.set("ior", ior);
    m.frame();
    // With the normal at +z, this direction meets the surface at exactly the given angle, in
    // radians.
    m.rc.lookAlong(Vector(std::sin(angle), 0, -std::cos(angle)));
    MayaRampBRDF* b = m.newBSDF();
    ASSERT_NE(b, nullptr);
    b->traceForward(m.rc, 0);
    // Unpolarised Fresnel reflectance entering glass from air.
    const double ci = std::cos(angle), st = std::sin(angle) / ior, ct = std::sqrt(1 - st * st);
    const double rs = (ci - ior * ct) / (ci + ior * ct), rp = (ior * ci - ct) / (ior * ci + ct);
    const double fresnel = (rs * rs + rp * rp) / 2;
    int children = 0;
    for (const ShadingTestContext& child : m.rc.children) {
      children++;
      if (child.rayFlags & rayFlagReflection) EXPECT_NEAR(child.rayWeight.r, fresnel, 1e-5);
      if (child.rayFlags & rayFlagRefraction) {
        EXPECT_NEAR(child.rayWeight.r, 1 - fresnel, 1e-5);
        // The refracted ray continues downwards, so its z is negated before comparing. A child
        // that traced nothing yields 0 and fails, since ct stays near 0.8 or above for these
        // angles.
        EXPECT_NEAR(child.tracedDirections.empty() ? 0 : -child.tracedDirections[0].z, ct, 1e-5)
            << "Snell's law";
      }
    }
    // The weight checks run only for children that exist, so this count catches a ray that was
    // never spawned.
    EXPECT_EQ(children, 2);
    m.deleteBSDF(b);
  }
}

}  // namespace

namespace {

// Each case gives the volume and the material opposite indices, so the number of reflections tells
// which one was used: an index of 1 reflects nothing, 1.55 reflects a part.
TEST(MayaRampBRDFTest, TheVolumesIORReplacesTheMaterials) {
  struct Case {
    const char* label;
    float volumeIOR, ior;
    int reflections;
  };
  const Case cases[] = {
      {"volume of IOR 1 with ior 1.55: all refracts", 1.0f, 1.55f, 0},
      {"volume of IOR 1.55 with ior 1: Fresnel reflection", 1.55f, 1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedRamp m;
    ASSERT_TRUE(m.ok());
    TestVolume volume(c.volumeIOR);
    m.floatRamp("reflectivity", {0, 1}, {1, 1}, {1, 1});
    m.set("reflection_limit", 1);
    m.set("refraction_limit", 1);
    m.set("refractions", TeskParamValue::ofBool(true));
    m.set("ior", c.ior);
    m.set("volume", TeskParamValue::ofPlugin(&volume));
    m.frame();
    m.rc.lookAlong(normalize(Vector(0.5f, 0, -1)));
    m.rc.diffuseLighting = Color(0.0f);
    // The whole shade call is used instead of traceForward alone, because the volume must also end
    // up as the context's current one.
    m.shade();
    EXPECT_EQ(m.rc.currentVolume, static_cast<TeskVolume*>(&volume));
    int reflections = 0, refracted = 0;
    for (const ShadingTestContext& child : m.rc.children) {
      reflections += (child.rayFlags & rayFlagReflection) != 0;
      refracted += (child.rayFlags & rayFlagRefraction) != 0;
    }
    EXPECT_EQ(reflections, c.reflections);
    // Holds in both cases: entering a medium of index 1 or higher, a ray at this angle is never
    // totally reflected, so some light is always left to refract.
    EXPECT_EQ(refracted, 1);
  }
}

}  // namespace
