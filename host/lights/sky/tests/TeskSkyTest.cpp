// The sky map through the host's loader: its block, its sky against the
// renderer's daylight model built from the record the test works out, the
// horizon, the disc, the rules of the scale and the models, the sun search
// on host scenes, the manual sun and the post-load fix-up of older skies.
#include "host/lights/sky/tests/SkyFixture.h"
#include "lights/skymodel/SkyData.h"
#include "platform/core/TeskContext.h"
#include "platform/host/ChunkFile.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/ToneOperator.h"
#include "platform/host/tests/SceneToneOperator.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// A camera ray's density: chosen with certainty.
constexpr float kCertain = 1e18f;

// The map's colour along `dir` seen by a renderer ray of `density` and `flags`.
TUtils::Color skyAlong(TeskSky* sky, const TUtils::Vector& dir, float density = kCertain, unsigned flags = 0) {
  TUtils::TeskContext rc;
  rc.rayDir = dir;
  rc.sampleProbability = density;
  rc.rayFlags = flags;
  TUtils::TeskShadeContext sc(rc, nullptr, 0);
  const AColor c = sky->EvalColor(sc);
  EXPECT_FLOAT_EQ(c.a, 1);
  return TUtils::Color(c.r, c.g, c.b);
}

void expectClose(const TUtils::Color& got, const TUtils::Color& want, float rel) {
  const float scale = std::max({std::abs(want.r), std::abs(want.g), std::abs(want.b), 1e-6f});
  EXPECT_NEAR(got.r, want.r, rel * scale);
  EXPECT_NEAR(got.g, want.g, rel * scale);
  EXPECT_NEAR(got.b, want.b, rel * scale);
}

// Directions spread over the sphere (a Fibonacci spiral).
std::vector<TUtils::Vector> sphereDirections(int n) {
  std::vector<TUtils::Vector> dirs;
  const float golden = kPi * (3 - std::sqrt(5.0f));
  for (int i = 0; i < n; i++) {
    const float z = 1 - 2 * (i + 0.5f) / n, r = std::sqrt(1 - z * z);
    dirs.emplace_back(r * std::cos(golden * i), r * std::sin(golden * i), z);
  }
  return dirs;
}

TUtils::Vector lifted(TUtils::Vector d) {
  if (d.z < 0.001f) d.z = 0.001f;
  return TUtils::normalize(d);
}


// A manual sky of the given model on a picked node along `sunDir`, with
// atmosphere values away from the defaults.
struct ManualSky {
  HostScene scene;
  Sky sky;
  HostSceneNode* node;
  ManualSky(int model, const Point3& sunDir) : node(scene.newNode("picked")) {
    node->SetNodeTM(0, frameAlong(sunDir));
    IParamBlock2* pb = sky.pb();
    pb->SetValue(sky_manual_sun_node, 0, 1);
    pb->SetValue(sky_sun_node, 0, static_cast<INode*>(node));
    pb->SetValue(sky_sky_model, 0, model);
    pb->SetValue(sky_sun_turbidity, 0, 4.5f);
    pb->SetValue(sky_sun_ozone, 0, 0.3f);
    pb->SetValue(sky_sun_water, 0, 1.5f);
    pb->SetValue(sky_sun_size_multiplier, 0, 4.0f);
    pb->SetValue(sky_indirect_horiz_illum, 0, 18000.0f);
  }
  // The record the test expects of such a sky.
  static TUtils::SunSkyParams expected(int model, const Point3& sunDir) {
    TUtils::SunSkyParams p;
    p.sunDir = TUtils::normalize(TUtils::Vector(sunDir.x, sunDir.y, sunDir.z));
    p.skyModel = model;
    p.turbidity = 4.5f, p.ozone = 0.3f, p.waterVapour = 1.5f, p.sizeMultiplier = 4, p.horizIllum = 18000;
    p.photometricScale = kPi / 1500;
    return p;
  }
};

}  // namespace

TEST(TeskSky, BlockInOrderWithItsDefaults) {
  Sky s;
  ASSERT_NE(s.sky, nullptr);
  IParamBlock2* pb = s.pb();
  const ParamID order[] = {2, 0, 8, 1, 5, 6, 3, 9, 4, 12, 7, 10, 11};
  ASSERT_EQ(pb->NumParams(), int(std::size(order)));
  for (int i = 0; i < pb->NumParams(); i++) EXPECT_EQ(pb->IndextoID(i), order[i]) << "index " << i;
  EXPECT_EQ(pb->GetInt(sky_manual_sun_node, 0), 0);
  EXPECT_EQ(pb->GetINode(sky_sun_node, 0), nullptr);
  EXPECT_EQ(pb->GetInt(sky_legacy_model, 0), 0);
  EXPECT_EQ(pb->GetInt(sky_stored_flag, 0), 1);
  EXPECT_FLOAT_EQ(pb->GetFloat(sky_sun_turbidity, 0), 3);
  EXPECT_FLOAT_EQ(pb->GetFloat(sky_sun_ozone, 0), 0.35f);
  EXPECT_FLOAT_EQ(pb->GetFloat(sky_sun_water, 0), 2);
  EXPECT_FLOAT_EQ(pb->GetFloat(sky_indirect_horiz_illum, 0), 25000);
  EXPECT_EQ(s.sky->version, TeskSky::kCurrentVersion);

  // Before the first Update there is no model: black.
  const TUtils::Color c = skyAlong(s.sky, TUtils::Vector(0, 0, 1));
  EXPECT_EQ(c.r + c.g + c.b, 0);
}

// The map's sky equals the renderer's model built from the record worked
// out here (the sky's own values, the picked node's Z axis, pi/1500 with
// the physical-scale flag and no exposure control), disc included.
TEST(TeskSky, MatchesTheDaylightModelOverTheSphere) {
  const Point3 sunDir(0.48f, 0.36f, 0.8f);
  for (int model : {skyPreetham, skyCIEClear, skyCIEOvercast}) {
    SCOPED_TRACE("sky model " + std::to_string(model));
    ManualSky m(model, sunDir);
    Interval valid = FOREVER;
    m.sky.sky->Update(0, valid);
    TUtils::_SkyData* reference = nullptr;
    TUtils::ensureSkyData(reference, ManualSky::expected(model, sunDir), 0);
    std::vector<TUtils::Vector> dirs = sphereDirections(99);
    dirs.push_back(reference->params.sunDir);  // the disc itself
    for (const TUtils::Vector& d : dirs) {
      const TUtils::Vector up = lifted(d);
      expectClose(skyAlong(m.sky.sky, d), reference->evalDir(up, kCertain, 0), 1e-5f);
      expectClose(skyAlong(m.sky.sky, d, 0), reference->evalDir(up, 0, 1), 1e-5f);
    }
    // The disc is there: the sun's direction is far brighter than beside it.
    const TUtils::Color atSun = skyAlong(m.sky.sky, reference->params.sunDir);
    EXPECT_GT(atSun.g, 100 * skyAlong(m.sky.sky, TUtils::Vector(0, 0, 1)).g);
    TUtils::deleteSunLightData(reference);
  }
}

// Below the horizon a unit direction sees its lift to z 0.001 (the
// horizontal part kept, then normalised); straight down lifts to the
// zenith, as the renderer's own sky does.
TEST(TeskSky, BelowTheHorizonSeesTheLiftedDirection) {
  ManualSky m(skyPreetham, Point3(0.6f, 0, 0.8f));
  Interval valid = FOREVER;
  m.sky.sky->Update(0, valid);
  const struct {
    const char* label;
    TUtils::Vector below, above;
  } cases[] = {
      {"steeply down", TUtils::Vector(0.3f, 0.2f, -0.93f),
       lifted(TUtils::normalize(TUtils::Vector(0.3f, 0.2f, -0.93f)))},
      {"just below", TUtils::Vector(-0.99f, 0, -0.1f), lifted(TUtils::normalize(TUtils::Vector(-0.99f, 0, -0.1f)))},
      {"on the horizon", TUtils::Vector(0, -1, 0), TUtils::normalize(TUtils::Vector(0, -1, 0.001f))},
      {"straight down", TUtils::Vector(0, 0, -1), TUtils::Vector(0, 0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expectClose(skyAlong(m.sky.sky, c.below), skyAlong(m.sky.sky, c.above), 1e-6f);
  }
}

// The disc needs a visible sun, a renderer ray of some density and a ray
// that is not diffuse; any other shade context sees no disc.
TEST(TeskSky, SunDiscRules) {
  ManualSky m(skyPreetham, Point3(0, 0.6f, 0.8f));
  Interval valid = FOREVER;
  m.sky.sky->Update(0, valid);
  const TUtils::Vector sun(0, 0.6f, 0.8f);
  const TUtils::Color withDisc = skyAlong(m.sky.sky, sun);
  const TUtils::Color without = skyAlong(m.sky.sky, sun, 0);
  ASSERT_GT(withDisc.g, 100 * without.g);
  expectClose(skyAlong(m.sky.sky, sun, kCertain, TUtils::rayFlagGI), without, 1e-6f);
  // A density equal to the sun light's own gives the disc half its weight.
  const float pL = 1 / (1 - m.sky.sky->model->cosSunRadius);
  const TUtils::Color half = skyAlong(m.sky.sky, sun, pL);
  EXPECT_NEAR(half.g - without.g, 0.5f * (withDisc.g - without.g), 1e-3f * withDisc.g);

  m.sky.pb()->SetValue(sky_sun_invisible, 0, 1);
  m.sky.sky->Update(0, valid);
  expectClose(skyAlong(m.sky.sky, sun), without, 1e-6f);
}

// Which values scale which sky: the multiplier only the Preetham sky, the
// horizontal illumination only the CIE skies; the exposure's physical
// scale all of them; a model outside 0..2 is black.
TEST(TeskSky, ScaleRulesOfTheModels) {
  const TUtils::Vector d = TUtils::normalize(TUtils::Vector(0.2f, -0.7f, 0.4f));
  const struct {
    const char* label;
    int model;
    float multiplier, horiz, unit;
    float ratio;  // to the same model with multiplier 1, 18000 lx and no exposure control
  } cases[] = {
      {"Preetham, multiplier 3", skyPreetham, 3, 18000, 0, 3},
      {"Preetham, other illumination", skyPreetham, 1, 36000, 0, 1},
      {"CIE clear, multiplier 3", skyCIEClear, 3, 18000, 0, 1},
      {"CIE clear, twice the illumination", skyCIEClear, 1, 36000, 0, 2},
      {"CIE overcast, multiplier 3", skyCIEOvercast, 3, 18000, 0, 1},
      {"CIE overcast, twice the illumination", skyCIEOvercast, 1, 36000, 0, 2},
      {"Preetham, exposure of physical unit 3000", skyPreetham, 1, 18000, 3000, 0.5f},
      {"CIE clear, exposure of physical unit 750", skyCIEClear, 1, 18000, 750, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ManualSky base(c.model, Point3(0.6f, 0, 0.8f));
    Interval valid = FOREVER;
    base.sky.sky->Update(0, valid);
    const TUtils::Color want = skyAlong(base.sky.sky, d, 0) * c.ratio;
    ManualSky changed(c.model, Point3(0.6f, 0, 0.8f));
    changed.sky.pb()->SetValue(sky_sun_intensity_multiplier, 0, c.multiplier);
    changed.sky.pb()->SetValue(sky_indirect_horiz_illum, 0, c.horiz);
    std::unique_ptr<SceneToneOperator> tones;
    if (c.unit > 0) tones = std::make_unique<SceneToneOperator>(c.unit);
    changed.sky.sky->Update(0, valid);
    expectClose(skyAlong(changed.sky.sky, d, 0), want, 1e-5f);
  }
  ManualSky bad(skyPreetham, Point3(0.6f, 0, 0.8f));
  bad.sky.pb()->SetValue(sky_sky_model, 0, 3);
  Interval valid = FOREVER;
  bad.sky.sky->Update(0, valid);
  const TUtils::Color black = skyAlong(bad.sky.sky, TUtils::Vector(0, 0.6f, 0.8f));
  EXPECT_EQ(black.r + black.g + black.b, 0);
}

// The automatic sky follows the first enabled sun of the search (root,
// children last to first, each before its own children), else the first
// sun met; without a sun the model's defaults.
TEST(TeskSky, FindsTheScenesSun) {
  const struct {
    const char* label;
    std::vector<std::pair<const char*, bool>> suns;  // in creation order: met last to first
    const char* parentOfLast;                       // the last sun moves under this node, or null
    const char* expected;
  } cases[] = {
      {"no sun", {}, nullptr, nullptr},
      {"one disabled sun still drives the sky", {{"a", false}}, nullptr, "a"},
      {"an enabled sun after a disabled one wins", {{"a", true}, {"b", false}}, nullptr, "a"},
      {"both disabled: the first met", {{"a", false}, {"b", false}}, nullptr, "b"},
      {"both enabled: the first met", {{"a", true}, {"b", true}}, nullptr, "b"},
      {"a child is met before the parent's earlier siblings", {{"a", true}, {"p", false}, {"c", true}}, "p", "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SunScene scene;
    scene.newNode("plain");
    for (const auto& [name, on] : c.suns) scene.addSun(name, Point3(0, 0, 1), on);
    if (c.parentOfLast) scene.setParent(scene.find(c.suns.back().first), scene.find(c.parentOfLast));
    Sky s;
    Interval valid = FOREVER;
    s.sky->Update(0, valid);
    EXPECT_STREQ(s.sky->sunNode ? s.sky->sunNode->GetName() : nullptr, c.expected);
  }

  // The sky takes the found sun's record; with none, the defaults.
  SunScene scene;
  TeskSun* sun = scene.addSun("sun", Point3(0, 0.8f, 0.6f));
  sun->pblock->SetValue(sun_turbidity, 0, 9.0f);
  sun->pblock->SetValue(sun_sky_model, 0, skyCIEClear);
  Sky s;
  Interval valid = FOREVER;
  s.sky->Update(0, valid);
  EXPECT_EQ(s.sky->sunNode, scene.find("sun"));
  EXPECT_FLOAT_EQ(s.sky->params.turbidity, 9);
  EXPECT_EQ(s.sky->params.skyModel, skyCIEClear);
  EXPECT_NEAR(s.sky->params.sunDir.y, 0.8f, 1e-6f);
  EXPECT_NEAR(s.sky->params.photometricScale, kPi / 1500, 1e-9f);
  HostScene empty;
  s.sky->Update(0, valid);
  EXPECT_EQ(s.sky->sunNode, nullptr);
  EXPECT_FLOAT_EQ(s.sky->params.turbidity, 3);
  EXPECT_NEAR(s.sky->params.sunDir.x, 0.57735f, 1e-5f);
}

// Manual: the picked node's Z axis, the zenith without one (also once the
// picked node is deleted); the atmosphere is read at time 0, the
// multiplier at the time asked.
TEST(TeskSky, ManualSunNodeAndAnimation) {
  SunScene scene;
  scene.addSun("elsewhere", Point3(1, 0, 0));
  HostSceneNode* picked = scene.newNode("picked");
  picked->SetNodeTM(0, frameAlong(Point3(0, -0.6f, 0.8f)));
  Sky s;
  IParamBlock2* pb = s.pb();
  pb->SetValue(sky_manual_sun_node, 0, 1);
  pb->SetValue(sky_sun_turbidity, 0, 6.0f);
  Interval valid = FOREVER;
  s.sky->Update(0, valid);
  EXPECT_NEAR(s.sky->params.sunDir.z, 1, 1e-6f) << "an empty node: the zenith";
  EXPECT_FLOAT_EQ(s.sky->params.turbidity, 6) << "the sky's own turbidity";

  pb->SetValue(sky_sun_node, 0, static_cast<INode*>(picked));
  s.sky->Update(0, valid);
  EXPECT_NEAR(s.sky->params.sunDir.y, -0.6f, 1e-6f);

  // Keys at 0 and 1600: turbidity 6 -> 12, multiplier 1 -> 5.
  pb->SetValue(sky_sun_turbidity, 1600, 12.0f);
  pb->SetValue(sky_sun_intensity_multiplier, 0, 1.0f);
  pb->SetValue(sky_sun_intensity_multiplier, 1600, 5.0f);
  s.sky->Update(1600, valid);
  EXPECT_FLOAT_EQ(s.sky->params.turbidity, 6);
  EXPECT_FLOAT_EQ(s.sky->params.intensityMultiplier, 5);

  scene.DeleteNode(picked, FALSE);
  s.sky->Update(0, valid);
  EXPECT_NEAR(s.sky->params.sunDir.z, 1, 1e-6f) << "a deleted node: the zenith";
}

// Older skies: version 0 gets manual_sun_node inverted and parameter 8 on,
// version 1 only parameter 8, the current version nothing.
TEST(TeskSky, PostLoadBringsOlderVersionsUp) {
  const struct {
    const char* label;
    int version;  // -1: no version chunk
    int manual;   // as saved
    int manualAfter, legacyAfter;
  } cases[] = {
      {"no version chunk", -1, 0, 1, 1},
      {"version 0", 0, 1, 0, 1},
      {"version 1", 1, 0, 0, 1},
      {"version 2", 2, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChunkWriter w;
    {
      Sky saved;
      saved.pb()->SetValue(sky_manual_sun_node, 0, c.manual);
      if (c.version >= 0) {
        saved.sky->version = uint32_t(c.version);
        ASSERT_EQ(saved.sky->Save(&w), IO_OK);
      } else {
        w.BeginChunk(hostkit::kSkeletonBaseChunk);
        w.EndChunk();
      }
    }
    Sky loaded(TRUE);
    loaded.pb()->SetValue(sky_manual_sun_node, 0, c.manual);  // the block as the host reads it
    ChunkReader r(w.fileBytes(), "sky.thost");
    ASSERT_TRUE(r.checkHeader());
    ASSERT_EQ(loaded.sky->Load(&r), IO_OK);
    r.runPostLoadCallbacks();
    EXPECT_EQ(loaded.sky->version, TeskSky::kCurrentVersion);
    EXPECT_EQ(loaded.pb()->GetInt(sky_manual_sun_node, 0), c.manualAfter);
    EXPECT_EQ(loaded.pb()->GetInt(sky_legacy_model, 0), c.legacyAfter);
  }
  // A version of another size is refused.
  ChunkWriter w;
  w.BeginChunk(TeskSky::kVersionChunk);
  const uint16_t shortVersion = 1;
  ULONG n = 0;
  w.Write(&shortVersion, sizeof shortVersion, &n);
  w.EndChunk();
  Sky broken(TRUE);
  ChunkReader r(w.fileBytes(), "bad.thost");
  ASSERT_TRUE(r.checkHeader());
  EXPECT_EQ(broken.sky->Load(&r), IO_ERROR);
}

TEST(TeskSky, CloneKeepsTheVersionAndTheBlockAndResetTheDefaults) {
  Sky s;
  s.pb()->SetValue(sky_sun_turbidity, 0, 7.0f);
  s.sky->version = 1;
  RemapDir remap;
  auto* copy = static_cast<TeskSky*>(s.sky->Clone(remap));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->version, 1u);
  EXPECT_NE(copy->pblock, s.pb());
  EXPECT_FLOAT_EQ(copy->pblock->GetFloat(sky_sun_turbidity, 0), 7);
  copy->DeleteMe();
  // Reset brings the block back to its defaults and empties the validity.
  Interval valid = FOREVER;
  s.sky->Update(0, valid);
  s.sky->Reset();
  EXPECT_FLOAT_EQ(s.pb()->GetFloat(sky_sun_turbidity, 0), 3);
  EXPECT_TRUE(s.sky->validity.Empty());
}
