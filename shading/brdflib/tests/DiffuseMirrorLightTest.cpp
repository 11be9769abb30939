/*
 * Checks the diffuse, mirror and light BSDFs and the GLSL fall-backs against values worked out by
 * hand or from a formula. A ShadingTestContext plays the renderer: a test sets its ray, normals
 * and lighting, hands it to the shader, and reads the answer from the return value, from
 * mtlresult, from the child context, or from a log of channel writes. Many calls also overwrite
 * the light colours passed by reference, so those are checked next to the answer and refilled
 * before reuse. The diffuse tests need initHit, setRoughness and getBRDF to run before eval or
 * getNewContext, and a child has to come from getNewContext before setupContext can aim it.
 */
#include "framework/base/MathConstants.h"
#include "shading/brdflib/DiffuseBRDF.h"
#include "shading/brdflib/GLSLBRDFFallbacks.h"
#include "shading/brdflib/LightBSDF.h"
#include "shading/brdflib/MirrorBRDF.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace TUtils {
namespace {


// The tolerance is absolute, not relative. Callers whose expected value goes through trigonometry
// pass a wider one than the default 1e-6.
void expectColor(const Color& c, const Color& e, const char* what, float tol = 1e-6f) {
  EXPECT_NEAR(c.r, e.r, tol) << what;
  EXPECT_NEAR(c.g, e.g, tol) << what;
  EXPECT_NEAR(c.b, e.b, tol) << what;
}

// Writes in call order: (operation 1 or 2, channel, colour).
struct ChannelLog : RenderChannelWriter {
  struct Entry {
    int op, channel;
    Color value;
  };
  // One list takes both kinds of write, so a test can check the order between them as well as
  // within them.
  std::vector<Entry> entries;
  void writeChannel(int ch, const Color& v) override { entries.push_back({1, ch, v}); }
  void writeChannelExtra(int ch, const Color& v) override { entries.push_back({2, ch, v}); }
};

// Unit vector at angle theta from +z and azimuth phi from +x. A theta above pi/2, such as 2.0,
// points below a surface whose normal is +z.
Vector spherical(float theta, float phi) {
  return Vector(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

// Returns a Lambert surface that is ready for eval on the front side. The pointer that getBRDF
// answers is dropped because the object is returned by value; the call is made for the evaluation
// normal it stores. Tests that want roughness must set it afterwards, since this sets it to 0.
MyDiffuseBRDF makeDiffuse(const ShadingTestContext& rc) {
  MyDiffuseBRDF d;
  d.diffuseColor = Color(0.8f, 0.5f, 0.2f);
  d.transparency = Color(0.0f);
  d.initHit(rc);
  d.setRoughness(0);
  d.getBRDF(bsdfSideFront);
  return d;
}

// --- The side rule, the same for the three classes ---

TEST(BSDFSideRuleTest, EachClassAnswersTheSidesOfTheRule) {
  struct Case {
    int sideSelect, backSide;
    BSDFSide side;
    bool answered;
  };
  // With sideSelect 0 the front is answered whatever backSide says. With sideSelect 1 the answer
  // follows backSide: the front is answered at 0 and refused at 1, and side 2 is the other way
  // round.
  const Case cases[] = {
      {0, 0, bsdfSideFront, true},  {0, 0, bsdfSideBack, false}, {0, 1, BSDFSide(2), true},
      {0, 1, bsdfSideFront, true},  {1, 0, bsdfSideFront, true}, {1, 1, bsdfSideFront, false},
      {1, 0, BSDFSide(2), false},   {1, 1, BSDFSide(2), true},   {1, 1, bsdfSideBack, true},
  };
  for (const Case& c : cases) {
    MyDiffuseBRDF d;
    MirrorBRDF m;
    LightBSDF l;
    // The three objects get the same state in every round, so a failure in one of the checks below
    // names the class that departs from the shared rule.
    d.sideSelect = m.sideSelect = l.sideSelect = c.sideSelect;
    d.backSide = m.backSide = l.backSide = c.backSide;
    const char* what = "sideSelect/backSide/side";
    EXPECT_EQ(d.getBRDF(c.side) != nullptr, c.answered) << what << c.sideSelect << c.backSide << c.side;
    EXPECT_EQ(m.getBRDF(c.side) != nullptr, c.answered) << what << c.sideSelect << c.backSide << c.side;
    EXPECT_EQ(l.getBRDF(c.side) != nullptr, c.answered) << what << c.sideSelect << c.backSide << c.side;
  }
}

TEST(DiffuseBRDFTest, GetBRDFChoosesTheEvaluationNormal) {
  ShadingTestContext rc;
  // Must be set before initHit, which reads the flag while it stores the normal.
  rc.rayresult.normalFlipped = 1;
  MyDiffuseBRDF d;
  d.initHit(rc);
  EXPECT_EQ(d.storedNormal, Vector(0, 0, -1)) << "flipped normals are reversed at creation";
  // With both set to 1 the evaluation normal is the stored normal reversed, here (0, 0, -1) turned
  // back to (0, 0, 1). With sideSelect 0 further down, the stored normal is used as it is.
  d.sideSelect = 1;
  d.backSide = 1;
  ASSERT_EQ(d.getBRDF(bsdfSideBack), &d);
  EXPECT_EQ(d.evaluationNormal, Vector(0, 0, 1));
  d.sideSelect = 0;
  d.getBRDF(BSDFSide(2));
  EXPECT_EQ(d.evaluationNormal, Vector(0, 0, -1));
}

// --- MyDiffuseBRDF ---

TEST(DiffuseBRDFTest, RoughnessSetsTheOrenNayarCoefficients) {
  MyDiffuseBRDF d;
  d.setRoughness(0.5f);
  EXPECT_EQ(d.roughness, 1);
  // For sigma 0.5 the square is 0.25, so A = 1 - 0.125 / 0.58, about 0.7845, and B = 0.1125 /
  // 0.34, about 0.3309.
  EXPECT_NEAR(d.orenNayarA, 1 - 0.5 * 0.25 / 0.58, 1e-6);
  EXPECT_NEAR(d.orenNayarB, 0.45 * 0.25 / 0.34, 1e-6);
  // Zero and negative sigma must both give plain Lambert, A = 1 and B = 0, with the roughness
  // switch off.
  for (float sigma : {0.0f, -1.0f}) {
    d.setRoughness(sigma);
    EXPECT_EQ(d.roughness, 0);
    EXPECT_EQ(d.orenNayarA, 1);
    EXPECT_EQ(d.orenNayarB, 0);
  }
}

TEST(DiffuseBRDFTest, LightMultGivesTheDiffuseShareAndPassesTheTransparency) {
  MyDiffuseBRDF d;
  d.diffuseColor = Color(0.5f, 0.25f, 1);
  d.transparency = Color(0.1f, 0.2f, 0.3f);
  Color c(2, 2, 2);
  // The argument is both input and output. The answer is the incoming light times the diffuse
  // colour (2 * 0.5 = 1 in red), while c is overwritten with the light times the transparency (2 *
  // 0.1 = 0.2 in red).
  expectColor(d.getLightMult(c), Color(1, 0.5f, 2), "answer");
  expectColor(c, Color(0.2f, 0.4f, 0.6f), "passed on");
}

TEST(DiffuseBRDFTest, EvalIsLambertAndWeighsAgainstItsOwnSampling) {
  ShadingTestContext rc;
  MyDiffuseBRDF d = makeDiffuse(rc);
  const Color light(2, 1, 4);
  for (float theta : {0.0f, 0.4f, 1.0f, 1.5f}) {
    const Vector L = spherical(theta, 0.3f);
    const float c = std::cos(theta);
    // eval overwrites both light colours with what passes through, so fresh copies are needed for
    // each call.
    Color lc = light, orig = light;
    d.powerHeuristic = 0;
    // The expected value is colour times light times cosine, with no division by pi. A sampler or
    // light that works with this eval has to use the same convention.
    expectColor(d.eval(rc, L, lc, orig, 0.7f, evalFlagDiffuse), d.diffuseColor * light * c, "Lambert", 1e-5f);
    expectColor(lc, Color(0.0f), "a black transparency passes no light below");
    expectColor(orig, Color(0.0f), "nor of the second light colour");
    // The light sample's MIS weight p / (p + t^2), t the BSDF's sampling
    // probability 2 cos and p the squared light probability.
    for (float probLight : {0.5f, 2.0f, 10.0f}) {
      Color a = light, b = light;
      d.powerHeuristic = 1;
      // At theta 0 and a light probability of 2, p = 4 and t = 2, so the weight is 4 / (4 + 4) =
      // 0.5 and half of the Lambert value remains.
      const float p = probLight * probLight, t = 2 * c;
      expectColor(d.eval(rc, L, a, b, probLight, evalFlagDiffuse), d.diffuseColor * light * (c * p / (t * t + p)),
                  "power heuristic", 1e-5f);
    }
  }
  // Extreme light probabilities keep a finite weight: a light only it can
  // sample takes the whole weight, a zero probability from below none.
  struct Extreme {
    // The weight here already includes the cosine, so it is the whole factor on colour times
    // light.
    float theta, probLight, weight;
  };
  // The square of 1e18 still fits a float, but that of 1e30 does not, so the second row needs a
  // weight that survives the overflow. The rows with probability 0 must give exactly no light; a
  // NaN from a zero divided by zero would fail the comparison too.
  for (const Extreme& e : {Extreme{0.5f, 1e18f, std::cos(0.5f)}, Extreme{0.5f, 1e30f, std::cos(0.5f)},
                           Extreme{2.0f, 0.0f, 0.0f}, Extreme{0.5f, 0.0f, 0.0f}}) {
    Color a = light, b = light;
    d.powerHeuristic = 1;
    expectColor(d.eval(rc, spherical(e.theta, 0), a, b, e.probLight, evalFlagDiffuse), d.diffuseColor * light * e.weight,
                "extreme light probability", 1e-5f);
  }
  // From 1e17 up (and at infinity) the weighted sample is the unweighted
  // one bit for bit: the renderer's images rely on it for directions only
  // the light samples.
  for (float theta : {0.0f, 0.3f, 1.0f, 1.5f, 1.5707f})
    for (float probLight : {1e17f, 1e18f, 3e25f, std::numeric_limits<float>::infinity()}) {
      SCOPED_TRACE(testing::Message() << "theta " << theta << ", light probability " << probLight);
      Color a = light, b = light, c = light, e = light;
      d.powerHeuristic = 0;
      const Color plain = d.eval(rc, spherical(theta, 0.2f), a, b, probLight, evalFlagDiffuse);
      d.powerHeuristic = 1;
      const Color weighted = d.eval(rc, spherical(theta, 0.2f), c, e, probLight, evalFlagDiffuse);
      // Exact equality is intended. A tolerance would hide a last-bit difference, which is what
      // this loop is for.
      EXPECT_EQ(weighted.r, plain.r);
      EXPECT_EQ(weighted.g, plain.g);
      EXPECT_EQ(weighted.b, plain.b);
    }
  Color lc = light, orig = light;
  d.powerHeuristic = 0;
  expectColor(d.eval(rc, spherical(2.0f, 0), lc, orig, 1, evalFlagDiffuse), Color(0.0f), "light from below");
  d.transparency = Color(0.5f);
  // Both colours were set to black by the call before, so they are refilled to show that the
  // transparency is applied even when the diffuse part is switched off.
  lc = orig = light;
  expectColor(d.eval(rc, Vector(0, 0, 1), lc, orig, 1, evalFlagSpecular), Color(0.0f), "no diffuse flag");
  expectColor(lc, light * 0.5f, "still passes the transparency");
  expectColor(orig, light * 0.5f, "second colour too");
}

TEST(DiffuseBRDFTest, OrenNayarEvalMatchesTheFormula) {
  struct Case {
    float thetaI, phiI, thetaR, phiR, sigma;
  };
  const Case cases[] = {
      {0.3f, 0.0f, 0.6f, 0.0f, 0.3f},  {1.0f, 0.5f, 0.2f, 2.0f, 0.5f},   {0.7f, 1.0f, 1.2f, 1.3f, 1.0f},
      {1.3f, 0.0f, 1.3f, pi, 0.8f},    {0.0f, 0.0f, 0.9f, 0.4f, 0.6f},    {0.5f, 2.5f, 0.5f, 2.5f, 0.2f},
  };
  for (const Case& k : cases) {
    ShadingTestContext rc;
    // The view ray runs towards the surface, so the direction back to the viewer is negated to get
    // it.
    rc.lookAlong(-spherical(k.thetaR, k.phiR));
    MyDiffuseBRDF d = makeDiffuse(rc);
    // Overrides the zero roughness from makeDiffuse. Left out, the test would compare Lambert with
    // the Oren-Nayar formula.
    d.setRoughness(k.sigma);
    const double s = double(k.sigma) * k.sigma;
    const double A = 1 - 0.5 * s / (s + 0.33), B = 0.45 * s / (s + 0.09);
    // The formula takes the sine of the larger angle and the tangent of the smaller one.
    const double alpha = std::max(k.thetaI, k.thetaR), beta = std::min(k.thetaI, k.thetaR);
    // A direction along the normal has no azimuth. The smaller angle is then 0 and its tangent
    // removes the whole term, so the 1.0 used here has no effect on the result.
    const double azimuth = (k.thetaI == 0 || k.thetaR == 0) ? 1.0 : std::cos(double(k.phiI) - k.phiR);
    // For the first row s = 0.09, A is about 0.8929 and B = 0.225. The bracket comes to about
    // 0.9322 and the factor to about 0.8905. In the fourth row the azimuths differ by pi, the
    // cosine is -1, and the clamp leaves A alone.
    const double factor = std::cos(k.thetaI) * (A + B * std::max(0.0, azimuth) * std::sin(alpha) * std::tan(beta));
    Color light(1.0f), orig(1.0f);
    const Color got = d.eval(rc, spherical(k.thetaI, k.phiI), light, orig, 1, evalFlagDiffuse);
    expectColor(got, d.diffuseColor * float(factor), "Oren-Nayar", 2e-5f);
  }
}

TEST(DiffuseBRDFTest, TraceForwardShadesTheDiffuseLighting) {
  ShadingTestContext rc;
  rc.diffuseLighting = Color(0.5f, 1, 2);
  MyDiffuseBRDF d = makeDiffuse(rc);
  d.transparency = Color(0.25f, 0.5f, 1.5f);
  d.traceForward(rc, 1);
  // Colour times lighting per channel: 0.8 * 0.5, 0.5 * 1 and 0.2 * 2. The transparency does not
  // scale it.
  expectColor(rc.mtlresult.color, Color(0.4f, 0.5f, 0.4f), "colour");
  expectColor(rc.mtlresult.transparency, d.transparency, "transparency");
  // Alpha is 1 minus the transparency per channel. A transparency of 1.5 would give -0.5 in blue,
  // so the result is held at 0.
  expectColor(rc.mtlresult.alpha, Color(0.75f, 0.5f, 0), "alpha clamped at 0");
  expectColor(rc.mtlresult.alphaTransparency, d.transparency, "alpha-transparency");
  d.traceForward(rc, 0);
  expectColor(rc.mtlresult.color, Color(0.0f), "no diffuse pass");
}

TEST(DiffuseBRDFTest, NewContextOnlyForTheDiffusePassOnTheFront) {
  ShadingTestContext rc;
  // Non-zero values in the parent make it visible below that the child starts at the hit point and
  // carries no ray differentials.
  rc.rayDirDx = Vector(1, 2, 3);
  rc.rayresult.hitPoint = TracePoint(1, 2, 3);
  MyDiffuseBRDF d = makeDiffuse(rc);
  int stream = 5;
  // A refused pass must also leave the stream number alone, which the check for 5 confirms.
  EXPECT_EQ(d.getNewContext(rc, stream, 0), nullptr);
  EXPECT_EQ(d.getNewContext(rc, stream, 2), nullptr);
  EXPECT_EQ(stream, 5);
  TeskContext* child = d.getNewContext(rc, stream, 1);
  ASSERT_NE(child, nullptr);
  // The literal does not fit a signed int, so it is written as unsigned and converted, which gives
  // a negative number.
  EXPECT_EQ(stream, int(0x894032ACu));
  EXPECT_EQ(child->rayType, rayKindGlossy);
  EXPECT_EQ(child->rayFlags, rayFlagSeesEnvironment | rayFlagGI);
  // The cast holds because the test context spawns children of its own type, which record the
  // filter and normal they were made with.
  auto* spawned = static_cast<ShadingTestContext*>(child);
  expectColor(spawned->spawnFilter, d.diffuseColor, "filter");
  EXPECT_EQ(spawned->spawnNormal, Vector(0, 0, 1));
  EXPECT_EQ(child->rayDirDx, Vector());
  EXPECT_EQ(child->rayDirDy, Vector());
  EXPECT_EQ(child->rayMin, 0);
  EXPECT_EQ(child->rayMax, 1e18);
  EXPECT_EQ(child->rayOrigin.x, 1);
  EXPECT_EQ(child->rayOrigin.z, 3);
  // The sampling frame must be orthogonal with w along the normal. setupContext relies on it to
  // turn a local direction into a unit ray direction.
  EXPECT_NEAR(dotf(d.uAxis, d.vAxis), 0, 1e-6);
  EXPECT_NEAR(dotf(d.uAxis, d.wAxis), 0, 1e-6);
  EXPECT_EQ(d.wAxis, Vector(0, 0, 1));

  // The shader was set up for a view from the front and only the context changes here, so
  // getNewContext has to judge the side from the context at the time of the call.
  rc.lookAlong(Vector(0, 0, 1));  // from the back
  EXPECT_EQ(d.getNewContext(rc, stream, 1), nullptr);
}

TEST(DiffuseBRDFTest, SetupContextRejectsDirectionsBelowTheGeometricSurface) {
  ShadingTestContext rc;
  MyDiffuseBRDF d = makeDiffuse(rc);
  // Left unset because pass 1 of the diffuse shader writes it.
  int stream;
  TeskContext* child = d.getNewContext(rc, stream, 1);
  ASSERT_NE(child, nullptr);
  // u = 0: a direction in the tangent plane with probability 0, still traced.
  EXPECT_EQ(d.setupContext(rc, *child, 0.0f, 0), 1);
  // The stored probability is twice the cosine, and the cosine is the root of u, so u = 0 gives 0.
  EXPECT_EQ(child->sampleProbability, 0);
  EXPECT_NEAR(child->rayDir.z, 0, 1e-7);
  EXPECT_NEAR(child->rayDir.length(), 1, 1e-6);

  // A geometric normal tilted away from the shading normal leaves part of
  // the lobe below the surface.
  rc.rayresult.gnormal = normalize(Vector(1, 0, 0.2f));
  int rejected = 0;
  for (int i = 0; i < 200; i++) {
    // No unit direction can equal (9, 9, 9), so any write to the child's direction shows up.
    const Vector before(9, 9, 9);
    child->rayDir = before;
    // u runs from 0 to 0.995, from the horizon up to nearly the pole, so the loop sweeps the lobe
    // evenly in squared cosine.
    const float w = d.setupContext(rc, *child, float(i) / 200, 0);
    if (w == 0) {
      rejected++;
      EXPECT_EQ(child->rayDir, before) << "a rejected sample leaves the child alone";
      EXPECT_GT(child->sampleProbability, -1e-6f) << "the probability is stored before the test";
    } else {
      EXPECT_GE(dotd(child->rayDir, rc.rayresult.gnormal), 0);
    }
  }
  // Both outcomes must have occurred; otherwise one branch of the loop would have checked nothing.
  EXPECT_GT(rejected, 0);
  EXPECT_LT(rejected, 200);
}

// A white-furnace style check of the sampling: the directions are spread as
// cos(theta) (cos^2 uniform, azimuth uniform), the stored probability is 2
// cos(theta), and eval over that probability is the same for every sample.
TEST(DiffuseBRDFTest, SamplingIsCosineWeightedAndMatchesEval) {
  ShadingTestContext rc(7);
  MyDiffuseBRDF d = makeDiffuse(rc);
  int stream;
  TeskContext* child = d.getNewContext(rc, stream, 1);
  ASSERT_NE(child, nullptr);
  // A fixed seed repeats the same values of u in each run, so the statistical limits below do not
  // pass or fail by luck.
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  constexpr int n = 40000, bins = 10, phiBins = 8;
  std::vector<int> cosBins(bins), azimuthBins(phiBins);
  double meanCos = 0;
  for (int i = 0; i < n; i++) {
    ASSERT_EQ(d.setupContext(rc, *child, uniform(random), 0), 1);
    const Vector dir = child->rayDir;
    ASSERT_NEAR(dir.length(), 1, 1e-5);
    ASSERT_GE(dir.z, 0);
    EXPECT_NEAR(child->sampleProbability, 2 * dir.z, 1e-5);
    meanCos += dir.z;
    // The squared cosine should be uniform, so each of the 10 bins expects 4000 samples. A
    // direction straight up gives index 10, which the minimum moves into the last bin.
    cosBins[std::min(bins - 1, int(dir.z * dir.z * bins))]++;
    // atan2 answers from -pi to pi; the shift makes it 0 to 2 pi. The upper end would land in bin
    // 8, hence the minimum again.
    const float phi = std::atan2(dir.y, dir.x) + pi;
    azimuthBins[std::min(phiBins - 1, int(phi / (2 * pi) * phiBins))]++;
    // Near the horizon both eval and the probability approach 0, and their quotient would magnify
    // rounding errors.
    if (dir.z > 0.05f) {
      Color light(1.0f), orig(1.0f);
      const Color f = d.eval(rc, dir, light, orig, 1, evalFlagDiffuse);
      // The cosine cancels: 0.8 cos / (2 cos) = 0.4 for any direction. A constant quotient means
      // that the sampling adds no noise of its own.
      ASSERT_NEAR(f.r / child->sampleProbability, d.diffuseColor.r * 0.5f, 1e-4);
    }
  }
  // The cosine is the root of a uniform value, and the mean of that root is 2/3.
  EXPECT_NEAR(meanCos / n, 2.0 / 3.0, 0.01);
  // One degree of freedom is lost against the number of bins because the counts must add up to n.
  auto chiSquare = [](const std::vector<int>& counts, double expected) {
    double x = 0;
    for (int c : counts) x += (c - expected) * (c - expected) / expected;
    return x;
  };
  EXPECT_LT(chiSquare(cosBins, double(n) / bins), 27.9) << "9 degrees of freedom, 0.1%";
  EXPECT_LT(chiSquare(azimuthBins, double(n) / phiBins), 24.3) << "7 degrees of freedom, 0.1%";
}

// --- MirrorBRDF ---

MirrorBRDF makeMirror() {
  // The filter, exit and transparency colours all differ, so a mix-up between them changes the
  // results. The alpha that goes with the transparency is 1 - 0.25 = 0.75.
  MirrorBRDF m;
  m.filterColor = Color(0.9f, 0.8f, 0.7f);
  m.exitColor = Color(0.1f, 0.2f, 0.3f);
  m.transparency = Color(0.25f);
  m.trace = 1;
  m.maxDepth = 5;
  return m;
}

TEST(MirrorBRDFTest, LightsPassOnlyTheTransparency) {
  ShadingTestContext rc;
  MirrorBRDF m = makeMirror();
  Color c(2.0f), orig(4.0f);
  // The mirror has no diffuse answer, but it still scales the light by its transparency: 2 * 0.25
  // = 0.5.
  expectColor(m.getDiffuseColor(c), Color(0.0f), "diffuse");
  expectColor(c, Color(0.5f), "passed on");
  c = Color(2.0f);
  expectColor(m.eval(rc, Vector(0, 0, 1), c, orig, 1, 3), Color(0.0f), "eval");
  expectColor(c, Color(0.5f), "light");
  expectColor(orig, Color(1.0f), "second light");
  EXPECT_EQ(m.getRenderChannels(), &reflectChannels);
}

TEST(MirrorBRDFTest, AlphaContribution) {
  struct Case {
    int alphaMode, giDepth;
    unsigned flags;
    bool fromTransparency;
  };
  // In mode 2 the given alpha of 0.3 is kept only at GI depth 0 with none of the four listed flags
  // set. rayFlagSeesEnvironment does not count as one of them. In the other rows the answer is 1 -
  // 0.25 = 0.75.
  const Case cases[] = {{0, 0, 0, true},
                        {2, 0, 0, false},
                        {2, 1, 0, true},
                        {2, 0, rayFlagGI, true},
                        {2, 0, rayFlagPassThrough, true},
                        {2, 0, rayFlagGlossy, true},
                        {2, 0, rayFlagNonCameraPath, true},
                        {2, 0, rayFlagSeesEnvironment, false}};
  for (const Case& k : cases) {
    ShadingTestContext rc;
    rc.giDepth = k.giDepth;
    rc.rayFlags = k.flags;
    MirrorBRDF m = makeMirror();
    m.alphaMode = k.alphaMode;
    const Color got = m.getAlphaContribution(rc, Color(0.3f));
    expectColor(got, k.fromTransparency ? Color(0.75f) : Color(0.3f), "mode/gi/flags");
  }
}

TEST(MirrorBRDFTest, NewContextMakesAReflectionChild) {
  ShadingTestContext rc;
  rc.lookAlong(normalize(Vector(1, 0, -1)));
  rc.rayFlags = rayFlagAllChannels;
  MirrorBRDF m = makeMirror();
  int stream = 42;
  for (int pass : {0, 1}) {
    TeskContext* child = m.getNewContext(rc, stream, pass);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(m.lastChild, child);
    EXPECT_EQ(child->rayType, rayKindReflection);
    EXPECT_EQ(child->rayFlags, rayFlagSeesEnvironment | rayFlagReflection) << "alpha mode 0 passes no flag";
    auto* spawned = static_cast<ShadingTestContext*>(child);
    // The child is spawned with the reversed view direction as its normal, not with the surface
    // normal.
    EXPECT_EQ(spawned->spawnNormal, -rc.rayDir);
    expectColor(spawned->spawnFilter, m.filterColor, "filter");
  }
  EXPECT_EQ(stream, 42);
  m.alphaMode = 2;
  // In alpha mode 2 the parent's rayFlagAllChannels is handed on to the child.
  EXPECT_EQ(m.getNewContext(rc, stream, 0)->rayFlags, rayFlagSeesEnvironment | rayFlagReflection | rayFlagAllChannels);

  struct Case {
    int pass, trace, disabled;
  };
  // Each row breaks one condition: a pass other than 0 and 1, tracing off, or the mirror disabled.
  for (const Case& k : {Case{2, 1, 0}, Case{0, 0, 0}, Case{0, 1, 1}}) {
    m.trace = k.trace;
    m.disabled = k.disabled;
    EXPECT_EQ(m.getNewContext(rc, stream, k.pass), nullptr) << k.pass << k.trace << k.disabled;
    EXPECT_EQ(m.lastChild, nullptr) << "no stale child is kept";
  }
}

TEST(MirrorBRDFTest, SetupContextReflectsAboutTheNormalThatKeepsTheViewersSide) {
  struct Case {
    Vector dir, normal;
    Vector expected;
  };
  const Vector grazing = normalize(Vector(1, 0, -0.3f));
  // In the second row the reflection about the tilted normal would be about (-0.64, 0, -0.77),
  // below the surface. About the geometric normal the z of the ray just changes sign, giving about
  // (0.96, 0, 0.29).
  const Case cases[] = {
      {normalize(Vector(1, 0, -1)), Vector(0, 0, 1), normalize(Vector(1, 0, 1))},
      // About the tilted shading normal the reflection would go below the
      // surface: it is taken about the geometric normal.
      {grazing, normalize(Vector(1, 0, 0.3f)), Vector(grazing.x, 0, -grazing.z)},
  };
  for (const Case& k : cases) {
    ShadingTestContext rc;
    rc.lookAlong(k.dir);
    rc.rayresult.normal = k.normal;
    rc.rayresult.hitPoint = TracePoint(0, 0, 2);
    MirrorBRDF m = makeMirror();
    int stream;
    TeskContext* child = m.getNewContext(rc, stream, 0);
    EXPECT_EQ(m.setupContext(rc, *child, 0.5f, 0), 1);
    EXPECT_NEAR(child->rayDir.x, k.expected.x, 1e-5);
    EXPECT_NEAR(child->rayDir.y, k.expected.y, 1e-5);
    EXPECT_NEAR(child->rayDir.z, k.expected.z, 1e-5);
    EXPECT_EQ(child->rayOrigin.z, 2);
    EXPECT_EQ(child->rayMin, 0);
    EXPECT_EQ(child->rayMax, 1e18);
    // The distance limit is read in setupContext, so the same child can be set up again; its
    // maximum goes from 1e18 to 30.
    m.distanceLimit = 1;
    m.maxDistance = 30;
    m.setupContext(rc, *child, 0.5f, 0);
    EXPECT_EQ(child->rayMax, 30);
  }
}

TEST(MirrorBRDFTest, FilterTracedColorFadesToTheEnvironmentNearTheLimit) {
  struct Case {
    int distanceLimit;
    bool hit;
    double distance;
    float falloff;
    float k;  // share of the traced colour
  };
  // The fade covers the last falloff * maxDistance units. With 0.2 and 100 it starts at 80, so
  // distance 85 keeps (100 - 85) / 20 = 0.75 of the traced colour and 90 keeps 0.5. A miss, a
  // disabled limit and a falloff of 0 leave the colour unfaded, the last without dividing by zero.
  const Case cases[] = {
      {1, true, 90, 0.2f, 0.5f}, {1, true, 85, 0.2f, 0.75f}, {1, true, 80, 0.2f, 1},  {1, true, 70, 0.2f, 1},
      {1, false, 90, 0.2f, 1},   {0, true, 90, 0.2f, 1},     {1, true, 90, 0.0f, 1},  {1, true, 99.5, 0.01f, 0.5f},
  };
  for (const Case& c : cases) {
    ShadingTestContext rc;
    rc.environment = Color(0.2f, 0.4f, 0.6f);
    MirrorBRDF m = makeMirror();
    m.distanceLimit = c.distanceLimit;
    m.maxDistance = 100;
    m.falloff = c.falloff;
    int stream;
    TeskContext* child = m.getNewContext(rc, stream, 0);
    // filterTracedColor takes no child argument, so the mirror must find the hit through the child
    // it kept from getNewContext. The values written here are what it reads.
    child->hitFlags = c.hit ? hitFlagSurface : 0;
    child->rayresult.distance = c.distance;
    child->colorMultiplier = Color(0.5f);
    const Color traced(1, 1, 1);
    // The environment is scaled by the child's multiplier, but the traced colour is not. At
    // distance 90 red is 0.5 + 0.2 * 0.5 * 0.5 = 0.55.
    const Color expected = traced * c.k + rc.environment * 0.5f * (1 - c.k);
    expectColor(m.filterTracedColor(rc, traced), expected, "distance", 1e-5f);
  }
}

TEST(MirrorBRDFTest, TraceForwardStopsAtTheDepthLimitWithTheExitColour) {
  const RenderChannelsInfo saved = reflectChannels;
  // A channel number of -1 means that the channel is not wanted, so two writes are expected, not
  // three.
  reflectChannels = RenderChannelsInfo{11, -1, 13};
  ShadingTestContext rc;
  ChannelLog log;
  rc.channels = &log;
  MirrorBRDF m = makeMirror();
  rc.rayDepth = 4;
  m.traceForward(rc, 1);
  EXPECT_EQ(rc.coreTraced, 1) << "below the limit the core traces";
  m.trace = 0;
  rc.rayDepth = 9;
  m.traceForward(rc, 1);
  EXPECT_EQ(rc.coreTraced, 2) << "an untraced mirror has no depth limit";
  m.trace = 1;
  // The limit is reached at equality: depth 5 with maxDepth 5 stops, while depth 4 went on. The
  // trace count must stay at 2.
  rc.rayDepth = 5;
  m.traceForward(rc, 1);
  EXPECT_EQ(rc.coreTraced, 2);
  // The exit colour is seen through the filter, 0.1 * 0.9 = 0.09 in red. The raw channel gets the
  // exit colour without the filter.
  const Color color = m.exitColor * m.filterColor;
  expectColor(rc.mtlresult.color, color, "colour");
  expectColor(rc.mtlresult.transparency, Color(0.25f), "transparency");
  expectColor(rc.mtlresult.alpha, Color(0.75f), "alpha");
  expectColor(rc.mtlresult.alphaTransparency, Color(0.25f), "alpha-transparency");
  ASSERT_EQ(log.entries.size(), 2u) << "the unwanted filter channel is skipped";
  EXPECT_EQ(log.entries[0].channel, 11);
  expectColor(log.entries[0].value, color, "result channel");
  EXPECT_EQ(log.entries[1].channel, 13);
  expectColor(log.entries[1].value, m.exitColor, "raw channel");
  reflectChannels = saved;
}

// --- LightBSDF ---

TEST(LightBSDFTest, TransparencyAndSelfIllumination) {
  ShadingTestContext rc;
  LightBSDF l;
  l.lightColor = Color(3, 2, 1);
  l.transparency = Color(0.5f);
  expectColor(l.getTransparency(rc), Color(0.5f), "transparency");
  rc.rayFlags = rayFlagNoTransparency;
  expectColor(l.getTransparency(rc), Color(0.0f), "rays that see no transparency");
  Color c(2.0f), orig(2.0f);
  // The light shader reflects nothing, so the answer is black, but what lies below still receives
  // 2 * 0.5 = 1.
  expectColor(l.getLightMult(c), Color(0.0f), "light mult");
  expectColor(c, Color(1.0f), "passed on");
  c = Color(2.0f);
  expectColor(l.eval(rc, Vector(0, 0, 1), c, orig, 1, 1), Color(0.0f), "eval");
  expectColor(c, Color(1.0f), "light");
  expectColor(orig, Color(1.0f), "second light");

  struct Case {
    int backSide, sideSelect;
    bool lit;
  };
  // The light is dark in one case only: seen from the back while sideSelect is 0.
  for (const Case& k : {Case{0, 0, true}, Case{1, 0, false}, Case{1, 1, true}, Case{0, 1, true}}) {
    l.backSide = k.backSide;
    l.sideSelect = k.sideSelect;
    expectColor(l.getSelfIllumination(rc), k.lit ? l.lightColor : Color(0.0f), "back/select");
  }
}

TEST(LightBSDFTest, TraceForwardEmitsAndWritesItsChannels) {
  // Declared outside the loop so that the table outlives the shaders that refer to it.
  const int extra[] = {140, 141};
  struct Case {
    int backSide, emitOnBack;
    bool lit;
  };
  // traceForward is steered by emitOnBack here, whereas getSelfIllumination above follows
  // sideSelect.
  for (const Case& k : {Case{0, 0, true}, Case{1, 0, false}, Case{1, 1, true}}) {
    ShadingTestContext rc;
    ChannelLog log;
    rc.channels = &log;
    LightBSDF l;
    l.lightColor = Color(3, 2, 1);
    l.transparency = Color(0.25f, 0.5f, 2);
    l.backSide = k.backSide;
    l.emitOnBack = k.emitOnBack;
    l.extraChannels = extra;
    l.numExtraChannels = 2;
    l.traceForward(rc, 1);
    const Color color = k.lit ? l.lightColor : Color(0.0f);
    expectColor(rc.mtlresult.color, color, "colour");
    expectColor(rc.mtlresult.transparency, l.transparency, "transparency");
    expectColor(rc.mtlresult.alpha, Color(0.75f, 0.5f, 0), "alpha");
    expectColor(rc.mtlresult.alphaTransparency, l.transparency, "alpha-transparency");
    // The unlit case writes three entries as well. Its black colour is written, not skipped.
    ASSERT_EQ(log.entries.size(), 3u);
    // Self-illumination goes first through the plain write, then the extra channels in table order
    // through the other one.
    const std::pair<int, int> expected[] = {{1, channelSelfIllumination}, {2, 140}, {2, 141}};
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(log.entries[i].op, expected[i].first);
      EXPECT_EQ(log.entries[i].channel, expected[i].second);
      expectColor(log.entries[i].value, color, "channel value");
    }
  }
  ShadingTestContext rc;
  LightBSDF l;
  l.traceForward(rc, 0);  // no writer, no table: nothing to write
  // With no transparency set, alpha is fully 1.
  expectColor(rc.mtlresult.alpha, Color(1.0f), "opaque");
}

// --- The GLSL BRDF's fall-backs ---

TEST(GLSLBRDFFallbacksTest, LightMultTakesAllTheLight) {
  Color c(0.5f, 1, 2);
  // The light is answered in full and the argument is blackened, so the fall-back acts as an
  // opaque white surface.
  expectColor(glslBRDFGetLightMult(c), Color(0.5f, 1, 2), "answer");
  expectColor(c, Color(0.0f), "nothing passes");
}

TEST(GLSLBRDFFallbacksTest, TraceForwardShadesOpaqueDiffuseLighting) {
  ShadingTestContext rc;
  rc.diffuseLighting = Color(0.3f, 0.6f, 0.9f);
  for (int doDiffuse : {1, 0}) {
    // Without the reset, results from the first round could satisfy the checks of the second.
    rc.mtlresult.clear();
    glslBRDFTraceForward(rc, doDiffuse);
    expectColor(rc.mtlresult.color, doDiffuse ? rc.diffuseLighting : Color(0.0f), "colour");
    expectColor(rc.mtlresult.transparency, Color(0.0f), "transparency");
    expectColor(rc.mtlresult.alpha, Color(1.0f), "alpha");
    expectColor(rc.mtlresult.alphaTransparency, Color(0.0f), "alpha-transparency");
  }
}

}  // namespace
}  // namespace TUtils
