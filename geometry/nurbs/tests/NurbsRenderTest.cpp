// Surfaces whose exact shape is known, rendered by tesk-render through the
// built library on the default ray server: a trimmed plane's coverage in an
// orthographic view against 1 - (hole area), the same picture from each of
// the three trim sources, a diamond hole with its corners on cell lines
// seen pixel by pixel, the depth of a rational sphere and cylinder
// against the analytic ray distance and their smooth normals (a test
// texture shows the hit's normal as its colour) against the analytic
// normal, a closed sphere seen from inside without a crack, normal flips,
// the uvw checker on the parameter lines, a moving sphere's smear, the same
// image on 1 and 8 threads, and bad surfaces that warn and add nothing.
#include "geometry/nurbs/tests/NurbsShapes.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/PinholeReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

constexpr double pi = std::numbers::pi;
// What a render of one surface writes: the debugger output of its compile.
const char* oneCompile = "Compiling geometry\n";

struct Rendered {
  Image colour, depth;
  std::string errors;
};

// tesk-render of the scene text on the default ray server (or `server`):
// the image and the depth pass.
Rendered render(const std::string& scene, const std::string& extraArguments = "-q", const std::string& server = "default") {
  TempFolder dir;
  const std::string path = dir.write("scene.json", scene);
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult run = runRender(plugins + "-rayserver " + server + " " + extraArguments + " -o " +
                                  dir.file("image.exr") + " -depth " + dir.file("depth.exr") + " " + path);
  Rendered r;
  r.errors = run.errors;
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  if (run.exitCode != 0) return r;
  r.colour = readImage(dir.file("image.exr"));
  r.depth = readImage(dir.file("depth.exr"));
  return r;
}

// The render block: a square image with centre samples, and the camera.
std::string renderBlock(int size, int samples, const std::string& camera) {
  return R"({"render": {"width": )" + std::to_string(size) + R"(, "height": )" + std::to_string(size) +
         R"(, "samples": )" + std::to_string(samples) + R"(, "jitter": false, "output": "unused.exr", "camera": )" +
         camera + "},\n\"plugins\": [\n";
}

// An orthographic view of the unit square [0, 1]^2 of z = 0 from above: the
// image spans it exactly (width 2 f tan(fov / 2) = 1 at focal distance f = 1).
std::string orthographicView(int size) {
  return renderBlock(size, 1, R"({"position": [0.5, 0.5, 2], "target": [0.5, 0.5, 0], "up": [0, 1, 0], "fov": 40})") +
         R"({"type": "SettingsCamera", "name": "camera", "params": {"type": 7, "fov": )" +
         std::to_string(2 * std::atan(0.5)) + R"(}},
{"type": "SettingsCameraDof", "name": "dof", "params": {"focal_dist": 1}},
)";
}

// A material that shows the test texture `tex` as light.
const char* showTexture = R"({"type": "TestBSDFMtl", "name": "show", "params": {"bsdf": "light", "color": "@tex"}},
{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
)";
const char* normalTexture =
    R"({"type": "TestLightTex", "name": "tex", "params": {"mode": 6, "color_a": [-1, -1, -1], "color_b": [1, 1, 1]}},
)";

std::string surfaceNode(const std::string& params, const std::string& nodeExtra = "") {
  return R"({"type": "GeomStaticNURBS", "name": "surface", "params": {)" + params + R"(}},
{"type": "Node", "name": "node", "params": {"geometry": "@surface", "material": "@show")" + nodeExtra + "}}\n]}\n";
}

double coverage(const Image& depth) {
  int hit = 0;
  for (int y = 0; y < depth.height; y++)
    for (int x = 0; x < depth.width; x++) hit += depth.pixel(x, y)[3] > 0;
  return double(hit) / (depth.width * depth.height);
}

// The square [0, 1]^2 of the domain as a degree-1 loop.
std::string squareCurve(const std::string& name) {
  return R"({"type": "NURBSCurve", "name": ")" + name +
         R"(", "params": {"degree": 1, "boundary": [true], "cvs": [[0, 0, 1], [0, 1, 1], [1, 1, 1], [1, 0, 1], [0, 0, 1]], "knotVector": [0, 0, 1, 2, 3, 4, 4]}},
)";
}

TEST(NurbsRender, ATrimmedPlaneCoversOneMinusItsHole) {
  const double r = 0.3;
  const std::string scene = orthographicView(160) + showTexture +
                            R"({"type": "TestLightTex", "name": "tex", "params": {"mode": 0}},
)" + squareCurve("outer") + circleCurve("hole", 0.5, 0.5, r, false) +
                            R"(,
{"type": "TrimmingRegion", "name": "window", "params": {"outerCurve": ["@outer"], "innerCurves": [["@hole"]]}},
)" + surfaceNode(planeParams() + R"(, "trims": ["@window"])");
  const Rendered out = render(scene);
  EXPECT_EQ(out.errors, oneCompile);
  EXPECT_NEAR(coverage(out.depth), 1 - pi * r * r, 0.01);
}

// A trims complex of one region: the domain square with a degree-1 hole
// through the five (u, v) pairs of holeCvs (the last repeats the first).
std::string squareWithHoleComplex(const std::string& holeCvs) {
  return R"({"type": "TrimmingRegionsComplex", "name": "complex", "params": {
  "count": [1, 1, 1, 5, 5, 1, -1, 0, 1, 5, 5, 1, -1, -1],
  "cvs": [0, 0, 0, 1, 1, 1, 1, 0, 0, 0, )" +
         holeCvs + R"(],
  "knots": [0, 1, 2, 3, 4, 0, 1, 2, 3, 4]}},
)";
}

TEST(NurbsRender, TheThreeTrimSourcesGiveOneImage) {
  // A diamond hole of half-diagonal 0.23 about (0.47, 0.47): the area 0.1058
  // is missing. Its corners are symmetric in u and v, so the sources' orders
  // of the coordinates agree.
  const std::string diamond = "[[0.47, 0.24, 1], [0.7, 0.47, 1], [0.47, 0.7, 1], [0.24, 0.47, 1], [0.47, 0.24, 1]]";
  const std::string holeCurve = R"({"type": "NURBSCurve", "name": "hole", "params": {"degree": 1, "boundary": [false], "cvs": )" +
                                diamond + R"(, "knotVector": [0, 0, 1, 2, 3, 4, 4]}},
)";
  struct Source {
    const char* label;
    std::string plugins, param;
  } sources[] = {
      {"trims", squareCurve("outer") + holeCurve +
                    R"({"type": "TrimmingRegion", "name": "window", "params": {"outerCurve": ["@outer"], "innerCurves": [["@hole"]]}},
)",
       R"("trims": ["@window"])"},
      {"listTrimCurves", squareCurve("outer") + holeCurve, R"("listTrimCurves": ["@outer", "@hole"])"},
      {"trimsComplex",
       squareWithHoleComplex("0.47, 0.24, 0.7, 0.47, 0.47, 0.7, 0.24, 0.47, 0.47, 0.24"),
       R"("trimsComplex": "@complex")"},
  };
  Image first;
  for (const Source& s : sources) {
    SCOPED_TRACE(s.label);
    const Rendered out =
        render(orthographicView(64) + showTexture + R"({"type": "TestLightTex", "name": "tex", "params": {"mode": 0}},
)" + s.plugins + surfaceNode(planeParams() + ", " + s.param));
    EXPECT_EQ(out.errors, oneCompile);
    EXPECT_NEAR(coverage(out.depth), 1 - 2 * 0.23 * 0.23, 0.01);
    if (first.width == 0)
      first = out.depth;
    else
      EXPECT_EQ(differingValues(first, out.depth), 0);
  }
}

TEST(NurbsRender, ADyadicDiamondHoleInABumpedPlaneHasCleanEdges) {
  // The diamond |u - 1/2| + |v - 1/2| <= 1/4 cut from a bicubic plane that
  // keeps x = u and y = v under its bumps in z, split three times: its
  // corners lie on cell lines and its edges pass through cell corners. From
  // above, every pixel centre more than a pixel outside the hole shows the
  // surface and none more than a pixel inside it does.
  ControlGrid grid;
  for (int i = 0; i < 4; i++) {
    grid.emplace_back();
    for (int j = 0; j < 4; j++) grid.back().push_back({i / 3.0, j / 3.0, 0.2 * std::sin(3.0 * i + 2.0 * j), 1});
  }
  const std::string bumped = surfaceParams(grid, 3, 3, "[0, 0, 0, 0, 1, 1, 1, 1]", "[0, 0, 0, 0, 1, 1, 1, 1]") +
                             R"(, "maxSubdivDepth": 3, "flatnessCoef": 0.5)";
  struct Source {
    const char* label;
    std::string plugins, param;
  } sources[] = {
      {"trims complex, the hole as one curve",
       squareWithHoleComplex("0.5, 0.25, 0.75, 0.5, 0.5, 0.75, 0.25, 0.5, 0.5, 0.25"),
       R"("trimsComplex": "@complex")"},
      {"a region, the hole as a curve per side",
       squareCurve("outer") +
           R"({"type": "NURBSCurve", "name": "h0", "params": {"degree": 1, "boundary": [false], "cvs": [[0.5, 0.25, 1], [0.75, 0.5, 1]], "knotVector": [0, 0, 1, 1]}},
{"type": "NURBSCurve", "name": "h1", "params": {"degree": 1, "boundary": [false], "cvs": [[0.75, 0.5, 1], [0.5, 0.75, 1]], "knotVector": [0, 0, 1, 1]}},
{"type": "NURBSCurve", "name": "h2", "params": {"degree": 1, "boundary": [false], "cvs": [[0.5, 0.75, 1], [0.25, 0.5, 1]], "knotVector": [0, 0, 1, 1]}},
{"type": "NURBSCurve", "name": "h3", "params": {"degree": 1, "boundary": [false], "cvs": [[0.25, 0.5, 1], [0.5, 0.25, 1]], "knotVector": [0, 0, 1, 1]}},
{"type": "TrimmingRegion", "name": "window", "params": {"outerCurve": ["@outer"], "innerCurves": [["@h0", "@h1", "@h2", "@h3"]]}},
)",
       R"("trims": ["@window"])"},
  };
  constexpr int size = 64;
  for (const Source& s : sources) {
    SCOPED_TRACE(s.label);
    const Rendered out =
        render(orthographicView(size) + showTexture + R"({"type": "TestLightTex", "name": "tex", "params": {"mode": 0}},
)" + s.plugins + surfaceNode(bumped + ", " + s.param));
    EXPECT_EQ(out.errors, oneCompile);
    ASSERT_EQ(out.depth.width, size);
    int wrong = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        // The image is symmetric in the hole, so its orientation does not matter.
        const double u = (x + 0.5) / size, v = (y + 0.5) / size;
        const double inset = (std::fabs(u - 0.5) + std::fabs(v - 0.5) - 0.25) / std::sqrt(2.0);
        if (std::fabs(inset) <= 1.0 / size) continue;
        wrong += (out.depth.pixel(x, y)[3] > 0) != (inset > 0);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(coverage(out.depth), 1 - 2 * 0.25 * 0.25, 0.01);
  }
}

// The nearer distance along the unit ray o + t d to the sphere |p| = 1, or
// to the cylinder x^2 + y^2 = 1 within |z| <= 1; 0 for none. The outward
// normal there in n.
double sphereHit(const Vector& o, const Vector& d, Vector& n) {
  const double b = dotd(o, d), c = dotd(o, o) - 1, disc = b * b - c;
  if (disc < 0) return 0;
  const double t = -b - std::sqrt(disc);
  n = o + d * float(t);
  return t;
}
double cylinderHit(const Vector& o, const Vector& d, Vector& n) {
  const double a = double(d.x) * d.x + double(d.y) * d.y, b = double(o.x) * d.x + double(o.y) * d.y;
  const double c = double(o.x) * o.x + double(o.y) * o.y - 1, disc = b * b - a * c;
  if (a == 0 || disc < 0) return 0;
  const double t = (-b - std::sqrt(disc)) / a;
  const Vector p = o + d * float(t);
  if (std::abs(p.z) > 1) return 0;
  n = Vector(p.x, p.y, 0);
  return t;
}

TEST(NurbsRender, DepthAndSmoothNormalsFollowTheAnalyticSurface) {
  constexpr int size = 48;
  const Vector eye(0.3f, -3.2f, 1.4f), target(0, 0, 0), up(0, 0, 1);
  const float fov = 45;
  const PinholeReference view(eye, target, up, float(fov * pi / 180), size, size);
  // The chord error allowed (along the normal): flatness 0.1 pixels at the
  // surface (3.5 units away, a pixel is 3.5 * 2 tan(22.5) / 48 = 0.06); the
  // regular grids' steps of at most 5 degrees leave under 0.004 across a
  // cell's diagonal.
  const double chord = 0.006;
  const std::string adaptive = R"(, "maxSubdivDepth": 14, "flatnessCoef": 0.1)";
  const std::string regular = R"(, "regularSubdiv": true, "regularUSteps": 48, "regularVSteps": 48)";
  struct Case {
    const char* label;
    std::string params;
    double (*hit)(const Vector&, const Vector&, Vector&);
  } cases[] = {
      {"sphere, adaptive", sphereParams(1) + adaptive, sphereHit},
      {"sphere, regular grid", sphereParams(1) + regular, sphereHit},
      {"sphere, adaptive, generateStatic", sphereParams(1) + adaptive + R"(, "generateStatic": true)", sphereHit},
      {"cylinder, adaptive", cylinderParams(1, -1, 1) + adaptive, cylinderHit},
      {"cylinder, regular grid", cylinderParams(1, -1, 1) + regular, cylinderHit},
  };
  const std::string camera = R"({"position": [0.3, -3.2, 1.4], "target": [0, 0, 0], "up": [0, 0, 1], "fov": 45})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Rendered out = render(renderBlock(size, 1, camera) + showTexture + normalTexture + surfaceNode(c.params));
    ASSERT_EQ(out.depth.width, size);
    EXPECT_EQ(out.errors, oneCompile);
    int checked = 0;
    double worstDepth = 0, worstDot = 1;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        const Vector d = view.direction(x, y);
        Vector n;
        const double t = c.hit(eye, d, n);
        const float* z = out.depth.pixel(x, y);
        n = normalize(n);
        const double facing = t > 0 ? -dotd(d, n) : 0;
        // Near the outline the chords may let a ray pass, or catch one the surface misses.
        if (facing < 0.25) continue;
        ASSERT_GT(z[3], 0) << "pixel " << x << "," << y;
        checked++;
        worstDepth = std::max(worstDepth, std::abs(z[0] - t) * facing);
        const float* rgb = out.colour.pixel(x, y);
        const double dn = double(rgb[0]) * n.x + double(rgb[1]) * n.y + double(rgb[2]) * n.z;
        worstDot = std::min(worstDot, dn);
      }
    EXPECT_GT(checked, size * size / 4);
    EXPECT_LT(worstDepth, chord);
    EXPECT_GT(worstDot, 0.9999);
  }
}

}  // namespace

namespace {

TEST(NurbsRender, AUvwCheckerLandsOnTheParameterLines) {
  // x = u^2 along the plane (control points 0, 0, 1 of a quadratic in u), y
  // = v: the checker's cells of 0.25 in u and v end where 4 sqrt(x) and 4 y
  // are whole numbers.
  const std::string params =
      surfaceParams({{{0, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 0, 0, 1}, {0, 1, 0, 1}}, {{1, 0, 0, 1}, {1, 1, 0, 1}}}, 2, 1,
                    "[0, 0, 0, 1, 1, 1]", "[0, 0, 1, 1]");
  constexpr int size = 64;
  const Rendered out = render(orthographicView(size) + showTexture +
                              R"({"type": "TestLightTex", "name": "tex", "params": {"mode": 2, "cell_size": 0.25}},
)" + surfaceNode(params + R"(, "regularSubdiv": true, "regularUSteps": 64, "regularVSteps": 4)"));
  ASSERT_EQ(out.colour.width, size);
  int checked = 0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const double px = (x + 0.5) / size, py = 1 - (y + 0.5) / size;  // row 0 is the top
      const double a = 4 * std::sqrt(px), b = 4 * py;
      // Half a pixel from a line the interpolated parameters may fall either side.
      const double margin = 4 * 0.5 / size;
      if (std::abs(a - std::round(a)) < 2 * margin / std::sqrt(px) || std::abs(b - std::round(b)) < margin) continue;
      checked++;
      const bool even = (int(std::floor(a)) + int(std::floor(b))) % 2 == 0;
      ASSERT_EQ(out.colour.pixel(x, y)[0], even ? 1.0f : 0.0f) << "pixel " << x << "," << y;
    }
  EXPECT_GT(checked, size * size / 2);
}

// The time-averaged coverage of a disc of radius r about (cx + t dx, cy),
// t in [0, 1], at (x, y).
double smearedCoverage(double x, double y, double cx, double cy, double r, double dx) {
  const double q = r * r - (y - cy) * (y - cy);
  if (q <= 0) return 0;
  const double h = std::sqrt(q);
  const double t0 = std::max(0.0, (x - h - cx) / dx), t1 = std::min(1.0, (x + h - cx) / dx);
  return std::max(0.0, t1 - t0);
}

// The orthographic view of a sphere (surface parameters `params`) moving
// from (0.35, 0.5) to (0.65, 0.5) over the shutter, in three motion samples.
std::string movingSphereScene(int size, int samples, const std::string& params) {
  std::string scene = orthographicView(size);
  scene.replace(scene.find(R"("samples": 1)"), 12, R"("samples": )" + std::to_string(samples));
  scene += showTexture;
  scene += R"({"type": "TestLightTex", "name": "tex", "params": {"mode": 0}},
{"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 3}},
)";
  const std::string at0 = R"({"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0.35, 0.5, 0]})";
  const std::string at1 = R"({"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0.65, 0.5, 0]})";
  return scene + surfaceNode(params, R"(, "transform": {"keys": [[0, )" + at0 + "], [1, " + at1 + "]]}");
}

TEST(NurbsRender, AMovingSphereSmearsByItsPath) {
  // Seen from above in the orthographic view, a sphere of radius 0.2 moves
  // 0.3 along x over the shutter, in three motion samples.
  constexpr int size = 40;
  const double r = 0.2, cx = 0.35, cy = 0.5, dx = 0.3;
  const Rendered out = render(
      movingSphereScene(size, 64, sphereParams(r) + R"(, "regularSubdiv": true, "regularUSteps": 24, "regularVSteps": 48)"));
  ASSERT_EQ(out.colour.width, size);
  double smearError = 0, stillError = 0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const double px = (x + 0.5) / size, py = 1 - (y + 0.5) / size;
      const double alpha = out.colour.pixel(x, y)[3];
      smearError += std::abs(alpha - smearedCoverage(px, py, cx, cy, r, dx));
      stillError += std::abs(alpha - smearedCoverage(px, py, cx + dx / 2, cy, r, 1e-9));
    }
  smearError /= size * size;
  stillError /= size * size;
  EXPECT_LT(smearError, 0.02);
  EXPECT_GT(stillError, 4 * smearError);
}

TEST(NurbsRender, AClosedSphereSeenFromInsideHasNoCrack) {
  // Every centre ray of a 512 x 512 view from inside meets the surface: the
  // view takes in the poles and the seam where the parameters close.
  constexpr int size = 512;
  const std::string camera = R"({"position": [0.1, -0.05, 0.2], "target": [1, 0.02, 0.9], "up": [0, 0, 1], "fov": 100})";
  struct Case {
    const char* label;
    std::string params;
    const char* server;
  } cases[] = {
      {"regular grid", R"(, "regularSubdiv": true, "regularUSteps": 7, "regularVSteps": 11)", "default"},
      {"adaptive, on demand", R"(, "maxSubdivDepth": 10, "flatnessCoef": 2)", "default"},
      {"adaptive, on demand, on Embree", R"(, "maxSubdivDepth": 10, "flatnessCoef": 2)", "embree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Rendered out = render(renderBlock(size, 1, camera) + showTexture +
                                    R"({"type": "TestLightTex", "name": "tex", "params": {"mode": 0}},
)" + surfaceNode(sphereParams(1) + c.params),
                                "-q", c.server);
    ASSERT_EQ(out.depth.width, size);
    int missed = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) missed += !(out.depth.pixel(x, y)[3] > 0);
    EXPECT_EQ(missed, 0);
  }
}

}  // namespace

namespace {

// A node's volume fills its closed surface when the surface is tessellated
// on demand: seen through clear glass (index 1: no bend, no reflection) in
// front of a white wall, each pixel shows the wall times exp(-sigma l), l the
// pixel ray's chord through the analytic sphere. The keyframe's own
// triangles (generateStatic, a regular grid) report no medium, nor does a
// node without one: there the wall shows as it is.
TEST(NurbsRender, AnOnDemandSurfaceEnclosesItsNodesVolume) {
  constexpr int size = 32;
  const Vector eye(0, -4, 0), target(0, 0, 0), up(0, 0, 1);
  const float fov = 36;
  const PinholeReference view(eye, target, up, float(fov * pi / 180), size, size);
  const double sigma = 0.5;  // density 1 over distance 2
  const std::string camera = R"({"position": [0, -4, 0], "target": [0, 0, 0], "up": [0, 0, 1], "fov": 36})";
  const std::string scene = renderBlock(size, 1, camera) + R"(
{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
{"type": "TestBSDFMtl", "name": "clear", "params": {"bsdf": "glass", "ior": 1, "glossiness": 1, "color": [1, 1, 1]}},
{"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "light", "color": [1, 1, 1]}},
{"type": "EnvironmentFog", "name": "murk", "params": {"color": [0, 0, 0], "emission": [0, 0, 0], "density": 1,
  "distance": 2, "use_height": false}},
{"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-20, 3, -20], [20, 3, -20], [20, 3, 20], [-20, 3, 20]],
  "faces": [0, 1, 2, 0, 2, 3]}},
{"type": "Node", "name": "wall", "params": {"geometry": "@quad", "material": "@white"}},
{"type": "GeomStaticNURBS", "name": "surface", "params": {)";
  const std::string adaptive = R"(, "maxSubdivDepth": 14, "flatnessCoef": 0.1)";
  struct Case {
    const char* label;
    std::string params, nodeVolume, server;
    bool fogged;
  } cases[] = {
      {"on demand", adaptive, R"(, "volume": "@murk")", "default", true},
      {"on demand, on Embree", adaptive, R"(, "volume": "@murk")", "embree", true},
      {"generateStatic", adaptive + R"(, "generateStatic": true)", R"(, "volume": "@murk")", "default", false},
      {"regular grid", R"(, "regularSubdiv": true, "regularUSteps": 48, "regularVSteps": 48)",
       R"(, "volume": "@murk")", "default", false},
      {"on demand, no volume", adaptive, "", "default", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Rendered out = render(scene + sphereParams(1) + c.params + R"(}},
{"type": "Node", "name": "ball", "params": {"geometry": "@surface", "material": "@clear")" +
                                    c.nodeVolume + "}}\n]}\n",
                                "-q", c.server);
    ASSERT_EQ(out.colour.width, size);
    EXPECT_EQ(out.errors.find("rror"), std::string::npos) << out.errors;
    int inside = 0;
    double worst = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        const Vector d = view.direction(x, y);
        const double b = dotd(eye, d), disc = b * b - (dotd(eye, eye) - 1);
        // Near the outline the tessellation's chords and the sphere's part ways.
        if (std::abs(disc) < 0.2) continue;
        const double chord = disc > 0 ? 2 * std::sqrt(disc) : 0;
        inside += chord > 0;
        const double expected = c.fogged ? std::exp(-sigma * chord) : 1.0;
        worst = std::max(worst, std::abs(double(out.colour.pixel(x, y)[1]) - expected));
      }
    EXPECT_GT(inside, size * size / 8);
    EXPECT_LT(worst, 0.01);
  }
}

TEST(NurbsRender, ABadSurfaceWarnsAndTheRestOfTheSceneRenders) {
  // Beside a good plane: a surface without control points, one whose degree
  // its control points cannot carry, one with falling knots.
  const std::string bad[] = {
      R"("cvs": [], "weights": [])",
      R"("cvs": [[[0, 0, 0], [0, 1, 0]], [[1, 0, 0], [1, 1, 0]]], "weights": [[1, 1], [1, 1]], "uDegree": 3)",
      R"("cvs": [[[0, 0, 0], [0, 1, 0]], [[1, 0, 0], [1, 1, 0]]], "weights": [[1, 1], [1, 1]], "uDegree": 1,
         "vDegree": 1, "uKnots": [0, 1, 0, 1])",
  };
  for (const std::string& params : bad) {
    SCOPED_TRACE(params);
    const Rendered out = render(orthographicView(16) + showTexture +
                                R"({"type": "TestLightTex", "name": "tex", "params": {"mode": 0}},
{"type": "GeomStaticNURBS", "name": "broken", "params": {)" + params + R"(}},
{"type": "Node", "name": "brokenNode", "params": {"geometry": "@broken", "material": "@show",
  "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0.5]}}},
)" + surfaceNode(planeParams()));
    EXPECT_NE(out.errors.find("GeomStaticNURBS \"broken\": the surface"), std::string::npos) << out.errors;
    EXPECT_EQ(coverage(out.depth), 1);
    // The good plane shows under where the broken surface would lie: nothing of it is in the picture.
    EXPECT_EQ(out.depth.pixel(8, 8)[0], 2.0f);
  }
}

}  // namespace

namespace {

// The largest difference of two images' values.
double largestDifference(const Image& a, const Image& b) {
  double worst = a.width == b.width && a.height == b.height ? 0 : 1e30;
  for (int y = 0; worst < 1e30 && y < a.height; y++)
    for (int x = 0; x < a.width; x++)
      for (int c = 0; c < 4; c++) worst = std::max(worst, double(std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c])));
  return worst;
}

// The default mode tessellates each partition leaf when a ray first reaches
// it: the picture is that of the whole tessellation made at set-up
// (generateStatic), colour and depth value for value on the default ray
// server. On Embree the set-up triangles are Embree's own and the leaves'
// are tested by the triangles themselves: the same hits, up to the last
// bits of their weights.
TEST(NurbsOnDemand, LeavesGiveThePictureOfGenerateStatic) {
  const std::string camera = R"({"position": [0.3, -3.2, 1.4], "target": [0, 0, 0], "up": [0, 0, 1], "fov": 45})";
  const std::string adaptive = R"(, "maxSubdivDepth": 12, "flatnessCoef": 0.5)";
  const std::string plate = orthographicView(48) + showTexture + normalTexture + squareCurve("outer") +
                            circleCurve("hole", 0.5, 0.5, 0.3, false) + R"(,
{"type": "TrimmingRegion", "name": "window", "params": {"outerCurve": ["@outer"], "innerCurves": [["@hole"]]}},
)";
  struct Case {
    const char* label;
    std::string head, params;
  } cases[] = {
      {"trimmed plate", plate, planeParams() + R"(, "trims": ["@window"])" + adaptive},
      {"sphere", renderBlock(48, 1, camera) + showTexture + normalTexture, sphereParams(1) + adaptive},
      {"cylinder", renderBlock(48, 1, camera) + showTexture + normalTexture, cylinderParams(1, -1, 1) + adaptive},
  };
  for (const char* server : {"default", "embree"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " on " + server);
      const Rendered onDemand = render(c.head + surfaceNode(c.params), "-q", server);
      const Rendered atOnce = render(c.head + surfaceNode(c.params + R"(, "generateStatic": true)"), "-q", server);
      ASSERT_EQ(onDemand.colour.width, 48);
      ASSERT_EQ(atOnce.colour.width, 48);
      EXPECT_EQ(onDemand.errors, oneCompile);
      EXPECT_GT(coverage(onDemand.depth), 0.2);
      EXPECT_EQ(coverage(onDemand.depth), coverage(atOnce.depth));
      if (std::string(server) == "default") {
        EXPECT_EQ(differingValues(onDemand.colour, atOnce.colour), 0);
        EXPECT_EQ(differingValues(onDemand.depth, atOnce.depth), 0);
      } else {
        EXPECT_LT(largestDifference(onDemand.colour, atOnce.colour), 1e-4);
        EXPECT_LT(largestDifference(onDemand.depth, atOnce.depth), 1e-5);
      }
    }
}

// What tesk-render's statistics line tells of the on-demand geometry.
struct Books {
  long long expansions = -1, collapses = -1, peak = -1, left = -1;
};
Books booksOf(const std::string& errors) {
  Books b;
  const size_t line = errors.find("On-demand geometry: ");
  if (line != std::string::npos)
    std::sscanf(errors.c_str() + line,
                "On-demand geometry: %lld expansions, %lld collapses, peak %lld bytes, %lld bytes left", &b.expansions,
                &b.collapses, &b.peak, &b.left);
  return b;
}

// Collapsing every leaf after each ray (collapse-all), the tightest memory
// limit, and a query restarted from its root while leaves expand all give
// the picture of keeping everything; every run's books close at 0 bytes.
TEST(NurbsOnDemand, CollapsingAndRestartingGiveThePictureOfKeepingEverything) {
  const std::string camera = R"({"position": [0.3, -3.2, 1.4], "target": [0, 0, 0], "up": [0, 0, 1], "fov": 45})";
  auto scene = [&](const std::string& renderKeys, const std::string& settings) {
    std::string head = renderBlock(16, 1, camera);
    head.replace(head.find(R"("jitter")"), 0, renderKeys);
    return head + settings + showTexture + normalTexture +
           surfaceNode(sphereParams(1) + R"(, "maxSubdivDepth": 10, "flatnessCoef": 0.5)");
  };
  struct Case {
    const char* label;
    std::string renderKeys, settings;
    bool collapses;
  } cases[] = {
      {"keeping everything", "", "", false},
      {"collapse-all", R"("max_expanded": 0, )", "", true},
      {"dynMemLimit 1", "", R"({"type": "SettingsRaycaster", "name": "rc", "params": {"dynMemLimit": 1}},
)",
       false},
      {"a restart at the 20th touch", R"("throw_at_touch": 20, )", "", false},
  };
  for (const char* server : {"default", "embree"}) {
    Rendered first;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " on " + server);
      const Rendered out = render(scene(c.renderKeys, c.settings), "", server);
      ASSERT_EQ(out.colour.width, 16);
      const Books books = booksOf(out.errors);
      EXPECT_GT(books.expansions, 4) << out.errors;
      EXPECT_GT(books.peak, 0);
      EXPECT_EQ(books.left, 0);
      if (c.collapses) EXPECT_GT(books.collapses, books.expansions / 2);
      if (first.colour.width == 0) {
        first = out;
        continue;
      }
      EXPECT_EQ(differingValues(first.colour, out.colour), 0);
      EXPECT_EQ(differingValues(first.depth, out.depth), 0);
    }
  }
}

// A sphere moving over three motion samples: its moving leaves smear it as
// the moving triangles made at set-up do.
TEST(NurbsOnDemand, MovingLeavesGiveTheMovingPictureOfGenerateStatic) {
  constexpr int size = 40;
  const std::string params = sphereParams(0.2) + R"(, "maxSubdivDepth": 10, "flatnessCoef": 0.5)";
  const Rendered onDemand = render(movingSphereScene(size, 16, params));
  const Rendered atOnce = render(movingSphereScene(size, 16, params + R"(, "generateStatic": true)"));
  ASSERT_EQ(onDemand.colour.width, size);
  ASSERT_EQ(atOnce.colour.width, size);
  double difference = 0, covered = 0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      difference += std::abs(onDemand.colour.pixel(x, y)[3] - atOnce.colour.pixel(x, y)[3]);
      covered += atOnce.colour.pixel(x, y)[3];
    }
  EXPECT_GT(covered, 0.1 * size * size);
  // Both move their corners linearly between the samples, in their own rounding.
  EXPECT_LT(difference / (size * size), 1e-3);
}

}  // namespace
