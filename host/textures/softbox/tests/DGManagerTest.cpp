// The editor manager in process, on a parent window of the test's own with
// three gradient controls over a block of two table pairs: a linked
// control follows the range of the one it is linked to and a Ctrl wheel
// step writes both controls' keys in one step; an unbound control is
// disabled and its notifications change nothing.
#include "host/textures/softbox/DGManager.h"
#include "host/textures/softbox/tests/WindowTestSupport.h"
#include "platform/host/sdk/HostGdi.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ParamBlockDesc2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace dgmanagertest {

using namespace softboxtest;

// Feeds the manager the messages a dialog would send and reads the outcome from the parameter
// block, the controls and the undo steps. The manager and its map are globals shared by the tests,
// because the parent's window procedure has to reach them. SetUp fills a fresh block, creates the
// parent and its controls, sends WM_INITDIALOG and makes the first update, in that order. Later
// notifications of the controls reach the manager through the parent. TearDown destroys the
// windows first and then the block the map points at by then.
enum { aPos, aCol, bPos, bCol };
// SetUp writes only entry 1 of each table. The last test expects position 0 and black for entry 0,
// so the tests count on new entries starting at zero.
ParamBlockDesc2 tables(0, "tables", 0, nullptr, 0,
  aPos, "aPos", TYPE_FLOAT_TAB, 2, P_ANIMATABLE, 0, p_end,
  aCol, "aCol", TYPE_POINT3_TAB, 2, P_ANIMATABLE, 0, p_end,
  bPos, "bPos", TYPE_FLOAT_TAB, 2, P_ANIMATABLE, 0, p_end,
  bCol, "bCol", TYPE_POINT3_TAB, 2, P_ANIMATABLE, 0, p_end,
  p_end);

// Consecutive, since SetUp derives each control's place from id - first: the tops are 4, 34 and
// 64.
constexpr int first = 7, linked = 8, unbound = 9;

// Binds two of the three controls and leaves the third out, which is what makes it the unbound
// control of the tests.
class Manager : public DGManager {
public:
  Manager() : DGManager(Storage::staticObject) {}
  void BindControls(IParamMap2*) override {
    Bind(first, aPos, -1);
    Bind(linked, bPos, -1);
    Link(first, linked);
  }
};

// The map the manager is handed: its block and nothing else.
class BlockMap final : public IParamMap2 {
public:
  // Not owned by the map: the fixture creates and deletes the block, and a test that swaps it has
  // to put the old one back.
  IParamBlock2* block = nullptr;
  IParamBlock2* GetParamBlock() override { return block; }
  BOOL SetParamBlock(IParamBlock2* pb) override { return block = pb, TRUE; }
  MapID GetMapID() override { return 0; }
  HWND GetHWnd() override { return nullptr; }
  void SetUserDlgProc(ParamMap2UserDlgProc*) override {}
  ParamMap2UserDlgProc* GetUserDlgProc() override { return nullptr; }
  void Invalidate() override {}
  void Invalidate(ParamID, int) override {}
  void UpdateUI(TimeValue) override {}
  void Enable(ParamID, BOOL, int) override {}
  void SetText(ParamID, const MCHAR*, int) override {}
  // Reads as (element = -1), -1: the out parameter and the result both become -1.
  ParamID BoundParam(int, int& element) override { return element = -1, -1; }
};

Manager manager;
BlockMap map;

LRESULT parentProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) return manager.DlgProc(0, &map, w, msg, wParam, lParam);
  return DefWindowProcA(w, msg, wParam, lParam);
}

class DGManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    registerGradientClass();
    theHold.Reset();
    map.block = CreateParameterBlock2(&tables, nullptr);
    for (ParamID p : {aPos, bPos}) map.block->SetValue(p, 0, 1.0f, 1);
    for (ParamID c : {aCol, bCol}) map.block->SetValue(c, 0, Point3(1, 1, 1), 1);
    parent = CreateWindowExA(0, "Static", "rollout", WS_VISIBLE, 0, 0, 300, 120, nullptr, 0, nullptr, nullptr);
    // Set before the children exist, so any notification they send already reaches the manager.
    parent->proc = parentProc;
    for (int id : {first, linked, unbound})
      CreateWindowExA(0, GradientControl::className, "", WS_CHILD | WS_VISIBLE, 4, 4 + 30 * (id - first), 200, 20,
                      parent, id, nullptr, nullptr);
    // The controls must exist by now: the manager is expected to have a row even for the one
    // BindControls does not name.
    manager.DlgProc(0, &map, parent, WM_INITDIALOG, 0, 0);
    Interval valid = FOREVER;
    manager.Update(0, valid, &map);
  }
  void TearDown() override {
    DestroyWindow(parent);
    map.block->DeleteMe();
    theHold.Reset();
  }
  GradientControl* control(int id) { return static_cast<GradientControl*>(CIWnd::Find(GetDlgItem(parent, id))); }
  HWND parent = nullptr;
};

TEST_F(DGManagerTest, TheRowsTheirBindingsAndTheUnboundControl) {
  ASSERT_EQ(manager.rows().size(), 3u);
  EXPECT_EQ(manager.rows()[0].positionTable, aPos);
  EXPECT_EQ(manager.rows()[0].links[0], linked);
  EXPECT_EQ(manager.rows()[0].links[1], 0);
  EXPECT_EQ(manager.rows()[2].positionTable, -1);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(parent, first)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(parent, unbound))) << "an unbound control is shown disabled";
  EXPECT_EQ(manager.managerFlags() & DGManager::initial, 0u) << "the first update ends the initial state";
  // A notification of the unbound control, or of an id without a row, changes nothing.
  for (int id : {unbound, 99}) {
    SCOPED_TRACE(id);
    // Both records come from the unbound control's window; only the id differs, and 99 matches no
    // row.
    MultiPoint::NotifyRecord rec{{GetDlgItem(parent, unbound), uintptr_t(id), MultiPoint::nChanged}, 0};
    manager.DlgProc(0, &map, parent, WM_NOTIFY, WPARAM(id), LPARAM(&rec));
    EXPECT_TRUE(theHold.Steps().empty());
    EXPECT_EQ(map.block->Count(aPos), 2);
  }
}

TEST_F(DGManagerTest, ALinkedControlFollowsTheRangeAndATransformWritesBothInOneStep) {
  GradientControl* a = control(first);
  GradientControl* b = control(linked);
  ASSERT_TRUE(a && b);
  {
    SCOPED_TRACE("a plain wheel step: the range alone, copied to the linked control, no step");
    // x 100 is the middle of the 200 wide control. The range starts with width 1, so its width
    // afterwards is the zoom factor itself.
    play(a->hwnd(), {{WM_MOUSEWHEEL, 100, 10, 0, false, WHEEL_DELTA}});
    float as = 0, ae = 0, bs = 0, be = 0;
    a->GetRange(as, ae), b->GetRange(bs, be);
    EXPECT_NEAR(ae - as, GradientControl::zoomIn, 1e-6);
    EXPECT_FLOAT_EQ(bs, as);
    EXPECT_FLOAT_EQ(be, ae);
    EXPECT_TRUE(theHold.Steps().empty());
  }
  {
    SCOPED_TRACE("a Ctrl wheel step scales both controls' keys and writes both tables in one step");
    float s = 0, e = 0;
    a->GetRange(s, e);
    // Zooming out by 1.125 about 0.5 takes the last key from 1 to 0.5 + 0.5 * 1.125 = 1.0625, so a
    // key left in place is noticed.
    play(a->hwnd(), {{WM_MOUSEWHEEL, 100, 10, MK_CONTROL, false, -WHEEL_DELTA}});
    ASSERT_EQ(theHold.Steps().size(), 1u);
    EXPECT_EQ(theHold.Steps()[0].label, "Transform points");
    float a1 = 0, b1 = 0;
    a->getKey(1, a1), b->getKey(1, b1);
    EXPECT_NE(a1, 1.0f);
    EXPECT_FLOAT_EQ(b1, a1) << "the linked control's keys scaled with its range";
    EXPECT_FLOAT_EQ(map.block->GetFloat(aPos, 0, 1), a1);
    EXPECT_FLOAT_EQ(map.block->GetFloat(bPos, 0, 1), b1);
    // One undo brings back both tables, which proves that the two writes share the step.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_FLOAT_EQ(map.block->GetFloat(aPos, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(map.block->GetFloat(bPos, 0, 1), 1.0f);
  }
}

// The control's painted row 0 (the top) against the colours of these keys
// over the range the control shows.
void expectPainted(GradientControl* g, const std::vector<GradientControl::Key>& keys) {
  GradientControl want;
  ASSERT_TRUE(want.loadKeys(keys));
  g->Invalidate();
  UpdateWindow(g->hwnd());
  int w = 0, h = 0;
  const std::vector<uint32_t> screen = hostWindowSurface(g->hwnd(), w, h);
  ASSERT_GT(w, 0);
  for (int x = 0; x < w; x++) {
    // Column to position: with width 200 and range 0 to 1, column 50 stands for 0.25.
    const Color c = want.getColor(float(x) * g->rangeWidth / float(w) + g->rangeStart);
    const float channels[3] = {c.r, c.g, c.b};
    for (int ch = 0; ch < 3; ch++)
      ASSERT_NEAR(int((screen[size_t(x)] >> (8 * ch)) & 0xFF), std::lround(channels[ch] * 255), 1) << x << " " << ch;
  }
}

TEST_F(DGManagerTest, TwoBlocksShownOneAfterTheOtherEachShowTheirOwnKeys) {
  // Hides the control id of the same name, hence the qualified dgmanagertest::first below.
  IParamBlock2* first = map.block;
  IParamBlock2* second = CreateParameterBlock2(&tables, nullptr);
  const std::vector<GradientControl::Key> own = {{0, Color(1, 0, 0)}, {0.4f, Color(0, 1, 0)}, {1, Color(0, 0, 1)}};
  // Both tables grow from 2 to 3 entries before entry 2 is written.
  second->SetCount(aPos, 3), second->SetCount(aCol, 3);
  for (int k = 0; k < 3; k++) {
    second->SetValue(aPos, 0, own[size_t(k)].position, k);
    const Color& c = own[size_t(k)].colour;
    second->SetValue(aCol, 0, Point3(c.r, c.g, c.b), k);
  }
  GradientControl* g = control(dgmanagertest::first);
  Interval valid = FOREVER;
  map.block = second;
  manager.Update(0, valid, &map);
  ASSERT_EQ(g->count(), 3);
  expectPainted(g, own);
  // TearDown deletes whatever map.block holds, so the first block must be back before the second
  // is deleted.
  map.block = first;
  manager.Update(0, valid, &map);
  ASSERT_EQ(g->count(), 2);
  expectPainted(g, {{0, Color(0, 0, 0)}, {1, Color(1, 1, 1)}});
  second->DeleteMe();
}

}  // namespace dgmanagertest
