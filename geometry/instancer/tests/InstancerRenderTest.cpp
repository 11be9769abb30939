// The built Instancer through tesk-render on both main ray servers: copies
// of a unit square (in the y = 0 plane) seen orthographically from above
// (image x is world x, image y is world z), white through an emitting
// material or showing the particle's colour through TestParticleChannel.
// Checked against the same squares placed by scene nodes, their analytic
// area, the nearest copy winning where copies overlap, and the warnings of
// malformed list elements.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace TUtils;

const char* const instancerServers[] = {"default", "embree"};

// The view spans 8 world units on 80 x 80 pixels, centred on the origin.
constexpr int side = 80;
constexpr double worldSide = 8;

// One copy: uniform scale s, turned by `turn` radians about y, placed at
// (x, y, z), in `color` (the particle's colour).
struct Copy {
  double s, turn, x, y, z;
  double color[3];
};

std::string transformOf(const Copy& c) {
  std::ostringstream o;
  const double cs = c.s * std::cos(c.turn), sn = c.s * std::sin(c.turn);
  // Columns: the images of x, y and z.
  o << R"({"matrix": [[)" << cs << ", 0, " << -sn << "], [0, " << c.s << ", 0], [" << sn << ", 0, " << cs
    << R"(]], "offset": [)" << c.x << ", " << c.y << ", " << c.z << "]}";
  return o.str();
}

const std::string stillVelocity = R"({"matrix": [[0, 0, 0], [0, 0, 0], [0, 0, 0]], "offset": [0, 0, 0]})";

std::string sceneHead(const std::string& material) {
  return R"({"render": {"width": 80, "height": 80, "samples": 2, "seed": 3, "jitter": true},
  "plugins": [
    {"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}, "orthographic": true, "orthographicWidth": 8}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
    {"type": "GeomStaticMesh", "name": "square", "params": {"vertices": [[-0.5, 0, -0.5], [0.5, 0, -0.5], [0.5, 0, 0.5], [-0.5, 0, 0.5]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "TestParticleChannel", "name": "channel", "params": {"color_channel": 1}},
)" + material;
}

const char* const whiteMaterial =
    R"(    {"type": "TestBSDFMtl", "name": "mtl", "params": {"bsdf": "light", "color": [1, 1, 1, 1]}})";
const char* const channelMaterial =
    R"(    {"type": "TestBSDFMtl", "name": "mtl", "params": {"bsdf": "light", "color": "@channel"}})";

// The instancer's scene: the hidden prototype node and one group per copy
// (ids 10, 20, ...), `extra` elements appended as they stand.
// `velocity` is every copy's velocity transform; `more` adds plug-ins and
// `params` the instancer's further parameters.
std::string instancedScene(const std::vector<Copy>& copies, const std::string& material,
                           const std::string& extra = "", const std::string& velocity = stillVelocity,
                           const std::string& more = "", const std::string& params = "") {
  std::ostringstream s;
  s << sceneHead(material) << more << R"(,
    {"type": "Node", "name": "proto", "params": {"geometry": "@square", "material": "@mtl", "visible": false}},
    {"type": "Instancer", "name": "field", "params": {)" << params << R"("instances": [0.0)";
  for (size_t i = 0; i < copies.size(); i++)
    s << ", [" << (i + 1) * 10 << ", " << transformOf(copies[i]) << ", " << velocity << R"(, "@proto"])";
  s << extra << R"(], "colors": [[0, 0, 0])";
  for (const Copy& c : copies) s << ", [" << c.color[0] << ", " << c.color[1] << ", " << c.color[2] << "]";
  s << "]}}\n  ]}";
  return s.str();
}

// The same squares as scene nodes.
std::string placedScene(const std::vector<Copy>& copies) {
  std::ostringstream s;
  s << sceneHead(whiteMaterial);
  for (size_t i = 0; i < copies.size(); i++)
    s << R"(,
    {"type": "Node", "name": "n)" << i << R"(", "params": {"geometry": "@square", "material": "@mtl", "transform": )"
      << transformOf(copies[i]) << "}}";
  s << "\n  ]}";
  return s.str();
}

const std::string instancerPluginDirs =
    "-plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR + "\" ";

struct Rendered {
  Image image;
  std::string errors;
};

Rendered renderInstancer(const TempFolder& dir, const std::string& scene, const char* server,
                         const std::string& name) {
  const std::string out = dir.file(name + ".exr");
  const RunResult r = runRender(instancerPluginDirs + "-threads 2 -rayserver " + server + " -o " + out + " " +
                                dir.write(name + ".json", scene));
  Rendered result;
  result.errors = r.errors;
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  if (r.exitCode == 0) result.image = readImage(out);
  return result;
}

double redArea(const Image& image) {
  double sum = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) sum += image.pixel(x, y)[0];
  const double pixel = worldSide / side;
  return sum * pixel * pixel;
}

// The pixel over world (x, z).
const float* pixelOver(const Image& image, double x, double z) {
  const double pixel = worldSide / side;
  return image.pixel(int(std::floor((x + worldSide / 2) / pixel)), int(std::floor((z + worldSide / 2) / pixel)));
}

// N copies render as N placed nodes do: the same image, and the squares'
// analytic area (disjoint copies) within 2%.
TEST(InstancerRender, CopiesMatchPlacedNodes) {
  struct Case {
    const char* what;
    std::vector<Copy> copies;
  };
  const std::vector<Case> cases = {
      {"one copy", {{1, 0, 0, 0, 0, {1, 1, 1}}}},
      {"three copies moved, scaled and turned",
       {{1, 0, -2, 0, -2, {1, 1, 1}}, {1.5, 0.5, 1.5, 0.3, 1, {1, 1, 1}}, {0.5, 1.2, -2, -0.2, 2, {1, 1, 1}}}},
  };
  TempFolder dir;
  for (const char* server : instancerServers)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(server) + ": " + c.what);
      const Rendered copies = renderInstancer(dir, instancedScene(c.copies, whiteMaterial), server, "copies");
      const Rendered placed = renderInstancer(dir, placedScene(c.copies), server, "placed");
      ASSERT_EQ(copies.image.width, side);
      ASSERT_EQ(placed.image.width, side);
      double area = 0;
      for (const Copy& k : c.copies) area += k.s * k.s;
      EXPECT_NEAR(redArea(copies.image), area, 0.02 * area);
      EXPECT_NEAR(redArea(copies.image), redArea(placed.image), 1e-3 * area);
      EXPECT_LE(differingValues(copies.image, placed.image), side * side / 100);
    }
}

// Per-particle colours reach the copies: each square shows its own colour,
// and where two overlap the nearer one (higher y, towards the camera) wins
// whichever is listed first.
TEST(InstancerRender, ParticleColoursAndNearestCopy) {
  const Copy low{2, 0, 0, 0, 0, {0, 0, 1}}, high{1, 0, 1, 0.5, 1, {1, 0, 0}}, far{1, 0, -2.5, 0, -2.5, {0, 1, 0}};
  struct Case {
    const char* what;
    std::vector<Copy> copies;
  };
  const std::vector<Case> cases = {
      {"low listed first", {low, high, far}},
      {"high listed first", {high, low, far}},
  };
  struct Probe {
    const char* where;
    double x, z;
    double color[3];
  };
  const Probe probes[] = {{"low square alone", -0.5, -0.5, {0, 0, 1}},
                          {"overlap: the high square", 0.8, 0.8, {1, 0, 0}},
                          {"high square alone", 1.3, 1.3, {1, 0, 0}},
                          {"far square", -2.5, -2.5, {0, 1, 0}},
                          {"background", 3.5, -3.5, {0, 0, 0}}};
  TempFolder dir;
  for (const char* server : instancerServers)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(server) + ": " + c.what);
      const Rendered r = renderInstancer(dir, instancedScene(c.copies, channelMaterial), server, "colours");
      ASSERT_EQ(r.image.width, side);
      for (const Probe& p : probes) {
        SCOPED_TRACE(p.where);
        const float* px = pixelOver(r.image, p.x, p.z);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(px[k], p.color[k], 1e-3);
      }
    }
}

// A malformed element is skipped with one warning naming the instancer and
// the element; the valid copies still render.
TEST(InstancerRender, MalformedElementsWarnAndTheRestRender) {
  const std::vector<Copy> copies = {{1, 0, -2, 0, -2, {1, 1, 1}}, {1, 0, 2, 0, 2, {1, 1, 1}}};
  struct Case {
    const char* what;
    std::string element, expected;
  };
  const std::vector<Case> cases = {
      {"missing transforms", R"(, [30, "@proto"])", "Instancer field: instances element 3:"},
      {"reference to no node", std::string(", [30, ") + transformOf(copies[0]) + ", " + stillVelocity + R"(, "@square"])",
       "Instancer field: instances element 3:"},
      {"not a list", ", 7", "Instancer field: instances element 3:"},
  };
  TempFolder dir;
  for (const char* server : instancerServers)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(server) + ": " + c.what);
      const Rendered r = renderInstancer(dir, instancedScene(copies, whiteMaterial, c.element), server, "broken");
      size_t n = 0;
      for (size_t at = r.errors.find(c.expected); at != std::string::npos; at = r.errors.find(c.expected, at + 1)) n++;
      EXPECT_EQ(n, 1u) << r.errors;
      ASSERT_EQ(r.image.width, side);
      EXPECT_NEAR(redArea(r.image), 2.0, 0.04);
    }
}

// The instancer's own switches and motion: hidden renders nothing; a copy
// moving one unit along x over the shutter keeps its area (time-averaged)
// and covers x in [-0.5, 1.5], with the far end seen only part of the time.
TEST(InstancerRender, VisibilityAndMotion) {
  const std::vector<Copy> one = {{1, 0, 0, 0, 0, {1, 1, 1}}};
  const std::string blur =
      R"(,
    {"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 3, "duration": 1, "interval_center": 0.5}})";
  const std::string alongX = R"({"matrix": [[0, 0, 0], [0, 0, 0], [0, 0, 0]], "offset": [1, 0, 0]})";
  struct Case {
    const char* what;
    std::string velocity, more, params;
    double area, farEnd;  // the area, and the mean of red over x in [1.1, 1.5] x z in [-0.5, 0.5]
  };
  const std::vector<Case> cases = {
      {"hidden", stillVelocity, "", R"("visible": false, )", 0, 0},
      {"still", stillVelocity, blur, "", 1, 0},
      {"moving under motion blur", alongX, blur, "", 1, 0.2},
  };
  TempFolder dir;
  for (const char* server : instancerServers)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(server) + ": " + c.what);
      const Rendered r =
          renderInstancer(dir, instancedScene(one, whiteMaterial, "", c.velocity, c.more, c.params), server, "switch");
      ASSERT_EQ(r.image.width, side);
      // Two samples a pixel: the smear's edge pixels give about 0.05 of noise.
      EXPECT_NEAR(redArea(r.image), c.area, 0.12);
      double sum = 0;
      int n = 0;
      for (double x = 1.15; x < 1.5; x += 0.1)
        for (double z = -0.45; z < 0.5; z += 0.1, n++) sum += pixelOver(r.image, x, z)[0];
      EXPECT_NEAR(sum / n, c.farEnd, 0.06);
    }
}

// A keyed list: a particle listed at one motion sample only is left out
// under motion blur; without motion blur every listed group is placed.
TEST(InstancerRender, ParticlesSeenAtOneSampleOnly) {
  const Copy a{1, 0, -2, 0, 0, {1, 1, 1}}, b{1, 0, 2, 0, 0, {1, 1, 1}};
  const auto group = [](int id, const Copy& c) {
    return "[" + std::to_string(id) + ", " + transformOf(c) + ", " + stillVelocity + R"(, "@proto"])";
  };
  const std::string one = "[0.0, " + group(10, a) + "]", both = "[0.0, " + group(10, a) + ", " + group(20, b) + "]";
  const std::string blur =
      R"(,
    {"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 3, "duration": 1, "interval_center": 0.5}})";
  struct Case {
    const char* what;
    std::string keys, more;
    double area;
  };
  const std::vector<Case> cases = {
      {"second particle only at the last of three samples", "[[0, " + one + "], [1, " + both + "]]", blur, 1},
      {"no motion blur: both at the frame time", "[[0, " + both + "], [1, " + one + "]]", "", 2},
  };
  TempFolder dir;
  for (const char* server : instancerServers)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(server) + ": " + c.what);
      std::ostringstream s;
      s << sceneHead(whiteMaterial) << c.more << R"(,
    {"type": "Node", "name": "proto", "params": {"geometry": "@square", "material": "@mtl", "visible": false}},
    {"type": "Instancer", "name": "field", "params": {"instances": {"keys": )" << c.keys << "}}}\n  ]}";
      const Rendered r = renderInstancer(dir, s.str(), server, "keyed");
      ASSERT_EQ(r.image.width, side);
      EXPECT_NEAR(redArea(r.image), c.area, 0.05);
    }
}

}  // namespace
