// The framework's real-time descriptions through the built test textures
// (TestRTTexture of tesk_TestRTTextures describes itself as "color r g b a"
// followed by its modifier lines):
// the modifier lines, the sub-texture blocks of connected multipliers and
// offsets, the out_alpha and out_intensity writers, the packing of baked
// pixels, and the shade data of the bake's hits.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"
#include "textures/framework/UVTexSampler.h"
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace textest;

namespace {

// Asks textures for their real-time description and compares the text written, then checks the two
// helpers of the bake: pixel packing and the shade data of its hits. The text tests build textures
// in a TextureRig, connect them through Ref, and go through describe, which finds the writer with
// rtPart and collects its answer and text. The packing and shade data tests need no rig and call
// the code directly.
TeskParamValue Ref(const TextureRig::Texture& t, const char* output = "") {
  return TeskParamValue::ofPlugin(t.plugin, output);
}

// The writer is reached through the owner plugin and not through the part itself. Null comes back
// for a null part, for a part without an owner and for an owner without a real-time interface.
RTTexInterface* rtPart(PluginInterface* part) {
  PluginBase* owner = part ? part->getPlugin() : nullptr;
  return owner ? static_cast<RTTexInterface*>(owner->getInterface(EXT_RTTEX)) : nullptr;
}

// An answer of -1 means no writer was found, which keeps it apart from a writer that ran and
// returned 0 because it does not serve the target.
struct Written {
  int answer = -1;
  std::string text;
};

// What the real-time part behind `part` writes for (output, target).
Written describe(PluginInterface* part, const char* output, const char* target, OCLData* data = nullptr) {
  Written w;
  RTTexInterface* rt = rtPart(part);
  if (!rt) return w;
  ShaderSource s;
  w.answer = rt->writeRTSource(output, "", target, s, data);
  w.text = s.getText();
  return w;
}

TEST(RTDescription, TextsOfTheFrameworkWriters) {
  ASSERT_TRUE(rtTestTextures().ok()) << dlerror();
  struct Case {
    const char* label;
    Params params;     // of the described texture, a TestRTTexture
    Params subParams;  // of a second TestRTTexture that params may reference as "@sub"
    const char* output;  // the described part: "" the texture itself, or an output
    const char* target;
    int answer;
    const char* text;
  };
  // Its kind stays None, which is how the loop below recognises it. The table is built before any
  // rig exists, so it cannot hold a real plugin reference.
  const TeskParamValue sub;  // stands for a reference to the second texture
  // Each connected modifier adds the other texture's whole block, then a subtex with the bitmap
  // number of its slot. An alpha modifier has one step more: the block, -974 for out_alpha, then
  // -982 for the multiplier or -981 for the offset. The case with all four lists its parameters in
  // reverse, to show that the text follows a fixed order and not the order of setting. Constant
  // modifiers leave no trace in the text, even when they are not neutral.
  const Case cases[] = {
      {"defaults: invert_alpha only", {}, {}, "", "MaterialDescriptor", 1, "color 0.5 0.5 0.5 1.0\ninvert_alpha\n"},
      {"Maya order, invert and alpha_from_intensity 2",
       {{"compatibility_with", I(1)}, {"invert", B(true)}, {"alpha_from_intensity", I(2)}},
       {},
       "",
       "MaterialDescriptor",
       1,
       "color 0.5 0.5 0.5 1.0\ncompatibility_with 1\ninvert_color\ninvert_alpha\nalpha_from_intensity 2\n"},
      {"compatibility 2 writes no order line, invert_alpha off writes nothing",
       {{"compatibility_with", I(2)}, {"invert_alpha", B(false)}, {"alpha_from_intensity", I(1)}},
       {},
       "",
       "MaterialDescriptor",
       1,
       "color 0.5 0.5 0.5 1.0\nalpha_from_intensity 1\n"},
      {"color_mult connected: the texture's block bound to -980",
       {{"color_mult", sub}},
       {{"raw_color", C(0.2f, 0.4f, 0.6f)}, {"invert_alpha", B(false)}},
       "",
       "MaterialDescriptor",
       1,
       "color 0.5 0.5 0.5 1.0\ninvert_alpha\nsubtex\ncolor 0.2 0.4 0.6 1.0\nsubtex\nbitmap -980\n"},
      {"all four connected, in the order mult, offset, alpha mult, alpha offset",
       {{"alpha_offset", sub}, {"alpha_mult", sub}, {"color_offset", sub}, {"color_mult", sub}},
       {{"invert_alpha", B(false)}},
       "",
       "MaterialDescriptor",
       1,
       "color 0.5 0.5 0.5 1.0\ninvert_alpha\n"
       "subtex\ncolor 0.5 0.5 0.5 1.0\nsubtex\nbitmap -980\n"
       "subtex\ncolor 0.5 0.5 0.5 1.0\nsubtex\nbitmap -979\n"
       "subtex\ncolor 0.5 0.5 0.5 1.0\nsubtex\nbitmap -974\nsubtex\nbitmap -982\n"
       "subtex\ncolor 0.5 0.5 0.5 1.0\nsubtex\nbitmap -974\nsubtex\nbitmap -981\n"},
      {"constants, neutral or not, write nothing",
       {{"color_mult", AC(0.5f, 1, 1, 1)}, {"color_offset", AC(0, 0, 0, 1)}, {"alpha_mult", F(2)},
        {"alpha_offset", F(0)}, {"invert_alpha", B(false)}},
       {},
       "",
       "MaterialDescriptor",
       1,
       "color 0.5 0.5 0.5 1.0\n"},
      {"alpha_mult from another texture's out_alpha",
       {{"alpha_mult", sub}, {"invert_alpha", B(false)}},
       {{"raw_color", C(0.1f, 0.2f, 0.3f)}, {"raw_alpha", F(0.5)}, {"invert_alpha", B(false)}},
       "",
       "MaterialDescriptor",
       1,
       "color 0.5 0.5 0.5 1.0\nsubtex\ncolor 0.1 0.2 0.3 0.5\nsubtex\nbitmap -974\nsubtex\nbitmap -982\n"},
      {"out_alpha: the owner, then its slot", {{"invert_alpha", B(false)}}, {}, "out_alpha", "MaterialDescriptor", 1,
       "color 0.5 0.5 0.5 1.0\nsubtex\nbitmap -974\n"},
      {"out_intensity: the owner, then its slot", {{"invert_alpha", B(false)}}, {}, "out_intensity",
       "MaterialDescriptor", 1, "color 0.5 0.5 0.5 1.0\nsubtex\nbitmap -973\n"},
      {"out_alpha for OCL", {}, {}, "out_alpha", "OCL", 0, ""},
      {"out_intensity for OCL", {}, {}, "out_intensity", "OCL", 0, ""},
      {"the test texture itself for OCL", {}, {}, "", "OCL", 0, ""},
      {"a target differing in case", {}, {}, "", "materialdescriptor", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    // Made for every case, used or not; it has to exist before its reference can go into the first
    // texture's parameters.
    TextureRig::Texture& second = rig.make("TestRTTexture", c.subParams);
    Params params;
    for (const auto& [name, value] : c.params) {
      const bool isSub = value.kind == TeskParamValue::None;
      // A float modifier reaches the second texture's alpha.
      const bool alpha = std::string(name).rfind("alpha", 0) == 0;
      params.push_back({name, isSub ? Ref(second, alpha ? "out_alpha" : "") : value});
    }
    TextureRig::Texture& t = rig.make("TestRTTexture", params);
    ASSERT_NE(t.plugin, nullptr);
    rig.begin();
    // An empty output name selects the texture itself. The sub-outputs are asked for "color" as
    // well, just like the texture.
    PluginInterface* part = c.output[0] ? t.output<PluginInterface>(c.output) : static_cast<PluginInterface*>(t.color());
    const Written w = describe(part, "color", c.target);
    EXPECT_EQ(w.answer, c.answer);
    EXPECT_EQ(w.text, c.text);
  }
}

TEST(RTDescription, OutAlphaOfAnOwnerWithoutDescriptionIsOpaqueBlack) {
  ASSERT_TRUE(testTextures().ok()) << dlerror();
  TextureRig rig;
  TextureRig::Texture& t = rig.make("TestCommonTexture");
  rig.begin();
  // TestCommonTexture has no description to put first, so out_alpha writes an opaque black in its
  // place and then its slot.
  const Written alpha = describe(t.output<PluginInterface>("out_alpha"), "color", "MaterialDescriptor");
  EXPECT_EQ(alpha.answer, 1);
  EXPECT_EQ(alpha.text, "color 0.0 0.0 0.0 1.0\nsubtex\nbitmap -974\n");
  const Written intensity = describe(t.output<PluginInterface>("out_intensity"), "color", "MaterialDescriptor");
  EXPECT_EQ(intensity.answer, 1);
  // out_intensity writes no substitute colour in the same situation: the text begins directly with
  // its slot, and the answer is still 1.
  EXPECT_EQ(intensity.text, "subtex\nbitmap -973\n");
  EXPECT_EQ(rtPart(t.color()), nullptr);  // a common texture has no real-time part of its own
}

TEST(RTDescription, ATextureReferencingItselfEnds) {
  ASSERT_TRUE(rtTestTextures().ok()) << dlerror();
  TextureRig rig;
  TextureRig::Texture& t = rig.make("TestRTTexture", {{"invert_alpha", B(false)}});
  // The reference can only be set after the texture exists. Returning from describe at all is the
  // main point here, since following the link without a limit would never end.
  t.set("color_offset", Ref(t));
  rig.begin();
  const Written w = describe(t.color(), "color", "MaterialDescriptor");
  EXPECT_EQ(w.answer, 1);
  // rfind with position 0 tests for a prefix. invert_alpha is off, so no modifier line comes
  // between the colour and the nested block. How deep the nesting goes is left open.
  EXPECT_EQ(w.text.rfind("color 0.5 0.5 0.5 1.0\nsubtex\ncolor", 0), 0u) << w.text;
  EXPECT_NE(w.text.find("bitmap -979\n"), std::string::npos);
}

TEST(RTDescription, BakedPixelsPackEachChannel) {
  struct Case {
    const char* label;
    AColor color;
    uint32_t pixel;
  };
  // Converting NaN to an integer is undefined in C++, so the packing has to handle it before the
  // conversion.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Alpha sits in the top byte, then red, green and blue. A channel is multiplied by 256, cut to a
  // whole number and limited to 255: 0.5 gives 128 (0x80), 0.0039 gives 0.998 and so 0, 0.0040
  // gives 1.024 and so 1, and 0.99609375 gives exactly 255. Scaling by 255 would turn that last
  // one into 254.
  const Case cases[] = {
      {"full red, half green", AColor(1, 0.5f, 0, 1), 0xFFFF8000u},
      {"out of range channels clamp", AColor(2, -1, 0.999f, 0.25f), 0x40FF00FFu},
      {"black, transparent", AColor(0, 0, 0, 0), 0x00000000u},
      {"just below a step", AColor(0.0039f, 0.0040f, 0.99609375f, 0.5f), 0x800001FFu},
      {"NaN gives 0", AColor(nan, 1, nan, nan), 0x0000FF00u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(packRTPixel(c.color), c.pixel);
  }
}

// The bake prepares each texel's hit with the weights (1 - u, v, u - v):
// the sampler answers the uvw (u, v, 0) from them, and a transform with a
// zero matrix and that uvw as offset; it ignores what it was made with.
TEST(RTDescription, TheBakesShadeDataAnswersFromTheHitsWeights) {
  // The offset (5, 6, 7) and the factors 2 and 3 are there to be noticed: none of them may appear
  // in the answers below.
  UVTexSampler sampler(Transform(Matrix::identity(), Vector(5, 6, 7)), 2.0f, 3.0f);
  // The pointer must be that of the MappedSurface base, because callers cast the returned
  // interface straight to that type.
  EXPECT_EQ(sampler.getInterface(EXT_MAPPED_SURFACE), static_cast<MappedSurface*>(&sampler));
  EXPECT_EQ(sampler.getInterface(EXT_SURFACE_INFO), nullptr);
  EXPECT_EQ(sampler.getInterface(EXT_TEXTURE), nullptr);
  auto* surface = static_cast<MappedSurface*>(sampler.getInterface(EXT_MAPPED_SURFACE));
  ASSERT_NE(surface, nullptr);
  struct Case {
    float u, v;
  } cases[] = {{0.5f / 512, 1 - 0.5f / 512}, {0.25f, 0.75f}, {0.75f, 0.125f}, {1 - 0.5f / 512, 0.5f / 512}};
  // The points lie on both sides of u = v, so the third weight is negative for some of them; the
  // three still add up to 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "u " << c.u << ", v " << c.v);
    TeskContext rc;
    // u comes back as 1 minus the first weight and v is the second. For u 0.25 and v 0.75 the
    // weights are (0.75, 0.75, -0.5).
    rc.rayresult.bary = Vector(1.0f - c.u, c.v, c.u - c.v);
    rc.rayresult.hitPoint = TracePoint(c.u, c.v, 0);
    rc.rayresult.shadeData = &sampler;
    // Every channel number gets the same answer, including one as high as 7.
    for (int channel : {0, 1, 7}) {
      SCOPED_TRACE(channel);
      const Vector uvw = surface->getUVWcoords(rc, channel);
      EXPECT_FLOAT_EQ(uvw.x, c.u);
      EXPECT_FLOAT_EQ(uvw.y, c.v);
      EXPECT_EQ(uvw.z, 0.0f);
      const Transform t = surface->getLocalUVWTransform(rc, channel);
      // With a zero matrix the transform sends any point to its offset, which is the uvw of the
      // hit.
      for (int k = 0; k < 3; k++) EXPECT_EQ(t.m[k], Vector(0, 0, 0));
      EXPECT_EQ(t.offs, uvw);
      EXPECT_EQ(surface->getChannelScalar(rc, channel), 0.0f);
    }
  }
}

}  // namespace
