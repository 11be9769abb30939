// The standard material's traced layers and its shading of a hit on stand-in
// contexts (a hit at the origin with normal +z whose children "trace" a set
// colour, distance and alpha): the mirror reflection and the clear
// refraction with their limits and the render channels they hand on, and
// traceForward's render channels and alpha.
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace TUtils;
using namespace TUtils::StdMtlTest;

namespace {

// Snell's law for the +z surface from index 1 into index n, in the x-z plane.
Vector snell(double degrees, double n) {
  // The ray enters from index 1, so the sine shrinks by n: at 45 degrees into 1.5, s = 0.7071 /
  // 1.5 = 0.4714 and z = -0.8819. The root below needs s to stay within -1 and 1.
  const double s = std::sin(degrees * pi / 180) / n;
  // Positive x and negative z: the refracted ray keeps the sideways heading of the incoming ray
  // and goes down into the surface.
  return Vector(float(s), 0, float(-std::sqrt(1 - s * s)));
}

// Which layer a case traces.
enum class Layer { reflection, refraction };

// Calls one layer's trace function directly on a hit per case and compares the returned colour,
// the weight written back and the child that was traced. The limits show up as a case with no
// child, together with the colour and weight the layer falls back to.
TEST(StdMtlTracedLayersTest, SharpCases) {
  static ConstTexture overrideTexture(Color(0.1f, 0.9f, 0.2f));
  const Vector d45 = incoming(45);
  // Reflecting about the +z normal flips just the z component, since d - 2(d.n)n leaves x and y
  // alone.
  const Vector mirror45(d45.x, d45.y, -d45.z);
  // Three different components, unlike the red child, the blue environment, black or white, so the
  // exit colour cannot be mistaken for another source.
  const Color exitColor(0.2f, 0.3f, 0.4f);
  // Wraps a case's own settings in a common mirror setup. The inner lambda captures by copy
  // because it outlives this call, and with it the parameter `more`.
  const auto mirror = [](std::function<void(LoadedMaterial&)> more) {
    return [=](LoadedMaterial& m) {
      m.setTexture("diffuse", Color(0.0f));
      m.setTexture("reflect", Color(1.0f));
      // Runs last, so a case can overwrite the settings made above.
      more(m);
    };
  };
  const auto glass = [](std::function<void(LoadedMaterial&)> more) {
    return [=](LoadedMaterial& m) {
      m.setTexture("diffuse", Color(0.0f));
      m.setTexture("refract", Color(1.0f));
      // An index other than 1 keeps the bent direction apart from the straight one, which the case
      // at refract_depth relies on.
      m.setTexture("refract_ior", 1.5f);
      more(m);
    };
  };
  // Builds the context setup for a given ray depth. `more` may be left null; it is applied last so
  // that it can override the values set here.
  const auto at = [=](int depth, std::function<void(ShadingTestContext&)> more = nullptr) {
    return [=](ShadingTestContext& rc) {
      rc.lookAlong(d45);
      rc.rayDepth = depth;
      // Blue environment against a red traced colour: the channels of a result tell how much of
      // each went in, as in the faded case's (0.4, 0, 0.6).
      rc.environment = Color(0.0f, 0.0f, 1.0f);
      rc.useTracedColor = true;
      rc.tracedColor = Color(1.0f, 0.0f, 0.0f);
      // Gives the weight its factor 1 - 0.25 = 0.75, which is `oneMinusAlpha` in the table.
      rc.tracedAlpha = Color(0.25f);
      if (more) more(rc);
    };
  };
  // Makes the child report a hit at a chosen distance, which the dim distance cases need to place
  // it before or inside the fade.
  const auto hitAt = [](double distance) {
    return [=](ShadingTestContext& rc) {
      rc.tracedHits = true;
      rc.tracedDistance = distance;
    };
  };
  struct Case {
    const char* label;
    Layer layer;
    std::function<void(LoadedMaterial&)> given;
    std::function<void(ShadingTestContext&)> aim;
    Color result, weight;
    // When this is 0 the members below are left out of the case's initialiser; the loop stops
    // before reading them.
    int traced;          // children traced
    Vector direction;    // of the one traced child
    double maxDistance;  // of the one traced child
    unsigned flags;      // the child's ray flags (when traced)
  };
  const Color white(1.0f), black(0.0f), red(1, 0, 0), oneMinusAlpha(0.75f);
  const auto none = [](LoadedMaterial&) {};
  const Case cases[] = {
      {"reflect_depth 5 at ray depth 5: the exit colour, no ray", Layer::reflection,
       mirror([=](LoadedMaterial& m) {
         // The ray depth equals the limit here, and the next case sits one below it, so the pair
         // pins the comparison: depth 5 is already refused and depth 4 still traces with the limit
         // left at its default.
         m.set("reflect_depth", 5);
         m.set("reflect_exit_color", exitColor);
       }),
       at(5), exitColor, white, 0},
      {"below reflect_depth: a mirror ray, weight (1 - alpha) x reflect", Layer::reflection, mirror(none), at(4), red,
       oneMinusAlpha, 1, mirror45, 1e18, rayFlagSeesEnvironment | rayFlagReflection},
      {"reflect_trace off: black, weight untouched", Layer::reflection,
       mirror([](LoadedMaterial& m) { m.set("reflect_trace", 0); }), at(0), black, white, 0},
      {"cutoff 0.001, reflection 0.002 at path weight 1: traced", Layer::reflection,
       [](LoadedMaterial& m) {
         // The expected result is still full red although reflect is 0.002: the child's colour
         // comes back unscaled, and the layer's colour goes into the weight, 0.75 x 0.002 =
         // 0.0015.
         m.setTexture("diffuse", Color(0.0f));
         m.setTexture("reflect", Color(0.002f));
       },
       at(0), red, Color(0.75f * 0.002f), 1, mirror45, 1e18, rayFlagSeesEnvironment | rayFlagReflection},
      {"cutoff 0.001, reflection 0.002 at path weight 0.4: not traced", Layer::reflection,
       [](LoadedMaterial& m) {
         // The same material as above, but the path weight counts in the cutoff test: 0.002 x 0.4
         // = 0.0008 falls below 0.001, so no ray is spent.
         m.setTexture("diffuse", Color(0.0f));
         m.setTexture("reflect", Color(0.002f));
       },
       at(0, [](ShadingTestContext& rc) { rc.pathMultiplier = Color(0.4f); }), black, white, 0},
      {"dim distance 10, falloff 0.5, hit at 4: unchanged", Layer::reflection,
       mirror([](LoadedMaterial& m) {
         // With falloff 0.5 the fade covers the last half of the distance, from 5 to 10. A hit at
         // 4 lies before it and keeps its colour and weight.
         m.set("reflect_dim_distance_on", 1);
         m.set("reflect_dim_distance", 10.0f);
         m.set("reflect_dim_distance_falloff", 0.5f);
       }),
       at(0, hitAt(4)), red, oneMinusAlpha, 1, mirror45, 10, rayFlagSeesEnvironment | rayFlagReflection},
      {"dim distance 10, falloff 0.5, hit at 8: k = 0.4 towards the environment", Layer::reflection,
       mirror([](LoadedMaterial& m) {
         // At 8 the fade gives k = (10 - 8) / (10 x 0.5) = 0.4, so the colour is 0.4 red + 0.6
         // blue. The child's alpha fades by the same k, which makes the weight 1 - 0.25 x 0.4 =
         // 0.9.
         m.set("reflect_dim_distance_on", 1);
         m.set("reflect_dim_distance", 10.0f);
         m.set("reflect_dim_distance_falloff", 0.5f);
       }),
       at(0, hitAt(8)), Color(0.4f, 0, 0.6f), Color(1 - 0.25f * 0.4f), 1, mirror45, 10,
       rayFlagSeesEnvironment | rayFlagReflection},
      {"dim distance with falloff 0: the ray ends at the distance, never faded", Layer::reflection,
       mirror([](LoadedMaterial& m) {
         // The falloff is not set here. A hit at 9.9, just short of the end, must come back at
         // full strength: a fade band of no width may not dim it.
         m.set("reflect_dim_distance_on", 1);
         m.set("reflect_dim_distance", 10.0f);
       }),
       at(0, hitAt(9.9)), red, oneMinusAlpha, 1, mirror45, 10, rayFlagSeesEnvironment | rayFlagReflection},
      {"ray depth 150 with refract_depth 1000: black, weight black", Layer::refraction,
       glass([](LoadedMaterial& m) { m.set("refract_depth", 1000); }), at(150), black, black, 0},
      {"ray depth 149 with refract_depth 1000: refracted", Layer::refraction,
       glass([](LoadedMaterial& m) { m.set("refract_depth", 1000); }), at(149), red, oneMinusAlpha, 1, snell(45, 1.5),
       1e18, rayFlagSeesEnvironment | rayFlagRefraction},
      {"at refract_depth without an exit colour: on unbent, weight (1 - alpha) x refract", Layer::refraction,
       glass([](LoadedMaterial& m) { m.set("refract_depth", 5); }), at(5), red, oneMinusAlpha, 1, d45, 1e18,
       rayFlagSeesEnvironment | rayFlagRefraction},
      {"at refract_depth with refract_exit_color_on: the exit colour, weight untouched", Layer::refraction,
       glass([=](LoadedMaterial& m) {
         // The same depth limit as in the case before, but the exit colour switch turns the unbent
         // ray into a constant colour with no child.
         m.set("refract_depth", 5);
         m.set("refract_exit_color_on", 1);
         m.set("refract_exit_color", exitColor);
       }),
       at(5), exitColor, white, 0},
      {"refract_trace off: black, weight black", Layer::refraction,
       glass([](LoadedMaterial& m) { m.set("refract_trace", 0); }), at(0), black, black, 0},
      {"a translucent material's refraction carries the inside flag", Layer::refraction,
       glass([](LoadedMaterial& m) { m.set("translucency", 2); }), at(0), red, oneMinusAlpha, 1, snell(45, 1.5), 1e18,
       rayFlagSeesEnvironment | rayFlagRefraction | rayFlagInsideTranslucent},
      {"refract_affect_shadows, a pass-through ray (0x20): black, weight untouched", Layer::refraction,
       glass([](LoadedMaterial& m) { m.set("refract_affect_shadows", 1); }),
       at(0, [](ShadingTestContext& rc) { rc.rayFlags = rayFlagPassThrough; }), black, white, 0},
      {"refract_affect_shadows, a pass-through diffuse photon (0x420): refracted", Layer::refraction,
       glass([](LoadedMaterial& m) { m.set("refract_affect_shadows", 1); }),
       at(0, [](ShadingTestContext& rc) { rc.rayFlags = rayFlagPassThrough | rayFlagDiffusePhoton; }), red,
       oneMinusAlpha, 1, snell(45, 1.5), 1e18, rayFlagSeesEnvironment | rayFlagRefraction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new hit per case, so the children and the counters checked below belong to this case
    // alone.
    Hit hit(c.given, c.aim);
    ASSERT_NE(hit.record, nullptr);
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    // Starts white, so a case that expects white weight checks that the layer left it as it was,
    // while black means the layer cleared it.
    Color weight(1.0f);
    // The second argument receives the layer's alpha when it is not null; here the alpha is seen
    // through the weight instead.
    const Color result = c.layer == Layer::reflection ? hit.record->traceReflection(weight, nullptr)
                                                      : hit.record->traceRefraction(weight, nullptr);
    expectColor(result, c.result, 1e-5);
    expectColor(weight, c.weight, 1e-6);
    ASSERT_EQ(hit.rc.traced, 0);  // the parent itself traces nothing
    ASSERT_EQ(int(hit.rc.children.size()), c.traced);
    // Contexts handed out must be given back, including in the cases that return early without
    // tracing.
    EXPECT_EQ(hit.rc.released, hit.rc.spawned);
    // Without a child, front() below would be undefined and the case holds no direction to
    // compare.
    if (c.traced != 1) continue;
    const ShadingTestContext& child = hit.rc.children.front();
    ASSERT_EQ(child.tracedDirections.size(), 1u);
    EXPECT_NEAR(child.tracedDirections[0].x, c.direction.x, 1e-6);
    EXPECT_NEAR(child.tracedDirections[0].y, c.direction.y, 1e-6);
    EXPECT_NEAR(child.tracedDirections[0].z, c.direction.z, 1e-6);
    // Exact on purpose: the child's range is either the dim distance itself, 10, or the unlimited
    // 1e18.
    EXPECT_EQ(child.rayMax, c.maxDistance);
    // Compares the whole flag word, so a parent flag that leaks into the child fails too: the
    // diffuse photon case expects neither the pass-through nor the photon bit on its child.
    EXPECT_EQ(child.rayFlags, c.flags);
    EXPECT_EQ(child.rayType, rayKindCamera);
  }
}

// Checks what a layer sets up on its child besides direction and colour: the sample probability,
// whether it sees the environment, the environment override and, for a mirror, the ray
// differentials.
TEST(StdMtlTracedLayersTest, ChildrenOfTheLayers) {
  // Static because `withOverride` uses it without capturing it, and because the materials are
  // handed its address and it has to outlive them.
  static ConstTexture overrideTexture(Color(0.1f, 0.9f, 0.2f));
  const Vector d45 = incoming(45);
  struct Case {
    const char* label;
    Layer layer;
    std::function<void(LoadedMaterial&)> given;
    // Read in the reflection cases; a refraction is traced without an alpha pointer whatever this
    // says.
    bool askAlpha;
    float parentProbability;
    // 1e18 marks a mirror direction, 1 is what the child started with, and 0.3 is the parent's
    // value copied over.
    float childProbability;
    bool seesEnvironment;
    bool overridden;
  };
  const auto reflective = [](std::function<void(LoadedMaterial&)> more) {
    return [=](LoadedMaterial& m) {
      m.setTexture("reflect", Color(1.0f));
      if (more) more(m);
    };
  };
  const auto refractive = [](std::function<void(LoadedMaterial&)> more) {
    return [=](LoadedMaterial& m) {
      m.setTexture("refract", Color(1.0f));
      if (more) more(m);
    };
  };
  const auto withOverride = [](LoadedMaterial& m) {
    m.set("environment_override", TeskParamValue::ofPlugin(&overrideTexture));
    m.set("environment_priority", 3);
  };
  const Case cases[] = {
      {"a mirror's child is a mirror direction", Layer::reflection, reflective(nullptr), false, 0.3f, 1e18f, true,
       false},
      {"asking for the reflection's alpha: the child does not see the environment", Layer::reflection,
       reflective(nullptr), true, 0.3f, 1e18f, false, false},
      {"a mirror's child gets the environment override", Layer::reflection, reflective(withOverride), false, 0.3f,
       1e18f, true, true},
      {"a refraction's child gets the environment override", Layer::refraction, refractive(withOverride), false,
       0.3f, 1.0f, true, true},
      {"a refraction keeps the probability the core gave its child", Layer::refraction, refractive(nullptr), false,
       0.3f, 1.0f, true, false},
      {"with refract_affect_shadows the child takes the parent's probability", Layer::refraction,
       refractive([](LoadedMaterial& m) { m.set("refract_affect_shadows", 1); }), false, 0.3f, 0.3f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(c.given, [&](ShadingTestContext& rc) {
      rc.lookAlong(d45);
      // The cases use 0.3, which differs from both 1 and 1e18, so the child's value shows where it
      // came from.
      rc.sampleProbability = c.parentProbability;
      rc.rayDirDx = Vector(0.01f, 0, 0);
    });
    ASSERT_NE(hit.record, nullptr);
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    // No valid alpha is negative, so a layer that forgets to write it cannot pass the comparison
    // with 1 below.
    Color weight(1.0f), alpha(-1.0f);
    if (c.layer == Layer::reflection) hit.record->traceReflection(weight, c.askAlpha ? &alpha : nullptr);
    else hit.record->traceRefraction(weight, nullptr);
    // Stops the case unless there is exactly one child, because front() needs one.
    ASSERT_EQ(hit.rc.children.size(), 1u);
    const ShadingTestContext& child = hit.rc.children.front();
    // Exact comparison works because the probability is assigned, not computed.
    EXPECT_EQ(child.sampleProbability, c.childProbability);
    EXPECT_EQ((child.rayFlags & rayFlagSeesEnvironment) != 0, c.seesEnvironment);
    // The core hands the override through its loop guard, which answers the texture's own plug-in.
    EXPECT_EQ(child.envOverride ? child.envOverride->getPlugin() : nullptr,
              c.overridden ? static_cast<PluginBase*>(&overrideTexture) : nullptr);
    if (c.overridden) {
      EXPECT_EQ(child.envPriority, 3);
    }
    if (c.askAlpha) expectColor(alpha, Color(1.0f), 0);  // the child's alpha 1 times the reflection colour
    if (c.layer == Layer::reflection) {
      // The mirror's differentials reflect about the half vector (here +z).
      EXPECT_NEAR(child.rayDirDx.x, 0.01f, 1e-7);
      // The differential (0.01, 0, 0) has no part along the half vector, so the reflection must
      // return it unchanged, with z still 0.
      EXPECT_NEAR(child.rayDirDx.z, 0, 1e-7);
    }
  }
}

// With reflect/refract_affect_alpha 2 a traced layer hands its render
// channels on: the child gets the parent's all-channels flag, its channels
// are scaled by the layer's colour and merged into the parent's, weighted by
// the parent's transparency. Mode 1 does neither.
TEST(StdMtlTracedLayersTest, ChannelPropagationWithAffectAlpha2) {
  const Vector d45 = incoming(45);
  struct Case {
    const char* label;
    Layer layer;
    int mode;
    // The second case sets this to 0 and still expects the channels to be scaled and merged: the
    // mode decides the propagation, and the flag is merely copied along.
    unsigned parentFlags;
    bool propagates;
  };
  const Case cases[] = {
      {"reflection, mode 2", Layer::reflection, 2, channelFlagAllChannels, true},
      {"reflection, mode 2, a parent without the flag", Layer::reflection, 2, 0, true},
      {"reflection, mode 1", Layer::reflection, 1, channelFlagAllChannels, false},
      {"refraction, mode 2", Layer::refraction, 2, channelFlagAllChannels, true},
      {"refraction, mode 1", Layer::refraction, 1, channelFlagAllChannels, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Declared before the hit, whose context keeps pointers to both, so that they are destroyed
    // after it.
    RecordingChannels parentChannels, childChannels;
    Hit hit(
        [&](LoadedMaterial& m) {
          m.setTexture("diffuse", Color(0.0f));
          if (c.layer == Layer::reflection) {
            // Unequal components reveal a scale by a mean or by a single channel.
            m.setTexture("reflect", Color(0.5f, 0.25f, 1.0f));
            m.set("reflect_affect_alpha", c.mode);
          } else {
            m.setTexture("refract", Color(0.5f, 0.25f, 1.0f));
            m.set("refract_affect_alpha", c.mode);
          }
        },
        [&](ShadingTestContext& rc) {
          rc.lookAlong(d45);
          rc.channels = &parentChannels;
          rc.channelFlags = c.parentFlags;
          rc.childChannels = &childChannels;
          // Set by hand because the layer is traced directly, without the shading that would fill
          // it in. The values are exact binary fractions, so they can be compared with tolerance
          // 0.
          rc.mtlresult.transparency = Color(0.125f, 0.25f, 0.5f);
        });
    ASSERT_NE(hit.record, nullptr);
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    Color weight(1.0f);
    if (c.layer == Layer::reflection) hit.record->traceReflection(weight, nullptr);
    else hit.record->traceRefraction(weight, nullptr);
    ASSERT_EQ(hit.rc.children.size(), 1u);
    const ShadingTestContext& child = hit.rc.children.front();
    EXPECT_EQ(child.channelFlags, c.propagates ? c.parentFlags : 0u);
    // Takes the colour the record really used instead of the texture's value, so the scale can be
    // compared exactly.
    const Color layer = c.layer == Layer::reflection ? hit.record->reflect : hit.record->refract;
    // Guards the comparison below against passing trivially with a black layer.
    EXPECT_GT(layer.intensity(), 0.0f);
    if (!c.propagates) {
      EXPECT_TRUE(childChannels.scaled.empty());
      EXPECT_TRUE(parentChannels.merged.empty());
      continue;
    }
    ASSERT_EQ(childChannels.scaled.size(), 1u);
    expectColor(childChannels.scaled[0], layer, 0);
    ASSERT_EQ(parentChannels.merged.size(), 1u);
    // Compares addresses: the source of the merge must be the child's own channel set, not a copy
    // or the parent's.
    EXPECT_EQ(parentChannels.merged[0].first, &childChannels);
    expectColor(parentChannels.merged[0].second, Color(0.125f, 0.25f, 0.5f), 0);
    // The merge goes one way, from child to parent.
    EXPECT_TRUE(childChannels.merged.empty());
  }
}

// Runs the full forward shading with a recording channel set and checks which channels are
// written, in what order, and that their values agree with the shaded colour.
TEST(StdMtlForwardShadingTest, ChannelsInOrder) {
  const auto material = [](LoadedMaterial& m) {
    m.setTexture("diffuse", Color(0.5f));
    m.setTexture("reflect", Color(0.25f));
    m.setTexture("self_illumination", Color(0.1f, 0.2f, 0.3f));
    m.setTexture("reflect_glossiness", 1.0f);
    // Registers channel 7 as one of the material's light channels; it is expected last and with
    // the full shaded colour.
    m.mtl->lightChannels.append(7);
  };
  struct Case {
    const char* label;
    int rayDepth;
    // Compared as a whole, so a missing, extra or swapped channel fails. At depth 1 the ids 103,
    // 120 and 121 drop out and the rest keep their order.
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"a camera ray's hit: every channel", 0, {102, 118, 119, 103, 120, 121, 131, 135, 136, 137, 104, 7}},
      {"a secondary ray's hit: no refraction channels", 1, {102, 118, 119, 131, 135, 136, 137, 104, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingChannels channels;
    Hit hit(material, [&](ShadingTestContext& rc) {
      rc.lookAlong(Vector(0, 0, -1));
      rc.rayDepth = c.rayDepth;
      rc.channels = &channels;
      rc.environment = Color(1.0f);
      rc.tracedAlpha = Color(0.5f);
      rc.diffuseLighting = Color(2.0f);
      // Differentials along x and y span a proper screen frame, which the normal's channel is
      // expressed in.
      rc.rayDirDx = Vector(0.01f, 0, 0);
      rc.rayDirDy = Vector(0, 0.01f, 0);
    });
    ASSERT_NE(hit.record, nullptr);
    BRDFSampler* b = hit.side(bsdfSideFront);
    ASSERT_NE(b, nullptr);
    b->traceForward(hit.rc, 1);
    EXPECT_EQ(channels.ids(), c.ids);
    // The mirror saw white at alpha 0.5: reflection 0.25, its alpha 0.5 x 0.25.
    expectColor(std::get<Color>(*channels.find(102)), Color(0.25f), 1e-6);
    // Channel 119 holds the mirror's light before the reflection colour is applied, so it is 1
    // where channel 102 is 0.25.
    expectColor(std::get<Color>(*channels.find(119)), Color(1.0f), 1e-6);
    expectColor(channels.reflectionAlpha, Color(0.125f), 1e-6);
    expectColor(std::get<Color>(*channels.find(104)), Color(0.1f, 0.2f, 0.3f), 1e-6);
    EXPECT_EQ(std::get<float>(*channels.find(135)), 1.0f);
    // Diffuse 0.5 x 0.75 (the reflection's share) x the lighting 2, plus the rest.
    const Color total = Color(0.75f) + Color(0.1f, 0.2f, 0.3f) + Color(0.25f);
    // The sum is 0.75 + (0.1, 0.2, 0.3) + 0.25 = (1.1, 1.2, 1.3). The light channel and the result
    // colour below must both match it.
    expectColor(std::get<Color>(*channels.find(7)), total, 1e-5);
    expectColor(hit.rc.mtlresult.color, total, 1e-5);
    // A head-on view of the +z surface through the screen's x and y: the normal points at the viewer.
    const Color n = std::get<Color>(*channels.find(131));
    expectColor(n, Color(0, 0, 1), 1e-6);
  }
}

// Checks the three opacity outputs of forward shading: how the layers' affect-alpha modes turn a
// traced weight into alpha, and how plain opacity does it.
TEST(StdMtlForwardShadingTest, AlphaAndTransparency) {
  struct Case {
    const char* label;
    std::function<void(LoadedMaterial&)> given;
    std::function<void(ShadingTestContext&)> aim;
    Color transparency, alpha, alphaTransparency;
  };
  // Takes the reflection's mode first and the refraction's second; the labels speak of them as wR
  // and wT.
  const auto glassAffectingAlpha = [](int reflectMode, int refractMode) {
    return [=](LoadedMaterial& m) {
      m.setTexture("diffuse", Color(0.0f));
      m.setTexture("refract", Color(1.0f));
      m.set("refract_affect_alpha", refractMode);
      m.set("reflect_affect_alpha", reflectMode);
    };
  };
  // The refracted ray's alpha 0.75 leaves the refraction a weight of 0.25.
  const auto seeing = [](float childAlpha, int giDepth = 0) {
    return [=](ShadingTestContext& rc) {
      rc.lookAlong(Vector(0, 0, -1));
      rc.tracedAlpha = Color(childAlpha);
      // A GI depth of 1 is the sole difference between the first two cases. It moves the alpha
      // from 1 - 0.25 = 0.75 to 1 - transparency = 1.
      rc.giDepth = giDepth;
    };
  };
  const Case cases[] = {
      {"refract_affect_alpha 1, refraction weight 0.25: alpha 0.75", glassAffectingAlpha(0, 1), seeing(0.75f),
       Color(0.0f), Color(0.75f), Color(0.0f)},
      {"the same on a GI ray: alpha 1 - transparency", glassAffectingAlpha(0, 1), seeing(0.75f, 1), Color(0.0f),
       Color(1.0f), Color(0.0f)},
      // An untraced (black) reflection keeps its weight white: 1 - (1 + 0.25) is below 0.
      {"both modes: max(0, 1 - (wR + wT))", glassAffectingAlpha(1, 1), seeing(0.75f), Color(0.0f), Color(0.0f),
       Color(0.0f)},
      {"opacity 0.4, both modes 0: transparency 0.6, alpha 0.4",
       [](LoadedMaterial& m) { m.setTexture("opacity", 0.4f); }, seeing(1), Color(0.6f), Color(0.4f), Color(0.6f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(c.given, c.aim);
    ASSERT_NE(hit.record, nullptr);
    BRDFSampler* b = hit.side(bsdfSideFront);
    ASSERT_NE(b, nullptr);
    b->traceForward(hit.rc, 1);
    expectColor(hit.rc.mtlresult.transparency, c.transparency, 1e-6);
    expectColor(hit.rc.mtlresult.alpha, c.alpha, 1e-6);
    // Follows the transparency in these cases: 0.6 for opacity 0.4, and 0 for the glass even where
    // its alpha is below 1.
    expectColor(hit.rc.mtlresult.alphaTransparency, c.alphaTransparency, 1e-6);
  }
}

// The last argument of traceForward switches the diffuse part on or off; the material has nothing
// else that gives light here.
TEST(StdMtlForwardShadingTest, DiffuseOnlyWhenAsked) {
  Hit hit([](LoadedMaterial& m) { m.setTexture("diffuse", Color(0.5f)); },
          [](ShadingTestContext& rc) {
            rc.lookAlong(Vector(0, 0, -1));
            rc.diffuseLighting = Color(2.0f);
          });
  ASSERT_NE(hit.record, nullptr);
  BRDFSampler* b = hit.side(bsdfSideFront);
  ASSERT_NE(b, nullptr);
  b->traceForward(hit.rc, 1);
  expectColor(hit.rc.mtlresult.color, Color(1.0f), 1e-6);
  // Reuses the same sampler and context, so the second call must also replace the colour the first
  // one left: with 1.0 still in place the exact check for black would fail.
  b->traceForward(hit.rc, 0);
  expectColor(hit.rc.mtlresult.color, Color(0.0f), 0);
}

// Covers the fallback for the screen normal when the view and the differentials are parallel and
// no frame can be built from them.
TEST(StdMtlForwardShadingTest, DegenerateScreenFrame) {
  RecordingChannels channels;
  // A view along both differential sums: no screen frame, the normal (0, 0, 1) x (1 - mean transparency).
  Hit hit([](LoadedMaterial& m) { m.setTexture("opacity", 0.4f); },
          [&](ShadingTestContext& rc) {
            rc.lookAlong(Vector(0, 0, -1));
            // Both differentials run along the view direction, so adding them to it just lengthens
            // it and leaves no sideways axis.
            rc.rayDirDx = rc.rayDirDy = Vector(0, 0, -1);
            rc.channels = &channels;
          });
  ASSERT_NE(hit.record, nullptr);
  BRDFSampler* b = hit.side(bsdfSideFront);
  ASSERT_NE(b, nullptr);
  b->traceForward(hit.rc, 1);
  const RecordingChannels::Value* n = channels.find(channelScreenNormal);
  ASSERT_NE(n, nullptr);
  // Opacity 0.4 means a mean transparency of 0.6, so z is 1 x (1 - 0.6) = 0.4.
  expectColor(std::get<Color>(*n), Color(0, 0, 0.4f), 1e-6);
}

}  // namespace
