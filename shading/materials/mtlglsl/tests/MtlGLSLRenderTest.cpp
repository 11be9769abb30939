// MtlGLSL through tesk-render: a quad shaded by a shader that writes its
// uniform colour shows exactly that colour, and a quad whose shader does not
// compile renders black beside it, its failure logged once with the object
// and the file.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

constexpr int kWidth = 40, kHeight = 20;

std::string quad(const char* name, const char* material, double x) {
  return std::string("{\"type\": \"Node\", \"name\": \"") + name + "\", \"params\": {\"geometry\": \"@quad\", " +
         "\"material\": \"@" + material + "\", \"transform\": {\"matrix\": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], " +
         "\"offset\": [" + std::to_string(x) + ", -0.5, 0]}}},\n";
}

}  // namespace

TEST(MtlGLSLRender, UniformColourRendersExactlyAndABrokenShaderRendersBlack) {
  TempFolder dir;
  const std::string paint = dir.write("paint.frag", "uniform vec3 colour;\nvoid main() { gl_FragColor = vec4(colour, 1.0); }\n");
  const std::string broken = dir.write("broken.frag", "void main() { gl_FragColor = vec4(undefinedThing); }\n");
  const std::string out = dir.file("mtlglsl.exr");
  // The horizontal field of view spans the two quads, 20 pixels per unit.
  const double distance = 1 / std::tan(M_PI / 12);
  const std::string scene =
      "{\"render\": {\"width\": " + std::to_string(kWidth) + ", \"height\": " + std::to_string(kHeight) +
      ", \"samples\": 1, \"jitter\": false, \"output\": \"" + out + "\", \"camera\": {\"position\": [0, 0, " +
      std::to_string(distance) + "], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 30}},\n\"plugins\": [\n"
      "{\"type\": \"GeomStaticMesh\", \"name\": \"quad\", \"params\": {\"vertices\": [[0, 0, 0], [1, 0, 0], [1, 1, 0], "
      "[0, 1, 0]], \"faces\": [0, 1, 2, 0, 2, 3]}},\n"
      "{\"type\": \"MtlGLSL\", \"name\": \"painted\", \"params\": {\"shader_file\": \"" + paint +
      "\", \"uniforms\": [\"colour\", [0.125, 0.5, 0.875]]}},\n"
      "{\"type\": \"MtlGLSL\", \"name\": \"brokenGLSL\", \"params\": {\"shader_file\": \"" + broken + "\"}},\n" +
      quad("left", "painted", -1) + quad("right", "brokenGLSL", 0) +
      "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [1, 1, 1]}}\n]}\n";
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q " + dir.write("mtlglsl.json", scene));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(out);
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  const float expected[3] = {0.125f, 0.5f, 0.875f};
  for (int y = 2; y < kHeight - 2; ++y)
    for (int x = 2; x < kWidth / 2 - 2; ++x)
      for (int c = 0; c < 3; ++c) {
        ASSERT_NEAR(image.pixel(x, y)[c], expected[c], 1e-6f) << x << ", " << y << " channel " << c;
        ASSERT_EQ(image.pixel(x + kWidth / 2, y)[c], 0.0f) << x + kWidth / 2 << ", " << y;
      }
  const std::string label = "MtlGLSL \"brokenGLSL\": parameter \"shader_file\"";
  const size_t first = r.errors.find(label);
  ASSERT_NE(first, std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find(label, first + 1), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("Error compiling shader file \"" + broken + "\""), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("painted"), std::string::npos) << r.errors;
}

// A shader is outside input: beside a quad of a sound shader, one quad per
// file of the GLSL engine's tests/data/ (a forged sampler value, a light
// struct shorter than the light record, a one-element gl_TexCoord, an
// endless loop, a special uniform of the wrong type). The frame is
// rendered, the sound quad exactly, each faulty file named by one message,
// and the render ends as it does for a shader that does not compile.
TEST(MtlGLSLRender, UntrustedShadersEndWithOneMessageAndTheFrameRenders) {
  TempFolder dir;
  const std::string data = std::string(TESK_SOURCE_DIR) + "/glsl/host/engine/tests/data/";
  const std::string paint = dir.write("paint.frag", "uniform vec3 colour;\nvoid main() { gl_FragColor = vec4(colour, 1.0); }\n");
  const struct {
    const char* file;
    float rgb[3];
    int messages;
  } cases[] = {
      {"forged.pfrag", {0, 0, 0}, 1},      {"shortrecord.pfrag", {0, 0.5f, 0.5f}, 1},
      {"texcoord1.frag", {0, 0.25f, 0.25f}, 0}, {"endless.frag", {0, 0, 0}, 1},
      {"mistyped.frag", {0, 0, 0}, 1},
  };
  constexpr int kQuads = 6, kSide = 20;
  const std::string out = dir.file("untrusted.exr");
  const double distance = 3 / std::tan(M_PI / 12);  // the horizontal field of view spans the six quads
  std::string scene = "{\"render\": {\"width\": " + std::to_string(kQuads * kSide) + ", \"height\": " +
                      std::to_string(kSide) + ", \"samples\": 1, \"jitter\": false, \"output\": \"" + out +
                      "\", \"camera\": {\"position\": [0, 0, " + std::to_string(distance) +
                      "], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 30}},\n\"plugins\": [\n"
                      "{\"type\": \"GeomStaticMesh\", \"name\": \"quad\", \"params\": {\"vertices\": [[0, 0, 0], [1, 0, 0], "
                      "[1, 1, 0], [0, 1, 0]], \"faces\": [0, 1, 2, 0, 2, 3]}},\n"
                      "{\"type\": \"MtlGLSL\", \"name\": \"painted\", \"params\": {\"shader_file\": \"" + paint +
                      "\", \"uniforms\": [\"colour\", [0.125, 0.5, 0.875]]}},\n" + quad("sound", "painted", -3);
  for (int i = 0; i < kQuads - 1; ++i) {
    const std::string name = "case" + std::to_string(i);
    scene += "{\"type\": \"MtlGLSL\", \"name\": \"" + name + "\", \"params\": {\"shader_file\": \"" + data +
             cases[i].file + "\", \"time_limit\": 50}},\n" + quad(("q" + name).c_str(), name.c_str(), i - 2);
  }
  scene += "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [1, 1, 1]}}\n]}\n";
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q " + dir.write("untrusted.json", scene));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.errors.find("AddressSanitizer"), std::string::npos) << r.errors;
  const Image image = readImage(out);
  ASSERT_EQ(image.width, kQuads * kSide);
  const float sound[3] = {0.125f, 0.5f, 0.875f};
  for (int q = 0; q < kQuads; ++q) {
    SCOPED_TRACE(q == 0 ? "the sound shader" : cases[q - 1].file);
    const float* want = q == 0 ? sound : cases[q - 1].rgb;
    for (int y = 2; y < kSide - 2; ++y)
      for (int x = q * kSide + 2; x < (q + 1) * kSide - 2; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(image.pixel(x, y)[c], want[c], 1e-6f) << x << ", " << y << " channel " << c;
    if (q == 0) continue;
    const std::string path = data + cases[q - 1].file;
    int named = 0;
    for (size_t at = r.errors.find(path); at != std::string::npos; at = r.errors.find(path, at + 1)) ++named;
    EXPECT_EQ(named, cases[q - 1].messages) << r.errors;
  }
}
