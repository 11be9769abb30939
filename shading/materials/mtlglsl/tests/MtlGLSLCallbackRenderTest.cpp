// The GLSL material's own host callbacks through tesk-render: texture
// lookups of a renderer texture at shader coordinates (2D, projective, cube,
// a sampler with no texture), the hit's normal and position in camera space
// against the sphere's, a traced mirror ray against the environment with the
// renderer's tracing switch on and off, a diffuse closure in a white
// furnace, a light loop under a point light, and shaders that misuse the
// callbacks.
#include "lights/framework/tests/LightScene.h"
#include "platform/testing/RenderTestSupport.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

constexpr int kSize = 24;

std::string plugins() {
  return std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";
}

// A scene seen from (0, 0, 3) with one object `node` (JSON) and the given
// plug-ins before it.
std::string sceneText(const std::string& out, const std::string& pluginObjects, const std::string& node) {
  return "{\"render\": {\"width\": " + std::to_string(kSize) + ", \"height\": " + std::to_string(kSize) +
         ", \"samples\": 1, \"jitter\": false, \"output\": \"" + out +
         "\", \"camera\": {\"position\": [0, 0, 3], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 40}},\n"
         "\"plugins\": [\n" + pluginObjects + node + "\n]}\n";
}

const char* kBigQuad =
    "{\"type\": \"GeomStaticMesh\", \"name\": \"quad\", \"params\": {\"vertices\": [[-10, -10, 0], [10, -10, 0], "
    "[10, 10, 0], [-10, 10, 0]], \"faces\": [0, 1, 2, 0, 2, 3]}},\n";
const char* kQuadNode = "{\"type\": \"Node\", \"name\": \"wall\", \"params\": {\"geometry\": \"@quad\", \"material\": \"@glsl\"}}";
const char* kSphereNode = "{\"type\": \"Node\", \"name\": \"ball\", \"params\": {\"geometry\": \"@ballMesh\", \"material\": \"@glsl\"}}";

std::string sphereMesh() {
  return std::string("{\"type\": \"GeomStaticMesh\", \"name\": \"ballMesh\", \"obj\": \"") + TESK_SOURCE_DIR +
         "/scenes/sphere.obj\"},\n";
}

Image render(const TempFolder& dir, const std::string& name, const std::string& text, std::string* errors = nullptr) {
  const std::string out = dir.file(name + ".exr");
  const RunResult r = runRender(plugins() + dir.write(name + ".json", text));
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  if (errors) *errors = r.errors;
  return r.exitCode == 0 ? readImage(out) : Image();
}

}  // namespace

// r: a u ramp looked up at the pixel's x; g: a cube lookup along +x, the
// centre of the +x cell (u 0.625); b: a projective lookup with q = 2 (u
// 0.25) plus the red of a sampler without a texture (black); a: that
// sampler's alpha (opaque).
TEST(MtlGLSLCallbackRender, TextureLookupsEvaluateTheSamplersTextureAtTheShadersCoordinates) {
  TempFolder dir;
  const std::string shader = dir.write("lookups.frag",
      "uniform sampler2D none;\nuniform sampler2D ramp;\nuniform samplerCube cube;\n"
      "void main() {\n"
      "  float r = texture2D(ramp, vec2(gl_FragCoord.x / 24.0, 0.7)).r;\n"
      "  float g = textureCube(cube, vec3(1.0, 0.0, 0.0)).r;\n"
      "  float b = texture2DProj(ramp, vec3(0.5, 0.1, 2.0)).r + texture2D(none, vec2(0.5)).r;\n"
      "  gl_FragColor = vec4(r, g, b, texture2D(none, vec2(0.5)).a);\n}\n");
  const std::string text = sceneText(dir.file("lookups.exr"),
      std::string(kBigQuad) +
          "{\"type\": \"TestUVWShapeTexture\", \"name\": \"uRamp\", \"params\": {\"shape\": 1}},\n"
          "{\"type\": \"MtlGLSL\", \"name\": \"glsl\", \"params\": {\"shader_file\": \"" + shader +
          "\", \"use_shader_alpha\": true, \"textures\": [\"@uRamp\", \"@uRamp\"]}},\n",
      kQuadNode);
  std::string errors;
  const Image image = render(dir, "lookups", text, &errors);
  ASSERT_EQ(image.width, kSize) << errors;
  EXPECT_EQ(errors.find("glsl"), std::string::npos) << errors;  // nothing to report
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      const float* p = image.pixel(x, y);
      ASSERT_NEAR(p[0], (x + 0.5f) / kSize, 1e-6f);
      ASSERT_NEAR(p[1], 0.625f, 1e-6f);
      ASSERT_NEAR(p[2], 0.25f, 1e-6f);
      ASSERT_EQ(p[3], 1.0f);
    }
}

// The shader's normal and position, taken back to world space, are the unit
// sphere's: the normal at a point of the sphere is the point itself (within
// the tessellation's error).
TEST(MtlGLSLCallbackRender, NormalAndPositionAreTheSpheresInCameraSpace) {
  TempFolder dir;
  struct Case {
    const char* name;
    const char* value;  // world space, in [-1, 1]
  } cases[] = {
      {"normal", "(tr_CameraToWorld * vec4(tr_Normal, 0.0)).xyz"},
      {"position", "(tr_CameraToWorld * vec4(tr_Position, 1.0)).xyz"},
  };
  Image images[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string shader = dir.write(std::string(cases[i].name) + ".frag",
        std::string("void main() { gl_FragColor = vec4(0.5 * ") + cases[i].value + " + 0.5, 1.0); }\n");
    const std::string text = sceneText(dir.file(std::string(cases[i].name) + ".exr"),
        sphereMesh() + "{\"type\": \"MtlGLSL\", \"name\": \"glsl\", \"params\": {\"shader_file\": \"" + shader +
            "\"}},\n", kSphereNode);
    images[i] = render(dir, cases[i].name, text);
    ASSERT_EQ(images[i].width, kSize);
  }
  int covered = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float* n = images[0].pixel(x, y);
      const float* p = images[1].pixel(x, y);
      if (p[3] < 1) continue;  // the sky
      ++covered;
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      double len = 0;
      for (int c = 0; c < 3; ++c) len += (2.0 * p[c] - 1) * (2.0 * p[c] - 1);
      ASSERT_NEAR(std::sqrt(len), 1.0, 0.01);  // on the sphere
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(2.0 * n[c] - 1, (2.0 * p[c] - 1) / std::sqrt(len), 0.02) << c;
      ASSERT_GT(2.0 * p[2] - 1, 0.0);  // the side facing the camera
    }
  EXPECT_GT(covered, kSize * kSize / 4);
}

// A mirror ray about the quad's normal leaves the scene: it brings back the
// environment, unless the renderer traces no reflections.
TEST(MtlGLSLCallbackRender, MirrorTraceSeesTheEnvironmentUnlessReflectionsAreOff) {
  TempFolder dir;
  const std::string shader = dir.write("mirror.frag", "void main() { gl_FragColor = tr_trace(13, tr_Normal); }\n");
  struct Case {
    const char* name;
    const char* reflections;
    float expected[3];
  } cases[] = {
      {"reflections on", "true", {0.2f, 0.4f, 0.8f}},
      {"reflections off", "false", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = sceneText(dir.file("mirror.exr"),
        std::string(kBigQuad) +
            "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0.2, 0.4, 0.8]}},\n"
            "{\"type\": \"SettingsOptions\", \"name\": \"options\", \"params\": {\"mtl_reflectionRefraction\": " +
            c.reflections + "}},\n"
            "{\"type\": \"MtlGLSL\", \"name\": \"glsl\", \"params\": {\"shader_file\": \"" + shader + "\"}},\n",
        kQuadNode);
    const Image image = render(dir, "mirror", text);
    ASSERT_EQ(image.width, kSize);
    for (int y = 0; y < kSize; y += 5)
      for (int x = 0; x < kSize; x += 5)
        for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(image.pixel(x, y)[ch], c.expected[ch], 1e-5f) << x << ", " << y;
  }
}

// A shader that draws sequence samples and traces a mirror ray onto a second
// quad behind the camera, shaded by the same shader one ray deeper: each
// pixel mixes the camera hit's samples with the child's. The samples come
// from the pixel sample's own sequence, which the traced ray is handed: two
// renders with one seed agree bit for bit on one thread and on three, and
// another seed changes the picture.
TEST(MtlGLSLCallbackRender, SequenceSamplesFollowTheSeedWhateverTheThreads) {
  TempFolder dir;
  const std::string shader = dir.write("samples.frag",
      "void main() {\n  vec3 s = tr_randomSample(1, 4);\n"
      "  if (tr_TotalRayDepth == 0) gl_FragColor = vec4(0.5 * s + 0.5 * tr_trace(13, tr_Normal).rgb, 1.0);\n"
      "  else gl_FragColor = vec4(s, 1.0);\n}\n");
  const std::string objects =
      std::string(kBigQuad) +
      "{\"type\": \"GeomStaticMesh\", \"name\": \"backQuad\", \"params\": {\"vertices\": [[-10, -10, 5], "
      "[10, -10, 5], [10, 10, 5], [-10, 10, 5]], \"faces\": [0, 1, 2, 0, 2, 3]}},\n"
      "{\"type\": \"MtlGLSL\", \"name\": \"glsl\", \"params\": {\"shader_file\": \"" + shader + "\"}},\n";
  const std::string nodes = std::string(kQuadNode) +
      ",\n{\"type\": \"Node\", \"name\": \"back\", \"params\": {\"geometry\": \"@backQuad\", \"material\": \"@glsl\"}}";
  const auto renderWith = [&](int seed, int threads) {
    std::string text = sceneText(dir.file("samples.exr"), objects, nodes);
    const std::string samples = "\"samples\": 1";
    text.replace(text.find(samples), samples.size(), "\"samples\": 4, \"seed\": " + std::to_string(seed));
    const RunResult r = runRender(plugins() + "-threads " + std::to_string(threads) + " " + dir.write("samples.json", text));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return r.exitCode == 0 ? readImage(dir.file("samples.exr")) : Image();
  };
  const Image first = renderWith(3, 1), again = renderWith(3, 3), other = renderWith(4, 3);
  ASSERT_EQ(first.width, kSize);
  ASSERT_EQ(again.width, kSize);
  ASSERT_EQ(other.width, kSize);
  int changed = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        ASSERT_EQ(first.pixel(x, y)[ch], again.pixel(x, y)[ch]) << x << ", " << y;
        changed += first.pixel(x, y)[ch] != other.pixel(x, y)[ch];
      }
  EXPECT_GT(changed, 3 * kSize * kSize * 9 / 10);
}

// A diffuse closure in a white furnace reflects its colour (unclamped: the
// clamp of each sample would bias the mean).
TEST(MtlGLSLCallbackRender, DiffuseClosureInAWhiteFurnaceShowsItsColour) {
  TempFolder dir;
  const std::string shader = dir.write("diffuse.frag",
      "void main() {\n  tr_brdf_diffuse(tr_DiffuseBRDFSettings(vec3(0.5, 0.25, 0.75), tr_Normal, 0.0, vec3(0.0)));\n"
      "  gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n}\n");
  FurnaceScene scene = smallSphereFurnace("MtlGLSL", "{\"shader_file\": \"" + shader + "\", \"clamp_result\": false}", 512);
  const FurnaceRender r = renderFurnaceMean(scene, "glsl diffuse closure");
  ASSERT_TRUE(r.ok) << r.errors;
  ASSERT_GT(r.mean.pixels, 20);
  const double expected[3] = {0.5, 0.25, 0.75};
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(r.mean.rgb[ch], expected[ch], 0.01 * expected[ch]) << "channel " << ch;
}

// Shaders that misuse the callbacks render without a crash, every pixel a
// number, and name the material at most once: a mirror inside a mirror
// sphere traces until the depth limit; a closure of NaN arguments is left
// out (one message); a uvw slot past the generators reads zero; a material
// that samples itself reads black.
TEST(MtlGLSLCallbackRender, MisusedCallbacksEndCleanly) {
  TempFolder dir;
  struct Case {
    const char* name;
    const char* shader;
    int messages;    // naming the material
    float expected;  // every channel of every pixel; < 0: only finite
  } cases[] = {
      {"mirrors to the depth limit", "void main() { gl_FragColor = vec4(0.05) + 0.9 * tr_trace(13, tr_Normal); }", 0,
       -1},
      {"NaN closure", "uniform float zero;\nvoid main() {\n  float nan = zero / zero;\n"
       "  tr_brdf_diffuse(tr_DiffuseBRDFSettings(vec3(nan), tr_Normal, 0.0, vec3(0.0)));\n"
       "  tr_brdf_diffuse(tr_DiffuseBRDFSettings(vec3(0.5), vec3(nan), 0.0, vec3(0.0)));\n"
       "  gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n}\n", 1, 0},
      {"uvw slot past the generators", "void main() { gl_FragColor = vec4(gl_TexCoord[3].xyz + vec3(0.25), 1.0); }", 0,
       0.25f},
      // Its own texture: the lookup inside the run finds the machine busy
      // and reads black.
      {"a material that samples itself", "uniform sampler2D self;\n"
       "void main() { gl_FragColor = texture2D(self, vec2(0.5)) + vec4(0.5, 0.5, 0.5, 0.0); }", 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shader = dir.write("misuse.frag", c.shader);
    // The camera inside a unit sphere of the material, two units across.
    const std::string text =
        "{\"render\": {\"width\": 12, \"height\": 12, \"samples\": 1, \"jitter\": false, \"output\": \"" +
        dir.file("misuse.exr") +
        "\", \"camera\": {\"position\": [0, 0, 0], \"target\": [0, 0, -1], \"up\": [0, 1, 0], \"fov\": 60}},\n"
        "\"plugins\": [\n" + sphereMesh() +
        "{\"type\": \"UVWGenObjectBBox\", \"name\": \"bbox\", \"params\": {}},\n"
        "{\"type\": \"MtlGLSL\", \"name\": \"glsl\", \"params\": {\"shader_file\": \"" + shader +
        "\", \"uniforms\": [\"zero\", 0.0], \"uvw_generators\": [\"@bbox\"], \"textures\": [\"@glsl\"]}},\n" + kSphereNode + "\n]}\n";
    std::string errors;
    const Image image = render(dir, "misuse", text, &errors);
    ASSERT_EQ(image.width, 12) << errors;
    EXPECT_EQ(occurrences(errors, "MtlGLSL \"glsl\""), c.messages) << errors;
    for (float v : image.rgba) ASSERT_TRUE(std::isfinite(v));
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        for (int ch = 0; ch < 3 && c.expected >= 0; ++ch) ASSERT_EQ(image.pixel(x, y)[ch], c.expected) << x << ", " << y;
  }
}

// A shader's light loop over one point light on a plane is Lambert's
// I cos(theta) / r^2 at every pixel.
TEST(MtlGLSLCallbackRender, LightLoopUnderAPointLightIsLambert) {
  using namespace LightSceneTest;
  TempFolder dir;
  const std::string shader = dir.write("lambert.frag",
      "void main() {\n  vec3 n = normalize(tr_Normal);\n  vec3 c = vec3(0.0);\n"
      "  for (int i = 0; i < tr_NumLights; i++) {\n    tr_LightIterator l;\n    tr_evalLight(i, tr_Position, n, l);\n"
      "    c += l.contribution * max(l.dot_nl, 0.0);\n  }\n  gl_FragColor = vec4(c, 1.0);\n}\n");
  LightScene s;
  s.samples = 1;
  s.lightParams = ", \"intensity\": 4, \"decay\": 2";
  std::string text = sceneText(s);
  const std::string white = R"({"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}})";
  const size_t at = text.find(white);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, white.size(), "{\"type\": \"MtlGLSL\", \"name\": \"white\", \"params\": {\"shader_file\": \"" + shader +
                                     "\", \"clamp_result\": false}}");
  Image image;
  std::string errors;
  ASSERT_TRUE(renderText(text, image, errors)) << errors;
  for (int y = 0; y < image.height; y += 4)
    for (int x = 0; x < image.width; x += 4) {
      const double expected = irradiance(s.light, planePoint(x, y), 4, 2);
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_NEAR(image.pixel(x, y)[ch], expected, 1e-4 * expected + 1e-6) << x << ", " << y << " channel " << ch;
    }
}
