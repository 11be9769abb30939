// TestGLSLTex through tesk-render: the rings shader run by the engine gives
// the picture of its GLM port (TestGLSLNativeTex) on a quad beside it, and a
// shader that does not compile leaves its quad black and is logged once with
// the object's name, and a shader's indirect light in a white environment is
// white. One render: the four quads side by side.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

constexpr int kSize = 44;  // 20 pixels per unit: the view is 2.2 wide at the quads

std::string quad(const char* name, const char* texture, double x, double y, double size = 1) {
  return std::string("{\"type\": \"TestBSDFMtl\", \"name\": \"") + name + "Mtl\", \"params\": {\"bsdf\": \"light\", "
         "\"color\": \"@" + texture + "\"}},\n{\"type\": \"Node\", \"name\": \"" + name + "\", \"params\": "
         "{\"geometry\": \"@quad\", \"material\": \"@" + name + "Mtl\", \"transform\": {\"matrix\": [[" + std::to_string(size) +
         ", 0, 0], [0, " + std::to_string(size) + ", 0], [0, 0, 1]], \"offset\": [" + std::to_string(x) + ", " + std::to_string(y) + ", 0]}}},\n";
}

}  // namespace

TEST(GLSLTexRender, ShaderMatchesItsNativePortAndABrokenShaderIsLoggedOnce) {
  TempFolder dir;
  const std::string broken = dir.write("broken.frag", "void main() { gl_FragColor = vec4(undefinedThing); }\n");
  const std::string rings = std::string(TESK_SOURCE_DIR) + "/scenes/glsl/rings.frag";
  // In a white environment the irradiance about the normal is white.
  const std::string irradiance =
      dir.write("irradiance.frag", "void main() { gl_FragColor = vec4(tr_irradiance(tr_Normal, 1.0), 1.0); }\n");
  const std::string out = dir.file("glsl.exr");
  const double distance = 1.1 / std::tan(M_PI / 6);
  const std::string scene =
      "{\"render\": {\"width\": 44, \"height\": 44, \"samples\": 1, \"jitter\": false, \"output\": \"" + out +
      "\", \"camera\": {\"position\": [0, 0, " + std::to_string(distance) +
      "], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 60}},\n\"plugins\": [\n"
      "{\"type\": \"GeomStaticMesh\", \"name\": \"quad\", \"params\": {\"vertices\": [[0, 0, 0], [1, 0, 0], [1, 1, 0], "
      "[0, 1, 0]], \"faces\": [0, 1, 2, 0, 2, 3]}},\n"
      "{\"type\": \"UVWGenObjectBBox\", \"name\": \"bbox\", \"params\": {}},\n"
      "{\"type\": \"TestGLSLTex\", \"name\": \"glslRings\", \"params\": {\"shader_file\": \"" + rings +
      "\", \"uvwgen\": \"@bbox\"}},\n"
      "{\"type\": \"TestGLSLNativeTex\", \"name\": \"nativeRings\", \"params\": {\"uvwgen\": \"@bbox\"}},\n"
      "{\"type\": \"TestGLSLTex\", \"name\": \"broken\", \"params\": {\"shader_file\": \"" + broken +
      "\", \"uvwgen\": \"@bbox\"}},\n"
      "{\"type\": \"TestGLSLTex\", \"name\": \"irradiance\", \"params\": {\"shader_file\": \"" + irradiance +
      "\"}},\n" +
      quad("left", "glslRings", -1.05, -1.05) + quad("right", "nativeRings", 0.05, -1.05) +
      quad("top", "broken", -0.5, 0.05) + quad("corner", "irradiance", -1.05, 0.05, 0.4) +
      "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [1, 1, 1], "
      "\"gi_color\": [1, 1, 1]}}\n]}\n";
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q " + dir.write("glsl.json", scene));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(out);
  ASSERT_EQ(image.width, kSize);

  int lit = 0;
  for (int y = kSize / 2; y < kSize; ++y)
    for (int x = 0; x < kSize / 2; ++x) {
      const float* glsl = image.pixel(x, y);
      const float* native = image.pixel(x + kSize / 2, y);
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(glsl[c], native[c], 1e-5f) << x << ", " << y << " channel " << c;
      if (glsl[0] + glsl[1] + glsl[2] > 0.05f) ++lit;
    }
  EXPECT_GT(lit, 300);  // the quad shows its pattern

  // The broken quad covers columns 12-31 and rows 1-20, the irradiance quad columns 1-8, rows 13-20.
  for (int y = 2; y < 20; ++y)
    for (int x = 13; x < 31; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(image.pixel(x, y)[c], 0.0f) << x << ", " << y;
  for (int y = 14; y < 20; ++y)
    for (int x = 2; x < 8; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(image.pixel(x, y)[c], 1.0f, 1e-5f) << x << ", " << y;
  const std::string label = "TestGLSLTex \"broken\": parameter \"shader_file\"";
  const size_t first = r.errors.find(label);
  ASSERT_NE(first, std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find(label, first + 1), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("undefinedThing"), std::string::npos) << r.errors;  // the front end's log
  EXPECT_EQ(r.errors.find("glslRings"), std::string::npos) << r.errors;
}

// A shader file that never ends or fails after the open is refused at once,
// named, and the rest of the scene renders.
TEST(GLSLTexRender, AShaderFileThatIsNoFileOrDoesNotReadIsNamed) {
  TempFolder dir;
  const std::string fifo = dir.file("pipe.frag");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string file, reason;
  } cases[] = {{"pipe", fifo, "not a regular file"},
               {"zero", "/dev/zero", "not a regular file"},
               {"mem", "/proc/self/mem", "cannot be read (Input/output error)"}};
  std::string plugins =
      "{\"type\": \"GeomStaticMesh\", \"name\": \"quad\", \"params\": {\"vertices\": [[0, 0, 0], [1, 0, 0], [1, 1, 0], "
      "[0, 1, 0]], \"faces\": [0, 1, 2, 0, 2, 3]}},\n";
  for (const auto& c : cases)
    plugins += std::string("{\"type\": \"TestGLSLTex\", \"name\": \"") + c.name + "\", \"params\": {\"shader_file\": \"" +
               c.file + "\"}},\n" + quad((std::string("q") + c.name).c_str(), c.name, -0.5, -0.5);
  const std::string scene = "{\"render\": {\"width\": 8, \"height\": 8, \"samples\": 1, \"output\": \"" +
                            dir.file("out.exr") +
                            "\", \"camera\": {\"position\": [0, 0, 2], \"target\": [0, 0, 0], \"up\": [0, 1, 0], "
                            "\"fov\": 60}},\n\"plugins\": [\n" +
                            plugins.substr(0, plugins.size() - 2) + "\n]}\n";
  const std::string folders = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(folders + "-q " + dir.write("files.json", scene));
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(r.errors.find(std::string("TestGLSLTex \"") + c.name + "\": parameter \"shader_file\""), std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("Cannot open file \"" + c.file + "\": " + c.reason), std::string::npos) << r.errors;
  }
}
