// The sun and the sky through tesk-render: EXR pixels of a white diffuse
// plane under the sun against the published sun figures, the sky seen
// straight up against the model itself (linked in, evaluated apart from the
// render loop), the CIE skies lighting a plane with their horizontal
// illuminance, the sun and its linked sky together (the disc counted once:
// seen in a mirror, never again through a diffuse plane's rays), and the
// environment maps each kind of ray sees, with their multipliers.
#include "lights/skymodel/SkyData.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

constexpr int imageSize = 9;

std::string num(double v) {
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

std::string vec(const Vector& v) { return "[" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "]"; }

// The sun's transform: its third axis towards the sun.
std::string sunTransform(const Vector& sunDir) {
  Vector u, v;
  makeSunFrame(normalize(sunDir), u, v);
  const Vector w = normalize(sunDir);
  // Scene files give a matrix as its three columns.
  return R"({"matrix": [)" + vec(u) + ", " + vec(v) + ", " + vec(w) + R"(], "offset": [0, 0, 100]})";
}

struct Scene {
  std::string plugins;       // after the units and the environment
  std::string environment = R"({"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]})";
  Vector camera{0, 0, 6}, target{0, 0, 0}, up{0, 1, 0};
  double fov = 20;
  int samples = 4;
  std::string evaluation = "illuminate";
};

// A plane of side 100 through the origin, facing n (z or y).
std::string plane(const Vector& n, const std::string& material = R"({"bsdf": "diffuse", "color": [1, 1, 1]})") {
  const std::string v = n.z > 0.5f ? "[[-50, -50, 0], [50, -50, 0], [50, 50, 0], [-50, 50, 0]]"
                                   : "[[-50, 0, -50], [-50, 0, 50], [50, 0, 50], [50, 0, -50]]";
  return R"(
      {"type": "TestBSDFMtl", "name": "white", "params": )" + material + R"(},
      {"type": "GeomStaticMesh", "name": "plane", "params": {"vertices": )" + v + R"(, "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "ground", "params": {"geometry": "@plane", "material": "@white"}},)";
}

bool render(const Scene& s, Image& image, std::string& errors) {
  const std::string text = R"({"render": {"width": )" + std::to_string(imageSize) + R"(, "height": )" +
                           std::to_string(imageSize) + R"(, "samples": )" + std::to_string(s.samples) +
                           R"(, "seed": 5, "jitter": false, "light_evaluation": ")" + s.evaluation + R"(",
      "camera": {"position": )" + vec(s.camera) + R"(, "target": )" + vec(s.target) + R"(, "up": )" + vec(s.up) +
                           R"(, "fov": )" + num(s.fov) + R"(}},
    "plugins": [
      {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}},
      {"type": "SettingsEnvironment", "name": "env", "params": )" + s.environment + "}," + s.plugins + "]}";
  MtlTempFolder dir;
  const bool ok = renderSceneText(dir, text, image, errors);
  errors += "\n" + text;
  return ok;
}

Color mean(const Image& image) {
  double r = 0, g = 0, b = 0;
  for (int y = 0; y < imageSize; y++)
    for (int x = 0; x < imageSize; x++) {
      const float* p = image.pixel(x, y);
      r += p[0];
      g += p[1];
      b += p[2];
    }
  const double n = imageSize * imageSize;
  return Color(float(r / n), float(g / n), float(b / n));
}

TEST(SunSkyRender, SunOnAWhitePlane) {
  struct Case { const char* label; Vector sun; std::string params, evaluation; Color expected; } cases[] = {
      {"zenith sun", Vector(0, 0, 1), "", "illuminate", Color(2 * 17490, 2 * 17590, 2 * 15240)},
      {"zenith sun, samplers", Vector(0, 0, 1), "", "samplers", Color(2 * 17490, 2 * 17590, 2 * 15240)},
      {"sun 60 degrees from the zenith", Vector(float(std::sin(std::numbers::pi / 3)), 0, 0.5f), "", "illuminate",
       Color(13830, 12720, 9580)},
      {"size 2", Vector(0, 0, 1), R"(, "size_multiplier": 2)", "illuminate", Color(2 * 17490, 2 * 17590, 2 * 15240)},
      {"sun below the limit", Vector(1, 0, 0.0005f), "", "illuminate", Color(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scene s;
    s.evaluation = c.evaluation;
    s.plugins = plane(Vector(0, 0, 1)) + R"(
      {"type": "SunLight", "name": "sun", "params": {"transform": )" + sunTransform(c.sun) + c.params + "}}";
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const Color m = mean(image);
    EXPECT_NEAR(m.r, c.expected.r, 0.01 * c.expected.r + 1e-3);
    EXPECT_NEAR(m.g, c.expected.g, 0.01 * c.expected.g + 1e-3);
    EXPECT_NEAR(m.b, c.expected.b, 0.01 * c.expected.b + 1e-3);
  }
}

TEST(SunSkyRender, LookingUpSeesTheZenith) {
  // The sky alone as the environment, a camera looking straight up through a
  // narrow field: the model's zenith luminance Yz (the channel mean).
  const Vector sun = normalize(Vector(0.5f, 0.2f, 0.7f));
  SunSkyParams p;
  p.sunDir = sun;
  _SkyData model;
  model.init(p, 1);
  Scene s;
  s.environment = R"({"bg_color": [0, 0, 0], "bg_tex": "@sky"})";
  s.plugins = R"(
      {"type": "TexSky", "name": "sky", "params": {"transform": )" + sunTransform(sun) + "}}";
  s.camera = Vector(0, 0, 0);
  s.target = Vector(0, 0, 1);
  s.fov = 0.5;
  s.samples = 1;
  Image image;
  std::string errors;
  ASSERT_TRUE(render(s, image, errors)) << errors;
  const float* centre = image.pixel(imageSize / 2, imageSize / 2);
  EXPECT_NEAR((centre[0] + centre[1] + centre[2]) / 3.0, model.zenithY, 0.005 * model.zenithY);
}

TEST(SunSkyRender, CieSkiesLightAPlaneWithTheirIlluminance) {
  // A white plane facing up_vector under the sky alone reflects
  // horiz_illum / pi.
  struct Case { const char* label; int model; Vector up; } cases[] = {
      {"clear, z up", 1, Vector(0, 0, 1)}, {"overcast, z up", 2, Vector(0, 0, 1)}, {"overcast, y up", 2, Vector(0, 1, 0)},
      {"clear, y up", 1, Vector(0, 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scene s;
    s.environment = R"({"bg_color": [0, 0, 0], "bg_tex": "@sky"})";
    const Vector sun = c.up.z > 0.5f ? normalize(Vector(0.4f, 0.3f, 0.8f)) : normalize(Vector(0.4f, 0.8f, 0.3f));
    s.plugins = plane(c.up) + R"(
      {"type": "TexSky", "name": "sky", "params": {"transform": )" + sunTransform(sun) + R"(, "sky_model": )" +
                std::to_string(c.model) + R"(, "up_vector": )" + vec(c.up) + "}}";
    s.camera = c.up * 6.0f;
    s.up = c.up.z > 0.5f ? Vector(0, 1, 0) : Vector(0, 0, 1);
    s.samples = 64;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const Color m = mean(image);
    const double expected = 25000 / std::numbers::pi;
    EXPECT_NEAR((m.r + m.g + m.b) / 3.0, expected, 0.01 * expected);
  }
}

TEST(SunSkyRender, MirrorShowsTheSunDiscOnce) {
  // A mirror facing the zenith sun, seen straight down through a field
  // narrower than the disc: every pixel is the sky straight up with the full
  // disc, as the model gives it for a mirror's ray.
  SunSkyParams p;
  p.sunDir = Vector(0, 0, 1);
  _SkyData model;
  model.init(p, 1);
  const Color expected = model.evalDir(Vector(0, 0, 1), 1e18f, 0);
  ASSERT_GT(expected.r, 1e9f) << "the disc's radiance";
  Scene s;
  s.environment = R"({"bg_color": [0, 0, 0], "bg_tex": "@sky"})";
  s.plugins = plane(Vector(0, 0, 1), R"({"bsdf": "mirror", "color": [1, 1, 1]})") + R"(
      {"type": "SunLight", "name": "sun", "params": {"transform": )" + sunTransform(Vector(0, 0, 1)) + R"(}},
      {"type": "TexSky", "name": "sky", "params": {"sun": "@sun"}})";
  s.fov = 0.2;
  s.samples = 1;
  Image image;
  std::string errors;
  ASSERT_TRUE(render(s, image, errors)) << errors;
  for (int y = 0; y < imageSize; y++)
    for (int x = 0; x < imageSize; x++) {
      SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
      const float* px = image.pixel(x, y);
      EXPECT_NEAR(px[0], expected.r, 0.005 * expected.r);
      EXPECT_NEAR(px[1], expected.g, 0.005 * expected.g);
      EXPECT_NEAR(px[2], expected.b, 0.005 * expected.b);
    }
}

TEST(SunSkyRender, DiffusePlaneGetsTheSunOnce) {
  // A white plane under the sun and its linked sky: the sun's light comes
  // from the light alone, never again from diffuse rays meeting the disc, so
  // the image is the same with the disc shown or hidden, and it is the sun
  // alone plus the sky alone (the sky linked to a sun that is switched off).
  const std::string sunAt = sunTransform(normalize(Vector(0.3f, 0.2f, 1)));
  struct Part { const char* label; std::string sunParams; bool sky; };
  const Part parts[] = {
      {"disc shown", R"("invisible": false)", true},
      {"disc hidden", R"("invisible": true)", true},
      {"the sun alone", R"("invisible": false)", false},
      {"the sky alone", R"("enabled": false)", true},
  };
  Color means[4];
  Image images[4];
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(parts[i].label);
    Scene s;
    if (parts[i].sky) s.environment = R"({"bg_color": [0, 0, 0], "bg_tex": "@sky"})";
    s.plugins = plane(Vector(0, 0, 1)) + R"(
      {"type": "SunLight", "name": "sun", "params": {"transform": )" + sunAt + ", " + parts[i].sunParams + "}}";
    if (parts[i].sky) s.plugins += R"(,
      {"type": "TexSky", "name": "sky", "params": {"sun": "@sun"}})";
    s.samples = 64;
    std::string errors;
    ASSERT_TRUE(render(s, images[i], errors)) << errors;
    means[i] = mean(images[i]);
  }
  for (int y = 0; y < imageSize; y++)
    for (int x = 0; x < imageSize; x++)
      for (int k = 0; k < 3; k++)
        ASSERT_EQ(images[0].pixel(x, y)[k], images[1].pixel(x, y)[k]) << "pixel " << x << ", " << y;
  ASSERT_GT(means[3].r, 0.05f * means[2].r) << "the sky adds light of its own";
  const Color sum = means[2] + means[3];
  EXPECT_NEAR(means[0].r, sum.r, 0.01 * sum.r);
  EXPECT_NEAR(means[0].g, sum.g, 0.01 * sum.g);
  EXPECT_NEAR(means[0].b, sum.b, 0.01 * sum.b);
}

TEST(SunSkyRender, EachKindOfRaySeesItsEnvironmentMap) {
  // Four constant maps, each with its own multiplier: camera rays see the
  // environment map, a mirror's rays the reflection map, clear glass's rays
  // the refraction map and a white diffuse plane the GI map (all of it, over
  // its hemisphere). A map left out falls back: reflection to the
  // environment, refraction to reflection.
  struct Map { const char* name; Color color; float mult; };
  const Map maps[] = {{"bg", Color(1, 2, 3), 0.5f},
                      {"reflect", Color(2, 1, 0.5f), 3},
                      {"refract", Color(0.25f, 0.5f, 1), 4},
                      {"gi", Color(1, 1, 2), 0.75f}};
  enum { bg, reflect, refract, gi };
  struct Case {
    const char* label;
    const char* material;  // none: the camera looks up into the environment
    std::vector<int> given;
    int seen;
    double tolerance;
  };
  const Case cases[] = {
      {"camera ray", nullptr, {bg, reflect, refract, gi}, bg, 1e-4},
      {"mirror", R"({"bsdf": "mirror", "color": [1, 1, 1]})", {bg, reflect, refract, gi}, reflect, 1e-4},
      {"clear glass", R"({"bsdf": "glass", "color": [1, 1, 1], "glossiness": 1, "ior": 1})", {bg, reflect, refract, gi},
       refract, 1e-4},
      {"diffuse", R"({"bsdf": "diffuse", "color": [1, 1, 1]})", {bg, reflect, refract, gi}, gi, 0.02},
      {"mirror without a reflection map", R"({"bsdf": "mirror", "color": [1, 1, 1]})", {bg, refract, gi}, bg, 1e-4},
      {"glass without a refraction map", R"({"bsdf": "glass", "color": [1, 1, 1], "glossiness": 1, "ior": 1})",
       {bg, reflect, gi}, reflect, 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scene s;
    s.environment = R"({"bg_color": [0, 0, 0])";
    for (int m : c.given) {
      s.environment += std::string(", \"") + maps[m].name + R"(_tex": "@)" + maps[m].name + "Map\", \"" + maps[m].name +
                       "_tex_mult\": " + num(maps[m].mult);
      s.plugins += std::string(R"(
      {"type": "TestLightTex", "name": ")") + maps[m].name + R"(Map", "params": {"color_a": )" +
                   vec(Vector(maps[m].color.r, maps[m].color.g, maps[m].color.b)) + "}},";
    }
    s.environment += "}";
    if (c.material) {
      s.plugins += plane(Vector(0, 0, 1), c.material);
    } else {
      s.target = Vector(0, 0, 12);
    }
    s.plugins.pop_back();  // the list's last comma
    s.samples = c.seen == gi ? 64 : 1;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const Color m = mean(image), expected = maps[c.seen].color * maps[c.seen].mult;
    EXPECT_NEAR(m.r, expected.r, c.tolerance * expected.r);
    EXPECT_NEAR(m.g, expected.g, c.tolerance * expected.g);
    EXPECT_NEAR(m.b, expected.b, c.tolerance * expected.b);
  }
}

}  // namespace
