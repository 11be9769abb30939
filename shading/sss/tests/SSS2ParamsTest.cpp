// Stage 1 (the Fresnel terms, the single-scattering weight, the
// inverse-albedo table) and stage 2 (the dipole coefficients, the pre-pass
// blur) of the SSS2 scattering parameters, with the values a scene can hold
// that have no scattering.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "shading/sss/SSS2Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TUtils;

namespace {

// R(a) of the table's search in double precision, without single scattering.
double reflectanceDouble(double a, double boundary) {
  // R climbs from 0 at a = 0 to 1 at a = 1, where s is 0. For a = 0.97259 and a boundary of
  // 2.6026, s is 0.287, the halved bracket 0.685 and exp(-s) 0.751, so R = 0.685 * 0.751 * 0.97259
  // = 0.50. An a above 1 would make s NaN.
  const double s = std::sqrt(3 * (1 - a));
  return (std::exp(-4.0 / 3.0 * boundary * s) + 1) * 0.5 * std::exp(-s) * a;
}

// The inputs are set before update(), which derives the Fresnel terms, the single-scattering
// weight and the table from them; changing a field afterwards needs another update().
SSS2Params updated(float ior, float g, int single) {
  SSS2Params p;
  p.ior = ior;
  p.phase_function = g;
  p.single_scatter = single;
  p.update(nullptr, "skin");
  return p;
}

TEST(SSS2ParamsTest, StageOneValues) {
  struct Case {
    const char* label;
    float ior;
    int single;
    // The expected a is (1 + fdr) / (1 - fdr), for instance 1.44485 / 0.55515 = 2.6026; h is half
    // the expected single-scattering weight.
    float fdr, a, h;
    // Entry -1 leaves the table unchecked. A tolerance of 0 asks for the exact float, as for entry
    // 0, which is 2^-14 and not 0.
    int entry;
    float value, tolerance;
  } cases[] = {
      {"eta 1", 1.0f, 0, 0.0017f, 1.0034f, 0.073856026f, -1, 0, 0},
      {"eta 1.3, entry 0", 1.3f, 0, 0.44485f, 2.6026f, 0.064982f, 0, 6.103515625e-5f, 0},
      {"eta 1.3, entry 64", 1.3f, 0, 0.44485f, 2.6026f, 0.064982f, 64, 0.97259f, 1e-5f},
      {"eta 1.3, entry 128", 1.3f, 0, 0.44485f, 2.6026f, 0.064982f, 128, 1.0f, 0},
      {"eta 1.3, single scattering, entry 128", 1.3f, 1, 0.44485f, 2.6026f, 0.064982f, 128, 0.99910f, 1e-5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SSS2Params p = updated(c.ior, 0, c.single);
    EXPECT_NEAR(p.fdr, c.fdr, 1e-5f);
    // Looser than for fdr because a magnifies its error: at fdr 0.44485 a change of 1e-5 moves a
    // by about 6.5e-5.
    EXPECT_NEAR(p.boundary_a, c.a, 1e-4f);
    EXPECT_NEAR(p.single_scatter_weight, 2 * c.h, 2e-6f);
    if (c.entry < 0) continue;
    for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(p.inverse_albedo[c.entry][ch], c.value, c.tolerance) << ch;
  }
}

TEST(SSS2ParamsTest, EveryEntryReachesItsReflectance) {
  const SSS2Params p = updated(1.3f, 0, 0);
  for (int j = 0; j <= inverseAlbedoSteps; j++) {
    SCOPED_TRACE(j);
    // Entry j holds the albedo whose reflectance is j / 128. Entry 0 passes although it isn't 0:
    // its R is about 5e-6, within the 1e-5 allowed.
    const double target = j / 128.0, a = p.inverse_albedo[j][0];
    const double r = reflectanceDouble(a, p.boundary_a);
    if (std::fabs(r - target) <= 1e-5) continue;
    // Near 1 one float step of the albedo moves R by more: its neighbours bracket the target.
    const double below = reflectanceDouble(std::nextafter(float(a), 0.0f), p.boundary_a);
    // The float just below 1 is 1 - 6e-8, which gives s = 4.2e-4 and R = 0.9988, so a single step
    // there skips 0.0012 of reflectance. An albedo of exactly 1 has R = 1 and has already left
    // through the continue, so its upper neighbour, with a NaN root, isn't evaluated.
    const double above = reflectanceDouble(std::nextafter(float(a), 2.0f), p.boundary_a);
    EXPECT_LE(std::min(below, above), target + 1e-5);
    EXPECT_GE(std::max(below, above), target - 1e-5);
    // Keeps the bracketing test from excusing a poor search result in the lower part of the table,
    // where floats are fine enough to meet 1e-5.
    EXPECT_GT(j, 100) << "only near the white end";
  }
}

TEST(SSS2ParamsTest, ValuesWithoutScatteringAreReplacedWithAMessage) {
  struct Case {
    const char* label;
    float ior, g, distance;
    float wantIor, wantG, wantDistance;
    const char* says;
  } cases[] = {
      {"index of refraction 0", 0.0f, 0, 1, 1.0f, 0, 1, "index of refraction 0"},
      {"negative index of refraction", -2.0f, 0, 1, 1.0f, 0, 1, "index of refraction -2"},
      {"NaN index of refraction", std::nanf(""), 0, 1, 1.0f, 0, 1, "index of refraction nan"},
      {"phase function 1", 1.3f, 1.0f, 1, 1.3f, 0.999f, 1, "phase function 1"},
      {"NaN phase function", 1.3f, std::nanf(""), 1, 1.3f, 0, 1, "phase function nan"},
      {"infinite scatter distance", 1.3f, 0, std::numeric_limits<float>::infinity(), 1.3f, 0, 0, "scatter distance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SSS2Params p;
    p.ior = c.ior;
    p.phase_function = c.g;
    p.scatter_distance = Vector(c.distance, c.distance, c.distance);
    // Single scattering changes the table, so it is turned on to carry the replaced values into
    // that part of the search too.
    p.single_scatter = singleScatterSimple;
    RecordingProgress log;
    p.update(&log, "skin");
    // NaN equals nothing, itself included, so these exact comparisons also fail if a NaN input is
    // left in place.
    EXPECT_EQ(p.ior, c.wantIor);
    EXPECT_EQ(p.phase_function, c.wantG);
    EXPECT_EQ(p.scatter_distance.x, c.wantDistance);
    const auto lines = log.entries();
    // At least one message, since the first one is what gets checked: it must name the material
    // and the rejected value.
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("skin: "), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find(c.says), std::string::npos) << lines[0].text;
    for (int j = 0; j <= inverseAlbedoSteps; j++)
      for (int ch = 0; ch < 3; ch++) ASSERT_TRUE(std::isfinite(p.inverse_albedo[j][ch])) << j;
    EXPECT_TRUE(std::isfinite(p.fdr) && std::isfinite(p.boundary_a) && std::isfinite(p.single_scatter_weight));
  }
}

// The coefficients are listed by hand, so a new one is checked only once it is added here.
bool finiteDipole(const SSS2Dipole& d) {
  for (const Color* c : {&d.sigmaTr, &d.alphaPrime, &d.sigmaTPrime, &d.sigmaSPrime, &d.sigmaA, &d.sigmaT, &d.alpha,
                         &d.halfSigmaS, &d.d, &d.zr, &d.zv, &d.r, &d.blur})
    if (!std::isfinite(c->r) || !std::isfinite(c->g) || !std::isfinite(c->b)) return false;
  return true;
}

TEST(SSS2ParamsTest, StageTwo) {
  const SSS2Params p = updated(1.3f, 0, 0);
  // A mean free path of 2 cm at 1 cm a unit, no blur: sigma_tr 0.5 and the table's albedo.
  const SSS2Dipole d = p.computeDipole(Color(0.5f), Color(2.0f), 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(d.sigmaTr.r, 0.5f);
  // A target of 0.5 is 64 / 128, so it falls exactly on entry 64.
  EXPECT_FLOAT_EQ(d.alphaPrime.r, p.inverse_albedo[64][0]);
  EXPECT_NEAR(d.r.r, 0.5f, 2e-5f) << "the reflectance the table reaches";
  // From sigma_tr 0.5 and an albedo of 0.97259, sigma_t' is 0.5 / 0.287 = 1.74. Then d = 1 / (3 *
  // 1.74) = 0.191, zr = 0.574 and zv = 0.191 * 4 * 2.6026 + 0.574 = 2.56.
  const float sigmaTP = 0.5f / std::sqrt(3 * (1 - d.alphaPrime.r));
  EXPECT_FLOAT_EQ(d.sigmaTPrime.r, sigmaTP);
  EXPECT_FLOAT_EQ(d.d.r, 1 / (3 * sigmaTP));
  EXPECT_FLOAT_EQ(d.zr.r, 3 * d.d.r);
  EXPECT_FLOAT_EQ(d.zv.r, d.d.r * 4 * p.boundary_a + 3 * d.d.r);
  EXPECT_EQ(d.blur.r, 1.0f);

  struct Case {
    const char* label;
    Color rd, mfp;
    float unit, footprint;
    // False only skips the albedo check; the coefficients must be finite either way. The white
    // target is such a case: its albedo of 1 makes sqrt(3 * (1 - albedo)) zero, a divisor in
    // sigma_t'.
    bool black;  // every coefficient 0
  } cases[] = {
      {"all-zero mean free path", Color(0.5f), Color(0.0f), 1.0f, 0.0f, false},
      {"white target", Color(1.0f), Color(1.0f), 1.0f, 0.0f, false},
      {"black target", Color(0.0f), Color(1.0f), 1.0f, 0.0f, false},
      {"NaN colour", Color(std::nanf(""), 0.5f, 0.5f), Color(1.0f), 1.0f, 0.0f, true},
      {"infinite path", Color(0.5f), Color(std::numeric_limits<float>::infinity()), 1.0f, 0.0f, true},
      {"unit 0", Color(0.5f), Color(1.0f), 0.0f, 0.0f, true},
      {"NaN footprint", Color(0.5f), Color(1.0f), 1.0f, std::nanf(""), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SSS2Dipole e = p.computeDipole(c.rd, c.mfp, c.unit, c.footprint);
    EXPECT_TRUE(finiteDipole(e));
    if (c.black) {
      EXPECT_EQ(e.alphaPrime, Color(0.0f));
    }
    // A path of 0 would make sigma_tr = 1 / 0; the expected result is 0 for it and for the lengths
    // derived from it.
    if (c.mfp == Color(0.0f)) {
      EXPECT_EQ(e.sigmaTr, Color(0.0f));
      EXPECT_EQ(e.d, Color(0.0f));
      EXPECT_EQ(e.zr, Color(0.0f));
      EXPECT_EQ(e.zv, Color(0.0f));
    }
  }
}

TEST(SSS2ParamsTest, PrepassBlur) {
  SSS2Params p = updated(1.3f, 0, 0);
  p.prepass_blur = 1;
  TeskContext rc;
  rc.rayresult.distance = 2;
  // Over the hit distance of 2 these differentials span 0.02 and 0.04, and the larger one counts.
  rc.rayDirDx = Vector(0.01f, 0, 0);
  rc.rayDirDy = Vector(0, 0.02f, 0);
  // Rate -1: 2 * 1 * 2 = four times the larger footprint vector (0.04).
  const float f = p.blurFootprint(rc, -1);
  EXPECT_FLOAT_EQ(f, 4 * 0.04f);
  // The smallest path half the footprint: every path doubles, blur factor 0.5.
  const SSS2Dipole d = p.computeDipole(Color(0.5f), Color(f / 2, f, 2 * f), 1.0f, f);
  EXPECT_FLOAT_EQ(d.blur.r, 0.5f);
  // With f = 0.16 the paths 0.08, 0.16 and 0.32 become 0.16, 0.32 and 0.64. One factor for the
  // three channels keeps their 1 : 2 : 4 ratio, and with it the colour of the falloff.
  EXPECT_FLOAT_EQ(d.sigmaTr.r, 1 / f);
  EXPECT_FLOAT_EQ(d.sigmaTr.g, 1 / (2 * f));
  EXPECT_FLOAT_EQ(d.sigmaTr.b, 1 / (4 * f));
  // Paths above the footprint: no blur.
  EXPECT_EQ(p.computeDipole(Color(0.5f), Color(2 * f), 1.0f, f).blur.r, 1.0f);
}

}  // namespace

TEST(SSS2ParamsTest, RendererUnitFactor) {
  struct Case {
    const char* label;
    bool record;
    double metres;
    // The factor is centimetres per unit over the scale: 1 m at scale 4 gives 100 / 4 = 25.
    // Without a units record a unit counts as a metre, so the last case gives 100 / 2 = 50, where
    // its stored 0.01 would have given 0.5.
    float scale, want;
  } cases[] = {
      {"centimetres, scale 1", true, 0.01, 1, 1},
      {"metres, scale 4", true, 1, 4, 25},
      {"scale at the smallest divides nothing", true, 1, 1e-5f, 100},
      {"no units record", false, 0.01, 2, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskRenderer renderer;
    TeskSequenceData& s = renderer.getSequenceData();
    s.unitsInfo.metersScale = c.metres;
    if (!c.record) s.removeInterface(&s.unitsInfo);
    EXPECT_FLOAT_EQ(sssRendererUnitFactor(&renderer, c.scale), c.want);
    // Put back so that the renderer's data has its record again before it is destroyed at the end
    // of the turn.
    if (!c.record) s.addInterface(&s.unitsInfo, 0);
  }
  // A null renderer gives the same 100 as one without a units record at scale 1.
  EXPECT_FLOAT_EQ(sssRendererUnitFactor(nullptr, 1), 100);
}
