// The physical camera's rollouts through hostprobe -dialog: the five
// dialogs' controls at their places and bindings, and one script of user
// actions for the couplings, the control rules, the guess buttons and the
// lens-file browser; in process the lens file as an asset and the target
// distance a node hands its camera.
#include "cameras/physical/host/tests/TeskCameraFixture.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/AssetManagement.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/testing/RenderTestSupport.h"
#include "shading/brdflib/Spectral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

// hostprobe's printout cut into steps: the rollouts before the script, then
// one step per script line, each with the control lines of its `show` (by
// "rollout:id") and what it recorded.
struct Step {
  std::string line;
  std::map<std::string, std::string> controls;
  std::vector<std::string> recorded;
};

std::vector<Step> steps(const std::string& out) {
  std::vector<Step> all(1);
  std::istringstream in(out);
  std::string line;
  int rollout = -1;
  while (std::getline(in, line)) {
    if (line.rfind("> ", 0) == 0) {
      all.push_back({line.substr(2), {}, {}});
    } else if (line.rfind("rollout ", 0) == 0) {
      rollout = std::atoi(line.c_str() + 8);
    } else if (line.rfind("  recorded: ", 0) == 0) {
      all.back().recorded.push_back(line.substr(12));
    } else if (line.rfind("  ", 0) == 0) {
      const std::string id = line.substr(2, line.find(' ', 2) - 2);
      all.back().controls[std::to_string(rollout) + ":" + id] = line;
    }
  }
  return all;
}

bool has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// The number after `key` in a control line ("value", "color" gives its first of three).
std::vector<float> numbers(const std::string& line, const std::string& key) {
  std::vector<float> v;
  const size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return v;
  float a = 0, b = 0, c = 0;
  const int n = std::sscanf(line.c_str() + at + key.size() + 2, "%f,%f,%f", &a, &b, &c);
  for (float x : {a, b, c}) if (int(v.size()) < n) v.push_back(x);
  return v;
}

Color normalisedBlackBody(float kelvin) {
  const TUtils::Color c = TUtils::blackBodyColor(kelvin);
  const float top = std::max({c.r, c.g, c.b});
  return Color(c.r / top, c.g / top, c.b / top);
}

}  // namespace

// Each dialog's controls at their ids and places, bound to their rollout's
// parameters only (the dialogs share ids: 1055 is the temperature's edit in
// 101, the blade count's in 102 and the distortion type's list in 106).
TEST(TeskPhysicalCameraDialog, FiveRolloutsHoldTheirControls) {
  int status = 0;
  const std::string out = hostprobe("TeskPhysicalCamera -dialog", status);
  ASSERT_EQ(status, 0) << out;
  const char* rollouts[] = {
      "rollout 0 \"Basic parameters\" at 0,0 108x328", "rollout 1 \"Bokeh effects\" at 0,328 108x56",
      "rollout 2 \"Sampling\" at 0,384 108x44", "rollout 3 \"Distortion\" at 0,428 108x62",
      "rollout 4 \"Miscellaneous\" at 0,490 108x98"};
  size_t at = 0;
  for (const char* r : rollouts) {
    SCOPED_TRACE(r);
    at = out.find(r, at);
    ASSERT_NE(at, std::string::npos) << out;
  }
  const Step first = steps(out).front();
  struct Case {
    const char* control;  // rollout:id
    const char* expected;
  } cases[] = {
      {"0:1034", "ComboBox kind 1 at 49,6 56x12"},
      {"0:1032", "Static kind 0 at 2,6 46x8 style 0x50000000 \"type.......................\""},
      {"0:1005", "Button kind 1 at 68,24 9x10 style 0x50010003 \"\" checked 1 -> targeted"},
      {"0:1099", "at 2,61 52x8 style 0x50000000 \"fov..................................\""},
      {"0:1098", "at 56,60 9x10"},
      {"0:1070", "Static kind 0 at 68,120 28x10"},
      {"0:1075", "CustButton kind 1 at 2,156 50x12 style 0x50010000 \"Guess vert.\""},
      {"0:1076", "at 56,156 50x12 style 0x50010000 \"Guess horiz.\""},
      {"0:1053", "ColorSwatch kind 1 at 68,240 37x10"},
      {"0:1055", "CustEdit kind 2 at 68,252 28x10"},
      {"0:1055", "-> temperature"},
      {"0:1069", "SpinnerControl kind 1 at 98,252 7x10"},
      {"0:1045", "at 98,315 7x10"},
      {"0:1033", "\"shutter speed (s^-1)..........\""},
      {"1:1057", "at 58,6 9x10"},
      {"1:1055", "-> blades_number"},
      {"2:1073", "at 68,6 9x10 style 0x50010003 \"\" checked 0 -> use_dof"},
      {"2:1070", "-> subdivs"},
      {"3:1055", "ComboBox kind 1 at 51,3 54x12"},
      {"3:1055", "-> distortion_type"},
      {"3:1084", "CustButton kind 1 at 2,30 30x12 style 0x50010000 \"Lens file\""},
      {"3:1085", "CustEdit kind 2 at 34,30 72x12"},
      {"3:1097", "at 34,45 72x12"},
      {"3:1069", "Static kind 0 at 2,47 30x8"},
      {"4:1084", "-> clip_far"},
      {"4:1094", "ComboBox kind 1 at 51,83 54x12"},
      {"4:-1", "at 2,84 48x8 style 0x50000000 \"show cone...........\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(first.controls.count(c.control)) << out;
    EXPECT_TRUE(has(first.controls.at(c.control), c.expected)) << first.controls.at(c.control);
  }
}

// One script for the couplings, the control rules, the guess buttons and
// the lens-file dialog; each row checks the rollouts shown after a step.
// "Guess vert." gives tan 30° for a node pitched up 30°, 0 for a level one;
// "Guess horiz." −tan 30° for one turned 30° to the left.
TEST(TeskPhysicalCameraDialog, ControlsFollowTheCouplingsAndRules) {
  TUtils::TempFolder dir;
  // Host nodes looking along +y (x right, z up): level, pitched up 30 degrees, straight up, turned 30
  // degrees about z.
  const std::string scene = dir.write("nodes.json", R"({"render": {"width": 8, "height": 8}, "host_nodes": [
    {"name": "level", "transform": {"matrix": [[1, 0, 0], [0, 0, 1], [0, -1, 0]]}},
    {"name": "pitched", "transform": {"matrix": [[1, 0, 0], [0, -0.5, 0.8660254], [0, -0.8660254, -0.5]]}},
    {"name": "up", "transform": {"matrix": [[1, 0, 0], [0, -1, 0], [0, 0, -1]]}},
    {"name": "yawed", "transform": {"matrix": [[0.8660254, 0.5, 0], [0, 0, 1], [0.5, -0.8660254, 0]]}}]})");
  const std::string lens = dir.write("chosen.lens", "");
  struct Row {
    std::string action;  // a script line; "show" follows it
    std::vector<std::pair<const char*, const char*>> expected;  // control, part of its line
  } rows[] = {
      {"# the start", {{"0:1100", "disabled"}, {"0:1070", "\"200m\""}, {"0:1021", "hidden"}, {"0:1038", "disabled"},
                       {"0:1037", "disabled"}, {"0:1055", "disabled"}, {"3:1084", "disabled"}}},
      {"spin 1010 50", {}},
      {"press 1098", {{"0:1009", "disabled"}, {"0:1010", "disabled"}}},
      {"spin 1101 60", {}},
      {"press 1098", {{"0:1100", "disabled"}}},
      {"color 1053 0.5,0.5,1", {{"0:1059", "selected 0"}}},
      {"choose 1059 1", {{"0:1053", "color 1,1,1 "}}},
      {"choose 1059 2", {{"0:1059", "selected 2"}}},
      {"choose 1059 7", {{"0:1055", "\"6500\" ->"}, {"0:1069", "value 6500 ->"}, {"0:1053", "disabled"}}},
      {"choose 1059 4", {{"0:1055", "disabled"}}},
      {"set temperature=4000", {{"0:1059", "selected 4"}, {"0:1055", "\"4000\""}}},
      {"color 1053 1,1,1", {{"0:1059", "selected 0"}}},
      {"choose 0:1034 1", {{"0:1035", "disabled"}, {"0:1033", "disabled"}, {"0:1038", "180\" ->"}}},
      {"choose 0:1034 2",
       {{"0:1038", "disabled"}, {"0:1041", "\"0\" ->"}, {"0:1040", "(s)............................\"\n"}}},
      {"press 1031", {{"0:1056", "disabled"}}},
      {"choose 3:1055 2",
       {{"3:1084", "\"Lens file\"\n"}, {"3:1015", "disabled"}, {"3:1014", "disabled"}, {"3:1097", "disabled"}}},
      {"choose 3:1055 3",
       {{"3:1084", "disabled"}, {"3:1097", "-> distortion_map"}, {"3:1069", "map........................\"\n"}}},
      {"choose 3:1055 2", {}},
      {"press 3:1084", {{"3:1085", "\"\" ->"}}},
      {"open " + lens, {}},
      {"press 3:1084", {}},
      {"open cancel", {}},
      {"press 3:1084", {}},
      {"press 1005", {{"0:1070", "hidden"}, {"0:1021", "\"200\" ->"}}},
      {"select pitched", {}},
      {"press 1075", {{"0:1051", "value 0.57735"}}},
      {"select level", {}},
      {"press 1075", {{"0:1051", "value 0 ->"}}},
      {"spin 1051 0.25", {}},
      {"select up", {}},
      {"press 1075", {{"0:1051", "value 0.25 ->"}}},
      {"select none", {}},
      {"press 1075", {{"0:1051", "value 0.25 ->"}}},
      {"select yawed", {}},
      {"press 1076", {{"0:1062", "value -0.57735 ->"}, {"0:1051", "value 0.25 ->"}}},
      {"choose 1059 2", {}},
      {"choose 1059 0", {{"0:1059", "selected 0"}}},
  };
  std::string script;
  for (const Row& r : rows) script += r.action + "\nshow\n";
  int status = 0;
  const std::string out = hostprobe("-scene " + scene + " TeskPhysicalCamera -dialog -script " +
                                        dir.write("actions.txt", script), status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<Step> all = steps(out);
  // The lines echoed: the rollouts first, then each row's action (none for a comment) and its show.
  std::vector<const Step*> shows;
  for (size_t i = 1; i < all.size(); i++)
    if (all[i].line == "show") shows.push_back(&all[i]);
  ASSERT_EQ(shows.size(), std::size(rows)) << out;
  for (size_t i = 0; i < std::size(rows); i++) {
    SCOPED_TRACE(rows[i].action);
    for (const auto& [control, part] : rows[i].expected) {
      SCOPED_TRACE(control);
      ASSERT_TRUE(shows[i]->controls.count(control));
      const std::string line = shows[i]->controls.at(control) + "\n";
      EXPECT_TRUE(has(line, part)) << line;
    }
  }
  auto shown = [&](size_t row, const char* control, const char* key) {
    return numbers(shows[row]->controls.at(control), key);
  };
  // 50 mm focused at 200 over a 36 mm gate, then 60 degrees asked for.
  const float image = 200 * 0.05f / (200 - 0.05f);
  EXPECT_NEAR(shown(1, "0:1101", "value")[0], 2 * std::atan(0.018f / image) * 180 / 3.1415927f, 0.01);
  EXPECT_NEAR(shown(3, "0:1010", "value")[0], 18 / std::tan(30 * 3.1415927f / 180), 0.05);
  // "Daylight", "Temperature" at 6500 (no 1.0005563), "D65" and a scripted 4000 K.
  auto expectColour = [&](size_t row, const Color& c) {
    const std::vector<float> v = shown(row, "0:1053", "color");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], c.r, 1e-5);
    EXPECT_NEAR(v[1], c.g, 1e-5);
    EXPECT_NEAR(v[2], c.b, 1e-5);
  };
  expectColour(7, Color(0.75f, 0.8863636f, 1));
  expectColour(8, normalisedBlackBody(6500));
  expectColour(9, normalisedBlackBody(6500 * 1.0005563f));
  EXPECT_GT(std::fabs(normalisedBlackBody(6500).r - normalisedBlackBody(6500 * 1.0005563f).r), 1e-5);
  expectColour(10, normalisedBlackBody(4000));
  // "Custom" keeps the colour it finds.
  expectColour(std::size(rows) - 1, Color(0.75f, 0.8863636f, 1));
  // The lens-file dialog: cancelled, chosen, cancelled again over the chosen path.
  std::vector<std::string> dialogs;
  for (const Step& s : all)
    for (const std::string& r : s.recorded)
      if (r.rfind("open dialog", 0) == 0) dialogs.push_back(r);
  ASSERT_EQ(dialogs.size(), 3u) << out;
  EXPECT_EQ(dialogs[0],
            "open dialog \"Choose lens file\" filters | \"All lens files (*.lens;*.trlens)\" \"*.lens;*.trlens\" | "
            "\"Lens file (*.lens)\" \"*.lens\" | \"Tesk lens file (*.trlens)\" \"*.trlens\" | \"All files (*.*)\" "
            "\"*.*\" | shown 1 options 0x1000 buffer 512 initial \"\" -> cancel");
  EXPECT_TRUE(has(dialogs[1], "initial \"\" -> \"" + lens + "\""));
  EXPECT_TRUE(has(dialogs[2], "initial \"" + lens + "\" -> cancel"));
  EXPECT_TRUE(has(shows[20]->controls.at("3:1085"), "\"" + lens + "\" -> lens_file"));
  EXPECT_TRUE(has(shows[22]->controls.at("3:1085"), "\"" + lens + "\" -> lens_file"));
}

namespace {

using MaxSDK::AssetManagement::AssetUser;
using MaxSDK::AssetManagement::IAssetAccessor;

// Records what an enumeration hands it, and retargets each accessor to `retarget` when set.
struct Enumeration : IEnumAuxAssetsCallback {
  std::vector<std::string> recorded, declared;
  std::string retarget;
  void RecordAsset(const AssetUser& a) override { recorded.push_back(a.GetFileName()); }
  void DeclareAsset(IAssetAccessor& a) override {
    declared.push_back(a.GetAsset().GetFileName() + " type " + std::to_string(int(a.GetAssetType())));
    if (!retarget.empty()) a.SetAsset(MaxSDK::AssetManagement::assetOf(retarget.c_str(), a.GetAssetType()));
  }
};

}  // namespace

// The lens file is the camera's one auxiliary file: recorded through the
// path manager, or handed as an accessor (flag 0x4000) that can retarget it;
// an empty lens file is no asset.
TEST(TeskPhysicalCameraDialog, TheLensFileIsAnAsset) {
  Camera c;
  ASSERT_TRUE(c.cam && c.cam->pblock);
  Enumeration none;
  c.cam->EnumAuxFiles(none, 0);
  c.cam->EnumAuxFiles(none, FILE_ENUM_ACCESSOR_INTERFACE);
  EXPECT_TRUE(none.recorded.empty());
  EXPECT_TRUE(none.declared.empty());
  EXPECT_FALSE(MaxSDK::AssetManagement::assetOf("", MaxSDK::AssetManagement::kOtherAsset).IsValid());

  c.cam->pblock->SetValue(pc_lens_file, 0, "/lenses/a.trlens");
  Enumeration plain;
  c.cam->EnumAuxFiles(plain, 0);
  EXPECT_EQ(plain.recorded, std::vector<std::string>{"/lenses/a.trlens"});
  EXPECT_TRUE(plain.declared.empty());

  Enumeration accessors;
  accessors.retarget = "/elsewhere/b.trlens";
  c.cam->EnumAuxFiles(accessors, FILE_ENUM_ACCESSOR_INTERFACE);
  EXPECT_TRUE(accessors.recorded.empty());
  EXPECT_EQ(accessors.declared, std::vector<std::string>{"/lenses/a.trlens type 1"});
  EXPECT_STREQ(c.cam->pblock->GetStr(pc_lens_file, 0), "/elsewhere/b.trlens");
  EXPECT_NE(MaxSDK::AssetManagement::assetOf("/lenses/a.trlens", MaxSDK::AssetManagement::kOtherAsset).GetId(),
            MaxSDK::AssetManagement::assetOf("/elsewhere/b.trlens", MaxSDK::AssetManagement::kOtherAsset).GetId());
}

// A node with a target hands its camera the distance: a targeted camera
// caches it; a free one writes target_distance too, unless within a
// millionth of it; a node without a target changes nothing.
TEST(TeskPhysicalCameraDialog, ANodesTargetGivesTheTargetDistance) {
  HostScene scene;
  HostSceneNode* node = scene.newNode("camera");
  HostSceneNode* aim = scene.newNode("camera.Target");
  HostSceneNode* alone = scene.newNode("alone");
  node->keys = {{0, TransMatrix(Point3(1, 2, 3))}};
  aim->keys = {{0, TransMatrix(Point3(1, 2, -2))}};
  node->target = aim;
  Camera c;
  ASSERT_TRUE(c.cam && c.cam->pblock);
  IParamBlock2* pb = c.cam->pblock;
  c.cam->UpdateTargDistance(0, node);
  EXPECT_FLOAT_EQ(c.lens().focusDistance, 5);  // not specify_focus: the target distance
  EXPECT_FLOAT_EQ(pb->GetFloat(pc_target_distance, 0), 200);  // targeted: the parameter stays

  pb->SetValue(pc_targeted, 0, 0);
  c.cam->UpdateTargDistance(0, node);
  EXPECT_FLOAT_EQ(pb->GetFloat(pc_target_distance, 0), 5);
  const float before = pb->GetFloat(pc_target_distance, 0);
  aim->keys = {{0, TransMatrix(Point3(1, 2, -2.000001f))}};
  c.cam->UpdateTargDistance(0, node);
  EXPECT_EQ(pb->GetFloat(pc_target_distance, 0), before);
  c.cam->UpdateTargDistance(0, alone);
  EXPECT_EQ(pb->GetFloat(pc_target_distance, 0), before);
}

// hostprobe -lens prints the record the sampler gets: the worked exposure
// example (1 m units, 40 mm at f/8 focused at 2, 1/200 s at 30 fps, ISO 100,
// white balance off); an object without a camera sampler is refused.
TEST(TeskPhysicalCameraDialog, HostprobePrintsTheLensRecord) {
  int status = 0;
  const std::string out = hostprobe("TeskPhysicalCamera -set specify_focus=true -set focus_distance=2 "
                                    "-set whiteBalance=1,1,1 -set lens_file=/lenses/a.lens -lens 0", status);
  ASSERT_EQ(status, 0) << out;
  for (const char* line : {"imageDistance 0.0408163294\n", "focalLengthMm 40\n", "focusDistance 2\n",
                           "exposureGain 0.0298539884 0.0298539884 0.0298539884\n", "shutterLength 0.150000006\n",
                           "lensFile \"/lenses/a.lens\"\n", "distortionMapper none\n"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(has(out, line)) << out;
  }
  const std::string refused = hostprobe("TeskSoftbox -lens", status);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(has(refused, "-lens needs an object that answers a camera sampler (0x2072003)")) << refused;
}

// The command panel shows one camera's rollouts: another camera's changes
// leave them alone; their own camera's rules and target distance reach them.
TEST(TeskPhysicalCameraDialog, OpenRolloutsFollowTheirOwnCameraOnly) {
  Camera shown, other;
  ASSERT_TRUE(shown.cam && other.cam);
  HostMtlEditor panel;
  shown.cam->BeginEditParams(&panel, 0, nullptr);
  ASSERT_EQ(panel.rollouts().size(), 5u);
  HWND basic = panel.rollouts()[0].window;
  HWND fov = GetDlgItem(basic, 1100), text = GetDlgItem(basic, 1070);
  ASSERT_TRUE(fov && text);
  EXPECT_FALSE(fov->enabled);
  other.pb()->SetValue(pc_specify_fov, 0, 1);
  EXPECT_FALSE(fov->enabled);
  shown.pb()->SetValue(pc_specify_fov, 0, 1);
  EXPECT_TRUE(fov->enabled);

  HostScene scene;
  HostSceneNode* node = scene.newNode("camera");
  HostSceneNode* aim = scene.newNode("camera.Target");
  aim->keys = {{0, TransMatrix(Point3(0, 0, -7))}};
  node->target = aim;
  other.cam->UpdateTargDistance(0, node);
  EXPECT_EQ(text->text, "200m");
  shown.cam->UpdateTargDistance(0, node);
  EXPECT_EQ(text->text, "7m");
  shown.cam->EndEditParams(&panel, 0, nullptr);
  EXPECT_TRUE(panel.rollouts().empty());
}
