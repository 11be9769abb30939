// Fur through the built library in tesk-render: straight hairs on a unit
// quad in the z = 0 plane, seen orthographically from above, so each hair is
// a band of its width along z. Checked against the union of the bands the
// roots give (analytic coverage), the position along each hair, and the
// same image on 8 threads, under the smallest on-demand budget and with
// motion blur over three samples of a mesh at rest.
#include "geometry/hair/FurGenerator.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace TUtils;

constexpr int furSize = 200;
constexpr float furView = 2, furLength = 0.8f, furWidth = 0.01f;
constexpr int furPerFace = 6;
const Vector quad[4] = {Vector(-0.5f, -0.5f, 0), Vector(0.5f, -0.5f, 0), Vector(0.5f, 0.5f, 0),
                        Vector(-0.5f, 0.5f, 0)};
const int quadFaces[2][3] = {{0, 1, 2}, {0, 2, 3}};

// `material`, when given, stands for the hair material "show" (with what it needs).
std::string furScene(int show, const std::string& settings, const std::string& extra = "",
                     const std::string& material = "") {
  std::ostringstream shown;
  shown << R"({"type": "TestHairMtl", "name": "show", "params": {"show": )" << show << "}}";
  std::ostringstream s;
  s << R"({"render": {"width": )" << furSize << R"(, "height": )" << furSize
    << R"(, "samples": 8, "seed": 5, "jitter": true},
  "plugins": [)" << settings << R"(
    {"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}, "orthographic": true, "orthographicWidth": )"
    << furView << R"(}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
    )" << (material.empty() ? shown.str() : material) << R"(,
    {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-0.5, -0.5, 0], [0.5, -0.5, 0], [0.5, 0.5, 0], [-0.5, 0.5, 0]], "faces": [0, 1, 2, 0, 2, 3], "normals": [[0, 0, 1]], "faceNormals": [0, 0, 0, 0, 0, 0], "map_channels": [[1, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], [0, 1, 2, 0, 2, 3]]]}},
    {"type": "GeomHair", "name": "fur", "params": {"mesh": "@quad", "length_base": )"
    << furLength << R"(, "thickness_base": )" << furWidth << R"(, "perFace": )" << furPerFace
    << R"(, "hair_knots": 5}},
    {"type": "Node", "name": "furNode", "params": {"geometry": "@fur", "material": "@show"}})"
    << extra << R"(
  ]})";
  return s.str();
}

// Every hair's root on the quad.
std::vector<Vector> furRoots() {
  std::vector<Vector> roots;
  for (int f = 0; f < 2; f++)
    for (int h = 0; h < furPerFace; h++) {
      const Vector b = getRootBarycentrics(f, h);
      const int* v = quadFaces[f];
      roots.push_back(quad[v[0]] * b.x + quad[v[1]] * b.y + quad[v[2]] * b.z);
    }
  return roots;
}

// The length of the union of the hairs' x bands.
double unionWidth() {
  std::vector<std::pair<double, double>> bands;
  for (const Vector& r : furRoots()) bands.push_back({r.x - furWidth, r.x + furWidth});
  std::sort(bands.begin(), bands.end());
  double total = 0, lo = bands[0].first, hi = bands[0].second;
  for (const auto& [a, c] : bands) {
    if (a > hi) {
      total += hi - lo;
      lo = a;
    }
    hi = std::max(hi, c);
  }
  return total + hi - lo;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(FurRender, HairsCoverTheirBandsAndRunFromRootToTip) {
  TempFolder dir;
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  struct Case {
    const char* name;
    int show;
    const char* settings;
    const char* options;
  } cases[] = {
      {"cover", 0, "", "-threads 1"},
      {"cover8", 0, "", "-q -threads 8"},
      {"tight", 0, R"({"type": "SettingsRaycaster", "name": "rc", "params": {"dynMemLimit": 1}},)", "-threads 1"},
      {"blur", 0,
       R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "duration": 1, "geom_samples": 3}},)",
       "-threads 1"},
      {"position", 3, "", "-threads 1"},
  };
  std::vector<Image> images;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string scene = dir.write(std::string(c.name) + ".json", furScene(c.show, c.settings));
    const std::string out = dir.path / (std::string(c.name) + ".exr");
    const RunResult r = runRender(plugins + c.options + " -o " + out + " " + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(occurrences(r.errors, "GeomHair \"fur\""), 0) << r.errors;
    images.push_back(readImage(out));
    ASSERT_EQ(images.back().width, furSize);
  }
  // Fur without a mesh, or on a mesh without EXT_MESH_INFO: the plug-in
  // says which, tesk-render names the node.
  const struct {
    const char* name;
    const char* params;
    const char* warning;
  } bald[] = {
      {"noMesh", "{}", "GeomHair \"bald\": no mesh is set, so it renders no fur."},
      {"notAMesh", R"({"mesh": "@show"})", "GeomHair \"bald\": its mesh gives no EXT_MESH_INFO, so it renders no fur."},
  };
  for (const auto& c : bald) {
    SCOPED_TRACE(c.name);
    const std::string extra = std::string(R"(,
    {"type": "GeomHair", "name": "bald", "params": )") + c.params + R"(},
    {"type": "Node", "name": "baldNode", "params": {"geometry": "@bald", "material": "@show"}})";
    const std::string scene = dir.write(std::string(c.name) + ".json", furScene(0, "", extra));
    const RunResult r = runRender(plugins + "-threads 1 -o " + (dir.path / "bald.exr").string() + " " + scene);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(occurrences(r.errors, c.warning), 1) << r.errors;
    EXPECT_EQ(occurrences(r.errors, "plugin \"baldNode\", parameter \"geometry\""), 1) << r.errors;
  }

  // The shown colour is magenta (fur has no explicit hair data): red is the
  // covered share of a pixel. Rows away from the roots and tips see whole bands.
  const double pixel = furView / furSize;
  const double z0 = 0.1, z1 = 0.7;
  double covered = 0;
  for (int y = 0; y < furSize; y++) {
    const double wz = (y + 0.5) * pixel - furView / 2;
    if (wz < z0 || wz > z1) continue;
    for (int x = 0; x < furSize; x++) covered += images[0].pixel(x, y)[0] * pixel * pixel;
  }
  EXPECT_NEAR(covered / ((z1 - z0) * unionWidth()), 1.0, 0.03);
  // Nothing below the mesh or past the tips.
  double outside = 0;
  for (int y = 0; y < furSize; y++) {
    const double wz = (y + 0.5) * pixel - furView / 2;
    if (wz > -2 * pixel && wz < furLength + 2 * pixel) continue;
    for (int x = 0; x < furSize; x++) outside += images[0].pixel(x, y)[0];
  }
  EXPECT_EQ(outside, 0);

  for (size_t i : {size_t(1), size_t(2)}) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(differingValues(images[0], images[i]), 0);
  }
  // A mesh at rest blurs to the picture of the static fur, sample noise aside.
  double difference = 0;
  for (int y = 0; y < furSize; y++)
    for (int x = 0; x < furSize; x++) difference += images[3].pixel(x, y)[0] - images[0].pixel(x, y)[0];
  EXPECT_LT(std::fabs(difference) * pixel * pixel, 0.03 * furLength * unionWidth());

  // Position along the hair: z / length where a pixel is covered whole.
  double worst = 0;
  int seen = 0;
  for (int y = 0; y < furSize; y++)
    for (int x = 0; x < furSize; x++) {
      const float cover = images[0].pixel(x, y)[0], position = images[4].pixel(x, y)[0];
      if (cover < 0.999f) continue;
      const double wz = (y + 0.5) * pixel - furView / 2;
      worst = std::max(worst, std::fabs(position - wz / furLength));
      seen++;
    }
  EXPECT_GT(seen, 100);
  EXPECT_LT(worst, pixel / furLength);
}

// A texture through channel 1 (u = x + 0.5, v = y + 0.5 on the quad) shown
// by an emitting material: every hit of a hair has its root's colour, all
// along the hair. Checked where one hair alone covers a pixel.
TEST(FurRender, EveryHitOfAHairTakesItsRootsTextureColour) {
  TempFolder dir;
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const std::string material = R"({"type": "UVWGenChannel", "name": "chan", "params": {"uvw_channel": 1}},
    {"type": "TestMappedTexture", "name": "uv", "params": {"uvwgen": "@chan", "use_3d_mapping": false}},
    {"type": "TestBSDFMtl", "name": "show", "params": {"bsdf": "light", "color": "@uv"}})";
  const std::string scene = dir.write("uv.json", furScene(0, "", "", material));
  const std::string out = dir.path / "uv.exr";
  const RunResult r = runRender(plugins + "-threads 1 -o " + out + " " + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(out);
  ASSERT_EQ(image.width, furSize);
  const std::vector<Vector> roots = furRoots();
  const double pixel = furView / furSize;
  int seen = 0;
  for (int x = 0; x < furSize; x++) {
    const double wx = (x + 0.5) * pixel - furView / 2;
    // The one hair whose band holds the whole pixel, with no other near.
    int only = -1, near = 0;
    for (size_t i = 0; i < roots.size(); i++) {
      const double d = std::fabs(wx - roots[i].x);
      if (d < furWidth - pixel / 2) only = int(i);
      if (d < furWidth + pixel) near++;
    }
    if (only < 0 || near != 1) continue;
    const Vector& root = roots[size_t(only)];
    for (int y = 0; y < furSize; y++) {
      const double wz = (y + 0.5) * pixel - furView / 2;
      if (wz < 2 * pixel || wz > furLength - 2 * pixel) continue;
      const float* c = image.pixel(x, y);
      EXPECT_NEAR(c[0], root.x + 0.5f, 1e-3f) << x << " " << y;
      EXPECT_NEAR(c[1], root.y + 0.5f, 1e-3f) << x << " " << y;
      seen++;
    }
  }
  EXPECT_GT(seen, 300);
}

}  // namespace
