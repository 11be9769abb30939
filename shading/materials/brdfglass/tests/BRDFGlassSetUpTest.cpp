// The set-up of the glass BSDFs at a shading point through the loaded
// library, case by case: the colours and their textures (read on shadow rays
// too), the linear workflow, the clamps, the caustics multiplier, the index
// of refraction and its texture, shadows, alpha, the inside flag, the depth
// limit, the exit colours, the volume; for frosted glass the glossiness, its
// exponent, the subdivisions, dispersion and the refraction map's
// registration; bad scene values reported once each with a finite BSDF.
#include "platform/core/TeskVolume.h"
#include "platform/testing/TestVolume.h"
#include "shading/brdflib/GlassBRDF.h"
#include "shading/brdflib/GlossyGlassBRDF.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"
#include "shading/materials/framework/tests/SetUpChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// The plug-ins a case can hook to a parameter. The constants differ from the parameter defaults
// and from one another where one could be mistaken for the other: ior answers 1.33 against the
// default 1.55, and the exit colours have unequal channels, so a swapped texture or channel fails
// the check.
struct Inputs {
  TestTexture color{AColor(Color(0.5f), 1)}, transparency{AColor(Color(0.25f), 1)};
  TestTexture reflectExit{AColor(Color(0.3f, 0.2f, 0.1f), 1)}, refractExit{AColor(Color(0.6f, 0.7f, 0.8f), 1)};
  TestTexture ior{1.33f}, glossiness{0.5f};
  TestVolume volume{1.4f};
  // Serves the volume parameter with a plug-in that lacks the volumetric interface.
  NotATexture notAVolume;
};

// One row of a table run by runCases. params runs before the frame starts, context changes the
// shading point just before the set-up, and expect reads the finished BSDF.
template <class B>
struct SetUpCase {
  const char* label;
  std::function<void(LoadedBRDF&, Inputs&, TeskSequenceData&)> params;
  // An empty function, written {} in the tables, keeps the oblique front-side camera ray of
  // runCases; the call is guarded because calling an empty std::function throws.
  std::function<void(ShadingTestContext&)> context;  // may be empty
  std::function<void(const B&, const Inputs&)> expect;
};

// For cases that change no parameter: params is called without a test for emptiness, so it needs a
// real function.
void none(LoadedBRDF&, Inputs&, TeskSequenceData&) {}

// Runs each case on its own plug-in instance and inputs. B has to be named by the caller, since it
// can't be deduced from nested braces, and must be the BSDF class that the plug-in called type
// makes. The function returns void because the ASSERT macros leave it by a plain return: a failed
// ASSERT skips the remaining cases, while a failed EXPECT lets them go on.
template <class B>
void runCases(const char* type, std::initializer_list<SetUpCase<B>> cases) {
  for (const SetUpCase<B>& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedBRDF m("tesk_BRDFGlass", type);
    ASSERT_TRUE(m.ok());
    // Fresh for each case, so evaluation counts start anew and a changed value, such as ior set to
    // 0, does not reach the next case.
    Inputs in;
    // Parameters and renderer options are changed before frame(), so that the frame begins with
    // them; a change made later would not be there for the work done at frame start.
    c.params(m, in, m.renderer.getSequenceData());
    m.frame();
    ShadingTestContext rc;
    // An oblique ray that hits the front side. Cases about the inside flag replace it in context,
    // which therefore runs after this line.
    rc.lookAlong(normalize(Vector(0.3f, 0.1f, -1)));
    if (c.context) c.context(rc);
    B* b = m.take<B>(rc);
    ASSERT_NE(b, nullptr);
    c.expect(*b, in);
    // Comes after expect, which still reads the BSDF; b must not be used once it is given back.
    m.giveBack(rc, b);
  }
}

TEST(BRDFGlassSetUpTest, ClearGlass) {
  runCases<GlassBRDF>(
      "BRDFGlass",
      {
          {"defaults", none, {},
           [](const GlassBRDF& b, const Inputs&) {
             expectColor(b.refractionColor, Color(1.0f), "refraction");
             expectColor(b.transparency, Color(0.0f), "transparency");
             expectColor(b.firstExitColor, Color(0.0f), "reflect exit");
             expectColor(b.secondExitColor, Color(0.0f), "refract exit");
             // With no texture and no bad value the BSDF gets the parameter's default;
             // BadSceneValues expects the same 1.55 as the fallback.
             EXPECT_FLOAT_EQ(b.ior, 1.55f);
             EXPECT_FLOAT_EQ(b.cutoff, 0.01f);
             EXPECT_EQ(b.refractionAsTransparency, 0);
             // The value for a ray that does not pass by the refraction colour; the affect_shadows
             // case on a shadow ray expects the ray's own probability instead.
             EXPECT_EQ(b.childSampleProbability, 1e18f);
             EXPECT_EQ(b.alphaMode, 0);
             EXPECT_EQ(b.backSide, 0);
             EXPECT_EQ(b.traceSwitch, 1);
             EXPECT_EQ(b.secondExitSwitch, 0);
             EXPECT_EQ(b.volume, nullptr);
             EXPECT_EQ(b.maxDepth, 5);
           }},
          {"textured colour and transparency, read on a shadow ray too",
           [](LoadedBRDF& m, Inputs& in, TeskSequenceData&) {
             m.set("color_tex", &in.color);
             m.set("transparency_tex", &in.transparency);
           },
           [](ShadingTestContext& rc) { rc.rayFlags |= rayFlagShadow; },
           [](const GlassBRDF& b, const Inputs& in) {
             // Exactly one evaluation: 0 would mean that the shadow flag skipped the texture, 2
             // that one set-up paid for it twice.
             EXPECT_EQ(in.color.evaluations, 1);
             expectColor(b.transparency, Color(0.25f), "transparency");
             // The refraction keeps what the transparency leaves over: 0.5 x 0.75 = 0.375.
             expectColor(b.refractionColor, Color(0.375f), "0.5 x (1 - 0.25)");
             EXPECT_EQ(b.refractionAsTransparency, 0) << "affect_shadows off";
           }},
          {"a half multiplier lays the texture over the constant",
           [](LoadedBRDF& m, Inputs& in, TeskSequenceData&) {
             m.set("color", Color(0.2f));
             m.set("color_tex", &in.color);
             m.set("color_tex_mult", 0.5f);
           },
           {},
           [](const GlassBRDF& b, const Inputs& in) {
             // The constant fills what the multiplier leaves of the texture: 0.2 x 0.5 + 0.5 x 0.5
             // = 0.35.
             expectColor(b.refractionColor, Color(0.2f * 0.5f + 0.5f * 0.5f), "over");
             // While the texture is evaluated the ray's weight is scaled by the multiplier, so the
             // texture sees the share it really contributes.
             EXPECT_NEAR(in.color.weightSeen.r, 0.5, 1e-6) << "the ray weight during the texture call";
           }},
          {"transparency 1: black refraction",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData&) { m.set("transparency", Color(1.0f)); }, {},
           [](const GlassBRDF& b, const Inputs&) {
             expectColor(b.refractionColor, Color(0.0f), "refraction");
             expectColor(b.transparency, Color(1.0f), "transparency");
           }},
          {"transparency 2 clamps to 1, colour 3 to 1 behind transparency -1",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData&) {
             // One channel above the range, one below and one on its edge. They clamp to 1, 0 and
             // 0, and with the colour clamped from 3 to 1 the refraction becomes 1 x (1 - 1), 1 x
             // (1 - 0), 1 x (1 - 0) = (0, 1, 1).
             m.set("transparency", Color(2, -1, 0));
             m.set("color", Color(3.0f));
           },
           {},
           [](const GlassBRDF& b, const Inputs&) {
             expectColor(b.transparency, Color(1, 0, 0), "transparency");
             expectColor(b.refractionColor, Color(0, 1, 1), "refraction");
           }},
          {"linear workflow: 0.5^2.2",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData& s) {
             // Both fields are set because the switch turns the correction on and gamma gives its
             // power. The transparency stays 0, so the checked red channel is the corrected colour
             // alone.
             s.colorMapping.linearWorkflow = 1;
             s.colorMapping.gamma = 2.2f;
             m.set("color", Color(0.5f));
           },
           {}, [](const GlassBRDF& b, const Inputs&) { EXPECT_NEAR(b.refractionColor.r, 0.2176376f, 1e-6f); }},
          {"exit colours filled with exit_color_on off",
           [](LoadedBRDF& m, Inputs& in, TeskSequenceData&) {
             m.set("reflect_exit_color", &in.reflectExit);
             m.set("refract_exit_color", &in.refractExit);
           },
           {},
           [](const GlassBRDF& b, const Inputs&) {
             expectColor(b.firstExitColor, Color(0.3f, 0.2f, 0.1f), "reflect exit");
             expectColor(b.secondExitColor, Color(0.6f, 0.7f, 0.8f), "refract exit");
             // The switch is separate from the colours: they are filled in either way, and only
             // exit_color_on raises it.
             EXPECT_EQ(b.secondExitSwitch, 0);
           }},
          {"the ior texture, unclamped",
           [](LoadedBRDF& m, Inputs& in, TeskSequenceData&) { m.set("ior_tex", &in.ior); }, {},
           [](const GlassBRDF& b, const Inputs&) { EXPECT_FLOAT_EQ(b.ior, 1.33f); }},
          {"an ior texture answering 0 gives way to ior",
           [](LoadedBRDF& m, Inputs& in, TeskSequenceData&) {
             // Zero is no usable index of refraction, so the constant must win; 1.7 is set to tell
             // it from the default 1.55.
             in.ior.value = 0;
             m.set("ior", 1.7f);
             m.set("ior_tex", &in.ior);
           },
           {}, [](const GlassBRDF& b, const Inputs&) { EXPECT_FLOAT_EQ(b.ior, 1.7f); }},
          {"affect_shadows on a shadow ray: passes by the refraction colour, the ray's probability",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData&) { m.set("affect_shadows", true); },
           [](ShadingTestContext& rc) {
             rc.rayFlags |= rayFlagShadow;
             // A value unlike the default 1e18, and exact in binary, so that EXPECT_EQ can compare
             // it without rounding.
             rc.sampleProbability = 0.25f;
           },
           [](const GlassBRDF& b, const Inputs&) {
             EXPECT_EQ(b.refractionAsTransparency, 1);
             EXPECT_EQ(b.childSampleProbability, 0.25f);
           }},
          {"affect_shadows on a camera ray: no pass-through",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData&) { m.set("affect_shadows", true); }, {},
           [](const GlassBRDF& b, const Inputs&) { EXPECT_EQ(b.refractionAsTransparency, 0); }},
          {"affect_alpha, trace_refractions, exit_color_on passed",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData&) {
             m.set("affect_alpha", 2);
             m.set("trace_refractions", false);
             m.set("exit_color_on", true);
           },
           {},
           [](const GlassBRDF& b, const Inputs&) {
             EXPECT_EQ(b.alphaMode, 2);
             EXPECT_EQ(b.traceSwitch, 0);
             EXPECT_EQ(b.secondExitSwitch, 1);
           }},
          {"inside: a back-side hit", none, [](ShadingTestContext& rc) { rc.lookAlong(Vector(0, 0, 1)); },
           [](const GlassBRDF& b, const Inputs&) { EXPECT_EQ(b.backSide, 1); }},
          {"a back-side hit with flipped normals is outside", none,
           [](ShadingTestContext& rc) {
             rc.lookAlong(Vector(0, 0, 1));
             // The flag cancels the back-side hit: the same ray without it gives backSide 1 in the
             // case before.
             rc.rayresult.normalFlipped = 1;
           },
           [](const GlassBRDF& b, const Inputs&) { EXPECT_EQ(b.backSide, 0); }},
          {"trace_depth 3", [](LoadedBRDF& m, Inputs&, TeskSequenceData&) { m.set("trace_depth", 3); }, {},
           [](const GlassBRDF& b, const Inputs&) { EXPECT_EQ(b.maxDepth, 3); }},
          {"trace_depth 5 with the depth-limit switch: the global depth",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData& s) {
             m.set("trace_depth", 5);
             // With the switch on, the material's own 5 yields to the renderer's 2; the case
             // before shows trace_depth obeyed without it.
             s.options.mtlLimitDepth = 1;
             s.options.mtlMaxDepth = 2;
           },
           {}, [](const GlassBRDF& b, const Inputs&) { EXPECT_EQ(b.maxDepth, 2); }},
          {"trace_depth -1: the global depth",
           [](LoadedBRDF&, Inputs&, TeskSequenceData& s) { s.options.mtlMaxDepth = 7; }, {},
           [](const GlassBRDF& b, const Inputs&) { EXPECT_EQ(b.maxDepth, 7); }},
          {"a volume plug-in", [](LoadedBRDF& m, Inputs& in, TeskSequenceData&) { m.set("volume", &in.volume); }, {},
           [](const GlassBRDF& b, const Inputs& in) {
             // The cast gives the address of the TeskVolume part of the test object, which is what
             // the BSDF holds and which need not equal the object's own address.
             EXPECT_EQ(b.volume, static_cast<const TeskVolume*>(&in.volume));
             EXPECT_EQ(const_cast<GlassBRDF&>(b).getVolume(ShadingTestContext()), b.volume);
           }},
          {"a volume plug-in without the volumetric interface: none",
           [](LoadedBRDF& m, Inputs& in, TeskSequenceData&) { m.set("volume", &in.notAVolume); }, {},
           [](const GlassBRDF& b, const Inputs&) { EXPECT_EQ(b.volume, nullptr); }},
      });
}

// A caustics ray takes the hit's caustics multiplier; other rays do not.
TEST(BRDFGlassSetUpTest, CausticsMultiplierOfTheSurfaceProperties) {
  // A single instance and a single frame serve both rays, so the ray flags are the only thing that
  // differs between the two set-ups.
  LoadedBRDF m("tesk_BRDFGlass", "BRDFGlass");
  ASSERT_TRUE(m.ok());
  m.frame();
  // Declared before the context that points to it, so it outlives every set-up reading it.
  CausticsShadeData shade(0.25f);
  ShadingTestContext rc;
  rc.rayresult.shadeData = &shade;
  for (bool caustics : {false, true}) {
    SCOPED_TRACE(caustics ? "caustics ray" : "camera ray");
    // Assigned rather than or-ed, so the second pass starts from no flags but its own. The default
    // white colour times 0.25 gives the 0.25 expected for the caustics ray.
    rc.rayFlags = caustics ? unsigned(rayFlagCaustics) : 0u;
    GlassBRDF* b = m.take<GlassBRDF>(rc);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->refractionColor.r, caustics ? 0.25f : 1);
    m.giveBack(rc, b);
  }
}

TEST(BRDFGlassSetUpTest, FrostedGlass) {
  // Spelled with the same float steps as the expected conversion, since 1 - 0.9999 is inexact in
  // float and the power enlarges the error; a constant worked out by hand would not match. The
  // result is about 1e14, still finite.
  const float at9999 = 1.0f / std::pow(1.0f - 0.9999f, 3.5f) - 1.0f;
  runCases<GlossyGlassBRDF>(
      "BRDFGlassGlossy",
      {
          {"defaults: glossiness 0.8, 64 samples, no dispersion, no map", none, {},
           [](const GlossyGlassBRDF& b, const Inputs&) {
             // Glossiness g becomes the exponent 1 / (1 - g)^3.5 - 1, here about 278.5. Since g =
             // 1 would divide by zero, clear glass is marked by the exponent -1 instead.
             EXPECT_FLOAT_EQ(b.exponent, 1.0f / std::pow(1.0f - 0.8f, 3.5f) - 1.0f);
             // The BSDF holds the number of samples, the square of the parameter: subdivs 3 gives
             // 9 below, and 64 is 8 x 8.
             EXPECT_EQ(b.subdivs, 64);
             EXPECT_EQ(b.dispersion, 0);
             EXPECT_EQ(b.abbe, -1);
             EXPECT_EQ(b.glossyMap, nullptr);
             EXPECT_FLOAT_EQ(b.ior, 1.55f);
           }},
          {"glossiness 1: clear", [](LoadedBRDF& m, Inputs&, TeskSequenceData&) { m.set("glossiness", 1.0f); }, {},
           [](const GlossyGlassBRDF& b, const Inputs&) { EXPECT_EQ(b.exponent, -1); }},
          {"glossiness 0.9999 itself: still glossy",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData&) { m.set("glossiness", 0.9999f); }, {},
           [=](const GlossyGlassBRDF& b, const Inputs&) { EXPECT_FLOAT_EQ(b.exponent, at9999); }},
          {"the glossy switch off: clear",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData& s) {
             m.set("glossiness", 0.3f);
             // The renderer's switch overrides the material: 0.3 alone would be glossy.
             s.options.mtlGlossy = 0;
           },
           {}, [](const GlossyGlassBRDF& b, const Inputs&) { EXPECT_EQ(b.exponent, -1); }},
          {"a glossiness texture at half",
           [](LoadedBRDF& m, Inputs& in, TeskSequenceData&) {
             m.set("glossiness", 0.8f);
             m.set("glossiness_tex", &in.glossiness);
             // The blend is made on the glossiness before it becomes an exponent: 0.8 x 0.5 + 0.5
             // x 0.5 = 0.65, which gives about 38.4. Blending two exponents would give another
             // number.
             m.set("glossiness_tex_mult", 0.5f);
           },
           {},
           [](const GlossyGlassBRDF& b, const Inputs&) {
             EXPECT_FLOAT_EQ(b.exponent, 1.0f / std::pow(1.0f - 0.65f, 3.5f) - 1.0f);
           }},
          {"subdivs 3: 9 samples", [](LoadedBRDF& m, Inputs&, TeskSequenceData&) { m.set("subdivs", 3); }, {},
           [](const GlossyGlassBRDF& b, const Inputs&) { EXPECT_EQ(b.subdivs, 9); }},
          {"dispersion on with the value 0: the switch on",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData&) {
             m.set("dispersion_on", 1);
             m.set("dispersion", 0.0f);
           },
           {},
           [](const GlossyGlassBRDF& b, const Inputs&) {
             EXPECT_EQ(b.dispersion, 1);
             // The value 0 is passed on as it is and stays distinct from -1, which stands for
             // dispersion off.
             EXPECT_EQ(b.abbe, 0);
           }},
          {"dispersion off ignores the value",
           [](LoadedBRDF& m, Inputs&, TeskSequenceData&) { m.set("dispersion", 40.0f); }, {},
           [](const GlossyGlassBRDF& b, const Inputs&) {
             EXPECT_EQ(b.dispersion, 0);
             EXPECT_EQ(b.abbe, -1);
           }},
          {"the shared part: transparency and the volume",
           [](LoadedBRDF& m, Inputs& in, TeskSequenceData&) {
             m.set("transparency", Color(0.5f));
             m.set("volume", &in.volume);
           },
           {},
           [](const GlossyGlassBRDF& b, const Inputs& in) {
             expectColor(b.refractionColor, Color(0.5f), "refraction");
             EXPECT_EQ(b.volume, static_cast<const TeskVolume*>(&in.volume));
           }},
      });
}

// The refraction map is registered at the first frame of a render when
// refractions are traced, interpolation is on, the glass can be glossy and
// reflections are on; a new render starts without the old registration.
TEST(BRDFGlassSetUpTest, RefractionMapRegistration) {
  struct Step {
    const char* label;
    std::function<void(LoadedBRDF&, TeskSequenceData&)> params;
    bool registered;
  };
  // Declared outside the loop because a step's lambda captures it by reference and hands its
  // address to the plug-in, which must find it alive through all frames of that step.
  TestTexture glossiness(1.0f);
  const Step steps[] = {
      {"interpolation off", [](LoadedBRDF&, TeskSequenceData&) {}, false},
      {"interpolation on", [](LoadedBRDF& m, TeskSequenceData&) { m.set("interpolation_on", 1); }, true},
      {"glossiness 0.999999: clear, no map",
       [](LoadedBRDF& m, TeskSequenceData&) {
         // Just above 0.9999, the value that FrostedGlass still finds glossy.
         m.set("interpolation_on", 1);
         m.set("glossiness", 0.999999f);
       },
       false},
      {"glossiness 1 with a glossiness texture",
       [&](LoadedBRDF& m, TeskSequenceData&) {
         m.set("interpolation_on", 1);
         m.set("glossiness", 1.0f);
         // The texture answers 1 as well, yet a map is expected: having a texture is enough for
         // the glass to count as possibly glossy, whatever it returns.
         m.set("glossiness_tex", &glossiness);
       },
       true},
      {"refractions not traced",
       [](LoadedBRDF& m, TeskSequenceData&) {
         m.set("interpolation_on", 1);
         m.set("trace_refractions", false);
       },
       false},
      {"reflections off in the renderer",
       [](LoadedBRDF& m, TeskSequenceData& s) {
         m.set("interpolation_on", 1);
         s.options.mtlReflectionRefraction = 0;
       },
       false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    LoadedBRDF m("tesk_BRDFGlass", "BRDFGlassGlossy");
    ASSERT_TRUE(m.ok());
    s.params(m, m.renderer.getSequenceData());
    m.frame();
    // A second frame of the same render, which must not register the map again; the count below
    // would then be 2.
    m.frame();
    const size_t said = m.lines("Registering refraction interpolation map for BRDFGlassGlossy").size();
    EXPECT_EQ(said, s.registered ? 1u : 0u) << "once per render";
    ShadingTestContext rc;
    rc.renderer = &m.renderer;
    GlossyGlassBRDF* b = m.take<GlossyGlassBRDF>(rc);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->glossyMap != nullptr, s.registered);
    m.giveBack(rc, b);
    // The steps without a map have no old registration that a new render could keep.
    if (!s.registered) continue;
    // A new render keeps nothing of the last one's map: without
    // interpolation there is none, with it again it is registered afresh.
    for (int on : {0, 1}) {
      // Off comes first on purpose: it shows the old map gone, and the pass with interpolation on
      // then has to register a new one rather than find the first.
      SCOPED_TRACE(on ? "the next render, interpolation on again" : "the next render, interpolation off");
      m.endRender();
      m.set("interpolation_on", on);
      m.frame();
      // The captured lines are not cleared by endRender, so these are totals: the 1 from the first
      // render stays 1 with interpolation off and becomes 2 with it on.
      EXPECT_EQ(m.lines("Registering refraction interpolation map for BRDFGlassGlossy").size(), on ? 2u : 1u);
      b = m.take<GlossyGlassBRDF>(rc);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->glossyMap != nullptr, on == 1);
      m.giveBack(rc, b);
    }
  }
}

// An ior of 0, negative or NaN, and texture parameters naming no texture:
// one warning per parameter naming the plug-in, and a finite BSDF.
TEST(BRDFGlassSetUpTest, BadSceneValues) {
  // Hides the template of the same name inside this test; here a case lists the parameters to be
  // warned about instead of checks on the BSDF.
  struct SetUpCase {
    const char* label;
    std::function<void(LoadedBRDF&, NotATexture&)> set;
    std::vector<const char*> params;
  };
  const SetUpCase cases[] = {
      {"ior 0", [](LoadedBRDF& m, NotATexture&) { m.set("ior", 0.0f); }, {"ior"}},
      {"ior -1.5", [](LoadedBRDF& m, NotATexture&) { m.set("ior", -1.5f); }, {"ior"}},
      {"ior NaN and a colour texture naming no texture",
       [](LoadedBRDF& m, NotATexture& n) {
         // NaN needs a case of its own because every ordered comparison with it is false, so a
         // test such as ior <= 0 lets it through. The bad texture beside it shows that one warning
         // does not swallow another.
         m.set("ior", NAN);
         m.set("color_tex", &n);
       },
       {"ior", "color_tex"}},
      {"ior_tex naming no texture", [](LoadedBRDF& m, NotATexture& n) { m.set("ior_tex", &n); }, {"ior_tex"}},
  };
  for (const char* type : {"BRDFGlass", "BRDFGlassGlossy"})
    for (const SetUpCase& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.label);
      LoadedBRDF m("tesk_BRDFGlass", type);
      ASSERT_TRUE(m.ok());
      NotATexture notATexture;
      c.set(m, notATexture);
      m.frame();
      // The second frame would repeat the warnings if they were given per frame; the counts below
      // allow each only once.
      m.frame();
      const std::vector<std::string> warnings = m.messages();
      // Equal sizes also rule out messages about parameters that are in order.
      EXPECT_EQ(warnings.size(), c.params.size());
      for (const char* param : c.params) {
        int found = 0;
        // The text sought is, for example, "BRDFGlass1: ior " with the space at its end, which
        // keeps a warning about ior_tex from counting as one about ior.
        for (const std::string& w : warnings) found += w.find(std::string(type) + "1: " + param + " ") != std::string::npos;
        EXPECT_EQ(found, 1) << param;
      }
      ShadingTestContext rc;
      // Taken through the base class, so that the same checks serve both plug-in types.
      GlassBRDFBase* b = m.take<GlassBRDFBase>(rc);
      ASSERT_NE(b, nullptr);
      // Holds in all cases: a bad ior falls back to the default, and where only a texture is bad
      // the ior parameter still has it.
      EXPECT_FLOAT_EQ(b->ior, 1.55f);
      EXPECT_TRUE(std::isfinite(b->refractionColor.r) && std::isfinite(b->transparency.r));
      m.giveBack(rc, b);
    }
}

}  // namespace
