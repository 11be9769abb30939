// The sun in the host's viewports: creation by scripted mice through
// hostprobe -create (undo steps, the target, the environment-sky questions,
// aborted drags), the created sun's direction, undo and create-panel
// rollout in process, the rollout through hostprobe -dialog, and its
// gizmo in a recording graphics window (disc, arrow, marker, target line,
// photon cylinder, colours, hit tests, boxes), in process and through
// hostprobe -draw.
#include "host/framework/IconTransform.h"
#include "host/lights/sky/tests/SkyFixture.h"
#include "platform/host/HostCreateProbe.h"
#include "platform/host/sdk/Box3.h"
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ViewExp.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Holds the log line up to the answer; the cases append " -> 7" for IDNO or " -> 6" for IDYES, so
// one string serves both outcomes and, without a suffix, either one.
const char* const kOffer = "message box \"Tesk Sun\" (0x4): \"Would you like to automatically add a TeskSky environment map?\"";
// Expected only after a Yes to the offer while the environment slot holds a map; several cases
// list it as absent to show that the second question was not asked.
const char* const kReplace =
    "message box \"Tesk Sky\" (0x4): \"There already is a map in the Environment slot. Would you like to replace it?\"";

// Resumes one character after the start of each match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The sun's disc radius for a target distance and size multiplier: the sun
// as seen from the target, ten times enlarged.
double discRadius(double distance, double size) { return size * 10 * 6.95e5 / 1.4914e8 * distance; }

}  // namespace

// Each case is a mouse script run by hostprobe. The whole output is searched for plain substrings,
// so an expected text with line breaks in it also pins what stands next to what: "nodes:\nundo
// steps:\n" can only match when no node is listed between the two headings.
TEST(TeskSunCreate, CreatesSunsFromScriptedMice) {
  // The gesture shared by most cases. It ends 40 pixels right of and 20 below the press, far
  // beyond the one-pixel distance at which a release aborts.
  const std::string drag = "press 160 120\nmove 170 125\nrelease 200 140\n";
  const struct Case {
    const char* label;
    std::string script;
    // The exit status expected of hostprobe: 0 also for aborted drags, 1 for a script line it
    // rejects.
    int status;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"two suns in a row, No to both offers",
       "answer no\nanswer no\n" + drag + "press 100 100\nrelease 60 80\n", 0,
       {"\"TeskSun1\" TeskSun at", "target \"TeskSun1.Target\"", "\"TeskSun1.Target\" Target",
        "\"TeskSun3\" TeskSun", "target \"TeskSun3.Target\"", "undo steps:\n  \"Create TeskSun\"\n  \"Create TeskSun\"\nmacro",
        std::string(kOffer) + " -> 7\n  " + kOffer + " -> 7\nhost", "environment: none, switch off",
        "light added \"TeskSun1\"", "light added \"TeskSun3\""},
       {kReplace}},
      {"Yes into an empty slot turns the switch on", "answer yes\n" + drag, 0,
       {"environment: \"DefaultTeskSky\" TeskSky, switch on", std::string(kOffer) + " -> 6\nhost"}, {kReplace}},
      {"Yes, then No to replacing keeps the old map",
       "environment TeskSky OldSky\nanswer yes\nanswer no\n" + drag, 0,
       {"environment: \"OldSky\" TeskSky, switch off", std::string(kReplace) + " -> 7"}, {"DefaultTeskSky"}},
      {"Yes, then Yes to replacing", "environment TeskSky OldSky\nanswer yes\nanswer yes\n" + drag, 0,
       {"environment: \"DefaultTeskSky\" TeskSky, switch on", std::string(kReplace) + " -> 6"}, {"\"OldSky\""}},
      {"No to the offer with a map there asks nothing more",
       "environment TeskSky OldSky\nenvironment on\nanswer no\n" + drag, 0,
       {"environment: \"OldSky\" TeskSky, switch on"}, {kReplace}},
      {"a release within a pixel aborts", "press 160 120\nrelease 161 120\n", 0,
       {"nodes:\nundo steps:\nmacro recorder:\n", "  Cancel\n", "dialogs:\nhost:"}, {"\"TeskSun1\""}},
      {"a right click during the drag aborts", "press 160 120\nmove 180 130\nrclick 180 130\n", 0,
       {"nodes:\nundo steps:\nmacro recorder:\n", "  Cancel\n"}, {"\"TeskSun1\""}},
      {"a right click between creations leaves the mode", "answer no\n" + drag + "rclick 10 10\n", 0,
       {"\"TeskSun1\" TeskSun", "undo steps:\n  \"Create TeskSun\"\nmacro", "  remove command mode 116608\n"},
       {"standard command mode"}},
      {"an edge-on construction plane ignores the press",
       "view Front\npress 160 120\npress 160 120\nrelease 200 150\n", 0,
       {"nodes:\nundo steps:\nmacro", "dialogs:\nhost:"}, {"\"TeskSun1\""}},
      {"an answer that is none", "answer maybe\n", 1, {"s.txt:1: answer takes ok, cancel, yes or no"}, {"nodes:"}},
      {"an environment of no map class", "environment TeskSun x\n", 1,
       {"s.txt:1: environment takes a texture map class"}, {"nodes:"}},
  };
  // Every case writes its script under the same name, s.txt, which the two rejected scripts expect
  // in front of the line number in their message.
  TUtils::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string script = dir.write("s.txt", c.script);
    int status = 0;
    const std::string out = hostprobe("TeskSun -create -script " + script, status);
    // These checks do not stop the test, so one run reports every text that is wrong in every
    // case.
    EXPECT_EQ(status, c.status) << out;
    for (const std::string& p : c.present) EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
    for (const std::string& a : c.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
    // The extra checks are tied to the start of the label; changing that label would skip them
    // without a failure.
    if (std::string(c.label).starts_with("two suns")) {
      // The first creation is finished (its script emitted) when the second press starts.
      const size_t emitted = out.find("  EmitScript\n");
      ASSERT_NE(emitted, std::string::npos) << out;
      // The first EmitScript must come after the first target's position was recorded. A missing
      // position also fails here, as npos is larger than any offset.
      EXPECT_LT(out.find("$'TeskSun1.Target'.pos"), emitted) << out;
      EXPECT_GT(out.find("$'TeskSun3'.pos"), emitted) << out;
      EXPECT_EQ(count(out, " selected"), 1u) << "the last sun alone is selected\n" << out;
      // Only the rest of this node's own row is searched, so the single " selected" counted above
      // must belong to the second sun.
      const size_t last = out.find("\"TeskSun3\" TeskSun at");
      ASSERT_NE(last, std::string::npos) << out;
      EXPECT_NE(out.substr(last, out.find('\n', last) - last).find(" selected"), std::string::npos) << out;
    }
  }
}

// The drag made in process: the new sun shines from its press point
// towards the release, hidden lights are shown, the node has the light
// colour, the step undoes both nodes (also while the mode goes on); a
// release within a pixel leaves neither nodes nor a step.
TEST(TeskSunCreate, TheDragAimsTheSunAndIsOneUndoStep) {
  // The scene gets the library's registry, and the viewports are added before BeginCreate because
  // the drag below needs an active viewport's window.
  HostScene scene{&skyLibrary().registry()};
  addProbeViewports(scene);
  const HostClass* c = skyLibrary().registry().find("TeskSun");
  ASSERT_NE(c, nullptr);
  // Two categories are hidden so that the check after the press can tell clearing the lights' bit
  // from clearing the whole word.
  scene.SetHideByCategoryFlags(HIDE_LIGHTS | HIDE_CAMERAS);
  // BeginCreate installs the command mode, so the mouse callback can be fetched from the scene
  // only after this call.
  ASSERT_EQ(c->desc->BeginCreate(&scene), 1);
  int points = 0;
  MouseCallBack* mouse = scene.GetCommandMode()->MouseProc(&points);
  ASSERT_NE(mouse, nullptr);
  const HWND w = scene.GetActiveViewport()->GetHWnd();
  HostUiRecorder& ui = hostUiRecorder();
  ui.clear();
  // One answer is queued for each drag that will finish; the log is cleared first because its size
  // is compared near the end.
  ui.messageBoxAnswers = {IDNO};
  // The hold is global and may carry steps from earlier tests, so later counts are relative to
  // this one.
  const size_t steps = theHold.Steps().size();

  // The callback returns 1 while the drag goes on and 0 once it is over. The press is MOUSE_POINT
  // with point 0, the release MOUSE_POINT with point 1.
  EXPECT_EQ(mouse->proc(w, MOUSE_POINT, 0, 0, {160, 120}), 1);
  EXPECT_EQ(scene.GetHideByCategoryFlags(), DWORD(HIDE_CAMERAS));
  EXPECT_EQ(mouse->proc(w, MOUSE_MOVE, 1, 0, {190, 100}), 1);
  EXPECT_EQ(mouse->proc(w, MOUSE_POINT, 1, 0, {220, 90}), 0);
  ASSERT_EQ(scene.nodes().size(), 2u);
  // The sun's node comes before its target's in the scene's list, which is why index 0 is the sun
  // here and index 2 a second sun in the rollout test.
  HostSceneNode* node = scene.nodes()[0].get();
  ASSERT_NE(node->GetTarget(), nullptr);
  EXPECT_EQ(node->GetWireColor(), hostkit::wireBytes(GetUIColor(COLOR_LIGHT_OBJ)));
  auto* sun = static_cast<TeskSun*>(static_cast<GenLight*>(node->object));
  TUtils::SunSkyParams p;
  Interval valid = FOREVER;
  sun->fillSunSkyParams(node, 0, p, valid);
  // The expected direction is worked out from the node positions alone: release subtracted from
  // press points from the target back to the sun, and dividing by the length makes it a unit
  // vector like sunDir.
  const Point3 from = node->GetNodeTM(0).GetTrans(), to = node->GetTarget()->GetNodeTM(0).GetTrans();
  const Point3 towardsSun = (from - to) / (from - to).Length();
  EXPECT_NEAR(p.sunDir.x, towardsSun.x, 1e-5f);
  EXPECT_NEAR(p.sunDir.y, towardsSun.y, 1e-5f);
  EXPECT_NEAR(p.sunDir.z, towardsSun.z, 1e-5f);
  EXPECT_NEAR(p.targetDistance, (from - to).Length(), 1e-4f);
  // Two nodes were made, yet the count rises by one: the entire drag is a single step.
  ASSERT_EQ(theHold.Steps().size(), steps + 1);
  EXPECT_EQ(theHold.Steps().back().label, "Create TeskSun");

  // Undone while the mode stays: the step takes back the sun and its
  // target, and the next drag makes a new sun.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(scene.nodes().empty());
  ui.messageBoxAnswers = {IDNO};
  EXPECT_EQ(mouse->proc(w, MOUSE_POINT, 0, 0, {150, 110}), 1);
  EXPECT_EQ(mouse->proc(w, MOUSE_POINT, 1, 0, {120, 140}), 0);
  EXPECT_EQ(scene.nodes().size(), 2u);
  // Still one above the start: the undone step no longer counts and the second drag added its own.
  EXPECT_EQ(theHold.Steps().size(), steps + 1);

  // A release within a pixel: the nodes it made go with the cancelled hold.
  EXPECT_EQ(mouse->proc(w, MOUSE_POINT, 0, 0, {100, 100}), 1);
  // Sun and target exist from the press on, 2 + 2 nodes, while the hold is still open; cancelling
  // it has to remove them.
  EXPECT_EQ(scene.nodes().size(), 4u);
  EXPECT_EQ(mouse->proc(w, MOUSE_POINT, 1, 0, {101, 100}), 0);
  EXPECT_EQ(scene.nodes().size(), 2u);
  EXPECT_EQ(theHold.Steps().size(), steps + 1);
  // An abort must close the hold as well, or the next creation would be recorded into a hold left
  // open.
  EXPECT_FALSE(theHold.Holding());
  EXPECT_EQ(ui.log.size(), 2u) << "only the finished suns asked";

  // A creation undone just before the mode leaves: the mode lets go of the deleted sun.
  ui.messageBoxAnswers = {IDNO};
  EXPECT_EQ(mouse->proc(w, MOUSE_POINT, 0, 0, {200, 100}), 1);
  EXPECT_EQ(mouse->proc(w, MOUSE_POINT, 1, 0, {230, 120}), 0);
  EXPECT_EQ(scene.nodes().size(), 4u);
  // Takes back the third sun only. EndCreate then runs with that sun already gone, and the second
  // sun's two nodes must survive it until the last undo.
  ASSERT_TRUE(theHold.Undo());
  c->desc->EndCreate(&scene);
  EXPECT_EQ(scene.GetCommandMode(), nullptr);
  EXPECT_EQ(scene.nodes().size(), 2u);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(scene.nodes().empty());
  ui.clear();
}

namespace {

// A host that shows its command panel while objects are created.
struct PanelScene : HostScene {
  using HostScene::HostScene;
  HostMtlEditor panel;
  // Hands out the scene's own panel, so the test can inspect the rollouts that creation opens in
  // it.
  IObjParam* GetCommandPanel() override { return &panel; }
  // The block the one open rollout shows, or null.
  IParamBlock2* shown() {
    // None or several open rollouts give null, so a check that shown() equals a block also proves
    // that it is the only rollout open.
    if (panel.rollouts().size() != 1) return nullptr;
    IParamMap2* map = GetParamMapOfRollout(panel.rollouts()[0].window);
    return map ? map->GetParamBlock() : nullptr;
  }
};

}  // namespace

// The rollout in the create panel belongs to the sun being made: it stays
// open after the release and is closed when the next press starts the next
// sun, on an abort, and when the mode leaves.
TEST(TeskSunCreate, TheRolloutFollowsTheSunBeingCreated) {
  PanelScene scene{&skyLibrary().registry()};
  addProbeViewports(scene);
  const HostClass* c = skyLibrary().registry().find("TeskSun");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->desc->BeginCreate(&scene), 1);
  MouseCallBack* mouse = scene.GetCommandMode()->MouseProc(nullptr);
  const HWND w = scene.GetActiveViewport()->GetHWnd();
  hostUiRecorder().clear();
  hostUiRecorder().messageBoxAnswers = {IDNO, IDNO};
  // The rollout is there before any press: BeginCreate already has a sun waiting, and its block is
  // kept to compare with the sun that is placed.
  IParamBlock2* waiting = scene.shown();
  ASSERT_NE(waiting, nullptr) << "the waiting sun's rollout";
  EXPECT_EQ(scene.panel.rollouts()[0].title, "TeskSun Parameters");

  mouse->proc(w, MOUSE_POINT, 0, 0, {160, 120});
  mouse->proc(w, MOUSE_POINT, 1, 0, {200, 140});
  ASSERT_EQ(scene.nodes().size(), 2u);
  IParamBlock2* first = static_cast<TeskSun*>(static_cast<GenLight*>(scene.nodes()[0]->object))->pblock;
  // The same block pointer proves that the press placed the waiting sun itself instead of making
  // another one.
  EXPECT_EQ(first, waiting);
  EXPECT_EQ(scene.shown(), first) << "still open after the release";

  mouse->proc(w, MOUSE_POINT, 0, 0, {100, 100});
  ASSERT_EQ(scene.nodes().size(), 4u);
  // Nodes 0 and 1 are the first sun and its target, so the second sun is node 2.
  IParamBlock2* second = static_cast<TeskSun*>(static_cast<GenLight*>(scene.nodes()[2]->object))->pblock;
  EXPECT_NE(second, first);
  EXPECT_EQ(scene.shown(), second) << "the first sun's rollout closed, the second's open";
  mouse->proc(w, MOUSE_ABORT, 1, 0, {100, 100});
  EXPECT_EQ(scene.nodes().size(), 2u);
  ASSERT_NE(scene.shown(), nullptr) << "a new sun waits";
  // The new waiting sun is compared with the first one, whose node is still in the scene.
  EXPECT_NE(scene.shown(), first);

  // The waiting sun never got a node, but its rollout must close with the mode all the same.
  c->desc->EndCreate(&scene);
  EXPECT_TRUE(scene.panel.rollouts().empty());
  hostUiRecorder().clear();
}

// The sun's rollout through hostprobe -dialog: the horizontal illumination
// is enabled for the CIE skies only, and "Exclude..." opens the exclusion
// dialog on the sun's list with the shadow option.
TEST(TeskSunCreate, RolloutEnablesTheHorizontalIlluminationAndExcludes) {
  TUtils::TempFolder dir;
  // Each choose sets the sky model in control 120 and each show prints the rollout again. The
  // exclusion line prepares the dialog's answer, so it has to come before the press on button 138.
  const std::string script = dir.write("s.txt", "choose 120 1\nshow\nchoose 120 2\nshow\nchoose 120 0\nshow\n"
                                                "exclusion exclude ball\npress 138\n");
  int status = 0;
  const std::string out = hostprobe("TeskSun -dialog -script " + script, status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rollout 0 \"TeskSun Parameters\" at 0,0 108x"), std::string::npos) << out;
  EXPECT_NE(out.find("category 4000"), std::string::npos) << out;
  EXPECT_NE(out.find("138 Button kind 1 at 4,184 100x12 style 0x50010000 \"Exclude...\""), std::string::npos) << out;
  EXPECT_NE(out.find("recorded: exclusion dialog: exclude [] with shadow options -> exclude"), std::string::npos) << out;
  // The spinner's edit at opening (model 0), then after models 1, 2 and 0.
  const bool disabled[] = {true, false, false, true};
  size_t at = 0;
  for (bool d : disabled) {
    SCOPED_TRACE(testing::Message() << "shown " << at);
    // The leading line break ties the match to the start of a row, and searching from at + 1 steps
    // past the row found before, so the four passes read four successive printings.
    at = out.find("\n  121 CustEdit", at + 1);
    ASSERT_NE(at, std::string::npos) << out;
    // Cuts the row without its line breaks: with breaks at 10 and 50 it takes 39 characters from
    // offset 11.
    const std::string row = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    EXPECT_EQ(row.find(" disabled") != std::string::npos, d) << row;
  }
}

namespace {

// A sun on a node at (0, 0, 100), with a target at (100, 0, 100) unless told otherwise.
struct GizmoScene {
  HostScene scene{&skyLibrary().registry()};
  TeskSun* sun = nullptr;
  HostSceneNode* node = nullptr;
  HostSceneNode* target = nullptr;
  static constexpr float kDistance = 100;

  // The viewports come first because drawing needs an active one. Binding comes after both nodes
  // are placed and turns the sun's Z axis away from the target, so in the node's own space the
  // target lies along negative Z.
  explicit GizmoScene(bool targeted = true) {
    addProbeViewports(scene);
    sun = makeSkyObject<TeskSun, GenLight>("TeskSun");
    node = scene.newNode("sun");
    node->setObject(sun);
    node->SetNodeTM(0, TransMatrix({0, 0, 100}));
    // Leaves target null, so tests may read it only for a targeted scene.
    if (!targeted) return;
    target = scene.newNode("aim");
    target->SetNodeTM(0, TransMatrix({kDistance, 0, 100}));
    scene.BindToTarget(node, target);
  }
  IParamBlock2* pb() { return sun->pblock; }
  ViewExp* view() { return scene.GetActiveViewport(); }
  // Clears the window's records first, so the returned ones stem from this one Display call.
  std::vector<GWRecord> draw(TimeValue t = 0) {
    view()->getGW()->clearRecords();
    sun->Display(t, node, view(), 0);
    return view()->getGW()->records();
  }
  Point3 at() { return node->GetNodeTM(0).GetTrans(); }
};

// The pointers refer into the vector passed in, which must outlive them; keep the result of draw()
// in a variable before calling this. Drawing order is preserved, and the tests rely on it for
// their indexes.
std::vector<const GWRecord*> recordsOf(const std::vector<GWRecord>& records, GWRecord::Kind kind) {
  std::vector<const GWRecord*> out;
  for (const GWRecord& r : records)
    if (r.kind == kind) out.push_back(&r);
  return out;
}

// The largest and smallest distance of the record's points from `centre`.
std::pair<float, float> radii(const GWRecord& r, const Point3& centre) {
  // Both values equal the radius when every point is equally far from the centre. A record without
  // points gives 1e30 and 0, which fails a radius check.
  float lo = 1e30f, hi = 0;
  for (const Point3& p : r.world) lo = std::min(lo, (p - centre).Length()), hi = std::max(hi, (p - centre).Length());
  return {lo, hi};
}

void expectColour(const Point3& a, const Point3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-6f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-6f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-6f) << what;
}

const Point3 kCylinder(0.5f, 0.8f, 0.5f);

}  // namespace

TEST(TeskSunGizmo, DrawsTheDiscArrowMarkerTargetLineAndCylinder) {
  const Point3 light = GetUIColor(COLOR_LIGHT_OBJ), line = GetUIColor(COLOR_TARGET_LINE);
  // A wire colour keeps red in its lowest byte, so 0x0000FF is pure red and must come out as the
  // line colour (1, 0, 0).
  const DWORD lightWire = hostkit::wireBytes(light), red = 0x0000FF;
  const struct Case {
    const char* label;
    bool targeted, selected, enabled, frozen;
    float size;
    // With the wire colour equal to the light colour the target line gets its standard colour; any
    // other wire colour replaces it, unless the node is frozen.
    DWORD wire;
    Point3 colour, lineColour;
  } cases[] = {
      {"plain", true, false, true, false, 1, lightWire, light, line},
      {"doubled size", true, false, true, false, 2, lightWire, light, line},
      {"selected", true, true, true, false, 1, lightWire, GetUIColor(COLOR_SELECTION), line},
      {"disabled: a quarter of the light colour", true, false, false, false, 1, lightWire, light * 0.25f, line * 0.5f},
      {"a wire colour of its own colours the line", true, false, true, false, 1, red, light, {1, 0, 0}},
      {"frozen", true, true, true, true, 1, red, GetUIColor(COLOR_FREEZE), GetUIColor(COLOR_FREEZE)},
      {"no target: only the marker", false, true, true, false, 1, lightWire, GetUIColor(COLOR_SELECTION), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GizmoScene s(c.targeted);
    s.node->selected = c.selected;
    s.node->frozen = c.frozen;
    s.node->SetWireColor(c.wire);
    s.pb()->SetValue(sun_enabled, 0, c.enabled ? 1 : 0);
    s.pb()->SetValue(sun_size_multiplier, 0, c.size);
    const std::vector<GWRecord> records = s.draw();
    // At distance 100 the radius is about 4.66, or 9.32 for the doubled size. Without a target the
    // distance is 0 and the disc shrinks to a point, though its records are still drawn.
    const double r = c.targeted ? discRadius(GizmoScene::kDistance, c.size) : 0;

    const auto polylines = recordsOf(records, GWRecord::Polyline);
    ASSERT_GE(polylines.size(), 3u);
    const GWRecord& disc = *polylines[0];
    EXPECT_EQ(disc.world.size(), 21u) << "20 segments, closed";
    const auto [lo, hi] = radii(disc, s.at());
    // The fixed part of the tolerance keeps the check usable at radius 0, the relative part lets
    // it grow with the disc.
    EXPECT_NEAR(lo, r, 1e-4 + 1e-5 * r);
    EXPECT_NEAR(hi, r, 1e-4 + 1e-5 * r);
    expectColour(disc.color, c.colour, "the gizmo's colour");
    // The arrow runs from the sun towards the target, 0.707 r long.
    const auto lines = recordsOf(records, GWRecord::Line);
    ASSERT_GE(lines.size(), 3u);
    // About 3.30 for the radius 4.66; without a target the arrow has length 0.
    EXPECT_NEAR((lines[2]->world[1] - lines[2]->world[0]).Length(), std::sqrt(0.5) * r, 1e-4 + 1e-5 * r);
    const auto markers = recordsOf(records, GWRecord::Marker);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0]->text, "circle");
    EXPECT_NEAR((markers[0]->world[0] - s.at()).Length(), 0, 1e-4);

    // The target line, then the selected sun's cylinder.
    const size_t gizmoLines = 3;
    // Gives 4 lines for a plain sun, 8 for a selected one and 3 without a target. The exact count
    // also shows that nothing extra was drawn.
    ASSERT_EQ(lines.size(), gizmoLines + (c.targeted ? 1 : 0) + (c.targeted && c.selected ? 4 : 0));
    if (c.targeted) {
      const GWRecord& aim = *lines[gizmoLines];
      EXPECT_NEAR((aim.world[1] - s.target->GetNodeTM(0).GetTrans()).Length(), 0, 1e-3) << "it reaches the target";
      expectColour(aim.color, c.lineColour, "the target line's colour");
    }
    // Selection alone is not enough, as the cylinder runs to the target. The frozen case is
    // selected too, so it also has a cylinder, and in the cylinder's own colour instead of the
    // frozen one.
    const bool cylinder = c.targeted && c.selected;
    ASSERT_EQ(polylines.size(), 3u + (cylinder ? 2 : 0));
    if (cylinder) {
      const float e = s.pb()->GetFloat(sun_photon_emit_radius, 0);
      const auto [nearLo, nearHi] = radii(*polylines[3], s.at());
      const auto [farLo, farHi] = radii(*polylines[4], s.target->GetNodeTM(0).GetTrans());
      EXPECT_NEAR(nearLo, e, 1e-3f);
      EXPECT_NEAR(nearHi, e, 1e-3f);
      EXPECT_NEAR(farLo, e, 1e-3f) << "the far circle is round the target";
      EXPECT_NEAR(farHi, e, 1e-3f);
      // 40 segments, with the first point repeated to close the circle.
      EXPECT_EQ(polylines[3]->world.size(), 41u);
      expectColour(polylines[3]->color, kCylinder, "the cylinder's colour");
      // The remaining four lines are the cylinder's sides, each as long as the way from sun to
      // target.
      for (size_t i = gizmoLines + 1; i < lines.size(); i++)
        EXPECT_NEAR((lines[i]->world[1] - lines[i]->world[0]).Length(), GizmoScene::kDistance, 1e-3);
    }
  }
}

// size_multiplier is read at time 0: keys on it leave the gizmo alone.
TEST(TeskSunGizmo, AnimatedSizeChangesNothing) {
  GizmoScene s;
  s.pb()->SetValue(sun_size_multiplier, 0, 1.0f);
  s.pb()->SetValue(sun_size_multiplier, 4800, 3.0f);
  // Makes sure the key took effect; without an animated value the drawing below would prove
  // nothing. Reading the size at time 4800 would give a disc of about 13.98 instead of 4.66.
  ASSERT_FLOAT_EQ(s.pb()->GetFloat(sun_size_multiplier, 4800), 3);
  const std::vector<GWRecord> records = s.draw(4800);
  const auto disc = recordsOf(records, GWRecord::Polyline);
  ASSERT_FALSE(disc.empty());
  EXPECT_NEAR(radii(*disc[0], s.at()).second, discRadius(GizmoScene::kDistance, 1), 1e-4);
}

TEST(TeskSunGizmo, HitTestsAndBoxes) {
  GizmoScene s;
  GraphicsWindow* gw = s.view()->getGW();
  // Sets known limits, so that the check after each hit test can tell whether HitTest put them
  // back.
  gw->setRndLimits(GW_WIREFRAME | GW_ILLUM);
  const Point3 aim = s.target->GetNodeTM(0).GetTrans();
  // Projects a world point and rounds to the nearest pixel, since a hit test takes whole pixels.
  auto pixel = [&](const Point3& world) {
    const Point3 p = gw->worldToScreen(world);
    return IPoint2(int(std::lround(p.x)), int(std::lround(p.y)));
  };
  const float r = float(discRadius(GizmoScene::kDistance, 1));
  // The target lies along X, so the disc stands across that axis and a point r above the centre is
  // on its rim. The factor 0.97 gives x = 97 of 100, near the target, where the line no longer
  // answers.
  const struct Case {
    const char* label;
    Point3 where;
    int hit;
  } cases[] = {
      {"the disc's rim", s.at() + Point3(0, 0, r), 1},
      {"halfway to the target", (s.at() + aim) * 0.5f, 1},
      {"the last tenth of the target line", s.at() + (aim - s.at()) * 0.97f, 0},
      {"beside the gizmo", Point3(50, 0, 140), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IPoint2 p = pixel(c.where);
    EXPECT_EQ(s.sun->HitTest(0, s.node, HITTYPE_POINT, 0, 0, &p, s.view()), c.hit);
    EXPECT_EQ(gw->getRndLimits(), GW_WIREFRAME | GW_ILLUM) << "restored";
  }
  // The pixel is the sun's own position, so the 0 can only come from the missing node.
  IPoint2 p = pixel(s.at());
  EXPECT_EQ(s.sun->HitTest(0, nullptr, HITTYPE_POINT, 0, 0, &p, s.view()), 0) << "no node";

  // The local box: the disc and the arrow down to the target; selected, the cylinder too.
  Box3 box;
  s.sun->GetLocalBoundBox(0, s.node, s.view(), box);
  // The disc lies in the node's XY plane, so x reaches r, about 4.66, while z runs from -100 at
  // the target to 0 at the sun.
  EXPECT_NEAR(box.pmax.x, r, 1e-4f);
  EXPECT_NEAR(box.pmin.z, -GizmoScene::kDistance, 1e-3f);
  EXPECT_NEAR(box.pmax.z, 0, 1e-6f);
  s.node->selected = TRUE;
  s.sun->GetLocalBoundBox(0, s.node, s.view(), box);
  // The photon radius of 50 now exceeds the disc's and sets the box's width.
  EXPECT_NEAR(box.pmax.x, 50, 1e-4f);
  EXPECT_NEAR(box.pmin.y, -50, 1e-4f);
  s.sun->GetWorldBoundBox(0, s.node, s.view(), box);
  // Tests both ends and a point on the far circle, each pulled a ten-thousandth of the way to the
  // sun so that rounding at the box's faces cannot decide: the target moves from x = 100 to 99.99.
  for (const Point3& q : {s.at(), aim, aim + Point3(0, 50, 0)})
    EXPECT_TRUE(box.Contains(q + (s.at() - q) * 1e-4f)) << q.x << "," << q.y << "," << q.z;
  Box3 none;
  GizmoScene loose(false);
  loose.sun->GetLocalBoundBox(0, loose.node, loose.view(), none);
  EXPECT_NEAR(none.pmax.x - none.pmin.x, 0, 1e-6f) << "without a target the box is the marker's point";
}

// hostprobe draws a sun it just created: selected, so with its cylinder.
TEST(TeskSunGizmo, HostprobeDrawsACreatedSun) {
  TUtils::TempFolder dir;
  const std::string script = dir.write("drag.txt", "answer no\npress 160 120\nmove 180 130\nrelease 200 140\n");
  int status = 0;
  const std::string out = hostprobe("TeskSun -create -script " + script + " -draw TeskSun1", status);
  ASSERT_EQ(status, 0) << out;
  // Everything before the drawing is cut off, so the counts below cover its rows alone.
  const std::string drawing = out.substr(out.find("drawing of \"TeskSun1\""));
  EXPECT_EQ(count(drawing, "\n  polyline "), 3u + 2) << drawing;
  // Two circles and four sides carry the cylinder's colour; the word after the numbers makes sure
  // the colour was matched to its end.
  EXPECT_EQ(count(drawing, "color 0.5,0.8,0.5 limits"), 2u + 4) << drawing;
  EXPECT_EQ(count(drawing, " circle\n"), 1u) << drawing;
  EXPECT_NE(drawing.find("world box ("), std::string::npos) << drawing;
}
