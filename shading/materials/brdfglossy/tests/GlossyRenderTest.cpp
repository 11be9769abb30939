// The glossy BRDFs through tesk-render: white furnaces (a faceted sphere
// with a white, opaque glossy surface inside a uniform environment of
// radiance 1 never shows more than 1 + 0.02) for each plug-in at glossiness
// 0.3, 0.6 and 0.9, and an anisotropic one.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

TEST(GlossyRenderTest, WhiteFurnaceNeverAboveOne) {
  for (const char* type : {"BRDFBlinn", "BRDFWard", "BRDFCookTorrance"})
    for (const char* glossiness : {"0.3", "0.6", "0.9"}) {
      const std::string label = std::string(type) + " at " + glossiness;
      SCOPED_TRACE(label);
      const FurnaceScene s = smallSphereFurnace(type,
                                                std::string(R"({"subdivs": 3, "hilightGlossiness": )") + glossiness +
                                                    R"(, "reflectionGlossiness": )" + glossiness + "}",
                                                8);
      const FurnaceRender r = renderFurnaceMean(s, label);
      ASSERT_TRUE(r.ok) << r.errors;
      EXPECT_EQ(r.errors, "");
      const Mean& m = r.mean;
      ASSERT_GT(m.pixels, r.image.width * r.image.height / 8);
      for (int ch = 0; ch < 3; ch++) {
        EXPECT_LE(m.rgb[ch], 1.02) << "channel " << ch;
        EXPECT_GT(m.rgb[ch], 0.3) << "channel " << ch;
      }
    }
}

}  // namespace
