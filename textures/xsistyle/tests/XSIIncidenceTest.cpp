// TexSurfIncidence and TexXSIFalloff through the loaded library: their
// listings, then case tables at shading points of a given normal and ray:
// every incidence mode, the range, the clamp, the shaping curves' known
// points, the invert, a zero custom vector, the clamped defaults (smooth
// where the raw curve had its seam, with their warning); the falloff
// head-on, grazing, on the curve, from behind, unconnected.
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"
#include "textures/xsistyle/tests/XSITestSupport.h"

#include <cmath>

using namespace textest;

namespace {

// Evaluates two textures of the XSI library at hand-built shading points and compares the results
// with plain arithmetic written beside the cases. A small rig supplies a shading context whose
// normal and ray direction each case overwrites. The order is the same in the case tables: make
// the texture with its parameters, begin the rig, fetch the interface, then evaluate. Later tests
// replace single points by sweeps, which check symmetry and smoothness where no closed value is
// written down. The parameter listings are compared with literal lines.
TEST(TexSurfIncidenceTest, ParamdumpListsItsSix) {
  expectParamdumpListing("TexSurfIncidence",
                         {"inc_mode: integer = 0, Incidence mode",
                          "bias: float = 100, Controls the contrast between dark and light areas of shading",
                          "gain: float = 100, Controls the brightness of the effect",
                          "custom_vector: vector = Vector(0, 0, 0), custom vector",
                          "invert: integer = 0, Invert if enabled",
                          "range: integer = 0, Range (0 - 0 to 90 degrees, 1 - 0 to 180 degrees)"});
}

// The two colours are listed without a default value. The falloff cases below show what they give
// when nothing is connected: white head-on and transparent black at a grazing ray.
TEST(TexXSIFalloffTest, ParamdumpListsItsFive) {
  expectParamdumpListing("TexXSIFalloff", {"curve_falloff: float = 1, Curve falloff",
                                           "facing_refl: float = 1, Facing reflectivity",
                                           "perp_refl: float = 1, Perpendicular reflectivity",
                                           "white_color: acolor texture, Refraction (front) color",
                                           "black_color: acolor texture, Reflection (side) color"});
}

// Scales to length 1, so that dot products between results are cosines. At least one component
// must be non-zero, since the length is the divisor.
Vector unit(float x, float y, float z) {
  const float l = std::sqrt(x * x + y * y + z * z);
  return Vector(x / l, y / l, z / l);
}

struct PointRig : StandaloneRig {
  // Writes the normal and the ray after at() has returned the context, so they replace what it
  // held. Neither is normalised here; callers pass unit vectors when the dot product is meant as a
  // cosine. The arguments to at() are fixed, so cases differ only in n and d.
  TeskContext& point(const Vector& n, const Vector& d) {
    TeskContext& c = at(0.5f, 0.5f);
    c.rayresult.normal = n;
    c.rayDir = d;
    return c;
  }
};

// Bias and gain 0.5 leave the incidence as it is.
const Params linear = {{"bias", F(0.5)}, {"gain", F(0.5)}};

TEST(TexSurfIncidenceTest, ModesRangeClampAndInvert) {
  // The normal has mixed signs, so each axis mode and its negation land on opposite sides of the
  // clamp: N.y is -0.48, hence mode 2 expects 0 and mode 3 expects 0.48. With this ray N.D is
  // about -0.507, so mode 6 expects about 0.507.
  const Vector n = unit(0.6f, -0.48f, 0.64f), d = unit(0.3f, 0.2f, -0.9f);
  const double nd = double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z;
  // The unit form of the custom vectors in the table. The cases pass (1, 2, 2), (-3, -6, -6) or
  // (-2, -4, -4) and still expect results built from v, which holds only if the texture normalises
  // custom_vector itself. N.V is 0.92 / 3, about 0.307.
  const Vector v = unit(1, 2, 2);
  const double nv = double(n.x) * v.x + double(n.y) * v.y + double(n.z) * v.z;
  const double vd = double(v.x) * d.x + double(v.y) * d.y + double(v.z) * d.z;
  auto clamped = [](double f) { return float(f > 1 ? 1 : (f > 0 ? f : 0)); };
  struct Case {
    const char* label;
    Params params;
    Vector n, d;
    float expected;
  };
  // Appends to a copy of the neutral bias and gain, leaving the shared list untouched. The two
  // shaping cases at the end of the table spell out their parameters instead, so bias and gain are
  // not given twice.
  auto with = [&](Params more) {
    Params p = linear;
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  const Case cases[] = {
      {"mode 0: N.x", with({{"inc_mode", I(0)}}), n, d, clamped(n.x)},
      {"mode 1: -N.x, clamped to 0", with({{"inc_mode", I(1)}}), n, d, 0},
      {"mode 2: N.y, clamped", with({{"inc_mode", I(2)}}), n, d, 0},
      {"mode 3: -N.y", with({{"inc_mode", I(3)}}), n, d, clamped(-n.y)},
      {"mode 4: N.z", with({{"inc_mode", I(4)}}), n, d, clamped(n.z)},
      {"mode 5: -N.z", with({{"inc_mode", I(5)}}), n, d, 0},
      {"mode 6: -(N.D)", with({{"inc_mode", I(6)}}), n, d, clamped(-nd)},
      {"mode 6 head-on: 1", with({{"inc_mode", I(6)}}), Vector(0, 0, 1), Vector(0, 0, -1), 1},
      {"mode 6 grazing: 0", with({{"inc_mode", I(6)}}), Vector(0, 0, 1), Vector(1, 0, 0), 0},
      {"mode 6 from behind: 0", with({{"inc_mode", I(6)}}), Vector(0, 0, -1), Vector(0, 0, -1), 0},
      {"mode 6, range 1, grazing: 0.5", with({{"inc_mode", I(6)}, {"range", I(1)}}), Vector(0, 0, 1), Vector(1, 0, 0),
       0.5f},
      {"mode 6, range 1, from behind: 0", with({{"inc_mode", I(6)}, {"range", I(1)}}), Vector(0, 0, -1),
       Vector(0, 0, -1), 0},
      {"mode 7: N.V", with({{"inc_mode", I(7)}, {"custom_vector", V(1, 2, 2)}}), n, d, clamped(nv)},
      {"mode 8: -(V.N)", with({{"inc_mode", I(8)}, {"custom_vector", V(-3, -6, -6)}}), n, d, clamped(nv)},
      {"mode 9 as 8", with({{"inc_mode", I(9)}, {"custom_vector", V(-1, -2, -2)}}), n, d, clamped(nv)},
      {"mode 10: V.D", with({{"inc_mode", I(10)}, {"custom_vector", V(-1, -2, -2)}}), n, d, clamped(-vd)},
      {"mode 11 as 10", with({{"inc_mode", I(11)}, {"custom_vector", V(-2, -4, -4)}}), n, d, clamped(-vd)},
      {"mode 12 as 1", with({{"inc_mode", I(12)}}), unit(-0.6f, 0.8f, 0), d, 0.6f},
      {"mode -1 as 1", with({{"inc_mode", I(-1)}}), unit(-0.6f, 0.8f, 0), d, 0.6f},
      {"a zero custom vector: 0", with({{"inc_mode", I(7)}}), n, d, 0},
      {"a zero custom vector, range 1: still 0", with({{"inc_mode", I(10)}, {"range", I(1)}}), n, d, 0},
      {"invert: 1 - the value", with({{"inc_mode", I(4)}, {"invert", I(1)}}), n, d, 1 - clamped(n.z)},
      {"bias 0.25 at 0.5: 0.25", {{"inc_mode", I(4)}, {"bias", F(0.25)}, {"gain", F(0.5)}}, Vector(0.8660254f, 0, 0.5f), d,
       0.25f},
      {"gain 0.8 at 0.5: 0.5", {{"inc_mode", I(4)}, {"bias", F(0.5)}, {"gain", F(0.8)}}, Vector(0.8660254f, 0, 0.5f), d,
       0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A rig for each case keeps the parameters and the logged warnings of one case out of the
    // next.
    PointRig rig;
    TextureRig::Texture& t = rig.make(xsiLibrary(), "TexSurfIncidence", c.params);
    rig.begin();
    auto* f = static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT));
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->getTexFloat(rig.point(c.n, c.d)), c.expected, 2e-6f);
    float lo = 0, hi = 0;
    f->getTexFloatBounds(lo, hi);
    // The reported bounds are -1 to 1 in each case, wider than the clamped results, and do not
    // depend on mode, range or invert.
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, 1.0f);
    // Bias and gain are given explicitly in each case and are small enough not to be clamped, so
    // nothing may be logged. The default of 100 does log, as the next test expects.
    EXPECT_TRUE(rig.log.warnings.empty());
  }
}

TEST(TexSurfIncidenceTest, GainIsSymmetricAndTheDefaultsAreClampedAndSmooth) {
  // Gain g turns 1 - x into 1 - gain(x) (bias 0.5 passes x on).
  for (float g : {0.1f, 0.3f, 0.7f, 0.95f}) {
    PointRig rig;
    TextureRig::Texture& t = rig.make(xsiLibrary(), "TexSurfIncidence", {{"inc_mode", I(4)}, {"bias", F(0.5)}, {"gain", F(g)}});
    rig.begin();
    auto* f = static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT));
    // Mode 4 reads N.z, so z is the incidence itself. The x component sqrt(1 - z * z) keeps the
    // normal at unit length, for example (0.8, 0, 0.6) for z = 0.6.
    auto at = [&](float z) { return f->getTexFloat(rig.point(Vector(std::sqrt(1 - z * z), 0, z), Vector(0, 0, -1))); };
    for (float x : {0.05f, 0.2f, 0.35f, 0.45f}) {
      SCOPED_TRACE(std::to_string(g) + " " + std::to_string(x));
      EXPECT_NEAR(at(1 - x), 1 - at(x), 1e-5f);
    }
  }
  PointRig rig;
  // Only the mode is set, so bias and gain stay at their default of 100 and reach the clamp. The
  // plugin name is set before begin() because the warning must quote it.
  TextureRig::Texture& t = rig.make(xsiLibrary(), "TexSurfIncidence", {{"inc_mode", I(4)}});
  t.plugin->setPluginName("incidence");
  rig.begin();
  rig.frame();
  // begin() accounts for one warning and the extra frame() for the second.
  ASSERT_EQ(rig.log.warnings.size(), 2u) << "once per frame";
  EXPECT_NE(rig.log.warnings[0].find("\"incidence\""), std::string::npos) << rig.log.warnings[0];
  EXPECT_NE(rig.log.warnings[0].find("0.999"), std::string::npos) << rig.log.warnings[0];
  auto* f = static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT));
  // Across f = 0.4975, where the raw defaults divide by zero: finite, rising, no jump.
  float previous = -1;
  for (int k = 0; k <= 200; k++) {
    // Runs from 0.48 to 0.52. The critical 0.4975 falls between k = 87 (0.4974) and k = 88
    // (0.4976), so neighbouring samples lie on both sides of it.
    const float z = 0.48f + 0.0002f * float(k);
    const float value = f->getTexFloat(rig.point(Vector(std::sqrt(1 - z * z), 0, z), Vector(0, 0, -1)));
    ASSERT_TRUE(std::isfinite(value)) << z;
    ASSERT_GE(value, 0.0f);
    ASSERT_LE(value, 1.0f);
    if (previous >= 0) {
      // The small slack lets rounding lower a value slightly; the next check limits each step
      // upwards to 0.01, which a jump would exceed.
      ASSERT_GE(value, previous - 1e-6f) << z;
      ASSERT_LT(value - previous, 0.01f) << z;
    }
    previous = value;
  }
}

TEST(TexXSIFalloffTest, HeadOnGrazingCurveBackFacesAndUnconnected) {
  const AColor w(0.9f, 0.6f, 0.3f, 1), b(0.1f, 0.2f, 0.4f, 0.5f);
  const Params colours = {{"white_color", colorValue(w)}, {"black_color", colorValue(b)},
                          {"facing_refl", F(0.5)}, {"perp_refl", F(2)}};
  auto with = [&](Params more) {
    Params p = colours;
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  // The expected colour for front weight o, using the fixed reflectivities 0.5 and 2 from the
  // parameters above. At o = 0.25 red is 0.9 * 0.5 * 0.25 + 0.1 * 2 * 0.75 = 0.2625. Alpha is
  // blended in the same way and gives 0.875.
  auto blend = [&](float o) {
    return AColor(w.color.r * 0.5f * o + b.color.r * 2 * (1 - o), w.color.g * 0.5f * o + b.color.g * 2 * (1 - o),
                  w.color.b * 0.5f * o + b.color.b * 2 * (1 - o), w.alpha * 0.5f * o + b.alpha * 2 * (1 - o));
  };
  // slant meets up at a dot product of -0.5 and down at +0.5. Both cases expect 0.5 squared =
  // 0.25, so the sign of the dot product must be dropped before the curve is applied. With curve 0
  // even a zero cosine must give 1.
  const Vector up(0, 0, 1), down(0, 0, -1), across(1, 0, 0), slant = unit(0.866025f, 0, -0.5f);
  struct Case {
    const char* label;
    Params params;
    Vector n, d;
    AColor expected;
  };
  const Case cases[] = {
      {"head-on: W facing_refl", with({{"curve_falloff", F(3)}}), up, down, blend(1)},
      {"grazing: B perp_refl", with({{"curve_falloff", F(0.5)}}), up, across, blend(0)},
      {"c = 0.5, curve 2: o = 0.25", with({{"curve_falloff", F(2)}}), up, slant, blend(0.25f)},
      {"from behind: as from the front", with({{"curve_falloff", F(2)}}), down, slant, blend(0.25f)},
      {"curve 0: the front colour even grazing", with({{"curve_falloff", F(0)}}), up, across, blend(1)},
      {"unconnected, head-on: white", {}, up, down, AColor(1, 1, 1, 1)},
      {"unconnected, grazing: transparent black", {}, up, across, AColor(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PointRig rig;
    TextureRig::Texture& t = rig.make(xsiLibrary(), "TexXSIFalloff", c.params);
    rig.begin();
    TextureInterface* tex = t.color();
    ASSERT_NE(tex, nullptr);
    expectColor(tex->getTexColor(rig.point(c.n, c.d)), c.expected, 1e-5f);
    // The texture adds no bump at these points; only the x component is checked.
    EXPECT_EQ(tex->getTexBump(rig.point(c.n, c.d)).x, 0.0f);
  }
  PointRig rig;
  TextureRig::Texture& t = rig.make(xsiLibrary(), "TexXSIFalloff");
  rig.begin();
  AColor lo, hi;
  t.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 1));
  expectColor(hi, AColor(1, 1, 1, 1));
}

}  // namespace
