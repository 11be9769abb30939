// The sun through the host's loader and hostprobe: the library's class rows
// and natural-light answers, the block's order and defaults, the alias, the
// direction from the node and its target, the light state, the renderer's
// flags, the post-load fix-up of an older sun and the overshoot question.
#include "host/lights/sky/tests/SkyFixture.h"
#include "platform/host/ChunkFile.h"
#include "platform/host/HostSceneFile.h"
#include "platform/testing/TempFolder.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

float mean(const Color& c) { return (c.r + c.g + c.b) / 3; }

}  // namespace

TEST(TeskSun, ClassRowsAndTheNaturalLightInterface) {
  int status = 0;
  const std::string list = hostprobe("-list", status);
  ASSERT_EQ(status, 0) << list;
  const size_t sun = list.find("TeskSun"), sky = list.find("TeskSky");
  ASSERT_NE(sun, std::string::npos) << list;
  ASSERT_NE(sky, std::string::npos) << list;
  EXPECT_LT(sun, sky) << "the sun is the library's class 0, the sky its class 1";
  const std::string sunRow = list.substr(sun, list.find('\n', sun) - sun);
  EXPECT_NE(sunRow.find("light"), std::string::npos) << sunRow;
  EXPECT_NE(sunRow.find("Tesk"), std::string::npos) << sunRow;
  EXPECT_NE(sunRow.find("0x732c0383"), std::string::npos) << sunRow;
  const std::string skyRow = list.substr(sky, list.find('\n', sky) - sky);
  EXPECT_NE(skyRow.find("0x48480b4e"), std::string::npos) << skyRow;

  const std::string out = hostprobe("TeskSun -call isSun -call isSky", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("isSun = true"), std::string::npos) << out;
  EXPECT_NE(out.find("isSky = false"), std::string::npos) << out;
}

TEST(TeskSun, BlockInOrderWithTheDefaultsOfANewSun) {
  LooseSun s;
  ASSERT_NE(s.sun, nullptr);
  IParamBlock2* pb = s.sun->pblock;
  ASSERT_NE(pb, nullptr);
  const ParamID order[] = {10, 0, 9, 14, 15, 16, 1, 5, 8, 2, 11, 3, 17, 4, 6, 7, 12, 13};
  ASSERT_EQ(pb->NumParams(), int(std::size(order)));
  for (int i = 0; i < pb->NumParams(); i++) EXPECT_EQ(pb->IndextoID(i), order[i]) << "index " << i;
  for (ParamID on : {sun_enabled, sun_affect_diffuse, sun_affect_specular, sun_cast_atmospheric_shadows,
                     sun_lighting_units})
    EXPECT_EQ(pb->GetInt(on, 0), 1) << "parameter " << on;
  EXPECT_EQ(pb->GetInt(sun_invisible, 0), 0);
  EXPECT_EQ(pb->GetInt(sun_legacy_flag, 0), 0);
  EXPECT_FLOAT_EQ(pb->GetFloat(sun_turbidity, 0), 3);
  EXPECT_FLOAT_EQ(pb->GetFloat(sun_ozone, 0), 0.35f);
  EXPECT_FLOAT_EQ(pb->GetFloat(sun_water_vapour, 0), 2);
  EXPECT_EQ(pb->GetInt(sun_shadow_subdivs, 0), 3);
  EXPECT_FLOAT_EQ(pb->GetFloat(sun_shadow_bias, 0), 0.2f);
  EXPECT_FLOAT_EQ(pb->GetFloat(sun_photon_emit_radius, 0), 50);
  EXPECT_EQ(pb->GetInt(sun_sky_model, 0), skyPreetham);
  EXPECT_FLOAT_EQ(pb->GetFloat(sun_indirect_horiz_illum, 0), 25000);
  EXPECT_EQ(s.sun->loadFlag, TeskSun::kCurrentLoadFlag);

  int status = 0;
  const std::string out = hostprobe("TeskSun -dump", status);
  ASSERT_EQ(status, 0) << out;
  size_t at = 0;
  for (const char* name : {"enabled", "invisible", "affect_diffuse", "affect_specular", "cast_atmospheric_shadows",
                           "turbidity", "ozone", "water_vapour", "intensity_multiplier", "lighting units",
                           "size_multiplier", "filter_color", "shadow_subdivs", "shadow_bias", "photon_emit_radius",
                           "sky_model", "indirect_horiz_illum"}) {
    const size_t next = out.find(name, at);
    ASSERT_NE(next, std::string::npos) << name << " after offset " << at << "\n" << out;
    at = next;
  }
}

// The misspelt alias reaches affect_specular, in process and from hostprobe's -set.
TEST(TeskSun, TheAliasSetsAffectSpecular) {
  LooseSun s;
  ParamAlias* alias = s.sun->pblock->FindParamAlias("affect_specualr");
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->ID, sun_affect_specular);
  int status = 0;
  const std::string out = hostprobe("TeskSun -set affect_specualr=false -dump", status);
  ASSERT_EQ(status, 0) << out;
  const size_t row = out.find("affect_specular");
  ASSERT_NE(row, std::string::npos) << out;
  const std::string line = out.substr(row, out.find('\n', row) - row);
  EXPECT_NE(line.find("false"), std::string::npos) << line;
}

// The direction is the node's Z axis: rotating the node turns it; a node
// aimed by a look-at turns with its target alone; the target distance and
// the position follow the two nodes.
TEST(TeskSun, DirectionFollowsTheNodeAndThroughItTheTarget) {
  SunScene scene;
  TeskSun* sun = scene.addSun("sun", Point3(0, 0, 1));
  HostSceneNode* node = scene.find("sun");
  TUtils::SunSkyParams p;
  Interval valid = FOREVER;
  sun->fillSunSkyParams(node, 0, p, valid);
  EXPECT_NEAR(p.sunDir.z, 1, 1e-6f);
  EXPECT_FLOAT_EQ(p.targetDistance, 0);

  const Point3 tilted = Point3(0.6f, 0, 0.8f);
  node->SetNodeTM(0, frameAlong(tilted, Point3(1, 2, 3)));
  sun->fillSunSkyParams(node, 0, p, valid);
  EXPECT_NEAR(p.sunDir.x, 0.6f, 1e-6f);
  EXPECT_NEAR(p.sunDir.z, 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(p.sunPos.y, 2);

  HostSceneNode* target = scene.newNode("sun.Target");
  node->SetNodeTM(0, frameAlong(Point3(0, 0, 1), Point3(0, 0, 10)));
  target->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(10, 0, 10)));
  scene.BindToTarget(node, target);
  node->target = target;
  sun->fillSunSkyParams(node, 0, p, valid);
  EXPECT_NEAR(p.sunDir.x, -1, 1e-6f) << "from the target towards the sun";
  EXPECT_NEAR(p.targetDistance, 10, 1e-5f);
  target->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0)));
  sun->fillSunSkyParams(node, 0, p, valid);
  EXPECT_NEAR(p.sunDir.z, 1, 1e-6f);
  EXPECT_NEAR(p.targetDistance, 10, 1e-5f);

  // The block's values reach the record.
  sun->pblock->SetValue(sun_turbidity, 0, 7.5f);
  sun->pblock->SetValue(sun_sky_model, 0, skyCIEOvercast);
  sun->pblock->SetValue(sun_filter_color, 0, Color(1, 0.5f, 0.25f));
  sun->fillSunSkyParams(node, 0, p, valid);
  EXPECT_FLOAT_EQ(p.turbidity, 7.5f);
  EXPECT_EQ(p.skyModel, skyCIEOvercast);
  EXPECT_FLOAT_EQ(p.filterColor.g, 0.5f);
  EXPECT_EQ(p.shadowSubdivs, 3);

  // Without a node the record is the defaults.
  sun->fillSunSkyParams(nullptr, 0, p, valid);
  EXPECT_FLOAT_EQ(p.turbidity, 3);
  EXPECT_NEAR(p.sunDir.x, 0.57735f, 1e-5f);
}

// The two answers of the renderer's interface set the record's flags;
// without the interface they are 0 and 1.
TEST(TeskSun, RendererAnswersSetTheUnitsAndScaleFlags) {
  SunScene scene;
  TeskSun* sun = scene.addSun("sun", Point3(0, 0, 1));
  auto* tesk = static_cast<ITeskRenderer*>(scene.GetCurrentRenderer()->GetInterface(teskRendererInterfaceID()));
  ASSERT_NE(tesk, nullptr);
  const struct {
    const char* label;
    bool renderer;
    BOOL lensArea, photometric;
    int units, scale;
  } cases[] = {
      {"Tesk as it comes", true, FALSE, TRUE, 0, 1},
      {"both answers flipped", true, TRUE, FALSE, 1, 0},
      {"no renderer", false, TRUE, FALSE, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    tesk->lensArea = c.lensArea;
    tesk->photometric = c.photometric;
    if (!c.renderer) scene.setCurrentRenderer(nullptr);
    TUtils::SunSkyParams p;
    Interval valid = FOREVER;
    sun->fillSunSkyParams(scene.find("sun"), 0, p, valid);
    EXPECT_EQ(p.equalEnergyUnits, c.units);
    EXPECT_EQ(p.physicalScaleFlag, c.scale);
  }
}

// The light state: directional, of mean 1 above the horizon whatever the
// multiplier, black below it and when off.
TEST(TeskSun, LightStateHasTheSunsHueWithMeanOne) {
  SunScene scene;
  const struct {
    const char* label;
    Point3 z;
    float multiplier;
    bool enabled;
    float expectedMean;
  } cases[] = {
      {"zenith", Point3(0, 0, 1), 1, true, 1},
      {"low sun", Point3(0.96f, 0, 0.28f), 1, true, 1},
      {"low sun, multiplier 40", Point3(0.96f, 0, 0.28f), 40, true, 1},
      {"below the horizon", Point3(0.8f, 0, -0.6f), 1, true, 0},
      {"off", Point3(0, 0, 1), 1, false, 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TeskSun* sun = scene.addSun("sun" + std::to_string(i++), c.z, c.enabled);
    sun->pblock->SetValue(sun_intensity_multiplier, 0, c.multiplier);
    LightState ls;
    Interval valid = FOREVER;
    ASSERT_EQ(sun->EvalLightState(0, valid, &ls), REF_SUCCEED);
    EXPECT_EQ(ls.type, DIRECT_LGT);
    EXPECT_EQ(ls.on, c.enabled ? TRUE : FALSE);
    EXPECT_NEAR(mean(ls.color), c.expectedMean, 1e-5f);
    EXPECT_FALSE(std::isnan(ls.color.r));
    EXPECT_FLOAT_EQ(ls.intens, 1);
    EXPECT_TRUE(ls.overshoot);
    EXPECT_TRUE(ls.shadow);
    EXPECT_FLOAT_EQ(ls.fallsize, 1e6f);
    EXPECT_NEAR(sun->params.sunDir.x, c.z.x, 1e-5f) << "the node's direction reached the model";
  }
  // The hue is the model's: a low sun is redder than the zenith's.
  LightState high, low;
  Interval valid = FOREVER;
  scene.addSun("high", Point3(0, 0, 1))->EvalLightState(0, valid, &high);
  scene.addSun("low", Point3(0.96f, 0, 0.28f))->EvalLightState(0, valid, &low);
  EXPECT_GT(low.color.r / low.color.b, high.color.r / high.color.b);
}

// A sun saved without chunk 0x300 is an older one: after loading parameter
// 10 is on and `lighting units` off; a sun of this library keeps its values.
TEST(TeskSun, PostLoadFixesOlderSunsOnly) {
  const struct {
    const char* label;
    bool withFlag;
    int legacy, lightingUnits;
  } cases[] = {{"saved by this library", true, 0, 1}, {"saved without the load flag", false, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChunkWriter w;
    if (c.withFlag) {
      LooseSun saved;
      ASSERT_EQ(saved.sun->Save(&w), IO_OK);
    }
    LooseSun loaded(TRUE);
    ChunkReader r(w.fileBytes(), "sun.thost");
    ASSERT_TRUE(r.checkHeader());
    ASSERT_EQ(loaded.sun->Load(&r), IO_OK);
    EXPECT_EQ(loaded.sun->loadFlag, c.withFlag ? 1u : 0u);
    r.runPostLoadCallbacks();
    EXPECT_EQ(loaded.sun->loadFlag, 1u);
    EXPECT_EQ(loaded.sun->pblock->GetInt(sun_legacy_flag, 0), c.legacy);
    EXPECT_EQ(loaded.sun->pblock->GetInt(sun_lighting_units, 0), c.lightingUnits);
  }
}

// Setting the overshoot (as a script does) asks about the environment sky
// and leaves the overshoot on; the other answers are the sun's fixed ones.
TEST(TeskSun, OvershootAsksForTheSkyAndStaysOn) {
  LooseSun s;
  HostUiRecorder& ui = hostUiRecorder();
  ui.clear();
  ui.messageBoxAnswers.push_back(IDNO);
  s.sun->SetOvershoot(0);
  ASSERT_EQ(ui.log.size(), 1u);
  EXPECT_EQ(ui.log[0], "message box \"Tesk Sun\" (0x4): \"Would you like to automatically add a TeskSky "
                       "environment map?\" -> 7");
  EXPECT_EQ(s.sun->GetOvershoot(), 1);
  ui.clear();

  Interval valid = FOREVER;
  EXPECT_EQ(s.sun->GetShadowType(), 0xFFFF);
  EXPECT_FLOAT_EQ(s.sun->GetIntensity(0, valid), 1);
  EXPECT_FLOAT_EQ(s.sun->GetAtten(0, 0, valid), 0);
  s.sun->SetUseLight(0);
  EXPECT_FALSE(s.sun->GetUseLight());
  s.sun->SetAffectSpecular(FALSE);
  EXPECT_EQ(s.sun->pblock->GetInt(sun_affect_specular, 0), 0);
  s.sun->SetRayBias(0, 0.7f);
  EXPECT_FLOAT_EQ(s.sun->GetRayBias(0, valid), 0.7f);
  EXPECT_EQ(s.sun->ObjectValidity(0).Start(), FOREVER.Start());
}

// A scene file's node may carry a sun: the node holds the light, which
// takes no render id, so the mesh nodes keep theirs.
TEST(TeskSun, ASceneFileNodeCarriesTheSun) {
  TUtils::TempFolder dir;
  const std::string file = dir.write("s.json", R"({"host_nodes": [
      {"name": "sun", "object": {"library": "tesksky2011.so", "class": "TeskSun", "set": ["turbidity=5"]}},
      {"name": "ball", "obj": ")" + std::string(TESK_SOURCE_DIR) + R"(/scenes/sphere.obj"}]})");
  HostScene scene;
  RegistryObjectMaker maker(skyLibrary().registry());
  std::string why;
  ASSERT_TRUE(loadHostScene(file, scene, nullptr, why, &maker)) << why;
  HostSceneNode* sun = scene.find("sun");
  ASSERT_NE(sun, nullptr);
  ASSERT_NE(sun->object, nullptr);
  EXPECT_EQ(sun->object->SuperClassID(), LIGHT_CLASS_ID);
  EXPECT_EQ(sun->renderID, -1);
  EXPECT_EQ(scene.find("ball")->renderID, 0);
  EXPECT_FLOAT_EQ(static_cast<TeskSun*>(static_cast<GenLight*>(sun->object))->pblock->GetFloat(sun_turbidity, 0), 5);
}
