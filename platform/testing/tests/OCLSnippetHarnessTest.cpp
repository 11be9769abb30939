// The snippet harness on pocl's CPU device: a snippet sees each point as its
// mesh uvw and the hit's differentials, reads the data block's floats and
// an include file of the core's OpenCL library, calls the source's
// functions; a snippet that does not compile fails with the compiler's log,
// a missing include file names itself.
#include "platform/testing/OCLSnippetHarness.h"

#include <gtest/gtest.h>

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

}  // namespace
