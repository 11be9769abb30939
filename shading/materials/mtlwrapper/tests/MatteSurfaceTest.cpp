// The matte surface's shading through the loaded wrapper, against the
// values its rule gives: the background where nothing shadows it, the
// shadow of a light, its brightness and tint, the GI shadow, the captured
// reflection of the base, the alpha, and the render channels it writes.
#include "shading/materials/mtlwrapper/tests/WrapperFixture.h"

#include <gtest/gtest.h>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Absolute tolerance per channel, checked with EXPECT so one wrong colour reports every channel
// that is off. `what` names the quantity, and the caller's SCOPED_TRACE, if it has one, names the
// row.
void expectColor(const Color& c, const Color& want, const char* what, float tol = 1e-5f) {
  EXPECT_NEAR(c.r, want.r, tol) << what;
  EXPECT_NEAR(c.g, want.g, tol) << what;
  EXPECT_NEAR(c.b, want.b, tol) << what;
}

// A light straight above the matte: its light arrives as `shadowed` of `unshadowed`.
LightSampleIn lightAbove(float shadowed, float unshadowed) {
  // The ratio of the two colours is what the matte reads as shadow: 0.75 of 1 is a quarter shadow.
  // Both are grey, so a row's arithmetic is the same in all three channels.
  return {Vector(0, 0, 1), Color(shadowed), Color(unshadowed)};
}

// The defaults describe a lit, unshadowed matte without tint or GI, so a row names only what
// differs. Designated initialisers must follow the order of these fields; a new field belongs
// where the rows can still name it in order.
struct MatteCase {
  const char* what;
  float shadowed = 1, unshadowed = 1;  // the light above
  float brightness = 1;
  Color tint{0, 0, 0};
  bool affectAlpha = false;
  float contribution = 1;  // alpha_contribution
  Color giUnshadowed{0, 0, 0}, giShadowed{0, 0, 0};
  Color wantColor, wantAlpha;
};

TEST(MatteSurfaceTest, TheMatteShowsTheBackgroundItsShadowsLeave) {
  // With a background of 0.5, a quarter shadow leaves 0.5 * 0.75 = 0.375 and, as alpha from the
  // shadow alone, 1 - 0.75 = 0.25. A light of 1.5 against 1 leaves the whole background and adds
  // the excess, 0.5 + 0.5 = 1. GI works by the same ratio: 0.1 / 0.4 = 0.25 gives 0.125.
  const MatteCase cases[] = {
      {.what = "no light: the background, alpha 1", .shadowed = 0, .unshadowed = 0,
       .wantColor = Color(0.5f), .wantAlpha = Color(1.0f)},
      {.what = "lit, unshadowed", .wantColor = Color(0.5f), .wantAlpha = Color(1.0f)},
      {.what = "full shadow: black, alpha 1", .shadowed = 0, .wantColor = Color(0.0f), .wantAlpha = Color(1.0f)},
      {.what = "full shadow at brightness 0.5", .shadowed = 0, .brightness = 0.5f, .wantColor = Color(0.25f),
       .wantAlpha = Color(1.0f)},
      {.what = "full shadow tinted red", .shadowed = 0, .tint = Color(1, 0, 0), .wantColor = Color(1, 0, 0),
       .wantAlpha = Color(1.0f)},
      {.what = "quarter shadow, alpha from the shadow alone", .shadowed = 0.75f, .affectAlpha = true,
       .contribution = -1, .wantColor = Color(0.375f), .wantAlpha = Color(0.25f)},
      {.what = "quarter shadow, the base's opaque alpha", .shadowed = 0.75f, .affectAlpha = true,
       .wantColor = Color(0.375f), .wantAlpha = Color(1.0f)},
      {.what = "more light than unshadowed: the excess is added", .shadowed = 1.5f,
       .wantColor = Color(1.0f), .wantAlpha = Color(1.0f)},
      {.what = "GI shadow only", .shadowed = 0, .unshadowed = 0, .giUnshadowed = Color(0.4f),
       .giShadowed = Color(0.1f), .wantColor = Color(0.125f), .wantAlpha = Color(1.0f)},
  };
  // Each row loads a wrapper of its own, so no parameter carries over from the row before.
  for (const MatteCase& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedWrapper w;
    w.set("matte_surface", true);
    w.set("shadows", true);
    w.set("affect_alpha", c.affectAlpha);
    w.set("shadow_brightness", c.brightness);
    w.set("shadow_tint_color", c.tint);
    w.set("alpha_contribution", c.contribution);
    // The parameters are all set before this call, which readies the wrapper for shading.
    w.frame();
    MatteContext rc;
    rc.lights.push_back(lightAbove(c.shadowed, c.unshadowed));
    rc.giUnshadowed = c.giUnshadowed;
    rc.giShadowed = c.giShadowed;
    const ShadeResult r = w.shade(rc);
    expectColor(r.color, c.wantColor, "colour");
    expectColor(r.alpha, c.wantAlpha, "alpha");
  }
}

// The expected colour is reflection * amount + background * (1 - amount * reflection alpha). At
// amount 0.5 the red is 0.3 * 0.5 + 0.5 * 0.5 = 0.4. No light is added, so no shadow mixes into
// the result.
TEST(MatteSurfaceTest, TheBaseReflectionReplacesTheBackgroundItHides) {
  struct Case {
    const char* what;
    float amount;
    Color wantColor;
  } cases[] = {{"reflection_amount 1, reflection alpha 1: the reflection alone", 1, Color(0.3f, 0.2f, 0.1f)},
               {"reflection_amount 0: the background", 0, Color(0.5f)},
               {"reflection_amount 0.5", 0.5f, Color(0.15f + 0.25f, 0.1f + 0.25f, 0.05f + 0.25f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedWrapper w;
    w.set("matte_surface", true);
    w.set("reflection_amount", c.amount);
    w.base.reflection = Color(0.3f, 0.2f, 0.1f);
    w.base.reflectionAlpha = Color(1.0f);
    w.frame();
    MatteContext rc;
    const ShadeResult r = w.shade(rc);
    expectColor(r.color, c.wantColor, "colour");
    // The base is shaded exactly once at every amount, even at 0 where its reflection does not
    // show.
    EXPECT_EQ(w.base.shades, 1);
  }
}

// A matte ground whose base is itself a matte wrapper: the inner matte
// shades into the outer one's fragment (its background goes there, not into
// its colour), so the lit, unshadowed ground shows the background once.
TEST(MatteSurfaceTest, AMatteOfAMatteShowsTheBackgroundOnce) {
  LoadedWrapper outer;
  // The chain is outer, then inner, then the fixture's base. The inner wrapper comes from the
  // outer fixture's manager, so both are made by the same loaded library.
  Plugin* inner = outer.manager->newPluginByName("MtlWrapper", nullptr, 0);
  ASSERT_NE(inner, nullptr);
  auto* innerPart = static_cast<TeskPluginInterface*>(inner->getInterface(EXT_TESK_PLUGIN));
  const auto setInner = [&](const char* name, const TeskParamValue& v) {
    innerPart->setParameter(new TeskPluginParameter(name, v));
  };
  setInner("base_material", TeskParamValue::ofPlugin(&outer.base));
  setInner("matte_surface", TeskParamValue::ofBool(true));
  setInner("shadows", TeskParamValue::ofBool(true));
  outer.set("base_material", static_cast<PluginBase*>(inner));
  outer.set("matte_surface", true);
  outer.set("shadows", true);
  // The test starts the inner wrapper itself, and does so before the outer one, so that the
  // outer's base is ready when the outer begins its frame.
  innerPart->renderBegin(&outer.renderer);
  innerPart->frameBegin(&outer.renderer);
  outer.frame();
  MatteContext rc;
  rc.lights.push_back(lightAbove(1, 1));
  const ShadeResult r = outer.shade(rc);
  // A background added by both mattes would read 0.5 + 0.5 = 1 here.
  expectColor(r.color, Color(0.5f), "colour");
  expectColor(r.alpha, Color(1.0f), "alpha");
  EXPECT_EQ(outer.base.shades, 1);
  // The inner wrapper is closed in the reverse of the order it was begun: the frame first, then
  // the render.
  innerPart->frameEnd(&outer.renderer);
  innerPart->renderEnd(&outer.renderer);
}

TEST(MatteSurfaceTest, WithChannelsTheBackgroundGoesToTheChannels) {
  LoadedWrapper w;
  w.set("matte_surface", true);
  w.set("shadows", true);
  // Keeps GI out of the sums, so the single light alone decides the expected values.
  w.set("gi_amount", 0.0f);
  w.frame();
  MatteContext rc;
  rc.background = Color(0.5f, 0.4f, 0.2f);
  rc.lights.push_back(lightAbove(0.25f, 1));  // S = 0.25
  ChannelSums channels;
  rc.channels = &channels;
  const ShadeResult r = w.shade(rc);
  const Color b0 = rc.background, bg = b0 * 0.25f;
  expectColor(r.color, Color(0.0f), "colour: the background went to the channels");
  expectColor(channels.at(4), bg, "channel 4");
  expectColor(channels.at(124), bg, "channel 124");
  expectColor(channels.at(105), b0 * 0.75f, "channel 105: B0 (1 - V)");
  expectColor(channels.at(111), Color(0.25f), "channel 111: shadowed light");
  expectColor(channels.at(112), Color(0.75f), "channel 112: light the shadow takes");
  expectColor(channels.at(128), Color(0.75f), "channel 128: the shadow's share");
  // The base's own channels stayed in the matte's fragment.
  EXPECT_EQ(channels.sums.count(channelReflection), 0u);
}

}  // namespace
