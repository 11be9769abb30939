// BRDFLayered through tesk-render: white furnaces (a faceted sphere inside a
// uniform environment of radiance 1) of a mirror coat behind a weight
// texture over a diffuse base and of additive diffuse layers, each equal to
// the analytic sum of its layers' albedos behind their weights within 1%
// and never above 1 + 0.01.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

TEST(BRDFLayeredRenderTest, WhiteFurnace) {
  // The weight textures (a list as long as the layers'), and the layers' BRDFs.
  auto plugins = [](float coat, float base, float second) {
    auto c = [](float v) {
      const std::string s = std::to_string(v);
      return "[" + s + ", " + s + ", " + s + "]";
    };
    return R"({"type": "TestCommonTexture", "name": "half", "params": {"raw_color": [0.5, 0.5, 0.5]}},
      {"type": "TestCommonTexture", "name": "full", "params": {"raw_color": [1, 1, 1]}},
      {"type": "BRDFBlinn", "name": "coat", "params": {"color": )" + c(coat) +
           R"(, "reflectionGlossiness": 1, "hilightGlossiness": 1}},
      {"type": "BRDFDiffuse", "name": "base", "params": {"color": )" + c(base) + R"(}},
      {"type": "BRDFDiffuse", "name": "second", "params": {"color": )" + c(second) + R"(}})";
  };
  struct Case {
    const char* label;
    std::string extra;
    const char* params;
    double expected;  // the layers' albedos behind their weights
  };
  const Case cases[] = {
      {"a white mirror coat at weight 0.5 over white diffuse", plugins(1, 1, 1),
       R"({"brdfs": ["@coat", "@base"], "weights": ["@half", "@full"]})", 0.5 * 1 + 0.5 * 1},
      {"a 0.6 mirror coat at weight 0.5 over 0.8 diffuse", plugins(0.6f, 0.8f, 1),
       R"({"brdfs": ["@coat", "@base"], "weights": ["@half", "@full"]})", 0.5 * 0.6 + 0.5 * 0.8},
      {"additive: two white diffuse layers at 0.5", plugins(1, 1, 1),
       R"({"brdfs": ["@base", "@second"], "weights": ["@half", "@half"], "additive_mode": true})", 0.5 + 0.5},
      {"additive: 0.6 and 0.4 diffuse layers at 0.5", plugins(1, 0.6f, 0.4f),
       R"({"brdfs": ["@base", "@second"], "weights": ["@half", "@half"], "additive_mode": true})", 0.5 * 0.6 + 0.5 * 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FurnaceScene s = closeSphereFurnace("BRDFLayered", c.params, 32);
    s.extraPlugins = c.extra;
    const FurnaceRender r = renderFurnaceMean(s, c.label);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    const Mean& m = r.mean;
    std::printf("   (expected %.4f)\n", c.expected);
    ASSERT_GT(m.pixels, r.image.width * r.image.height / 4);
    for (int ch = 0; ch < 3; ch++) {
      EXPECT_LE(m.rgb[ch], 1.01) << "channel " << ch;
      EXPECT_NEAR(m.rgb[ch], c.expected, 0.01 * c.expected) << "channel " << ch;
    }
  }
}

}  // namespace
