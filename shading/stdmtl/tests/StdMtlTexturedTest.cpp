// The standard material's inputs that come from other plug-ins: anisotropy
// axes from a UVW generator (anisotropy_derivation 1), and a colour texture
// given where a generator belongs, which is reported and leaves the default
// axes.
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <cmath>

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
