// The light meter's measurement (through the scripting mixin's Calculate) with the bakes of an injected test
// renderer road: how baked pixels become the tables (illuminance, daylight
// factor, directions, the grid point of each pixel), what the bakes see
// (the plane alone selected and invisible, the lights and the exposure
// control switched off, the renderer's settings), and that everything is put
// back after a run, two runs, a failed bake and bad input.
#include "host/framework/tests/HostLibraryTest.h"
#include "host/lights/lightmeter/LightMeter.h"
#include "platform/host/HostRenderers.h"
#include "platform/host/HostScene.h"
#include "platform/host/HostTeskRenderer.h"
#include "platform/host/sdk/BakeElement.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/GenLight.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/tests/SceneToneOperator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

using TUtils::HostBakeJob;

namespace {

constexpr float kTilt = 0.05f;
constexpr int kPasses = 4;  // the three orientations, then the daylight pass

// A light the user switches on and off.
class SwitchLight : public LightObject {
public:
  explicit SwitchLight(BOOL on) : on(on) {}
  Class_ID ClassID() override { return Class_ID(0x7e5710c1, 0x2a5c00c1); }
  void SetUseLight(int v) override { on = v; }
  BOOL GetUseLight() override { return on; }
  BOOL on;
};

// A bake road that answers every pass with pixel sums of its own: the total
// element's pixel sums `total[pass]` everywhere; the direct element's
// `direct[pass]` times (1 + the grid point the pixel belongs to), so that a
// pixel read into the wrong point shows. `look` sees each job first; a road
// that fails at pass `failAt` renders nothing then.
struct ScriptedBake {
  std::array<float, kPasses> total{};
  std::array<float, kPasses> direct{};
  int failAt = -1;
  std::function<void(HostBakeJob&, int pass)> look;
  int calls = 0;

  bool operator()(HostBakeJob& job, std::string& why) {
    const int pass = calls++;
    if (look) look(job, pass);
    if (pass == failAt) {
      why = "the test's renderer fails here";
      return false;
    }
    for (auto& target : job.targets) {
      const bool isTotal = target.element == TUtils::totalLightBakeElementClassID();
      for (int y = 0; y < job.height; y++)
        for (int x = 0; x < job.width; x++) {
          const int point = (job.height - 1 - y) * job.width + x;
          const float sum = isTotal ? total[size_t(pass)] : direct[size_t(pass)] * float(1 + point);
          const BMM_Color_fl c{sum / 3, sum / 3, sum / 3, 1};
          target.bitmap->PutLinearPixels(x, y, 1, &c);
        }
    }
    return true;
  }
};

// The road installed while it lives.
struct InjectedRoad {
  explicit InjectedRoad(ScriptedBake& bake) {
    previous = TUtils::setHostBakeRoad([&bake](HostBakeJob& job, std::string& why) { return bake(job, why); });
  }
  ~InjectedRoad() { TUtils::setHostBakeRoad(previous); }
  TUtils::HostBakeRoad previous;
};

// A scene of a 3 x 2 meter on "Meter01", two other nodes (a selected box
// and a lamp, on or off), the Tesk renderer current.
struct CalcScene {
  HostScene scene{&hostLibrary("tesklightmeter2011.so").registry()};
  LightMeter* meter = nullptr;
  HostSceneNode* node = nullptr;
  HostSceneNode* box = nullptr;
  SwitchLight* lampOn = new SwitchLight(TRUE);
  SwitchLight* lampOff = new SwitchLight(FALSE);

  CalcScene() {
    meter = static_cast<LightMeter*>(scene.CreateInstance(HELPER_CLASS_ID, Class_ID(0x77ec0e7b, 0x66981e11)));
    node = static_cast<HostSceneNode*>(scene.CreateObjectNode(meter));
    node->SetName("Meter01");
    node->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
    meter->pblock2->SetValue(lm_wsegs, 0, 3);
    meter->pblock2->SetValue(lm_lsegs, 0, 2);
    box = scene.newNode("box");
    scene.newNode("lamp")->setObject(lampOn);
    scene.newNode("lamp off")->setObject(lampOff);
    scene.SelectNode(box);
    scene.SelectNode(node, 0);
  }
  IParamBlock2* pb() { return meter->pblock2; }
  float value(ParamID id, int k) { return k < pb()->Count(id) ? pb()->GetFloat(id, 0, k) : -1; }
  Point3 dir(ParamID id, int k) { return k < pb()->Count(id) ? pb()->GetPoint3(id, 0, k) : Point3(-1, -1, -1); }
};

// What a scene holds that a measurement must leave as it was.
struct SceneState {
  size_t nodes;
  std::vector<INode*> selection;
  BOOL lampOn, lampOff;
  TUtils::HostBakeCounts counts;
  int bitmaps, holdSuspended;
  explicit SceneState(CalcScene& s)
      : nodes(s.scene.nodes().size()), lampOn(s.lampOn->on), lampOff(s.lampOff->on), counts(TUtils::hostBakeCounts()),
        bitmaps(TheManager->Alive()), holdSuspended(theHold.SuspendCount()) {
    for (int i = 0; i < s.scene.GetSelNodeCount(); i++) selection.push_back(s.scene.GetSelNode(i));
  }
  void expectSame(const SceneState& o) const {
    EXPECT_EQ(nodes, o.nodes) << "nodes";
    EXPECT_EQ(selection, o.selection) << "selection";
    EXPECT_EQ(lampOn, o.lampOn);
    EXPECT_EQ(lampOff, o.lampOff);
    EXPECT_EQ(counts.renderers, o.counts.renderers) << "renderers";
    EXPECT_EQ(counts.elements, o.counts.elements) << "bake elements";
    EXPECT_EQ(counts.materials, o.counts.materials) << "materials";
    EXPECT_EQ(bitmaps, o.bitmaps) << "bitmaps";
    EXPECT_EQ(holdSuspended, o.holdSuspended) << "theHold's suspension";
  }
};

std::string debugText;
void keepDebugText(const char* text) { debugText += text; }

TEST(LightMeterCalc, BakedPixelsBecomeTheTables) {
  const float E = 2.4f, c = std::cos(kTilt), tiltedSide = (1 - c) / std::sin(kTilt);
  const Point3 equalSums = Point3(tiltedSide, tiltedSide, 1) * (1 / std::sqrt(2 * tiltedSide * tiltedSide + 1));
  struct Case {
    const char* label;
    float physicalScale;  // 0: no exposure control
    std::array<float, kPasses> total;
    float expectTotal, expectDaylight;
    Point3 expectDirection;
  } cases[] = {
      {"a total pixel (1, 1, 1), no exposure control", 0, {3, 3, 3, 0}, 1500, 0, equalSums},
      {"a total pixel (1, 1, 1), physical scale 3000", 3000, {3, 3, 3, 0}, 3000, 0, equalSums},
      {"a daylight pixel sum of 750", 0, {E, E * c, E * c, 750}, 500 * E, 1500, Point3(0, 0, 1)},
      {"a daylight pixel sum of 1.5", 0, {E, E * c, E * c, 1.5f}, 500 * E, 3, Point3(0, 0, 1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    std::optional<SceneToneOperator> tones;
    if (k.physicalScale > 0) tones.emplace(k.physicalScale);
    CalcScene s;
    ScriptedBake bake;
    bake.total = k.total;
    bake.direct = {0.03f, 0.03f, 0.03f, 0.03f};
    InjectedRoad road(bake);
    s.meter->Calculate();
    EXPECT_EQ(bake.calls, kPasses);
    const float scale = k.physicalScale > 0 ? k.physicalScale : 1500;
    for (int p = 0; p < 6; p++) {
      SCOPED_TRACE("grid point " + std::to_string(p));
      const float direct = scale / 3 * 0.03f * float(1 + p);
      EXPECT_NEAR(s.value(lm_total, p), k.expectTotal, 1e-3 * k.expectTotal);
      EXPECT_NEAR(s.value(lm_direct, p), direct, 1e-3 * direct);
      EXPECT_NEAR(s.value(lm_indirect, p), k.expectTotal - direct, 1e-3 * k.expectTotal);
      EXPECT_NEAR(s.value(lm_daylight, p), k.expectDaylight, 1e-3 * k.expectDaylight + 1e-6);
      const Point3 d = s.dir(lm_total_dir, p);
      EXPECT_NEAR(d.x, k.expectDirection.x, 2e-4);
      EXPECT_NEAR(d.y, k.expectDirection.y, 2e-4);
      EXPECT_NEAR(d.z, k.expectDirection.z, 2e-4);
      // The direct light is the same in every orientation: tilted towards +x and +y.
      EXPECT_NEAR(s.dir(lm_direct_dir, p).x, equalSums.x, 2e-4);
    }
    EXPECT_EQ(s.pb()->Count(lm_total), 6);
    EXPECT_STREQ(s.pb()->GetStr(lm_node_name, 0), "Meter01");
  }
}

TEST(LightMeterCalc, WhatTheBakesSee) {
  SceneToneOperator tones(2000);
  CalcScene s;
  ScriptedBake bake;
  bake.total = {3, 3, 3, 3};
  ToneOperator* exposure = tones.GetToneOperator();
  bake.look = [&](HostBakeJob& job, int pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    EXPECT_EQ(job.width, 3);
    EXPECT_EQ(job.height, 2);
    EXPECT_EQ(job.targets.size(), 2u);
    ASSERT_EQ(s.scene.GetSelNodeCount(), 1);
    INode* plane = s.scene.GetSelNode(0);
    EXPECT_EQ(job.node, plane);
    EXPECT_EQ(plane->GetVisibility(0), 0);
    EXPECT_EQ(plane->GetObjectTM(0).GetTrans(), Point3(1, 2, 3));
    ASSERT_TRUE(plane->GetMtl());
    EXPECT_EQ(plane->GetMtl()->ClassID(), TUtils::whiteDiffuseMtlClassID());
    // The plane is one vertex a grid point, enlarged so that each sits on a texel's centre.
    auto* mesh = &static_cast<RendPlane*>(plane->GetObjectRef())->mesh;
    ASSERT_EQ(mesh->getNumVerts(), 6);
    EXPECT_NEAR(mesh->getVert(5).x - mesh->getVert(0).x, 4 * 1.5f, 1e-4);
    ASSERT_EQ(mesh->numNormals(), 6);
    const Point3 n = mesh->getNormal(4);
    const float tilt = std::sin(kTilt);
    const Point3 expected = pass == 1 ? Point3(tilt, 0, std::cos(kTilt))
                            : pass == 0 ? Point3(0, 0, 1)
                                        : Point3(0, tilt, std::cos(kTilt));
    EXPECT_NEAR((n - expected).Length(), 0, 1e-6);
    EXPECT_FALSE(exposure->Active(0));
    EXPECT_TRUE(theHold.IsSuspended());
    EXPECT_EQ(s.lampOn->on, pass < 3 ? TRUE : FALSE);
    EXPECT_FALSE(s.lampOff->on);
    const TUtils::HostBakeSettings& r = job.settings;
    EXPECT_EQ(r.imageSampler, 0);
    EXPECT_TRUE(r.gi);
    EXPECT_EQ(r.giPrimary, 2);
    EXPECT_EQ(r.giSecondary, 2);
    EXPECT_EQ(r.subdivs, 100);
    EXPECT_EQ(r.depth, 50);
    EXPECT_EQ(r.environmentGI, pass == 3);
    EXPECT_EQ(r.environmentMapOn, pass == 3);
  };
  InjectedRoad road(bake);
  s.pb()->SetValue(lm_width, 0, 4.0f);
  s.meter->Calculate();
  EXPECT_EQ(bake.calls, kPasses);
  EXPECT_TRUE(exposure->Active(0));
}

TEST(LightMeterCalc, TwoRunsAFailedBakeAndBadInputLeaveTheSceneAsItWas) {
  SceneToneOperator tones(1500);
  ToneOperator* exposure = tones.GetToneOperator();
  exposure->SetActive(FALSE, 0);
  CalcScene s;
  const SceneState before(s);
  std::vector<float> first;
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    ScriptedBake bake;
    bake.total = {3, 2.5f, 2, 1};
    bake.direct = {0.1f, 0.2f, 0.3f, 0};
    InjectedRoad road(bake);
    s.meter->Calculate();
    SceneState(s).expectSame(before);
    EXPECT_FALSE(exposure->Active(0)) << "inactive before, inactive after";
    std::vector<float> tables;
    for (ParamID id : {lm_total, lm_direct, lm_indirect, lm_daylight})
      for (int p = 0; p < 6; p++) tables.push_back(s.value(id, p));
    for (int p = 0; p < 6; p++) tables.push_back(s.dir(lm_indirect_dir, p).x);
    if (run == 0) first = tables;
    else EXPECT_EQ(tables, first);
  }

  // A failed bake: the tables keep what they held, and everything else is put back.
  exposure->SetActive(TRUE, 0);
  hostSetDebugOutputSink(keepDebugText);
  for (int failAt : {0, 2, 3}) {
    SCOPED_TRACE("the bake fails at pass " + std::to_string(failAt));
    debugText.clear();
    s.pb()->SetCount(lm_total, 2);
    s.pb()->SetValue(lm_total, 0, 7.0f, 0);
    ScriptedBake bake;
    bake.total = {3, 3, 3, 3};
    bake.failAt = failAt;
    InjectedRoad road(bake);
    s.meter->Calculate();
    EXPECT_EQ(bake.calls, failAt + 1);
    EXPECT_EQ(s.pb()->Count(lm_total), 2);
    EXPECT_EQ(s.value(lm_total, 0), 7.0f);
    EXPECT_EQ(s.pb()->Count(lm_daylight), 6) << "the last good run's";
    SceneState(s).expectSame(before);
    EXPECT_TRUE(exposure->Active(0));
    EXPECT_NE(debugText.find("the bake of"), std::string::npos) << debugText;
    EXPECT_NE(debugText.find("TeskLightMeter: the measurement at Meter01 failed"), std::string::npos) << debugText;
  }
  hostSetDebugOutputSink(nullptr);

  // An element the renderer gave no bitmap: the orientations give nothing (0), the daylight pass still counts.
  {
    ScriptedBake bake;
    bake.total = {3, 3, 3, 750};
    bake.look = [](HostBakeJob& job, int pass) {
      if (pass == 3) return;
      auto* props = static_cast<INodeBakeProperties*>(job.node->GetInterface(nodeBakePropertiesInterfaceID()));
      props->GetBakeElement(1)->SetRenderBitmap(nullptr);
      job.targets.pop_back();
    };
    InjectedRoad road(bake);
    s.meter->Calculate();
    EXPECT_EQ(s.value(lm_total, 4), 0);
    EXPECT_EQ(s.dir(lm_total_dir, 4), Point3(0, 0, 0));
    EXPECT_NEAR(s.value(lm_daylight, 4), 1500, 0.1);
    SceneState(s).expectSame(before);
  }

  // Another renderer: the message box, nothing made, nothing measured; no node: nothing at all.
  ScriptedBake bake;
  InjectedRoad road(bake);
  s.pb()->SetCount(lm_total, 1);
  hostUiRecorder().log.clear();
  s.scene.ClearNodeSelection();
  s.meter->OnCommand(kCalculateButton);  // nothing selected: no node
  EXPECT_TRUE(hostUiRecorder().log.empty());
  EXPECT_EQ(bake.calls, 0);
  s.scene.SelectNode(s.box);
  s.scene.SelectNode(s.node, 0);
  s.scene.setCurrentRenderer(newHostRenderer(Class_ID(0x1, 0x0)));
  const SceneState scanline(s);
  s.meter->Calculate();
  ASSERT_EQ(hostUiRecorder().log.size(), 1u);
  EXPECT_EQ(hostUiRecorder().log[0], "message box \"TeskLightMeter\" (0x0): \"No Tesk renderer found\" -> 1");
  EXPECT_EQ(bake.calls, 0);
  EXPECT_EQ(s.pb()->Count(lm_total), 1);
  SceneState(s).expectSame(scanline);
  hostUiRecorder().log.clear();
}

}  // namespace
