/*
 * Drives the two integrators with a scripted BSDF under a constant environment colour, so that
 * every sum can be worked out by hand. The script decides the weight of each sample and whether a
 * child context exists; the integrators trace, accumulate and scale, and the tests compare their
 * sums, the contexts' counters and the packed record with exact numbers. One further test checks
 * the shared-exponent packing on its own.
 */
#include "shading/brdflib/BRDFIntegrator.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace TUtils {
namespace {

// A BSDF whose samples have the weights the test lists (cycled) and whose
// child is a glossy child of the context.
struct ScriptedBSDF : BRDFSampler {
  // Must not be empty, because setupContext takes the sample counter modulo its size.
  std::vector<float> weights{1};
  int setups = 0;
  // Written by both getNewContext and setupContext, so it shows the pass number given to whichever
  // ran last.
  int lastPass = -1;
  bool spawns = true;
  Color getDiffuseColor(Color& c) override { return c; }
  Color getLightMult(Color& c) override { return c; }
  Color eval(const TeskContext&, const Vector&, Color&, Color&, float, int) override { return Color(); }
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override {
    lastPass = pass;
    streamId = 77;
    // The refraction flag is there so that a test can see it survive next to flags the integrator
    // adds. With spawns off, the null return drives the path without a child.
    return spawns ? rc.newSpawnContext(rayKindGlossy, Color(1.0f), rayFlagRefraction, rc.rayresult.normal) : nullptr;
  }
  float setupContext(const TeskContext&, TeskContext&, float, int pass) override {
    lastPass = pass;
    return weights[size_t(setups++) % weights.size()];
  }
};

// Counts merges and keeps the last weight instead of combining channel data. The scale factors
// multiply up from 1, so an untouched writer still reads 1.
struct MergeRecordingWriter : RenderChannelWriter {
  bool data = false;
  int merges = 0;
  Color mergeWeight;
  float scaled = 1;
  void merge(const RenderChannelWriter&, const Color& w) override {
    merges++;
    mergeWeight = w;
  }
  void scale(float x) override { scaled *= x; }
  bool hasData() const override { return data; }
};

// The EXPECT checks don't stop the test, so one failure still reports the other components.
void expectColor(const Color& c, float r, float g, float b, const char* what) {
  EXPECT_FLOAT_EQ(c.r, r) << what;
  EXPECT_FLOAT_EQ(c.g, g) << what;
  EXPECT_FLOAT_EQ(c.b, b) << what;
}

TEST(SharedExponentTest, PacksMantissasOverTheLargestExponent) {
  struct Case {
    Color c;
    uint8_t bytes[4];
  };
  // The largest component sets the exponent: 2 is 0.5 * 2^2, so the last byte is 128 + 2 and the
  // first is 0.5 * 128 = 64; 1 and 0.5 share that scale and give 32 and 16. For 1e-33 the exponent
  // byte would still fit (128 - 109 = 19), so its zeros come from a cutoff for tiny colours.
  const Case cases[] = {
      {Color(2, 1, 0.5f), {64, 32, 16, 130}},
      {Color(1, 1, 1), {64, 64, 64, 129}},
      {Color(0.75f, 0, 0.375f), {96, 0, 48, 128}},
      {Color(0, 0, 0), {0, 0, 0, 0}},
      {Color(1e-33f, 0, 0), {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    // Filled with nonzero bytes so that the black cases prove all four are written.
    uint8_t out[4] = {9, 9, 9, 9};
    packSharedExponent(k.c, out);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], k.bytes[i]) << k.c.r << "," << k.c.g << "," << k.c.b << " byte " << i;
  }
}

class BRDFIntegratorTest : public ::testing::Test {
protected:
  BRDFIntegratorTest() {
    rc.environment = Color(0.4f, 0.2f, 0.1f);
    child = static_cast<ShadingTestContext*>(rc.newSpawnContext(rayKindGlossy, Color(1.0f), 0, Vector(0, 0, 1)));
    // Together with the environment this makes each traced answer (0.2, 0.1, 0.05).
    child->colorMultiplier = Color(0.5f);
  }
  ShadingTestContext rc;
  ShadingTestContext* child;
  ScriptedBSDF bsdf;
};

TEST_F(BRDFIntegratorTest, SampleDividesTracedColourByTheFilter) {
  BRDFIntegrator integ(&bsdf, 3, Color(0.5f, 0.0f, 1e-7f));
  float weight = -1;
  const Color t = integ.sample(rc, *child, 0.3f, weight);
  EXPECT_EQ(weight, 1);
  EXPECT_EQ(bsdf.lastPass, 3);
  expectColor(t, 0.2f, 0.1f, 0.05f, "answer: traced times the multiplier");
  // Red is 0.2 / 0.5 = 0.4. Green (filter 0) and blue (filter 1e-7) are skipped, which avoids a
  // division by zero or a huge quotient.
  expectColor(integ.colorSum, 0.4f, 0, 0, "components with a filter at or below 1e-6 stay");
  expectColor(integ.alphaSum, 1, 1, 1, "the child's alpha");
}

TEST_F(BRDFIntegratorTest, ZeroWeightTracesAndAccumulatesNothing) {
  bsdf.weights = {0};
  ShadeAccumulation target;
  BRDFIntegrator integ(&bsdf, 0, Color(1.0f), &target);
  // Starts at an impossible value, so the check for 0 shows that sample wrote it.
  float weight = -1;
  expectColor(integ.sample(rc, *child, 0.5f, weight), 0, 0, 0, "answer");
  EXPECT_EQ(weight, 0);
  EXPECT_EQ(child->traced, 0);
  expectColor(integ.colorSum, 0, 0, 0, "colour sum");
  expectColor(target.result.alpha, 0, 0, 0, "target");
}

TEST_F(BRDFIntegratorTest, AccumulationTargetReceivesChildResultsAndChannels) {
  MergeRecordingWriter targetWriter, childWriter;
  ShadeAccumulation target;
  target.channels = &targetWriter;
  child->channels = &childWriter;
  BRDFIntegrator integ(&bsdf, 0, Color(1.0f), &target);
  float w;
  integ.sample(rc, *child, 0.1f, w);
  EXPECT_EQ(targetWriter.merges, 0) << "a child without channel data merges nothing";
  childWriter.data = true;
  integ.sample(rc, *child, 0.6f, w);
  EXPECT_EQ(targetWriter.merges, 1);
  expectColor(targetWriter.mergeWeight, 1, 1, 1, "merge weight");
  // The target gets the child's own colour, 2 * 0.4 in red, without the 0.5 multiplier; colorSum
  // below holds the multiplied answers, 2 * 0.2.
  expectColor(target.result.color, 0.8f, 0.4f, 0.2f, "two children's colours");
  expectColor(target.result.alpha, 2, 2, 2, "two children's alphas");

  integ.scaleResult(1);
  EXPECT_EQ(targetWriter.scaled, 1) << "scaling by 1 touches nothing";
  expectColor(integ.colorSum, 0.4f, 0.2f, 0.1f, "unscaled");
  // One call scales the integrator's sums, the target's result and the target's channels together,
  // which keeps them consistent.
  integ.scaleResult(0.5f);
  EXPECT_EQ(targetWriter.scaled, 0.5f);
  expectColor(integ.colorSum, 0.2f, 0.1f, 0.05f, "colour sum");
  expectColor(integ.alphaSum, 1, 1, 1, "alpha sum");
  expectColor(target.result.color, 0.4f, 0.2f, 0.1f, "target colour");
  expectColor(target.result.alphaTransparency, 0, 0, 0, "target alpha-transparency");
}

TEST(GlossyIrrIntegratorTest, EstimateSamplesThroughTheBSDFsChildAndPacksTheMean) {
  ShadingTestContext rc;
  rc.environment = Color(1.0f, 0.5f, 0.25f);
  ScriptedBSDF bsdf;
  // With four samples the cycle traces the first and third, yet the mean still divides by four.
  bsdf.weights = {1, 0};  // every second sample is not traced
  GlossyIrrIntegrator integ(&bsdf, 5, Color(0.5f, 0.5f, 1.0f), 4);
  integ.colorSum = Color(9.0f);  // cleared by the estimate
  IrradianceSampleRecord record;
  Color result;
  const Color s = integ.estimate(result, rc, record);
  // Fatal on failure, since the next lines index the first child.
  ASSERT_EQ(rc.children.size(), 1u);
  // The estimate adds the interpolated flag to the one the BSDF chose.
  EXPECT_EQ(rc.children[0].rayFlags, rayFlagInterpolated | rayFlagRefraction);
  EXPECT_EQ(rc.children[0].traced, 2);
  EXPECT_EQ(rc.released, 1);
  EXPECT_EQ(bsdf.lastPass, 5);
  // Two traced samples of four, over the filter, then scaled by 1/4.
  expectColor(s, 1.0f, 0.5f, 0.125f, "colour sum");
  expectColor(result, 0.5f, 0.25f, 0.125f, "mean answer");
  // m = 1: frexp gives 0.5 and 1, k = 64.
  const uint8_t expected[4] = {64, 32, 8, 129};
  // The record packs the filtered colour sum, not the mean answer: blue is 0.125 * 64 = 8.
  for (int i = 0; i < 4; i++) EXPECT_EQ(record.rgbe[i], expected[i]) << i;
  EXPECT_EQ(record.values[0], 0);
  EXPECT_EQ(record.distance, 1e18f);
}

TEST(GlossyIrrIntegratorTest, NoChildGivesABlackEstimate) {
  ShadingTestContext rc;
  ScriptedBSDF bsdf;
  bsdf.spawns = false;
  GlossyIrrIntegrator integ(&bsdf, 0, Color(1.0f), 8);
  // The sum, the record's exponent byte and the result all start nonzero, so the checks show that
  // the path without a child clears them.
  integ.colorSum = Color(3.0f);
  IrradianceSampleRecord record;
  record.rgbe[3] = 200;
  Color result(5.0f);
  expectColor(integ.estimate(result, rc, record), 0, 0, 0, "estimate");
  expectColor(result, 0, 0, 0, "result");
  for (int i = 0; i < 4; i++) EXPECT_EQ(record.rgbe[i], 0) << i;
  EXPECT_EQ(record.distance, 1e18f);
  EXPECT_EQ(integ.getLookupRadius(), 0.0f);
  // No child was created, so none may be released.
  EXPECT_EQ(rc.released, 0);
}

TEST(GlossyIrrIntegratorTest, ScaleResultScalesTheColourSum) {
  ScriptedBSDF bsdf;
  GlossyIrrIntegrator integ(&bsdf, 0, Color(1.0f), 1);
  integ.colorSum = Color(2, 4, 8);
  integ.scaleResult(1);
  expectColor(integ.colorSum, 2, 4, 8, "by 1");
  integ.scaleResult(0.25f);
  expectColor(integ.colorSum, 0.5f, 1, 2, "by 0.25");
}

}  // namespace
}  // namespace TUtils
