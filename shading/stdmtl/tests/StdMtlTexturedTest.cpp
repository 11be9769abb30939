// The standard material's inputs that come from other plug-ins: anisotropy
// axes from a UVW generator (anisotropy_derivation 1), and a colour texture
// given where a generator belongs, which is reported and leaves the default
// axes.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
