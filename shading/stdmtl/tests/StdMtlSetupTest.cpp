// The record newBSDF fills at a hit and the per-side set-up getBRDF runs,
// through the loaded library on stand-in contexts (a hit at the origin with
// normal +z): cases from the material's edge cases, checked against values
// worked out by hand or with the textbook Fresnel equations.
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/LobeFrame.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/stdmtl/SurfaceOptics.h"
#include "shading/stdmtl/tests/LoadedMaterial.h"
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace TUtils;
using namespace TUtils::StdMtlTest;

namespace {

// Each row builds its own material and hit and checks the record straight after filling. No side
// is asked for, so the *In fields still hold the inputs before the layers are weighed against each
// other; the later tests read the working colours instead.
TEST(StdMtlSetupTest, FillingAtTheHit) {
  struct Case {
    const char* label;
    // `given` changes the material or the renderer's options, `aim` the ray and its flags, and
    // `expect` reads the filled record. `none` and `front` stand in where a row keeps the
    // defaults.
    std::function<void(LoadedMaterial&)> given;
    std::function<void(ShadingTestContext&)> aim;
    int flags;
    std::function<void(DRR_BRDFSampler&)> expect;
  };
  const Case cases[] = {
      {"opacity 0: layers black, transparency white",
       [](LoadedMaterial& m) {
         m.setTexture("opacity", 0.0f);
         // The three layers are set to white so that black in the record can only come from the
         // opacity: the default diffuse is grey 0.5, and a lost multiplication would show as 1.
         m.setTexture("diffuse", Color(1.0f));
         m.setTexture("reflect", Color(1.0f));
         m.setTexture("refract", Color(1.0f));
       },
       front, 0,
       [](DRR_BRDFSampler& b) {
         expectColor(b.diffuseIn, Color(0.0f));
         expectColor(b.reflectIn, Color(0.0f));
         expectColor(b.refractIn, Color(0.0f));
         expectColor(b.transparency, Color(1.0f));
       }},
      {"no diffuse texture: grey 0.5; the default translucency colour is white", none, front, 0,
       [](DRR_BRDFSampler& b) {
         expectColor(b.diffuseIn, Color(0.5f));
         expectColor(b.translucencyIn, Color(1.0f));
         expectColor(b.transparency, Color(0.0f));
         EXPECT_FLOAT_EQ(b.ior, 1.6f);
         EXPECT_FLOAT_EQ(b.fresnelIor, 1.6f);
         EXPECT_EQ(b.envPriority, INT_MIN);
       }},
      {"shadow ray on an opaque, non-refractive surface: no reflection, glossiness 1",
       [](LoadedMaterial& m) {
         m.setTexture("reflect", Color(1.0f));
         // White reflection and glossiness 0.5 are set on purpose: the expected black and 1 then
         // show that the shadow ray overrides the inputs, not that they were already at those
         // values.
         m.setTexture("reflect_glossiness", 0.5f);
       },
       [](ShadingTestContext& rc) { rc.rayFlags = rayFlagShadow; }, 0,
       [](DRR_BRDFSampler& b) {
         expectColor(b.reflectIn, Color(0.0f));
         expectColor(b.diffuseIn, Color(0.0f));
         EXPECT_EQ(b.reflectGlossiness, 1.0f);
         EXPECT_EQ(b.hilightGlossiness, 1.0f);
       }},
      {"refractive and double-sided: single-sided", [](LoadedMaterial& m) { m.setTexture("refract", Color(1.0f)); },
       front, 0, [](DRR_BRDFSampler& b) { EXPECT_EQ(b.doubleSided, 0); }},
      {"opaque and double-sided: double-sided", none, front, 0,
       [](DRR_BRDFSampler& b) { EXPECT_EQ(b.doubleSided, 1); }},
      {"the one-sided flag: single-sided", none, front, bsdfFlagOneSided,
       [](DRR_BRDFSampler& b) { EXPECT_EQ(b.doubleSided, 0); }},
      {"hilight lock with glossy effects off: sharp reflection, no highlight",
       [](LoadedMaterial& m) {
         // Only the reflection glossiness is given in this row and the next one; the highlight's
         // follows it through the lock. With glossy effects off both become 1, with them on both
         // stay 0.5.
         m.setTexture("reflect", Color(1.0f));
         m.setTexture("reflect_glossiness", 0.5f);
         m.renderer.getSequenceData().options.mtlGlossy = 0;
       },
       front, 0,
       [](DRR_BRDFSampler& b) {
         EXPECT_EQ(b.reflectGlossiness, 1.0f);
         EXPECT_EQ(b.hilightGlossiness, 1.0f);
         EXPECT_EQ(b.lobeGlossyReflect, 0);
         EXPECT_EQ(b.lobeHilightOn, 0);
       }},
      {"hilight lock with glossy effects on: both lobes glossy",
       [](LoadedMaterial& m) {
         m.setTexture("reflect", Color(1.0f));
         m.setTexture("reflect_glossiness", 0.5f);
       },
       front, 0,
       [](DRR_BRDFSampler& b) {
         EXPECT_EQ(b.hilightGlossiness, 0.5f);
         EXPECT_EQ(b.lobeGlossyReflect, 1);
         EXPECT_EQ(b.lobeHilightOn, 1);
         // The exponent is 1 / (1 - glossiness)^3.5 - 1. At 0.5 that is 2^3.5 - 1, about 10.31.
         EXPECT_NEAR(b.lobeReflectExponent, std::pow(2.0, 3.5) - 1, 1e-4);
       }},
      {"dispersion with sharp refraction: a near-mirror glossy lobe", [](LoadedMaterial& m) { m.set("dispersion_on", 1); },
       front, 0,
       [](DRR_BRDFSampler& b) {
         EXPECT_EQ(b.glossyRefract, 1);
         // The exponent is near 1e14, where neighbouring floats lie millions apart, so the ratio
         // to the expected value is tested and not the difference.
         EXPECT_NEAR(b.refractExponent / (1 / std::pow(0.00010001659, 3.5) - 1), 1, 1e-4);
       }},
      {"linear workflow with gamma 2.2: inputs raised to 2.2",
       [](LoadedMaterial& m) {
         m.setTexture("diffuse", Color(0.5f));
         m.renderer.getSequenceData().colorMapping.linearWorkflow = 1;
         m.renderer.getSequenceData().colorMapping.gamma = 2.2f;
       },
       front, 0, [](DRR_BRDFSampler& b) { expectColor(b.diffuseIn, Color(float(std::pow(0.5, 2.2)))); }},
      {"no reflections and refractions: nothing traced",
       [](LoadedMaterial& m) { m.renderer.getSequenceData().options.mtlReflectionRefraction = 0; }, front, 0,
       [](DRR_BRDFSampler& b) {
         EXPECT_EQ(b.reflectTracing, 0);
         EXPECT_EQ(b.refractTracing, 0);
       }},
      {"the renderer's depth limit", [](LoadedMaterial& m) {
         m.renderer.getSequenceData().options.mtlLimitDepth = 1;
         m.renderer.getSequenceData().options.mtlMaxDepth = 2;
       },
       front, 0,
       [](DRR_BRDFSampler& b) {
         EXPECT_EQ(b.reflectDepth, 2);
         EXPECT_EQ(b.refractDepth, 2);
       }},
      {"a GI ray without reflective caustics: no reflection, no highlights", none,
       [](ShadingTestContext& rc) { rc.rayFlags = rayFlagGI; }, 0,
       [](DRR_BRDFSampler& b) {
         // This row sets neither caustics option and so depends on the defaults of the renderer's
         // sequence data: reflection is switched off for the GI ray while refraction stays on. The
         // later GI row sets both options the other way round.
         EXPECT_EQ(b.reflectTracing, 0);
         EXPECT_EQ(b.hilightsOn, 0);
         EXPECT_EQ(b.refractTracing, 1);
       }},
      {"the renderer's diffuse subdivs", [](LoadedMaterial& m) { m.renderer.getSequenceData().dmcgi.subdivs = 20; },
       front, 0, [](DRR_BRDFSampler& b) { EXPECT_EQ(b.diffuseSubdivs, 20); }},
      {"a GI ray without refractive caustics: no refraction; reflection and highlights stay",
       [](LoadedMaterial& m) {
         // The reflection needs a colour of its own here, so that tracing and highlights are seen
         // to stay on when only the refractive caustics are off.
         m.setTexture("reflect", Color(0.5f));
         m.renderer.getSequenceData().gi.reflectCaustics = 1;
         m.renderer.getSequenceData().gi.refractCaustics = 0;
       },
       [](ShadingTestContext& rc) { rc.rayFlags = rayFlagGI; }, 0,
       [](DRR_BRDFSampler& b) {
         EXPECT_EQ(b.refractTracing, 0);
         EXPECT_EQ(b.refractGiCaustics, 0);
         EXPECT_EQ(b.reflectTracing, 1);
         EXPECT_EQ(b.hilightsOn, 1);
       }},
      {"refractive caustics off on a camera ray: refraction stays",
       [](LoadedMaterial& m) { m.renderer.getSequenceData().gi.refractCaustics = 0; }, front, 0,
       [](DRR_BRDFSampler& b) { EXPECT_EQ(b.refractTracing, 1); }},
      {"an index at or below 0 at the hit is used as 1", [](LoadedMaterial& m) { m.setTexture("refract_ior", -1.0f); },
       front, 0,
       [](DRR_BRDFSampler& b) {
         EXPECT_EQ(b.ior, 1.0f);
         EXPECT_EQ(b.fresnelIor, 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(c.given, c.aim, c.flags);
    // The record is dereferenced next, so a null one must stop the test. ASSERT leaves the whole
    // test function, and the remaining rows are then not run; a failed EXPECT lets them continue.
    ASSERT_NE(hit.record, nullptr);
    c.expect(*hit.record);
  }
}

// Exactly one side answers for each hit. A double-sided surface hit from behind answers as side 1
// with its normal turned to the viewer; a single-sided one answers as side 0, keeps its normal and
// marks the ray as exiting.
TEST(StdMtlSetupTest, SidesForFrontAndBackHits) {
  struct Case {
    const char* label;
    bool refractive, backHit;
    bool frontAnswers, backAnswers;
    float normalZ;
    int exiting;
  };
  const Case cases[] = {
      {"double-sided, front hit", false, false, true, false, 1, 0},
      {"double-sided, back hit: side 1, the normal reversed", false, true, false, true, -1, 0},
      {"single-sided, front hit", true, false, true, false, 1, 0},
      {"single-sided, back hit: side 0, exiting", true, true, true, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The material is double-sided by default, and a refraction colour is what makes it
    // single-sided. Looking along +z, with the normal also +z, hits the surface from behind.
    Hit hit([&](LoadedMaterial& m) { if (c.refractive) m.setTexture("refract", Color(1.0f)); },
            [&](ShadingTestContext& rc) { rc.lookAlong(Vector(0, 0, c.backHit ? 1.0f : -1.0f)); });
    ASSERT_NE(hit.record, nullptr);
    EXPECT_EQ(hit.side(bsdfSideBack) != nullptr, c.backAnswers);
    BRDFSampler* f = hit.side(bsdfSideFront);
    EXPECT_EQ(f != nullptr, c.frontAnswers);
    // The normal and the exiting flag are read from the record after the side's set-up. When the
    // front gives no sampler, the back is asked again, so the last side asked before those reads
    // is the one that answers.
    if (!f) {
      ASSERT_NE(hit.side(bsdfSideBack), nullptr);
    }
    EXPECT_EQ(hit.record->normal.z, c.normalZ);
    EXPECT_EQ(hit.record->exiting, c.exiting);
    EXPECT_EQ(hit.record->getDiffuseNormal(hit.rc).z, c.normalZ);
  }
}

// The working colours of one side.
TEST(StdMtlSetupTest, LayerColoursOfASide) {
  struct Case {
    const char* label;
    std::function<void(LoadedMaterial&)> given;
    std::function<void(ShadingTestContext&)> aim;
    Color diffuse, reflect, refract;
  };
  const Color black(0.0f), white(1.0f);
  const Case cases[] = {
      {"a GI ray: layers clamped to 0.95",
       [](LoadedMaterial& m) { m.setTexture("diffuse", Color(2.0f)); },
       [](ShadingTestContext& rc) { rc.rayFlags = rayFlagGI; }, Color(0.95f), black, black},
      {"a camera ray: clamped to 1", [](LoadedMaterial& m) { m.setTexture("diffuse", Color(2.0f)); }, front, white,
       black, black},
      {"energy split: red reflection over white refraction, colour mode",
       [](LoadedMaterial& m) {
         // In colour mode the reflection takes its share channel by channel: white refraction
         // times 1 - (1, 0, 0) leaves (0, 1, 1).
         m.setTexture("reflect", Color(1, 0, 0));
         m.setTexture("refract", Color(1.0f));
       },
       front, black, Color(1, 0, 0), Color(0, 1, 1)},
      {"energy split, monochrome mode",
       [](LoadedMaterial& m) {
         m.setTexture("reflect", Color(1, 0, 0));
         m.setTexture("refract", Color(1.0f));
         // In monochrome mode one weight serves all channels, 1 minus the mean of the reflection:
         // 1 - (1 + 0 + 0) / 3 = 2/3.
         m.set("option_energy_mode", 1);
       },
       front, black, Color(1, 0, 0), Color(2.0f / 3)},
      {"white reflection over white refraction: both take everything from the diffuse",
       [](LoadedMaterial& m) {
         m.setTexture("reflect", Color(1.0f));
         m.setTexture("refract", Color(1.0f));
       },
       front, black, white, black},
      {"highlights only: the refraction keeps its colour",
       [](LoadedMaterial& m) {
         m.setTexture("reflect", Color(1.0f));
         m.setTexture("refract", Color(1.0f));
         // Compare with the row above: an untraced reflection takes nothing from the refraction,
         // which stays white. The diffuse is still black, because the white refraction takes all
         // of it.
         m.set("reflect_trace", 0);
       },
       front, black, white, white},
      {"translucency 2 at refraction glossiness 0.25, exiting",
       [](LoadedMaterial& m) {
         // The refraction glossiness splits the translucency colour: a quarter stays refraction,
         // 0.25 * (0.8, 0.4, 0.2) = (0.2, 0.1, 0.05), and the other three quarters become diffuse,
         // (0.6, 0.3, 0.15).
         m.setTexture("refract", Color(1.0f));
         m.setTexture("refract_glossiness", 0.25f);
         m.setTexture("translucency_color", Color(0.8f, 0.4f, 0.2f));
         m.set("translucency", 2);
       },
       [](ShadingTestContext& rc) { rc.lookAlong(Vector(0, 0, 1)); }, Color(0.6f, 0.3f, 0.15f), black,
       Color(0.2f, 0.1f, 0.05f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(c.given, c.aim);
    ASSERT_NE(hit.record, nullptr);
    // Asking for the side is what computes the working colours, so it has to come before the reads
    // below. The exiting row also answers as the front, since refraction makes the material
    // single-sided.
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    expectColor(hit.record->diffuse, c.diffuse);
    expectColor(hit.record->reflect, c.reflect);
    expectColor(hit.record->refract, c.refract);
  }
}

// Angles are measured from the normal. Head-on the reflectance is ((1.5 - 1) / (1.5 + 1))^2 =
// 0.2^2 = 0.04, and an index of 1 has no boundary to reflect from.
TEST(StdMtlSetupTest, FresnelReflectionAgainstTheTextbook) {
  struct Case {
    const char* label;
    double degrees, ior, expected;
  };
  const Case cases[] = {
      {"head-on at 1.5", 0, 1.5, 0.04},
      {"30 degrees", 30, 1.5, textbookFresnel(30, 1.5)},
      {"60 degrees", 60, 1.5, textbookFresnel(60, 1.5)},
      {"85 degrees", 85, 1.5, textbookFresnel(85, 1.5)},
      {"relative index 1: no reflection", 45, 1.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(
        [&](LoadedMaterial& m) {
          // With a white reflection colour the working reflection equals the Fresnel value itself,
          // so both can be checked against the same number.
          m.setTexture("reflect", Color(1.0f));
          m.setTexture("refract_ior", float(c.ior));
          m.set("fresnel", 1);
        },
        [&](ShadingTestContext& rc) { rc.lookAlong(incoming(c.degrees)); });
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    EXPECT_NEAR(hit.record->fresnelValue, c.expected, 1e-5);
    EXPECT_NEAR(hit.record->reflect.g, c.expected, 1e-5);
  }
}

// The relative index is the surface's own index over that of the medium outside it, whether the
// ray enters or leaves: 1.5 to air both ways, and 1.5 / 1.33, about 1.128, to water.
TEST(StdMtlSetupTest, RefractionThroughNestedVolumes) {
  IorVolume water(1.33f), glassSelf(1.5f), broken(0.0f);
  struct Case {
    const char* label;
    bool backHit;
    // The medium the ray travels in decides the leaving rows: none gives 1.5, the surface's own
    // volume gives the ratio to the next one out in the stack, and a foreign medium gives exactly
    // 1.
    TeskVolume* travelsIn;
    std::vector<TeskVolume*> stack;  // outermost first
    bool throughOwnVolume;           // the innermost volume is the surface's own
    float relIor;
  };
  const Case cases[] = {
      {"entering from air", false, nullptr, {}, false, 1.5f},
      {"entering from water", false, &water, {&water}, false, 1.5f / 1.33f},
      {"leaving into air", true, nullptr, {}, false, 1.5f},
      {"leaving its own volume into water", true, &glassSelf, {&water, &glassSelf}, true, 1.5f / 1.33f},
      {"leaving into another medium: exactly 1", true, &water, {&water}, false, 1.0f},
      {"a nested index at or below 0 counts as 1", false, &broken, {&broken}, false, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(
        [](LoadedMaterial& m) {
          m.setTexture("refract", Color(1.0f));
          m.setTexture("refract_ior", 1.5f);
        },
        [&](ShadingTestContext& rc) {
          rc.lookAlong(Vector(0, 0, c.backHit ? 1.0f : -1.0f));
          rc.travelsIn = c.travelsIn;
          rc.volumeStack = c.stack;
          // Marks the innermost volume as the surface's own, which tells leaving the glass into
          // water apart from a ray that travels in the water itself.
          rc.currentVolume = c.throughOwnVolume ? &glassSelf : nullptr;
        });
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    EXPECT_FLOAT_EQ(hit.record->relIor, c.relIor);
    EXPECT_EQ(hit.record->totalInternal, 0);
  }
}

TEST(StdMtlSetupTest, GrazingExitReflectsSharply) {
  const Color glass(0.5f, 0.6f, 0.7f);
  struct Case {
    const char* label;
    int dispersion, rayDepth;
    Color reflect, refract;
    bool sharp;
  };
  const Case cases[] = {
      {"below refract_depth: the refraction becomes a sharp reflection", 0, 0, glass, Color(0.0f), true},
      {"at refract_depth: no reflection", 0, 5, Color(0.0f), glass, false},
      {"with dispersion: no reflection", 1, 0, Color(0.0f), glass, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(
        [&](LoadedMaterial& m) {
          m.setTexture("refract", glass);
          m.setTexture("refract_ior", 1.5f);
          m.setTexture("reflect_glossiness", 0.5f);
          // The white reflection colour must not show up in any row: the expected reflection is
          // either the glass colour taken over from the refraction or black.
          m.setTexture("reflect", Color(1.0f));
          m.set("dispersion_on", c.dispersion);
        },
        [&](ShadingTestContext& rc) {
          rc.lookAlong(incoming(60, true));
          rc.rayDepth = c.rayDepth;
        });
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    DRR_BRDFSampler& b = *hit.record;
    EXPECT_EQ(b.exiting, 1);
    EXPECT_EQ(b.totalInternal, 1);
    expectColor(b.reflect, c.reflect);
    expectColor(b.refract, c.refract);
    // Glossiness 0.5 would give an exponent of about 10.3 and a highlight; the reflection that
    // replaces the refraction must ignore both.
    if (c.sharp) {
      EXPECT_EQ(b.glossyReflect, 0);
      EXPECT_EQ(b.hilightOn, 0);
      EXPECT_EQ(b.reflectExponent, 1.0f);
    }
    if (!c.dispersion) {
      EXPECT_EQ(b.relIor, 1.0f);
    }
    // Totally reflected: the mirror direction.
    EXPECT_NEAR(b.refractDir.x, std::sin(pi / 3), 1e-6);
    EXPECT_NEAR(b.refractDir.z, -0.5, 1e-6);
  }
}

// For a positive anisotropy a, u is stretched by 1 / (1 - a) and v by 1 - a; for a negative one
// the roles swap with |a|. The two factors multiply to 1. Close to 1 the stretch would reach about
// two million, and such a value is treated as isotropic.
TEST(StdMtlSetupTest, AnisotropicLobeFrames) {
  struct Case {
    const char* label;
    float anisotropy;
    float uStretch, vStretch;  // 0: isotropic
  };
  const Case cases[] = {
      {"0.5: u twice as long, v halved", 0.5f, 2, 0.5f},
      {"-0.5: the reverse", -0.5f, 0.5f, 2},
      {"0.9999995: isotropic", 0.9999995f, 0, 0},
      {"0: isotropic", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit([&](LoadedMaterial& m) { m.setTexture("anisotropy", c.anisotropy); }, front);
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    const DRR_BRDFSampler& b = *hit.record;
    if (c.uStretch == 0) {
      // Compared exactly: an isotropic lobe uses the plain normal frame and an untouched identity
      // matrix, not a stretch by factors near 1.
      EXPECT_EQ(b.lobeFrame, makeNormalFrame(Vector(0, 0, 1)));
      EXPECT_EQ(b.anisoToWorld, Matrix::identity());
      continue;
    }
    // Axis 2 (object z) is the normal here, so the tangents come from the
    // fallback frame; either way they are orthonormal before the stretch.
    const Vector u = b.lobeFrame[0], v = b.lobeFrame[1];
    EXPECT_NEAR(u.length(), c.uStretch, 1e-5);
    EXPECT_NEAR(v.length(), c.vStretch, 1e-5);
    EXPECT_NEAR(dotf(u, v), 0, 1e-5);
    const Vector uUnit = u / u.length(), vUnit = v / v.length();
    // The matrix takes world vectors to world vectors: it scales along the two tangents and leaves
    // the normal alone, so a unit tangent must come out parallel to itself and only longer or
    // shorter.
    const Vector su = b.anisoToWorld * uUnit, sv = b.anisoToWorld * vUnit;
    EXPECT_NEAR((su - uUnit * c.uStretch).length(), 0, 1e-5);
    EXPECT_NEAR((sv - vUnit * c.vStretch).length(), 0, 1e-5);
    const Vector n = b.anisoToWorld * Vector(0, 0, 1);
    EXPECT_NEAR((n - Vector(0, 0, 1)).length(), 0, 1e-5);
    // anisoFromWorld undoes the stretch: for 0.5, the doubled u axis returns to length 1.
    const Vector back = b.anisoFromWorld * su;
    EXPECT_NEAR((back - uUnit).length(), 0, 1e-5);
  }
}

// Calls the two optics functions directly, without a material or a hit. The direction lies in the
// surface, so its cosine with the normal is 0 and both polarisations reflect fully; the result
// must be 1 exactly, with no rounding left over.
TEST(StdMtlSetupTest, FresnelAtExactlyGrazingIncidenceIsOne) {
  int tir = 0;
  const Vector d(1, 0, 0), n(0, 0, 1);
  const Vector r = getRefractDir(d, n, 1.5f, tir);
  EXPECT_EQ(getFresnelCoeff(d, n, r, 1.5f), 1.0f);
  // Head-on the ray is not bent, so the refracted direction passed in is the incoming one.
  EXPECT_EQ(getFresnelCoeff(Vector(0, 0, -1), n, Vector(0, 0, -1), 1.5f), 0.04f);
}

}  // namespace
