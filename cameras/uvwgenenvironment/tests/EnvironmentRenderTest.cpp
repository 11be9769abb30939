// UVWGenEnvironment through tesk-render: the uvw test texture as the
// background, every sample through its pixel's centre; each pixel shows the
// mapping of its camera ray's direction, worked out from the pinhole
// camera and the closed forms (EnvironmentRig.h), for every mapping with a
// turned direction matrix, and the screen mapping's image position.
#include "cameras/uvwgenenvironment/tests/EnvironmentRig.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

// The height differs from the width, so a mix-up of the two axes shows up in the expected values.
const int width = 40, height = 30;
const double fovDegrees = 110;
// The camera: at the origin, looking at `target`, y up.
const Vector target(0.3f, -0.2f, -1);

// The turned direction matrix of the scenes (columns).
const Matrix turn(Vector(0.36f, 0.48f, -0.8f), Vector(-0.8f, 0.6f, 0), Vector(0.48f, 0.64f, 0.6f));

// Builds a scene of one generator, one texture reading it and an environment showing that texture.
// With one sample and no jitter the ray passes through the pixel's centre, which pixelDirection
// relies on. Wrapping is off in the texture, so the colour can be compared with the raw
// coordinates.
std::string sceneText(const std::string& mapping, const std::string& output, int threads) {
  // Writes a vector as a JSON array; the matrix is passed as three such columns.
  const auto column = [](const Vector& c) {
    return "[" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + "]";
  };
  return "{\"render\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
         ", \"samples\": 1, \"jitter\": false, \"output\": \"" + output +
         "\", \"camera\": {\"position\": [0, 0, 0], \"target\": " + column(target) +
         ", \"up\": [0, 1, 0], \"fov\": " + std::to_string(fovDegrees) +
         "}},\n\"plugins\": [\n"
         "{\"type\": \"UVWGenEnvironment\", \"name\": \"env\", \"params\": {\"mapping_type\": \"" +
         mapping + "\", \"uvw_matrix\": [" + column(turn[0]) + ", " + column(turn[1]) + ", " + column(turn[2]) +
         "]}},\n"
         "{\"type\": \"TestMappedTexture\", \"name\": \"uvwTex\", \"params\": {\"use_3d_mapping\": false, \"wrap\": "
         "false, \"uvwgen\": \"@env\"}},\n"
         "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0, 0, 0], \"bg_tex\": "
         "\"@uvwTex\"}}\n]}\n";
}

// The world direction of the ray through pixel centre (px, py).
Vector pixelDirection(int px, int py) {
  // Forward has length 1, so the image plane lies at distance 1 from the camera. The cross product
  // needs a target that is not straight above or below.
  const Vector forward = normalize(target);
  const Vector right = normalize(crossf(forward, Vector(0, 1, 0)));
  const Vector up = crossf(right, forward);
  // The field of view spans the width. Dividing by 360 gives the half angle in radians, here 55
  // degrees, so the plane is 2 * 1.428 = 2.856 wide and one pixel is 0.0714.
  const double s = 2 * std::tan(fovDegrees * M_PI / 360) / width;
  // Row 0 is the top of the image, hence the minus sign. Pixel (0, 0) has cx = -19.5 * 0.0714 =
  // -1.392 and cy = 14.5 * 0.0714 = 1.035.
  const double cx = (px + 0.5 - width / 2.0) * s, cy = -(py + 0.5 - height / 2.0) * s;
  return normalize(right * float(cx) + up * float(cy) + forward);
}

// Runs the renderer as a separate program and reads back the file it wrote, so plug-in loading and
// scene parsing are covered along with the mapping.
Image render(const TempFolder& dir, const std::string& mapping, int threads) {
  const std::string out = dir.file(mapping + std::to_string(threads) + ".exr");
  const std::string path = dir.write(mapping + ".json", sceneText(mapping, out, threads));
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q -threads " + std::to_string(threads) + " " + path);
  // An EXPECT, because a gtest ASSERT cannot be used in a function that returns a value. After a
  // failed run readImage is still called, and the size checks of the caller have to catch the
  // result.
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  return readImage(out);
}

TEST(EnvironmentRender, EveryPixelShowsItsDirectionsMapping) {
  TempFolder dir;
  for (const char* mapping : envtest::allMappings) {
    SCOPED_TRACE(mapping);
    const std::string m = mapping;
    const Image image = render(dir, m, 1);
    // The loops below index pixels by the expected size, so a wrong size must end the test first.
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    int checked = 0;
    for (int py = 0; py < height; py++)
      for (int px = 0; px < width; px++) {
        // The columns of turn are perpendicular and of unit length, so d keeps length 1 and the
        // fixed tolerances below mean the same for all pixels.
        const Vector d = turn * pixelDirection(px, py);
        // Directions within a rounding of a cube's diagonal or a pole may
        // go either way.
        const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        // Near a face edge a tiny rounding picks the other face, which lies elsewhere in the
        // cross, so u and v would jump.
        if (m == "cubic" && (std::fabs(ax - ay) < 1e-4f || std::fabs(ax - az) < 1e-4f || std::fabs(ay - az) < 1e-4f))
          continue;
        // Drops directions within about 0.001 radians of the z axis, where the azimuth is
        // ill-defined.
        if (d.x * d.x + d.y * d.y < 1e-6f) continue;
        double u, v;
        envtest::closedForm(m, d.x, d.y, d.z, u, v);
        const float* p = image.pixel(px, py);
        double du = std::fabs(p[0] - u);
        // The remaining mappings take u from the azimuth, where 0 and 1 are the same direction:
        // 0.000002 against 0.999998 differs by 0.999996, which becomes 0.000004. The four named
        // here have no such seam in u, so they must match directly.
        if (m != "angular" && m != "cubic" && m != "mirror_ball" && m != "max_shrink_wrap")
          du = std::fmin(du, std::fabs(du - 1));
        EXPECT_LT(du, 1e-5) << "pixel " << px << ", " << py;
        EXPECT_NEAR(p[1], v, 1e-5) << "pixel " << px << ", " << py;
        EXPECT_EQ(p[2], 0) << "pixel " << px << ", " << py;
        checked++;
      }
    // Keeps the skips from emptying the test: more than 1080 of the 1200 pixels must have been
    // compared.
    EXPECT_GT(checked, width * height * 9 / 10);
  }
}

// The scene still carries the turned matrix, which must have no effect here. Pixel (0, 0) expects
// u = 0.5 / 40 = 0.0125 and v = 1 - 0.5 / 30 = 0.983.
TEST(EnvironmentRender, ScreenShowsTheImagePosition) {
  TempFolder dir;
  const Image image = render(dir, "screen", 1);
  ASSERT_EQ(image.width, width);
  for (int py = 0; py < height; py++)
    for (int px = 0; px < width; px++) {
      const float* p = image.pixel(px, py);
      EXPECT_NEAR(p[0], (px + 0.5) / width, 1e-6) << "pixel " << px << ", " << py;
      EXPECT_NEAR(p[1], 1 - (py + 0.5) / height, 1e-6) << "pixel " << px << ", " << py;
    }
}

}  // namespace

namespace {

// The three generators at once on eight render threads: the background
// through UVWGenEnvironment, the spot mesh through UVWGenChannel, a ground
// quad through UVWGenPlanarWorld; the image equals the one of one thread.
TEST(EnvironmentRender, EightThreadsThroughTheThreeGenerators) {
  TempFolder dir;
  const std::string spot = std::string(TESK_DATA_DIR) + "/meshes/spot.obj";
  const auto text = [&](const std::string& output) {
    // The planar generator's matrix has the columns (0.3, 0, 0), (0, 0, 0) and (0, 0.3, 0), so it
    // turns (x, y, z) into (0.3x, 0.3z, 0) and drops the height. The output path is the one part
    // of the scene that differs between the two runs.
    return "{\"render\": {\"width\": 64, \"height\": 48, \"samples\": 2, \"jitter\": false, \"output\": \"" + output +
           "\", \"camera\": {\"position\": [2.2, 0.8, 2.4], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 60}},\n"
           "\"plugins\": [\n"
           "{\"type\": \"UVWGenEnvironment\", \"name\": \"env\", \"params\": {\"mapping_type\": \"angular\"}},\n"
           "{\"type\": \"TestMappedTexture\", \"name\": \"envTex\", \"params\": {\"use_3d_mapping\": false, \"uvwgen\": \"@env\"}},\n"
           "{\"type\": \"UVWGenChannel\", \"name\": \"chan\", \"params\": {\"uvw_channel\": 1}},\n"
           "{\"type\": \"TestMappedTexture\", \"name\": \"chanTex\", \"params\": {\"use_3d_mapping\": false, \"uvwgen\": \"@chan\"}},\n"
           "{\"type\": \"UVWGenPlanarWorld\", \"name\": \"world\", \"params\": {\"uvw_transform\": {\"matrix\": [[0.3, 0, 0], "
           "[0, 0, 0], [0, 0.3, 0]], \"offset\": [0, 0, 0]}}},\n"
           "{\"type\": \"TestMappedTexture\", \"name\": \"worldTex\", \"params\": {\"use_3d_mapping\": false, \"uvwgen\": \"@world\"}},\n"
           "{\"type\": \"GeomStaticMesh\", \"name\": \"spot\", \"obj\": \"" + spot + "\"},\n"
           "{\"type\": \"GeomStaticMesh\", \"name\": \"ground\", \"params\": {\"vertices\": [[-3, -0.8, -3], [3, -0.8, -3], "
           "[3, -0.8, 3], [-3, -0.8, 3]], \"faces\": [0, 2, 1, 0, 3, 2]}},\n"
           "{\"type\": \"TestBSDFMtl\", \"name\": \"spotMtl\", \"params\": {\"bsdf\": \"light\", \"color\": \"@chanTex\"}},\n"
           "{\"type\": \"TestBSDFMtl\", \"name\": \"groundMtl\", \"params\": {\"bsdf\": \"light\", \"color\": \"@worldTex\"}},\n"
           "{\"type\": \"Node\", \"name\": \"cow\", \"params\": {\"geometry\": \"@spot\", \"material\": \"@spotMtl\"}},\n"
           "{\"type\": \"Node\", \"name\": \"floor\", \"params\": {\"geometry\": \"@ground\", \"material\": \"@groundMtl\"}},\n"
           "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_tex\": \"@envTex\"}}\n]}\n";
  };
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  // Separate files, so the second run cannot overwrite the image it is compared with.
  const std::string one = dir.file("one.exr"), eight = dir.file("eight.exr");
  const RunResult a = runRender(plugins + "-q -threads 1 " + dir.write("one.json", text(one)));
  ASSERT_EQ(a.exitCode, 0) << a.errors;
  const RunResult b = runRender(plugins + "-q -threads 8 " + dir.write("eight.json", text(eight)));
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  const Image x = readImage(one), y = readImage(eight);
  ASSERT_EQ(x.width, 64);
  ASSERT_EQ(y.width, 64);
  double sum = 0;
  for (int py = 0; py < 48; py++)
    for (int px = 0; px < 64; px++)
      for (int k = 0; k < 4; k++) {
        // Exact equality, without a tolerance: the same arithmetic must run for a sample whichever
        // thread takes it, and state shared between threads would show as a difference.
        ASSERT_EQ(x.pixel(px, py)[k], y.pixel(px, py)[k]) << "pixel " << px << ", " << py;
        sum += x.pixel(px, py)[k];
      }
  // Two black images would also be equal, so something must have been drawn.
  EXPECT_GT(sum, 0);
}

}  // namespace
