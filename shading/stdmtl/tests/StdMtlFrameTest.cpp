// What the standard material derives once per frame, through the loaded
// library and a renderer: the fog colour and its unit scale, the biased fog
// exponent, the scatter exponent, the refraction index against the opacity,
// when it is the volume of its objects; the same again in a second frame.
#include "shading/stdmtl/tests/LoadedMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace TUtils;

namespace {

// Sets parameters on a freshly loaded material, runs whole frames through its renderer, and then
// reads the derived fields or the collected messages. Parameters must be set before the frame
// starts, since that is when the values are worked out. One test pairs a setup with an expectation
// for each row and repeats the frame on the same material; the other feeds values out of range and
// looks at the warning, the fallback and whether a BSDF can still be made.
struct FrameCase {
  const char* label;
  std::function<void(LoadedMaterial&)> given;
  std::function<void(const BRDFTeskMtl&)> expect;
};

// Compares to within a few float steps, which allows for the rounding of a power but not for a
// wrong exponent.
void expectGrey(const Color& c, float v) {
  EXPECT_FLOAT_EQ(c.r, v);
  EXPECT_FLOAT_EQ(c.g, v);
  EXPECT_FLOAT_EQ(c.b, v);
}

// Checks the derived fields after a first and a second frame, for values given plainly, by texture
// or not at all.
TEST(StdMtlFrameTest, DerivedValuesOfEachFrame) {
  const FrameCase cases[] = {
      {"fog 0.5 with fog_mult 2, unit scale off",
       [](LoadedMaterial& m) {
         m.set("fog_color", Color(0.5f));
         m.set("fog_mult", 2.0f);
         // Keeps the scene's units out of the result, so the fog is 0.5^2 = 0.25 from fog_mult
         // alone.
         m.set("fog_unit_scale_on", 0);
       },
       [](const BRDFTeskMtl& m) {
         EXPECT_EQ(m.fogOn, 1);
         expectGrey(m.fogColor, 0.25f);
         // The volume pointer refers to the material's own part when it has fog or a refraction
         // index texture, and is null otherwise.
         EXPECT_EQ(m.volume, &m.volumePart);
       }},
      {"white fog: none, and no volume without a refraction index texture", [](LoadedMaterial&) {},
       [](const BRDFTeskMtl& m) {
         EXPECT_EQ(m.fogOn, 0);
         expectGrey(m.fogColor, 1);
         EXPECT_EQ(m.volume, nullptr);
       }},
      {"white fog with a refract_ior texture: the volume", [](LoadedMaterial& m) { m.setTexture("refract_ior", 1.5f); },
       [](const BRDFTeskMtl& m) {
         EXPECT_EQ(m.fogOn, 0);
         EXPECT_EQ(m.volume, &m.volumePart);
       }},
      {"fog 0.5 with metres scale 0.02: the fog raised to 2 by the units",
       [](LoadedMaterial& m) {
         m.set("fog_color", Color(0.5f));
         // A metres scale of 0.02 acts as an exponent of 2, so 0.5 becomes 0.25 with fog_mult left
         // alone.
         m.renderer.getSequenceData().unitsInfo.metersScale = 0.02;
       },
       [](const BRDFTeskMtl& m) { expectGrey(m.fogColor, 0.25f); }},
      {"fog texture: its exponent takes fog_mult and the unit scale",
       [](LoadedMaterial& m) {
         m.setTexture("fog_color_tex", Color(0.5f));
         m.set("fog_mult", 3.0f);
         m.renderer.getSequenceData().unitsInfo.metersScale = 0.02;
       },
       [](const BRDFTeskMtl& m) {
         // A textured fog has no single colour to raise to a power for the frame, so the exponent
         // itself is kept: 3 * 2 = 6.
         EXPECT_EQ(m.fogOn, 1);
         EXPECT_FLOAT_EQ(m.fogMultEff, 6.0f);
       }},
      {"fog texture without the units record: fog_mult alone",
       [](LoadedMaterial& m) {
         m.setTexture("fog_color_tex", Color(0.5f));
         m.set("fog_mult", 3.0f);
         // Without the units record the scale factor falls back to 1 and the exponent stays 3.
         m.renderer.getSequenceData().removeInterface(&m.renderer.getSequenceData().unitsInfo);
       },
       [](const BRDFTeskMtl& m) { EXPECT_FLOAT_EQ(m.fogMultEff, 3.0f); }},
      {"fog_bias 1", [](LoadedMaterial& m) { m.set("fog_bias", 1.0f); },
       [](const BRDFTeskMtl& m) { EXPECT_FLOAT_EQ(m.fogBias, 0.5f); }},
      {"fog_bias -1", [](LoadedMaterial& m) { m.set("fog_bias", -1.0f); },
       [](const BRDFTeskMtl& m) { EXPECT_FLOAT_EQ(m.fogBias, 2.0f); }},
      {"fog_bias 0", [](LoadedMaterial&) {}, [](const BRDFTeskMtl& m) { EXPECT_FLOAT_EQ(m.fogBias, 1.0f); }},
      {"scatter direction 0.5", [](LoadedMaterial&) {},
       [](const BRDFTeskMtl& m) { EXPECT_NEAR(m.translucencyScatterDir, std::pow(2.0, 3.5) - 1, 1e-4); }},
      {"scatter direction 1 counts as 0.99999", [](LoadedMaterial& m) { m.set("translucency_scatter_dir", 1.0f); },
       [](const BRDFTeskMtl& m) {
         // At exactly 1 the formula would divide by zero. The expected value is computed in float
         // as well, because 1 - 0.99999f is not quite 1e-5 and the power of 3.5 enlarges that
         // difference.
         EXPECT_FLOAT_EQ(m.translucencyScatterDir, 1 / std::pow(1 - 0.99999f, 3.5f) - 1);
       }},
      {"opacity plain 0.5: index 1.0, refract_ior dropped",
       [](LoadedMaterial& m) {
         m.set("opacity", 0.5f);
         m.setTexture("refract_ior", 1.5f);
       },
       [](const BRDFTeskMtl& m) {
         EXPECT_FLOAT_EQ(m.constIor, 1.0f);
         EXPECT_EQ(m.refractIor, nullptr);
         // Dropping the index texture also takes away the reason to be a volume, as the fog here
         // is white.
         EXPECT_EQ(m.volume, nullptr);
       }},
      {"opacity textured: index 1.0",
       [](LoadedMaterial& m) {
         // A texture counts as possible transparency even when it returns 1, so the index is
         // dropped just as for a plain 0.5.
         m.setTexture("opacity", 1.0f);
         m.setTexture("refract_ior", 1.5f);
       },
       [](const BRDFTeskMtl& m) {
         EXPECT_FLOAT_EQ(m.constIor, 1.0f);
         EXPECT_EQ(m.refractIor, nullptr);
       }},
      {"opacity missing: refract_ior kept", [](LoadedMaterial& m) { m.setTexture("refract_ior", 1.5f); },
       [](const BRDFTeskMtl& m) {
         // The constant keeps its default of 1.6; the texture's 1.5 is held beside it and does not
         // replace it.
         EXPECT_FLOAT_EQ(m.constIor, 1.6f);
         EXPECT_NE(m.refractIor, nullptr);
       }},
      {"opacity plain 1: refract_ior kept",
       [](LoadedMaterial& m) {
         m.set("opacity", 1.0f);
         m.setTexture("refract_ior", 1.5f);
       },
       [](const BRDFTeskMtl& m) {
         EXPECT_FLOAT_EQ(m.constIor, 1.6f);
         EXPECT_NE(m.refractIor, nullptr);
       }},
      {"fresnel_ior locked: the refraction index texture",
       [](LoadedMaterial& m) {
         m.setTexture("refract_ior", 1.5f);
         // Given but ignored while the lock is on: the Fresnel index must be the same texture
         // object as the refraction index.
         m.setTexture("fresnel_ior", 2.0f);
       },
       [](const BRDFTeskMtl& m) { EXPECT_EQ(m.fresnelIor, m.refractIor); }},
      {"fresnel_ior unlocked: its own",
       [](LoadedMaterial& m) {
         m.setTexture("refract_ior", 1.5f);
         m.setTexture("fresnel_ior", 2.0f);
         m.set("fresnel_ior_lock", 0);
       },
       [](const BRDFTeskMtl& m) {
         // A null pointer would also differ from refractIor, so it is ruled out first.
         ASSERT_NE(m.fresnelIor, nullptr);
         EXPECT_NE(m.fresnelIor, m.refractIor);
       }},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMaterial m;
    ASSERT_TRUE(m.ok());
    c.given(m);
    // The second frame must start from the parameters again. If it worked on the derived values,
    // fog 0.5 with fog_mult 2 would go from 0.25 to 0.0625.
    for (int frame = 0; frame < 2; frame++) {
      SCOPED_TRACE(frame == 0 ? "first frame" : "second frame");
      m.frame();
      c.expect(*m.mtl);
      EXPECT_EQ(m.mtl->clampColors, 1);
    }
    // Valid settings must not warn; the first message is read only when the check fails, so an
    // empty list is no problem.
    EXPECT_TRUE(m.messages().empty()) << m.messages().front();
  }
}

TEST(StdMtlFrameTest, BadValuesWarnOnceNamingTheMaterial) {
  struct Case {
    const char* label;
    const char* param;
    // Held as a float for all rows; the two integer parameters are converted back when they are
    // set.
    float value;
    const char* named;
  };
  const Case cases[] = {
      {"brdf_type 5: no BSDF", "brdf_type", 5, "brdf_type 5"},
      {"anisotropy_axis 3: axis 2", "anisotropy_axis", 3, "anisotropy_axis 3"},
      {"anisotropy_axis -1: axis 2", "anisotropy_axis", -1, "anisotropy_axis -1"},
      {"refract_ior 0: 1", "refract_ior", 0, "refract_ior 0"},
      {"fresnel_ior -2 unlocked: 1", "fresnel_ior", -2, "fresnel_ior -2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMaterial m;
    ASSERT_TRUE(m.ok());
    if (std::string(c.param) == "brdf_type" || std::string(c.param) == "anisotropy_axis")
      m.set(c.param, int(c.value));
    else
      m.set(c.param, c.value);
    // Unlocked so that fresnel_ior is read for itself; under the lock its bad value would be
    // replaced by the refraction index.
    m.set("fresnel_ior_lock", 0);
    m.frame();
    // A second frame meets the same bad value, and the single message expected below shows that
    // the warning is not repeated.
    m.frame();
    const auto texts = m.messages();
    // Fatal, since the text of the first message is read next.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("glass1"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(c.named), std::string::npos) << texts[0];
    if (std::string(c.param) == "anisotropy_axis") {
      // Axis values on either side of the range, 3 and -1, both end at 2.
      EXPECT_EQ(m.mtl->anisotropyAxis, 2);
    }
    TeskContext rc;
    BSDFSampler* b = m.bsdfs->newBSDF(rc, 0, nullptr);
    // An unknown lobe family is the one bad value here that leaves the material without a BSDF;
    // the others fall back and still shade.
    EXPECT_EQ(b == nullptr, std::string(c.param) == "brdf_type");
    m.bsdfs->deleteBSDF(rc, b, nullptr);
  }
}

}  // namespace
