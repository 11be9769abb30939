// The standard material's inputs that come from other plug-ins: anisotropy
// axes from a UVW generator (anisotropy_derivation 1), and a colour texture
// given where a generator belongs, which is reported and leaves the default
// axes; through tesk-render, the tesk_TexMax object-box generator's transform
// turning the anisotropic highlight, and a textured opacity refracting with
// index 1.0.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"
#include "shading/stdmtl/tests/BoxMeshParams.h"
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

using namespace TUtils;
using namespace TUtils::StdMtlTest;

namespace {

// A UVW generator whose transform turns the plane by `degrees` about z.
struct TurningGenerator : PluginBase, UVWGenInterface {
  explicit TurningGenerator(float degrees) : degrees(degrees) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_UVWGEN ? static_cast<UVWGenInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  Vector getUVW(TeskContext&, bool* valid) override {
    *valid = true;
    return Vector(0, 0, 0);
  }
  Vector getUVWFootprint(TeskContext&, bool* valid) override {
    *valid = true;
    return Vector(0, 0, 0);
  }
  Transform getUVWTransform(TeskContext& rc, bool* valid) override {
    flagsSeen = rc.rayFlags;
    *valid = isValid;
    const float t = degrees * float(pi / 180), c = std::cos(t), s = std::sin(t);
    return Transform(Matrix(Vector(c, s, 0), Vector(-s, c, 0), Vector(0, 0, 1)), Vector(5, 6, 7));
  }
  float degrees;
  bool isValid = true;
  unsigned flagsSeen = 0;
};

// The first lobe axis (unstretched) of a highlight with anisotropy 0.5 on
// the +z surface.
// (The frames are set up with the side.)
Vector firstAxis(Hit& hit) {
  EXPECT_NE(hit.side(bsdfSideFront), nullptr);
  return normalize(hit.record->lobeFrame.f[0]);
}

TEST(StdMtlTexturedTest, AnisotropyAxesFromAUVWGenerator) {
  struct Case {
    const char* label;
    float degrees;
    bool valid;
    Vector expected;  // the first axis: n x (the inverse transform's second column), or x without one
  };
  const Case cases[] = {
      {"identity: n x y", 0, true, Vector(-1, 0, 0)},
      {"turned by 90 degrees", 90, true, Vector(0, 1, 0)},
      {"turned by 30 degrees", 30, true, Vector(-std::cos(float(pi / 6)), std::sin(float(pi / 6)), 0)},
      {"no valid transform: the world's x", 30, false, Vector(1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TurningGenerator gen(c.degrees);
    gen.isValid = c.valid;
    Hit hit(
        [&](LoadedMaterial& m) {
          m.set("reflect", Color(1.0f));
          m.set("anisotropy", 0.5f);
          m.set("anisotropy_derivation", 1);
          m.set("anisotropy_uvwgen", TeskParamValue::ofPlugin(&gen));
        },
        front);
    ASSERT_NE(hit.record, nullptr);
    EXPECT_EQ(hit.m.mtl->uvwgenInterface, static_cast<UVWGenInterface*>(&gen));
    const Vector u = firstAxis(hit);
    EXPECT_NEAR(u.x, c.expected.x, 1e-5);
    EXPECT_NEAR(u.y, c.expected.y, 1e-5);
    EXPECT_NEAR(u.z, c.expected.z, 1e-5);
    // Stretched by 1 / (1 - a) along it.
    EXPECT_NEAR(hit.record->lobeFrame.f[0].length(), 2, 1e-5);
    // The generator is asked with smoothed derivatives, and the flag is put back.
    EXPECT_NE(gen.flagsSeen & rayFlagSmoothDerivs, 0u);
    EXPECT_EQ(hit.rc.rayFlags & rayFlagSmoothDerivs, 0u);
    EXPECT_TRUE(hit.m.messages().empty());
  }
}

TEST(StdMtlTexturedTest, AColourTextureAsTheGeneratorIsReportedOnce) {
  Hit hit(
      [&](LoadedMaterial& m) {
        m.set("reflect", Color(1.0f));
        m.set("anisotropy", 0.5f);
        m.set("anisotropy_derivation", 1);
        m.setTexture("anisotropy_uvwgen", Color(0.5f));
      },
      front);
  ASSERT_NE(hit.record, nullptr);
  EXPECT_EQ(hit.m.mtl->uvwgenInterface, nullptr);
  const Vector u = firstAxis(hit);
  EXPECT_NEAR(u.x, 1, 1e-6);  // the default axes
  hit.m.frame();              // a second frame: no second message
  const auto messages = hit.m.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("glass1"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("anisotropy_uvwgen"), std::string::npos) << messages[0];
}

}  // namespace

namespace {

// A quad of the material `mtl` facing the camera, under a white sky, with a
// diffuse texture that shows its object-box uvw as colour.
const std::string texturedScene = R"({"render": {"width": 16, "height": 16, "samples": 16, "jitter": false,
      "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 30}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [1, 1, 1]}},
      {"type": "UVWGenObjectBBox", "name": "bbox", "params": {}},
      {"type": "TestMappedTexture", "name": "uvwTex", "params": {"use_3d_mapping": false, "uvwgen": "@bbox"}},
      {"type": "BRDFTeskMtl", "name": "textured", "params": {"diffuse": "@uvwTex", "option_double_sided": false}},
      {"type": "GeomStaticMesh", "name": "quadMesh", "params": {"vertices": [[-1, -1, 0], [1, -1, 0], [1, 1, 0],
        [-1, 1, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "quad", "params": {"geometry": "@quadMesh", "material": "@textured"}}]})";

TEST(StdMtlTexturedTest, TexturedDiffuseShowsItsPatternAndIsDescribed) {
  MtlTempFolder dir;
  Image image;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, texturedScene, image, errors)) << errors;
  // u grows to the right and v upwards: the red and green of the albedo.
  const float* left = image.pixel(5, 8);
  const float* right = image.pixel(10, 8);
  const float* top = image.pixel(8, 5);
  const float* bottom = image.pixel(8, 10);
  EXPECT_GT(right[0], left[0] + 0.05f);
  EXPECT_GT(top[1], bottom[1] + 0.05f);
  const std::string scene = dir.write("textured.json", texturedScene);
  const ProgramRun run =
      runProgram("texprobe", "-plugindir " + pluginDirs() + " -rt MaterialDescriptor text " + scene + " textured");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const size_t at = run.out.find("diffuse\n");
  ASSERT_NE(at, std::string::npos) << run.out;
  // The texture's own description follows the word, before the fixed lines.
  EXPECT_GT(run.out.find("transparency\n"), at + std::strlen("diffuse\n")) << run.out;
}

}  // namespace

namespace {

// A column-major rotation by `degrees` about z, as a scene transform.
std::string turnAboutZ(double degrees) {
  const double t = degrees * pi / 180, c = std::cos(t), s = std::sin(t);
  std::ostringstream o;
  o << "{\"matrix\": [[" << c << ", " << s << ", 0], [" << -s << ", " << c << ", 0], [0, 0, 1]], \"offset\": [0, 0, 0]}";
  return o.str();
}

// The principal axis of an image's brightness, as the angle (degrees, in
// [0, 180)) of its longer axis in world x, y (the camera looks down -z with
// +y up), and how much longer than the other it is.
struct Elongation {
  double degrees = 0, ratio = 0;
};
Elongation elongationOf(const Image& image) {
  double sum = 0, mx = 0, my = 0;
  const auto at = [&](int x, int y, double& wx, double& wy) {
    wx = x + 0.5 - image.width / 2.0;
    wy = image.height / 2.0 - (y + 0.5);
    const float* p = image.pixel(x, y);
    return double(p[0] + p[1] + p[2]);
  };
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      double wx, wy;
      const double w = at(x, y, wx, wy);
      sum += w;
      mx += w * wx;
      my += w * wy;
    }
  if (!(sum > 0)) return {};
  mx /= sum;
  my /= sum;
  double sxx = 0, syy = 0, sxy = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      double wx, wy;
      const double w = at(x, y, wx, wy) / sum;
      sxx += w * (wx - mx) * (wx - mx);
      syy += w * (wy - my) * (wy - my);
      sxy += w * (wx - mx) * (wy - my);
    }
  const double mean = (sxx + syy) / 2, spread = std::sqrt((sxx - syy) * (sxx - syy) / 4 + sxy * sxy);
  Elongation e;
  e.degrees = 0.5 * std::atan2(2 * sxy, sxx - syy) * 180 / pi;
  if (e.degrees < 0) e.degrees += 180;
  e.ratio = (mean - spread) > 0 ? std::sqrt((mean + spread) / (mean - spread)) : 1e9;
  return e;
}

// The anisotropic highlight of a slab's top face (z = 0, normal +z) under a
// point light beside the camera, whose axes come from the tesk_TexMax
// object-box generator: turning the generator's uvw_transform by t about z
// turns the generator's v axis in the object by -t, and with it the lobe's
// first axis n x v and the highlight, which is drawn out along that axis.
TEST(StdMtlTexturedTest, AnObjectBoxGeneratorsTransformTurnsTheHighlight) {
  struct Case {
    const char* label;
    double turn;      // of the generator's transform, degrees about z
    double expected;  // the highlight's long axis, degrees in [0, 180)
  };
  const Case cases[] = {
      {"untransformed: along x", 0, 0},
      {"turned by 30 degrees", 30, 150},
      {"turned by 90 degrees: along y", 90, 90},
      {"turned by 135 degrees", 135, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MtlTempFolder dir;
    Image image;
    std::string errors;
    ASSERT_TRUE(renderSceneText(dir, R"({"render": {"width": 64, "height": 64, "samples": 4,
        "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 20}},
      "plugins": [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
        {"type": "LightOmni", "name": "lamp", "params": {"intensity": 10,
          "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0.01, 4]}}},
        {"type": "UVWGenObjectBBox", "name": "box", "params": {"uvw_transform": )" +
                                        turnAboutZ(c.turn) + R"(}},
        {"type": "BRDFTeskMtl", "name": "brushed", "params": {"diffuse": [0, 0, 0], "reflect": [0.8, 0.8, 0.8],
          "reflect_glossiness": 0.85, "reflect_trace": false, "brdf_type": 1, "anisotropy": 0.5,
          "anisotropy_derivation": 1, "anisotropy_uvwgen": "@box"}},
        {"type": "GeomStaticMesh", "name": "slabMesh", "params": )" +
                                        boxParams(-3, 3, -3, 3, -0.5f, 0) + R"(},
        {"type": "Node", "name": "slab", "params": {"geometry": "@slabMesh", "material": "@brushed"}}]})",
                                image, errors))
        << errors;
    const Elongation e = elongationOf(image);
    EXPECT_GT(e.ratio, 2) << "the highlight is not drawn out";
    EXPECT_NEAR(std::remainder(e.degrees - c.expected, 180.0), 0, 3) << "long axis at " << e.degrees;
    std::printf("  generator turned by %g: highlight along %.2f degrees, %.2f times longer than wide\n", c.turn,
                e.degrees, e.ratio);
  }
}

// The red (u) and green (v) of a glowing wall behind a slab tilted by 35
// degrees, seen head-on: a slab of index 1.5 bends the view and moves the
// wall's colours; one whose opacity is textured refracts with index 1.0
// wherever it is (the tiles, opacity 1, and the mortar, opacity 0.5, alike),
// so the wall shows exactly as without it. The same slab without refraction
// shows the texture's two opacities: black tiles, mortar passing half.
TEST(StdMtlTexturedTest, ATexturedOpacityRefractsWithIndexOne) {
  const auto scene = [](const std::string& slab) {
    return R"({"render": {"width": 16, "height": 16, "samples": 1, "jitter": false,
        "camera": {"position": [0, 0, 10], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 20}},
      "plugins": [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
        {"type": "UVWGenObjectBBox", "name": "box", "params": {}},
        {"type": "TestMappedTexture", "name": "wallTex", "params": {"use_3d_mapping": false, "uvwgen": "@box"}},
        {"type": "BRDFTeskMtl", "name": "glow", "params": {"diffuse": [0, 0, 0], "self_illumination": "@wallTex"}},
        {"type": "GeomStaticMesh", "name": "wallMesh", "params": {"vertices": [[-5, -5, -4], [5, -5, -4],
          [5, 5, -4], [-5, 5, -4]], "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "Node", "name": "wall", "params": {"geometry": "@wallMesh", "material": "@glow"}})" +
           slab + "]}";
  };
  const double a = 35 * pi / 180;
  std::ostringstream tilt;
  tilt << "{\"matrix\": [[" << std::cos(a) << ", 0, " << -std::sin(a) << "], [0, 1, 0], [" << std::sin(a) << ", 0, "
       << std::cos(a) << "]], \"offset\": [0, 0, 0]}";
  const auto slab = [&](const std::string& refract, const std::string& opacity) {
    return R"(,
        {"type": "TexTiles", "name": "tiles", "params": {"uvwgen": "@box", "horizontal_count": 4,
          "vertical_count": 4, "horizontal_gap": 6, "vertical_gap": 6, "color_tiles": [1, 1, 1, 1],
          "color_mortar": [0.5, 0.5, 0.5, 1]}},
        {"type": "BRDFTeskMtl", "name": "pane", "params": {"diffuse": [0, 0, 0], "reflect": [0, 0, 0],
          "refract": )" + refract + R"(, "refract_ior": 1.5, "opacity": )" + opacity + R"(}},
        {"type": "GeomStaticMesh", "name": "slabMesh", "params": )" + boxParams(-6, 6, -6, 6, -0.5f, 0.5f) + R"(},
        {"type": "Node", "name": "slab", "params": {"geometry": "@slabMesh", "material": "@pane",
          "transform": )" + tilt.str() + "}}";
  };
  MtlTempFolder dir;
  Image open;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, scene(""), open, errors)) << errors;
  // The largest change of the wall's red and green over the image.
  const auto largestChange = [&](const Image& image) {
    double most = 0;
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++)
        for (int ch = 0; ch < 2; ch++)
          most = std::max(most, std::fabs(double(image.pixel(x, y)[ch]) - open.pixel(x, y)[ch]));
    return most;
  };
  struct Case {
    const char* label;
    std::string refract, opacity;
    bool bends;
  };
  const Case cases[] = {
      {"plain opacity 1: index 1.5 bends the view", "[1, 1, 1]", "1", true},
      {"tiles as opacity: index 1.0 on tiles and mortar", "[1, 1, 1]", R"("@tiles::out_intensity")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image image;
    ASSERT_TRUE(renderSceneText(dir, scene(slab(c.refract, c.opacity)), image, errors)) << errors;
    const double change = largestChange(image);
    if (c.bends) EXPECT_GT(change, 0.01);
    else EXPECT_LT(change, 1e-3);
    std::printf("  %s: the wall's colours change by %.4f at most\n", c.label, change);
  }
  // The texture varies over the slab: without refraction, a tile (opacity
  // 1) on either face hides the wall, and where the ray passes mortar (0.5)
  // on both it lets a quarter through.
  Image seen;
  ASSERT_TRUE(renderSceneText(dir, scene(slab("[0, 0, 0]", R"("@tiles::out_intensity")")), seen, errors)) << errors;
  int hidden = 0, quarter = 0;
  for (int y = 0; y < seen.height; y++)
    for (int x = 0; x < seen.width; x++) {
      const double wall = open.pixel(x, y)[0] + open.pixel(x, y)[1], here = seen.pixel(x, y)[0] + seen.pixel(x, y)[1];
      ASSERT_GT(wall, 0.05) << "pixel " << x << "," << y;
      if (here < 1e-4) hidden++;
      else if (std::fabs(here / wall - 0.25) < 0.01) quarter++;
    }
  EXPECT_GT(hidden, 0);
  EXPECT_GT(quarter, 0);
}

}  // namespace
