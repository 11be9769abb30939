// The Maya row scene (scenes/mayatextures.json) through tesk-render, at a
// quarter of its pixels, one unjittered sample: each quad's self-
// illumination is a small network through one node of tesk_TexMaya, and
// the pixel at its centre shows the network's value, worked by hand here,
// within 1%; the noise row's four noise types and the bumped diffuse quad
// each vary across their quad; 1 and 8 threads give one image. The
// vertex-colour row's vertex colours
// and temperature ramp vary over the quad: their values are worked at the
// pixel's own point (barycentric weights of the quad's two triangles, the
// black body of the ramp's temperature there; the colour set is the mesh's
// map channel "paint"); the checker through the
// contrast node is read a fifth of a quad off the centre, inside a check;
// the stencilled checker shows the yellow beneath in a keyed-out red
// check, a blue check whole, and a blue check fading into the yellow by
// the edge blend near the quad's top border (coverage (1 - v) / 0.225).
// The placement row: a checker through the 2D placement (repeat, uv
// rotation, stagger, mirror) against the checks the placement's formulas
// give at each pixel well inside a check; the projection's base checker
// inside its placement's coverage and its nouvw_color outside; the black
// hole sphere's alpha 0 inside its outline and the grey quad's alpha 1
// beside it; the streak fading from its head to its tail.
#include "platform/testing/RenderTestSupport.h"
#include "framework/base/Vector.h"
#include "shading/brdflib/Spectral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace TUtils;

namespace {

const int width = 320, height = 252;
const double cameraDistance = 11.8, cameraY = -1.4, fovDegrees = 48, spacing = 1.25, rowY = 0.7;
// The noise row: Perlin, Billow, Wave, Wispy, then the bumped quad.
const double noiseRowY = -2.1;
const int noiseQuads = 5;
// The vertex-colour row below it: vertex colours, contrast, temperature.
const double colorRowY = -3.5;

struct Quad {
  const char* node;
  Color value;  // the network's value at the quad's centre
};
const Quad quads[] = {
    {"multiply", {0.8f, 0.45f, 0.2f}},
    {"gamma: 0.25, 0.5, 0.04 to the 1/2", {0.5f, 0.70710678f, 0.2f}},
    {"rgb to hsv, the hue over 360", {150.0f / 360, 2.0f / 3, 0.6f}},
    {"hsv (30, 0.8, 0.9) to rgb", {0.9f, 0.54f, 0.18f}},
    {"set range [0, 1] -> [0.2, 0.9]", {0.55f, 0.375f, 0.725f}},
    {"point-matrix product", {0.7f, 0.4f, 0.3f}},
    {"vector to colour", {0.1f, 0.7f, 0.9f}},
    {"distance 0.5 as grey", {0.5f, 0.5f, 0.5f}},
    {"sum of two colours", {0.6f, 0.4f, 0.5f}},
    {"float 0.65 as grey", {0.65f, 0.65f, 0.65f}},
    {"vector-matrix product with a transform texture", {0.9f, 0.5f, 0.2f}},
    {"condition 0.7 > 0.5", {0.2f, 0.8f, 0.3f}},
    {"uvw at the centre", {0.5f, 0.5f, 0}},
    {"luminance as grey", {0.576f, 0.576f, 0.576f}},
    {"colour and alpha", {0.9f, 0.2f, 0.6f}},
    {"conversion 0.4 x 2 as grey", {0.8f, 0.8f, 0.8f}},
};

std::string testScene(const std::string& output) {
  std::ifstream file(std::string(TESK_SOURCE_DIR) + "/scenes/mayatextures.json");
  std::stringstream text;
  text << file.rdbuf();
  std::string scene = text.str();
  const std::string render =
      "\"width\": 640, \"height\": 504, \"samples\": 4, \"seed\": 1, \"output\": \"out/mayatextures.png\"";
  const size_t at = scene.find(render);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos)
    scene.replace(at, render.size(), "\"width\": 320, \"height\": 252, \"samples\": 1, \"seed\": 1, \"jitter\": false, "
                                     "\"output\": \"" + output + "\"");
  // The bunnies' mesh, wherever the scene is written.
  const std::string bunny = "../../shared/data/meshes/stanford-bunny.obj";
  const size_t mesh = scene.find(bunny);
  EXPECT_NE(mesh, std::string::npos);
  if (mesh != std::string::npos) scene.replace(mesh, bunny.size(), bunnyPath());
  return scene;
}

// The colour at local point (x, y) of a unit quad of faces (0, 1, 2) and
// (0, 2, 3), corners (-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5),
// interpolated from corner colours `c` (face 1's corners in `c1`).
Color onQuad(double x, double y, const Color c[4], const Color c1[3]) {
  Color r(0, 0, 0);
  if (x >= y) {
    r = c[0] * float(0.5 - x) + c[1] * float(x - y) + c[2] * float(y + 0.5);
  } else {
    r = c1[0] * float(0.5 - y) + c1[1] * float(x + 0.5) + c1[2] * float(y - x);
  }
  return r;
}

// The vertex-colour row: vertex colours, contrast and the temperature ramp.
void checkColorRow(const Image& img) {
  const double pixel = cameraDistance * 2 * std::tan(fovDegrees * M_PI / 360) / width;
  const Color paint[4] = {{0.9f, 0.2f, 0.1f}, {0.9f, 0.8f, 0.1f}, {0.1f, 0.6f, 0.9f}, {0.6f, 0.1f, 0.8f}};
  const Color paint1[3] = {paint[0], paint[2], paint[3]};
  const Color own[4] = {{0.8f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.1f}, {0.1f, 0.1f, 0.8f}, {0, 0, 0}};
  const Color own1[3] = {own[0], own[2], own[3]};
  const Color yellow[4] = {{0.8f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.1f}, {0.1f, 0.1f, 0.8f}, {0.9f, 0.9f, 0.1f}};
  const Color yellow1[3] = {yellow[0], yellow[2], yellow[3]};
  struct Probe {
    const char* label;
    int column;
    double dx, dy;  // off the quad's centre
  };
  const Probe probes[] = {
      {"map channel 2 as colour", 0, 0, 0},       {"map channel 2, upper left", 0, -0.3, 0.3},
      {"own lists, vertex 3 black", 1, -0.3, 0.3}, {"own lists, lower right", 1, 0.3, -0.3},
      {"vertex 3 filled with yellow", 2, -0.3, 0.3}, {"filled, lower right", 2, 0.3, -0.3},
      {"contrast of a light check", 3, 0.2, 0.2},   {"contrast of a dark check", 3, -0.2, 0.2},
      {"temperature ramp, left", 4, -0.3, 0},       {"temperature ramp, centre", 4, 0, 0},
      {"temperature ramp, right", 4, 0.35, 0},      {"colour set \"paint\" of the mesh", 5, -0.3, 0.3},
      {"colour set, lower right", 5, 0.3, -0.3},
      {"stencil: a red check keyed out", 6, -0.2, -0.2},
      {"stencil: a blue check", 6, 0.2, -0.2},
      {"stencil: a blue check fading at the top", 6, -0.2, 0.45},
  };
  const float light = 0.875f, dark = 0.125f;  // 0.75 and 0.25 through contrast 2, bias 0.5
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.label);
    const double cx = (p.column - 3.5) * spacing, cy = colorRowY;
    const int px = int(std::lround((cx + p.dx) / pixel + width / 2.0 - 0.5));
    const int py = int(std::lround(-(cy + p.dy - cameraY) / pixel + height / 2.0 - 0.5));
    // The pixel centre's point, in the quad's own frame.
    const double x = (px + 0.5 - width / 2.0) * pixel - cx;
    const double y = -(py + 0.5 - height / 2.0) * pixel + cameraY - cy;
    Color want;
    switch (p.column) {
      case 0:
      case 5: want = onQuad(x, y, paint, paint1); break;
      case 1: want = onQuad(x, y, own, own1); break;
      case 2: want = onQuad(x, y, yellow, yellow1); break;
      case 3: {
        const float* q = img.pixel(px, py);
        want = q[0] > 0.5f ? Color(light, light, light) : Color(dark, dark, dark);
        break;
      }
      case 4: {
        const float t = std::max(1000.0f, float(1000 + 9000 * (x + 0.5)));
        const Color bb = blackBodyColor(t);
        const float m = std::max(std::max(bb.r, bb.g), bb.b);
        want = Color(bb.r / m, bb.g / m, bb.b / m);
        break;
      }
      case 6: {
        // Edge blend 0.5: a fade over b = 0.225 inside a band of 0.25.
        const Color blue(0.15f, 0.3f, 0.85f), yellow(0.95f, 0.85f, 0.3f);
        const float s = std::min(1.0f, float(0.5 - y) / 0.225f);
        want = x < 0 && y < 0 ? yellow : blue * s + yellow * (1 - s);
      }
    }
    const float* q = img.pixel(px, py);
    EXPECT_NEAR(q[0], want.r, 0.01 * std::max(0.1f, want.r));
    EXPECT_NEAR(q[1], want.g, 0.01 * std::max(0.1f, want.g));
    EXPECT_NEAR(q[2], want.b, 0.01 * std::max(0.1f, want.b));
  }
  // The two checks differ: the contrast pushed them apart.
  const double cx = (3 - 3.5) * spacing;
  const float* a = img.pixel(int(std::lround((cx + 0.2) / pixel + width / 2.0 - 0.5)),
                             int(std::lround(-(colorRowY + 0.2 - cameraY) / pixel + height / 2.0 - 0.5)));
  const float* b = img.pixel(int(std::lround((cx - 0.2) / pixel + width / 2.0 - 0.5)),
                             int(std::lround(-(colorRowY + 0.2 - cameraY) / pixel + height / 2.0 - 0.5)));
  EXPECT_NEAR(std::fabs(a[0] - b[0]), light - dark, 0.01);
}

// The placement row below the vertex colours.
const double placeRowY = -4.9;

// The pixel that shows the point (x, y, z) (z towards the camera).
std::pair<int, int> pixelOf(double x, double y, double z) {
  const double pixel = cameraDistance * 2 * std::tan(fovDegrees * M_PI / 360) / width;
  const double k = cameraDistance / (cameraDistance - z);
  return {int(std::lround(x * k / pixel + width / 2.0 - 0.5)),
          int(std::lround(-(y - cameraY) * k / pixel + height / 2.0 - 0.5))};
}

// The placed uv of the scene's placement (repeat 3 x 2, stagger, mirror u,
// uv rotation 0.3) at the quad's channel uv.
std::pair<double, double> placed(double u, double v) {
  auto odd = [](double x) {
    double m = std::fmod(x, 2.0);
    if (x < 0) m += 2;
    return m > 1;
  };
  double U2 = 3 * u, V2 = 2 * v;
  if (odd(V2)) U2 += 0.5;
  if (odd(U2)) U2 = 1 - U2 + 2 * std::floor(U2);
  const double c = std::cos(0.3), s = std::sin(0.3), a = U2 - 0.5, b = V2 - 0.5;
  return {0.5 + c * a - s * b, 0.5 + s * a + c * b};
}

void checkPlacementRow(const Image& img) {
  const double pixel = cameraDistance * 2 * std::tan(fovDegrees * M_PI / 360) / width;
  // The placed checker, at every pixel of the quad whose checker point lies
  // at least a quarter cell inside its check.
  {
    SCOPED_TRACE("the checker through the placement");
    const Color white(0.9f, 0.8f, 0.55f), black(0.1f, 0.25f, 0.4f);
    const double cx = -3.75;
    int seen[2] = {0, 0};
    const auto [x0, y0] = pixelOf(cx - 0.45, placeRowY + 0.45, 0);
    const auto [x1, y1] = pixelOf(cx + 0.45, placeRowY - 0.45, 0);
    for (int py = y0; py <= y1; py++)
      for (int px = x0; px <= x1; px++) {
        const double u = (px + 0.5 - width / 2.0) * pixel - cx + 0.5;
        const double v = -(py + 0.5 - height / 2.0) * pixel + cameraY - placeRowY + 0.5;
        const auto [pu, pv] = placed(u, v);
        const double s = 2 * pu, t = 2 * pv;
        const double ds = std::fabs(s - std::round(s)), dt = std::fabs(t - std::round(t));
        if (ds < 0.25 || dt < 0.25) continue;
        const bool isWhite = ((int64_t(std::floor(s)) + int64_t(std::floor(t))) & 1) == 0;
        seen[isWhite]++;
        const Color want = isWhite ? white : black;
        const float* q = img.pixel(px, py);
        EXPECT_NEAR(q[0], want.r, 0.02) << px << " " << py;
        EXPECT_NEAR(q[2], want.b, 0.02) << px << " " << py;
      }
    EXPECT_GT(seen[0], 40);
    EXPECT_GT(seen[1], 40);
  }
  // The projection: the base checker (0.75 or 0.25 grey) inside the
  // coverage [0.2, 0.8]^2 of its placement, nouvw_color outside.
  {
    SCOPED_TRACE("the projection");
    const double cx = -1.25;
    for (const auto& [du, dv] : {std::pair{-0.12, -0.12}, std::pair{0.12, 0.12}, std::pair{0.12, -0.12}}) {
      const auto [px, py] = pixelOf(cx + du, placeRowY + dv, 0);
      const float* q = img.pixel(px, py);
      EXPECT_NEAR(q[0], q[2], 0.005) << "grey";
      EXPECT_TRUE(std::fabs(q[0] - 0.75f) < 0.01f || std::fabs(q[0] - 0.25f) < 0.01f) << q[0];
    }
    for (const auto& [du, dv] : {std::pair{-0.4, -0.4}, std::pair{0.4, 0.0}, std::pair{0.0, 0.42}}) {
      const auto [px, py] = pixelOf(cx + du, placeRowY + dv, 0);
      const float* q = img.pixel(px, py);
      EXPECT_NEAR(q[0], 0.15f, 0.002);
      EXPECT_NEAR(q[1], 0.5f, 0.005);
      EXPECT_NEAR(q[2], 0.2f, 0.002);
    }
  }
  // The black hole: its sphere (centre (1.25, -4.65, 1), radius 0.3) shows
  // black with alpha 0; the grey quad behind, beside its outline, alpha 1.
  {
    SCOPED_TRACE("the matte sphere");
    for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{0.18, 0.0}, std::pair{0.0, -0.18}}) {
      const auto [px, py] = pixelOf(1.25 + dx, -4.65 + dy, 1);
      const float* q = img.pixel(px, py);
      EXPECT_EQ(q[3], 0.0f) << "a hole in the alpha";
      EXPECT_EQ(q[0], 0.0f);
    }
    for (const auto& [x, y] : {std::pair{0.9, -4.55}, std::pair{1.6, -5.3}}) {
      const auto [px, py] = pixelOf(x, y, 0);
      const float* q = img.pixel(px, py);
      EXPECT_NEAR(q[3], 1.0f, 1e-6f) << "the quad beside it";
      EXPECT_NEAR(q[0], 0.6f, 0.006);
    }
  }
  // The streak: head at x 4.55, trailing 1.6 to x 2.95; fade 0 keeps 1 - s
  // of its colour at s along it.
  {
    SCOPED_TRACE("the faded streak");
    float last = 2;
    for (double x : {4.45, 4.0, 3.5, 3.1}) {
      const auto [px, py] = pixelOf(x, placeRowY, 0);
      const float* q = img.pixel(px, py);
      const double s = (4.55 - x) / 1.6;
      EXPECT_NEAR(q[0], float(1 - s), 0.04) << x;
      EXPECT_LT(q[0], last);
      last = q[0];
    }
  }
}

// The top row: user attributes, the fluids, the hair tufts.
const double topRowY = 2.1;

// The numbers of the list `key` of plug-in `name` in the scene text.
std::vector<double> sceneList(const std::string& scene, const std::string& name, const std::string& key) {
  std::vector<double> out;
  size_t at = scene.find("\"name\": \"" + name + "\"");
  if (at == std::string::npos) return out;
  at = scene.find("\"" + key + "\": [", at);
  if (at == std::string::npos) return out;
  const char* p = scene.c_str() + scene.find('[', at) + 1;
  for (;;) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) break;
    out.push_back(v);
    p = end;
    while (*p == ',' || *p == ' ') p++;
  }
  return out;
}

// A quadratic B-spline through the voxels of an n^3 grid at a fluid-space
// point, by its weights 0.5 (1 - t)^2, 0.5 + t - t^2, 0.5 t^2 (neighbours
// clamped); 0 outside the container.
double splineOfGrid(const std::vector<double>& v, int n, const double p[3]) {
  int idx[3][3];
  double w[3][3];
  for (int a = 0; a < 3; a++) {
    const double c = (p[a] + 0.5) * n;
    const int i = int(std::floor(c));
    if (c < 0 || i >= n) return 0;
    const double t = c - i;
    idx[a][0] = std::max(i - 1, 0), idx[a][1] = i, idx[a][2] = std::min(i + 1, n - 1);
    w[a][0] = 0.5 * (1 - t) * (1 - t), w[a][1] = 0.5 + t - t * t, w[a][2] = 0.5 * t * t;
  }
  double sum = 0;
  for (int k = 0; k < 3; k++)
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++)
        sum += w[0][i] * w[1][j] * w[2][k] * v[size_t(idx[0][i] + n * idx[1][j] + n * n * idx[2][k])];
  return sum;
}

void checkTopRow(const Image& img, const std::string& scene) {
  const double pixel = cameraDistance * 2 * std::tan(fovDegrees * M_PI / 360) / width;
  // The bunnies' user attributes: colour times the scalar.
  struct Bunny {
    const char* label;
    double x;
    Color value;
  };
  for (const Bunny& b : {Bunny{"tint 0.9,0.3,0.2, dim 1", -4.375, {0.9f, 0.3f, 0.2f}},
                         Bunny{"tint 0.2,0.5,0.9, dim 0.5", -3.125, {0.1f, 0.25f, 0.45f}}}) {
    SCOPED_TRACE(b.label);
    const auto [px, py] = pixelOf(b.x, topRowY, 0.2);
    const float* p = img.pixel(px, py);
    EXPECT_NEAR(p[0], b.value.r, 0.01 * b.value.r);
    EXPECT_NEAR(p[1], b.value.g, 0.01 * b.value.g);
    EXPECT_NEAR(p[2], b.value.b, 0.01 * b.value.b);
  }

  // The fluid slice: 1.5 x the grid's spline x the sphere at the quad's
  // own point (z = 0), worked here from the scene's voxels.
  const std::vector<double> grid = sceneList(scene, "cloudGrid", "values");
  ASSERT_EQ(grid.size(), 216u);
  const double sliceX = -1.875;
  for (const auto& [dx, dy] : {std::pair<double, double>{0, 0}, {0.15, -0.1}, {-0.2, 0.2}, {0.42, 0.42}}) {
    SCOPED_TRACE(testing::Message() << "slice at " << dx << ", " << dy);
    const int px = int(std::lround((sliceX + dx) / pixel + width / 2.0 - 0.5));
    const int py = int(std::lround(-(topRowY + dy - cameraY) / pixel + height / 2.0 - 0.5));
    const double q[3] = {(px + 0.5 - width / 2.0) * pixel - sliceX, -(py + 0.5 - height / 2.0) * pixel + cameraY - topRowY, 0};
    const double r = std::sqrt(q[0] * q[0] + q[1] * q[1]);
    const double want = 1.5 * splineOfGrid(grid, 6, q) * (r > 0.5 ? 0 : 1 - 2 * r);
    EXPECT_NEAR(img.pixel(px, py)[0], want, 0.01 * std::max(0.1, want));
  }

  // The cloud: fog of extinction density / 1.5 and emission
  // 2 x (0.9, 0.55, 0.25) in its gizmo box, the density the grid placed
  // at the box; each probed pixel against the march of its own ray here.
  const double boxX = -0.625;
  const double bg[3] = {0.02, 0.02, 0.03}, emission[3] = {1.8, 1.1, 0.5};
  float thickest = 0, thinnest = 1e9f;
  for (const auto& [dx, dy] : {std::pair<double, double>{-0.15, -0.08}, {0.18, 0.15}, {0.4, -0.4}, {0, 0}, {0.7, 0}}) {
    SCOPED_TRACE(testing::Message() << "cloud at " << dx << ", " << dy);
    const int px = int(std::lround((boxX + dx) / pixel + width / 2.0 - 0.5));
    const int py = int(std::lround(-(topRowY + dy - cameraY) / pixel + height / 2.0 - 0.5));
    const double X = (px + 0.5 - width / 2.0) * pixel, Y = -(py + 0.5 - height / 2.0) * pixel + cameraY;
    const double origin[3] = {0, cameraY, cameraDistance}, dir[3] = {X, Y - cameraY, -cameraDistance};
    const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    double tau = 0;
    const int steps = 4000;
    for (int k = 0; k < steps; k++) {
      // z from 0.5 to -0.5 along the ray.
      const double s = (cameraDistance - 0.5 + (k + 0.5) / steps) / cameraDistance;
      const double q[3] = {origin[0] + s * dir[0] - boxX, origin[1] + s * dir[1] - topRowY, origin[2] + s * dir[2]};
      if (std::fabs(q[0]) > 0.5 || std::fabs(q[1]) > 0.5) continue;
      tau += splineOfGrid(grid, 6, q) / 1.5 * (len / cameraDistance) / steps;
    }
    const float* p = img.pixel(px, py);
    for (int c = 0; c < 3; c++) {
      const double want = emission[c] * (1 - std::exp(-tau)) + bg[c] * std::exp(-tau);
      EXPECT_NEAR(p[c], want, 0.05 * want);
    }
    if (tau > 0) thickest = std::max(thickest, p[0]), thinnest = std::min(thinnest, p[0]);
  }
  EXPECT_GT(thickest, 2 * thinnest) << "the cloud takes the grid's shape";
}

TEST(TexMayaRender, EachQuadShowsItsNetworksValue) {
  TempFolder dir;
  const std::string path = dir.write("maya.json", testScene(dir.file("one.exr")));
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  ASSERT_EQ(one.width, width);
  ASSERT_EQ(one.height, height);
  EXPECT_EQ(differingValues(one, eight), 0);
  const double pixel = cameraDistance * 2 * std::tan(fovDegrees * M_PI / 360) / width;
  for (int i = 0; i < 16; i++) {
    const Quad& q = quads[i];
    SCOPED_TRACE(q.node);
    const double cx = (i % 8 - 3.5) * spacing, cy = i < 8 ? rowY : -rowY;
    const int px = int(std::lround(cx / pixel + width / 2.0 - 0.5));
    const int py = int(std::lround(-(cy - cameraY) / pixel + height / 2.0 - 0.5));
    Color want = q.value;
    if (i == 12) {
      // The uvw quad's value at the pixel centre's point.
      want.r = float((px + 0.5 - width / 2.0) * pixel - cx + 0.5);
      want.g = float(-(py + 0.5 - height / 2.0) * pixel + cameraY - cy + 0.5);
    }
    const float* p = one.pixel(px, py);
    EXPECT_NEAR(p[0], want.r, 0.01 * std::max(0.1f, want.r));
    EXPECT_NEAR(p[1], want.g, 0.01 * std::max(0.1f, want.g));
    EXPECT_NEAR(p[2], want.b, 0.01 * std::max(0.1f, want.b));
  }
  // Each quad of the noise row varies over the middle half of its face.
  const int half = int(0.25 / pixel);
  for (int i = 0; i < noiseQuads; i++) {
    SCOPED_TRACE(i == noiseQuads - 1 ? "the bumped quad" : "noise quad");
    const double cx = (i - 2) * spacing;
    const int px = int(std::lround(cx / pixel + width / 2.0 - 0.5));
    const int py = int(std::lround(-(noiseRowY - cameraY) / pixel + height / 2.0 - 0.5));
    float lo = 1e9f, hi = -1e9f;
    for (int y = py - half; y <= py + half; y++)
      for (int x = px - half; x <= px + half; x++) {
        const float* p = one.pixel(x, y);
        const float l = (p[0] + p[1] + p[2]) / 3;
        lo = std::min(lo, l), hi = std::max(hi, l);
      }
    EXPECT_GT(lo, 0.0f) << "the quad is lit or glows everywhere";
    EXPECT_GT(hi - lo, 0.05f);
  }

  checkColorRow(one);
  checkPlacementRow(one);
  checkTopRow(one, testScene(dir.file("one.exr")));
}

// Fur (GeomHair) on a unit quad in the z = 0 plane, its hairs straight up
// z, seen orthographically from above: each hit shows the fur sampler's
// distance along its hair, z / length; two mesh quads below, seen face on,
// show the distance and TexMayaHairColor of hits without hair data (0 and
// black) against a grey background.
TEST(TexMayaRender, FurSamplerRunsFromRootToTip) {
  const int size = 64;
  const double view = 2, length = 0.8;
  const std::string scene = R"({"render": {"width": 64, "height": 64, "samples": 1, "seed": 1, "jitter": false},
  "plugins": [
    {"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}, "orthographic": true, "orthographicWidth": 2}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.5, 0.5, 0.5]}},
    {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-0.5, -0.5, 0], [0.5, -0.5, 0], [0.5, 0.5, 0], [-0.5, 0.5, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "GeomHair", "name": "fur", "params": {"mesh": "@quad", "length_base": 0.8, "thickness_base": 0.04, "perFace": 4, "hair_knots": 5}},
    {"type": "TexTeskFurSampler", "name": "along"},
    {"type": "TexFloatToColor", "name": "alongGrey", "params": {"input": "@along::distance_along_strand"}},
    {"type": "BRDFTeskMtl", "name": "alongMtl", "params": {"diffuse": [0, 0, 0, 1], "self_illumination": "@alongGrey"}},
    {"type": "Node", "name": "furNode", "params": {"geometry": "@fur", "material": "@alongMtl"}},
    {"type": "GeomStaticMesh", "name": "floor", "params": {"vertices": [[-0.15, -1, -0.3], [0.15, -1, -0.3], [0.15, -1, 0.3], [-0.15, -1, 0.3]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "Node", "name": "floorAlong", "params": {"geometry": "@floor", "material": "@alongMtl", "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [-0.75, 0, -0.5]}}},
    {"type": "TexMayaHairColor", "name": "strandColor"},
    {"type": "BRDFTeskMtl", "name": "strandColorMtl", "params": {"diffuse": [0, 0, 0, 1], "self_illumination": "@strandColor"}},
    {"type": "Node", "name": "floorColor", "params": {"geometry": "@floor", "material": "@strandColorMtl", "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0.75, 0, -0.5]}}}
  ]})";
  TempFolder dir;
  const std::string path = dir.write("fur.json", scene);
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q -threads 2 -o " + dir.file("fur.exr") + " " + path);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image img = readImage(dir.file("fur.exr"));
  ASSERT_EQ(img.width, size);
  const double pixel = view / size;
  double worst = 0, lowest = 1, highest = 0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Image rows run along +z.
      const double wx = (x + 0.5) * pixel - view / 2, wz = (y + 0.5) * pixel - view / 2;
      const float* p = img.pixel(x, y);
      if (std::fabs(wx) <= 0.5 && wz > 0 && wz < length && p[0] != 0.5f) {
        worst = std::max(worst, std::fabs(p[0] - wz / length));
        lowest = std::min(lowest, double(p[0])), highest = std::max(highest, double(p[0]));
      }
      // The floor quads, well inside: no hair data there.
      if (std::fabs(std::fabs(wx) - 0.75) < 0.1 && std::fabs(wz + 0.5) < 0.25)
        for (int c = 0; c < 3; c++) ASSERT_EQ(p[c], 0.0f) << x << ", " << y;
    }
  EXPECT_LT(worst, pixel / length);
  EXPECT_LT(lowest, 0.05) << "roots near 0";
  EXPECT_GT(highest, 0.95) << "tips near 1";
}

// One particle of a GeomParticleSystem (its node hidden) above a black
// plane seen orthographically from above, the plane's self-illumination a
// ParticleTex of Equal blend: every pixel shows (1 - d^2/r^2)^2 of the
// distance d from the particle to the point the pixel shades, 0 past the
// radius.
TEST(TexMayaRender, ParticleBlobFollowsItsFalloff) {
  const int size = 48;
  const double view = 2, radius = 0.9, px0 = 0.1, py0 = 0.4, pz0 = -0.2;
  const std::string scene = R"({"render": {"width": 48, "height": 48, "samples": 1, "seed": 1, "jitter": false},
  "plugins": [
    {"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}, "orthographic": true, "orthographicWidth": 2}},
    {"type": "GeomParticleSystem", "name": "one", "params": {"positions": [[0, 0, 0], [0.1, 0.4, -0.2]], "radii": [0, 0.05]}},
    {"type": "Node", "name": "oneNode", "params": {"geometry": "@one", "visible": false}},
    {"type": "ParticleTex", "name": "blob", "params": {"particle_systems": ["@oneNode"], "blend_method": 0, "color_mode": 0, "radius_mode": 0, "radius": 0.9}},
    {"type": "BRDFTeskMtl", "name": "blobMtl", "params": {"diffuse": [0, 0, 0, 1], "self_illumination": "@blob"}},
    {"type": "GeomStaticMesh", "name": "plane", "params": {"vertices": [[-1, 0, -1], [1, 0, -1], [1, 0, 1], [-1, 0, 1]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "Node", "name": "planeNode", "params": {"geometry": "@plane", "material": "@blobMtl"}}
  ]})";
  TempFolder dir;
  const std::string path = dir.write("blob.json", scene);
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q -threads 2 -o " + dir.file("blob.exr") + " " + path);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image img = readImage(dir.file("blob.exr"));
  ASSERT_EQ(img.width, size);
  const double pixel = view / size;
  int inside = 0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const double wx = (x + 0.5) * pixel - view / 2, wz = (y + 0.5) * pixel - view / 2;
      const double d2 = (wx - px0) * (wx - px0) + py0 * py0 + (wz - pz0) * (wz - pz0);
      const double x2 = d2 / (radius * radius);
      const double want = x2 < 1 ? (1 - x2) * (1 - x2) : 0;
      inside += want > 0;
      const float* p = img.pixel(x, y);
      for (int c = 0; c < 3; c++) ASSERT_NEAR(p[c], want, 0.02 * std::max(want, 0.05)) << x << ", " << y;
    }
  EXPECT_GT(inside, size * size / 4) << "the blob covers a good part of the view";
}

}  // namespace
