// The fur object in the command panel and the viewports: the enabling
// rules of its rollout as one script of hostprobe -dialog, "Manual update"
// telling the dependents, the icon, its filled base and the label in the
// recording graphics window (in process and through hostprobe -draw, with
// the preview's hairs), its colours, the hit test, and the boxes with the
// label's extent.
#include "host/framework/IconTransform.h"
#include "host/hair/fur/tests/FurTestMeshes.h"
#include "host/hair/fur/tests/TeskFurFixture.h"
#include "platform/host/HostCreateProbe.h"
#include "platform/host/HostScene.h"
#include "platform/host/HostSceneFile.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// hostprobe -dialog's printout cut at each script line: the control lines
// of the rollout "Parameters" (rollout 0) by id.
std::vector<std::map<int, std::string>> shownSteps(const std::string& out) {
  std::vector<std::map<int, std::string>> steps;
  std::istringstream in(out);
  std::string line;
  int rollout = -1;
  bool showing = false;
  while (std::getline(in, line)) {
    if (line.rfind("> ", 0) == 0) {
      showing = line == "> show";
      if (showing) steps.emplace_back();
    } else if (line.rfind("rollout ", 0) == 0) {
      rollout = std::atoi(line.c_str() + 8);
    } else if (showing && rollout == 0 && line.rfind("  ", 0) == 0) {
      steps.back()[std::atoi(line.c_str() + 2)] = line;
    }
  }
  return steps;
}

// A maker that hears what the fur tells its dependents.
class Listener : public ReferenceMaker {
public:
  explicit Listener(ReferenceTarget* t) { ReplaceReference(0, t); }
  // The target outlives its listener (its owner deletes it).
  ~Listener() override { ReplaceReference(0, nullptr, FALSE); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? target : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) target = t;
  }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID& part, RefMessage message) override {
    heard.push_back({message, part});
    return REF_SUCCEED;
  }
  ReferenceTarget* target = nullptr;
  std::vector<std::pair<RefMessage, PartID>> heard;
};

// A scene with the probe's viewports and one fur node at `at`.
struct FurScene {
  HostScene scene;
  HostSceneNode* node = nullptr;
  TeskFur* fur = nullptr;
  explicit FurScene(const Point3& at = Point3(0, 0, 0)) {
    addProbeViewports(scene);
    fur = static_cast<TeskFur*>(furLibrary().registry().find("TeskFur")->desc->Create(FALSE));
    node = scene.newNode("fur");
    node->setObject(fur);
    node->keys = {{0, TransMatrix(at)}};
  }
  ViewExp* view() { return scene.GetActiveViewport(); }
  GraphicsWindow* gw() { return view()->getGW(); }
  std::vector<GWRecord> draw(DWORD limits) {
    gw()->setRndLimits(limits);
    gw()->clearRecords();
    fur->Display(0, node, view(), 0);
    return gw()->records();
  }
};

std::vector<GWRecord> ofKind(const std::vector<GWRecord>& all, GWRecord::Kind kind) {
  std::vector<GWRecord> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const GWRecord& r) { return r.kind == kind; });
  return out;
}

void expectPoint(const Point3& a, const Point3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(TeskFurDialog, EnablingRulesFollowTheirSwitches) {
  int status = 0;
  const std::string out = hostprobe("TeskFur -dialog -script " + furData("rules.txt"), status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(has(out, "rollout 0 \"Parameters\"")) << out;
  EXPECT_TRUE(has(out, "rollout 1 \"Maps\"")) << out;
  EXPECT_TRUE(has(out, "rollout 2 \"Viewport display\"")) << out;
  // Controls after each step: per face, per area, its reference frame and
  // label, the material id, the level of detail's spinners, the W channel
  // and its label, the side count.
  const int ids[] = {1014, 1016, 1030, 1032, 1028, 1065, 1067, 1034, 1036, 1008};
  struct Step {
    const char* label;
    bool enabled[10];
  } expected[] = {
      {"as made (per area)", {false, true, true, true, false, false, false, true, true, false}},
      {"per face", {true, false, false, false, false, false, false, true, true, false}},
      {"material ID", {true, false, false, false, true, false, false, true, true, false}},
      {"selected faces", {true, false, false, false, false, false, false, true, true, false}},
      {"level of detail on", {true, false, false, false, false, true, true, true, true, false}},
      {"no W coordinate", {true, false, false, false, false, true, true, false, false, false}},
      {"per area again", {false, true, true, true, false, true, true, false, false, false}},
  };
  const auto steps = shownSteps(out);
  ASSERT_EQ(steps.size(), std::size(expected)) << out;
  for (size_t s = 0; s < steps.size(); s++) {
    SCOPED_TRACE(expected[s].label);
    for (size_t i = 0; i < std::size(ids); i++) {
      SCOPED_TRACE(ids[i]);
      const auto at = steps[s].find(ids[i]);
      ASSERT_NE(at, steps[s].end()) << out;
      EXPECT_EQ(!has(at->second, " disabled"), expected[s].enabled[i]) << at->second;
    }
  }
}

TEST(TeskFurDialog, ManualUpdateTellsTheDependents) {
  Fur f;
  ASSERT_TRUE(f.fur);
  Listener listener(f.fur);
  HostMtlEditor panel;
  f.fur->BeginEditParams(&panel, BEGIN_EDIT_CREATE, nullptr);
  ASSERT_EQ(panel.rollouts().size(), 3u);
  HWND display = panel.rollouts()[2].window;
  HWND button = GetDlgItem(display, 1060);
  ASSERT_NE(button, nullptr);
  SendMessageA(display, WM_COMMAND, MAKEWPARAM(1060, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  ASSERT_FALSE(listener.heard.empty());
  EXPECT_EQ(listener.heard.back().first, REFMSG_CHANGE);
  EXPECT_EQ(listener.heard.back().second, PartID(0x800037FF));
  // Another button of the rollout tells nobody.
  listener.heard.clear();
  SendMessageA(display, WM_COMMAND, MAKEWPARAM(1063, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(display, 1063)));
  for (const auto& [message, part] : listener.heard) EXPECT_NE(part, PartID(0x800037FF));
  f.fur->EndEditParams(&panel, END_EDIT_REMOVEUI, nullptr);
  EXPECT_TRUE(panel.rollouts().empty());
}

// The icon: ten strokes of the base, its diagonals and the apex, the base
// filled unless the window draws wireframe only, in the node's colour.
TEST(TeskFurViewport, DrawsItsIconAndFillsItsBase) {
  FurScene s(Point3(5, 0, 0));
  const Matrix3 tm = hostkit::screenSizedTM(0, s.node, s.view());
  const float k = tm.GetRow(0).Length();
  EXPECT_NEAR(k, s.view()->GetVPWorldWidth(Point3(5, 0, 0)) / 360, 1e-5f);
  const Point3 p[4] = {{-40, -40, 0}, {40, -40, 0}, {40, 40, 0}, {-40, 40, 0}};
  const Point3 apex(0, 0, 40);
  std::vector<std::pair<Point3, Point3>> strokes = {{p[0], p[1]}, {p[1], p[2]}, {p[2], p[3]}, {p[3], p[0]},
                                                    {p[0], p[2]}, {p[1], p[3]}, {Point3(0, 0, 0), apex}};
  for (const Point3& c : p) strokes.push_back({apex, c * 0.2f + apex * 0.8f});

  for (DWORD limits : {GW_WIREFRAME, DWORD(0)}) {
    SCOPED_TRACE(limits);
    const auto all = s.draw(limits);
    const auto lines = ofKind(all, GWRecord::Line);
    ASSERT_EQ(lines.size(), strokes.size());
    for (size_t i = 0; i < strokes.size(); i++) {
      SCOPED_TRACE(i);
      expectPoint(lines[i].world[0], strokes[i].first * tm);
      expectPoint(lines[i].world[1], strokes[i].second * tm);
    }
    const auto triangles = ofKind(all, GWRecord::Triangle);
    if (limits & GW_WIREFRAME) {
      EXPECT_TRUE(triangles.empty());
      continue;
    }
    ASSERT_EQ(triangles.size(), 2u);
    expectPoint(triangles[0].world[0], p[0] * tm);
    expectPoint(triangles[0].world[2], p[2] * tm);
    expectPoint(triangles[1].world[0], p[2] * tm);
    expectPoint(triangles[1].world[2], p[0] * tm);
    for (const GWRecord& t : triangles) EXPECT_EQ(t.text, "normals (0,0,1) (0,0,1) (0,0,1)");
  }
}

TEST(TeskFurViewport, ColourFollowsFrozenSelectedAndWire) {
  FurScene s;
  s.node->wireColor = 0x00C08040;  // r 0x40, g 0x80, b 0xC0
  struct Case {
    const char* label;
    BOOL frozen, selected;
    Point3 colour;
  } cases[] = {
      {"wire colour", FALSE, FALSE, {0x40 / 255.0f, 0x80 / 255.0f, 0xC0 / 255.0f}},
      {"selected", FALSE, TRUE, GetUIColor(COLOR_SELECTION)},
      {"frozen and selected", TRUE, TRUE, GetUIColor(COLOR_FREEZE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    s.node->frozen = c.frozen;
    s.node->selected = c.selected;
    for (const GWRecord& r : ofKind(s.draw(0), GWRecord::Line)) expectPoint(r.color, c.colour, 1e-6f);
  }
  EXPECT_NE(GetUIColor(COLOR_FREEZE).x, GetUIColor(-1).x);
}

// "TeskFur" centred on the icon's centre, black, then white one pixel up and left.
TEST(TeskFurViewport, LabelsItsIconInBlackThenWhite) {
  FurScene s(Point3(10, 10, 0));
  const Point3 centre = s.gw()->worldToScreen(Point3(10, 10, 0));
  const auto all = s.draw(GW_WIREFRAME);
  const auto texts = ofKind(all, GWRecord::Text);
  ASSERT_EQ(texts.size(), 2u);
  int w = 0, h = 0;
  s.gw()->getTextExtents("TeskFur", w, h);
  EXPECT_EQ(texts[0].text, "TeskFur");
  EXPECT_NEAR(texts[0].screen[0].x, centre.x - float(w / 2), 1e-3f);
  EXPECT_NEAR(texts[0].screen[0].y, centre.y - float(h / 2), 1e-3f);
  EXPECT_NEAR(texts[1].screen[0].x, texts[0].screen[0].x - 1, 1e-3f);
  EXPECT_NEAR(texts[1].screen[0].y, texts[0].screen[0].y - 1, 1e-3f);
  expectPoint(texts[0].color, Point3(0, 0, 0), 0);
  expectPoint(texts[1].color, Point3(1, 1, 1), 0);
  s.fur->displayBlock->SetValue(fp_iconText_on, 0, 0);
  EXPECT_TRUE(ofKind(s.draw(GW_WIREFRAME), GWRecord::Text).empty());
}

TEST(TeskFurViewport, HitAtItsIconOnly) {
  FurScene s;
  const Point3 centre = s.gw()->worldToScreen(Point3(0, 0, 0));
  IPoint2 on(int(std::lround(centre.x)), int(std::lround(centre.y)));
  IPoint2 away(2, 2);
  const DWORD limits = GW_WIREFRAME | GW_ILLUM;
  s.gw()->setRndLimits(limits);
  EXPECT_EQ(s.fur->HitTest(0, s.node, HITTYPE_POINT, 0, 0, &on, s.view()), 1);
  EXPECT_EQ(s.gw()->getRndLimits(), limits);
  EXPECT_EQ(s.fur->HitTest(0, s.node, HITTYPE_POINT, 0, 0, &away, s.view()), 0);
  // Drawn for the test with the pick bit and without lighting.
  bool picked = false;
  for (const GWRecord& r : ofKind(s.gw()->records(), GWRecord::Line)) picked = picked || (r.limits & GW_PICK);
  EXPECT_TRUE(picked);
  for (const GWRecord& r : ofKind(s.gw()->records(), GWRecord::Line)) EXPECT_EQ(r.limits & GW_ILLUM, 0u);
  IPoint2 box[2] = {IPoint2(0, 0), IPoint2(4, 4)};
  EXPECT_EQ(s.fur->HitTest(0, s.node, HITTYPE_BOX, 1, 0, box, s.view()), 0);
  // A window selection is the host's box test: the object answers yes.
  EXPECT_EQ(s.fur->HitTest(0, s.node, HITTYPE_BOX, 0, 0, box, s.view()), 1);
}

TEST(TeskFurViewport, BoxesHoldTheIconAndTheLabel) {
  FurScene s(Point3(3, -2, 1));
  Box3 local;
  s.fur->GetLocalBoundBox(0, s.node, s.view(), local);
  expectPoint(local.pmin, Point3(-40, -40, 0), 0);
  expectPoint(local.pmax, Point3(40, 40, 40), 0);
  Box3 deform;
  s.fur->GetDeformBBox(0, deform);
  expectPoint(deform.pmin, local.pmin, 0);
  Matrix3 twice = ScaleMatrix({2, 2, 2});
  s.fur->GetDeformBBox(0, deform, &twice);
  expectPoint(deform.pmax, Point3(80, 80, 80), 0);

  s.fur->displayBlock->SetValue(fp_iconText_on, 0, 0);
  Box3 world;
  s.fur->GetWorldBoundBox(0, s.node, s.view(), world);
  const Matrix3 tm = hostkit::screenSizedTM(0, s.node, s.view());
  for (int i = 0; i < 8; i++) EXPECT_TRUE(world.Contains(local[i] * tm)) << i;
  const float pixel = s.view()->GetVPWorldWidth(Point3(3, -2, 1)) / float(s.gw()->getWinSizeX());
  int w = 0, h = 0;
  s.gw()->getTextExtents("TeskFur", w, h);
  const float reach = pixel * float(std::max(w, h)) / 2;
  // The icon's box reaches below the node only by the label.
  EXPECT_NEAR(world.pmin.z, 1 - reach, 1e-4f);
  EXPECT_TRUE(world.Contains(Point3(3, -2, 1) + Point3(reach, reach, reach) * 0.999f));
}

// Display brings the preview to its time; a change of any block resets it,
// an empty source leaves it to the next display.
TEST(TeskFurViewport, BlockChangesResetThePreviewCache) {
  FurScene s;
  EXPECT_EQ(s.fur->preview.cachedTime, TIME_NegInfinity);
  s.draw(GW_WIREFRAME);
  EXPECT_EQ(s.fur->preview.cachedTime, TIME_NegInfinity);
  HostSceneNode* source = s.scene.newNode("source");
  s.fur->paramsBlock->SetValue(fp_sourceNode, 0, static_cast<INode*>(source));
  struct Case {
    const char* label;
    IParamBlock2* block;
    ParamID id;
  } cases[] = {{"a parameter", s.fur->paramsBlock, fp_length},
               {"a map switch", s.fur->mapsBlock, fp_map_bend_on},
               {"a display setting", s.fur->displayBlock, fp_viewport_maxHairs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    s.draw(GW_WIREFRAME);
    EXPECT_EQ(s.fur->preview.cachedTime, 0);
    if (c.id == fp_length) c.block->SetValue(c.id, 0, 20.0f);
    else c.block->SetValue(c.id, 0, c.id == fp_map_bend_on ? 0 : 7);
    EXPECT_EQ(s.fur->preview.cachedTime, TIME_NegInfinity);
  }
}

namespace {

// The numbers of a printed point list such as "(1,-2.5,3)-(4,5,6e-07)".
std::vector<float> numbersIn(const std::string& text) {
  std::vector<float> out;
  for (const char* p = text.c_str(); *p;) {
    char* end = nullptr;
    const float v = std::strtof(p, &end);
    if (end != p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.')) {
      out.push_back(v);
      p = end;
    } else {
      p++;
    }
  }
  return out;
}

}  // namespace

// hostprobe -draw of a fur created on the scene's box: the icon, then in
// world space each preview hair from the last to the first, from its tip
// to its root, each the hair the render grows on that face (hair 0, made
// here in process on the same scene); the world box holds them.
TEST(TeskFurViewport, DrawnThroughHostprobe) {
  // A folder of the test's own: a fixed name under /tmp is shared with
  // every other run of the test on the machine.
  TUtils::TempFolder dir;
  const std::string script = dir.write("fur-draw.txt", "select box\ncreate\n");
  int status = 0;
  const std::string out = hostprobe(
      "TeskFur -scene " + furData("fursource.json") + " -create -script " + script + " -draw TeskFur4", status);
  ASSERT_EQ(status, 0) << out;
  const size_t at = out.find("drawing of \"TeskFur4\" in Perspective:");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string drawing = out.substr(at);
  size_t texts = 0;
  for (size_t p = drawing.find("\n  text "); p != std::string::npos; p = drawing.find("\n  text ", p + 1)) texts++;
  EXPECT_EQ(texts, 2u) << drawing;
  EXPECT_FALSE(has(drawing, "triangle")) << drawing;
  EXPECT_TRUE(has(drawing, "color text 0,0,0")) << drawing;
  EXPECT_TRUE(has(drawing, "\"TeskFur\"")) << drawing;
  // The icon's lines, then the identity transform and the hairs' lines.
  std::istringstream in(drawing);
  std::string line;
  std::vector<std::vector<float>> iconLines, hairLines;
  std::vector<float> box;
  bool world = false;
  while (std::getline(in, line)) {
    if (line == "  transform (1,0,0) (0,1,0) (0,0,1) (0,0,0)") world = true;
    if (line.rfind("world box (", 0) == 0) box = numbersIn(line.substr(10));
    if (line.rfind("  line (", 0) != 0) continue;
    (world ? hairLines : iconLines).push_back(numbersIn(line.substr(7, line.find(" screen") - 7)));
    ASSERT_EQ((world ? hairLines : iconLines).back().size(), 6u) << line;
  }
  EXPECT_EQ(iconLines.size(), 11u) << drawing;
  ASSERT_EQ(box.size(), 6u) << drawing;

  // The same fur in process: the scene's box (two faces) as the source.
  HostScene scene;
  std::string why;
  ASSERT_TRUE(loadHostScene(furData("fursource.json"), scene, &furLibrary().registry(), why)) << why;
  Fur fur;
  ASSERT_TRUE(fur.fur);
  fur.params()->SetValue(fp_sourceNode, 0, static_cast<INode*>(scene.find("box")));
  const auto hairs = renderedHairZero(*fur.fur, scene.newNode("fur"), 0, 2);
  std::vector<std::vector<float>> expected;
  for (int h = 1; h >= 0; h--) {
    const std::vector<Point3>& p = hairs[size_t(h)];
    ASSERT_FALSE(p.empty());
    for (size_t i = p.size() - 1; i > 0; i--)
      expected.push_back({p[i].x, p[i].y, p[i].z, p[i - 1].x, p[i - 1].y, p[i - 1].z});
  }
  ASSERT_EQ(hairLines.size(), expected.size()) << drawing;
  for (size_t k = 0; k < expected.size(); k++) {
    SCOPED_TRACE(testing::Message() << "segment " << k);
    for (size_t c = 0; c < 6; c++) {
      // The printout keeps six significant digits.
      const float e = expected[k][c];
      EXPECT_NEAR(hairLines[k][c], e, 1e-5f * std::max(1.0f, std::fabs(e)));
      // Printed alike, a coordinate and the box's bound round alike.
      EXPECT_GE(hairLines[k][c], box[c % 3]);
      EXPECT_LE(hairLines[k][c], box[3 + c % 3]);
    }
  }
}
