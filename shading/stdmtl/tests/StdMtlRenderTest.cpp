// The standard material through tesk-render: scenes that use BRDFTeskMtl,
// a white furnace (a convex object in a uniform environment of radiance 1
// sees only the environment, so a diffuse layer of albedo a shows a), and the
// messages a user gets for values the material cannot use.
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
    double expected;
  };
  // The default diffuse colour is grey 0.5; every lobe family shades the
  // diffuse layer alike.
  const Case cases[] = {
      {"defaults (Blinn)", "{}", 0.5},
      {"Phong", R"({"brdf_type": 0})", 0.5},
      {"Ward", R"({"brdf_type": 2})", 0.5},
      {"TheTesk", R"({"brdf_type": 3})", 0.5},
      {"single-sided", R"({"option_double_sided": false})", 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MtlTempFolder dir;
    Image image, depth;
    std::string errors;
    ASSERT_TRUE(renderFurnace(dir, "furnace", stdmtlFurnace(c.params), image, depth, errors)) << errors;
    EXPECT_EQ(errors, "");
    const Mean m = objectMean(image, depth);
    ASSERT_GT(m.pixels, 100);
    for (double v : m.rgb) EXPECT_NEAR(v, c.expected, 0.01 * c.expected);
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
