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
  return closeSphereFurnace("BRDFTeskMtl", params, samples);
}

TEST(StdMtlRenderTest, DiffuseFurnaceShowsTheAlbedo) {
  struct Case {
    const char* label;
    const char* params;
    Color expected;
    double tol = 0.01;  // relative
    bool lightMIS = true;
  };
  // The default diffuse colour is grey 0.5; every lobe family shades the
  // diffuse layer alike; a plain value is a constant texture. A rough layer
  // (x^(1 - r) (2 - r) / 2 of the light's cosine x) integrates to its colour
  // too: the core's cosine-distributed diffuse rays are weighed by it.
  const Case cases[] = {
      {"defaults (Blinn)", "{}", Color(0.5f)},
      {"Phong", R"({"brdf_type": 0})", Color(0.5f)},
      {"Ward", R"({"brdf_type": 2})", Color(0.5f)},
      {"TheTesk", R"({"brdf_type": 3})", Color(0.5f)},
      {"single-sided", R"({"option_double_sided": false})", Color(0.5f)},
      {"plain white diffuse", R"({"diffuse": [1, 1, 1]})", Color(1.0f)},
      {"plain coloured diffuse", R"({"diffuse": [0.2, 0.5, 0.8]})", Color(0.2f, 0.5f, 0.8f)},
      {"white diffuse of roughness 0.5", R"({"diffuse": [1, 1, 1], "roughness": 0.5})", Color(1.0f), 0.02},
      {"white diffuse of roughness 1", R"({"diffuse": [1, 1, 1], "roughness": 1})", Color(1.0f), 0.02},
      // Without multiple importance the light samples take all the light and the diffuse rays none of it.
      {"multiple importance off", R"({"diffuse": [1, 1, 1]})", Color(1.0f), 0.01, false},
      {"multiple importance off, roughness 1", R"({"diffuse": [1, 1, 1], "roughness": 1})", Color(1.0f), 0.02, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MtlTempFolder dir;
    Image image, depth;
    std::string errors;
    // 512 samples: the mean of 292 pixels scatters by about 0.3% from seed to
    // seed, a third of the bound (at 64 samples it scatters by the bound itself).
    FurnaceScene scene = stdmtlFurnace(c.params, 512);
    scene.lightMIS = c.lightMIS;
    ASSERT_TRUE(renderFurnace(dir, "furnace", scene, image, depth, errors)) << errors;
    EXPECT_EQ(errors, "");
    const Mean m = objectMean(image, depth);
    ASSERT_GT(m.pixels, 100);
    const float e[3] = {c.expected.r, c.expected.g, c.expected.b};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(m.rgb[k], e[k], c.tol * e[k]) << "channel " << k;
    std::printf("  %s: %.4f %.4f %.4f over %d pixels\n", c.label, m.rgb[0], m.rgb[1], m.rgb[2], m.pixels);
  }
}

TEST(StdMtlRenderTest, SpecularFurnace) {
  // A mirror, a coloured metal and a Fresnel glass ball see nothing but the
  // environment, through as many bounces as they take: a white mirror and a
  // clear glass (reflection and refraction add up to one at every angle)
  // show 1, a coloured metal its colour. The glass is a smooth sphere: in a
  // faceted one, rays near the silhouette go round inside by total internal
  // reflection until the depth limit ends them. Highlights alone (no traced
  // reflection) give the light samples' share of the lobe: below 1.
  struct Case {
    const char* label;
    const char* params;
    Color expected;
    bool smooth;
  };
  const Case cases[] = {
      {"white mirror", R"({"diffuse": [0, 0, 0], "reflect": [1, 1, 1]})", Color(1.0f), false},
      {"coloured metal", R"({"diffuse": [0, 0, 0], "reflect": [0.9, 0.6, 0.3]})", Color(0.9f, 0.6f, 0.3f), false},
      {"Fresnel glass of index 1.5",
       R"({"diffuse": [0, 0, 0], "reflect": [1, 1, 1], "refract": [1, 1, 1], "fresnel": true, "refract_ior": 1.5})",
       Color(1.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MtlTempFolder dir;
    Image image, depth;
    std::string errors;
    FurnaceScene scene = stdmtlFurnace(c.params, 4);
    if (c.smooth) scene.meshObj = TESK_SOURCE_DIR "/scenes/sphere.obj";
    ASSERT_TRUE(renderFurnace(dir, "furnace", scene, image, depth, errors)) << errors;
    EXPECT_EQ(errors, "");
    const Mean m = objectMean(image, depth);
    ASSERT_GT(m.pixels, 100);
    const float e[3] = {c.expected.r, c.expected.g, c.expected.b};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(m.rgb[k], e[k], 0.005 * e[k]) << "channel " << k;
    std::printf("  %s: %.4f %.4f %.4f over %d pixels\n", c.label, m.rgb[0], m.rgb[1], m.rgb[2], m.pixels);
  }
  for (const char* type : {"0", "1", "2", "3"}) {
    SCOPED_TRACE(std::string("highlights alone, brdf_type ") + type);
    MtlTempFolder dir;
    Image image, depth;
    std::string errors;
    const std::string params = std::string(R"({"diffuse": [0, 0, 0], "reflect": [1, 1, 1], "reflect_trace": false,
        "reflect_glossiness": 0.7, "brdf_type": )") + type + "}";
    ASSERT_TRUE(renderFurnace(dir, "furnace", stdmtlFurnace(params, 64), image, depth, errors)) << errors;
    const Mean m = objectMean(image, depth);
    ASSERT_GT(m.pixels, 100);
    EXPECT_GT(m.rgb[1], 0.005);
    EXPECT_LT(m.rgb[1], 1.0);
    std::printf("  highlights alone, brdf_type %s: %.4f\n", type, m.rgb[1]);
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
