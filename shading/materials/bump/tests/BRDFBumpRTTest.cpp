// BRDFBump's real-time description through the loaded library: the
// "MaterialDescriptor" lines before the real BRDFDiffuse's, and the
// "modifyNormal" OpenCL built and run on pocl after the engine's stand-ins
// (platform/testing/MtlOCLPrelude.h), for the texture's bump vector and for
// a tangent-space normal map.
#include "framework/base/InterfaceIds.h"
#include "platform/core/RTMtlInterface.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/MtlOCLPrelude.h"
#include "platform/testing/OpenCLProgram.h"
#include "shading/materials/bump/tests/LoadedBump.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace TUtils;
using namespace TUtils::BumpTest;

namespace {

// A texture that describes itself: "color r g b" as text; in OpenCL its
// colour for "color" and the vector (1, 0, 0) for "bumpVector".
struct DescribedTexture : FieldTexture, RTTexInterface {
  using FieldTexture::FieldTexture;
  // Adds the real-time part to what FieldTexture answers, so the same object serves as a sampled
  // texture and as one that describes itself.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    return FieldTexture::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<FieldTexture*>(this); }
  int writeRTSource(const char* output, const char* var, const char* target, ShaderSource& source,
                    OCLData*) override {
    // The field is read once, at a default point, so the description is exact for a field of one
    // colour; one that varies would be described by its value there.
    const Color c = field(TracePoint());
    if (!std::strcmp(target, "MaterialDescriptor")) {
      source.printf("%s %f %f %f\n", output, c.r, c.g, c.b);
      return 1;
    }
    // An output other than these two adds no text but still answers 1, so the caller can't tell it
    // from a described one by the answer alone.
    if (!std::strcmp(output, "color")) source.printf("%s = (float4)(%ff, %ff, %ff, 0.0f);\n", var, c.r, c.g, c.b);
    if (!std::strcmp(output, "bumpVector")) source.printf("%s = (float4)(1.0f, 0.0f, 0.0f, 0.0f);\n", var);
    return 1;
  }
};

// The loaded bump over a BRDFDiffuse from the same plug-in manager, so both ends of the
// description come from the real libraries. Tests set the texture and map type themselves, then
// call bump.frame() before write.
struct Described {
  LoadedBump bump;
  Plugin* diffuse = nullptr;
  Described() {
    bump.load("BRDFDiffuse");
    diffuse = bump.manager->newPluginByName("BRDFDiffuse", nullptr, 0);
    bump.set("base_brdf", static_cast<PluginBase*>(diffuse));
  }
  RTMtlInterface* rt() const { return static_cast<RTMtlInterface*>(bump.plugin->getInterface(EXT_RTMTL)); }
  // Returns the text written and puts the plug-in's own answer in answer when that is given, so a
  // test can check the two apart: an answer of 1 says nothing about the text.
  std::string write(const char* what, const char* result, const char* mode, int* answer = nullptr) {
    ShaderSource source;
    const int a = rt()->writeRTSource(what, result, mode, source, nullptr);
    if (answer) *answer = a;
    return source.getText();
  }
};

TEST(BRDFBumpRTTest, RealTimePartIsTheObjectsNotTheDescriptors) {
  LoadedBump m;
  ASSERT_TRUE(m.ok());
  Testing::expectBSDFDescriptor(m, true);
}

TEST(BRDFBumpRTTest, MaterialDescriptorLinesThenTheBase) {
  DescribedTexture tex(Color(0.25f, 0.5f, 0.75f));
  Described d;
  ASSERT_NE(d.diffuse, nullptr);
  d.bump.set("bump_tex_color", static_cast<PluginBase*>(&tex));
  d.bump.set("bump_tex_mult", 0.5f);
  d.bump.set("map_type", 0);
  d.bump.frame();
  // The base's text is taken from the plug-in itself, so the test pins the bump's lines and their
  // place before the base, whatever BRDFDiffuse writes.
  ShaderSource base;
  static_cast<RTMtlInterface*>(d.diffuse->getInterface(EXT_RTMTL))->writeRTSource("", "", "MaterialDescriptor", base,
                                                                                 nullptr);
  int answer = 0;
  const std::string text = d.write("", "", "MaterialDescriptor", &answer);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(text, "bump\ncolor 0.250000 0.500000 0.750000\nbitmap_mult 0.500000\nbumpMaya\n" + base.getText());
}

// The bump still offers EXT_RTMTL over a base that has none, but it must answer 0 and leave the
// source empty in both modes: half a description, bump lines without a base, would be worse than
// none.
TEST(BRDFBumpRTTest, NothingWithoutADescribedBase) {
  DescribedTexture tex(Color(1, 0.5f, 0.5f));
  LoadedBump bump;
  RecordingBase base;  // no EXT_RTMTL
  bump.set("base_brdf", static_cast<PluginBase*>(&base));
  bump.set("bump_tex_color", static_cast<PluginBase*>(&tex));
  bump.frame();
  auto* rt = static_cast<RTMtlInterface*>(bump.plugin->getInterface(EXT_RTMTL));
  for (const char* mode : {"MaterialDescriptor", "OpenCL"}) {
    ShaderSource source;
    EXPECT_EQ(rt->writeRTSource("modifyNormal", "d", mode, source, nullptr), 0) << mode;
    EXPECT_EQ(source.getText(), "") << mode;
  }
}

TEST(BRDFBumpRTTest, ModifyNormalBuildsAndRunsOnTheDevice) {
  OpenCLProgram device;
  // A machine without an OpenCL device skips the test, so only a failed build or run on a present
  // device counts as an error.
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  DescribedTexture tex(Color(1, 0.5f, 0.5f));  // tangent space +x, and the bump vector +x
  struct Case {
    const char* label;
    int mapType;
  };
  // Both cases end in the vector +x by different routes, one from the bumpVector output and one
  // from the colour (1, 0.5, 0.5) read as 2c - 1, so the same three expectations serve them.
  const Case cases[] = {{"the texture's bump vector", 4}, {"tangent space without a uvw generator", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Described d;
    d.bump.set("bump_tex_color", static_cast<PluginBase*>(&tex));
    d.bump.set("map_type", c.mapType);
    d.bump.set("bump_tex_mult", 0.5f);
    d.bump.frame();
    int answer = 0;
    // The text is a fragment of statements that assigns to the name passed in, here delta. The
    // kernel around it must therefore declare delta and a rayState pointer before it, and the
    // prelude must come first for the types.
    const std::string step = d.write("modifyNormal", "delta", "OpenCL", &answer);
    ASSERT_EQ(answer, 1);
    const std::string program = std::string(mtlOCLPrelude) + R"(
__kernel void modify(__global const float* in, __global float* out) {
  RayState state = {0};
  state.rayHitNormal = (float4)(in[0], in[1], in[2], 0.0f);
  RayState* rayState = &state;
  float4 delta;
)" + step + R"(
  vstore4(delta, 0, out);
}
)";
    ASSERT_TRUE(device.build(program)) << device.error << "\n" << program;
    // The hit normal is +z. The output starts at -7, a value no expectation accepts, so a kernel
    // that wrote nothing would fail.
    std::vector<float> in = {0, 0, 1}, out(4, -7);
    ASSERT_TRUE(device.run("modify", {&in, &out}, 1)) << device.error;
    // (normalize(+x) - n) * amount.
    EXPECT_NEAR(out[0], 0.5f, 1e-6);
    EXPECT_NEAR(out[1], 0, 1e-6);
    EXPECT_NEAR(out[2], -0.5f, 1e-6);
  }
}

}  // namespace
