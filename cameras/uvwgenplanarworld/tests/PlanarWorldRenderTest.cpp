// UVWGenPlanarWorld through tesk-render: a quad in the plane z = 0 seen by
// a render view away from the origin, the uvw test texture as a light
// material; every pixel shows the world position where its centre's ray
// meets the plane, with the view's scene offset on and off, and a quad
// with a reference mesh shows the reference position instead.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

const int width = 40, height = 30;
const double fov = 0.9;                  // radians, horizontal
const double eye[3] = {0.3, -0.2, 4.0};  // the view looks down -z

std::string scene(const std::string& output, bool sceneOffset, bool reference) {
  const std::string quad = "\"vertices\": [[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]], \"faces\": [0, 1, 2, 0, 2, 3]";
  const std::string refQuad = "\"vertices\": [[0.25, 0.25, 0.75], [0.75, 0.25, 0.75], [0.75, 0.75, 0.75], [0.25, 0.75, 0.75]], \"faces\": [0, 1, 2, 0, 2, 3]";
  return "{\"render\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
         ", \"samples\": 1, \"jitter\": false, \"output\": \"" + output +
         "\"},\n\"plugins\": [\n"
         "{\"type\": \"RenderView\", \"name\": \"view\", \"params\": {\"fov\": " +
         std::to_string(fov) + ", \"use_scene_offset\": " + (sceneOffset ? "true" : "false") +
         ", \"transform\": {\"matrix\": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], \"offset\": [0.3, -0.2, 4]}}},\n"
         "{\"type\": \"UVWGenPlanarWorld\", \"name\": \"world\", \"params\": {}},\n" +
         (reference ? "{\"type\": \"GeomStaticMesh\", \"name\": \"ref\", \"params\": {" + refQuad + "}},\n" : "") +
         "{\"type\": \"GeomStaticMesh\", \"name\": \"quad\", \"params\": {" + quad +
         (reference ? ", \"reference_mesh\": \"@ref\"" : "") +
         "}},\n"
         "{\"type\": \"TestMappedTexture\", \"name\": \"uvwTex\", \"params\": {\"use_3d_mapping\": false, \"wrap\": "
         "false, \"uvwgen\": \"@world\"}},\n"
         "{\"type\": \"TestBSDFMtl\", \"name\": \"mtl\", \"params\": {\"bsdf\": \"light\", \"color\": \"@uvwTex\"}},\n"
         "{\"type\": \"Node\", \"name\": \"plane\", \"params\": {\"geometry\": \"@quad\", \"material\": \"@mtl\"}},\n"
         "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0, 0, 0]}}\n]}\n";
}

TEST(PlanarWorldRender, PixelsShowTheWorldOrReferencePosition) {
  TempFolder dir;
  struct Case {
    const char* label;
    bool sceneOffset, reference;
  } cases[] = {
      {"scene offset on", true, false},
      {"scene offset off", false, false},
      {"reference mesh", true, true},
  };
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = dir.file(std::string(c.label).substr(0, 5) + std::to_string(c.sceneOffset) + ".exr");
    const std::string path = dir.write("scene.json", scene(out, c.sceneOffset, c.reference));
    const RunResult r = runRender(plugins + "-q " + path);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image image = readImage(out);
    ASSERT_EQ(image.width, width);
    const double s = 2 * std::tan(fov / 2) / width;
    int hits = 0;
    for (int py = 0; py < height; py++)
      for (int px = 0; px < width; px++) {
        const double dx = (px + 0.5 - width / 2.0) * s, dy = -(py + 0.5 - height / 2.0) * s;
        // The ray eye + t (dx, dy, -1) meets z = 0 at t = eye z.
        const double x = eye[0] + eye[2] * dx, y = eye[1] + eye[2] * dy;
        if (std::fabs(x) > 0.99 || std::fabs(y) > 0.99) continue;
        if (std::fabs(x - y) < 1e-3) continue;  // the quad's diagonal
        const float* p = image.pixel(px, py);
        // The reference quad is the quad scaled by 1/4 about (0.5, 0.5, 0.75) (the
        // test texture keeps uvws within [-1, 1]).
        const double ex = c.reference ? 0.5 + 0.25 * x : x, ey = c.reference ? 0.5 + 0.25 * y : y, ez = c.reference ? 0.75 : 0;
        EXPECT_NEAR(p[0], ex, 1e-5) << "pixel " << px << ", " << py;
        EXPECT_NEAR(p[1], ey, 1e-5) << "pixel " << px << ", " << py;
        EXPECT_NEAR(p[2], ez, 1e-5) << "pixel " << px << ", " << py;
        hits++;
      }
    EXPECT_GT(hits, 200);
  }
}

// A colour texture parameter that names the generator itself binds nothing:
// one warning names the material, the parameter and the generator, and the
// quad renders as with the parameter unset.
TEST(PlanarWorldRender, AGeneratorGivenAsATextureIsNamedAndLeftUnset) {
  TempFolder dir;
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const std::string textured = "\"color\": \"@uvwTex\"";
  Image images[2];
  const char* colours[2] = {"\"color\": \"@world\"", nullptr};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(colours[k] ? "the generator as the colour" : "no colour");
    const std::string out = dir.file("colour" + std::to_string(k) + ".exr");
    std::string text = scene(out, true, false);
    const size_t at = text.find(textured);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, textured.size(), colours[k] ? colours[k] : "\"ior\": 1.5");
    const RunResult r = runRender(plugins + "-q " + dir.write("scene.json", text));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const std::string warning =
        "plugin \"mtl\", parameter \"color\": \"world\" is a UVW generator, not a texture; the parameter is left unset";
    size_t said = 0;
    for (size_t w = r.errors.find(warning); w != std::string::npos; w = r.errors.find(warning, w + 1)) said++;
    EXPECT_EQ(said, colours[k] ? 1u : 0u) << r.errors;
    images[k] = readImage(out);
    ASSERT_EQ(images[k].width, width);
  }
  EXPECT_EQ(differingValues(images[0], images[1]), 0);
}

}  // namespace
