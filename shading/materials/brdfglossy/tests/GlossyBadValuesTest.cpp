// Bad values from the scene through the loaded library: a texture or
// anisotropy_uvwgen parameter naming a plug-in of the wrong kind, and NaN
// glossiness, anisotropy or colours, give one warning naming the plug-in and
// the parameter (not repeated on later frames) and a finite BSDF.
#include "shading/materials/brdfglossy/tests/LoadedGlossy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace TUtils;
using namespace TUtils::GlossyTest;

namespace {

// Compares unequal even to itself, so the checks below use std::isfinite and not a comparison.
const float nan = std::numeric_limits<float>::quiet_NaN();

bool finite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

// Runs every bad value against all three plug-in types, counting the warnings first and then
// checking the BSDF that the plug-in still has to deliver.
TEST(GlossyBadValuesTest, ReportedOnceAndReplaced) {
  struct Case {
    const char* label;
    const char* parameter;
    // Puts the bad value into the plug-in. The second argument is the object of the wrong kind,
    // which the NaN cases ignore.
    std::function<void(LoadedGlossy&, NotATexture&)> set;
  };
  const Case cases[] = {
      {"a colour texture naming no texture", "color_tex", [](LoadedGlossy& m, NotATexture& n) { m.set("color_tex", &n); }},
      {"a glossiness texture naming no texture", "reflectionGlossiness_tex",
       [](LoadedGlossy& m, NotATexture& n) { m.set("reflectionGlossiness_tex", &n); }},
      {"anisotropy_uvwgen naming no UVW generator", "anisotropy_uvwgen",
       [](LoadedGlossy& m, NotATexture& n) { m.set("anisotropy_uvwgen", &n); }},
      {"NaN glossiness", "hilightGlossiness", [](LoadedGlossy& m, NotATexture&) { m.set("hilightGlossiness", nan); }},
      {"NaN reflection glossiness", "reflectionGlossiness",
       [](LoadedGlossy& m, NotATexture&) { m.set("reflectionGlossiness", nan); }},
      {"NaN anisotropy", "anisotropy", [](LoadedGlossy& m, NotATexture&) { m.set("anisotropy", nan); }},
      {"NaN colour", "color", [](LoadedGlossy& m, NotATexture&) { m.set("color", Color(nan, 0.5f, 0.5f)); }},
      {"NaN transparency", "transparency",
       [](LoadedGlossy& m, NotATexture&) { m.set("transparency", Color(0.5f, nan, 0)); }},
  };
  for (const char* type : {"BRDFBlinn", "BRDFWard", "BRDFCookTorrance"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.label);
      // A new plug-in for each case, so one bad value is tested at a time and the rest stay at
      // their defaults.
      LoadedGlossy m(type);
      ASSERT_TRUE(m.ok());
      NotATexture wrong;
      c.set(m, wrong);
      m.frame();
      // The second frame meets the same bad value again. A warning given per frame would make the
      // count below 2.
      m.frame();
      // The space after the parameter name matters: without it, a search for "color" would also
      // match a line about "color_tex".
      const auto warned = m.lines(std::string("[") + type + "] glossy1: " + c.parameter + " ");
      EXPECT_EQ(warned.size(), 1u);
      ShadingTestContext rc;
      GlossyBSDF* b = m.take(rc);
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(finite(b->filterColor));
      EXPECT_TRUE(finite(b->transmissionColor));
      EXPECT_TRUE(std::isfinite(b->hilightParam));
      EXPECT_TRUE(std::isfinite(b->samplingParam));
      EXPECT_TRUE(std::isfinite(b->anisotropy));
      Color light(1.0f), orig(1.0f);
      rc.lookAlong(normalize(Vector(0.3f, 0.1f, -1)));
      // Finite fields alone do not prove a finite result, so one light sample also goes through
      // the lobe and its weighting.
      EXPECT_TRUE(finite(b->eval(rc, normalize(Vector(-0.2f, 0, 1)), light, orig, 1, evalFlagSpecular)));
      m.giveBack(rc, b);
    }
}

// A texture that answers NaN: the set-up takes its absence.
TEST(GlossyBadValuesTest, TexturesAnsweringNaNGiveAFiniteBSDF) {
  for (const char* type : {"BRDFBlinn", "BRDFWard", "BRDFCookTorrance"}) {
    SCOPED_TRACE(type);
    LoadedGlossy m(type);
    ASSERT_TRUE(m.ok());
    // NaN sits in the colour and in the alpha, so it is met whichever of them the plug-in reads.
    TestTexture bad(AColor(Color(nan), nan));
    // The first four names are separate texture slots, while the last three parameters take the
    // texture directly in place of a value.
    for (const char* p : {"color_tex", "transparency_tex", "hilightGlossiness_tex", "reflectionGlossiness_tex",
                          "anisotropy", "anisotropy_rotation", "reflect_exit_color"})
      m.set(p, &bad);
    m.frame();
    ShadingTestContext rc;
    GlossyBSDF* b = m.take(rc);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(finite(b->filterColor));
    EXPECT_TRUE(finite(b->transmissionColor));
    // Checked here because reflect_exit_color is among the parameters fed by the bad texture;
    // likewise rotation below for anisotropy_rotation.
    EXPECT_TRUE(finite(b->exitColor));
    EXPECT_TRUE(std::isfinite(b->hilightParam));
    EXPECT_TRUE(std::isfinite(b->samplingParam));
    EXPECT_TRUE(std::isfinite(b->rotation));
    m.giveBack(rc, b);
  }
}

}  // namespace
