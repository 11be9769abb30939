// The snippet harness on pocl's CPU device: a snippet sees each point as its
// mesh uvw and the hit's differentials, reads the data block's floats and
// an include file of the core's OpenCL library, calls the source's
// functions; a snippet that does not compile fails with the compiler's log,
// a missing include file names itself.
#include "platform/testing/OCLSnippetHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TUtils;

namespace {

TEST(OCLSnippetHarness, RunsASnippetOverPoints) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  ShaderSource source;
  source.addFunction("twice", ShaderSource("float twice(float x) { return 2.0f * x; }\n"));
  source.append("float4 uvw = (float4)(uvwVertices[3*uvwIndices[1]], uvwVertices[3*uvwIndices[1]+1], "
                "uvwVertices[3*uvwIndices[1]+2], 0.0f);\n");
  source.append("result = (float4)(twice(uvw.x), uvw.y + rayState->dPdx.x, uvw.z * rayState->dPdy.y, "
                "mtlData[1] + rayState->rayHitNormal.z);\n");
  OCLData data;
  const float values[2] = {5, 7};
  data.addFloatArray("values", values, 2);
  ASSERT_TRUE(harness.build(source, data)) << harness.error;
  std::vector<float> out;
  ASSERT_TRUE(harness.run({{1, 2, 3}, {-4, 0.5f, 8}}, out, {0.25f, 0, 0}, {0, 2, 0})) << harness.error;
  const std::vector<float> expected = {2, 2.25f, 6, 8, -8, 0.75f, 16, 8};
  EXPECT_EQ(out, expected);
}

TEST(OCLSnippetHarness, IncludeFilesOfTheCoreLibrary) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  OCLData data;
  data.addIncludeFile("noise.cl");
  // sramp holds its value between the thresholds: below lo it gives lo, above hi it gives hi.
  ShaderSource source("result = (float4)(sramp(0.5f, 0.0f, 1.0f, 0.0f), sramp(2.0f, 0.0f, 1.0f, 0.1f), "
                      "sramp(0.1f, 0.3f, 0.7f, 0.05f), sramp(0.9f, 0.3f, 0.7f, 0.0f));\n");
  ASSERT_TRUE(harness.build(source, data)) << harness.error;
  std::vector<float> out;
  ASSERT_TRUE(harness.run({{0, 0, 0}}, out)) << harness.error;
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 0.3f);
  EXPECT_EQ(out[3], 0.7f);
}

TEST(OCLSnippetHarness, FailuresSayWhy) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  OCLData data;
  EXPECT_FALSE(harness.build(ShaderSource("result = undeclaredName;\n"), data));
  EXPECT_NE(harness.error.find("undeclaredName"), std::string::npos) << harness.error;
  data.addIncludeFile("no-such-file.cl");
  EXPECT_FALSE(harness.build(ShaderSource("result = (float4)(0.0f);\n"), data));
  EXPECT_NE(harness.error.find("no-such-file.cl"), std::string::npos) << harness.error;
}

// Each point's ray reaches the snippet; the refraction and Fresnel
// stand-ins are Snell's law and the textbook reflectance.
TEST(OCLSnippetHarness, RaysAndTheFresnelStandIns) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  OCLData data;
  ShaderSource source(
      "int internal = 0;\n"
      "float4 t = getRefractDir(rayState->rayViewDir, rayState->rayHitNormal, 1.5f, &internal);\n"
      "float f = getFresnelCoeff(rayState->rayViewDir, rayState->rayHitNormal, t, 1.5f, 1.5f);\n"
      "result = (float4)(f, t.x, (float)internal, length(rayState->rayHitPoint - (float4)(renderData->camPos[0], "
      "renderData->camPos[1], renderData->camPos[2], 0.0f)) + rayState->dDdx.y + rayState->dDdy.z);\n");
  ASSERT_TRUE(harness.build(source, data)) << harness.error;
  struct RCase {
    const char* label;
    OCLSnippetHarness::Ray ray;
    double fresnel, refractedX;
    float internal;
  };
  const double s45 = std::sqrt(0.5);
  // Head-on ((1.5 - 1)/(1.5 + 1))^2; at 45 degrees sin t = s45/1.5, and
  // from the back sin t = 1.5 s45 > 1: total reflection.
  const double st = s45 / 1.5, ct = std::sqrt(1 - st * st);
  const double rs = (s45 - 1.5 * ct) / (s45 + 1.5 * ct), rp = (1.5 * s45 - ct) / (1.5 * s45 + ct);
  const RCase cases[] = {
      {"head-on", {{0, 0, 1}, {0, 0, -1}, {0, 2, 0}, {0, 0, 3}}, 0.04, 0, 0},
      {"45 degrees from the front", {{0, 0, 1}, {float(s45), 0, -float(s45)}, {0, 2, 0}, {0, 0, 3}},
       0.5 * (rs * rs + rp * rp), st, 0},
      {"45 degrees from the back", {{0, 0, -1}, {float(s45), 0, -float(s45)}, {0, 2, 0}, {0, 0, 3}}, 1, s45, 1},
  };
  std::vector<OCLSnippetHarness::Point> points(std::size(cases), {4, 6, 3});
  std::vector<OCLSnippetHarness::Ray> rays;
  for (const RCase& c : cases) rays.push_back(c.ray);
  std::vector<float> out;
  ASSERT_TRUE(harness.run(points, out, {0, 0, 0}, {0, 0, 0}, rays, {1, 2, 3})) << harness.error;
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_NEAR(out[4 * i], cases[i].fresnel, 1e-6);
    EXPECT_NEAR(out[4 * i + 1], cases[i].refractedX, 1e-6);
    EXPECT_EQ(out[4 * i + 2], cases[i].internal);
    EXPECT_NEAR(out[4 * i + 3], 5 + 2 + 3, 1e-6);  // |(3, 4, 0)| and the two derivatives
  }
  EXPECT_FALSE(harness.run(points, out, {0, 0, 0}, {0, 0, 0}, {rays[0]}));
}

}  // namespace
