// The curve loop through tesk-render on 8 threads: a Zanbar map hands its
// amount out through curve_output, an identity Bézier curve takes it and the
// map reads it back through curve_input. The image equals the map's without
// the curve only when curve_output answers each thread's own evaluation (a
// value shared by the threads mixes neighbouring pixels' amounts in).
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace TUtils;

namespace {

// Builds the whole scene as JSON around two pasted strings. `map` must be a complete plug-in
// object named "map", because both the curve's input and the material's colour refer to "@map".
// `output` goes in unescaped, so it must already be valid inside JSON quotes. One sample without
// jitter keeps the two renders comparable pixel by pixel.
std::string scene(const std::string& map, const std::string& output) {
  return R"({"render": {"width": 48, "height": 48, "samples": 1, "jitter": false, "output": ")" + output +
         R"(", "camera": {"position": [0.5, 0.5, 2], "target": [0.5, 0.5, 0], "up": [0, 1, 0], "fov": 30}},
  "plugins": [
    {"type": "UVWGenObjectBBox", "name": "g", "params": {}},
    {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
     "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "TexBezierCurve", "name": "identity", "params": {"input_float": "@map::curve_output",
     "points": [0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0], "types": [0, 0]}},
    )" + map + R"(,
    {"type": "TestBSDFMtl", "name": "mtl", "params": {"bsdf": "light", "color": "@map"}},
    {"type": "Node", "name": "node", "params": {"geometry": "@quad", "material": "@mtl"}}]})";
}

// Renders each map twice, without and with the curve, and compares the images value by value. The
// ASSERT checks return from the test body, so a failure on the gradient also skips the wood.
TEST(ZanbarCurveLoop, EightThreadsThroughTheCurveGiveTheMapsOwnImage) {
  const struct {
    const char* label;
    std::string map;
  } maps[] = {
      {"gradient", R"({"type": "TexZanbarGrad", "name": "map", "params": {"uvwgen": "@g", "gradient_type": 1,
        "interpolation": 1, "positions": [0, 0.4, 1], "colors": [[1, 0, 0], [0, 1, 0.5], [0.1, 0.1, 1]]CURVE}})"},
      {"wood", R"({"type": "TexZanbarWood", "name": "map", "params": {"uvwgen": "@g", "wood_size": 0.05,
        "noise_color1": [0.4, 0.2, 0.05], "noise_color2": [1, 0.8, 0.5], "grain_str": 0CURVE}})"},
  };
  for (const auto& m : maps) {
    SCOPED_TRACE(m.label);
    TempFolder dir;
    std::string plain = m.map, looped = m.map;
    // CURVE stands just before the brace that closes `params`. Each map needs the marker: without
    // it `find` gives npos and `replace` throws std::out_of_range.
    plain.replace(plain.find("CURVE"), 5, "");
    // The leading comma continues the `params` object after its last entry.
    looped.replace(looped.find("CURVE"), 5, R"(, "use_curve_input": true, "curve_input": "@identity")");
    const std::string a = dir.write("plain.json", scene(plain, dir.file("plain.exr")));
    const std::string b = dir.write("looped.json", scene(looped, dir.file("looped.exr")));
    const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
    const RunResult ra = runRender(plugins + "-q -threads 8 " + a);
    ASSERT_EQ(ra.exitCode, 0) << ra.errors;
    const RunResult rb = runRender(plugins + "-q -threads 8 " + b);
    ASSERT_EQ(rb.exitCode, 0) << rb.errors;
    const Image pa = readImage(dir.file("plain.exr")), pb = readImage(dir.file("looped.exr"));
    // Checked before the loop, which indexes both images by the size of the first.
    ASSERT_EQ(pa.width, 48);
    ASSERT_EQ(pb.width, 48);
    float lo = 1e9f, hi = -1e9f, worst = 0;
    for (size_t i = 0; i < pa.rgba.size(); i++) {
      lo = std::min(lo, pa.rgba[i]);
      hi = std::max(hi, pa.rgba[i]);
      worst = std::max(worst, std::fabs(pa.rgba[i] - pb.rgba[i]));
    }
    EXPECT_LE(worst, 1e-5f);
    // In a flat image an amount taken from another pixel would go unnoticed, so the comparison
    // needs this spread to mean anything.
    EXPECT_GT(hi - lo, 0.3f) << "the map varies over the image";
  }
}

}  // namespace
