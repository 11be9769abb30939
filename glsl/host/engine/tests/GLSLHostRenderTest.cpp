// The host classes of teskglsl2011.so through tesk-render: TeskGLSLMtl as
// HostMtl (a closure shader through the renderer's BSDF shading, any other
// shader written straight into the output) and TeskGLSLTex as HostTexmap
// (the colour of a light material), on a sphere in a white environment; a
// shader file that does not load is a scene error.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

using namespace TUtils;

namespace {

std::string hostObject(const std::string& cls, const std::string& shader, const std::string& more = "") {
  return "{\"library\": \"teskglsl2011.so\", \"class\": \"" + cls + "\", \"set\": [\"shader_file=" + shader + "\"" +
         more + "]}";
}

}  // namespace

TEST(GLSLHostRender, TheMaterialAndTheMapShadeInTheRenderer) {
  MtlTempFolder dir;
  const std::string closure = std::string(TESK_SOURCE_DIR) + "/glsl/host/tests/data/diffuse.frag";
  const std::string flat = dir.write("flat.frag", "void main() { gl_FragColor = vec4(0.3, 0.6, 0.9, 1.0); }\n");
  struct Case {
    const char* label;
    FurnaceScene scene;
    double rgb[3], tolerance;
  } cases[] = {
      {"closure material", smallSphereFurnace("HostMtl", hostObject("TeskGLSLMtl", closure), 64), {1, 1, 1}, 0.01},
      {"direct material", smallSphereFurnace("HostMtl", hostObject("TeskGLSLMtl", flat), 1), {0.3, 0.6, 0.9}, 1e-5},
      {"map of a light material",
       smallSphereFurnace("TestBSDFMtl", R"({"bsdf": "light", "color": "@glslMap"})", 1), {0.3, 0.6, 0.9}, 1e-5},
      {"map of a closure shader",
       smallSphereFurnace("TestBSDFMtl", R"({"bsdf": "light", "color": "@closureMap"})", 1), {0, 0, 0}, 1e-6},
  };
  cases[2].scene.extraPlugins = "{\"type\": \"HostTexmap\", \"name\": \"glslMap\", \"params\": " +
                                hostObject("TeskGLSLTex", flat) + "}";
  cases[3].scene.extraPlugins = "{\"type\": \"HostTexmap\", \"name\": \"closureMap\", \"params\": " +
                                hostObject("TeskGLSLTex", closure) + "}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image image, depth;
    std::string errors;
    ASSERT_TRUE(renderFurnace(dir, "host", c.scene, image, depth, errors)) << errors;
    const Mean m = objectMean(image, depth);
    ASSERT_GT(m.pixels, 16);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(m.rgb[k], c.rgb[k], c.tolerance * std::max(c.rgb[k], 1.0)) << "channel " << k;
  }
}

// A shader file that does not load breaks the scene: one line naming the
// object, its parameter and why, and exit 1 instead of a black render.
TEST(GLSLHostRender, AShaderThatDoesNotLoadIsASceneError) {
  MtlTempFolder dir;
  const std::string broken = dir.write("broken.frag", "void main() { gl_FragColor = vec4(1.0) + ; }\n");
  const std::string fifo = dir.file("pipe.frag");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* label;
    std::string file, why;
  } cases[] = {{"a missing file", dir.file("missing.frag"), "Could not open " + dir.file("missing.frag")},
               {"a FIFO", fifo, "Could not open " + fifo + ": not a regular file"},
               {"/dev/zero", "/dev/zero", "Could not open /dev/zero"},
               {"a shader that does not compile", broken, "broken.frag"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FurnaceScene scene = smallSphereFurnace("TestBSDFMtl", R"({"bsdf": "light", "color": "@glslMap"})", 1);
    scene.extraPlugins =
        "{\"type\": \"HostTexmap\", \"name\": \"glslMap\", \"params\": " + hostObject("TeskGLSLTex", c.file) + "}";
    Image image, depth;
    std::string errors;
    EXPECT_FALSE(renderFurnace(dir, "broken", scene, image, depth, errors));
    EXPECT_NE(errors.find("plugin \"glslMap\", parameter \"set\": shader_file=" + c.file), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  }
}
