// GeomParticleSystem through the built library in tesk-render, on both main
// ray servers: particles in the y = 0 plane seen orthographically from above
// (image x is world x, image y is world z), shown by TestParticleChannel
// through an emitting material, checked against analytic areas, the
// channel values the scene gives, the warnings of unsupported render types,
// and the time-averaged coverage of a sphere under motion blur.
#include "platform/testing/RenderTestSupport.h"
#include "framework/base/Vector.h"
#include "platform/testing/Vec3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace TUtils;

const char* const servers[] = {"default", "embree"};

struct View {
  int width, height;
  double worldWidth;  // the view's width in world units; centred on the origin
  double pixel() const { return worldWidth / width; }
  // The pixel over world (x, z).
  int column(double x) const { return int(std::floor((x + worldWidth / 2) / pixel())); }
  int row(double z) const { return int(std::floor((z + pixel() * height / 2) / pixel())); }
};

// One particle system node: its plug-in parameters (JSON members), the
// channel texture's parameters (none: the material is white) and the node's
// extra members.
struct SystemSpec {
  std::string name, params, texture, node;
};

// The view looks down the y axis from (0, 5, 0): orthographic unless
// `perspective` gives the RenderView's field of view (radians). `render` adds
// members to the scene's "render" block.
std::string particleScene(const View& view, const std::vector<SystemSpec>& systems, const std::string& settings = "",
                          int samples = 1, double perspective = 0, const std::string& render = "") {
  std::ostringstream projection;
  if (perspective > 0)
    projection << R"("fov": )" << perspective;
  else
    projection << R"("orthographic": true, "orthographicWidth": )" << view.worldWidth;
  std::ostringstream s;
  s << R"({"render": {"width": )" << view.width << R"(, "height": )" << view.height << R"(, "samples": )" << samples
    << R"(, "seed": 3, "jitter": true)" << render << R"(},
  "plugins": [)" << settings
    << R"(
    {"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}, )"
    << projection.str() << R"(}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}})";
  for (const SystemSpec& p : systems) {
    if (!p.texture.empty())
      s << R"(,
    {"type": "TestParticleChannel", "name": ")" << p.name << R"(_tex", "params": {)" << p.texture << "}}";
    s << R"(,
    {"type": "TestBSDFMtl", "name": ")" << p.name << R"(_mtl", "params": {"bsdf": "light", "color": )"
      << (p.texture.empty() ? "[1, 1, 1, 1]" : "\"@" + p.name + "_tex\"") << "}}";
    s << R"(,
    {"type": "GeomParticleSystem", "name": ")" << p.name << R"(", "params": {)" << p.params << R"(}},
    {"type": "Node", "name": ")" << p.name << R"(_node", "params": {"geometry": "@)" << p.name << R"(", "material": "@)"
      << p.name << R"(_mtl")" << p.node << "}}";
  }
  s << "\n  ]}";
  return s.str();
}

struct Rendered {
  Image image;
  std::string errors;
};

const std::string pluginDirs = "-plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR + "\" ";

Rendered render(const TempFolder& dir, const std::string& scene, const char* server, const std::string& name) {
  const std::string out = dir.file(name + ".exr");
  const RunResult r = runRender(pluginDirs + "-threads 2 -rayserver " + server + " -o " + out + " " +
                                dir.write(name + ".json", scene));
  Rendered result;
  result.errors = r.errors;
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  if (r.exitCode == 0) result.image = readImage(out);
  return result;
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

std::string vectorList(const std::vector<std::vector<double>>& v) {
  std::ostringstream s;
  s << "[";
  for (size_t i = 0; i < v.size(); i++) s << (i ? ", " : "") << "[" << v[i][0] << ", " << v[i][1] << ", " << v[i][2] << "]";
  s << "]";
  return s.str();
}

// The area the image covers: red is 1 on a white particle, 0 elsewhere.
double coveredArea(const Image& image, const View& view) {
  double sum = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) sum += image.pixel(x, y)[0];
  return sum * view.pixel() * view.pixel();
}

// 100 spheres on a 10 x 10 grid one unit apart, radii 0.1 .. 0.39, white:
// the image covers the sum of pi r^2 (times the node's scale squared) within
// 2%, on both servers; a node whose matrix permutes the axes keeps the radii.
TEST(ParticleSystemRender, SpheresCoverTheirAnalyticArea) {
  const View view{200, 200, 10};
  // The grid in the xz plane, and in the xy plane for the node whose matrix
  // takes (a, b, c) to (b, c, a): every sphere where the identity puts it.
  std::vector<std::vector<double>> inXZ{{0, 0, 0}}, inXY{{0, 0, 0}};
  std::ostringstream radii;
  radii << "[0";
  double area = 0;
  for (int j = 0; j < 10; j++)
    for (int i = 0; i < 10; i++) {
      const double r = 0.1 + 0.029 * ((i * 7 + j * 3) % 11);
      inXZ.push_back({-4.5 + i, 0, -4.5 + j});
      inXY.push_back({-4.5 + j, -4.5 + i, 0});
      radii << ", " << r;
      area += M_PI * r * r;
    }
  radii << "]";
  const auto lists = [&](const std::vector<std::vector<double>>& positions) {
    return R"("positions": )" + vectorList(positions) + R"(, "radii": )" + radii.str();
  };
  struct Case {
    const char* what;
    std::string params, node;
    double scale;
  };
  const std::vector<Case> cases = {
      {"identity node", lists(inXZ), "", 1},
      {"axes permuted", lists(inXY), R"(, "transform": {"matrix": [[0, 0, 1], [1, 0, 0], [0, 1, 0]], "offset": [0, 0, 0]})",
       1},
      {"scaled by 0.5", lists(inXZ),
       R"(, "transform": {"matrix": [[0.5, 0, 0], [0, 0.5, 0], [0, 0, 0.5]], "offset": [0, 0, 0]})", 0.5},
  };
  TempFolder dir;
  for (const char* server : servers)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(server) + ": " + c.what);
      const std::string scene = particleScene(view, {{"balls", c.params, "", c.node}});
      const Rendered r = render(dir, scene, server, "area");
      ASSERT_EQ(r.image.width, view.width);
      EXPECT_EQ(r.errors.find("warning"), std::string::npos) << r.errors;
      EXPECT_NEAR(coveredArea(r.image, view) / (area * c.scale * c.scale), 1.0, 0.02);
    }
}

// One sphere per case along x, each a particle system of its own, in one
// picture; the channel texture shows what the case asks for at the
// sphere's centre.
TEST(ParticleSystemRender, ChannelsReachTheMaterial) {
  const View view{200, 10, 10};
  // Three particles at x = -0.5, 0, 0.5 (one system per case is moved by
  // its node along x); colours list one element short.
  const std::string base = R"("positions": [[0, 0, 0], [-0.3, 0, 0], [0, 0, 0], [0.3, 0, 0]], "radii": [0, 0.12, 0.12, 0.12],
      "colors": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
      "user_color_pp_3": [[0, 0, 0], [0.25, 0.5, 0.75], [0.5, 0.5, 0.5], [0.75, 0.5, 0.25]],
      "user_color_pp_1": [[0, 0, 0], [0.9, 0.9, 0.9], [0.9, 0.9, 0.9], [0.9, 0.9, 0.9]],
      "age_pp": [0, 0.2, 0.3, 0.4], "opacity_pp": [0, 0.6, 0.7, 0.8],
      "user_float_pp_1": [0, 0.15, 0.25, 0.35], "user_float_pp_2": [0, 1, 1, 1], "user_float_pp_3": [0, 1, 1, 1],
      "user_float_pp_4": [0, 1, 1, 1], "user_float_pp_5": [0, 1, 1, 1])";
  struct Case {
    const char* what;
    std::string texture;
    float expected[3][3];  // per particle
  };
  const std::vector<Case> cases = {
      {"colour channel 1: colors, black past its end", R"("color_channel": 1)", {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
      {"colour channel 5: user_color_pp_3", R"("color_channel": 5)",
       {{0.25f, 0.5f, 0.75f}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.5f, 0.25f}}},
      {"colour channel 8: none", R"("color_channel": 8)", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"float channel 0: age_pp", R"("float_channel": 0)", {{0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}, {0.4f, 0.4f, 0.4f}}},
      {"float channel 2: opacity_pp", R"("float_channel": 2)",
       {{0.6f, 0.6f, 0.6f}, {0.7f, 0.7f, 0.7f}, {0.8f, 0.8f, 0.8f}}},
      {"float channel 3: always 0", R"("float_channel": 3)", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"float channel 4: user_float_pp_1", R"("float_channel": 4)",
       {{0.15f, 0.15f, 0.15f}, {0.25f, 0.25f, 0.25f}, {0.35f, 0.35f, 0.35f}}},
  };
  std::vector<SystemSpec> systems;
  for (size_t i = 0; i < cases.size(); i++) {
    std::ostringstream node;
    node << R"(, "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [)" << -4.0 + 1.2 * double(i)
         << ", 0, 0]}";
    systems.push_back({"case" + std::to_string(i), base, cases[i].texture, node.str()});
  }
  TempFolder dir;
  for (const char* server : servers) {
    const Rendered r = render(dir, particleScene(view, systems), server, "channels");
    ASSERT_EQ(r.image.width, view.width);
    for (size_t i = 0; i < cases.size(); i++)
      for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(std::string(server) + ": " + cases[i].what + ", particle " + std::to_string(k));
        const double x = -4.0 + 1.2 * double(i) + 0.3 * (k - 1);
        const float* c = r.image.pixel(view.column(x), view.row(0));
        for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(c[ch], cases[i].expected[k][ch], 1e-4) << "channel " << ch;
      }
  }
}

// Unsupported render types warn once per frame, naming the system, and
// render spheres of the given radius; sprites without a mesh render points
// silently; the supported types render without a word.
TEST(ParticleSystemRender, RenderTypesFallBackToSpheresOrPoints) {
  const View view{200, 20, 10};
  struct Case {
    int type;
    bool warns;
    bool sphere;  // else a disk or a streak
  };
  constexpr int particleStreakType = 9;
  const std::vector<Case> cases = {{5, true, true},   {0, true, true},    {-1, true, true}, {10, true, true},
                                   {64, true, true},  {8, false, false},  {7, false, true}, {6, false, false},
                                   {3, false, false}, {9, false, false}};
  std::vector<SystemSpec> systems;
  for (size_t i = 0; i < cases.size(); i++) {
    std::ostringstream p;
    const double x = -4.5 + double(i);
    p << R"("positions": [[0, 0, 0], [)" << x << R"(, 0, 0]], "radii": [0, 0.3], "point_size": 4, "render_type": )"
      << cases[i].type;
    systems.push_back({"type" + std::to_string(i), p.str()});
  }
  TempFolder dir;
  for (const char* server : servers) {
    const Rendered r = render(dir, particleScene(view, systems), server, "types");
    ASSERT_EQ(r.image.width, view.width);
    for (size_t i = 0; i < cases.size(); i++) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(server) + ": render_type " + std::to_string(c.type));
      const std::string warning =
          "Particle system type" + std::to_string(i) + " render type is not supported. Using spheres instead.";
      EXPECT_EQ(countOf(r.errors, warning), c.warns ? 1 : 0) << r.errors;
      // The lit pixels of the case's own cell.
      const double x = -4.5 + double(i);
      double lit = 0;
      for (int y = 0; y < view.height; y++)
        for (int px = view.column(x - 0.5); px < view.column(x + 0.5); px++) lit += r.image.pixel(px, y)[0];
      if (c.sphere)
        EXPECT_NEAR(lit * view.pixel() * view.pixel() / (M_PI * 0.09), 1.0, 0.1);
      else if (c.type != particleStreakType)  // a streak at rest may leave no trace
        EXPECT_GT(lit, 0);
    }
  }
}

// A sphere of radius r keyed from x0 (time 0) to x1 (time 1) under motion
// blur over that interval: a column's covered length is the mean of the
// sphere's chord over the sweep, pi r^2 / (x1 - x0) between x0 + r and
// x1 - r, and the whole image covers pi r^2. The velocity the shade
// instance reports is the node's matrix times the particle's velocity
// times the shutter.
TEST(ParticleSystemRender, MotionBlurSpreadsASphereOverItsSweep) {
  const View view{150, 30, 3};
  const double r = 0.15, x0 = -0.8, x1 = 0.8;
  std::ostringstream p;
  p << R"("positions": {"keys": [[0, [[0, 0, 0], [)" << x0 << R"(, 0, 0]]], [1, [[0, 0, 0], [)" << x1
    << R"(, 0, 0]]]]}, "radii": [0, )" << r << R"(], "ids": [0, 7])";
  const std::string blur =
      R"(
    {"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 3, "duration": 1, "interval_center": 0.5}},)";
  TempFolder dir;
  for (const char* server : servers) {
    SCOPED_TRACE(server);
    const Rendered r0 = render(dir, particleScene(view, {{"mover", p.str()}}, blur, 64), server, "blur");
    ASSERT_EQ(r0.image.width, view.width);
    EXPECT_NEAR(coveredArea(r0.image, view) / (M_PI * r * r), 1.0, 0.03);
    const double level = M_PI * r * r / (x1 - x0);
    double worst = 0, mean = 0;
    int columns = 0;
    for (int x = 0; x < view.width; x++) {
      const double wx = (x + 0.5) * view.pixel() - view.worldWidth / 2;
      if (wx < x0 + r + view.pixel() || wx > x1 - r - view.pixel()) continue;
      double length = 0;
      for (int y = 0; y < view.height; y++) length += r0.image.pixel(x, y)[0] * view.pixel();
      worst = std::max(worst, std::fabs(length / level - 1));
      mean += length / level;
      columns++;
    }
    ASSERT_GT(columns, 50);
    // Each column sees the sweep at 64 x 15 samples: a few per cent of noise.
    EXPECT_NEAR(mean / columns, 1.0, 0.03);
    EXPECT_LT(worst, 0.4);
  }
  // Velocities (1, 2, 0) per frame under a node turned 90 degrees about y
  // (x goes to -z, z to x): (0, 2, -1) over the shutter of one frame; red
  // is 0 there, so the colour's green and blue tell.
  const std::string still = R"("positions": [[0, 0, 0], [0, 0, 0]], "radii": [0, 0.5], "velocities": [[0, 0, 0], [1, 2, 0]])";
  const std::string turned = R"(, "transform": {"matrix": [[0, 0, -1], [0, 1, 0], [1, 0, 0]], "offset": [0, 0, 0]})";
  for (const char* server : servers) {
    SCOPED_TRACE(std::string(server) + ": velocity");
    const Rendered v = render(dir, particleScene(view, {{"v", still, R"("show_velocity": true)", turned}}, blur), server,
                              "velocity");
    ASSERT_EQ(v.image.width, view.width);
    const float* c = v.image.pixel(view.column(0), view.row(0));
    EXPECT_NEAR(c[0], 0, 1e-4);
    EXPECT_NEAR(c[1], 2, 1e-4);
    EXPECT_NEAR(c[2], -1, 1e-4);
  }
}

// The velocity channel (113) holds each particle's world velocity over the
// shutter, M v (duration 1 frame, else times the duration), where the static
// shade instances keep velocities only because the channel is asked for:
// without it a static particle shows zero velocity. The node maps (a, b, c)
// to (c, b, -a), so particles on the object's z axis lie on world x.
TEST(ParticleSystemRender, VelocityChannelHoldsEachParticlesMotion) {
  const View view{80, 16, 8};
  const std::vector<Vector> velocities = {{1, 2, 0}, {0, 0, 3}, {-1, 0.5f, 0.25f}};
  const double worldX[] = {-2, 0, 2};
  std::ostringstream p;
  p << R"("positions": [[0, 0, 0], [0, 0, -2], [0, 0, 0], [0, 0, 2]], "radii": [0, 0.5, 0.5, 0.5], "velocities": )"
    << vectorList({{0, 0, 0},
                   {velocities[0].x, velocities[0].y, velocities[0].z},
                   {velocities[1].x, velocities[1].y, velocities[1].z},
                   {velocities[2].x, velocities[2].y, velocities[2].z}});
  const std::string turned = R"(, "transform": {"matrix": [[0, 0, -1], [0, 1, 0], [1, 0, 0]], "offset": [0, 0, 0]})";
  const std::string blur =
      R"(
    {"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 2, "duration": 0.5, "interval_center": 0}},)";
  struct Case {
    const char* name;
    const char* server;
    bool channel;         // the scene asks for the velocity channel
    std::string settings;
    float shutter;        // the frames the shutter spans
  };
  const std::vector<Case> cases = {
      {"still", "default", true, "", 1},
      {"still", "embree", true, "", 1},
      {"still without the channel", "default", false, "", 0},
      {"blurred", "default", true, blur, 0.5f},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + c.server);
    const Rendered r = render(dir,
                              particleScene(view, {{"v", p.str(), R"("show_velocity": true)", turned}}, c.settings, 1, 0,
                                            c.channel ? R"(, "channels": [113])" : ""),
                              c.server, "velocity");
    ASSERT_EQ(r.image.width, view.width);
    const std::string channelFile = dir.file("velocity.113.exr");
    const Image channel = c.channel ? readImage(channelFile) : Image();
    if (c.channel) ASSERT_EQ(channel.width, view.width);
    for (size_t i = 0; i < velocities.size(); i++) {
      SCOPED_TRACE(i);
      const Vector& v = velocities[i];
      const Vector expected = Vector(v.z, v.y, -v.x) * c.shutter;
      const int x = view.column(worldX[i]), y = view.row(0);
      const float* shown = r.image.pixel(x, y);  // the shade instance's answer, through the texture
      EXPECT_NEAR(shown[0], expected.x, 1e-4);
      EXPECT_NEAR(shown[1], expected.y, 1e-4);
      EXPECT_NEAR(shown[2], expected.z, 1e-4);
      if (!c.channel) continue;
      const float* written = channel.pixel(x, y);
      EXPECT_NEAR(written[0], expected.x, 1e-4);
      EXPECT_NEAR(written[1], expected.y, 1e-4);
      EXPECT_NEAR(written[2], expected.z, 1e-4);
    }
    if (c.channel) {
      // Between the particles the rays meet nothing: no velocity.
      const float* empty = channel.pixel(view.column(-1), view.row(0));
      EXPECT_EQ(empty[0] + empty[1] + empty[2], 0.0f);
    }
    std::filesystem::remove(channelFile);
  }
}

// A broken list stops the render with one line naming the scene file, the
// plug-in and the parameter.
TEST(ParticleSystemRender, BrokenListsAreSceneErrors) {
  struct Case {
    const char* params;
    const char* parameter;
  };
  const std::vector<Case> cases = {
      {R"("positions": 3)", "positions"},
      {R"("positions": [1, 2])", "positions"},
      {R"("velocities": [[1, 2]])", "velocities"},
      {R"("ids": [0.5, 1.5])", "ids"},
      {R"("colors": [1, 2])", "colors"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const std::string path = dir.write("broken.json", particleScene({8, 8, 1}, {{"sys", c.params}}));
    const RunResult r = runRender(pluginDirs + "-q -o " + dir.file("broken.exr") + " " + path);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(countOf(r.errors, "\n"), 1) << r.errors;
    EXPECT_NE(r.errors.find("broken.json: plugin \"sys\", parameter \"" + std::string(c.parameter) + "\""),
              std::string::npos)
        << r.errors;
  }
}

// The sprite mesh of the sprite tests: a quad over -1..1 in x and y (two
// faces), so that a sprite covers its full width by height.
const std::string quadMesh = R"(
    {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]], "faces": [0, 1, 2, 0, 2, 3]}},)";

std::string spriteParams(const std::vector<std::vector<double>>& positions, const std::string& extra) {
  return R"("render_type": 8, "mesh": "@quad", "positions": )" + vectorList(positions) + extra;
}

using Vec3 = Testing::Vec3d;

// The camera of particleScene: at (0, 5, 0), right +x, up -z, looking down -y.
const Vec3 viewPosition{0, 5, 0}, viewRight{1, 0, 0}, viewUp{0, 0, -1}, viewBack{0, 1, 0};

// The four corners of a w x h sprite at p that faces the camera position
// (orientation 0) or lies parallel to the image plane (1), untwisted.
std::vector<Vec3> spriteCorners(const Vec3& p, double w, double h, int orientation) {
  Vec3 x = viewRight, y = viewUp;
  if (orientation == 0) {
    const Vec3 z = (viewPosition - p).unit();
    x = viewUp.cross(z).unit();
    y = z.cross(x);
  }
  x = x * (w / 2);
  y = y * (h / 2);
  return {p - x - y, p + x - y, p + x + y, p - x + y};
}

// The image area in pixels of a planar polygon, its corners projected by
// the view (orthographic: `pixel` world units per pixel; perspective: the
// horizontal field of view over `width` pixels).
double projectedPixels(const std::vector<Vec3>& corners, const View& view, double fov) {
  std::vector<double> u, v;
  const double focal = fov > 0 ? view.width / 2 / std::tan(fov / 2) : 0;
  for (const Vec3& c : corners) {
    const Vec3 d = c - viewPosition;
    const double depth = -d.dot(viewBack);
    const double scale = fov > 0 ? focal / depth : 1 / view.pixel();
    u.push_back(d.dot(viewRight) * scale);
    v.push_back(d.dot(viewUp) * scale);
  }
  double twice = 0;
  for (size_t i = 0; i < u.size(); i++) {
    const size_t j = (i + 1) % u.size();
    twice += u[i] * v[j] - u[j] * v[i];
  }
  return std::fabs(twice) / 2;
}

double litPixels(const Image& image) {
  double sum = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) sum += image.pixel(x, y)[0];
  return sum;
}

// Nine quad sprites: their pictures cover the sum of their projected areas
// (computed here from the corners in double precision) within 2%, on both
// servers: parallel to the image plane and facing the camera, orthographic
// and perspective; a per-particle sprite_scale_x replaces sprite_size_x, and
// the particles past a short list take the global size.
TEST(ParticleSystemRender, SpritesCoverTheirProjectedArea) {
  const View view{160, 160, 10};
  std::vector<std::vector<double>> positions{{0, 0, 0}};
  for (int j = -1; j <= 1; j++)
    for (int i = -1; i <= 1; i++) positions.push_back({1.3 * i, 0, 1.3 * j + 0.1 * i});
  struct Case {
    const char* what;
    double fov;  // 0: orthographic
    int orientation;
    std::string extra;
    double width[9], height;  // per particle
  };
  const std::string sized = R"(, "sprite_size_x": 0.8, "sprite_size_y": 0.5, "sprite_orientation": )";
  const std::vector<Case> cases = {
      {"orthographic, parallel, twisted 30, a short sprite_scale_x list", 0, 1,
       R"(, "sprite_size_x": 0.6, "sprite_size_y": 0.5, "sprite_orientation": 1, "sprite_twist": 30, "sprite_scale_x": [0, 1.1, 0.2])",
       {1.1, 0.2, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6}, 0.5},
      {"orthographic, facing the camera", 0, 0, sized + "0", {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8}, 0.5},
      {"perspective, parallel", 0.9, 1, sized + "1", {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8}, 0.5},
      {"perspective, facing the camera", 0.9, 0, sized + "0", {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8}, 0.5},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    double expected = 0;
    for (size_t k = 1; k < positions.size(); k++) {
      const Vec3 p{positions[k][0], positions[k][1], positions[k][2]};
      expected += projectedPixels(spriteCorners(p, c.width[k - 1], c.height, c.orientation), view, c.fov);
    }
    for (const char* server : servers) {
      SCOPED_TRACE(std::string(server) + ": " + c.what);
      const std::string scene =
          particleScene(view, {{"sprites", spriteParams(positions, c.extra)}}, quadMesh, 4, c.fov);
      const Rendered r = render(dir, scene, server, "sprites");
      ASSERT_EQ(r.image.width, view.width);
      EXPECT_EQ(r.errors.find("warning"), std::string::npos) << r.errors;
      EXPECT_NEAR(litPixels(r.image) / expected, 1.0, 0.02);
    }
  }
}

// Twist 90 turns a 2 x 0.4 sprite parallel to the image plane so that its
// width runs along the camera's up axis.
TEST(ParticleSystemRender, SpriteTwistTurnsTheWidthUpright) {
  const View view{100, 100, 5};
  const std::string params = spriteParams(
      {{0, 0, 0}, {0, 0, 0}},
      R"(, "sprite_size_x": 2, "sprite_size_y": 0.4, "sprite_orientation": 1, "sprite_twist": 90)");
  TempFolder dir;
  for (const char* server : servers) {
    SCOPED_TRACE(server);
    const Rendered r = render(dir, particleScene(view, {{"twisted", params}}, quadMesh), server, "twist");
    ASSERT_EQ(r.image.width, view.width);
    EXPECT_EQ(r.image.pixel(view.column(0), view.row(0.8))[0], 1.0f);
    EXPECT_EQ(r.image.pixel(view.column(0), view.row(-0.8))[0], 1.0f);
    EXPECT_EQ(r.image.pixel(view.column(0.8), view.row(0))[0], 0.0f);
    EXPECT_NEAR(litPixels(r.image) * view.pixel() * view.pixel() / 0.8, 1.0, 0.03);
  }
}

// Three sprites at x = -2, 0, 2 under motion blur over one interval, their
// ids keyed: a particle that is missing at either end of the interval gets
// no sprite, the others stay whole (they do not move) and show their own
// colors entry; ids shorter than the positions leave the particles past
// them out. Without motion blur every particle gets its sprite.
TEST(ParticleSystemRender, MovingSpritesMatchParticlesById) {
  const View view{120, 30, 6};
  const std::string blur =
      R"(
    {"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 2, "duration": 1, "interval_center": 0.5}},)";
  const std::string three = "[[0, 0, 0], [-2, 0, 0], [0, 0, 0], [2, 0, 0]]";
  const std::string common = R"("render_type": 8, "mesh": "@quad", "sprite_size_x": 0.8, "sprite_size_y": 0.5,
      "sprite_orientation": 1, "colors": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], )";
  struct Case {
    const char* what;
    bool moving;
    std::string lists;
    bool lit[3];
    float colour[3][3];  // per sprite, where lit
  };
  const std::vector<Case> cases = {
      {"id 2 gone at the end", true,
       R"("positions": {"keys": [[0, )" + three + R"(], [1, [[0, 0, 0], [-2, 0, 0], [2, 0, 0]]]]},
          "ids": {"keys": [[0, [0, 1, 2, 3]], [1, [0, 1, 3]]]})",
       {true, false, true}, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}},
      {"id 2 new at the end", true,
       R"("positions": {"keys": [[0, [[0, 0, 0], [-2, 0, 0], [2, 0, 0]]], [1, )" + three + R"(]]},
          "ids": {"keys": [[0, [0, 1, 3]], [1, [0, 1, 2, 3]]]})",
       {true, false, true}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}},
      {"ids shorter than the positions", true,
       R"("positions": {"keys": [[0, )" + three + R"(], [1, )" + three + R"(]]}, "ids": [0, 1, 2])",
       {true, true, false}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
      {"no motion blur", false, R"("positions": )" + three + R"(, "ids": [0, 1, 3])", {true, true, true},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  TempFolder dir;
  for (const Case& c : cases)
    for (const char* server : servers) {
      SCOPED_TRACE(std::string(server) + ": " + c.what);
      const std::string scene = particleScene(view, {{"movers", common + c.lists, R"("color_channel": 1)"}},
                                              quadMesh + (c.moving ? blur : std::string()), 4);
      const Rendered r = render(dir, scene, server, "moving");
      ASSERT_EQ(r.image.width, view.width);
      for (int k = 0; k < 3; k++) {
        SCOPED_TRACE("sprite " + std::to_string(k));
        const double x = -2.0 + 2.0 * k;
        double lit = 0;
        for (int y = 0; y < view.height; y++)
          for (int px = view.column(x - 1); px < view.column(x + 1); px++) {
            const float* v = r.image.pixel(px, y);
            lit += v[0] + v[1] + v[2];
          }
        EXPECT_NEAR(lit * view.pixel() * view.pixel(), c.lit[k] ? 0.4 : 0.0, 0.012);
        const float* centre = r.image.pixel(view.column(x), view.row(0));
        for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(centre[ch], c.colour[k][ch], 1e-4) << "channel " << ch;
      }
    }
}

}  // namespace
