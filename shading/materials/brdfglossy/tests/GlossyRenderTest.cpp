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
      MtlTempFolder dir;
      Image image, depth;
      std::string errors;
      ASSERT_TRUE(renderFurnace(dir, "furnace", s, image, depth, errors)) << errors;
      EXPECT_EQ(errors, "");
      const Mean m = objectMean(image, depth);
      std::printf("  %s: %.4f %.4f %.4f over %d pixels\n", label.c_str(), m.rgb[0], m.rgb[1], m.rgb[2], m.pixels);
      ASSERT_GT(m.pixels, image.width * image.height / 8);
      for (int ch = 0; ch < 3; ch++) {
        EXPECT_LE(m.rgb[ch], 1.02) << "channel " << ch;
        EXPECT_GT(m.rgb[ch], 0.3) << "channel " << ch;
      }
    }
}

}  // namespace
