// The gradient control's window: MultiPoint's selection, rubber band, menu,
// Alt zoom and "Mark size" (through a registry root of the test's own) as
// scripted mouse sequences; the control's wheel zoom, key dragging,
// deletion, fit, double click, numeric edit and Save/Load through the
// recorded dialogs; and its picture, column by column against getColor.
#include "host/framework/tests/HostLibraryTest.h"
#include "host/textures/softbox/tests/WindowTestSupport.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/HostGdi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

using namespace softboxtest;

// Drives a gradient control's window with scripted mouse, key, timer and menu input and checks its
// keys, range, selection, notifications and pixels. The fixture registers the window class and
// gives each test a registry of its own, from which a new control takes its mark size. What the
// control tells its parent collects in NotifyParent::notes(), and what its dialogs and menus show
// collects in hostUiRecorder(). Dialog and menu answers come from queues, so they have to be
// queued before the input that opens the dialog. The last test runs the same control through
// hostprobe and checks its output, a snapshot and the stored mark size.
constexpr int W = 256, H = 32;
// Binary fractions, so a key that was not moved can be compared exactly. Key 3 falls on column
// 256, one past the last visible column 255, so only the left part of its mark can be seen.
const std::vector<float> fourKeys{0.0f, 0.25f, 0.5f, 1.0f};  // columns 0, 64, 128, 256

// Looks for a part of a line in the whole log, for checks where other lines may have been recorded
// as well.
bool logHas(const std::string& part) {
  for (const std::string& line : hostUiRecorder().log)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class GradientWindowTest : public ::testing::Test {
protected:
  void SetUp() override { registerGradientClass(); }
  // A member, so it is in place before SetUp and before a test creates its first window, which
  // reads the mark size.
  TestRegistry registry;
};

TEST_F(GradientWindowTest, MultiPointSelectionBySequencesOfTheMouse) {
  struct Case {
    const char* label;
    std::vector<Mouse> before;  // a selection made first
    std::vector<Mouse> script;
    std::vector<int> selection;
    // Index of the current key after the script, -1 for none. It is separate from the selection: a
    // band selects keys and still leaves none current.
    int current;
  };
  // Row 31 is the bottom one, where a mark is widest: with mark size 6 it reaches 6 columns to
  // either side of its key. One row up it reaches 5, so the click at 126,30 still hits key 2 at
  // column 128.
  const Mouse clickKey1{WM_LBUTTONDOWN, 64, 31}, upKey1{WM_LBUTTONUP, 64, 31};
  // The bands are chosen by the columns they cover. From 100 to 140 only key 2 at 128 is inside,
  // and with Ctrl key 1 stays selected beside it. From 40 to 140 keys 1 and 2 are inside; drawn
  // back to 100 the band lets go of key 2, while key 0, selected before it began, remains.
  const Case cases[] = {
      {"a click on empty space clears the selection",
       {clickKey1, upKey1},
       {{WM_LBUTTONDOWN, 200, 5}, {WM_LBUTTONUP, 200, 5}},
       {0, 0, 0, 0},
       -1},
      {"a Ctrl-click on empty space keeps it and bands what it covers",
       {clickKey1, upKey1},
       {{WM_LBUTTONDOWN, 100, 2, MK_CONTROL}, {WM_MOUSEMOVE, 140, 31, MK_CONTROL}, {WM_LBUTTONUP, 140, 31, MK_CONTROL}},
       {0, 1, 1, 0},
       -1},
      {"a band dragged out and back releases what it left, not what was selected before",
       {{WM_LBUTTONDOWN, 0, 31}, {WM_LBUTTONUP, 0, 31}},
       {{WM_LBUTTONDOWN, 40, 2, MK_CONTROL},
        {WM_MOUSEMOVE, 140, 31, MK_CONTROL},
        {WM_MOUSEMOVE, 100, 31, MK_CONTROL},
        {WM_LBUTTONUP, 100, 31, MK_CONTROL}},
       {1, 1, 0, 0},
       -1},
      {"a band without Ctrl starts from nothing", {clickKey1, upKey1},
       {{WM_LBUTTONDOWN, 100, 2}, {WM_MOUSEMOVE, 140, 31}, {WM_LBUTTONUP, 140, 31}}, {0, 0, 1, 0}, -1},
      {"a click on a key selects it alone and makes it current",
       {{WM_LBUTTONDOWN, 0, 31}, {WM_LBUTTONUP, 0, 31}},
       {{WM_LBUTTONDOWN, 126, 30}, {WM_LBUTTONUP, 126, 30}},
       {0, 0, 1, 0},
       2},
      {"a Ctrl-click adds a key", {clickKey1, upKey1},
       {{WM_LBUTTONDOWN, 128, 31, MK_CONTROL}, {WM_LBUTTONUP, 128, 31, MK_CONTROL}}, {0, 1, 1, 0}, 2},
      {"a Ctrl-click on a selected key deselects it and leaves none current", {clickKey1, upKey1},
       {{WM_LBUTTONDOWN, 64, 31, MK_CONTROL}, {WM_LBUTTONUP, 64, 31, MK_CONTROL}}, {0, 0, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new window for each case, so no selection or current key carries over from the one before.
    GradientWindow gw;
    gw.keys(fourKeys);
    play(gw.control, c.before);
    play(gw.control, c.script);
    EXPECT_EQ(gw.selection(), c.selection);
    EXPECT_EQ(gw.g->current, c.current);
    // No gesture may still be running after the button is up: a leftover flag or capture would
    // change how the next message is taken.
    EXPECT_EQ(gw.g->mpFlags, 0);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(GradientWindowTest, TheCommandMenu) {
  GradientWindow gw;
  gw.keys(fourKeys);
  {
    SCOPED_TRACE("with no point under the right click Delete and Edit are greyed");
    // Row 5 lies above the marks, so no key is hit. No menu answer is queued, and the recorded
    // line therefore ends in 0: nothing was chosen.
    play(gw.control, {{WM_RBUTTONDOWN, 200, 5}, {WM_RBUTTONUP, 200, 5}});
    ASSERT_EQ(hostUiRecorder().log.size(), 1u);
    // At the click in screen coordinates: parent at 10,20, control at 5,6.
    EXPECT_EQ(hostUiRecorder().log[0],
              "popup menu at 215,31 owner \"\" | 61444 \"Refine\" | 61440 \"Delete\" greyed | 61443 \"Edit\" greyed | - | "
              "61441 \"Fit\" | 61442 \"Clear\" | 61446 \"Load\" | 61445 \"Save\" | 61447 \"Mark size\" -> 0");
  }
  {
    SCOPED_TRACE("over a key they are not, and the key becomes current");
    hostUiRecorder().clear();
    play(gw.control, {{WM_RBUTTONDOWN, 128, 31}, {WM_RBUTTONUP, 128, 31}});
    EXPECT_TRUE(logHas("61440 \"Delete\" | 61443 \"Edit\" |"));
    EXPECT_EQ(gw.g->current, 2);
    // The notes cover both right clicks so far. The first sent none, since there was no current
    // key to give up.
    EXPECT_EQ(NotifyParent::notes(), (Notes{{MultiPoint::nCurrent, 2}}));
  }
  {
    SCOPED_TRACE("Refine adds a key of the gradient's colour where the menu opened");
    NotifyParent::notes().clear();
    hostUiRecorder().menuAnswers.push_back({MultiPoint::cmdRefine});
    // Taken before the click, because a new key changes the curve from which the colour is
    // computed.
    const Color there = gw.g->getColor(160.0f / W);
    play(gw.control, {{WM_RBUTTONDOWN, 160, 5}, {WM_RBUTTONUP, 160, 5}});
    ASSERT_EQ(gw.g->count(), 5);
    float p;
    Color c;
    gw.g->getKey(3, p, &c);
    // Column 160 of 256 is 0.625, between key 2 at 0.5 and the old key 3 at 1, so the new key gets
    // index 3.
    EXPECT_FLOAT_EQ(p, 0.625f);
    EXPECT_NEAR(c.r, there.r, 1e-6);
    // The right click on empty space first gives up key 2 as current; after that the new key is
    // made current and reported as added.
    EXPECT_EQ(NotifyParent::notes(), (Notes{{MultiPoint::nCurrent, -1}, {MultiPoint::nCurrent, 3}, {MultiPoint::nAdded, 3}}));
  }
}

TEST_F(GradientWindowTest, MarkSizeInTheRegistry) {
  const std::string key = MultiPoint::registryKey(GradientControl::className);
  EXPECT_EQ(key, "software\\quarnsoft\\MP\\GradientControl");
  // Opens the same folder apart from the control, so the checks see what was really stored and not
  // what a window remembers.
  TUtils::MachineRegistry machine(registry.folder.path.string());
  // Gives -1 for a value that is missing, of another type or not four bytes long. The result is 64
  // bits wide, so no stored 32 bit number can be mistaken for it.
  auto stored = [&]() -> int64_t {
    std::string message;
    auto v = machine.getValue(TUtils::RegistryHive::LocalMachine, key, MultiPoint::registryValue, message);
    if (!v || v->type != TUtils::REGISTRY_DWORD || v->data.size() != 4) return -1;
    uint32_t d;
    std::memcpy(&d, v->data.data(), 4);
    return d;
  };
  // Everything the dialog needs is queued first: the text, the press of OK and the menu choice.
  // The right click then runs the menu and the dialog to their end, so nothing is left waiting
  // when this returns.
  auto enter = [](GradientWindow& gw, const char* text) {
    hostQueueUserInput(HostUserInputKind::text, 0, text);
    hostQueueUserInput(HostUserInputKind::press, IDOK);
    hostUiRecorder().menuAnswers.push_back({MultiPoint::cmdMarkSize});
    play(gw.control, {{WM_RBUTTONDOWN, 200, 5}, {WM_RBUTTONUP, 200, 5}});
  };
  {
    SCOPED_TRACE("without a value the size is 6");
    GradientWindow gw;
    EXPECT_EQ(gw.g->markSize, 6u);
  }
  {
    SCOPED_TRACE("250 is stored as 100 and read back by the next window");
    GradientWindow gw;
    enter(gw, "250");
    EXPECT_EQ(gw.g->markSize, 100u);
    EXPECT_EQ(stored(), 100);
    // Created while the first window is still open, so the size must already be in the registry
    // when the dialog closes, not only when the window goes.
    GradientWindow next;
    EXPECT_EQ(next.g->markSize, 100u);
  }
  {
    SCOPED_TRACE("text that is no number is refused with \"Invalid input\"");
    GradientWindow gw;
    // Digits followed by letters: the text is refused as a whole, not read as 12. The window began
    // with the 100 stored by the case before and keeps it.
    enter(gw, "12px");
    EXPECT_TRUE(logHas("message box \"(null)\" (0x0): \"Invalid input\""));
    EXPECT_EQ(gw.g->markSize, 100u);
    EXPECT_EQ(stored(), 100);
  }
  {
    SCOPED_TRACE("an unreadable value gives 6");
    std::string why;
    // A text value where a number is expected. The length 2 keeps the closing zero byte in the
    // data. The 9 in it must not be taken as a size.
    machine.setValue(TUtils::RegistryHive::LocalMachine, key, MultiPoint::registryValue,
                     {TUtils::REGISTRY_STRING, std::string("9\0", 2)}, why);
    GradientWindow gw;
    EXPECT_EQ(gw.g->markSize, 6u);
  }
  {
    SCOPED_TRACE("a refused write keeps the new size for the open window and says so once");
    std::vector<std::string> lines;
    // The sink is a lambda without captures, so it can reach the local vector only through a
    // static pointer.
    static std::vector<std::string>* sink = nullptr;
    sink = &lines;
    hostSetDebugOutputSink([](const char* text) { sink->push_back(text); });
    GradientWindow gw;
    // Without write permission on the folder the value cannot be stored. The permission is given
    // back right after the dialog, before any check, so the folder can be cleaned up even if a
    // check fails.
    chmod(registry.folder.path.c_str(), 0555);
    enter(gw, "9");
    chmod(registry.folder.path.c_str(), 0755);
    // Taken out before lines goes out of scope, since the static pointer would then refer to a
    // destroyed vector.
    hostSetDebugOutputSink(nullptr);
    EXPECT_EQ(gw.g->markSize, 9u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("mark size 9 holds for this window"), std::string::npos) << lines[0];
    EXPECT_EQ(stored(), -1);  // still the text value of the case before
  }
}

TEST_F(GradientWindowTest, WheelZoomAroundTheCursorAndAltZoom) {
  struct Case {
    const char* label;
    int x, y, delta;
    unsigned keys;
    float width;  // of the range after the step; 1 when nothing happened
  };
  // One step up multiplies the width by 8/9 and one step down by 9/8, so a step each way returns
  // to the width it began with. The points at 300 and at row -3 lie outside the 256 x 32 control
  // and must leave the width at 1.
  const Case cases[] = {
      {"a step up at the middle keeps the middle and shrinks the range", 128, 16, WHEEL_DELTA, 0, 0.8888889f},
      {"a step down widens it", 128, 16, -WHEEL_DELTA, 0, 1.125f},
      {"at a quarter the quarter stays", 64, 10, WHEEL_DELTA, 0, 0.8888889f},
      {"a step beyond the right edge does nothing", 300, 16, WHEEL_DELTA, 0, 1},
      {"a step above the top does nothing", 128, -3, WHEEL_DELTA, 0, 1},
      {"with Ctrl the keys scale with the range", 128, 16, WHEEL_DELTA, MK_CONTROL, 0.8888889f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GradientWindow gw;
    gw.keys(fourKeys);
    const float at = float(c.x) / W;  // the position under the cursor before
    play(gw.control, {{WM_MOUSEWHEEL, c.x, c.y, c.keys, false, c.delta}});
    EXPECT_FLOAT_EQ(gw.g->rangeWidth, c.width);
    // The position under the cursor must stay there. At column 64 that is 0.25: the width becomes
    // 0.8889 and the start 0.25 - 0.25 * 0.8889 = 0.0278, which puts 0.25 back at a quarter of the
    // range.
    if (c.width != 1) EXPECT_NEAR(gw.g->rangeStart + at * gw.g->rangeWidth, at, 1e-6);
    if (c.keys & MK_CONTROL) {
      // With Ctrl a key keeps its place within the range: key 2 was at half of it and has to be
      // there again.
      EXPECT_NEAR(gw.key(2), gw.g->rangeStart + 0.5f * gw.g->rangeWidth, 1e-6);
      // The range change stands between a begin and an end, so a parent can treat it as one step.
      // Its value 4 is no count of keys: the hostprobe script below expects 4 with three keys as
      // well.
      EXPECT_EQ(NotifyParent::notes(),
                (Notes{{MultiPoint::nBeginTransform, 0}, {MultiPoint::nRangeChanged, 4}, {MultiPoint::nEndTransform, 0}}));
    } else {
      EXPECT_EQ(gw.key(2), 0.5f);
    }
  }
  {
    SCOPED_TRACE("Alt with the left button zooms in at every timer tick, the right button out, until released");
    GradientWindow gw;
    gw.keys(fourKeys);
    // The fifth value of a mouse entry holds Alt down for that message, which turns the press into
    // a zoom instead of a selection.
    play(gw.control, {{WM_LBUTTONDOWN, 128, 16, 0, true}});
    EXPECT_TRUE(gw.g->mpFlags & MultiPoint::altZoom);
    EXPECT_TRUE(hostTimerRunning(gw.control, MultiPoint::zoomTimer));
    EXPECT_EQ(GetCapture(), gw.control);
    // The ticks come outside the script, so Alt has to be held for them here; the end of this
    // block shows that the zoom stops once Alt is found up.
    hostSetKeyDown(VK_MENU, true);
    hostFireTimers();
    hostFireTimers();
    // Two ticks, each by 8/9: the width goes from 1 to about 0.790.
    EXPECT_NEAR(gw.g->rangeWidth, 0.8888889 * 0.8888889, 1e-6);
    EXPECT_EQ(gw.selection(), std::vector<int>(4, 0));  // the press selected nothing
    play(gw.control, {{WM_LBUTTONUP, 128, 16, 0, true}});
    EXPECT_FALSE(gw.g->mpFlags & MultiPoint::altZoom);
    EXPECT_FALSE(hostTimerRunning(gw.control, MultiPoint::zoomTimer));
    EXPECT_EQ(GetCapture(), nullptr);
    const float w = gw.g->rangeWidth;
    // The same gesture with the right button widens the range by 1.125 a tick. Alt also keeps the
    // press from opening the menu.
    play(gw.control, {{WM_RBUTTONDOWN, 128, 16, 0, true}});
    EXPECT_TRUE(hostUiRecorder().log.empty());  // no menu
    hostSetKeyDown(VK_MENU, true);
    hostFireTimers();
    EXPECT_NEAR(gw.g->rangeWidth, w * 1.125, 1e-6);
    // Alt let go: the next message ends it.
    hostSetKeyDown(VK_MENU, false);
    // The button is let go without a WM_RBUTTONUP, so the control can learn of it only from the
    // state of the keys.
    hostSetKeyDown(VK_RBUTTON, false);
    play(gw.control, {{WM_MOUSEMOVE, 130, 16}});
    EXPECT_FALSE(gw.g->mpFlags & MultiPoint::altZoom);
    EXPECT_FALSE(hostTimerRunning(gw.control, MultiPoint::zoomTimer));
  }
}

TEST_F(GradientWindowTest, DraggingKeysAndPanning) {
  {
    SCOPED_TRACE("a key dragged toward an unselected neighbour stops at 0.99999 of the gap");
    GradientWindow gw;
    gw.keys(fourKeys);
    play(gw.control, {{WM_LBUTTONDOWN, 64, 31}, {WM_MOUSEMOVE, 200, 31}, {WM_LBUTTONUP, 200, 31}});
    // Column 200 would be 0.78, beyond key 2 at 0.5. The key stops at 0.25 + 0.25 * 0.99999 =
    // 0.4999975, just short of its neighbour, so the keys stay in strict order and no two meet.
    EXPECT_FLOAT_EQ(gw.key(1), 0.25f + (0.5f - 0.25f) * 0.99999f);
    EXPECT_LT(gw.key(1), gw.key(2));
    // Begin and end of the edit enclose the moves, with one nMoved for the single mouse move of
    // the script.
    EXPECT_EQ(NotifyParent::notes(), (Notes{{MultiPoint::nCurrent, 1},
                                            {MultiPoint::nBeginEdit, 1},
                                            {MultiPoint::nMoved, 1},
                                            {MultiPoint::nEndEdit, 1}}));
    EXPECT_EQ(hostCurrentCursor(), 32644);
  }
  {
    SCOPED_TRACE("and leftwards alike");
    GradientWindow gw;
    gw.keys(fourKeys);
    play(gw.control, {{WM_LBUTTONDOWN, 128, 31}, {WM_MOUSEMOVE, 10, 31}, {WM_LBUTTONUP, 10, 31}});
    // The same rule with a negative gap: 0.5 - 0.25 * 0.99999 = 0.2500025, still above key 1.
    EXPECT_FLOAT_EQ(gw.key(2), 0.5f + (0.25f - 0.5f) * 0.99999f);
  }
  {
    SCOPED_TRACE("selected neighbours move together, by the drag offset from where the key was taken");
    GradientWindow gw;
    gw.keys(fourKeys);
    play(gw.control, {{WM_LBUTTONDOWN, 64, 31},
                      {WM_LBUTTONUP, 64, 31},
                      {WM_LBUTTONDOWN, 128, 31, MK_CONTROL},
                      {WM_LBUTTONUP, 128, 31, MK_CONTROL}});
    // Drops the notes of the two selecting clicks, so the check below sees the drag alone.
    NotifyParent::notes().clear();
    // The key at 128 is taken two columns to its right. It moves by the 20 columns of the drag,
    // which is 0.078125, and does not jump to the cursor. Pressing on a key that is already
    // selected keeps the others selected, so key 1 goes along to 0.328125.
    play(gw.control, {{WM_LBUTTONDOWN, 130, 31}, {WM_MOUSEMOVE, 150, 31}, {WM_LBUTTONUP, 150, 31}});
    const float delta = 20.0f / W;
    EXPECT_FLOAT_EQ(gw.key(1), 0.25f + delta);
    EXPECT_FLOAT_EQ(gw.key(2), 0.5f + delta);
    EXPECT_EQ(gw.key(3), 1.0f);
    // Each moved key is reported, key 1 before key 2, while begin and end name the key that was
    // taken. No nCurrent is sent, since key 2 was current already.
    EXPECT_EQ(NotifyParent::notes(), (Notes{{MultiPoint::nBeginEdit, 2},
                                            {MultiPoint::nMoved, 1},
                                            {MultiPoint::nMoved, 2},
                                            {MultiPoint::nEndEdit, 2}}));
  }
  {
    SCOPED_TRACE("the middle button pans the range; with Ctrl the keys go with it");
    for (unsigned keys : {0u, unsigned(MK_CONTROL)}) {
      GradientWindow gw;
      gw.keys(fourKeys);
      play(gw.control, {{WM_MBUTTONDOWN, 100, 16, keys}, {WM_MOUSEMOVE, 132, 16, keys}, {WM_MBUTTONUP, 132, 16, keys}});
      // The picture follows the mouse: 32 of 256 columns to the right are 0.125, so the start goes
      // down by that much and the width stays. With Ctrl the keys are lowered by the same 0.125.
      EXPECT_FLOAT_EQ(gw.g->rangeStart, -0.125f);
      EXPECT_FLOAT_EQ(gw.g->rangeWidth, 1.0f);
      EXPECT_FLOAT_EQ(gw.key(1), keys ? 0.125f : 0.25f);
      // By number here; the names are those in the Ctrl wheel check above: 9 is nBeginTransform, 6
      // nRangeChanged and 10 nEndTransform.
      const Notes expected = keys ? Notes{{9, 0}, {6, 4}, {10, 0}} : Notes{{9, 0}, {6, 0}};
      EXPECT_EQ(NotifyParent::notes(), expected);
      EXPECT_EQ(GetCapture(), nullptr);
    }
  }
}

TEST_F(GradientWindowTest, DeletingFittingAndAddingKeys) {
  {
    SCOPED_TRACE("Delete with 2 keys does nothing");
    GradientWindow gw;
    // A new gradient has two keys, the fewest allowed, so even a current key cannot be deleted.
    play(gw.control, {{WM_LBUTTONDOWN, 0, 31}, {WM_LBUTTONUP, 0, 31}});
    hostKeyEvent(gw.control, VK_DELETE);
    EXPECT_EQ(gw.g->count(), 2);
  }
  {
    SCOPED_TRACE("Delete takes the current key");
    GradientWindow gw;
    gw.keys(fourKeys);
    play(gw.control, {{WM_LBUTTONDOWN, 64, 31}, {WM_LBUTTONUP, 64, 31}});
    NotifyParent::notes().clear();
    hostKeyEvent(gw.control, VK_DELETE);
    ASSERT_EQ(gw.g->count(), 3);
    EXPECT_EQ(gw.key(1), 0.5f);
    // 1 and 2 enclose the deletion, 5 carries the index of the key removed, and 11 with -1 says
    // that no key is current any more.
    EXPECT_EQ(NotifyParent::notes(), (Notes{{1, 0}, {5, 1}, {2, 0}, {11, -1}}));
    EXPECT_EQ(gw.g->current, -1);
    hostKeyEvent(gw.control, VK_DELETE);  // none current now
    EXPECT_EQ(gw.g->count(), 3);
  }
  {
    SCOPED_TRACE("selected keys go from the highest down, never below two");
    GradientWindow gw;
    gw.keys(fourKeys);
    // A band over all four keys, then one of them current.
    play(gw.control, {{WM_LBUTTONDOWN, 0, 0}, {WM_MOUSEMOVE, 255, 31}, {WM_LBUTTONUP, 255, 31}});
    // Key 1 is selected already, so this click makes it current without dropping the rest of the
    // selection; Delete does nothing without a current key.
    play(gw.control, {{WM_LBUTTONDOWN, 64, 31}, {WM_LBUTTONUP, 64, 31}});
    NotifyParent::notes().clear();
    hostKeyEvent(gw.control, VK_DELETE);
    EXPECT_EQ(gw.g->count(), 2);
    // Going from the highest index down keeps the indices of the keys still to be removed valid.
    // After keys 2 and 1 are gone two keys remain, so key 0 stays although it is selected.
    EXPECT_EQ(NotifyParent::notes(), (Notes{{1, 0}, {5, 2}, {5, 1}, {2, 0}, {11, -1}}));
    EXPECT_EQ(gw.key(0), 0.0f);
    EXPECT_EQ(gw.key(1), 1.0f);
    EXPECT_EQ(gw.selection(), std::vector<int>(2, 0));
  }
  {
    SCOPED_TRACE("fit with all keys at p gives p to p + 1 + p / 1000");
    GradientWindow gw;
    // Keys that all coincide would give a range of width 0, which no column could be computed
    // from. The end is moved out instead: 0.3 + 1 + 0.0003 = 1.3003.
    gw.keys({0.3f, 0.3f, 0.3f});
    SendMessageA(gw.control, WM_COMMAND, MultiPoint::cmdFit, 0);
    EXPECT_FLOAT_EQ(gw.g->rangeStart, 0.3f);
    EXPECT_FLOAT_EQ(gw.g->rangeStart + gw.g->rangeWidth, 0.3f + 1 + 0.3f / 1000);
    gw.keys(fourKeys);
    gw.keys({-0.5f, 2.0f});
    SendMessageA(gw.control, WM_COMMAND, MultiPoint::cmdFit, 0);
    EXPECT_FLOAT_EQ(gw.g->rangeStart, -0.5f);
    EXPECT_FLOAT_EQ(gw.g->rangeWidth, 2.5f);
    // Only the second fit is reported here, so setting the keys has to leave the list of notes
    // empty.
    EXPECT_EQ(NotifyParent::notes(), (Notes{{6, 0}}));
  }
  {
    SCOPED_TRACE("a double click on empty space adds a key after the one at or before it");
    GradientWindow gw;
    gw.keys(fourKeys);
    hostUiRecorder().colourAnswers.push_back({false, RGB(255, 0, 51)});
    // Read before the click: it is the colour the dialog has to open with, and the new key changes
    // the curve.
    const Color there = gw.g->getColor(0.625f);
    play(gw.control, {{WM_LBUTTONDBLCLK, 160, 5}, {WM_LBUTTONUP, 160, 5}});
    ASSERT_EQ(gw.g->count(), 5);
    float p;
    Color c;
    gw.g->getKey(3, p, &c);
    EXPECT_FLOAT_EQ(p, 0.625f);
    EXPECT_EQ(c.toRGB(), RGB(255, 0, 51));
    EXPECT_EQ(gw.key(4), 1.0f);
    // The new key becomes current first (11) and is reported as added (4) after that.
    EXPECT_EQ(NotifyParent::notes(), (Notes{{11, 3}, {4, 3}}));
    // The dialog opened on the gradient's colour there, its first custom colour the same.
    char line[96];
    // The dialog works with bytes, so each channel is rounded to 0..255. Red is the low byte,
    // which is why the picked RGB(255, 0, 51) appears in the line as 0x3300ff.
    const unsigned ref = unsigned(RGB(unsigned(std::lround(there.r * 255)), unsigned(std::lround(there.g * 255)),
                                      unsigned(std::lround(there.b * 255))));
    std::snprintf(line, sizeof line, "colour dialog initial 0x%06x options 0x1 custom[0] 0x%06x -> 0x3300ff", ref, ref);
    EXPECT_TRUE(logHas(line)) << line;
  }
  {
    SCOPED_TRACE("before the first key it goes first; cancelled, nothing changes");
    GradientWindow gw;
    gw.keys({0.25f, 1.0f});
    hostUiRecorder().colourAnswers.push_back({false, RGB(1, 2, 3)});
    play(gw.control, {{WM_LBUTTONDBLCLK, 30, 5}, {WM_LBUTTONUP, 30, 5}});
    EXPECT_EQ(gw.g->count(), 3);
    // Column 30 is about 0.117, below the first key at 0.25, so the key goes in at index 0.
    EXPECT_FLOAT_EQ(gw.key(0), 30.0f / W);
    // The one queued answer has been used, so this dialog counts as cancelled and the key count
    // stays at 3.
    play(gw.control, {{WM_LBUTTONDBLCLK, 200, 5}, {WM_LBUTTONUP, 200, 5}});
    EXPECT_EQ(gw.g->count(), 3);
    // A double click outside the client area is another window's.
    hostUiRecorder().colourAnswers.push_back({false, RGB(1, 2, 3)});
    play(gw.control, {{WM_LBUTTONDBLCLK, 300, 5}, {WM_LBUTTONUP, 300, 5}, {WM_LBUTTONDBLCLK, 20, -4}});
    EXPECT_EQ(gw.g->count(), 3);
  }
  {
    SCOPED_TRACE("a double click on a key with the parent picking (style bit 1) sets its colour");
    GradientWindow gw(W, H, GradientControl::parentPicksColour);
    gw.keys(fourKeys);
    // These are shared by all windows of the tests; picks is therefore set back right after the
    // click, before any check can end the test.
    NotifyParent::picks() = true, NotifyParent::picked() = RGB(0, 128, 255);
    play(gw.control, {{WM_LBUTTONDBLCLK, 128, 31}, {WM_LBUTTONUP, 128, 31}});
    NotifyParent::picks() = false;
    Color c;
    float p;
    gw.g->getKey(2, p, &c);
    EXPECT_EQ(c.toRGB(), RGB(0, 128, 255));
    EXPECT_TRUE(hostUiRecorder().log.empty());  // no colour dialog
    const Notes& n = NotifyParent::notes();
    ASSERT_FALSE(n.empty());
    // The last note tells that key 2 has a new colour, so the parent learns of the change even
    // though it chose the colour itself.
    EXPECT_EQ(n.back(), (std::pair<int, int64_t>{8, 2}));
  }
}

TEST_F(GradientWindowTest, NumericEditOfTheCurrentKey) {
  struct Case {
    const char* label;
    const char* typed;
    float position;
    Color colour;
  };
  // Key 1 of the four starts at 0.25 as grey 1/3, and an ignored input has to leave exactly that.
  // A typed position is limited to its neighbours themselves: 0.9 becomes 0.5, the place of key 2,
  // while a drag stops just short of it.
  const Case cases[] = {
      {"four numbers set the key, colours held in 0..1", "x=0.3 R=2 G=0.5 B=-1", 0.3f, Color(1, 0.5f, 0)},
      {"the position stays between its neighbours", "x=0.9 R=0 G=0 B=0", 0.5f, Color(0, 0, 0)},
      {"fewer than four numbers are ignored", "x=0.3 R=1 G=1", 0.25f, Color(1.0f / 3, 1.0f / 3, 1.0f / 3)},
      {"a number that is not finite is ignored", "x=nan R=1 G=1 B=1", 0.25f, Color(1.0f / 3, 1.0f / 3, 1.0f / 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GradientWindow gw;
    gw.keys(fourKeys);
    // The edit works on the current key, so key 1 is clicked first.
    play(gw.control, {{WM_LBUTTONDOWN, 64, 31}, {WM_LBUTTONUP, 64, 31}});
    // Queued before the command is sent, because SendMessage returns only after the dialog has
    // closed.
    hostQueueUserInput(HostUserInputKind::text, 0, c.typed);
    hostQueueUserInput(HostUserInputKind::press, IDOK);
    SendMessageA(gw.control, WM_COMMAND, MultiPoint::cmdEdit, 0);
    float p;
    Color k;
    gw.g->getKey(1, p, &k);
    EXPECT_FLOAT_EQ(p, c.position);
    EXPECT_NEAR(k.r, c.colour.r, 1e-6);
    EXPECT_NEAR(k.g, c.colour.g, 1e-6);
    EXPECT_NEAR(k.b, c.colour.b, 1e-6);
  }
}

TEST_F(GradientWindowTest, SaveAndLoadThroughTheMenu) {
  GradientWindow gw;
  gw.keys({0.0f, 0.2f, 0.7f});
  // A range other than the default 0 to 1, so that loading it back can be told from a control that
  // was merely reset.
  gw.g->rangeStart = -0.5f, gw.g->rangeWidth = 2;
  const std::string file = registry.folder.file("g.grd");
  // Queues the menu choice and then right-clicks near the top, above the marks.
  auto menu = [&](int command) {
    hostUiRecorder().menuAnswers.push_back({command});
    play(gw.control, {{WM_RBUTTONDOWN, 250, 2}, {WM_RBUTTONUP, 250, 2}});
  };
  hostUiRecorder().saveAnswers.push_back({false, file});
  menu(MultiPoint::cmdSave);
  EXPECT_TRUE(logHas("save dialog filter \"*.grd|*.grd\" extension \"grd\""));
  // 8 bytes before the keys, 16 for each key and 12 after them: 68 bytes for three keys.
  EXPECT_EQ(std::filesystem::file_size(file), 20u + 16 * 3);
  // Puts back two keys and width 1, so the checks after loading cannot be met by what was there
  // before.
  menu(MultiPoint::cmdClear);
  EXPECT_EQ(gw.g->count(), 2);
  EXPECT_EQ(gw.g->rangeWidth, 1.0f);
  NotifyParent::notes().clear();
  hostUiRecorder().openAnswers.push_back({false, file});
  menu(MultiPoint::cmdLoad);
  ASSERT_EQ(gw.g->count(), 3);
  EXPECT_EQ(gw.key(1), 0.2f);
  EXPECT_EQ(gw.key(2), 0.7f);
  EXPECT_EQ(gw.g->rangeStart, -0.5f);
  EXPECT_EQ(gw.g->rangeWidth, 2.0f);
  EXPECT_TRUE(logHas("open dialog \"\" filters | \"*.grd\" \"*.grd\""));
  const Notes& n = NotifyParent::notes();
  ASSERT_GE(n.size(), 2u);
  // The new keys are announced before the range, so a parent that handles the last note finds both
  // in place.
  EXPECT_EQ(n[n.size() - 2], (std::pair<int, int64_t>{7, 1}));
  EXPECT_EQ(n.back(), (std::pair<int, int64_t>{6, 0}));
  {
    SCOPED_TRACE("a cancelled open dialog keeps the selection, a chosen file resets it");
    // With the range -0.5 to 1.5 the key is near column 90, (0.2 + 0.5) / 2 * 256, and not at 0.2
    // * 256, so the control is asked for it.
    const int at = gw.g->columnOf(0.2f);  // key 1
    play(gw.control, {{WM_LBUTTONDOWN, at, 31}, {WM_LBUTTONUP, at, 31}});
    ASSERT_EQ(gw.selection(), (std::vector<int>{0, 1, 0}));
    // No file is queued, so the dialog counts as cancelled.
    menu(MultiPoint::cmdLoad);
    EXPECT_EQ(gw.selection(), (std::vector<int>{0, 1, 0}));
    // The file holds the very keys already shown, and still the selection is dropped: it is the
    // loading that resets it, not a difference in the keys.
    hostUiRecorder().openAnswers.push_back({false, file});
    menu(MultiPoint::cmdLoad);
    EXPECT_EQ(gw.selection(), (std::vector<int>{0, 0, 0}));
  }
  {
    SCOPED_TRACE("a file that is no gradient: \"Invalid file\", nothing changes");
    const std::string bad = registry.folder.write("bad.grd", std::string(40, 'x'));
    hostUiRecorder().openAnswers.push_back({false, bad});
    menu(MultiPoint::cmdLoad);
    EXPECT_TRUE(logHas("\"Invalid file\""));
    EXPECT_EQ(gw.g->count(), 3);
  }
}

// The picture: the map's frame gradient over a 256 x 32 control.
TEST_F(GradientWindowTest, ThePictureColumnByColumn) {
  GradientWindow gw(W, H);
  gw.g->loadKeys({{0.0f, Color(1, 1, 1)}, {0.85f, Color(1, 1, 1)}, {1.0f, Color(0, 0, 0)}});
  // Replaces the keys just loaded; the picture checked below is that of these four.
  gw.g->loadKeys({{0.0f, Color(1, 1, 1)}, {0.6f, Color(0.9f, 0.5f, 0.2f)}, {0.85f, Color(0.4f, 0.8f, 1)},
                  {1.0f, Color(0, 0, 0)}});
  // Half a key width of the range on either side, so the marks stand inside.
  gw.g->rangeStart = -0.125f, gw.g->rangeWidth = 1.25f;
  // With nothing selected every mark is filled with the plain grey checked below.
  gw.g->resetSelection();
  gw.g->Invalidate();
  UpdateWindow(gw.control);
  int sw = 0, sh = 0;
  // Kept as a copy, since the disabled control at the end is compared with it after repainting.
  const std::vector<uint32_t> screen = hostWindowSurface(gw.control, sw, sh);
  ASSERT_EQ(sw, W);
  ASSERT_EQ(sh, H);
  auto channel = [](uint32_t v, int c) { return int((v >> (8 * c)) & 0xFF); };
  // Made signed, because it is subtracted from below to get rows and columns.
  const int n = int(gw.g->markSize);
  {
    SCOPED_TRACE("above the marks every column is getColor at its position");
    for (int x = 0; x < W; x++) {
      // Column to position, as the control paints it: column 128 stands for 0.5 * 1.25 - 0.125 =
      // 0.5.
      const Color c = gw.g->getColor(float(x) * 1.25f / W - 0.125f);
      const float want[3] = {c.r, c.g, c.b};
      // Samples rows 0, 7, 14 and 21, which stay above the marks in the last 6 rows.
      for (int y = 0; y < H - n; y += 7)
        for (int ch = 0; ch < 3; ch++)
          ASSERT_NEAR(channel(screen[size_t(y * W + x)], ch), std::lround(want[ch] * 255), 1) << x << "," << y;
    }
  }
  {
    SCOPED_TRACE("each key's mark is a triangle of the mark size on the bottom edge");
    for (int i = 0; i < gw.g->count(); i++) {
      const int kx = gw.g->columnOf(gw.key(i));
      for (int j = 0; j < n; j++) {
        // j counts rows up from the bottom edge. The mark reaches 6 columns to either side in the
        // lowest row and one less in each row above, down to 1. Its left edge is white, its right
        // edge black, and the columns between are grey.
        const int y = H - 1 - j, half = n - j;
        EXPECT_EQ(screen[size_t(y * W + kx - half)], 0xFFFFFFu) << i << " row " << j;
        EXPECT_EQ(screen[size_t(y * W + kx + half)], 0u) << i << " row " << j;
        for (int x = kx - half + 1; x < kx + half; x++) EXPECT_EQ(screen[size_t(y * W + x)], 0xA0A0A0u) << i;
      }
      // Beyond the triangle the gradient shows.
      EXPECT_NE(screen[size_t((H - n - 1) * W + kx)], 0xA0A0A0u);
    }
  }
  {
    SCOPED_TRACE("a selected key's mark is filled magenta");
    play(gw.control, {{WM_LBUTTONDOWN, gw.g->columnOf(0.6f), 31}, {WM_LBUTTONUP, gw.g->columnOf(0.6f), 31}});
    // There is no Invalidate before it: the click itself has to mark the window for repainting, or
    // the old mark would still be there.
    UpdateWindow(gw.control);
    const std::vector<uint32_t>& now = hostWindowSurface(gw.control, sw, sh);
    EXPECT_EQ(now[size_t((H - 1) * W + gw.g->columnOf(0.6f))], 0xFF00FFu);
    EXPECT_EQ(now[size_t((H - 1) * W + gw.g->columnOf(0.85f))], 0xA0A0A0u);
  }
  {
    SCOPED_TRACE("a disabled control is striped: even columns black");
    EnableWindow(gw.control, FALSE);
    gw.g->Invalidate();
    UpdateWindow(gw.control);
    const std::vector<uint32_t>& now = hostWindowSurface(gw.control, sw, sh);
    for (int x = 0; x < W; x++) {
      // Row 3 is clear of the marks, so an odd column has to match the first picture exactly and
      // only the even ones turn black.
      const uint32_t v = now[size_t(3 * W + x)];
      if (x % 2 == 0) EXPECT_EQ(v, 0u) << x;
      else EXPECT_EQ(v, screen[size_t(3 * W + x)]) << x;
    }
  }
}

}  // namespace

namespace {

// hostprobe -dialog on the test library's rollout of two gradient controls
// (1200: 256 x 32, colours from the colour dialog; 1201: 128 x 16, from the
// parent), the soft box library's window class made by name.
std::string probe(const std::string& script, const std::string& extra, int& status) {
  // The folder of the test library is set by the build. The result is the text hostprobe printed,
  // and status receives its exit code.
  return hostprobe(std::string("-plugindir ") + TESK_GRADIENT_DIALOG_DIR + " TestGradientDialog -dialog -script " + script +
                       " " + extra,
                   status);
}

TEST_F(GradientWindowTest, ScriptedThroughHostprobe) {
  // Starts as a value that is neither success nor the expected failure, so a call that leaves it
  // unset is noticed.
  int status = -1;
  {
    SCOPED_TRACE("-snap writes the painted control: the gradient's colours, the marks (of the size 6 the registry lacks) on the bottom edge");
    // A script with only a comment sends no input, so the snapshot shows the control as first
    // painted.
    const std::string script = registry.folder.write("none.txt", "# nothing\n");
    const std::string exr = registry.folder.file("snap.exr");
    const std::string out = probe(script, "-snap 1200 " + exr, status);
    ASSERT_EQ(status, 0) << out;
    const TUtils::Image image = TUtils::readImage(exr);
    ASSERT_EQ(image.width, W);
    ASSERT_EQ(image.height, H);
    // A new gradient runs from black to white in all channels alike, so comparing red is enough.
    GradientControl plain;
    for (int x = 0; x < W; x++) {
      const float want = plain.getColor(float(x) / W).r;
      EXPECT_NEAR(image.pixel(x, 0)[0], std::lround(want * 255) / 255.0f, 1.5f / 255) << x;
    }
    EXPECT_NEAR(image.pixel(0, H - 1)[1], 160 / 255.0f, 1e-6);  // key 0 at column 0: inside its triangle
    EXPECT_EQ(image.pixel(6, H - 1)[1], 0.0f);                  // its rightmost: black
    // Key 1 stands at column 256, so its mark begins at 256 - 6 = 250, the white edge, and column
    // 252 is inside it.
    EXPECT_NEAR(image.pixel(250, H - 1)[1], 1.0f, 1e-6);        // key 1's leftmost: white
    EXPECT_NEAR(image.pixel(252, H - 1)[1], 160 / 255.0f, 1e-6);  // inside: the shadow colour
  }
  {
    SCOPED_TRACE("pointer, key, input and colour lines, with what each recorded");
    // pick answers the first double click, which adds key 1 at 0.5 on control 1200. That key is
    // dragged, scaled by the wheel and deleted, which leaves two keys again. input and menu only
    // queue answers, so they have to stand before the rpress that opens the menu and then the size
    // dialog.
    const std::string script = registry.folder.write("s.txt",
                                                     "pick 255,0,0\n"
                                                     "dblclick 1200 128,4\n"
                                                     "down 1200 128,31\n"
                                                     "move 1200 160,31\n"
                                                     "up 1200 160,31\n"
                                                     "wheel 1200 128,16 -1 ctrl\n"
                                                     "key 1200 delete\n"
                                                     "dblclick 1201 64,3\n"
                                                     "input 250\n"
                                                     "menu 61447\n"
                                                     "rpress 1200\n");
    const std::string out = probe(script, "", status);
    EXPECT_EQ(status, 0) << out;
    // Each piece is searched for on its own, so their order in the output is not checked. The
    // colour 0x808080 is the middle of black to white: 0.5 * 255 = 127.5, rounded to 128.
    for (const char* line : {"  1200 GradientControl kind 1 at 4,4 256x32 style 0x50800000 \"\"\n",
                             "> dblclick 1200 128,4\n  recorded: colour dialog initial 0x808080 options 0x1 custom[0] "
                             "0x808080 -> 0x0000ff\n  recorded: notify 1200 code 11 value 1\n  recorded: notify 1200 code "
                             "4 value 1\n",
                             "> move 1200 160,31\n  recorded: notify 1200 code 3 value 1\n",
                             "> up 1200 160,31\n  recorded: notify 1200 code 2 value 1\n",
                             "> wheel 1200 128,16 -1 ctrl\n  recorded: notify 1200 code 9 value 0\n  recorded: notify 1200 "
                             "code 6 value 4\n  recorded: notify 1200 code 10 value 0\n",
                             "> key 1200 delete\n  recorded: notify 1200 code 1 value 0\n  recorded: notify 1200 code 5 "
                             "value 1\n  recorded: notify 1200 code 2 value 0\n  recorded: notify 1200 code 11 value -1\n",
                             "> dblclick 1201 64,3\n  recorded: notify 1201 code 101 value 0\n  recorded: notify 1201 code "
                             "11 value 1\n  recorded: notify 1201 code 4 value 1\n",
                             "61447 \"Mark size\" -> 61447\n"})
      EXPECT_NE(out.find(line), std::string::npos) << line << "\nin\n" << out;
    TUtils::MachineRegistry machine(registry.folder.path.string());
    std::string message;
    const auto v = machine.getValue(TUtils::RegistryHive::LocalMachine, MultiPoint::registryKey(GradientControl::className),
                                    MultiPoint::registryValue, message);
    ASSERT_TRUE(v.has_value()) << out;
    // The 250 that was entered is stored as 100, which is 0x64 with the low byte first. The length
    // is given because the zero bytes would otherwise end the text after one character.
    EXPECT_EQ(v->data, std::string("\x64\0\0\0", 4));
  }
  {
    SCOPED_TRACE("a line naming a point outside the control stops with the script and its line");
    const std::string script = registry.folder.write("bad.txt", "move 1200 10,10\ndown 1200 300,5\nup 1200 1,1\n");
    const std::string out = probe(script, "", status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("hostprobe: " + script + ":2: point 300,5 lies outside control 1200 (256x32)"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("> up"), std::string::npos);
    // The point lies inside the control, so only the unknown modifier can be refused.
    const std::string mods = registry.folder.write("mods.txt", "down 1200 1,1 hyper\n");
    EXPECT_NE(probe(mods, "", status).find(":1: \"hyper\" is no modifier"), std::string::npos);
    EXPECT_EQ(status, 1);
  }
}

}  // namespace
