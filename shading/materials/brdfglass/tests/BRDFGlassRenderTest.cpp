// The glass BRDFs through tesk-render: a slab of glass in front of a plane
// that shows its own world position shifts every pixel's ray as Snell's law
// gives at its two faces; glass spheres in a uniform environment of radiance 1 (clear at
// ior 1 shows 1, frosted and dispersive glass add no light); bad values are
// reported once and the glass renders on.
#include "platform/testing/RenderTestSupport.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

const int width = 40, height = 30;
const double fov = 0.9;                  // radians, horizontal
const double eye[3] = {0.3, -0.2, 4.0};  // the view looks down -z
const double slabBottomZ = -0.3, backdropZ = -0.5, glassIOR = 1.5;

std::string snellScene(const std::string& output) {
  // A square at height z facing +z, or -z when `down`.
  auto quad = [](double z, bool down = false) {
    const std::string s = std::to_string(z);
    return "\"vertices\": [[-1, -1, " + s + "], [1, -1, " + s + "], [1, 1, " + s + "], [-1, 1, " + s +
           "]], \"faces\": " + (down ? "[0, 2, 1, 0, 3, 2]" : "[0, 1, 2, 0, 2, 3]");
  };
  return "{\"render\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
         ", \"samples\": 1, \"jitter\": false, \"output\": \"" + output +
         "\"},\n\"plugins\": [\n"
         "{\"type\": \"RenderView\", \"name\": \"view\", \"params\": {\"fov\": " +
         std::to_string(fov) +
         ", \"transform\": {\"matrix\": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], \"offset\": [0.3, -0.2, 4]}}},\n"
         "{\"type\": \"UVWGenPlanarWorld\", \"name\": \"world\", \"params\": {}},\n"
         "{\"type\": \"GeomStaticMesh\", \"name\": \"slabTop\", \"params\": {" +
         quad(0) +
         "}},\n"
         "{\"type\": \"GeomStaticMesh\", \"name\": \"slabBottom\", \"params\": {" +
         quad(slabBottomZ, true) +
         "}},\n"
         "{\"type\": \"GeomStaticMesh\", \"name\": \"backQuad\", \"params\": {" +
         quad(backdropZ) +
         "}},\n"
         "{\"type\": \"TestMappedTexture\", \"name\": \"uvwTex\", \"params\": {\"use_3d_mapping\": false, \"wrap\": "
         "false, \"uvwgen\": \"@world\"}},\n"
         "{\"type\": \"TestBSDFMtl\", \"name\": \"shows\", \"params\": {\"bsdf\": \"light\", \"color\": \"@uvwTex\"}},\n"
         "{\"type\": \"BRDFGlass\", \"name\": \"glass\", \"params\": {\"ior\": " +
         std::to_string(glassIOR) +
         "}},\n"
         "{\"type\": \"Node\", \"name\": \"top\", \"params\": {\"geometry\": \"@slabTop\", \"material\": \"@glass\"}},\n"
         "{\"type\": \"Node\", \"name\": \"bottom\", \"params\": {\"geometry\": \"@slabBottom\", \"material\": "
         "\"@glass\"}},\n"
         "{\"type\": \"Node\", \"name\": \"back\", \"params\": {\"geometry\": \"@backQuad\", \"material\": \"@shows\"}},\n"
         "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0, 0, 0]}},\n"
         // Children leave a surface this far off it: small, so that their
         // start moves their hits by far less than the tolerance.
         "{\"type\": \"SettingsOptions\", \"name\": \"options\", \"params\": {\"ray_bias\": 1e-7}}\n]}\n";
}

// Each pixel centre's ray meets the slab's top z = 0, refracts into index
// 1.5, leaves through its bottom (facing down) back along its first
// direction and shows the point where it meets the plane below.
TEST(BRDFGlassRenderTest, ASlabOfGlassShiftsRaysAsSnellsLawGives) {
  TempFolder dir;
  const std::string out = dir.file("snell.exr");
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q " + dir.write("scene.json", snellScene(out)));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(out);
  ASSERT_EQ(image.width, width);
  const double s = 2 * std::tan(fov / 2) / width;
  int checked = 0;
  double worst = 0;
  for (int py = 0; py < height; py++)
    for (int px = 0; px < width; px++) {
      double d[3] = {(px + 0.5 - width / 2.0) * s, -(py + 0.5 - height / 2.0) * s, -1};
      const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + 1);
      for (double& c : d) c /= len;
      const double t = eye[2] / -d[2];
      const double p[2] = {eye[0] + t * d[0], eye[1] + t * d[1]};
      // Snell's law about the normal +z, from 1 into the glass.
      const double eta = 1 / glassIOR, cosi = -d[2];
      const double cost = std::sqrt(1 - eta * eta * (1 - cosi * cosi));
      const double rr[3] = {eta * d[0], eta * d[1], -cost};
      const double u = -slabBottomZ / cost;
      const double b[2] = {p[0] + u * rr[0], p[1] + u * rr[1]};
      const double w = (slabBottomZ - backdropZ) / -d[2];
      const double q[2] = {b[0] + w * d[0], b[1] + w * d[1]};
      auto inside = [](const double* v) {
        return std::fabs(v[0]) < 0.99 && std::fabs(v[1]) < 0.99 && std::fabs(v[0] - v[1]) > 1e-3;
      };
      // The bottom's diagonal runs the other way.
      if (!inside(p) || !inside(b) || !inside(q) || std::fabs(b[0] + b[1]) < 1e-3) continue;
      const float* c = image.pixel(px, py);
      EXPECT_NEAR(c[0], q[0], 1e-5) << "pixel " << px << ", " << py;
      EXPECT_NEAR(c[1], q[1], 1e-5) << "pixel " << px << ", " << py;
      EXPECT_NEAR(c[2], backdropZ, 1e-5) << "pixel " << px << ", " << py;
      worst = std::max({worst, std::fabs(c[0] - q[0]), std::fabs(c[1] - q[1])});
      checked++;
    }
  std::printf("  %d pixels, the largest error %.3g\n", checked, worst);
  EXPECT_GT(checked, 300);
}

TEST(BRDFGlassRenderTest, WhiteFurnace) {
  struct Case {
    const char* label;
    const char* type;
    const char* params;
    int samples;
    double low, high;
  };
  const Case cases[] = {
      {"clear at ior 1", "BRDFGlass", R"({"ior": 1})", 1, 0.99, 1.01},
      {"clear at ior 1.5", "BRDFGlass", R"({"ior": 1.5})", 1, 0.98, 1.01},
      {"frosted", "BRDFGlassGlossy", R"({"glossiness": 0.6, "subdivs": 2})", 4, 0, 1.02},
      {"frosted and dispersive", "BRDFGlassGlossy",
       R"({"glossiness": 0.9, "subdivs": 2, "dispersion_on": 1, "dispersion": 20})", 4, 0, 1.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const FurnaceScene s = smallSphereFurnace(c.type, c.params, c.samples);
    const FurnaceRender r = renderFurnaceMean(s, c.label);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    const Mean& m = r.mean;
    ASSERT_GT(m.pixels, r.image.width * r.image.height / 8);
    for (int ch = 0; ch < 3; ch++) {
      EXPECT_TRUE(std::isfinite(m.rgb[ch])) << "channel " << ch;
      EXPECT_GE(m.rgb[ch], c.low) << "channel " << ch;
      EXPECT_LE(m.rgb[ch], c.high) << "channel " << ch;
    }
  }
}

// An ior of 0 and an ior texture that names the mesh: each reported once,
// the glass renders with the default index, nothing crashes.
TEST(BRDFGlassRenderTest, BadValuesAreReportedAndTheGlassRendersOn) {
  const FurnaceScene s = smallSphereFurnace("BRDFGlass", R"({"ior": 0, "ior_tex": "@mesh"})", 1);
  MtlTempFolder dir;
  Image image, depth;
  std::string errors;
  ASSERT_TRUE(renderFurnace(dir, "bad", s, image, depth, errors)) << errors;
  EXPECT_EQ(occurrences(errors, "[BRDFGlass] mtl: ior is not a positive number; 1.55 is used"), 1) << errors;
  EXPECT_EQ(occurrences(errors, "[BRDFGlass] mtl: ior_tex names a plug-in that is not a texture"), 1) << errors;
  const Mean m = objectMean(image, depth);
  ASSERT_GT(m.pixels, image.width * image.height / 8);
  for (int ch = 0; ch < 3; ch++) {
    EXPECT_TRUE(std::isfinite(m.rgb[ch])) << "channel " << ch;
    EXPECT_GT(m.rgb[ch], 0.5) << "channel " << ch;
    EXPECT_LE(m.rgb[ch], 1.01) << "channel " << ch;
  }
}

}  // namespace
