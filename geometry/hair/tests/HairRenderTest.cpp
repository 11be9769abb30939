// Explicit hair through the built library in tesk-render: a grid of
// straight strands seen orthographically from above, checked against the
// ribbons' analytic area and their vertex colours, on 1 and 8 threads and
// under the smallest on-demand memory budget; a strand sweeping across the
// view under motion blur against its analytic streak; the library as
// paramdump loads it.
#include "framework/base/PluginDesc.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/LoadedLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace TUtils;

std::vector<std::string> lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string paramdump(const std::string& args) {
  std::string out;
  runProgram("'" PARAMDUMP_PATH "' -plugindir '" TESK_PLUGIN_DIR "' " + args + " 2>/dev/null", &out);
  return out;
}

TEST(HairLibrary, ParamdumpPrintsTheSevenParameters) {
  EXPECT_EQ(lines(paramdump("GeomMayaHair")),
            (std::vector<std::string>{
                "Parameters for plugin 'GeomMayaHair'",
                "  num_hair_vertices: integer, unlimited list, A list of the number of hair vertices, one for each "
                "hair strand.",
                "  hair_vertices: vector, unlimited list, A list with the positions of the hair vertices in object "
                "space. The number of elements should be equal to the sum of the elements of the num_hair_vertices "
                "parameter.",
                "  widths: float, unlimited list, The width of the hair strands at each vertex.Should have the same "
                "number of elements as hair_vertices.",
                "  colors: color, unlimited list, Color values for each hair vertex.Should have the same number of "
                "elements as hair_vertices.",
                "  incandescence: color, unlimited list, Incandescence values for each hair vertex.Should have the "
                "same number of elements as hair_vertices.",
                "  transparency: color, unlimited list, Transparency values for each hair vertex.Should have the "
                "same number of elements as hair_vertices.",
                "  opacity: float = 1, The Maya hair shader does not allow for different transparency on each hair "
                "vertex. Instead it uses a single opacity parameter for all of them.",
            }));
}

// GeomHair's 31 parameters in order, each with its type and default.
TEST(HairLibrary, ParamdumpPrintsTheFurParameters) {
  const std::vector<std::string> expected = {
      "Parameters for plugin 'GeomHair'",
      "  mesh: plugin,",
      "  length_base: float = 100,",
      "  thickness_base: float = 0.01,",
      "  gravity_base: float = 10,",
      "  gravity_vector: vector = Vector(0, 1, 0),",
      "  dir_var: float = 0,",
      "  length_var: float = 0,",
      "  thickness_var: float = 0,",
      "  gravity_var: float = 0,",
      "  bend: float = 0,",
      "  taper: float = 0,",
      "  hair_sides: integer = 3,",
      "  hair_knots: integer = 8,",
      "  lod_enabled: bool = false,",
      "  lod_startDistance: float = 1000,",
      "  lod_rate: float = 1000,",
      "  faceList: integer, unlimited list,",
      "  fixed_areas: integer = 0,",
      "  areaList: float, unlimited list,",
      "  distribution: integer = 0,",
      "  perFace: integer = 10,",
      "  perArea: float = 10,",
      "  flat_normals: integer = 0",
      "  map_channel: integer = 0,",
      "  bend_direction_tex: acolor texture,",
      "  initial_direction_tex: acolor texture,",
      "  length_tex: float texture = 0,",
      "  thickness_tex: float texture = 0,",
      "  gravity_tex: float texture = 0,",
      "  bend_tex: float texture = 0,",
      "  density_tex: float texture = 0,",
  };
  const std::vector<std::string> got = lines(paramdump("GeomHair"));
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].rfind(expected[i], 0), 0u) << got[i];
  EXPECT_EQ(got[17], "  faceList: integer, unlimited list, A list of face indices that will have hair generated on "
                     "them. If NULL all faces will have hair on them.");
  EXPECT_EQ(got[19], "  areaList: float, unlimited list, A list of triangle surface areas. An element here "
                     "corresponds to an element in faceList, if faceList is not NULL. ");
}

TEST(HairLibrary, DescriptorEnumeratesItsClassesUntilStopped) {
  LoadedLibrary lib(TESK_PLUGIN_DIR "/tesk_GeomHair.so");
  ASSERT_TRUE(lib.ok());
  PluginLibDesc* desc = lib.libDesc();
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->getName(), "HairPlugins");
  EXPECT_STREQ(desc->getDescription(), "TeskFur and Maya hair standalone plug-ins.");
  EXPECT_EQ(desc->enumPluginDescs(nullptr), 2);
  struct Names : EnumPluginDescCallback {
    std::vector<std::string> seen;
    int answer = 1;
    int onDesc(PluginDesc* d) override {
      seen.push_back(d->getName());
      return answer;
    }
  } all, stop;
  stop.answer = 0;
  EXPECT_EQ(desc->enumPluginDescs(&all), 2);
  EXPECT_EQ(all.seen, (std::vector<std::string>{"GeomMayaHair", "GeomHair"}));
  EXPECT_EQ(desc->enumPluginDescs(&stop), 1);
}

// 10 x 10 strands along x, 0.6 long and 2 w = 0.1 wide, one unit apart,
// of `knots` vertices coloured from red at the root to blue at the tip
// (r + b = 1 all along); seen from above over a 10-unit-wide view of
// 200 pixels. Below it a black hair of 100 strands of 200 vertices, unseen
// against the black background: its arrays (720 kB) fit the 1 MB budget,
// with its segments (800 kB) they do not, so strands collapse and expand
// again as rays go. Far outside the view a hair with broken lists.
constexpr int gridSize = 200;
constexpr float halfLength = 0.3f, halfWidth = 0.05f, viewWidth = 10;

std::string gridScene(const std::string& settings) {
  const int knots = 3;
  std::ostringstream counts, verts, widths, colors;
  const char* sep = "";
  for (int j = 0; j < 10; j++)
    for (int i = 0; i < 10; i++) {
      counts << sep << knots;
      for (int k = 0; k < knots; k++) {
        const float t = float(k) / float(knots - 1);
        const float x = -4.5f + float(i) - halfLength + 2 * halfLength * t, z = -4.5f + float(j);
        verts << (k || i || j ? ", " : "") << "[" << x << ", 0, " << z << "]";
        widths << (k || i || j ? ", " : "") << halfWidth;
        colors << (k || i || j ? ", " : "") << "[" << 1 - t << ", 0, " << t << "]";
      }
      sep = ", ";
    }
  // The black hair: 100 zig-zag strands across the view at y = -1.
  std::ostringstream massCounts, massVerts, massWidths, massColors;
  for (int j = 0; j < 100; j++) {
    massCounts << (j ? ", " : "") << 200;
    for (int k = 0; k < 200; k++) {
      const bool first = !j && !k;
      massVerts << (first ? "" : ", ") << "[" << -5 + 0.05f * float(k) << ", -1, " << -4.95f + 0.1f * float(j) + 0.03f * float(k % 2)
                << "]";
      massWidths << (first ? "" : ", ") << 0.02f;
      massColors << (first ? "" : ", ") << "[0, 0, 0]";
    }
  }
  std::ostringstream s;
  s << R"({"render": {"width": )" << gridSize << R"(, "height": )" << gridSize
    << R"(, "samples": 4, "seed": 3, "jitter": true},
  "plugins": [)" << settings << R"(
    {"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}, "orthographic": true, "orthographicWidth": )"
    << viewWidth << R"(}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
    {"type": "TestHairMtl", "name": "show", "params": {"show": 0}},
    {"type": "GeomMayaHair", "name": "grid", "params": {"num_hair_vertices": [)"
    << counts.str() << R"(], "hair_vertices": [)" << verts.str() << R"(], "widths": [)" << widths.str()
    << R"(], "colors": [)" << colors.str() << R"(]}},
    {"type": "Node", "name": "gridNode", "params": {"geometry": "@grid", "material": "@show"}},
    {"type": "GeomMayaHair", "name": "mass", "params": {"num_hair_vertices": [)" << massCounts.str()
    << R"(], "hair_vertices": [)" << massVerts.str() << R"(], "widths": [)" << massWidths.str() << R"(], "colors": [)"
    << massColors.str() << R"(]}},
    {"type": "Node", "name": "massNode", "params": {"geometry": "@mass", "material": "@show"}},
    {"type": "GeomMayaHair", "name": "broken", "params": {"num_hair_vertices": [2, -3, 5, 2], "hair_vertices": [[100, 0, 0], [101, 0, 0], [100, 0, 1], [101, 0, 1], [102, 0, 1]], "widths": [0.1], "colors": [[1, 1, 1]]}},
    {"type": "Node", "name": "brokenNode", "params": {"geometry": "@broken", "material": "@show"}}
  ]})";
  return s.str();
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The peak bytes of expanded geometry tesk-render reports after the frame.
long long peakBytes(const std::string& text) {
  const size_t at = text.find(" collapses, peak ");
  if (at == std::string::npos) return -1;
  return std::atoll(text.c_str() + at + std::strlen(" collapses, peak "));
}

TEST(HairRender, GridCoversTheRibbonAreaInItsVertexColours) {
  TempFolder dir;
  const std::string scene = dir.write("grid.json", gridScene("")),
                    tight = dir.write("tight.json",
                                      gridScene(R"(
    {"type": "SettingsRaycaster", "name": "rc", "params": {"dynMemLimit": 1}},)"));
  const std::string one = dir.path / "grid.exr", eight = dir.path / "grid8.exr", small = dir.path / "tight.exr";
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult a = runRender(plugins + "-threads 1 -o " + one + " " + scene);
  ASSERT_EQ(a.exitCode, 0) << a.errors;
  EXPECT_EQ(countOf(a.errors, "GeomMayaHair \"broken\""), 1) << a.errors;
  EXPECT_EQ(countOf(a.errors, "GeomMayaHair \"grid\""), 0) << a.errors;
  const RunResult b = runRender(plugins + "-q -threads 8 -o " + eight + " " + scene);
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  const RunResult c = runRender(plugins + "-threads 1 -o " + small + " " + tight);
  ASSERT_EQ(c.exitCode, 0) << c.errors;
  // Strands collapsed during the frame, not only at its end: never all of
  // them expanded at once.
  EXPECT_EQ(countOf(c.errors, "On-demand geometry:"), 1) << c.errors;
  EXPECT_GT(peakBytes(c.errors), 0) << c.errors;
  EXPECT_LT(peakBytes(c.errors), peakBytes(a.errors)) << c.errors << a.errors;
  const Image image = readImage(one);
  ASSERT_EQ(image.width, gridSize);

  // Area: every pixel's r + b is its covered fraction.
  const double pixel = viewWidth / gridSize;
  double covered = 0;
  for (int y = 0; y < gridSize; y++)
    for (int x = 0; x < gridSize; x++) covered += (image.pixel(x, y)[0] + image.pixel(x, y)[2]) * pixel * pixel;
  const double area = 100 * (2 * halfLength) * (2 * halfWidth);
  EXPECT_NEAR(covered / area, 1.0, 0.02);

  // Colour: at a pixel of a ribbon, the share of blue is the place of the
  // pixel's centre along the strand (so the midpoint of the two ends is
  // their mean); the pixel filter (up to 1.5 pixels wide) only scales it
  // across the ribbon.
  double worst = 0, bias = 0;
  int inside = 0;
  for (int y = 0; y < gridSize; y++)
    for (int x = 0; x < gridSize; x++) {
      const double wx = (x + 0.5) * pixel - viewWidth / 2, wz = (y + 0.5) * pixel - viewWidth / 2;
      const double cx = std::floor(wx + 5) - 4.5, cz = std::floor(wz + 5) - 4.5;
      if (std::fabs(wz - cz) > halfWidth || std::fabs(wx - cx) > halfLength - 1.5 * pixel) continue;
      const float* c = image.pixel(x, y);
      const double t = (wx - cx + halfLength) / (2 * halfLength);
      const double e = c[2] / (c[0] + c[2]) - t;
      worst = std::max({worst, std::fabs(e), double(std::fabs(c[1]))});
      bias += e;
      inside++;
    }
  // The jittered samples spread over the pixel: each pixel within half a
  // pixel's share of the strand, no bias over all of them.
  EXPECT_GT(inside, 100 * 8);
  EXPECT_LT(worst, 0.5 * pixel / (2 * halfLength));
  EXPECT_LT(std::fabs(bias / inside), 3e-3);

  EXPECT_EQ(differingValues(image, readImage(eight)), 0);
  EXPECT_EQ(differingValues(image, readImage(small)), 0);
}

// A red strand along z, 2 w wide and longer than the view is high, that
// sweeps along x from x0 to x1 (keyed vertices) while the shutter is open,
// seen from above. A pixel column at x is covered for the share of the
// shutter that the strand's centre spends within w of x: the streak is
// 2 w / (x1 - x0) bright between x0 + w and x1 - w, and holds the strand's
// area whatever the motion. Three motion samples: two moving primitives.
constexpr int streakWidth = 120, streakHeight = 24;
constexpr float streakView = 3, streakHalfWidth = 0.05f, streakFrom = -0.6f, streakTo = 0.6f;

std::string streakScene(bool blur) {
  std::ostringstream s;
  const auto strand = [](float x) {
    std::ostringstream v;
    v << "[[" << x << ", 0, -1], [" << x << ", 0, 0], [" << x << ", 0, 1]]";
    return v.str();
  };
  s << R"({"render": {"width": )" << streakWidth << R"(, "height": )" << streakHeight
    << R"(, "samples": 16, "seed": 5, "jitter": true},
  "plugins": [
    {"type": "SettingsMotionBlur", "name": "blur", "params": {"on": )" << (blur ? "true" : "false")
    << R"(, "geom_samples": 3, "duration": 1, "interval_center": 0.5}},
    {"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}, "orthographic": true, "orthographicWidth": )"
    << streakView << R"(}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
    {"type": "TestHairMtl", "name": "show", "params": {"show": 0}},
    {"type": "GeomMayaHair", "name": "sweep", "params": {"num_hair_vertices": [3],
      "hair_vertices": {"keys": [[0, )" << strand(streakFrom) << "], [1, " << strand(streakTo) << R"(]]},
      "widths": [)" << streakHalfWidth << ", " << streakHalfWidth << ", " << streakHalfWidth
    << R"(], "colors": [[1, 0, 0], [1, 0, 0], [1, 0, 0]]}},
    {"type": "Node", "name": "sweepNode", "params": {"geometry": "@sweep", "material": "@show"}}
  ]})";
  return s.str();
}

TEST(HairRender, MotionBlurSpreadsAMovingStrandOverItsStreak) {
  TempFolder dir;
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const std::string blurred = dir.path / "blurred.exr", still = dir.path / "still.exr";
  const RunResult a = runRender(plugins + "-q -threads 2 -o " + blurred + " " + dir.write("blur.json", streakScene(true)));
  ASSERT_EQ(a.exitCode, 0) << a.errors;
  const RunResult b = runRender(plugins + "-q -threads 2 -o " + still + " " + dir.write("still.json", streakScene(false)));
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  const double pixel = double(streakView) / streakWidth, w = streakHalfWidth, x0 = streakFrom, x1 = streakTo;
  const double viewHeight = pixel * streakHeight;
  // The mean red of each pixel column.
  const auto columns = [&](const Image& image) {
    std::vector<double> mean(streakWidth, 0.0);
    for (int x = 0; x < streakWidth; x++) {
      for (int y = 0; y < streakHeight; y++) mean[size_t(x)] += image.pixel(x, y)[0];
      mean[size_t(x)] /= streakHeight;
    }
    return mean;
  };
  const auto centre = [&](int x) { return (x + 0.5) * pixel - streakView / 2; };
  // Columns further than the pixel filter reaches (under 1.5 pixels wide) from
  // where the profile bends.
  const double margin = pixel;
  struct Case {
    const char* what;
    std::string image;
    double from, to;  // the profile's flat top
    double level;     // its height
  };
  const std::vector<Case> cases = {
      {"motion blur: the streak", blurred, x0 + w, x1 - w, 2 * w / (x1 - x0)},
      {"no motion blur: the strand at the frame's time", still, x0 - w, x0 + w, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image image = readImage(c.image);
    ASSERT_EQ(image.width, streakWidth);
    const std::vector<double> mean = columns(image);
    double area = 0, top = 0, outside = 0;
    int topColumns = 0;
    for (int x = 0; x < streakWidth; x++) {
      const double cx = centre(x);
      area += mean[size_t(x)] * pixel * viewHeight;
      if (cx > c.from + margin && cx < c.to - margin) {
        top += mean[size_t(x)];
        topColumns++;
      } else if (cx < c.from - 2 * w - margin || cx > c.to + 2 * w + margin) {
        outside = std::max(outside, mean[size_t(x)]);
      }
    }
    EXPECT_NEAR(area / (2 * w * viewHeight), 1.0, 0.02);
    ASSERT_GT(topColumns, 0);
    EXPECT_NEAR(top / topColumns / c.level, 1.0, 0.03);
    EXPECT_EQ(outside, 0.0);
  }
}

}  // namespace
