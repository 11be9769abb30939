// TestGLSLMtl through tesk-render: each closure built by a GLSL shader shows,
// on a sphere in a white environment, what TestBSDFMtl shows with the same
// BSDF of the shared library and the same parameters (within the noise of
// the sample count); albedo-1 closures show the environment within 1%.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;

namespace {

struct ClosureCase {
  const char* label;
  const char* closure;     // GLSL statements
  const char* testBSDF;    // the TestBSDFMtl parameters of the same BSDF
  double tolerance;        // of the two means, relative
  double environment;      // > 0: the GLSL closure shows this within 1%
  int samples = 32;
};

const ClosureCase kCases[] = {
    {"diffuse", "tr_brdf_diffuse(tr_DiffuseBRDFSettings(vec3(1.0), tr_Normal, 0.0, vec3(0.0)));",
     R"({"bsdf": "diffuse"})", 0.01, 1, 512},
    {"mirror", "tr_brdf_mirror(tr_MirrorBRDFSettings(vec3(1.0), tr_Normal, vec3(0.0)));", R"({"bsdf": "mirror"})",
     0.001, 1},
    {"light", "tr_brdf_light(tr_LightBRDFSettings(vec3(0.3, 0.6, 0.9), vec3(0.0), 0, 0));",
     R"({"bsdf": "light", "color": [0.3, 0.6, 0.9]})", 0.001, 0},
    {"clear glass", "tr_brdf_glass(tr_GlassBRDFSettings(vec3(1.0), tr_Normal, 1.0, 1.5, 2, vec3(0.0)));",
     R"({"bsdf": "glass", "glossiness": 1, "ior": 1.5})", 0.01, 0},
    {"phong", "g.traceMode = 1; tr_brdf_phong(g);", R"({"bsdf": "phong", "glossiness": 0.6, "subdivs": 2})", 0.04, 0},
    {"blinn", "g.traceMode = 1; tr_brdf_blinn(g);", R"({"bsdf": "blinn", "glossiness": 0.6, "subdivs": 2})", 0.04, 0},
    // A narrow Ward lobe: the closure mirrors rays that fall below the
    // surface back up (the test material loses them), which shows on wide lobes.
    {"ward", "g.highlightGlossiness = g.reflectionGlossiness = 0.9; g.traceMode = 1; tr_brdf_ward(g);",
     R"({"bsdf": "ward", "glossiness": 0.9, "subdivs": 2})", 0.04, 0},
};

// The glossy record every glossy case starts from: white, glossiness 0.6, subdivs 2.
const char* const kGlossyRecord =
    "tr_GlossyBRDFSettings g; g.color = vec3(1.0); g.normal = tr_Normal; g.highlightGlossiness = 0.6;"
    " g.reflectionGlossiness = 0.6; g.subdivs = 2; g.transparency = vec3(0.0); g.anisotropy = 0.0;"
    " g.soften = 0.0; g.anisotropyRotation = 0.0; g.anisotropyDirection = vec3(0.0);";

Mean render(const MtlTempFolder& dir, const std::string& name, const FurnaceScene& scene) {
  Image image, depth;
  std::string errors;
  EXPECT_TRUE(renderFurnace(dir, name, scene, image, depth, errors)) << errors;
  EXPECT_EQ(errors, "");
  return objectMean(image, depth);
}

}  // namespace

TEST(GLSLMtlRender, ClosuresMatchTheLibraryBSDFs) {
  MtlTempFolder dir;
  for (const ClosureCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string shader = dir.write(std::string(c.label) + ".frag",
                                         std::string("void main() {\n") + kGlossyRecord + "\n" + c.closure +
                                             "\n gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n}\n");
    const Mean glsl = render(dir, "glsl", smallSphereFurnace("TestGLSLMtl", R"({"shader_file": ")" + shader + "\"}", c.samples));
    const Mean library = render(dir, "library", smallSphereFurnace("TestBSDFMtl", c.testBSDF, c.samples));
    ASSERT_GT(glsl.pixels, 16);
    EXPECT_EQ(glsl.pixels, library.pixels);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(glsl.rgb[ch], library.rgb[ch], c.tolerance * library.rgb[ch] + 1e-4) << "channel " << ch;
      if (c.environment > 0) EXPECT_NEAR(glsl.rgb[ch], c.environment, 0.01 * c.environment) << "channel " << ch;
    }
  }
}
