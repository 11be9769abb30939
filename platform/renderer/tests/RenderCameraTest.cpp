// The scene's camera through tesk-render: from inside an axis-aligned cube,
// the depth pass of each pixel (the distance along its centre ray to the
// wall) equals the distance that the projection's closed form gives that
// pixel, for every camera type of SettingsCamera (the references are
// written from the projections' definitions, in double precision, and the
// cube is met by the slab method); a RenderView moving during the shutter
// smears a bar into the streak of its time-averaged coverage; a window
// behind the focus plane blurs into the thin lens's disc; rendering
// relative to the scene offset changes no distance, also 1e5 units out.
#include "platform/testing/RenderTestSupport.h"

#include "platform/testing/Quadrature.h"
#include "platform/testing/Vec3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

using namespace TUtils;

namespace {

constexpr double pi = std::numbers::pi;
constexpr int W = 48, H = 36;
constexpr double half = 5;  // the cube is [-5, 5]^3

using D3 = Testing::Vec3d;

// The camera of the scenes: inside the cube, looking slightly down and to the side.
const D3 eye{0.4, -0.3, 0.2}, target{1.4, -0.6, -3.8}, upHint{0, 1, 0};
const D3 V = (target - eye).unit(), R = V.cross(upHint).unit(), U = R.cross(V);

struct Ray {
  D3 o, d;
};

// Distance from a point inside the cube along d to its wall.
double exitDistance(const Ray& r) {
  double t = 1e300;
  const double o[3] = {r.o.x, r.o.y, r.o.z}, d[3] = {r.d.x, r.d.y, r.d.z};
  for (int a = 0; a < 3; a++)
    if (d[a] != 0) t = std::min(t, ((d[a] > 0 ? half : -half) - o[a]) / d[a]);
  return t * std::sqrt(r.d.dot(r.d));
}

struct Projection {
  const char* label;
  int type;
  double fov;
  std::string extra;  // more SettingsCamera parameters
  // The centre ray of pixel (x, y), or none.
  std::optional<Ray> (*ray)(double px, double py, double fov);
};

std::optional<Ray> pinhole(double px, double py, double fov) {
  const double t = std::tan(fov / 2);
  return Ray{eye, R * ((2 * px / W - 1) * t) + U * ((1 - 2 * py / H) * t * H / W) + V};
}

double verticalExtent(double fov) { return std::min(fov * (pi / 2) * H / W, pi); }

std::optional<Ray> spherical(double px, double py, double fov) {
  const double az = (px - W / 2.0) * fov / W, el = (H / 2.0 - py) * verticalExtent(fov) / H;
  return Ray{eye, R * (std::sin(az) * std::cos(el)) + V * (std::cos(az) * std::cos(el)) + U * std::sin(el)};
}

std::optional<Ray> warpedSpherical(double px, double py, double fov) {
  // Rows equally spaced in height: the height along U is the row's share of the extent.
  const double az = (px - W / 2.0) * fov / W, h = (H / 2.0 - py) * 2 * verticalExtent(fov) / (H * pi);
  const double c = std::sqrt(1 - h * h);
  return Ray{eye, R * (std::sin(az) * c) + V * (std::cos(az) * c) + U * h};
}

std::optional<Ray> cylindrical(double px, double py, double fov) {
  const double az = (px / W - 0.5) * fov;
  const double k = double(H) / W * 2 * std::tan(std::min(fov, 3.139847) / 2);
  return Ray{eye, R * std::sin(az) + V * std::cos(az) + U * ((0.5 - py / H) * k)};
}

constexpr double cylinderHeight = 3;
std::optional<Ray> cylindricalOrtho(double px, double py, double fov) {
  const double az = (px / W - 0.5) * fov;
  return Ray{eye + U * ((0.5 - py / H) * cylinderHeight), R * std::sin(az) + V * std::cos(az)};
}

// The cube map as a vertical cross of 3 x 4 cells: top; left, front, right; bottom; back.
std::optional<Ray> box(double px, double py, double) {
  const double gx = px * 3 / W, gy = py * 4 / H;
  const int col = int(gx), row = int(gy);
  const double fx = gx - col - 0.5, fy = gy - row - 0.5;  // within the cell, from its centre
  D3 d;
  if (row == 1 && col == 0) d = R * -0.5 + V * fx - U * fy;
  else if (row == 1 && col == 2) d = R * 0.5 - V * fx - U * fy;
  else if (col != 1) return std::nullopt;
  else if (row == 0) d = U * 0.5 + R * fx + V * fy;
  else if (row == 1) d = V * 0.5 + R * fx - U * fy;
  else if (row == 2) d = U * -0.5 + R * fx - V * fy;
  else d = V * -0.5 + R * fx + U * fy;
  return Ray{eye, d};
}

// A mirror ball of radius 1 around the camera, seen from `ballDistance`
// along V: eye rays spread by tan(fov) per half image width.
constexpr double ballDistance = 2.5;
std::optional<Ray> fishEye(double px, double py, double fov) {
  // The eye sits in front of the camera and looks back at the ball; the
  // mirrored rays then travel along the view.
  const double s = 2 * std::tan(fov) / W;
  const D3 from = eye + V * ballDistance;
  const D3 d = (V * -1 + R * ((px - W / 2.0) * s) - U * ((py - H / 2.0) * s)).unit();
  // The nearer meeting of from + t d with the ball |p - eye| = 1.
  const D3 q = from - eye;
  const double b = q.dot(d), c = q.dot(q) - 1, disc = b * b - c;
  if (disc < 1e-6) return std::nullopt;
  const D3 hit = from + d * (-b - std::sqrt(disc));
  const D3 n = hit - eye;
  return Ray{hit, d - n * (2 * d.dot(n))};
}

constexpr double orthoFocal = 1.5;
std::optional<Ray> orthographic(double px, double py, double fov) {
  const double w = 2 * orthoFocal * std::tan(fov / 2), h = w * H / W;
  return Ray{eye + R * ((px / W - 0.5) * w) + U * ((0.5 - py / H) * h), V};
}

std::string sceneText(const Projection& p) {
  auto v = [](const D3& a) {
    return "[" + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " + std::to_string(a.z) + "]";
  };
  return R"({"render": {"width": )" + std::to_string(W) + R"(, "height": )" + std::to_string(H) +
         R"(, "samples": 1, "output": "unused.exr",
      "camera": {"position": )" + v(eye) + R"(, "target": )" + v(target) + R"(, "up": [0, 1, 0], "fov": 60}},
    "plugins": [
      {"type": "SettingsCamera", "name": "camera", "params": {"type": )" + std::to_string(p.type) +
         R"(, "fov": )" + std::to_string(p.fov) + p.extra + R"(}},
      {"type": "SettingsCameraDof", "name": "dof", "params": {"focal_dist": )" + std::to_string(orthoFocal) + R"(}},
      {"type": "GeomStaticMesh", "name": "cubeMesh", "params": {
        "vertices": [[-5,-5,-5],[5,-5,-5],[5,5,-5],[-5,5,-5],[-5,-5,5],[5,-5,5],[5,5,5],[-5,5,5]],
        "faces": [0,1,2, 0,2,3, 4,6,5, 4,7,6, 0,4,5, 0,5,1, 3,2,6, 3,6,7, 0,3,7, 0,7,4, 1,5,6, 1,6,2]}},
      {"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh"}}]})";
}

TEST(RenderCameraTest, DepthFromInsideACubeFollowsEachProjection) {
  const Projection rows[] = {
      {"pinhole", 0, 1.3, "", pinhole},
      {"spherical", 1, 5.5, "", spherical},
      {"cylindrical", 2, 2.5, "", cylindrical},
      {"cylindrical orthographic", 3, 2.5, R"(, "height": )" + std::to_string(cylinderHeight), cylindricalOrtho},
      {"box", 4, 1, "", box},
      {"fish-eye", 5, 0.6, R"(, "auto_fit": false, "dist": )" + std::to_string(ballDistance) + R"(, "curve": 1)",
       fishEye},
      {"warped spherical", 6, 5.5, "", warpedSpherical},
      {"orthographic", 7, 1.2, "", orthographic},
  };
  for (const Projection& p : rows) {
    SCOPED_TRACE(p.label);
    TempFolder dir;
    const std::string scene = dir.write("cube.json", sceneText(p));
    const std::string depthFile = dir.file("depth.exr");
    RunResult run = runRender("-q -o " + dir.file("image.exr") + " -depth " + depthFile + " " + scene);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Image depth = readImage(depthFile);
    ASSERT_EQ(depth.width, W);
    int rays = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const std::optional<Ray> r = p.ray(x + 0.5, y + 0.5, p.fov);
        const float* d = depth.pixel(x, y);
        ASSERT_EQ(d[3] > 0, r.has_value()) << "pixel " << x << "," << y;
        if (!r) continue;
        rays++;
        ASSERT_NEAR(d[0], exitDistance(*r), 1e-4 * (1 + exitDistance(*r))) << "pixel " << x << "," << y;
      }
    EXPECT_GT(rays, W * H / 3);
  }
}

// A black bar 0.2 wide at distance 1 before a white sky, seen with a 90
// degree view 64 pixels wide (32 pixels per unit) while the shutter is open:
// by a RenderView moving 0.25 to the right, or with the bar's node moving
// 0.25 to the left in 2 or 3 motion samples, each pixel of a row darkens by
// the share of the shutter time the bar covers it, the bar's image running
// from [28.8, 35.2] at the opening to [20.8, 27.2] at the closing. With
// geom_samples below 1 the node takes one sample (with a warning): the bar
// stands still where it is at the frame's time; above 128 it takes 128.
TEST(RenderCameraTest, CameraAndNodeMotionSmearABarIntoItsStreak) {
  struct Case {
    const char* label;
    bool cameraMoves;
    int geomSamples;
    bool still;
  } cases[] = {{"moving camera", true, 2, false},
               {"moving node, 2 samples", false, 2, false},
               {"moving node, 3 samples", false, 3, false},
               {"moving node, geom_samples 0", false, 0, true},
               {"moving node, geom_samples 100000 taken as 128", false, 100000, false}};
  const int w = 64, h = 4;
  TempFolder dir;
  const std::string identity = R"("matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]])";
  auto moving = [&](double by) {
    return R"("transform": {"keys": [[0, {)" + identity + R"(, "offset": [0, 0, 0]}], [1, {)" + identity +
           R"(, "offset": [)" + std::to_string(by) + R"(, 0, 0]}]]})";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string scene = dir.write("streak.json", R"({"render": {"width": 64, "height": 4, "samples": 1024,
        "output": "unused.exr"},
      "plugins": [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [0, 0, 0]}},
        {"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": )" +
                                                          std::to_string(c.geomSamples) + R"(}},
        {"type": "RenderView", "name": "view", "params": {"fov": 1.5707963)" +
                                                          (c.cameraMoves ? ", " + moving(0.25) : "") + R"(}},
        {"type": "GeomStaticMesh", "name": "barMesh",
         "params": {"vertices": [[-0.1, -5, -1], [0.1, -5, -1], [0.1, 5, -1], [-0.1, 5, -1]], "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "Node", "name": "bar", "params": {"geometry": "@barMesh")" +
                                                          (c.cameraMoves ? "" : ", " + moving(-0.25)) + "}}]}");
    const std::string out = dir.file("streak.exr");
    RunResult run = runRender("-q -o " + out + " " + scene);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("SettingsMotionBlur") != std::string::npos, c.geomSamples < 1 || c.geomSamples > 128)
        << run.errors;
    if (c.geomSamples > 128)
      EXPECT_NE(run.errors.find("geom_samples 100000 is above 128; the geometry takes 128 motion samples"),
                std::string::npos)
          << run.errors;
    const Image img = readImage(out);
    ASSERT_EQ(img.width, w);
    auto covered = [&](double px, double t) {  // of pixel [px, px + 1] at shutter time t
      const double shift = c.still ? 0 : 8 * t;
      const double a = 28.8 - shift, b = 35.2 - shift;
      return std::max(0.0, std::min(px + 1, b) - std::max(px, a));
    };
    double first = -1, last = -1;
    for (int x = 0; x < w; x++) {
      const double expected = Quadrature::interval([&](double t) { return covered(x, t); }, 0, 1, 64);
      double darkness = 0;
      for (int y = 0; y < h; y++) darkness += 1 - img.pixel(x, y)[0];
      darkness /= h;
      EXPECT_NEAR(darkness, expected, 0.03) << "pixel " << x;
      if (darkness > 0.5 && first < 0) first = x;
      if (darkness > 0.5) last = x;
    }
    // More than half dark: pixels 25 to 30 of the streak from 20.8 to 35.2
    // (the bar holding still darkens pixels 29 to 34 fully).
    EXPECT_NEAR(first, c.still ? 29 : 25, 1);
    EXPECT_NEAR(last, c.still ? 34 : 30, 1);
  }
}

// The sky seen through a square window 0.6 wide at depth 6 in a black wall,
// focused at 2 with aperture 0.75: each point of the window images as a disc
// of radius A |1/F - 1/d| / sx = 0.75 (1/2 - 1/6) 32 = 8 pixels. The image is
// the window's sharp image (3.2 pixels square) blurred by that disc and by
// the pixels, so its second moment about its centre is r^2/2 + s^2/6 + 1/6.
TEST(RenderCameraTest, AWindowBehindTheFocusPlaneBlursIntoTheLensDisc) {
  const int w = 64, h = 64;
  TempFolder dir;
  // The wall: four quads around the window, each with its node.
  std::string plugins;
  auto quad = [&](int i, double x0, double x1, double y0, double y1) {
    auto v = [&](double x, double y) { return "[" + std::to_string(x) + ", " + std::to_string(y) + ", -6]"; };
    const std::string n = std::to_string(i);
    plugins += R"({"type": "GeomStaticMesh", "name": "wall)" + n + R"(", "params": {"vertices": [)" + v(x0, y0) +
               ", " + v(x1, y0) + ", " + v(x1, y1) + ", " + v(x0, y1) + R"(], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "node)" + n + R"(", "params": {"geometry": "@wall)" + n + R"("}},)";
  };
  quad(0, -50, -0.3, -50, 50);
  quad(1, 0.3, 50, -50, 50);
  quad(2, -0.3, 0.3, 0.3, 50);
  quad(3, -0.3, 0.3, -50, -0.3);
  const std::string scene = dir.write("window.json", R"({"render": {"width": 64, "height": 64, "samples": 1024,
      "output": "unused.exr", "camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90}},
    "plugins": [)" + plugins + R"(
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [0, 0, 0]}},
      {"type": "SettingsCameraDof", "name": "dof", "params": {"on": true, "aperture": 0.75, "focal_dist": 2}}]})");
  const std::string out = dir.file("window.exr");
  RunResult run = runRender("-q -o " + out + " " + scene);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const Image img = readImage(out);
  ASSERT_EQ(img.width, w);
  double sum = 0, sx = 0, sy = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const double v = img.pixel(x, y)[0];
      sum += v, sx += v * (x + 0.5), sy += v * (y + 0.5);
    }
  ASSERT_GT(sum, 0);
  const double cx = sx / sum, cy = sy / sum;
  EXPECT_NEAR(cx, w / 2.0, 0.2);
  EXPECT_NEAR(cy, h / 2.0, 0.2);
  double m2 = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      m2 += img.pixel(x, y)[0] * (dx * dx + dy * dy);
    }
  m2 /= sum;
  const double r = 0.75 * (1.0 / 2 - 1.0 / 6) * 32, s = 0.6 / 6 * 32;
  EXPECT_NEAR(m2, r * r / 2 + s * s / 6 + 1.0 / 6, 0.05 * (r * r / 2));
  // The light passing the window is the same as in focus: its area in pixels.
  EXPECT_NEAR(sum, s * s, 0.05 * s * s);
}

// The cube room seen through a RenderView, with and without the scene
// offset, at the origin and moved 1e5 units out (node and view together, on
// coordinates that single precision holds exactly there): every depth the same.
TEST(RenderCameraTest, TheSceneOffsetChangesNoDistance) {
  auto render = [](double shift, bool offset, Image& depth) {
    TempFolder dir;
    auto col = [](const D3& a) {
      return "[" + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " + std::to_string(a.z) + "]";
    };
    const std::string scene = dir.write("room.json", R"({"render": {"width": 48, "height": 36, "samples": 1,
        "output": "unused.exr"},
      "plugins": [
        {"type": "RenderView", "name": "view", "params": {"fov": 1.2, "use_scene_offset": )" +
        std::string(offset ? "true" : "false") + R"(, "transform": {"matrix": [)" + col(R) + ", " + col(U) + ", " +
        col(V * -1) + R"(], "offset": [)" + std::to_string(shift + 0.375) + R"(, -0.25, 0.125]}}},
        {"type": "GeomStaticMesh", "name": "cubeMesh", "params": {
          "vertices": [[-5,-5,-5],[5,-5,-5],[5,5,-5],[-5,5,-5],[-5,-5,5],[5,-5,5],[5,5,5],[-5,5,5]],
          "faces": [0,1,2, 0,2,3, 4,6,5, 4,7,6, 0,4,5, 0,5,1, 3,2,6, 3,6,7, 0,3,7, 0,7,4, 1,5,6, 1,6,2]}},
        {"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh",
          "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [)" + std::to_string(shift) +
        R"(, 0, 0]}}}]})");
    RunResult run = runRender("-q -o " + dir.file("image.exr") + " -depth " + dir.file("depth.exr") + " " + scene);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    depth = readImage(dir.file("depth.exr"));
  };
  Image reference;
  render(0, false, reference);
  ASSERT_EQ(reference.width, 48);
  const struct {
    double shift;
    bool offset;
  } rows[] = {{0, true}, {1e5, true}, {1e5, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE("shift " + std::to_string(r.shift) + (r.offset ? ", scene offset" : ", no scene offset"));
    Image depth;
    render(r.shift, r.offset, depth);
    ASSERT_EQ(depth.width, 48);
    for (int y = 0; y < 36; y++)
      for (int x = 0; x < 48; x++) {
        ASSERT_GT(depth.pixel(x, y)[3], 0);
        ASSERT_NEAR(depth.pixel(x, y)[0], reference.pixel(x, y)[0], 1e-4) << "pixel " << x << "," << y;
      }
  }
}

// A camera that moves turns its pixels' footprints with its rays: looking
// down at a plane whose texture shows the filtered look-up's footprint, a
// view whose shutter opens after it has turned 45 degrees about its axis
// from the frame time's view gives the image of a still view turned so.
TEST(RenderCameraTest, AMovingCameraTurnsThePixelsFootprint) {
  const std::string turned = "\"matrix\": [[0.70710678, 0.70710678, 0], [-0.70710678, 0.70710678, 0], [0, 0, 1]], "
                             "\"offset\": [0.1, 0.2, 4]";
  const std::string upright = "\"matrix\": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], \"offset\": [0.1, 0.2, 4]";
  auto scene = [&](const std::string& transform, bool blur) {
    return std::string(R"({"render": {"width": 16, "height": 16, "samples": 1, "jitter": false, "output": "unused.exr"},
      "plugins": [)") +
           (blur ? R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "interval_center": 1.5}},)"
                 : "") +
           R"({"type": "RenderView", "name": "view", "params": {"fov": 0.8, "transform": )" + transform + R"(}},
        {"type": "TestWorldUVWGen", "name": "world", "params": {}},
        {"type": "TestMappedTexture", "name": "footprint", "params": {"use_3d_mapping": false, "wrap": true,
          "uvwgen": "@world", "show_footprint": true}},
        {"type": "TestBSDFMtl", "name": "mtl", "params": {"bsdf": "light", "color": "@footprint"}},
        {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-9, -9, 0], [9, -9, 0], [9, 9, 0],
          [-9, 9, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "Node", "name": "plane", "params": {"geometry": "@quad", "material": "@mtl"}}]})";
  };
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  TempFolder dir;
  Image images[2];
  const std::string texts[2] = {scene("{" + turned + "}", false),
                                scene("{\"keys\": [[0, {" + upright + "}], [1, {" + turned + "}], [2, {" + turned +
                                          "}]]}",
                                      true)};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k ? "turning during the shutter" : "still, turned");
    const std::string out = dir.file("footprint" + std::to_string(k) + ".exr");
    const RunResult r = runRender(plugins + "-q -o " + out + " " + dir.write("scene.json", texts[k]));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    images[k] = readImage(out);
    ASSERT_EQ(images[k].width, 16);
  }
  // Turned 45 degrees, the square footprint spans twice as much in y as in
  // x (half the diagonal against the whole), not as much in both.
  const float* centre = images[0].pixel(8, 8);
  EXPECT_NEAR(centre[1] / centre[0], 2, 0.02);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      for (int c = 0; c < 3; c++)
        ASSERT_NEAR(images[1].pixel(x, y)[c], images[0].pixel(x, y)[c], 1e-4 * (1 + images[0].pixel(x, y)[c]))
            << "pixel " << x << ", " << y << ", channel " << c;
}

}  // namespace

namespace {

// A camera beyond the range the core's ray server takes (about 1.8e18):
// both servers treat its rays as misses, with one warning, and the frame is
// the background.
TEST(RenderCamera, ACameraBeyondTheRayServersRangeRendersTheBackgroundWithOneWarning) {
  TempFolder dir;
  for (const char* server : {"embree", "default"}) {
    SCOPED_TRACE(server);
    const std::string out = dir.file(std::string("far-") + server + ".exr");
    const std::string scene = dir.write(
        "far.json", R"({"render": {"width": 8, "height": 8, "samples": 1, "output": ")" + out + R"(",
      "camera": {"position": [0, 0, 2e18], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.25, 0.5, 0.75]}},
      {"type": "GeomStaticMesh", "name": "wall", "params": {"vertices": [[-1e9, -1e9, 0], [1e9, -1e9, 0], [1e9, 1e9, 0],
        [-1e9, 1e9, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "wallNode", "params": {"geometry": "@wall"}}]})");
    const RunResult r = runRender(std::string("-q -rayserver ") + server + " " + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const std::string warning = "lies beyond the ray server's range of 1e+18";
    const size_t first = r.errors.find(warning);
    EXPECT_NE(first, std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find(warning, first + 1), std::string::npos) << r.errors;
    const Image image = readImage(out);
    ASSERT_EQ(image.width, 8);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) ASSERT_NEAR(image.pixel(x, y)[2], 0.75f, 1e-5f) << x << ", " << y;
  }
}

}  // namespace
