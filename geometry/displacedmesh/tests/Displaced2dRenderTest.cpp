// 2D displacement through tesk-render: a unit plane with uv = xy displaced
// by closed-form textures matches, pixel by pixel, a GeomStaticMesh of the
// sampled height field's explicit triangles, on both ray servers; bad
// settings warn by name and the render goes on.
#include "geometry/displacedmesh/DisplacementMap2d.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace TUtils;

namespace {

constexpr int pixels2d = 24;

// One quad over [0, 1]^2 at z = 0 with uv = (x, y), normal +z.
const char* unitQuadObj = "vn 0 0 1\nv 0 0 0\nvt 0 0\nv 1 0 0\nvt 1 0\nv 1 1 0\nvt 1 1\nv 0 1 0\nvt 0 1\n"
                          "f 1/1/1 2/2/1 3/3/1 4/4/1\n";

// The map's height field over the unit square as explicit triangles: sample
// (i, j) at (i/N, j/N) with height amount * T + shift (indices wrapped), the
// lower and upper triangle of each cell.
// `tiles` 3 covers [-1, 2]^2.
std::string sampledFieldMesh(int N, float amount, float shift, const std::function<float(float, float)>& T,
                             int tiles = 1) {
  std::string vertices, faces;
  const int first = tiles == 1 ? 0 : -N, n = tiles * N;
  const auto wrapped = [N](int i) { return float(((i % N) + N) % N) / float(N); };
  for (int j = first; j <= first + n; j++)
    for (int i = first; i <= first + n; i++) {
      const float h = amount * T(wrapped(i), wrapped(j)) + shift;
      char v[96];
      std::snprintf(v, sizeof v, "%s[%.9g, %.9g, %.9g]", vertices.empty() ? "" : ", ", double(i) / N, double(j) / N,
                    double(h));
      vertices += v;
    }
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, d = a + n + 1, c = d + 1;
      for (int k : {a, b, d, c, d, b}) faces += (faces.empty() ? "" : ", ") + std::to_string(k);
    }
  return R"({"type": "GeomStaticMesh", "name": "shown", "params": {"vertices": [)" + vertices + R"(], "faces": [)" +
         faces + "]}}";
}

// The same over [-1, 2]^2: its footprint repeats the map over nine tiles.
const char* wideQuadObj = "vn 0 0 1\nv -1 -1 0\nvt -1 -1\nv 2 -1 0\nvt 2 -1\nv 2 2 0\nvt 2 2\nv -1 2 0\nvt -1 2\n"
                          "f 1/1/1 2/2/1 3/3/1 4/4/1\n";

std::string view2d(const std::string& plugins, const std::string& node = "", const std::string& fov = "24") {
  return R"({"render": {"width": )" + std::to_string(pixels2d) + R"(, "height": )" + std::to_string(pixels2d) +
         R"(, "samples": 1, "seed": 1, "output": "unused.exr",
    "camera": {"position": [0.4537, 0.5519, 2], "target": [0.4537, 0.5519, 0], "up": [0, 1, 0], "fov": )" + fov + R"(}},
    "plugins": [)" + plugins + R"(, {"type": "Node", "name": "n", "params": {"geometry": "@shown")" + node + "}}]}";
}

RunResult render2d(TempFolder& dir, const std::string& name, const std::string& scene, const std::string& extra,
                   Image& depth) {
  const std::string path = dir.write(name + ".json", scene);
  const RunResult r = runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" " +
                                extra + " -o " + dir.file(name + ".exr") + " -depth " + dir.file(name + "-d.exr") +
                                " " + path);
  if (r.exitCode == 0) depth = readImage(dir.file(name + "-d.exr"));
  return r;
}

// A flat square over [lo, hi]^2 at height z, named "shown".
std::string flatSquare(double lo, double hi, double z) {
  char text[320];
  std::snprintf(text, sizeof text,
                R"({"type": "GeomStaticMesh", "name": "shown", "params": {"vertices": [[%g, %g, %g], [%g, %g, %g],
                [%g, %g, %g], [%g, %g, %g]], "faces": [0, 1, 2, 0, 2, 3]}})",
                lo, lo, z, hi, lo, z, hi, hi, z, lo, hi, z);
  return text;
}

// Every pixel covered, at the reference's depth within `relative`.
void expectSameDepths(const Image& shown, const Image& expected, double relative) {
  ASSERT_EQ(shown.width, pixels2d);
  for (int y = 0; y < pixels2d; y++)
    for (int x = 0; x < pixels2d; x++) {
      ASSERT_GT(shown.pixel(x, y)[3], 0) << x << "," << y;
      const double e = expected.pixel(x, y)[0];
      ASSERT_NEAR(shown.pixel(x, y)[0], e, relative * e) << x << "," << y;
    }
}

float cone(float u, float v) { return 1 - std::min(1.0f, 2 * std::hypot(u - 0.5f, v - 0.5f)); }
float ramp(float u, float) { return u; }

TEST(Displaced2dRender, PlaneMatchesTheSampledHeightField) {
  TempFolder dir;
  dir.write("quad.obj", unitQuadObj);
  dir.write("wide.obj", wideQuadObj);
  struct Case {
    const char* label;
    const char* server;
    int shape;
    float (*T)(float, float);
    float amount, shift;
    int resolution;
    const char* extra;
    int tiles = 1;
  } cases[] = {
      {"cone, default server", "-rayserver default -threads 2", 3, cone, 0.2f, 0.0f, 17, ""},
      {"cone, embree, precision 1", "-rayserver embree -threads 2", 3, cone, 0.2f, 0.0f, 17,
       R"(, "precision": 1)"},
      {"cone with shift and tight bounds, 8 threads", "-rayserver embree -threads 8", 3, cone, 0.15f, 0.05f, 33,
       R"(, "tight_bounds": 1)"},
      {"ramp, colour texture", "-rayserver default -threads 2", 1, ramp, 0.3f, 0.0f, 9,
       R"(, "displacement_tex_color": "@tex")"},
      // uv over [-1, 2]: the footprint walks nine tiles of the repeated map.
      {"cone over nine tiles", "-rayserver default -threads 2", 3, cone, 0.2f, 0.0f, 9, "", 3},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "p" + std::to_string(k++);
    char params[256];
    std::snprintf(params, sizeof params,
                  R"("mesh": "@base", "displace_2d": true, "map_channel": 1, "resolution": %d,
                     "displacement_amount": %.9g, "displacement_shift": %.9g)",
                  c.resolution, double(c.amount), double(c.shift));
    const std::string texture = std::string(c.extra).find("tex_color") == std::string::npos
                                    ? R"(, "displacement_tex_float": "@tex")"
                                    : "";
    const std::string displaced =
        std::string(R"({"type": "GeomStaticMesh", "name": "base", "obj": ")") +
        (c.tiles == 1 ? "quad" : "wide") + R"(.obj"},
        {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": )" +
        std::to_string(c.shape) + R"(, "channel": 7}},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {)" + params + texture + c.extra + "}}";
    Image shown, expected;
    const std::string fov = c.tiles == 1 ? "24" : "70";
    const RunResult a = render2d(dir, name, view2d(displaced, "", fov), c.server, shown);
    ASSERT_EQ(a.exitCode, 0) << a.errors;
    EXPECT_EQ(a.errors.find("arning"), std::string::npos) << a.errors;
    const RunResult b =
        render2d(dir, name + "ref", view2d(sampledFieldMesh(c.resolution - 1, c.amount, c.shift, c.T, c.tiles), "", fov), c.server,
                 expected);
    ASSERT_EQ(b.exitCode, 0) << b.errors;
    ASSERT_EQ(shown.width, pixels2d);
    double worst = 0;
    for (int y = 0; y < pixels2d; y++)
      for (int x = 0; x < pixels2d; x++) {
        ASSERT_GT(expected.pixel(x, y)[3], 0) << x << "," << y;
        ASSERT_GT(shown.pixel(x, y)[3], 0) << x << "," << y;
        const double e = expected.pixel(x, y)[0];
        worst = std::max(worst, std::fabs(e - shown.pixel(x, y)[0]) / e);
      }
    EXPECT_LT(worst, 1e-5) << "largest relative depth difference";
    if (std::string(c.server).find("threads 8") == std::string::npos) continue;
    // One render thread gives the same picture, bit for bit.
    Image single;
    const RunResult one = render2d(dir, name + "one", view2d(displaced), "-rayserver embree -threads 1", single);
    ASSERT_EQ(one.exitCode, 0) << one.errors;
    for (int y = 0; y < pixels2d; y++)
      for (int x = 0; x < pixels2d; x++) ASSERT_EQ(single.pixel(x, y)[0], shown.pixel(x, y)[0]) << x << "," << y;
  }
}

// A plane over [-1, 2]^2, whose uv run over nine tiles of the map, sliding
// along itself over three motion samples (two moving 2D primitives): the
// repeated ramp stays where the map puts it, at every ray time.
TEST(Displaced2dRender, MovingPlaneOverRepeatedTilesKeepsItsField) {
  TempFolder dir;
  dir.write("wide.obj", wideQuadObj);
  const std::string moving =
      R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true, "geom_samples": 3}},
      {"type": "GeomStaticMesh", "name": "base", "obj": "wide.obj"},
      {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 0, "scale": 0.5}},
      {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displace_2d": true,
       "displacement_tex_float": "@tex", "displacement_amount": 0.3, "resolution": 9, "map_channel": 1}})";
  const std::string node = R"(, "transform": {"keys": [[0, {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
       "offset": [0, 0, 0]}], [1, {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0.3, 0, 0]}]]})";
  Image shown;
  const RunResult r = render2d(dir, "moving", view2d(moving, node), "-rayserver default -threads 2", shown);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.errors.find("arning"), std::string::npos) << r.errors;
  Image expected;
  const RunResult b =
      render2d(dir, "movingref", view2d(flatSquare(-1, 2, 0.15)), "-rayserver default -threads 2", expected);
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  expectSameDepths(shown, expected, 1e-5);
}

// With filter_texture the samples carry the texture-space footprint
// (filter_blur, 0) and (0, filter_blur): a texture showing its footprint
// (fu, fv, 0) as colour samples as (fu + fv) / 3 everywhere, a flat plane at
// amount * 2 * blur / 3. Without it the same texture shows its uvw, a ramp.
TEST(Displaced2dRender, FilteredSamplingCarriesTheFootprint) {
  TempFolder dir;
  dir.write("quad.obj", unitQuadObj);
  const auto scene = [](const char* filter) {
    return view2d(std::string(R"({"type": "GeomStaticMesh", "name": "base", "obj": "quad.obj"},
      {"type": "UVWGenChannel", "name": "uvw", "params": {"uvw_channel": 1}},
      {"type": "TestMappedTexture", "name": "tex", "params": {"uvwgen": "@uvw", "show_footprint": true}},
      {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displace_2d": true,
       "map_channel": 1, "resolution": 9, "displacement_tex_color": "@tex", "displacement_amount": 300, )") +
                  filter + "}}");
  };
  Image on, off, flat;
  const RunResult a = render2d(dir, "on", scene(R"("filter_texture": true, "filter_blur": 0.001)"), "", on);
  ASSERT_EQ(a.exitCode, 0) << a.errors;
  const RunResult b = render2d(dir, "off", scene(R"("filter_texture": false, "filter_blur": 0.001)"), "", off);
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  const RunResult c = render2d(dir, "flat", view2d(flatSquare(0, 1, 0.2)), "", flat);
  ASSERT_EQ(c.exitCode, 0) << c.errors;
  expectSameDepths(on, flat, 1e-4);
  int differing = 0;
  for (int y = 0; y < pixels2d; y++)
    for (int x = 0; x < pixels2d; x++)
      differing += std::fabs(off.pixel(x, y)[0] - flat.pixel(x, y)[0]) > 0.01 * flat.pixel(x, y)[0];
  EXPECT_GT(differing, pixels2d * pixels2d / 2);
}

// A colour texture samples as the mean of its channels, (0.2 + 0.4 + 0.9)
// / 3 = 0.5, and wins over the float texture (a cone) set beside it.
TEST(Displaced2dRender, ColourTextureSamplesAsItsMeanAndWins) {
  TempFolder dir;
  dir.write("quad.obj", unitQuadObj);
  Image shown, flat;
  const RunResult a = render2d(dir, "colour", view2d(R"({"type": "GeomStaticMesh", "name": "base", "obj": "quad.obj"},
      {"type": "TestCommonTexture", "name": "colour", "params": {"raw_color": [0.2, 0.4, 0.9]}},
      {"type": "TestUVWShapeTexture", "name": "cone", "params": {"shape": 3}},
      {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displace_2d": true,
       "map_channel": 1, "resolution": 9, "displacement_tex_color": "@colour", "displacement_tex_float": "@cone",
       "displacement_amount": 0.2}})"),
                               "", shown);
  ASSERT_EQ(a.exitCode, 0) << a.errors;
  const RunResult b = render2d(dir, "flat", view2d(flatSquare(0, 1, 0.1)), "", flat);
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  expectSameDepths(shown, flat, 1e-5);
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Out-of-range resolution and precision warn once by name and are clamped;
// a map channel missing from the mesh turns to the mesh's first one.
TEST(Displaced2dRender, BadSettingsWarnByNameAndTheRenderGoesOn) {
  TempFolder dir;
  dir.write("quad.obj", unitQuadObj);
  struct Case {
    const char* label;
    const char* params;
    std::vector<std::string> warnings;
  } cases[] = {
      {"resolution 1", R"("resolution": 1, "map_channel": 1)", {"shown: resolution 1 is taken as 2"}},
      {"precision 0", R"("precision": 0, "map_channel": 1)", {"shown: precision 0 is taken as 1"}},
      {"missing channel", R"("map_channel": 4)",
       {"map_channel with index 4 for vector/2d displacement, specified in plug-in \"shown\"",
        "Using map channel with index 1 instead !"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image depth;
    const RunResult r = render2d(
        dir, "w" + std::to_string(k++),
        view2d(std::string(R"({"type": "GeomStaticMesh", "name": "base", "obj": "quad.obj"},
        {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 3}},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displace_2d": true,
         "displacement_tex_float": "@tex", "displacement_amount": 0.1, )") +
               c.params + "}}"),
        "-threads 2", depth);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    for (const std::string& w : c.warnings) EXPECT_EQ(countOf(r.errors, w), 1) << w << "\n" << r.errors;
    EXPECT_GT(depth.pixel(pixels2d / 2, pixels2d / 2)[3], 0);
  }
}

// A resolution whose map would not fit the machine (10000 takes 6.8 GB,
// 40000 beyond the 16-bit bound) is taken as 4097, the largest whose map and
// tree fit maxBytes: the render finishes with the warning naming the value
// used, and tesk-render's peak memory is that map's, not more.
TEST(Displaced2dRender, AResolutionPastTheMemoryBoundIsTakenAsTheLargestThatFits) {
  TempFolder dir;
  dir.write("quad.obj", unitQuadObj);
  const long long mb = (long long)(DisplacementMap2d::maxBytes >> 20);
  for (int resolution : {40000, 10000}) {
    SCOPED_TRACE(resolution);
    Image depth;
    const RunResult r = render2d(
        dir, "big" + std::to_string(resolution),
        view2d(R"({"type": "GeomStaticMesh", "name": "base", "obj": "quad.obj"},
        {"type": "TestUVWShapeTexture", "name": "tex", "params": {"shape": 3}},
        {"type": "GeomDisplacedMesh", "name": "shown", "params": {"mesh": "@base", "displace_2d": true,
         "displacement_tex_float": "@tex", "displacement_amount": 0.1, "map_channel": 1, "resolution": )" +
               std::to_string(resolution) + "}}"),
        "-threads 4", depth);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const std::string warning = "shown: resolution " + std::to_string(resolution) + " is taken as 4097, the largest " +
                                "whose map fits " + std::to_string(mb) + " MB";
    EXPECT_EQ(countOf(r.errors, warning), 1) << r.errors;
    EXPECT_GT(depth.pixel(pixels2d / 2, pixels2d / 2)[3], 0);
  }
  // The largest of the renders (kilobytes): the bounded map is built, and it
  // is what the renders' memory is, beside the sanitizers' share.
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  const double peak = double(usage.ru_maxrss) * 1024.0, map = double(DisplacementMap2d::maxBytes);
  EXPECT_GT(peak, 0.9 * map);
  EXPECT_LT(peak, 1.25 * map + 768.0 * (1 << 20));
}

}  // namespace
