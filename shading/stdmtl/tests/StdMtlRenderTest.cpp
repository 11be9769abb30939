// The standard material through tesk-render: scenes that use BRDFTeskMtl,
// a white furnace (a convex object in a uniform environment of radiance 1
// sees only the environment, so a diffuse layer of albedo a shows a), and the
// messages a user gets for values the material cannot use.
#include "framework/base/Vector.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace TUtils;

namespace {

FurnaceScene stdmtlFurnace(const std::string& params, int samples = 64) {
  FurnaceScene s;
  s.materialType = "BRDFTeskMtl";
  s.mtlParams = params;
  s.meshParams = facetedSphereParams(16, 32);
  s.samples = samples;
  s.position[2] = 3.2f;
  s.fov = 40;
  return s;
}

TEST(StdMtlRenderTest, DiffuseFurnaceShowsTheAlbedo) {
  struct Case {
    const char* label;
    const char* params;
    Color expected;
  };
  // The default diffuse colour is grey 0.5; every lobe family shades the
  // diffuse layer alike; a plain value is a constant texture.
  const Case cases[] = {
      {"defaults (Blinn)", "{}", Color(0.5f)},
      {"Phong", R"({"brdf_type": 0})", Color(0.5f)},
      {"Ward", R"({"brdf_type": 2})", Color(0.5f)},
      {"TheTesk", R"({"brdf_type": 3})", Color(0.5f)},
      {"single-sided", R"({"option_double_sided": false})", Color(0.5f)},
      {"plain white diffuse", R"({"diffuse": [1, 1, 1]})", Color(1.0f)},
      {"plain coloured diffuse", R"({"diffuse": [0.2, 0.5, 0.8]})", Color(0.2f, 0.5f, 0.8f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MtlTempFolder dir;
    Image image, depth;
    std::string errors;
    // 512 samples: the mean of 292 pixels scatters by about 0.3% from seed to
    // seed, a third of the bound (at 64 samples it scatters by the bound itself).
    ASSERT_TRUE(renderFurnace(dir, "furnace", stdmtlFurnace(c.params, 512), image, depth, errors)) << errors;
    EXPECT_EQ(errors, "");
    const Mean m = objectMean(image, depth);
    ASSERT_GT(m.pixels, 100);
    const float e[3] = {c.expected.r, c.expected.g, c.expected.b};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(m.rgb[k], e[k], 0.01 * e[k]) << "channel " << k;
    std::printf("  %s: %.4f %.4f %.4f over %d pixels\n", c.label, m.rgb[0], m.rgb[1], m.rgb[2], m.pixels);
  }
}

TEST(StdMtlRenderTest, UnusableValuesAreNamed) {
  struct Case {
    const char* label;
    const char* params;
    bool renders;
    const char* named[3];
  };
  const Case cases[] = {
      {"a text for an integer: the file, plug-in and parameter", R"({"brdf_type": "blinn"})", false,
       {"furnace.json", "mtl", "brdf_type"}},
      {"brdf_type 5: a warning naming the material", R"({"brdf_type": 5})", true, {"[BRDFTeskMtl]", "mtl", "brdf_type 5"}},
      {"anisotropy_axis 7", R"({"anisotropy_axis": 7})", true, {"[BRDFTeskMtl]", "mtl", "anisotropy_axis 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MtlTempFolder dir;
    Image image, depth;
    std::string errors;
    EXPECT_EQ(renderFurnace(dir, "furnace", stdmtlFurnace(c.params, 1), image, depth, errors), c.renders) << errors;
    for (const char* text : c.named) EXPECT_NE(errors.find(text), std::string::npos) << text << " in: " << errors;
  }
}

}  // namespace
