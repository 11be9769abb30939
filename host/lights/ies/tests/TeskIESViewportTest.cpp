// The IES light in the host's viewports, in process over a host scene and
// through hostprobe: its drawing (shape icons, arrow, target line, the
// distribution web) in a recording graphics window, hit tests and boxes;
// creation by a scripted mouse and the `targeted` switch; the rollout's
// file button, enable rules and "Exclude..." through hostprobe -dialog.
#include "host/lights/ies/tests/TeskIESFixture.h"
#include "lights/iesprofile/tests/IESFixture.h"
#include "platform/host/HostCreateProbe.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/ViewExp.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const Class_ID kIESClass(0x2eaf2f07, 0x7ec44f31);

// A host scene of a chosen unit with the probe's viewports and one IES light node at `position`.
struct IESViewScene {
  UnitScene scene;
  TeskIES* light = nullptr;
  HostSceneNode* node = nullptr;
  explicit IESViewScene(double metres = 1, Point3 position = {0, 0, 0}) : scene(metres, &iesLibrary().registry()) {
    addProbeViewports(scene);
    light = static_cast<TeskIES*>(static_cast<GenLight*>(scene.CreateInstance(LIGHT_CLASS_ID, kIESClass)));
    node = static_cast<HostSceneNode*>(scene.CreateObjectNode(light));
    node->SetNodeTM(0, TransMatrix(position));
  }
  IParamBlock2* pb() { return light->pblock; }
  ViewExp* view() { return scene.GetActiveViewport(); }
  const std::vector<GWRecord>& draw() {
    view()->getGW()->clearRecords();
    light->Display(0, node, view(), 0);
    return view()->getGW()->records();
  }
  // The segments of the icon: the lines drawn under the node's own transform, before the web's.
  size_t iconSegments() {
    size_t n = 0, transforms = 0;
    for (const GWRecord& r : draw()) {
      if (r.kind == GWRecord::Transform && ++transforms > 1) break;
      if (r.kind == GWRecord::Line) n++;
    }
    return n - 1;  // less the arrow's shaft
  }
};

// An IES file of type C with the given angles and one candela value everywhere.
std::string uniformIesFile(const std::vector<float>& vertical, const std::vector<float>& horizontal, float candela,
                    float width = 0, float length = 0, float height = 0) {
  std::string t = "IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 " + std::to_string(vertical.size()) + " " +
                  std::to_string(horizontal.size()) + " 1 2 " + std::to_string(width) + " " +
                  std::to_string(length) + " " + std::to_string(height) + "\n1 1 0\n";
  for (float v : vertical) t += std::to_string(v) + " ";
  t += "\n";
  for (float h : horizontal) t += std::to_string(h) + " ";
  t += "\n";
  for (size_t i = 0; i < vertical.size() * horizontal.size(); i++) t += std::to_string(candela) + " ";
  return t + "\n";
}

int textCount(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

}  // namespace

// The web of each kind of profile, the icons of the shape table, the
// disabled colour, and the web of a real file through hostprobe -draw.
TEST(TeskIESViewport, DrawsTheShapeIconsAndTheDistributionWeb) {
  TUtils::TempFolder dir;
  const std::string symmetric = dir.write("round.ies", uniformIesFile({0, 45, 90}, {0}, 100));
  const std::string single = dir.write("single.ies", uniformIesFile({0}, {0, 90}, 100));
  const std::string flat = dir.write("flat.ies", uniformIesFile({30, 30}, {0, 90}, 100));
  const std::string broken = dir.write("broken.ies", "IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 3");
  struct Case {
    const char* label;
    std::string file;
    int web;  // vertices of the web (0: none)
    size_t iconSegments;
  };
  std::vector<Case> cases = {
      {"a rotationally symmetric file", symmetric, 361, 60},
      {"a single vertical angle: no web, the point icon", single, 0, 60},
      {"vertical angles that span nothing: no web", flat, 0, 60},
      {"a file that does not read: the point icon", broken, 0, 60},
      {"no file", "", 0, 60},
  };
  // The shared data's luminaire (its own test below fails a CI run without it).
  if (teskTestDataAvailable()) cases.push_back({"a real file", TUtils::iesDataPath(1), 361, 0 /* a rectangle's polyline */});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESViewScene s;
    DebugCapture quiet;
    s.pb()->SetValue(ies_ies_file, 0, c.file.c_str());
    EXPECT_EQ(s.iconSegments(), c.iconSegments) << "three circles of 20 segments for the point icon";
    const Mesh& web = s.light->distributionMesh();
    ASSERT_EQ(web.getNumVerts(), c.web);
    size_t webLines = 0;
    for (const GWRecord& r : s.draw())
      if (r.kind == GWRecord::Line && (r.limits & GW_BACKCULL)) webLines++;
    if (c.web == 0) {
      EXPECT_EQ(webLines, 0u);
      continue;
    }
    ASSERT_EQ(web.getNumFaces(), 684);
    // Face 2k is (a, b, c) with edges 1, 0, 1; face 2k + 1 is (c, b, d) with 0, 1, 1.
    for (int f : {0, 1, 2 * 19 * 7 + 6, 2 * 19 * 7 + 7, 682, 683}) {
      const Face& face = web.faces[size_t(f)];
      const int ring = f / 38, j = (f % 38) / 2;
      const DWORD a = DWORD(19 * ring + j), b = a + 19, cc = DWORD(19 * ring + (j + 1) % 19);
      const bool second = f % 2;
      EXPECT_EQ(face.v[0], second ? cc : a) << f;
      EXPECT_EQ(face.v[1], b) << f;
      EXPECT_EQ(face.v[2], second ? cc + 19 : cc) << f;
      EXPECT_EQ(face.getEdgeVis(0), !second) << f;
      EXPECT_EQ(face.getEdgeVis(1), second) << f;
      EXPECT_EQ(face.getEdgeVis(2), 1) << f;
    }
    EXPECT_EQ(webLines, 18u * 19 + 19u * 19) << "the visible edges once each: between rings, along rings";
    Box3 box = web.getBoundingBox();
    EXPECT_NEAR(s.light->distributionScale(), 0.05f / (box.pmax - box.pmin).Length(), 1e-6f);
    if (c.file == symmetric) {
      // 100 cd everywhere: every direction at the same radius; ring points 10 degrees apart from +z.
      const float r = 100 / std::numbers::pi_v<float>;
      for (int j = 0; j < 19; j++) {
        const Point3 v = web.getVert(19 * 5 + j);
        EXPECT_NEAR(v.Length(), r, 1e-3f * r) << j;
        EXPECT_NEAR(v.z / r, std::cos(float(j) * 10 * std::numbers::pi_v<float> / 180), 1e-5f) << j;
      }
    }
  }

  // The shapes as one table: the segments drawn and the box's half extents (x, y, z), in system units.
  struct Shape {
    const char* label;
    double metres;  // per system unit
    int shape;
    float width, length, height, diameter;  // system units
    size_t segments;
    Point3 half;
  } shapes[] = {
      {"a 0.6 x 0.3 m rectangle in centimetres", 0.01, iesRectangle, 60, 30, 0, 0, 0, {30, 15, 0}},
      {"a vertical cylinder 0.2 m by 1 m", 1, iesVerticalCylinder, 0, 0, 1, 0.2f, 48, {0.1f, 0.1f, 0.5f}},
      {"a sphere", 1, iesSphere, 0, 0, 0, 0.4f, 60, {0.2f, 0.2f, 0.2f}},
      {"a horizontal cylinder along y", 1, iesHorizontalCylinderLength, 0, 2, 0, 0.5f, 48, {0.25f, 1, 0.25f}},
      {"an ellipse along y", 1, iesEllipseLength, 0.4f, 1, 0, 0, 20, {0.2f, 0.5f, 0}},
      {"a point in centimetres", 0.01, iesPoint, 0, 0, 0, 0, 60, {10, 10, 0}},
  };
  for (const Shape& c : shapes) {
    SCOPED_TRACE(c.label);
    IESViewScene s(c.metres);
    s.pb()->SetValue(ies_show_distribution, 0, 0);
    s.pb()->SetValue(ies_override_shape, 0, 1);
    s.pb()->SetValue(ies_width, 0, c.width);
    s.pb()->SetValue(ies_length, 0, c.length);
    s.pb()->SetValue(ies_height, 0, c.height);
    s.pb()->SetValue(ies_diameter, 0, c.diameter);
    s.pb()->SetValue(ies_shape, 0, c.shape);
    EXPECT_EQ(s.iconSegments(), c.segments);
    Box3 box;
    s.light->GetLocalBoundBox(0, s.node, s.view(), box);
    const float tol = 1e-4f * std::max({c.half.x, c.half.y, c.half.z, 1.0f});
    EXPECT_NEAR(box.pmax.x, c.half.x, tol);
    EXPECT_NEAR(box.pmax.y, c.half.y, tol);
    EXPECT_NEAR(box.pmin.z, std::min(-c.half.z, -0.5f * std::hypot(c.half.x, c.half.y)), tol);
    if (c.shape == iesRectangle) {
      const auto& records = s.draw();
      const auto outline = std::find_if(records.begin(), records.end(), [](const GWRecord& r) { return r.kind == GWRecord::Polyline; });
      ASSERT_NE(outline, records.end());
      ASSERT_EQ(outline->world.size(), 5u) << "closed";
      EXPECT_NEAR(outline->world[0].x, -30, 1e-3f);
      EXPECT_NEAR(outline->world[0].y, -15, 1e-3f);
      EXPECT_NEAR(outline->world[2].x, 30, 1e-3f);
      EXPECT_NEAR(outline->world[2].y, 15, 1e-3f);
    }
    if (c.shape == iesVerticalCylinder) {
      float zLow = 1e9f, zHigh = -1e9f;
      for (const GWRecord& r : s.draw())
        if (r.kind == GWRecord::Line && r.world[0].x != 0)
          for (const Point3& p : r.world) zLow = std::min(zLow, p.z), zHigh = std::max(zHigh, p.z);
      EXPECT_NEAR(zLow, -0.5f, 1e-5f);
      EXPECT_NEAR(zHigh, 0.5f, 1e-5f);
    }
  }

  // Colours: a disabled light at a quarter of the light colour, a selected one in the selection's.
  IESViewScene s;
  s.pb()->SetValue(ies_enabled, 0, 0);
  const Point3 light = GetUIColor(COLOR_LIGHT_OBJ);
  EXPECT_EQ(s.draw()[1].color, light * 0.25f);
  s.node->selected = TRUE;
  EXPECT_EQ(s.draw()[1].color, GetUIColor(COLOR_SELECTION));
}

TEST(TeskIESViewport, DrawsTheWebOfARealFileThroughHostprobe) {
  TESK_REQUIRE_TEST_DATA();
  TUtils::TempFolder dir;
  // hostprobe -draw of a real file's light: the arrow's shaft and the web's 703 edges, then its box.
  const std::string scene = dir.write(
      "lamp.json", R"({"host_nodes": [{"name": "lamp", "object": {"library": "teskieslight2011.so", "class": "TeskIES",
        "set": ["ies_file=)" + TUtils::iesDataPath(1) + R"("]}, "transform": {"matrix": [[1,0,0],[0,1,0],[0,0,1]], "offset": [0, 0, 50]}}]})");
  int status = 0;
  const std::string out = hostprobe("-scene " + scene + " -draw lamp", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(textCount(out, "\n  line "), 1 + 703) << out;
  EXPECT_EQ(textCount(out, " circle\n"), 1) << "the marker at the light";
  EXPECT_EQ(textCount(out, "\n  limits 0x1101\n"), 1) << "the web: wireframe, back faces culled, pickable";
  EXPECT_EQ(textCount(out, "color 0.9,0.9,0.2 limits 0x1101\n"), 703) << "the web's edges in the light's colour";
  EXPECT_NE(out.find("world box ("), std::string::npos) << out;
}

// Hit tests on the icon and the target line, the restored limits, and the
// box holding the target point.
TEST(TeskIESViewport, HitTestsAndBoxesReachTheTarget) {
  IESViewScene s(1, {0, 0, 20});
  s.pb()->SetValue(ies_show_distribution, 0, 0);
  HostSceneNode* target = s.scene.newNode("aim");
  target->SetNodeTM(0, TransMatrix({0, 0, -100}));
  s.scene.BindToTarget(s.node, target);
  GraphicsWindow* gw = s.view()->getGW();
  gw->setRndLimits(GW_WIREFRAME | GW_ILLUM);
  auto click = [&](const Point3& world) {
    const Point3 p = gw->worldToScreen(world);
    return IPoint2(int(std::lround(p.x)), int(std::lround(p.y)));
  };
  struct Case {
    const char* label;
    Point3 at;
    int hit, pair;
  } cases[] = {
      {"the icon", {0.05f, 0, 20}, 1, 0},
      {"the target line", {0, 0, -40}, 1, 1},
      {"beside both", {60, 0, -40}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    s.node->SetTargetNodePair(0);
    IPoint2 p = click(c.at);
    EXPECT_EQ(s.light->HitTest(0, s.node, HITTYPE_POINT, 0, 0, &p, s.view()), c.hit);
    EXPECT_EQ(s.node->GetTargetNodePair(), c.pair);
    EXPECT_EQ(gw->getRndLimits(), GW_WIREFRAME | GW_ILLUM) << "restored";
  }
  Box3 box;
  s.light->GetWorldBoundBox(0, s.node, s.view(), box);
  EXPECT_TRUE(box.Contains(target->GetNodeTM(0).GetTrans() + Point3(0, 0, 1e-3f))) << "the target point";
  EXPECT_TRUE(box.Contains({0, 0, 20}));
}

// Scripted creation: a drag makes the light, its target and one undo step;
// a click without a drag makes nothing and starts again.
TEST(TeskIESViewport, CreatesLightsFromScriptedMice) {
  struct Case {
    const char* label;
    const char* script;
    int lights, targets;  // nodes made
    std::vector<std::string> present;
  } cases[] = {
      {"a drag", "move 100 100\npress 160 120\nmove 170 125\nrelease 200 140\n", 1, 1,
       {"\"TeskIES1\" TeskIES", "target \"TeskIES1.Target\"", "\"TeskIES1.Target\" Target",
        "undo steps:\n  \"Create Tesk IES light\"\nmacro", "cursor 6"}},
      {"a click without a drag", "press 160 120\nrelease 161 120\n", 0, 0, {"nodes:\nundo steps:\nmacro", "Cancel"}},
      {"a click, then a drag", "press 160 120\nrelease 160 121\npress 100 100\nrelease 140 100\n", 1, 1,
       {"undo steps:\n  \"Create Tesk IES light\"\nmacro"}},
      {"two drags", "press 160 120\nrelease 200 140\npress 100 100\nrelease 140 100\n", 2, 2,
       {"  \"Create Tesk IES light\"\n  \"Create Tesk IES light\"\nmacro", "EmitScript"}},
      {"a free light", "default targeted=false\npress 160 120\nrelease 200 140\n", 1, 0,
       {"\"TeskIES1\" TeskIES", "  \"Create Tesk IES light\"\n"}},
      {"a right click during the drag", "press 160 120\nmove 180 130\nrclick 180 130\n", 0, 0,
       {"nodes:\nundo steps:\nmacro"}},
  };
  TUtils::TempFolder dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const std::string script = dir.write("s.txt", k.script);
    int status = 0;
    const std::string out = hostprobe("TeskIES -create -script " + script, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(textCount(out, "\" TeskIES at ("), k.lights) << out;
    EXPECT_EQ(textCount(out, "\" Target at ("), k.targets) << out;
    for (const std::string& p : k.present) EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
  }
}

// `targeted` off writes the target's distance; on again makes the target at that distance.
TEST(TeskIESViewport, SwitchingTargetedRemovesAndMakesTheTarget) {
  IESViewScene s(1, {10, 0, 0});
  const size_t steps = theHold.Steps().size();
  s.pb()->SetValue(ies_targeted, 0, 0);
  s.pb()->SetValue(ies_targeted, 0, 1);
  INode* target = s.node->GetTarget();
  ASSERT_NE(target, nullptr) << "on: a target at the default 200";
  EXPECT_EQ(std::string(target->GetName()), std::string(s.node->GetName()) + ".Target");
  EXPECT_TRUE(target->IsTarget());
  EXPECT_NEAR(target->GetNodeTM(0).GetTrans().z, -200, 1e-3f);

  target->SetNodeTM(0, TransMatrix({10, 0, -300}));
  s.pb()->SetValue(ies_targeted, 0, 0);
  EXPECT_EQ(s.node->GetTarget(), nullptr);
  EXPECT_EQ(s.scene.nodes().size(), 1u) << "the target node is deleted";
  EXPECT_NEAR(s.pb()->GetFloat(ies_target_distance, 0), 300, 1e-3f);
  s.pb()->SetValue(ies_targeted, 0, 1);
  ASSERT_NE(s.node->GetTarget(), nullptr);
  const Point3 aim = s.node->GetTarget()->GetNodeTM(0).GetTrans() - s.node->GetNodeTM(0).GetTrans();
  EXPECT_NEAR(aim.Length(), 300, 1e-2f);
  EXPECT_EQ(theHold.Steps().size(), steps) << "the switch records no undo step";
}

// The rollout through hostprobe -dialog: the file button's text and dialog,
// the enable rules, and "Exclude..." on the light's own list.
TEST(TeskIESViewport, RolloutNamesTheFileAndKeepsItsControlsEnabled) {
  TUtils::TempFolder dir;
  const std::string scene = dir.write("s.json", R"({"host_nodes": [{"name": "a"}, {"name": "b"}]})");
  struct Case {
    const char* label;
    const char* script;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"no file", "", {"104 CustButton kind 1 at 108,52 -2x10 style 0x50010000 \"None\""}, {}},
      {"a path ending in downlight.v2.ies", "set ies_file=/lamps/office/downlight.v2.ies\nshow\n",
       {"\"downlight\" -> ies_file"}, {"\"downlight.v2"}},
      {"a cancelled file dialog", "set ies_file=/lamps/a.ies\nopen cancel\npress 104\ndump\n",
       {"open dialog \"\" filters | \"IES profiles (*.ies)\" \"*.ies\" | \"All files\" \"*.*\" | shown 1 options "
        "0x1000 buffer 1024 initial \"/lamps/a.ies\" -> cancel",
        "\"ies_file\" filename = \"/lamps/a.ies\""},
       {}},
      {"a chosen file", "open /lamps/b.v1.ies\npress 104\nshow\n", {"-> \"/lamps/b.v1.ies\"", "\"b\" -> ies_file"}, {}},
      {"Temperature", "set color_mode=1\nshow\n",
       {"disabled -> color\n", "\"6500\" -> color_temperature"}, {"disabled -> color_temperature"}},
      {"a vertical-cylinder override", "set override_shape=1\nset shape=4\nshow\n",
       {"\"0\" -> height", "\"0\" disabled -> width", "\"0\" disabled -> length", "\"0\" -> diameter"},
       {"disabled -> height", "disabled -> diameter"}},
      {"no light shape", "set use_light_shape=0\nshow\n", {"\"8\" disabled -> shape_subdivs"}, {}},
      {"Exclude...", "exclusion include a,b\npress 138\ncall getIncludeList\n",
       {"exclusion dialog: exclude [] with shadow options -> include 2 nodes", "[a, b]"}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const std::string script = dir.write("d.txt", k.script);
    int status = 0;
    const std::string out = hostprobe("TeskIES -scene " + scene + " -dialog -script " + script, status);
    EXPECT_EQ(status, 0) << out;
    // After the script: the rollout as it ends.
    const std::string shown = out.substr(std::min(out.rfind("rollout 0"), out.size()));
    for (const std::string& p : k.present) EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
    for (const std::string& a : k.absent) EXPECT_EQ(shown.find(a), std::string::npos) << a << "\n" << out;
  }
}
