// The standard material's shading on many render threads at once: rows of
// its balls (diffuse, rough, self-illuminated, mirror, Fresnel glass,
// half-opaque; glossy Blinn, anisotropic Ward, TheTesk, glossy and
// dispersive glass, a reflection through its interpolation map) through tesk-render on eight threads gives the one-thread
// image bit for bit (every pixel draws from its own stream; the BSDFs come
// from per-thread pools and take no lock).
#include "platform/testing/RenderTestSupport.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TUtils;

namespace {

const std::vector<std::string> sharpBalls = {
    R"({"diffuse": [0.8, 0.3, 0.2]})",
    R"({"diffuse": [0.3, 0.6, 0.8], "roughness": 1})",
    R"({"self_illumination": [1, 0.8, 0.4]})",
    R"({"diffuse": [0, 0, 0], "reflect": [0.9, 0.9, 0.9]})",
    R"({"diffuse": [0, 0, 0], "reflect": [1, 1, 1], "refract": [1, 1, 1], "fresnel": true, "refract_ior": 1.5})",
    R"({"diffuse": [0.9, 0.8, 0.2], "opacity": 0.5})",
};

// Glossy Blinn, anisotropic Ward, TheTesk, glossy glass, dispersive glass
// and a glossy reflection through its interpolation map.
const std::vector<std::string> glossyBalls = {
    R"({"diffuse": [0.2, 0.2, 0.2], "reflect": [0.8, 0.8, 0.8], "reflect_glossiness": 0.7, "reflect_subdivs": 3})",
    R"({"diffuse": [0, 0, 0], "reflect": [0.9, 0.7, 0.5], "reflect_glossiness": 0.6, "brdf_type": 2,
        "anisotropy": 0.6, "anisotropy_rotation": 0.1, "reflect_subdivs": 3})",
    R"({"diffuse": [0, 0, 0], "reflect": [0.8, 0.8, 0.8], "reflect_glossiness": 0.5, "brdf_type": 3,
        "reflect_subdivs": 3})",
    R"({"diffuse": [0, 0, 0], "reflect": [1, 1, 1], "refract": [1, 1, 1], "fresnel": true, "refract_ior": 1.5,
        "refract_glossiness": 0.8, "reflect_glossiness": 0.8, "refract_subdivs": 3, "reflect_subdivs": 3})",
    R"({"diffuse": [0, 0, 0], "refract": [1, 1, 1], "refract_ior": 1.5, "dispersion_on": true, "dispersion": 20,
        "refract_subdivs": 3})",
    R"({"diffuse": [0, 0, 0], "reflect": [0.9, 0.9, 0.9], "reflect_glossiness": "@gloss", "refl_interpolation_on": 1,
        "reflect_subdivs": 3})",
};

std::string ballsScene(const std::vector<std::string>& params = sharpBalls) {
  std::string s = R"({"render": {"width": 48, "height": 16, "samples": 4, "seed": 2,
      "camera": {"position": [0, 0.6, 5], "target": [0, 0.4, 0], "up": [0, 1, 0], "fov": 60}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.5, 0.6, 0.9], "gi_color": [1, 1, 1]}},
      {"type": "GeomStaticMesh", "name": "ball", "params": )" + facetedSphereParams(8, 16) + R"(},
      {"type": "GeomStaticMesh", "name": "groundMesh", "params": {"vertices": [[-20, 0, -20], [20, 0, -20],
        [20, 0, 20], [-20, 0, 20]], "faces": [0, 2, 1, 0, 3, 2]}},
      {"type": "BRDFTeskMtl", "name": "groundMtl", "params": {}},
      {"type": "TestLightTex", "name": "gloss", "params": {"mode": 0, "color_a": [0.75, 0.75, 0.75]}},
      {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh", "material": "@groundMtl"}})";
  for (size_t i = 0; i < params.size(); i++) {
    const std::string n = std::to_string(i);
    s += R"(,
      {"type": "BRDFTeskMtl", "name": "m)" + n + R"(", "params": )" + params[i] + R"(},
      {"type": "Node", "name": "b)" + n + R"(", "params": {"geometry": "@ball", "material": "@m)" + n + R"(",
        "transform": {"matrix": [[0.4, 0, 0], [0, 0.4, 0], [0, 0, 0.4]], "offset": [)" + std::to_string(-2.5 + i) +
         R"(, 0.4, 0]}}})";
  }
  return s + "]}";
}

TEST(StdMtlRenderThreadsTest, EightThreadsGiveTheOneThreadImage) {
  for (const auto* balls : {&sharpBalls, &glossyBalls}) {
    SCOPED_TRACE(balls == &sharpBalls ? "sharp layers" : "glossy layers");
    MtlTempFolder dir;
    Image images[2];
    std::string errors;
    ASSERT_TRUE(renderTextOnOneAndEight(dir, ballsScene(*balls), images, errors)) << errors;
    EXPECT_EQ(differingValues(images[0], images[1]), 0);
    double sum = 0;
    for (float v : images[0].rgba) sum += v;
    EXPECT_GT(sum, 0);
  }
}

}  // namespace
