// Whole shaders through the whole road: four fixture shaders (a constant
// colour, a textured Lambert with a light loop, a sample loop, user
// structures and enumerations) compiled through the built library give
// their golden texts, which compile with glslc-tesk; their .xmsl projects
// load into TeskGLSLTex through the host GLSL library, its MetaSL front end
// and this back end, and hostprobe -eval renders them, the constant and the
// textured one as their twins written by hand in GLSL do.
#include "metasl/backend/TreeBuilder.h"
#include "metasl/backend/tests/BackendLibrary.h"

#include "platform/imagefile/ImageFile.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/ShaderMachineRun.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarn::testing {
namespace {

const std::string kShaders = std::string(MSL_TEST_DIR) + "/shaders/";

// The 8 x 8 image hostprobe -eval makes of TeskGLSLTex with `file`; empty
// with a test failure when it makes none.
TUtils::Image evalMap(const TUtils::TempFolder& dir, const std::string& file, const std::string& name) {
  const std::string exr = dir.file(name + ".exr");
  const std::string out = TUtils::commandOutput(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " +
                                                MSL_HOST_PLUGIN_DIR + " TeskGLSLTex -set shader_file=" + file +
                                                " -eval 8x8 " + exr + " 2>&1");
  TUtils::Image image;
  std::string why;
  EXPECT_TRUE(TUtils::readEXR(exr, image, why)) << why << "\n" << out;
  return image;
}

TEST(WholeShaders, GoldenTextsThatCompileAndRenderAsTheirTwins) {
  BackendLibrary lib;
  ASSERT_TRUE(lib.ok());
  TUtils::TempFolder dir;
  const struct {
    const char* name;
    bool twin;     // a hand-written GLSL twin renders the same
    float first[4];  // the top-left pixel (uv 1/16, 15/16)
  } shaders[] = {
      {"constant", true, {0.25f, 0.5f, 0.75f, 1.0f}},
      {"textured", true, {0.03125f, 0.46875f, 0.125f, 1.0f}},  // an unset map: opaque black
      {"samples", false, {0.2f, 0.4f, 0.6f, 1.0f}},
      {"structs", false, {0.1f, 0.2f, 0.3f, 1.0f}},
  };
  for (const auto& s : shaders) {
    SCOPED_TRACE(s.name);
    std::string message;
    auto f = MI::MSDK::readMslTree(kShaders + s.name + ".msltree", message);
    ASSERT_TRUE(f) << message;
    const std::string text = lib.compile(*f);
    EXPECT_EQ(text, TUtils::readFileBytes(kShaders + s.name + ".glsl"));
    EXPECT_EQ(TUtils::compileFragmentShader(dir, s.name, text), "");

    const TUtils::Image made = evalMap(dir, kShaders + s.name + ".xmsl", s.name);
    ASSERT_EQ(made.width, 8);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(made.pixel(0, 0)[c], s.first[c], 1e-6) << "channel " << c;
    for (float v : made.rgba) ASSERT_TRUE(std::isfinite(v));
    if (!s.twin) continue;
    const TUtils::Image twin = evalMap(dir, kShaders + s.name + ".frag", std::string(s.name) + "-twin");
    ASSERT_EQ(twin.rgba.size(), made.rgba.size());
    for (size_t i = 0; i < made.rgba.size(); ++i) ASSERT_NEAR(made.rgba[i], twin.rgba[i], 1e-6) << "value " << i;
  }
}

}  // namespace
}  // namespace quarn::testing
