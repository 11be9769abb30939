// The built library: its descriptor and the order it lists its classes in,
// and both BRDFs on explicit hair through tesk-render: a white furnace of a
// wide strand seen from above against the BSDF's brute-force reflectance.
#include "framework/base/PluginDesc.h"
#include "framework/base/TeskPlugin.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/LoadedLibrary.h"
#include "shading/materials/brdfhair/MayaHairBSDF.h"
#include "shading/materials/brdfhair/tests/HairBRDFTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

TEST(BRDFHairLibrary, DescriptorListsTheNewestClassFirst) {
  LoadedLibrary lib(TESK_PLUGIN_DIR "/tesk_BRDFHair.so");
  ASSERT_TRUE(lib.ok());
  PluginLibDesc* desc = lib.libDesc();
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->getName(), "BRDFHair");
  EXPECT_STREQ(desc->getDescription(), "BRDF for shading hair, designed to be used with Maya hair.");
  EXPECT_EQ(desc->enumPluginDescs(nullptr), 3);
  struct Seen : EnumPluginDescCallback {
    std::vector<PluginDesc*> descs;
    int answer = 1;
    int onDesc(PluginDesc* d) override {
      descs.push_back(d);
      return answer;
    }
  } all, stop;
  stop.answer = 0;
  EXPECT_EQ(desc->enumPluginDescs(&all), 3);
  EXPECT_EQ(desc->enumPluginDescs(&stop), 1);
  ASSERT_EQ(all.descs.size(), 3u);
  struct Expected {
    const char* name;
    int id;
  };
  const Expected expected[] = {{"BRDFHair3", 2011090401}, {"BRDFHair2", 2011060301}, {"BRDFHair", 2010021201}};
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(expected[i].name);
    auto* d = static_cast<TeskPluginDesc*>(all.descs[i]);
    EXPECT_STREQ(d->getName(), expected[i].name);
    EXPECT_EQ(d->getPluginID(), expected[i].id);
    EXPECT_TRUE(d->supportsInterface(EXT_BSDF));
    EXPECT_TRUE(d->supportsInterface(EXT_TESK_PLUGIN));
    EXPECT_FALSE(d->supportsInterface(EXT_MATERIAL));
  }
}

// One strand along x, a ribbon 2 w = 6 wide, across a 1 x 1 view from above
// (its normal faces the camera, N = V = +y, on its axis), in a white
// environment.
constexpr int furnaceSize = 24;
constexpr float ribbonHalfWidth = 3;

std::string furnaceScene(const std::string& brdf) {
  std::ostringstream s;
  s << R"({"render": {"width": )" << furnaceSize << R"(, "height": )" << furnaceSize
    << R"(, "samples": 64, "seed": 1, "jitter": true},
  "plugins": [
    {"type": "RenderView", "name": "view", "params": {"orthographic": true, "orthographicWidth": 1,
      "transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}},
    {"type": ")" << brdf << R"(,
    {"type": "GeomMayaHair", "name": "ribbon", "params": {"num_hair_vertices": [2],
      "hair_vertices": [[-2, 0, 0], [2, 0, 0]], "widths": [)"
    << ribbonHalfWidth << ", " << ribbonHalfWidth << R"(]}},
    {"type": "Node", "name": "ribbonNode", "params": {"geometry": "@ribbon", "material": "@hairBRDF"}}
  ]})";
  return s.str();
}

// A white strand (the hair's colours default to white) lit by a white
// environment: near its axis a pixel is what the strand reflects, the BSDF's
// reflectance integrated by brute force for V = +y (BRDFHair2 weighs the
// light after what passes to the layers below, (t + 1) / 2 = 0.5 from the
// front, BRDFHair before it), with the shading normal of a round hair, which
// turns by asin(z / w) across the ribbon, and the light from above the
// ribbon's plane; nothing behind the opaque strand shows (the camera ray
// sees its transparency, 0). Lambert's diffuse on the same strand shows the
// road itself loses nothing there.
TEST(BRDFHairRender, WhiteFurnaceOfAStrandIsItsReflectance) {
  MayaHairBSDF flat, cone;
  flat.diffuse = cone.diffuse = cone.specular = Color(1.0f);
  cone.specularPower = 8;
  MayaHairBSDF2 lobes = whiteFibre();
  struct Case {
    const char* what;
    std::string brdf;
    double expected;
  };
  // The reflectance over the rows the test reads.
  const auto nearAxis = [](auto bsdf, double scale) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < furnaceSize; y++) {
      const double z = (y + 0.5) / furnaceSize - 0.5;
      if (std::fabs(z) > 0.2) continue;
      const double tilt = std::asin(z / ribbonHalfWidth);
      sum += reflectance(bsdf, Vector(0, 0, 1), evalFlagDiffuse | evalFlagSpecular, 64, tilt);
      n++;
    }
    return scale * sum / n;
  };
  const Case cases[] = {
      {"Lambert", R"(BRDFDiffuse", "name": "hairBRDF", "params": {}})", 1.0},
      {"BRDFHair, black: nothing shows through",
       R"(BRDFHair", "name": "hairBRDF", "params": {"diffuse_color_tex": [0, 0, 0, 1]}})", 0},
      {"BRDFHair, diffuse", R"(BRDFHair", "name": "hairBRDF", "params": {}})", nearAxis(flat, 1)},
      {"BRDFHair, diffuse and cone",
       R"(BRDFHair", "name": "hairBRDF", "params": {"specular_color_tex": [1, 1, 1, 1], "specular_power": 8}})",
       nearAxis(cone, 1)},
      {"BRDFHair2, no absorption", R"(BRDFHair2", "name": "hairBRDF", "params": {"absorption": [0, 0, 0, 1]}})",
       nearAxis(lobes, 0.5)},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir.path / "furnace.exr";
    const RunResult r = runRender("-q -threads 2 -o " + out + " " + dir.write("furnace.json", furnaceScene(c.brdf)));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image image = readImage(out);
    ASSERT_EQ(image.width, furnaceSize);
    // The rows within 0.2 of the axis: the normal turns by at most 4 degrees.
    double sum = 0;
    int n = 0;
    for (int y = 0; y < furnaceSize; y++) {
      if (std::fabs((y + 0.5) / furnaceSize - 0.5) > 0.2) continue;
      for (int x = 0; x < furnaceSize; x++) {
        sum += image.pixel(x, y)[0];
        n++;
      }
    }
    // Within 3%: the noise of 15,000 light samples, and the pixels' spread across the rows.
    EXPECT_NEAR(sum / n, c.expected, 0.03 * std::max(1.0, c.expected));
  }
}

// A bundle of white strands (every colour white, overall 1) crossing one
// another in a white environment: nothing a pixel shows may exceed what
// arrives, whatever the strands pass on to each other, and the light the
// light samples leave to the BSDF's own sampling comes back through its
// sampled continuation. The white lobes share out all a camera ray's strand
// receives (their colours scale to a sum of 1, and to 0.9 along GI rays),
// so the bundle reads between 0.9 (every light having come through one GI
// bounce) and 1; the mean over the bundle's pixels lies within a per cent
// of that.
TEST(BRDFHairRender, WhiteFurnaceOfABundleReadsWhatTheLobesGive) {
  std::ostringstream hair;
  constexpr int strands = 7;
  hair << R"({"type": "GeomMayaHair", "name": "ribbon", "params": {"num_hair_vertices": [)";
  for (int i = 0; i < strands; i++) hair << (i ? ", " : "") << 2;
  hair << R"(], "hair_vertices": [)";
  for (int i = 0; i < strands; i++) {
    // Strands at depths 0 .. -0.6, tilted in turn, 0.06 apart across the view.
    const double z = -0.18 + 0.06 * i, y = -0.1 * i, tilt = (i % 2 ? 0.15 : -0.15);
    hair << (i ? ", " : "") << "[-2, " << y << ", " << z - tilt << "], [2, " << y << ", " << z + tilt << "]";
  }
  hair << R"(], "widths": [)";
  for (int i = 0; i < 2 * strands; i++) hair << (i ? ", " : "") << 0.05;
  hair << "]}}";
  const std::string white = "[1, 1, 1, 1]";
  std::string scene = furnaceScene(R"(BRDFHair3", "name": "hairBRDF", "params": {"overall_color": )" + white +
                                   R"(, "diffuse_color": )" + white + R"(, "primary_specular": )" + white +
                                   R"(, "transmission": )" + white +
                                   R"(, "primary_glossiness": 0.8, "secondary_glossiness": 0.5,
      "transmission_glossiness_length": 0.8, "transmission_glossiness_width": 0.8}})");
  // In place of the furnace's one wide ribbon.
  const size_t at = scene.find(R"({"type": "GeomMayaHair")"), end = scene.find("]}}", at) + 3;
  scene.replace(at, end - at, hair.str());
  TempFolder dir;
  const std::string out = dir.path / "bundle.exr";
  const RunResult r = runRender("-q -threads 2 -o " + out + " " + dir.write("bundle.json", scene));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(out);
  ASSERT_EQ(image.width, furnaceSize);
  // The columns between the strands' ends, the rows the bundle covers.
  double sum = 0;
  int n = 0;
  for (int y = 0; y < furnaceSize; y++) {
    const double z = 0.5 - (y + 0.5) / furnaceSize;
    if (std::fabs(z) > 0.2) continue;
    for (int x = 0; x < furnaceSize; x++) {
      sum += image.pixel(x, y)[0];
      n++;
    }
  }
  const double mean = sum / n;
  std::printf("  bundle furnace: %.4f\n", mean);
  EXPECT_LE(mean, 1.01);
  EXPECT_GE(mean, 0.89);
}

}  // namespace
