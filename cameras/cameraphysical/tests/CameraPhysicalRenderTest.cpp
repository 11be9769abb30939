// CameraPhysical through tesk-render, its images read back: matched to a
// RenderView pinhole it renders that pinhole's image; the image scales with
// its exposure gain; a small emitter off the plane of focus spreads over the
// thin lens's circle of confusion (a pentagon with five blades); a constant
// distortion texture fills the image with the centre's colour and the
// identity map leaves it as it was, on one thread or eight;
// dont_affect_settings leaves the core's camera in charge; one picture of
// the camera road shows clipping, vignetting, a still view under motion blur
// and the view's frame samples.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace TUtils {
namespace {

constexpr int W = 96, H = 72;
const double pi = std::numbers::pi;

// An emitting square of side `size` at depth `depth` in front of the camera
// (which sits at the origin looking down -z), centred at (x, y).
std::string square(const std::string& name, double x, double y, double depth, double size, const char* colour) {
  const double h = size / 2;
  char text[1200];
  std::snprintf(text, sizeof(text),
                R"({"type": "GeomStaticMesh", "name": "%s_mesh", "params": {"vertices": [[%g, %g, %g], [%g, %g, %g], [%g, %g, %g], [%g, %g, %g]], "faces": [0, 1, 2, 0, 2, 3]}},
{"type": "TestBSDFMtl", "name": "%s_mtl", "params": {"bsdf": "light", "color": %s}},
{"type": "Node", "name": "%s", "params": {"geometry": "@%s_mesh", "material": "@%s_mtl"}},
)",
                name.c_str(), x - h, y - h, -depth, x + h, y - h, -depth, x + h, y + h, -depth, x - h, y + h, -depth,
                name.c_str(), colour, name.c_str(), name.c_str(), name.c_str());
  return text;
}

// Three emitters at several depths, partly overlapping, in front of a far wall.
std::string testObjects() {
  return square("wall", 0, 0, 40, 200, "[0.2, 0.3, 0.4, 1]") + square("a", -0.8, 0.3, 4, 1.2, "[1, 0.5, 0.25, 1]") +
         square("b", 0.5, -0.2, 6, 2.5, "[0.25, 1, 0.5, 1]") + square("c", 0.2, 0.6, 3, 0.4, "[0.5, 0.25, 1, 1]");
}

std::string scene(const std::string& objects, const std::string& settings, int samples = 1, bool jitter = false) {
  char head[300];
  std::snprintf(head, sizeof(head),
                R"({"render": {"width": %d, "height": %d, "samples": %d, "seed": 3, "jitter": %s},
 "plugins": [
)",
                W, H, samples, jitter ? "true" : "false");
  return std::string(head) + objects +
         R"({"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
{"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1,0,0],[0,1,0],[0,0,1]], "offset": [0, 0, 0]}, "fov": 1.0}},
)" + settings +
         R"({"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}}
]}
)";
}

std::string physical(const std::string& params) {
  return R"({"type": "CameraPhysical", "name": "cam", "params": {)" + params + "}},\n";
}

struct Render {
  Image image, depth;
  std::string errors;
};

Render render(const TempFolder& dir, const std::string& text, const std::string& extra = "") {
  const std::string path = dir.write("scene.json", text);
  const std::string out = dir.file("out.exr"), depth = dir.file("depth.exr");
  const RunResult r = runRender("-plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR +
                                "\" -q " + extra + " -o " + out + " -depth " + depth + " " + path);
  Render result;
  result.errors = r.errors;
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  if (r.exitCode != 0) return result;
  result.image = readImage(out);
  result.depth = readImage(depth);
  return result;
}

// The pixels whose 3 x 3 neighbourhood in `reference` is of one colour and
// one depth within 1e-3: away from silhouettes.
std::vector<bool> interior(const Render& reference) {
  std::vector<bool> mask(size_t(W * H), false);
  for (int y = 1; y < H - 1; y++)
    for (int x = 1; x < W - 1; x++) {
      bool flat = true;
      for (int dy = -1; dy <= 1 && flat; dy++)
        for (int dx = -1; dx <= 1 && flat; dx++) {
          const float* a = reference.image.pixel(x, y);
          const float* b = reference.image.pixel(x + dx, y + dy);
          for (int c = 0; c < 3; c++) flat = flat && std::fabs(a[c] - b[c]) < 1e-3f;
          const float da = reference.depth.pixel(x, y)[0], db = reference.depth.pixel(x + dx, y + dy)[0];
          flat = flat && std::fabs(da - db) < 0.2f * std::max(da, 1e-3f);
        }
      mask[size_t(y * W + x)] = flat;
    }
  return mask;
}

// Film 36, focal length 40, a target so far that the image distance is the
// focal length within 1e-6: the pinhole's field of view.
const double matchedFov = 2 * std::atan(0.036 / (2 * (0.04 * 1e5 / (1e5 - 0.04))));
const std::string matched = R"("target_distance": 100000, "exposure": false, "vignetting": 0)";

std::string withFov(double fov) {
  char text[100];
  std::snprintf(text, sizeof(text), "%.9g", fov);
  std::string s = scene(testObjects(), "");
  const size_t at = s.find("\"fov\": 1.0");
  s.replace(at, 10, std::string("\"fov\": ") + text);
  return s;
}

// A view at P looking down -z, the near square 3 in front of it showing the
// camera position of the view's first frame sample (getTransform, through
// TestCameraSampleTexture), the white wall 10 behind it. Each row renders
// one picture:
// - the still view; under motion blur with and without use_scene_offset the
//   same picture (a still camera's motion transforms give their input);
// - clipping from 5 on: the square is cut away and the wall shows; from 5 to
//   8: the wall too, the picture is black;
// - CameraPhysical at the view with vignetting 1: each pixel of the wall is
//   the unvignetted one times cos^4 of its ray's angle to the axis.
TEST(CameraPhysicalRender, ClippingVignettingAStillViewAndItsFrameSamples) {
  const double P[3] = {1.5, 0.5, 3}, fov = 1.0;
  char viewParams[200];
  std::snprintf(viewParams, sizeof viewParams,
                R"("transform": {"matrix": [[1,0,0],[0,1,0],[0,0,1]], "offset": [%g, %g, %g]}, "fov": %g)", P[0], P[1], P[2],
                fov);
  auto sceneOf = [&](const std::string& view, const std::string& settings) {
    char near[1200], wall[1200];
    std::snprintf(near, sizeof near,
                  R"({"type": "GeomStaticMesh", "name": "near_mesh", "params": {"vertices": [[%g, %g, %g], [%g, %g, %g], [%g, %g, %g], [%g, %g, %g]], "faces": [0, 1, 2, 0, 2, 3]}},
{"type": "TestCameraSampleTexture", "name": "samples", "params": {"view": "@view"}},
{"type": "TestBSDFMtl", "name": "near_mtl", "params": {"bsdf": "light", "color": "@samples"}},
{"type": "Node", "name": "near", "params": {"geometry": "@near_mesh", "material": "@near_mtl"}},
)",
                  P[0] - 0.4, P[1] - 0.4, P[2] - 3, P[0] + 0.4, P[1] - 0.4, P[2] - 3, P[0] + 0.4, P[1] + 0.4, P[2] - 3,
                  P[0] - 0.4, P[1] + 0.4, P[2] - 3);
    std::snprintf(wall, sizeof wall,
                  R"({"type": "GeomStaticMesh", "name": "wall_mesh", "params": {"vertices": [[-100, -100, %g], [100, -100, %g], [100, 100, %g], [-100, 100, %g]], "faces": [0, 1, 2, 0, 2, 3]}},
{"type": "TestBSDFMtl", "name": "wall_mtl", "params": {"bsdf": "light", "color": [1, 1, 1, 1]}},
{"type": "Node", "name": "wall", "params": {"geometry": "@wall_mesh", "material": "@wall_mtl"}},
)",
                  P[2] - 10, P[2] - 10, P[2] - 10, P[2] - 10);
    char head[200];
    std::snprintf(head, sizeof head, R"({"render": {"width": %d, "height": %d, "samples": 1, "jitter": false},
 "plugins": [
)",
                  W, H);
    return std::string(head) + near + wall +
           R"({"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
{"type": "RenderView", "name": "view", "params": {)" + std::string(viewParams) + view + "}},\n" + settings +
           R"({"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}}
]}
)";
  };
  const std::string blur = R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "duration": 1}},
)";
  const std::string lens = R"("specify_fov": true, "fov": 1.0, "exposure": false, "target_distance": 100000)";
  struct Row {
    const char* label;
    std::string view, settings;
  };
  const Row rows[] = {
      {"still", "", ""},
      {"still, motion blur, scene offset", "", blur},
      {"still, motion blur, no scene offset", R"(, "use_scene_offset": false)", blur},
      {"clipping from 5", R"(, "clipping": true, "clipping_near": 5)", ""},
      {"clipping from 5 to 8", R"(, "clipping": true, "clipping_near": 5, "clipping_far": 8)", ""},
      {"physical, no vignetting", "", physical(lens + R"(, "vignetting": 0)")},
      {"physical, vignetting 1", "", physical(lens + R"(, "vignetting": 1)")},
  };
  TempFolder dir;
  std::vector<Render> renders;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    renders.push_back(render(dir, sceneOf(r.view, r.settings)));
    EXPECT_EQ(renders.back().errors, "");
    ASSERT_EQ(renders.back().image.width, W);
  }
  const Image &still = renders[0].image, &cut = renders[3].image, &none = renders[4].image;
  // The centre sees the square, the corner the wall.
  const int cx = W / 2, cy = H / 2;
  for (int c = 0; c < 3; c++) {
    EXPECT_NEAR(still.pixel(cx, cy)[c], P[c], 1e-5) << "the first frame sample's camera position";
    EXPECT_NEAR(still.pixel(0, 0)[c], 1, 1e-6) << "the wall";
    EXPECT_NEAR(cut.pixel(cx, cy)[c], 1, 1e-6) << "the square clipped: the wall behind it";
  }
  for (int k : {1, 2}) {
    SCOPED_TRACE(rows[k].label);
    double worst = 0;
    for (size_t i = 0; i < still.rgba.size(); i++)
      worst = std::max(worst, double(std::fabs(renders[size_t(k)].image.rgba[i] - still.rgba[i])));
    EXPECT_LT(worst, 1e-5) << "the still picture";
  }
  double brightest = 0;
  for (size_t i = 0; i < none.rgba.size(); i += 4) brightest = std::max(brightest, double(none.rgba[i]));
  EXPECT_EQ(brightest, 0) << "everything clipped";
  // Vignetting on the wall, away from the square.
  const Image &plain = renders[5].image, &vignetted = renders[6].image;
  const double t = std::tan(fov / 2);
  int compared = 0;
  for (int y = 0; y < H; y += 7)
    for (int x = 0; x < W; x += 7) {
      if (std::abs(x - cx) < W / 5 && std::abs(y - cy) < H / 4) continue;
      const double u = (2 * (x + 0.5) / W - 1) * t, v = (1 - 2 * (y + 0.5) / H) * t * H / W;
      const double cos2 = 1 / (1 + u * u + v * v);
      EXPECT_NEAR(vignetted.pixel(x, y)[0], plain.pixel(x, y)[0] * cos2 * cos2, 2e-3) << "pixel " << x << ", " << y;
      compared++;
    }
  EXPECT_GT(compared, 50);
  EXPECT_LT(vignetted.pixel(0, 0)[0], 0.9 * plain.pixel(0, 0)[0]) << "the corner darkens";
}

TEST(CameraPhysicalRender, MatchedToAPinholeItRendersThePinholesImage) {
  TempFolder dir;
  const Render pinhole = render(dir, withFov(matchedFov));
  const std::string phys = withFov(matchedFov);
  const Render lens = render(dir, phys.substr(0, phys.rfind("{\"type\": \"SettingsUnitsInfo\"")) + physical(matched) +
                                      phys.substr(phys.rfind("{\"type\": \"SettingsUnitsInfo\"")));
  ASSERT_EQ(lens.image.width, W);
  const std::vector<bool> mask = interior(pinhole);
  int compared = 0;
  double worst = 0, worstDepth = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      if (!mask[size_t(y * W + x)]) continue;
      compared++;
      for (int c = 0; c < 3; c++) worst = std::max(worst, double(std::fabs(lens.image.pixel(x, y)[c] - pinhole.image.pixel(x, y)[c])));
      const float d0 = pinhole.depth.pixel(x, y)[0], d1 = lens.depth.pixel(x, y)[0];
      worstDepth = std::max(worstDepth, double(std::fabs(d1 - d0) / d0));
    }
  EXPECT_GT(compared, W * H / 2);
  EXPECT_LT(worst, 1e-3);
  EXPECT_LT(worstDepth, 1e-3);
}

// The objects and settings with the physical camera in the settings.
std::string physicalScene(const std::string& objects, const std::string& params, int samples = 1,
                          bool jitter = false) {
  return scene(objects, physical(params), samples, jitter);
}

TEST(CameraPhysicalRender, TheImageScalesWithTheExposureGain) {
  TempFolder dir;
  const Render off = render(dir, physicalScene(testObjects(), matched));
  const Render on = render(dir, physicalScene(testObjects(), R"("target_distance": 100000, "vignetting": 0, "ISO": 400)"));
  // 1/120 over the effective f-number squared, times ISO and 1/300 s (photometric scale 1).
  const double f = 0.04, g = 1e5, h = f * g / (g - f), N = 8 * (1 + g / h) / (g / h);
  const double gain = 0.008333334 / (N * N) * 400 / 300;
  int checked = 0;
  for (int y = 0; y < H; y += 3)
    for (int x = 0; x < W; x += 3)
      for (int c = 0; c < 3; c++) {
        const float a = off.image.pixel(x, y)[c], b = on.image.pixel(x, y)[c];
        if (a <= 0) continue;
        checked++;
        EXPECT_NEAR(b / a, gain, 1e-5 * gain);
      }
  EXPECT_GT(checked, 100);
}

// The light's intensity-weighted centre and mean squared distance from it.
struct Spread {
  double cx = 0, cy = 0, r2 = 0, total = 0;
};
Spread spreadOf(const Image& image) {
  Spread s;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const double v = image.pixel(x, y)[0];
      s.total += v, s.cx += v * (x + 0.5), s.cy += v * (y + 0.5);
    }
  s.cx /= s.total, s.cy /= s.total;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const double v = image.pixel(x, y)[0], dx = x + 0.5 - s.cx, dy = y + 0.5 - s.cy;
      s.r2 += v * (dx * dx + dy * dy);
    }
  s.r2 /= s.total;
  return s;
}

TEST(CameraPhysicalRender, ASmallEmitterOffTheFocusPlaneSpreadsOverTheCircleOfConfusion) {
  // f = 200 mm at f/1.4, focused at 2 m; a 12 mm emitter at 5 m on the axis.
  const double f = 0.2, N = 1.4, F = 2, D = 5, A = f / N, side = 0.012;
  const double pixelsPerFilm = W / 0.036, h = f * F / (F - f);
  const double cocPixels = A * f * std::fabs(D - F) / (D * (F - f)) * pixelsPerFilm;
  const double emitterPixels = side * h / D * pixelsPerFilm;
  const std::string objects = square("dot", 0, 0, D, side, "[1, 1, 1, 1]");
  const std::string lens = R"("focal_length": 200, "target_distance": 2, "f_number": 1.4, "exposure": false, )"
                           R"("vignetting": 0, "use_dof": true)";
  TempFolder dir;
  const Render round = render(dir, physicalScene(objects, lens, 625, true));
  ASSERT_EQ(round.image.width, W);
  const Spread s = spreadOf(round.image);
  // A uniform disc of radius R has mean squared radius R^2 / 2; the
  // emitter's square and the pixels add their own spread (side^2 / 6).
  const double radius = std::sqrt(2 * (s.r2 - emitterPixels * emitterPixels / 6 - 1.0 / 6));
  EXPECT_NEAR(2 * radius, cocPixels, 0.05 * cocPixels) << "centre " << s.cx << ", " << s.cy;
  EXPECT_NEAR(s.cx, W / 2.0, 0.5);
  EXPECT_NEAR(s.cy, H / 2.0, 0.5);

  // The share of the light outside the pentagon of the blades' corners
  // (circumradius R, widened by the emitter's and a pixel's reach; the
  // image's y points down). A round disc leaves a good part outside it.
  const double R = cocPixels / 2, margin = emitterPixels / 2 + 0.75;
  auto outsideShare = [&](const Image& image, const Spread& c) {
    double outside = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const double dx = x + 0.5 - c.cx, dy = -(y + 0.5 - c.cy);
        bool in = true;
        for (int j = 0; j < 5 && in; j++) {
          const double a = 2 * pi * (j + 0.5) / 5;
          in = dx * std::cos(a) + dy * std::sin(a) <= R * std::cos(pi / 5) + margin;
        }
        if (!in) outside += image.pixel(x, y)[0];
      }
    return outside / c.total;
  };
  const Render five = render(
      dir, physicalScene(objects, lens + R"(, "blades_enable": true, "blades_num": 5, "blades_rotation": 0)", 625, true));
  const Spread p = spreadOf(five.image);
  const double pentagonOutside = outsideShare(five.image, p), roundOutside = outsideShare(round.image, s);
  EXPECT_LT(pentagonOutside, 0.02);
  EXPECT_GT(roundOutside, 0.035);
  EXPECT_GT(roundOutside, 2.5 * pentagonOutside);
}

TEST(CameraPhysicalRender, AConstantDistortionTextureFillsTheImageWithTheCentresColour) {
  TempFolder dir;
  const Render flat = render(dir, physicalScene(testObjects(), matched + R"(, "distortion_type": 3, "distortion_tex": [0.5, 0.5, 0, 1])"));
  ASSERT_EQ(flat.image.width, W);
  const Render plain = render(dir, physicalScene(testObjects(), matched));
  const float* centre = plain.image.pixel(W / 2, H / 2);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      for (int c = 0; c < 3; c++) ASSERT_NEAR(flat.image.pixel(x, y)[c], centre[c], 1e-6) << x << ", " << y;
}

// The identity map, two ways: the test's reference texture, and a scene's
// own route, UVWGenPlanarWorld reading the camera's film position (the
// reference position, in [-1, 1]) under a mapped texture that halves it and
// adds a half.
TEST(CameraPhysicalRender, TheIdentityDistortionTextureLeavesTheImageOnOneThreadOrEight) {
  TempFolder dir;
  const struct {
    const char* label;
    std::string plugins;
  } identities[] = {
      {"reference texture", R"({"type": "TestReferenceTexture", "name": "identity", "params": {}},
)"},
      {"UVWGenPlanarWorld", R"({"type": "UVWGenPlanarWorld", "name": "film", "params": {}},
{"type": "TestMappedTexture", "name": "identity", "params": {"use_3d_mapping": false, "wrap": false, "uvwgen": "@film",
 "color_mult": [0.5, 0.5, 0.5, 1], "color_offset": [0.5, 0.5, 0.5, 0]}},
)"},
  };
  const Render plain = render(dir, physicalScene(testObjects(), matched));
  const std::vector<bool> mask = interior(plain);
  for (const auto& identity : identities) {
    SCOPED_TRACE(identity.label);
    const std::string mapped = physicalScene(square("unused", 0, 0, 1e6, 0.1, "[0, 0, 0, 1]") + identity.plugins +
                                                 testObjects(),
                                             matched + R"(, "distortion_type": 3, "distortion_tex": "@identity")");
    const Render one = render(dir, mapped, "-threads 1");
    const Render eight = render(dir, mapped, "-threads 8");
    ASSERT_EQ(eight.image.width, W);
    EXPECT_EQ(one.image.rgba, eight.image.rgba);
    double worst = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (mask[size_t(y * W + x)])
          for (int c = 0; c < 3; c++)
            worst = std::max(worst, double(std::fabs(eight.image.pixel(x, y)[c] - plain.image.pixel(x, y)[c])));
    EXPECT_LT(worst, 1e-3);
  }
}

TEST(CameraPhysicalRender, DontAffectSettingsLeavesTheCoresCamera) {
  TempFolder dir;
  const Render pinhole = render(dir, withFov(0.7));
  std::string s = withFov(0.7);
  const size_t at = s.rfind("{\"type\": \"SettingsUnitsInfo\"");
  s.insert(at, physical(R"("focal_length": 200, "dont_affect_settings": true, "exposure": true)"));
  const Render left = render(dir, s);
  EXPECT_EQ(left.image.rgba, pinhole.image.rgba);
}

// A lens file is found beside the scene, as every plug-in file is; one that is
// no regular file (a FIFO would block the read, /dev/zero never ends) or
// cannot be read gives one line naming the camera, the parameter and the
// file, and the frame renders without the lens model.
TEST(CameraPhysicalRender, LensFilesAreFoundBesideTheSceneAndBadOnesNamed) {
  TempFolder dir;
  dir.write("old.lens", "version 1.0\n");
  ASSERT_EQ(mkfifo(dir.file("pipe.lens").c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string name, file, why;
  } cases[] = {
      {"a relative name", "old.lens", dir.file("old.lens"), "Unsupported .trlens file format - it is version 1.0"},
      {"a FIFO", "pipe.lens", dir.file("pipe.lens"), "`" + dir.file("pipe.lens") + "': not a regular file"},
      {"an endless device", "/dev/zero", "/dev/zero", "`/dev/zero': not a regular file"},
      {"a folder", dir.path.string(), dir.path.string(), "': not a regular file"},
      {"a missing file", "missing.lens", "missing.lens", "cannot be opened (No such file or directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Render r = render(dir, physicalScene(testObjects(), matched + R"(, "distortion_type": 2, "lens_file": ")" + c.name + "\""));
    EXPECT_EQ(r.image.width, W);
    const std::string head = "CameraPhysical \"cam\": parameter \"lens_file\", file \"" + c.file + "\": ";
    const size_t at = r.errors.find(head);
    ASSERT_NE(at, std::string::npos) << r.errors;
    const size_t end = r.errors.find('\n', at);
    EXPECT_NE(r.errors.substr(at, end - at).find(c.why), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find(head, at + 1), std::string::npos) << "said once: " << r.errors;
  }
}

}  // namespace
}  // namespace TUtils
