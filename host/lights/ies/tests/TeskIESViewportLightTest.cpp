// The IES light's viewport shading light: the host's photometric light it
// makes in a host scene, the calls that set it up (recorded by the host's
// stand-in light), how the block's changes reach it, its removal and
// return, its forwarding of the light state and the viewport interfaces,
// clone, save and load (in process and through hostprobe), and a host that
// cannot make one.
#include "host/lights/ies/tests/TeskIESFixture.h"
#include "host/framework/tests/HostLibraryTest.h"
#include "lights/iesprofile/tests/IESFixture.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/sdk/Control.h"
#include "platform/host/sdk/LightscapeLight.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/TargetObject.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The light's reference 1 when it is the host's photometric light.
LightscapeLight* photometricOf(TeskIES* light) {
  GenLight* vl = light ? light->viewportLight : nullptr;
  return vl && vl->ClassID() == lightscapeLightClassID() ? static_cast<LightscapeLight*>(vl) : nullptr;
}
LightscapeLight* photometric(Light& l) { return photometricOf(l.light); }

// A host whose CreateInstance gives nothing, or an object of another super class, for the photometric light.
struct RefusingScene : UnitScene {
  explicit RefusingScene(bool giveOther) : UnitScene(1), giveOther(giveOther) {}
  Animatable* CreateInstance(SClass_ID superClass, Class_ID id) override {
    if (id != lightscapeLightClassID()) return UnitScene::CreateInstance(superClass, id);
    return giveOther ? new TargetObject : nullptr;
  }
  bool giveOther;
};

// A float controller that clones itself.
struct FloatControl : Control {
  SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
  ReferenceTarget* Clone(RemapDir&) override { return new FloatControl; }
};

}  // namespace

// A new light in a host: the photometric light is made and set up in the
// fixed order from the block's defaults.
TEST(TeskIESViewportLight, NewLightSetsUpAWebLightOfItsPowerInOrder) {
  UnitScene scene(1);
  Light l;
  ASSERT_NE(photometric(l), nullptr);
  const Calls expected = {"SetUseLight 1",    "SetDistribution 3", "SetWebFile ",        "SetWebRotateX 0",
                          "SetWebRotateY 0",  "SetWebRotateZ 0",   "SetIntensityType 0", "SetIntensity 1700",
                          "SetShadow 1",      "SetAffectDiffuse 1", "SetAffectSpecular 1", "SetTDist -200",
                          "SetUseKelvin 1",   "SetKelvin 6500",    "SetRGBFilter 1,1,1", "SetFilterControl none",
                          "SetKelvinControl none"};
  EXPECT_EQ(photometric(l)->calls, expected);
  EXPECT_EQ(l.light->GetReference(1), photometric(l));

  // NewLight and a light being loaded: the first gets one at once, the second only after its load.
  GenLight* made = l.light->NewLight(0);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(photometricOf(static_cast<TeskIES*>(made)), nullptr);
  made->DeleteMe();
  Light loading(TRUE);
  EXPECT_EQ(loading.light->viewportLight, nullptr);
}

// Each change of the block reaches the photometric light as its own call.
TEST(TeskIESViewportLight, BlockChangesReachTheLight) {
  TUtils::TempFolder dir;
  PathMap map;
  TUtils::IESFixture f;
  f.lumens = "2400";
  map.add("C:\\lights\\down.ies", dir.write("down.ies", f.text()));
  struct Case {
    const char* label;
    std::function<void(Light&)> change;
    Calls calls;  // what the light then receives
  } cases[] = {
      {"a file that loads: the web file, then its flux as the intensity",
       [](Light& l) { l.pb()->SetValue(ies_ies_file, 0, "C:\\lights\\down.ies"); },
       {"SetWebFile C:\\lights\\down.ies", "SetIntensity 2400"}},
      {"a file that does not resolve: nothing", [](Light& l) { l.pb()->SetValue(ies_ies_file, 0, "gone.ies"); }, {}},
      {"rotations", [](Light& l) {
         l.pb()->SetValue(ies_rotation_X, 0, 10.0f);
         l.pb()->SetValue(ies_rotation_Y, 0, -20.5f);
         l.pb()->SetValue(ies_rotation_Z, 0, 30.0f);
       }, {"SetWebRotateX 10", "SetWebRotateY -20.5", "SetWebRotateZ 30"}},
      {"switches and power", [](Light& l) {
         l.pb()->SetValue(ies_enabled, 0, 0);
         l.pb()->SetValue(ies_cast_shadows, 0, 0);
         l.pb()->SetValue(ies_affect_diffuse, 0, 0);
         l.pb()->SetValue(ies_affect_specular, 0, 0);
         l.pb()->SetValue(ies_power, 0, 900.0f);
       }, {"SetUseLight 0", "SetShadow 0", "SetAffectDiffuse 0", "SetAffectSpecular 0", "SetIntensity 900"}},
      {"a target distance of 200 is -200, 350 is -350", [](Light& l) {
         l.light->SetTDist(0, 200);
         l.light->SetTDist(0, 350);
       }, {"SetTDist -200", "SetTDist -350"}},
      {"red in Color mode: 6500 K and a red filter", [](Light& l) { l.pb()->SetValue(ies_color, 0, ::Color(1, 0, 0)); },
       {"SetKelvin 6500", "SetRGBFilter 1,0,0"}},
      {"Temperature mode: the temperature, a white filter, the temperature's controller", [](Light& l) {
         l.pb()->SetValue(ies_color_temperature, 0, 3000.0f);
         l.pb()->SetValue(ies_color_mode, 0, 1);
       }, {"SetFilterControl none", "SetKelvinControl none",  // the temperature in Color mode
           "SetKelvin 3000", "SetRGBFilter 1,1,1", "SetKelvinControl none", "SetFilterControl none"}},
      {"a colour in Temperature mode leaves the filter white", [](Light& l) {
         l.pb()->SetValue(ies_color_mode, 0, 1);
         photometric(l)->calls.clear();
         l.pb()->SetValue(ies_color, 0, ::Color(0, 1, 0));
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UnitScene scene(1);
    Light l;
    ASSERT_NE(photometric(l), nullptr);
    photometric(l)->calls.clear();
    c.change(l);
    EXPECT_EQ(photometric(l)->calls, c.calls);
  }
  // The values held, for the two that the Must-show names.
  UnitScene scene(1);
  Light l;
  l.pb()->SetValue(ies_color, 0, ::Color(1, 0, 0));
  Interval valid = FOREVER;
  EXPECT_EQ(photometric(l)->GetKelvin(0, valid), 6500);
  const Point3 filter = photometric(l)->GetRGBFilter(0, valid);
  EXPECT_EQ(filter.x, 1);
  EXPECT_EQ(filter.y, 0);
  EXPECT_EQ(filter.z, 0);
  EXPECT_EQ(photometric(l)->GetTDist(0, valid), -200);
  l.pb()->SetValue(ies_target_distance, 0, 300.0f);
  EXPECT_EQ(photometric(l)->GetTDist(0, valid), -200) << "a change of the block's distance alone does not reach it";
  l.light->SetTDist(0, 300);
  EXPECT_EQ(photometric(l)->GetTDist(0, valid), -300);
}

// Viewport shading off removes the light and the light answers itself;
// on again makes a new one set up from the block as it is then.
TEST(TeskIESViewportLight, OffRemovesItOnMakesItAgain) {
  UnitScene scene(1);
  Light l;
  LightState ls;
  Interval valid = FOREVER;
  ASSERT_EQ(l.light->EvalLightState(0, valid, &ls), REF_SUCCEED);
  EXPECT_EQ(ls.intens, 1700) << "the photometric light's own state: its intensity as it holds it";
  EXPECT_NE(l.light->GetInterface(viewportShadingInterface1()), nullptr);
  EXPECT_EQ(l.light->GetInterface(viewportShadingInterface1()), photometric(l)->GetInterface(viewportShadingInterface1()));
  EXPECT_EQ(l.light->GetInterface(viewportShadingInterface2()), photometric(l)->GetInterface(viewportShadingInterface2()));

  l.pb()->SetValue(ies_enable_viewport_shading, 0, 0);
  EXPECT_EQ(l.light->GetReference(1), nullptr);
  ASSERT_EQ(l.light->EvalLightState(0, valid, &ls), REF_SUCCEED);
  EXPECT_NEAR(ls.intens, 1700 / 39.47842 * M_PI / 1500, 1e-6) << "the light's own state";
  EXPECT_EQ(l.light->GetInterface(viewportShadingInterface1()), nullptr);

  l.pb()->SetValue(ies_power, 0, 640.0f);
  l.pb()->SetValue(ies_enable_viewport_shading, 0, 1);
  ASSERT_NE(photometric(l), nullptr);
  Interval any = FOREVER;
  EXPECT_EQ(photometric(l)->GetIntensity(0, any), 640);
  EXPECT_EQ(photometric(l)->GetDistribution(), LightscapeLight::WEB_DIST);
}

// A host that cannot make the photometric light: reference 1 stays null,
// the light answers the viewports itself and says so once, naming itself.
TEST(TeskIESViewportLight, AHostWithoutThePhotometricLightLeavesTheLightOnItsOwn) {
  for (bool other : {false, true}) {
    SCOPED_TRACE(other ? "an object of another kind" : "nothing");
    RefusingScene scene(other);
    DebugCapture said;
    Light l;
    ASSERT_NE(l.light, nullptr);
    EXPECT_EQ(l.light->GetReference(1), nullptr);
    EXPECT_EQ(said.text(),
              "TeskIES \"TeskIES\": the host's photometric light cannot be made; the viewports shade with the light itself\n");
    LightState ls;
    Interval valid = FOREVER;
    ASSERT_EQ(l.light->EvalLightState(0, valid, &ls), REF_SUCCEED);
    EXPECT_NEAR(ls.intens, 1700 / 39.47842 * M_PI / 1500, 1e-6);
    EXPECT_EQ(l.light->GetInterface(viewportShadingInterface1()), nullptr);
    // The block's changes go on without it.
    l.pb()->SetValue(ies_power, 0, 10.0f);
    l.light->SetTDist(0, 20);
    EXPECT_EQ(l.pb()->GetFloat(ies_target_distance, 0), 20);
  }
  // Without a host nothing is made and nothing is said.
  DebugCapture said;
  Light alone;
  EXPECT_EQ(alone.light->GetReference(1), nullptr);
  EXPECT_EQ(said.text(), "");
}

// Save, load and clone keep the photometric light as it was (the post-load
// set-up has force: it does not set it up again); a saved light without
// one gets one after its load.
TEST(TeskIESViewportLight, SavedLoadedAndClonedLightsKeepTheirs) {
  UnitScene scene(1);
  HostClassRegistry& classes = iesLibrary().registry();
  Light l;
  l.pb()->SetValue(ies_power, 0, 800.0f);
  photometric(l)->SetIntensity(0, 99);  // not the block's: shows whether it is set up again
  std::string why;
  const std::vector<unsigned char> bytes = saveObjectBytes(l.light, why);
  ASSERT_FALSE(bytes.empty()) << why;
  auto* loaded = static_cast<TeskIES*>(loadObjectBytes(bytes, "light.thost", classes, why));
  ASSERT_NE(loaded, nullptr) << why;
  LightscapeLight* kept = photometricOf(loaded);
  ASSERT_NE(kept, nullptr);
  Interval valid = FOREVER;
  EXPECT_EQ(kept->GetIntensity(0, valid), 99);
  EXPECT_EQ(kept->GetTDist(0, valid), -200);
  EXPECT_EQ(kept->GetDistribution(), LightscapeLight::WEB_DIST);
  EXPECT_TRUE(kept->calls.empty());
  loaded->DeleteMe();

  // A clone has a copy of its own, with its controllers copied.
  auto* ctl = new FloatControl;
  photometric(l)->SetKelvinControl(ctl);
  RemapDir remap;
  auto* copy = static_cast<TeskIES*>(l.light->Clone(remap));
  ASSERT_NE(photometricOf(copy), nullptr);
  EXPECT_NE(photometricOf(copy), photometric(l));
  EXPECT_EQ(photometricOf(copy)->GetIntensity(0, valid), 99);
  ASSERT_NE(photometricOf(copy)->GetKelvinControl(), nullptr);
  EXPECT_NE(photometricOf(copy)->GetKelvinControl(), ctl);
  copy->DeleteMe();

  // Made without a host, loaded in one: it gets one, set up from the block.
  std::vector<unsigned char> plain;
  {
    SetCOREInterface(nullptr);
    Light bare;
    bare.pb()->SetValue(ies_power, 0, 1234.0f);
    plain = saveObjectBytes(bare.light, why);
    SetCOREInterface(&scene);
  }
  auto* again = static_cast<TeskIES*>(loadObjectBytes(plain, "bare.thost", classes, why));
  ASSERT_NE(again, nullptr) << why;
  ASSERT_NE(photometricOf(again), nullptr);
  EXPECT_EQ(photometricOf(again)->GetIntensity(0, valid), 1234);
  again->DeleteMe();
}

// Through hostprobe: the light saved there holds its photometric light, set
// up from the values given, and loads back with it.
TEST(TeskIESViewportLight, ThroughHostprobe) {
  TUtils::TempFolder dir;
  const std::string file = dir.file("light.thost");
  int status = 0;
  const std::string out = hostprobe("TeskIES -set power=900 -set rotation_Z=45 -save " + file, status);
  ASSERT_EQ(status, 0) << out;
  UnitScene scene(1);
  std::string why;
  auto* loaded = static_cast<TeskIES*>(loadObjectFile(file, iesLibrary().registry(), why));
  ASSERT_NE(loaded, nullptr) << why;
  LightscapeLight* pl = photometricOf(loaded);
  ASSERT_NE(pl, nullptr);
  Interval valid = FOREVER;
  EXPECT_EQ(pl->GetIntensity(0, valid), 900);
  EXPECT_EQ(pl->GetWebRotateZ(), 45);
  EXPECT_EQ(pl->GetDistribution(), LightscapeLight::WEB_DIST);
  loaded->DeleteMe();
}
