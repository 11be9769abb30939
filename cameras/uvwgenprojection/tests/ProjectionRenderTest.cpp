// UVWGenProjection's perspective projection through tesk-render: a ground
// quad (and a blocker above it) in a light material showing the uvw test
// texture, every sample through its pixel's centre. Without a camera
// plug-in each pixel shows its own image position; with a RenderView as
// the projector (alone, or with a CameraPhysical of the same field of
// view) each hit point shows its pinhole projection in the projector's
// image, worked out from the projector's frame (ProjectionRig.h) and the
// test's own ray cast of the planes; back faces and the blocker's shadow
// show the texture's colour for no uvw; a projector moving during the
// shutter gives each pixel its mid-shutter projection.
#include "cameras/uvwgenprojection/tests/ProjectionRig.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/PinholeReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace TUtils;
using projtest::Projector;

namespace {

const Vector eye(0.3f, -0.4f, 7.0f);
const double eyeFovDegrees = 40;
const Projector projector{Vector(0.4f, 0.2f, 6.0f), 0.05f, 0.9f};
const float noUVW = 5;  // the texture's colour where it has no uvw

// The blocker: the rectangle [x0, x1] x [y0, y1] at height z.
struct Rect {
  double x0, x1, y0, y1, z;
};
const Rect ground{-2, 2, -2, 2, 0};
const Rect blocker{-0.5, 0.3, -0.2, 0.6, 1.5};

std::string quad(const Rect& r) {
  auto v = [&](double x, double y) {
    return "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(r.z) + "]";
  };
  return "\"vertices\": [" + v(r.x0, r.y0) + ", " + v(r.x1, r.y0) + ", " + v(r.x1, r.y1) + ", " + v(r.x0, r.y1) +
         "], \"faces\": [0, 1, 2, 0, 2, 3]";
}

std::string json(const Vector& a) {
  return "[" + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " + std::to_string(a.z) + "]";
}

std::string viewTransform(const Projector& p) {
  const auto c = json;
  return "{\"matrix\": [" + c(p.right()) + ", " + c(p.up()) + ", " + c(p.back()) +
         "], \"offset\": " + c(p.position) + "}";
}

struct SceneSetup {
  std::string projection;  // the generator's parameters besides its type
  std::string plugins;     // further plug-ins
  bool withBlocker = false;
  int samples = 1;
  Vector eye = ::eye;      // the scene's "camera" block, looking at the origin
};

std::string sceneText(const SceneSetup& s, const std::string& output, int width, int height) {
  const auto c = json;
  std::string text = "{\"render\": {\"width\": " + std::to_string(width) +
                     ", \"height\": " + std::to_string(height) + ", \"samples\": " + std::to_string(s.samples) +
                     ", \"jitter\": false, \"output\": \"" +
                     output + "\", \"camera\": {\"position\": " +
                     c(s.eye) + ", \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": " + std::to_string(eyeFovDegrees) +
                     "}},\n\"plugins\": [\n" + s.plugins +
                     "{\"type\": \"UVWGenProjection\", \"name\": \"proj\", \"params\": {\"type\": 8" + s.projection +
                     "}},\n"
                     "{\"type\": \"TestMappedTexture\", \"name\": \"uvwTex\", \"params\": {\"use_3d_mapping\": false, "
                     "\"wrap\": false, \"uvwgen\": \"@proj\", \"nouvw_color\": [5, 5, 5, 1]}},\n"
                     "{\"type\": \"TestBSDFMtl\", \"name\": \"mtl\", \"params\": {\"bsdf\": \"light\", \"color\": "
                     "\"@uvwTex\"}},\n"
                     "{\"type\": \"GeomStaticMesh\", \"name\": \"groundMesh\", \"params\": {" +
                     quad(ground) +
                     "}},\n"
                     "{\"type\": \"Node\", \"name\": \"ground\", \"params\": {\"geometry\": \"@groundMesh\", "
                     "\"material\": \"@mtl\"}},\n";
  if (s.withBlocker)
    text += "{\"type\": \"GeomStaticMesh\", \"name\": \"blockerMesh\", \"params\": {" + quad(blocker) +
            "}},\n"
            "{\"type\": \"Node\", \"name\": \"blocker\", \"params\": {\"geometry\": \"@blockerMesh\", \"material\": "
            "\"@mtl\"}},\n";
  return text + "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0, 0, 0]}}\n]}\n";
}

Image render(const TempFolder& dir, const std::string& name, const SceneSetup& s, int width, int height) {
  const std::string out = dir.file(name + ".exr");
  const std::string path = dir.write(name + ".json", sceneText(s, out, width, height));
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q " + path);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  return readImage(out);
}

// Where the ray o + t d meets the plane of r inside it; the distance to
// its nearest edge in `margin`.
bool meets(const Vector& o, const Vector& d, const Rect& r, Vector& hit, double& t, double& margin) {
  if (d.z == 0) return false;
  t = (r.z - o.z) / d.z;
  if (t <= 1e-9) return false;
  const double x = o.x + t * d.x, y = o.y + t * d.y;
  margin = std::min({x - r.x0, r.x1 - x, y - r.y0, r.y1 - y});
  hit = Vector(float(x), float(y), float(r.z));
  return margin >= 0;
}

// A render view of `p` named "projector", the projector's camera only.
std::string viewOf(const Projector& p) {
  return "{\"type\": \"RenderView\", \"name\": \"projector\", \"params\": {\"transform\": " + viewTransform(p) +
         ", \"fov\": " + std::to_string(p.fov) + ", \"dont_affect_settings\": true}},\n";
}
const std::string projectorView = viewOf(projector);
// Below the ground, looking up at its back.
const Projector below{Vector(0.4f, 0.2f, -6.0f), float(std::numbers::pi) + 0.05f, 0.9f};

struct Checked {
  int projected = 0, hidden = 0;
};

// Every pixel: the hit's projection in the projector's image of the render's
// size, or no uvw where `hiddenAt` says (1; -1: too near an edge to tell);
// u and v over the film gate's pixels when given, v fitted about 0.5 by vFit.
template <class Hidden>
Checked checkProjection(const Image& image, int width, int height, bool withBlocker, Hidden hiddenAt,
                        double gateWidth = 0, double gateHeight = 0, double vFit = 1,
                        const Projector& from = projector) {
  Checked n;
  const PinholeReference camera(eye, Vector(0, 0, 0), Vector(0, 1, 0), float(eyeFovDegrees * std::numbers::pi / 180),
                                width, height);
  for (int py = 0; py < height; py++)
    for (int px = 0; px < width; px++) {
      const Vector d = camera.direction(px, py);
      Vector p;
      double t, margin;
      bool onBlocker = withBlocker && meets(eye, d, blocker, p, t, margin);
      if (onBlocker && margin < 1e-3) continue;
      if (!onBlocker && (!meets(eye, d, ground, p, t, margin) || margin < 1e-3)) continue;
      const float* c = image.pixel(px, py);
      int hidden = hiddenAt(p, onBlocker);
      if (hidden < 0) continue;  // too near an edge of what hides it
      if (hidden) {
        EXPECT_EQ(c[0], noUVW) << "pixel " << px << ", " << py;
        n.hidden++;
        continue;
      }
      double x, y;
      if (!from.project(p, width, height, x, y)) {
        ADD_FAILURE() << "pixel " << px << ", " << py << " sees a point behind the projector";
        continue;
      }
      const double u = x / (gateWidth ? gateWidth : width), v = y / (gateHeight ? gateHeight : height);
      const double vOut = 1 - ((v - 0.5) * vFit + 0.5);
      // The test texture takes no uvw beyond [-1, 1].
      if (std::fabs(vOut) > 1 + 1e-4 || std::fabs(u) > 1 + 1e-4) {
        EXPECT_EQ(c[0], noUVW) << "pixel " << px << ", " << py;
        continue;
      }
      if (std::fabs(vOut) > 1 - 1e-4 || std::fabs(u) > 1 - 1e-4) continue;
      EXPECT_NEAR(c[0], u, 1e-4) << "pixel " << px << ", " << py;
      EXPECT_NEAR(c[1], vOut, 1e-4) << "pixel " << px << ", " << py;
      EXPECT_NEAR(c[2], 0, 1e-6) << "pixel " << px << ", " << py;
      n.projected++;
    }
  return n;
}

// Without camera plug-ins the render camera projects: each pixel shows its
// own sample's image position, whether the scene's "camera" block or a
// RenderView (the block then looking elsewhere) is the render camera. With
// hide_occluded nothing the render camera sees is hidden from the
// projector, which sits where the render camera is (a blocker in front of
// the ground would cut a shadow out of the ground as seen from elsewhere).
TEST(ProjectionRender, WithoutCameraPluginsEachPixelShowsItsImagePosition) {
  TempFolder dir;
  const int W = 40, H = 30;
  // The render view at the eye, looking at the origin with +y up.
  const Vector forward = normalize(-eye), right = normalize(crossf(forward, Vector(0, 1, 0)));
  const Vector up = crossf(right, forward);
  const std::string renderView =
      "{\"type\": \"RenderView\", \"name\": \"view\", \"params\": {\"transform\": {\"matrix\": [" + json(right) +
      ", " + json(up) + ", " + json(-forward) + "], \"offset\": " + json(eye) +
      "}, \"fov\": " + std::to_string(eyeFovDegrees * std::numbers::pi / 180) + "}},\n";
  struct Case {
    const char* label;
    std::string plugins;
    Vector blockEye;  // the "camera" block's position
  } cases[] = {
      {"the camera block", "", eye},
      {"a render view", renderView, Vector(1, 0, -3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SceneSetup setup;
    setup.plugins = c.plugins;
    setup.eye = c.blockEye;
    setup.projection = ", \"hide_occluded\": true";
    setup.withBlocker = true;
    const Image image = render(dir, "screen", setup, W, H);
    ASSERT_EQ(image.width, W);
    int hits = 0;
    for (int py = 0; py < H; py++)
      for (int px = 0; px < W; px++) {
        const float* p = image.pixel(px, py);
        if (p[0] == 0 && p[1] == 0) continue;  // the sky
        EXPECT_NEAR(p[0], (px + 0.5) / W, 1e-4) << "pixel " << px << ", " << py;
        EXPECT_NEAR(p[1], 1 - (py + 0.5) / H, 1e-4) << "pixel " << px << ", " << py;
        hits++;
      }
    EXPECT_GT(hits, W * H / 2);
  }
}

// A projector elsewhere: the view alone, or a physical camera of the view's
// field of view set up at the view's place (its own camera in the private
// slot).
TEST(ProjectionRender, ThroughAProjectorEachHitShowsItsProjection) {
  TempFolder dir;
  const int W = 40, H = 30;
  const std::string physical =
      "{\"type\": \"CameraPhysical\", \"name\": \"lens\", \"params\": {\"specify_fov\": true, \"fov\": " +
      std::to_string(projector.fov) + ", \"dont_affect_settings\": true, \"vignetting\": 0}},\n";
  struct Case {
    const char* label;
    SceneSetup setup;
  } cases[] = {
      {"render view", {", \"camera_view\": \"@projector\"", projectorView}},
      {"physical camera at the view", {", \"camera_view\": \"@projector\", \"camera_settings\": \"@lens\"",
                                       projectorView + physical}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Image image = render(dir, c.label[0] == 'r' ? "view" : "physical", c.setup, W, H);
    ASSERT_EQ(image.width, W);
    const Checked n = checkProjection(image, W, H, false, [](const Vector&, bool) { return 0; });
    EXPECT_GT(n.projected, W * H / 3);
  }
}

// fittype 1 with a film gate of 0.036 x 0.024 on a 36 x 24 render: u and v
// over the gate's 36 and 24 pixels. fitfill 1 with a bitmap twice as wide
// for its height as the square render: v scaled by 2 about 0.5.
TEST(ProjectionRender, FilmGateAndBitmapFits) {
  TempFolder dir;
  const std::string bitmap =
      "{\"type\": \"TestBitmapBuffer\", \"name\": \"bitmap\", \"params\": {\"width\": 200, \"height\": 100}},\n";
  struct Case {
    const char* label;
    SceneSetup setup;
    int width, height;
    double gateWidth, gateHeight, vFit;
  } cases[] = {
      {"film gate",
       {", \"camera_view\": \"@projector\", \"fittype\": 1, \"film_gate_w\": 0.036, \"film_gate_h\": 0.024",
        projectorView},
       36, 24, 36, 24, 1},
      {"bitmap, horizontal fit",
       {", \"camera_view\": \"@projector\", \"fitfill\": 1, \"bitmap\": \"@bitmap\"", projectorView + bitmap}, 30, 30,
       0, 0, 2},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Image image = render(dir, "fit" + std::to_string(index++), c.setup, c.width, c.height);
    ASSERT_EQ(image.width, c.width);
    const Checked n = checkProjection(
        image, c.width, c.height, false, [](const Vector&, bool) { return 0; }, c.gateWidth, c.gateHeight, c.vFit);
    EXPECT_GT(n.projected, c.width * c.height / 3);
  }
}

// hide_backface: the ground seen by a projector below it (its back) shows
// no uvw, seen by the one above it is projected. hide_occluded: the ground in the blocker's shadow
// from the projector shows no uvw; the blocker itself is projected.
TEST(ProjectionRender, BackFacesAndOccludedPointsShowNoUVW) {
  TempFolder dir;
  const int W = 48, H = 36;
  const Vector& P = projector.position;
  // 1 where the segment from p to the projector crosses the blocker, -1 near its edge.
  auto shadowed = [&](const Vector& p, bool onBlocker) {
    if (onBlocker) return 0;
    Vector q;
    double t, margin;
    if (!meets(p, P - p, blocker, q, t, margin) || t > 1) return 0;
    if (std::fabs(margin) < 2e-2) return -1;
    return margin > 0 ? 1 : 0;
  };
  const std::string belowView = viewOf(below);
  struct Case {
    const char* label;
    SceneSetup setup;
    bool allHidden, shadows;
    const Projector& from;
  } cases[] = {
      {"front, hide_backface", {", \"camera_view\": \"@projector\", \"hide_backface\": true", projectorView}, false,
       false, projector},
      {"back, hide_backface", {", \"camera_view\": \"@projector\", \"hide_backface\": true", belowView}, true, false,
       below},
      {"back, back faces shown", {", \"camera_view\": \"@projector\"", belowView}, false, false, below},
      {"blocker, hide_occluded",
       {", \"camera_view\": \"@projector\", \"hide_occluded\": true", projectorView, true}, false, true,
       projector},
      {"blocker, occluded shown", {", \"camera_view\": \"@projector\"", projectorView, true}, false, false,
       projector},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Image image = render(dir, "hide" + std::to_string(index++), c.setup, W, H);
    ASSERT_EQ(image.width, W);
    const Checked n = checkProjection(
        image, W, H, c.setup.withBlocker,
        [&](const Vector& p, bool onBlocker) {
          if (c.allHidden) return 1;
          return c.shadows ? shadowed(p, onBlocker) : 0;
        },
        0, 0, 1, c.from);
    if (c.allHidden) {
      EXPECT_EQ(n.projected, 0);
      EXPECT_GT(n.hidden, W * H / 3);
    } else {
      EXPECT_GT(n.projected, W * H / 4);
      if (c.shadows) {
        EXPECT_GT(n.hidden, 10);
      }
    }
  }
}

// A projector moving along its right axis during the shutter: each sample
// projects its point as the projector stood at the sample's time, so a
// pixel (all its samples through its centre, at random times) shows the
// mean of its point's projections, that at mid-shutter; the projection at
// the shutter's opening lies far from it.
TEST(ProjectionRender, AMovingProjectorProjectsAtEachSamplesTime) {
  TempFolder dir;
  const int W = 24, H = 18;
  Projector moved = projector, middle = projector;
  moved.position = projector.position + projector.right() * 1.2f;
  middle.position = projector.position + projector.right() * 0.6f;
  const std::string view = "{\"type\": \"RenderView\", \"name\": \"projector\", \"params\": {\"transform\": "
                           "{\"keys\": [[0, " + viewTransform(projector) + "], [1, " + viewTransform(moved) +
                           "]]}, \"fov\": " + std::to_string(projector.fov) + ", \"dont_affect_settings\": true}},\n"
                           "{\"type\": \"SettingsMotionBlur\", \"name\": \"blur\", \"params\": {\"on\": true, "
                           "\"duration\": 1}},\n";
  SceneSetup setup{", \"camera_view\": \"@projector\"", view};
  setup.samples = 256;
  const Image image = render(dir, "moving", setup, W, H);
  ASSERT_EQ(image.width, W);
  const PinholeReference camera(eye, Vector(0, 0, 0), Vector(0, 1, 0), float(eyeFovDegrees * std::numbers::pi / 180),
                                W, H);
  double sumError = 0, sumOpening = 0;
  int n = 0;
  for (int py = 0; py < H; py++)
    for (int px = 0; px < W; px++) {
      Vector p;
      double t, margin;
      if (!meets(eye, camera.direction(px, py), ground, p, t, margin) || margin < 1e-3) continue;
      double x, y, x0, y0;
      ASSERT_TRUE(middle.project(p, W, H, x, y));
      ASSERT_TRUE(projector.project(p, W, H, x0, y0));
      const float* c = image.pixel(px, py);
      // 256 random times: the mean time is 0.5 within about 0.02.
      EXPECT_NEAR(c[0], x / W, 0.02) << "pixel " << px << ", " << py;
      EXPECT_NEAR(c[1], 1 - y / H, 1e-4) << "pixel " << px << ", " << py;
      sumError += c[0] - x / W;
      sumOpening += std::fabs(c[0] - x0 / W);
      n++;
    }
  ASSERT_GT(n, W * H / 3);
  EXPECT_LT(std::fabs(sumError / n), 0.003);
  EXPECT_GT(sumOpening / n, 0.08);
}

}  // namespace
