// The standard material's glossy layers through tesk-render: white furnaces
// of every lobe family and of glossy and dispersive glass, the interpolation
// maps against plain integration, the sub-BSDF road against the material's
// own shading, and anisotropy's rotation against its sign.
#include "platform/imagefile/ImageFile.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

FurnaceScene glossyFurnace(const std::string& params, int samples, bool smooth) {
  FurnaceScene s = closeSphereFurnace("BRDFTeskMtl", params, samples);
  if (smooth) s.meshObj = TESK_SOURCE_DIR "/scenes/sphere.obj";
  s.extraPlugins = R"({"type": "TestLightTex", "name": "gloss", "params": {"mode": 0, "color_a": [0.8, 0.8, 0.8]}})";
  return s;
}

Mean furnaceMean(const FurnaceScene& scene) {
  MtlTempFolder dir;
  Image image, depth;
  std::string errors;
  Mean m;
  EXPECT_TRUE(renderFurnace(dir, "furnace", scene, image, depth, errors)) << errors;
  EXPECT_EQ(errors, "");
  m = objectMean(image, depth);
  EXPECT_GT(m.pixels, 100);
  return m;
}

std::string metal(int type, const char* g) {
  return std::string(R"({"diffuse": [0, 0, 0], "reflect": [1, 1, 1], "reflect_glossiness": )") + g +
         R"(, "brdf_type": )" + std::to_string(type) + "}";
}

const char* glossyGlass = R"({"diffuse": [0, 0, 0], "reflect": [1, 1, 1], "refract": [1, 1, 1], "fresnel": true,
    "refract_ior": 1.5, "reflect_glossiness": 0.9, "refract_glossiness": 0.9})";
const char* dispersiveGlass = R"({"diffuse": [0, 0, 0], "reflect": [1, 1, 1], "refract": [1, 1, 1], "fresnel": true,
    "refract_ior": 1.5, "dispersion_on": true, "dispersion": 20})";

TEST(StdMtlGlossyRenderTest, GlossyFurnaces) {
  struct Case {
    const char* label;
    std::string params;
    double tol;
    bool smooth;
  };
  const Case cases[] = {
      {"Phong, glossiness 0.9", metal(0, "0.9"), 0.02, false},
      {"Blinn, glossiness 0.9", metal(1, "0.9"), 0.02, false},
      {"TheTesk, glossiness 0.9", metal(3, "0.9"), 0.02, false},
      {"glossy Fresnel glass, glossiness 0.9", glossyGlass, 0.02, true},
      {"dispersive Fresnel glass", dispersiveGlass, 0.03, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Mean m = furnaceMean(glossyFurnace(c.params, 16, c.smooth));
    for (int k = 0; k < 3; k++) EXPECT_NEAR(m.rgb[k], 1, c.tol) << "channel " << k;
    std::printf("  %s: %.4f %.4f %.4f\n", c.label, m.rgb[0], m.rgb[1], m.rgb[2]);
  }
  // Wider Phong and TheTesk lobes keep all the light (their draws never
  // leave below the surface unmirrored or unbent); Blinn's and Ward's lose
  // what their lobe sends below it (the quad furnaces below).
  for (const char* g : {"0.3", "0.6"})
    for (int type : {0, 3}) {
      SCOPED_TRACE(testing::Message() << "brdf_type " << type << " glossiness " << g);
      const Mean m = furnaceMean(glossyFurnace(metal(type, g), 16, false));
      EXPECT_NEAR(m.rgb[1], 1, 0.02);
      std::printf("  brdf_type %d, glossiness %s: %.4f\n", type, g, m.rgb[1]);
    }
}

// The albedo of a white Blinn (type 1, exponent n) or Ward (type 2,
// parameter a) lobe for a view at `viewAngle` from the normal: the lobe's own
// value (the density its highlight is written with, relative to the uniform
// hemisphere) over the upper hemisphere.
double lobeAlbedo(int type, double n, double viewAngle) {
  return TUtils::lobeAlbedo(
      [&](const LobeGeometry& g) {
        const double hz = g.half[2];
        if (type == 1) return (n + 1) * std::pow(hz, n) / (4 * g.viewHalf);
        return std::exp(-(1 / (hz * hz) - 1) / n) / (2 * n * std::max(g.view[2], g.light[2]));
      },
      viewAngle);
}

// A white Blinn or Ward lobe on a large quad in the white furnace, seen at a
// narrow field of view from several angles: the traced samples and the light
// samples describe one lobe, so the image reads that lobe's albedo (which
// falls towards grazing views as the lobe leaves below the surface).
TEST(StdMtlGlossyRenderTest, BlinnAndWardFurnacesReadTheLobesAlbedo) {
  const double pi = 3.14159265358979323846;
  struct Case {
    int type;
    double glossiness;
    std::vector<double> viewDegrees;
  };
  const Case cases[] = {
      {1, 0.3, {0, 60, 80}}, {2, 0.3, {0, 60, 80}}, {1, 0.6, {60}}, {2, 0.6, {60}}, {2, 0.9, {0, 60}},
  };
  for (const Case& c : cases)
    for (const double degrees : c.viewDegrees) {
      const char* name = c.type == 1 ? "Blinn" : "Ward";
      SCOPED_TRACE(testing::Message() << name << ", glossiness " << c.glossiness << ", view at " << degrees);
      const double g = c.glossiness;
      const double parameter = c.type == 1 ? 1 / std::pow(1 - g, 3.5) - 1 : (1 - g) * (1 - g);
      const double theta = degrees * pi / 180;
      const Mean m = furnaceMean(quadFurnace("BRDFTeskMtl", metal(c.type, std::to_string(g).c_str()), degrees, 16));
      const double expected = lobeAlbedo(c.type, parameter, theta);
      std::printf("  %s, glossiness %.1f, view at %.0f degrees: furnace %.4f, quadrature %.4f\n", name, g, degrees,
                  m.rgb[1], expected);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(m.rgb[k], expected, 0.012) << "channel " << k;
    }
}

TEST(StdMtlGlossyRenderTest, InterpolationMapsAgreeWithIntegration) {
  struct Case {
    const char* label;
    const char* params;  // with a glossiness texture @gloss; the switch is appended
    const char* mapSwitch;
  };
  const Case cases[] = {
      {"Blinn reflection", R"("diffuse": [0, 0, 0], "reflect": [1, 1, 1], "reflect_glossiness": "@gloss")",
       "refl_interpolation_on"},
      {"glossy refraction", R"("diffuse": [0, 0, 0], "refract": [1, 1, 1], "refract_ior": 1.5,
          "refract_glossiness": "@gloss")",
       "refr_interpolation_on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mean m[2];
    for (int on = 0; on < 2; on++) {
      const std::string params = std::string("{") + c.params + ", \"" + c.mapSwitch + "\": " + (on ? "1" : "0") + "}";
      m[on] = furnaceMean(glossyFurnace(params, 16, true));
    }
    for (int k = 0; k < 3; k++) EXPECT_NEAR(m[1].rgb[k], m[0].rgb[k], 0.01 * m[0].rgb[k]) << "channel " << k;
    std::printf("  %s: maps off %.4f, on %.4f\n", c.label, m[0].rgb[1], m[1].rgb[1]);
  }
}

// A row of balls over a grey ground under a blue sky: mirror, Fresnel
// glass, glossy Blinn, glossy Ward.
std::string rowScene(bool subBSDFs, int samples, const std::string& extraParams = "") {
  const std::string params[] = {
      R"({"diffuse": [0, 0, 0], "reflect": [0.9, 0.9, 0.9])",
      R"({"diffuse": [0, 0, 0], "reflect": [1, 1, 1], "refract": [1, 1, 1], "fresnel": true, "refract_ior": 1.5)",
      R"({"diffuse": [0.1, 0.1, 0.1], "reflect": [0.8, 0.7, 0.6], "reflect_glossiness": 0.8)",
      R"({"diffuse": [0, 0, 0], "reflect": [0.7, 0.8, 0.9], "reflect_glossiness": 0.75, "brdf_type": 2)",
  };
  std::string s = std::string(R"({"render": {"width": 64, "height": 16, "samples": )") + std::to_string(samples) +
                  R"(, "seed": 4, "sub_bsdfs": )" + (subBSDFs ? "true" : "false") + R"(,
      "camera": {"position": [0, 0.5, 6], "target": [0, 0.5, 0], "up": [0, 1, 0], "fov": 50}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.4, 0.6, 1], "gi_color": [0.4, 0.6, 1]}},
      {"type": "GeomStaticMesh", "name": "ball", "obj": ")" TESK_SOURCE_DIR R"(/scenes/sphere.obj"},
      {"type": "GeomStaticMesh", "name": "groundMesh", "params": {"vertices": [[-30, 0, -30], [30, 0, -30],
        [30, 0, 30], [-30, 0, 30]], "faces": [0, 2, 1, 0, 3, 2]}},
      {"type": "BRDFTeskMtl", "name": "groundMtl", "params": {"diffuse": [0.3, 0.3, 0.3]}},
      {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh", "material": "@groundMtl"}})";
  for (int i = 0; i < 4; i++) {
    const std::string n = std::to_string(i);
    s += R"(,
      {"type": "BRDFTeskMtl", "name": "m)" + n + R"(", "params": )" + params[i] + extraParams + R"(}},
      {"type": "Node", "name": "b)" + n + R"(", "params": {"geometry": "@ball", "material": "@m)" + n + R"(",
        "transform": {"matrix": [[0.7, 0, 0], [0, 0.7, 0], [0, 0, 0.7]], "offset": [)" + std::to_string(-3 + 2 * i) +
         R"(, 0.7, 0]}}})";
  }
  return s + "]}";
}

// The mean of a ball's inner pixels: a square about its centre in the image.
double ballMean(const Image& image, int ball, int channel) {
  const int cx = 8 + 16 * ball, cy = 8;
  double sum = 0;
  int n = 0;
  for (int y = cy - 3; y <= cy + 3; y++)
    for (int x = cx - 3; x <= cx + 3; x++) {
      sum += image.rgba[(size_t(y) * image.width + x) * 4 + channel];
      n++;
    }
  return sum / n;
}

TEST(StdMtlGlossyRenderTest, SubBSDFsRenderLikeTheMaterialsOwnShading) {
  MtlTempFolder dir;
  Image images[2];
  for (int k = 0; k < 2; k++) {
    std::string errors;
    ASSERT_TRUE(renderSceneText(dir, rowScene(k == 1, 32), images[k], errors)) << errors;
    EXPECT_EQ(errors, "");
  }
  const char* balls[] = {"mirror", "Fresnel glass", "Blinn", "Ward"};
  for (int b = 0; b < 4; b++) {
    SCOPED_TRACE(balls[b]);
    for (int k = 0; k < 3; k++) {
      const double own = ballMean(images[0], b, k), sub = ballMean(images[1], b, k);
      EXPECT_GT(own, 0.02);
      EXPECT_NEAR(sub, own, 0.02 * own) << "channel " << k;
      if (k == 1) std::printf("  %s: traceForward %.4f, sub-BSDFs %.4f\n", balls[b], own, sub);
    }
  }
}

TEST(StdMtlGlossyRenderTest, RotatedAnisotropyIsTheOtherSign) {
  // Object-axis frames (axis z): a stretch of 0.5 turned a quarter turn is
  // the stretch of -0.5 unturned; unturned it is not.
  auto render = [](const char* aniso) {
    const std::string extra = std::string(R"(, "reflect_subdivs": 8)") + aniso;
    MtlTempFolder dir;
    Image image;
    std::string errors;
    EXPECT_TRUE(renderSceneText(dir, rowScene(false, 48, extra), image, errors)) << errors;
    return image;
  };
  const Image turned = render(R"(, "anisotropy": 0.5, "anisotropy_rotation": 0.25)");
  const Image negative = render(R"(, "anisotropy": -0.5)");
  const Image unturned = render(R"(, "anisotropy": 0.5)");
  for (int b = 2; b < 4; b++) {
    SCOPED_TRACE(b == 2 ? "Blinn" : "Ward");
    double same = 0, other = 0;
    for (int k = 0; k < 3; k++) {
      same += std::fabs(ballMean(turned, b, k) - ballMean(negative, b, k));
      other += std::fabs(ballMean(turned, b, k) - ballMean(unturned, b, k));
    }
    std::printf("  ball %d: |turned - negative| %.4f, |turned - unturned| %.4f\n", b, same, other);
    EXPECT_LT(same, 0.02 * 3);
    EXPECT_LT(same * 2, other);
  }
}

}  // namespace
