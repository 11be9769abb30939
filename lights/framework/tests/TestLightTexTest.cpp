// The light tests' texture (tesk_TestLightTex) at shading points: each mode
// against the value its parameters promise, the uvw read from the hit's
// mapped surface, the float part, and a hit without a mapped surface.
#include "lights/framework/LightSurface.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "platform/core/TeskTexture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// A surface whose uvw is what the test says.
class FixedSurface : public LightSurface {
public:
  // The uvw travels as the offset of an identity matrix, the same for any context and channel, so
  // a case sets the texture's coordinates directly.
  Transform getLocalUVWTransform(const TeskContext&, int) override { return Transform(Matrix::identity(), uvw); }
  Vector uvw;
};

// Each case gets its own texture and context, so no parameter or flag carries over to the next,
// and its one expected value is checked through both the colour and the float part.
TEST(TestLightTex, ModesGiveWhatTheirParametersSay) {
  struct Param {
    const char* name;
    TeskParamValue value;
  };
  struct Case {
    const char* label;
    std::vector<Param> params;
    Vector uvw, rayDir;
    // Both colours are grey, so their mean equals their red and this number serves the float part
    // too.
    float expected;  // red channel, with color_a 1 and color_b 0.25
    unsigned rayFlags = 0;
  };
  constexpr unsigned texFlags = rayFlagNoUVWCache | rayFlagNoResultCache;
  // The odd checker cell has floor(0.7 / 0.5) + floor(0.2 / 0.5) = 1 + 0. The negative one has -1
  // + 0 = -1, also odd; rounding toward zero would make it 0 and even. The outside cap ray has
  // length 2, so the texture must divide by the length: cos(0.55) = 0.853 is below cos(0.5) =
  // 0.878, while the undivided 1.705 would pass as inside.
  const Case cases[] = {
      {"constant", {{"mode", TeskParamValue::ofInt(0)}}, Vector(0.9f, 0.9f, 0), Vector(0, 0, 1), 1},
      {"half plane, below the split", {{"mode", TeskParamValue::ofInt(1)}}, Vector(0.4f, 0.9f, 0), Vector(0, 0, 1), 1},
      {"half plane, above the split", {{"mode", TeskParamValue::ofInt(1)}}, Vector(0.6f, 0.1f, 0), Vector(0, 0, 1), 0.25f},
      {"half plane on v", {{"mode", TeskParamValue::ofInt(1)}, {"axis", TeskParamValue::ofInt(1)}, {"split", TeskParamValue::ofFloat(0.2)}},
       Vector(0.1f, 0.3f, 0), Vector(0, 0, 1), 0.25f},
      {"checker, even cell", {{"mode", TeskParamValue::ofInt(2)}, {"cell_size", TeskParamValue::ofFloat(0.5)}},
       Vector(0.7f, 0.6f, 0), Vector(0, 0, 1), 1},
      {"checker, odd cell", {{"mode", TeskParamValue::ofInt(2)}, {"cell_size", TeskParamValue::ofFloat(0.5)}},
       Vector(0.7f, 0.2f, 0), Vector(0, 0, 1), 0.25f},
      {"checker, negative coordinates", {{"mode", TeskParamValue::ofInt(2)}}, Vector(-0.5f, 0.5f, 0), Vector(0, 0, 1), 0.25f},
      {"cap, inside", {{"mode", TeskParamValue::ofInt(3)}, {"cap_angle", TeskParamValue::ofFloat(0.5)}}, Vector(),
       Vector(std::sin(0.45f), 0, std::cos(0.45f)), 1},
      {"cap, outside", {{"mode", TeskParamValue::ofInt(3)}, {"cap_angle", TeskParamValue::ofFloat(0.5)}}, Vector(),
       Vector(0, 2 * std::sin(0.55f), 2 * std::cos(0.55f)), 0.25f},
      {"ramp at 0.4", {{"mode", TeskParamValue::ofInt(4)}}, Vector(0.4f, 0, 0), Vector(0, 0, 1), 1 - 0.75f * 0.4f},
      {"ramp clamped past 1", {{"mode", TeskParamValue::ofInt(4)}}, Vector(3, 0, 0), Vector(0, 0, 1), 0.25f},
      {"flags, both set", {{"mode", TeskParamValue::ofInt(5)}}, Vector(), Vector(0, 0, 1), 1, texFlags | rayFlagGI},
      {"flags, only the uvw one", {{"mode", TeskParamValue::ofInt(5)}}, Vector(), Vector(0, 0, 1), 0.25f,
       rayFlagNoUVWCache},
      {"flags, only the result one", {{"mode", TeskParamValue::ofInt(5)}}, Vector(), Vector(0, 0, 1), 0.25f,
       rayFlagNoResultCache},
      {"flags, none", {{"mode", TeskParamValue::ofInt(5)}}, Vector(), Vector(0, 0, 1), 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Declared first in the loop body, the holder goes last and deletes the texture only after the
    // context and surface are gone.
    LightTestPlugins plugins;
    ASSERT_TRUE(plugins.ok());
    Plugin* tex = plugins.make("TestLightTex");
    ASSERT_NE(tex, nullptr);
    LightTestPlugins::set(tex, "color_a", TeskParamValue::ofColor(Color(1, 1, 1)));
    LightTestPlugins::set(tex, "color_b", TeskParamValue::ofColor(Color(0.25f, 0.25f, 0.25f)));
    for (const Param& p : c.params) LightTestPlugins::set(tex, p.name, p.value);
    // The frame starts only once all parameters are set, and before the first evaluation.
    static_cast<TeskPluginInterface*>(tex->getInterface(EXT_TESK_PLUGIN))->frameBegin(nullptr);
    LightTestContext rc;
    FixedSurface surface;
    surface.uvw = c.uvw;
    // Lets the texture find the surface through the context; declared after both, the scope ends
    // before either is destroyed.
    LightSurfaceScope scope(rc, surface);
    rc.rayDir = c.rayDir;
    // Assigned after the scope is set up, so the texture sees exactly the case's flags; the extra
    // rayFlagGI of one case shows that other bits do not matter.
    rc.rayFlags = c.rayFlags;
    auto* color = static_cast<TextureInterface*>(tex->getInterface(EXT_TEXTURE));
    auto* scalar = static_cast<TextureFloatInterface*>(tex->getInterface(EXT_TEXTURE_FLOAT));
    ASSERT_NE(color, nullptr);
    ASSERT_NE(scalar, nullptr);
    EXPECT_NEAR(color->getTexColor(rc).color.r, c.expected, 1e-6f);
    EXPECT_NEAR(scalar->getTexFloat(rc), c.expected, 1e-6f) << "the float part: the colour's mean";
  }
}

TEST(TestLightTex, WithoutAMappedSurfaceTheUvwIsZero) {
  LightTestPlugins plugins;
  ASSERT_TRUE(plugins.ok());
  Plugin* tex = plugins.make("TestLightTex");
  ASSERT_NE(tex, nullptr);
  LightTestPlugins::set(tex, "mode", TeskParamValue::ofInt(1));
  // With the default split of 0.5, u = 0 would give color_a, as constant mode does; at -0.5 it has
  // to give color_b.
  LightTestPlugins::set(tex, "split", TeskParamValue::ofFloat(-0.5));
  LightTestPlugins::set(tex, "color_b", TeskParamValue::ofColor(Color(0.5f, 0.5f, 0.5f)));
  static_cast<TeskPluginInterface*>(tex->getInterface(EXT_TESK_PLUGIN))->frameBegin(nullptr);
  // No LightSurfaceScope here, so the context has no mapped surface to read.
  LightTestContext rc;
  auto* color = static_cast<TextureInterface*>(tex->getInterface(EXT_TEXTURE));
  EXPECT_EQ(color->getTexColor(rc).color.r, 0.5f) << "u = 0 lies above the split";
}

}  // namespace
