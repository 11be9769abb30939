// The soft box map's editor through hostprobe -dialog: the three rollouts
// and their bindings, the gradient controls bound to the block's tables by
// the editor manager, every edit one undo step with its label (undone and
// redone against the block's tables), the controls reloaded from the block
// after an undo, and a long random edit session taken back step by step to
// the saved bytes it started from.
#include "host/framework/tests/HostLibraryTest.h"
#include "host/textures/softbox/GradientControl.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace softboxeditor {

// Runs hostprobe on the soft box dialog and gives back its output, with the exit status in status.
// The script argument is the path of a script already written to disk, not its text. The extra
// options go last on the command line; the range tests pass their -snap there.
std::string probe(const std::string& script, int& status, const std::string& extra = "") {
  return hostprobe("TeskSoftbox -dialog -script " + script + " " + extra, status);
}

// The output of each script line: the text after "> <line>" up to the next line.
std::vector<std::pair<std::string, std::string>> byLine(const std::string& out) {
  // A vector of pairs and not a map, since verbs such as dump and undo come back many times in one
  // script and their order is what the tests read.
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(out);
  std::string l;
  while (std::getline(in, l)) {
    // The search from position 0 only succeeds when the line starts with the prompt. "> undo"
    // opens the entry "undo", and the lines below it are added to that entry. Output before the
    // first prompt, such as the opening listing, is dropped.
    if (l.rfind("> ", 0) == 0) lines.push_back({l.substr(2), ""});
    else if (!lines.empty()) lines.back().second += l + "\n";
  }
  return lines;
}

// The dump's line of one table parameter ("25 \"vertGradPos\" float[] = [...]").
std::string tableLine(const std::string& dump, const std::string& name) {
  // The quotes around the name keep it from matching inside a longer parameter name.
  const size_t at = dump.find("\"" + name + "\"");
  if (at == std::string::npos) return "";
  // On the first line of the dump there is no earlier line break: rfind gives npos, and npos + 1
  // wraps to 0, the start of the text. A last line without a line break works too, as substr cuts
  // an oversized length at the end.
  const size_t start = dump.rfind('\n', at) + 1;
  return dump.substr(start, dump.find('\n', at) - start);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error, so callers have to check for that.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The gradient controls' size in pixels (a dialog unit is a pixel here).
constexpr int GW = 190, GH = 22;

// A script holding only a comment still opens the dialog, so the output is the plain listing of
// rollouts, controls and bindings.
TEST(SoftboxEditor, TheThreeRolloutsShowTheirControlsAndBindings) {
  TUtils::TempFolder dir;
  int status = -1;
  const std::string out = probe(dir.write("none.txt", "# nothing\n"), status);
  ASSERT_EQ(status, 0) << out;
  for (const char* want :
       {"rollout 0 \"Base Parameters\"", "rollout 1 \"Hot Spot / Dark Spot\"", "rollout 2 \"Gradients\"",
        " resource 101\n", " resource 106\n", " resource 105\n", "  1005 ColorSwatch", "-> baseColor\n",
        "-> baseTex\n", "-> baseGamma\n", "\"Dark Spot (Substract)\"", "-> spotsMode\n", "-> spotsExponents\n",
        "\"V Vignette\"", "\"U Vignette\"", "\"Radial Vignette\"", "\"Frame\"", "\"Noise\"", "\"Fractal:\"",
        "-> frameNoiseLevels\n", "-> vertGradOn\n", "-> frameGradFlip\n"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  // Each of the four gradient controls must be listed with its kind, its size and without the word
  // "disabled". The check is made on that control's own line, so a disabled neighbour cannot
  // confuse it.
  for (int id : {1011, 1032, 1033, 1045}) {
    SCOPED_TRACE(id);
    const size_t at = out.find("  " + std::to_string(id) + " GradientControl kind 1");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find(" 190x22 "), std::string::npos) << line;
    EXPECT_EQ(line.find("disabled"), std::string::npos) << "a bound control is editable: " << line;
  }
  for (const char* verb : {"undo", "redo"}) {
    SCOPED_TRACE(verb);
    const std::string script = dir.write("nothing.txt", std::string("# none yet\n") + verb + "\n");
    const std::string refused = probe(script, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(refused.find("hostprobe: " + script + ":2: nothing to " + verb), std::string::npos) << refused;
  }
}

TEST(SoftboxEditor, EveryEditIsOneUndoStepThatUndoAndRedoTakeBackAndMakeAgain) {
  TUtils::TempFolder dir;
  int status = -1;
  struct {
    int w = GW, h = GH;
  } v, f;
  auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
  // The frame gradient's middle key is at 0.85, so its pixel is 0.85 * 190 = 161.5, rounded to
  // 162. Keys are picked on the bottom row, 22 - 1 = 21; the clicks that add a key use row 2
  // instead.
  const int fk1 = int(std::lround(0.85 * f.w)), vb = v.h - 1, fb = f.h - 1;
  struct Case {
    const char* name;
    std::string lines;  // the edit
    const char* label;  // "": no step
    const char* table;  // the table the edit changes
  };
  // The cases share one session, so each starts from the tables the one before it left, and their
  // order matters. The deletion needs the keys added just before it at pixels 190 / 2 = 95 and 190
  // / 4 = 47.
  const Case cases[] = {
      {"three selected keys dragged, one undo", "down 2:1045 " + at(0, fb) + " ctrl\nup 2:1045 " + at(0, fb) + " ctrl\n" +
           "down 2:1045 " + at(fk1, fb) + " ctrl\nup 2:1045 " + at(fk1, fb) + " ctrl\n" + "down 2:1045 " + at(f.w - 1, fb) +
           " ctrl\nup 2:1045 " + at(f.w - 1, fb) + " ctrl\n" + "down 2:1045 " + at(fk1, fb) + "\nmove 2:1045 " +
           at(fk1 + 5, fb) + "\nup 2:1045 " + at(fk1 + 5, fb) + "\n",
       "Gradient: drag", "frameGradPos"},
      {"an added key", "hsv 255,0,0\ndblclick 2:1011 " + at(v.w / 2, 2) + "\n", "Gradient: add point", "vertGradPos"},
      {"a second added key", "hsv 0,0,255\ndblclick 2:1011 " + at(v.w / 4, 2) + "\n", "Gradient: add point",
       "vertGradCol"},
      {"two selected keys deleted", "down 2:1011 " + at(v.w / 4, vb) + " ctrl\nup 2:1011 " + at(v.w / 4, vb) +
           " ctrl\ndown 2:1011 " + at(v.w / 2, vb) + " ctrl\nup 2:1011 " + at(v.w / 2, vb) + " ctrl\nkey 2:1011 delete\n",
       "Gradient: Delete", "vertGradPos"},
      {"Clear", "menu 61442\nrpress 2:1045\n", "Clear points", "frameGradPos"},
      {"a Ctrl wheel step", "wheel 2:1032 " + at(v.w / 4, 8) + " -1 ctrl\n", "Transform points", "horizGradPos"},
      {"a key's colour", "hsv 0,255,0\ndblclick 2:1033 " + at(1, vb) + "\n", "Gradient: color changed", "radGradCol"},
      {"a cancelled colour dialog", "hsv cancel\ndblclick 2:1033 " + at(1, vb) + "\n", "", "radGradCol"},
  };
  std::string script;
  for (const Case& c : cases) {
    // Each case prints the tables and the step list before and after its edit. The reading loop
    // below must ask for these outputs in exactly this order.
    script += std::string("# ") + c.name + "\ndump\nsteps\n" + c.lines + "dump\nsteps\n";
    // The closing redo leaves the edit made, which the later cases build on. A case without a
    // label has no step of its own, and an undo there would take back the previous case's edit.
    if (*c.label) script += "undo\ndump\nredo\ndump\n";
  }
  const std::string out = probe(dir.write("undo.txt", script), status);
  ASSERT_EQ(status, 0) << out;
  const auto lines = byLine(out);
  // The cursor only moves forward. Asking for a verb skips the edit lines up to its next use, so
  // repeated dumps are told apart by their place; past the end the text is "(missing)".
  size_t k = 0;
  auto next = [&](const std::string& verb) {
    while (k < lines.size() && lines[k].first != verb) k++;
    return k < lines.size() ? lines[k++].second : std::string("(missing)");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two declarations are evaluated from left to right, so the dump is taken before the
    // steps, as the script printed them.
    const std::string before = next("dump"), stepsBefore = next("steps");
    const std::string after = next("dump"), stepsAfter = next("steps");
    // Without this a missing dump or a misspelt table name would compare equal to itself in the
    // cancelled case and pass unnoticed.
    EXPECT_NE(tableLine(after, c.table), "") << after;
    if (!*c.label) {
      EXPECT_EQ(after, before) << "no change";
      EXPECT_EQ(stepsAfter, stepsBefore) << "no step";
      continue;
    }
    EXPECT_NE(tableLine(after, c.table), tableLine(before, c.table));
    // The earlier steps must still be listed unchanged, with exactly one new line after them.
    EXPECT_EQ(stepsAfter, stepsBefore + "  step \"" + c.label + "\"\n") << "one step with its label";
    EXPECT_EQ(next("undo"), std::string("  undo \"") + c.label + "\"\n");
    // The whole dump is compared, not just the case's table, so an undo that disturbs another
    // parameter fails as well.
    EXPECT_EQ(next("dump"), before) << "undo gives the tables back";
    EXPECT_EQ(next("redo"), std::string("  redo \"") + c.label + "\"\n");
    EXPECT_EQ(next("dump"), after) << "redo makes the edit again";
  }
  // The values themselves, for the first cases.
  EXPECT_NE(out.find("\"frameGradPos\" float[] = [0; 0.85; 1]"), std::string::npos) << out;
  EXPECT_NE(out.find("\"vertGradPos\" float[] = [0; 0.5"), std::string::npos) << out;
}

// A snap's row 0 against the frame gradient's presets
// ((0, white), (0.85, white), (1, black)) over the range start .. start + width.
void expectFramePresets(const std::string& exr, float start, float width) {
  // The failed assertions here leave only this helper; the calling test goes on.
  const TUtils::Image image = TUtils::readImage(exr);
  ASSERT_EQ(image.width, GW);
  // A control built in process gives the reference colours, so the picture is checked against the
  // same interpolation without a block or a dialog.
  GradientControl plain;
  ASSERT_TRUE(plain.loadKeys({{0, Color(1, 1, 1)}, {0.85f, Color(1, 1, 1)}, {1, Color(0, 0, 0)}}));
  for (int x = 0; x < GW; x++) {
    // Pixel x stands for the position start + x * width / 190. Over the plain range, start 0 and
    // width 1, pixel 95 is at 0.5.
    const Color want = plain.getColor(float(x) * width / GW + start);
    // The wanted channel is rounded to a step of 1/255 first, and the snap may then differ by one
    // and a half such steps.
    for (int ch = 0; ch < 3; ch++)
      EXPECT_NEAR(image.pixel(x, 0)[ch], std::lround((ch == 0 ? want.r : ch == 1 ? want.g : want.b) * 255) / 255.0f, 1.5f / 255) << x << " channel " << ch;
  }
}

TEST(SoftboxEditor, TheControlsFollowTheBlockAndKeepTheUsersRange) {
  TUtils::TempFolder dir;
  int status = -1;
  {
    SCOPED_TRACE("\"On\" off leaves the control editable");
    const std::string out = probe(dir.write("on.txt", "press 2:1034\npress 2:1034\nshow\n"), status);
    ASSERT_EQ(status, 0) << out;
    // The last listing is the one printed by show; searching from the front would find the state
    // at opening.
    const size_t at = out.rfind("  1011 GradientControl");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at, out.find('\n', at) - at).find("disabled"), std::string::npos) << out;
    EXPECT_NE(out.find("-> vertGradOn\n", out.rfind("> show")), std::string::npos) << out;
  }
  {
    SCOPED_TRACE("a zoom the user made stays through the next update of the rollout");
    const std::string exr = dir.file("zoom.exr");
    const std::string out =
        probe(dir.write("zoom.txt", "wheel 1045 95,8 1\npress 1046\n"), status, "-snap 1045 " + exr);
    ASSERT_EQ(status, 0) << out;
    // The wheel turns at pixel 95, the middle, so position 0.5 stays under it: 95 * zoomIn / 190 +
    // 0.5 * (1 - zoomIn) = 0.5. An update that reset the range would show the presets over 0 to 1
    // and fail.
    expectFramePresets(exr, 0.5f * (1 - GradientControl::zoomIn), GradientControl::zoomIn);
  }
  {
    SCOPED_TRACE("undo of an added key reloads the control from the block");
    const std::string exr = dir.file("undo.exr");
    // The red key lands at 40 / 190, about 0.21, where the presets are white. If the control were
    // not reloaded after the undo, red would remain in the snap.
    const std::string out =
        probe(dir.write("undo.txt", "hsv 255,0,0\ndblclick 1045 40,2\nundo\n"), status, "-snap 1045 " + exr);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("  undo \"Gradient: add point\""), std::string::npos) << out;
    expectFramePresets(exr, 0, 1);
  }
}

// A long session of random edits, each one step, then as many undos: the
// map saves the bytes it saved before the session.
TEST(SoftboxEditor, RandomEditsAllUndoneGiveTheSavedBytesBack) {
  TUtils::TempFolder dir;
  // The fixed seed gives the same session on each run of a build, so a failure can be repeated.
  std::mt19937 random(185);
  const int controls[] = {1011, 1032, 1033, 1045};
  // Gives 0 to n - 1, and n must be above 0.
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  std::string script = "write " + dir.file("before.bin") + "\n";
  // Has to match the undo steps the edits really make. Too few undos would leave edits in the
  // block, and one too many is refused and fails the run.
  int steps = 0;
  for (int edit = 0; edit < 200; edit++) {
    const std::string id = "2:" + std::to_string(controls[pick(4)]) + " ";
    const std::string colour = std::to_string(pick(256)) + "," + std::to_string(pick(256)) + "," + std::to_string(pick(256));
    switch (pick(6)) {
      // The column is 1 + 0..187, so 1 to 188, which leaves out the first and last pixel.
      case 0:  // a key added (the top rows hit no key)
        script += "hsv " + colour + "\ndblclick " + id + std::to_string(1 + pick(GW - 2)) + ",2\n";
        steps++;
        break;
      case 1:  // a Ctrl wheel step
        script += "wheel " + id + std::to_string(1 + pick(GW - 2)) + "," + std::to_string(1 + pick(GH - 2)) +
                  (pick(2) ? " 1" : " -1") + " ctrl\n";
        steps++;
        break;
      // Without Clear the earlier edits could have moved the keys or the range, and the click at
      // pixel 1 might miss key 0. Clear and the new colour are a step each.
      case 2:  // Clear (keys at 0 and 1 over the range 0 to 1), then key 0's colour
        script += "menu 61442\nrpress " + id + "\nhsv " + colour + "\ndblclick " + id + "1," + std::to_string(GH - 1) + "\n";
        steps += 2;
        break;
      // Key 1 is grabbed at pixel 189 and moved to somewhere from 188 down to 94, so it always
      // travels at least one pixel and the drag makes a step.
      case 3:  // Clear, then key 1 dragged left
        script += "menu 61442\nrpress " + id + "\ndown " + id + std::to_string(GW - 1) + "," + std::to_string(GH - 1) +
                  "\nmove " + id + std::to_string(GW - 1 - 1 - pick(GW / 2)) + "," + std::to_string(GH - 1) + "\nup " + id +
                  "1," + std::to_string(GH - 1) + "\n";
        steps += 2;
        break;
      case 4:  // a cancelled colour dialog: no step
        script += "hsv cancel\ndblclick " + id + std::to_string(1 + pick(GW - 2)) + ",2\n";
        break;
      default:  // a key's colour by the rollout's colour dialog, after Clear
        script += "menu 61442\nrpress " + id + "\nhsv " + colour + "\ndblclick " + id + std::to_string(GW - 1) + "," +
                  std::to_string(GH - 1) + "\n";
        steps += 2;
    }
  }
  for (int k = 0; k < steps; k++) script += "undo\n";
  script += "write " + dir.file("after.bin") + "\n";
  int status = -1;
  const std::string out = probe(dir.write("random.txt", script), status);
  // Only the last 4000 characters are printed, where the line that stopped the script is to be
  // found.
  ASSERT_EQ(status, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
  const std::string before = readBytes(dir.file("before.bin")), after = readBytes(dir.file("after.bin"));
  // Two files that could not be read would both be empty and compare equal.
  ASSERT_FALSE(before.empty());
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the binary
  // contents.
  EXPECT_TRUE(before == after) << "the undone session saves other bytes (" << before.size() << " and " << after.size()
                               << ")";
}

}  // namespace
