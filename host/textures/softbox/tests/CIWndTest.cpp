// The window objects: class and object registries, the window procedure's
// decoding (the flip bit), the back buffer's size rules, painting into the
// back buffer and the copy to the window, and the modal input box driven by
// a user's queued input.
#include "host/textures/softbox/CIWnd.h"
#include "host/textures/softbox/tests/WindowTestSupport.h"
#include "platform/host/sdk/HostMtlEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A window object that counts its deletions and keeps the last press.
class TestWnd : public CIWnd {
public:
  // One counter for the whole test program that is not reset, so the tests note its value
  // beforehand and compare the difference.
  static int& deleted() {
    static int n = 0;
    return n;
  }
  // Counting in the destructor catches a deletion by the framework and the end of a scope alike.
  ~TestWnd() override { deleted()++; }
  // Keeps the position as the window procedure decoded it, after any flip, which is what the flip
  // test examines.
  void OnLButtonDown(Point p, unsigned) override { press = p; }
  // Leaves two traces, the count and the colour, so that a test can tell a fresh drawing from an
  // old buffer copied again.
  void OnPaint(PAINTSTRUCT*) override {
    paints++;
    FillRect(0, 0, bufferWidth(), bufferHeight(), colour);
  }
  Point press{-1, -1};
  int paints = 0;
  uint32_t colour = 0x123456;
};
// The factory given to RegisterClass. Objects made through it belong to the framework, unlike
// those a test constructs itself.
CIWnd* makeTestWnd() { return new TestWnd; }
constexpr const char* testClass = "TestCIWnd";

// Walks through an object's life from registration to destruction. The blocks share one window
// class and compare against one count of live objects, so an object leaked by a block also shows
// up in the later checks.
TEST(CIWnd, RegistriesWindowsAndBuffers) {
  ASSERT_TRUE(CIWnd::RegisterClass(nullptr, testClass, makeTestWnd));
  {
    SCOPED_TRACE("registering a class twice gives one window class and one registry entry");
    EXPECT_TRUE(CIWnd::RegisterClass(nullptr, testClass, makeTestWnd));
    EXPECT_EQ(CIWnd::registeredClasses(testClass), 1);
    EXPECT_EQ(hostWindowClassCount(testClass), 1);
    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(nullptr, testClass, &wc));
    EXPECT_EQ(wc.style, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    EXPECT_EQ(wc.lpfnWndProc, &CIWnd::WindowProc);
  }
  // A baseline rather than an assumed zero, so objects left alive elsewhere do not disturb the
  // comparisons.
  const int live = CIWnd::liveObjects();
  {
    SCOPED_TRACE("a control of a dialog template comes from its factory and goes with the dialog");
    HostMtlEditor editor;
    DLGTEMPLATE t;
    t.cx = 217, t.cy = 60;
    addDialogControl(t, 1, testClass, 0, 4, 4, 100, 20, 1001);
    const int before = TestWnd::deleted();
    HWND page = editor.AddRollupPageIndirect(&t, nullptr, "page", 0, 0, 0);
    CIWnd* made = CIWnd::Find(GetDlgItem(page, 1001));
    ASSERT_NE(made, nullptr);
    // Without the external flag the object belongs to its window, which is why deleting the page
    // below also deletes it.
    EXPECT_FALSE(made->objectFlags() & CIWnd::external);
    EXPECT_EQ(CIWnd::liveObjects(), live + 1);
    editor.DeleteRollupPage(page);
    EXPECT_EQ(TestWnd::deleted(), before + 1);
    EXPECT_EQ(CIWnd::liveObjects(), live);
  }
  {
    SCOPED_TRACE("an external object outlives its window");
    const int before = TestWnd::deleted();
    {
      // Constructed by hand, so the object is external and its scope decides when it dies.
      TestWnd own;
      ASSERT_EQ(own.Create(0, 0, 40, 10, "own", nullptr, WS_VISIBLE, 0), 1);
      // The second call is refused because the object already has a window; the first one stays
      // attached, as the checks below show.
      EXPECT_EQ(own.Create(0, 0, 40, 10, "again", nullptr, WS_VISIBLE, 0), 0);
      EXPECT_TRUE(own.objectFlags() & CIWnd::external);
      HWND w = own.hwnd();
      EXPECT_EQ(CIWnd::Find(w), &own);
      // Breaks the link from both sides: the object forgets its handle and the registry forgets
      // the object, yet no destructor runs.
      DestroyWindow(w);
      EXPECT_EQ(TestWnd::deleted(), before);
      EXPECT_EQ(own.hwnd(), nullptr);
      EXPECT_EQ(CIWnd::Find(w), nullptr);
    }
    EXPECT_EQ(TestWnd::deleted(), before + 1);  // its owner's scope ended
    // Deleting an external object destroys its window.
    auto* gone = new TestWnd;
    gone->Create(0, 0, 8, 8, "", nullptr, WS_VISIBLE, 0);
    // Saved first, because the object can no longer be asked for its handle after the delete.
    HWND w = gone->hwnd();
    delete gone;
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(CIWnd::liveObjects(), live);
  }
  {
    SCOPED_TRACE("with the flip bit a press at client row 0 arrives as y = h - 1");
    HWND w = CreateWindowExA(0, testClass, "", WS_VISIBLE, 0, 0, 30, 12, nullptr, 0, nullptr, nullptr);
    auto* obj = static_cast<TestWnd*>(CIWnd::Find(w));
    ASSERT_NE(obj, nullptr);
    hostMouseEvent(w, WM_LBUTTONDOWN, 3, 0, 0);
    EXPECT_EQ(obj->press.y, 0);
    obj->setFlip(true);
    // The same press as before, so the flip alone accounts for the difference: in a window 12
    // high, row 0 becomes 12 - 1 - 0 = 11.
    hostMouseEvent(w, WM_LBUTTONDOWN, 3, 0, 0);
    EXPECT_EQ(obj->press.x, 3);
    EXPECT_EQ(obj->press.y, 11);
    EXPECT_EQ(GetFocus(), w);  // a press gives the window the focus
    // Marks the left button as up again, so the simulated presses do not carry over into later
    // blocks.
    hostSetKeyDown(VK_LBUTTON, false);
    DestroyWindow(w);
  }
  {
    SCOPED_TRACE("a window sized to 0 x 5 keeps a 1 x 1 buffer");
    HWND w = CreateWindowExA(0, testClass, "", WS_VISIBLE, 0, 0, 30, 12, nullptr, 0, nullptr, nullptr);
    auto* obj = static_cast<TestWnd*>(CIWnd::Find(w));
    EXPECT_EQ(obj->bufferWidth(), 30);
    EXPECT_EQ(obj->bufferHeight(), 12);
    // Both sides drop to 1, the height of 5 included, so a single empty side is enough to get the
    // smallest buffer.
    MoveWindow(w, 0, 0, 0, 5, TRUE);
    EXPECT_EQ(obj->bufferWidth(), 1);
    EXPECT_EQ(obj->bufferHeight(), 1);
    ASSERT_NE(obj->pixels(), nullptr);
    obj->FillRect(0, 0, 5, 5, obj->colour);  // the one pixel, nothing beyond
    EXPECT_EQ(obj->pixels()[0], obj->colour);
    DestroyWindow(w);
  }
  {
    SCOPED_TRACE("painting draws the buffer only when dirty and copies the invalid rectangle");
    HWND w = CreateWindowExA(0, testClass, "", WS_VISIBLE, 0, 0, 6, 4, nullptr, 0, nullptr, nullptr);
    auto* obj = static_cast<TestWnd*>(CIWnd::Find(w));
    // The object's own Invalidate marks the buffer dirty as well, whereas the plain InvalidateRect
    // further down just asks for a copy.
    obj->Invalidate();
    UpdateWindow(w);
    EXPECT_EQ(obj->paints, 1);
    int sw = 0, sh = 0;
    const auto& surface = hostWindowSurface(w, sw, sh);
    ASSERT_EQ(sw * sh, 24);
    for (uint32_t p : surface) EXPECT_EQ(p, obj->colour);
    // Invalid without being dirty: copied again, not drawn again.
    obj->colour = 0xABCDEF;
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(obj->paints, 1);
    // Still the first colour: obj->colour has changed, but OnPaint did not run to put it into the
    // buffer.
    EXPECT_EQ(hostWindowSurface(w, sw, sh)[0], 0x123456u);
    // Only the invalid rectangle reaches the window.
    obj->FillRect(0, 0, 6, 4, 0x00FF00);
    const RECT part{0, 0, 2, 1};
    InvalidateRect(w, &part, FALSE);
    UpdateWindow(w);
    const auto& after = hostWindowSurface(w, sw, sh);
    EXPECT_EQ(after[0], 0x00FF00u);
    EXPECT_EQ(after[1], 0x00FF00u);
    // Index 2 lies just right of the invalid rectangle and index 6 is the start of the second row,
    // so both edges are tested.
    EXPECT_EQ(after[2], 0x123456u);
    EXPECT_EQ(after[6], 0x123456u);
    DestroyWindow(w);
  }
  {
    SCOPED_TRACE("the focus frame is drawn around the window on its parent when it takes the focus");
    HWND parent = CreateWindowExA(0, "Static", "", WS_VISIBLE, 0, 0, 20, 20, nullptr, 0, nullptr, nullptr);
    HWND w = CreateWindowExA(0, testClass, "", WS_CHILD | WS_VISIBLE, 5, 5, 6, 6, parent, 3, nullptr, nullptr);
    int pw = 0, ph = 0;
    // Copied by value, since the surface is about to change and a reference would show the new
    // pixels in both variables.
    const std::vector<uint32_t> before = hostWindowSurface(parent, pw, ph);
    SetFocus(w);
    const std::vector<uint32_t> framed = hostWindowSurface(parent, pw, ph);
    // The child starts at 5, 5, so pixel 4, 4 is the frame's corner. The frame inverts the colour,
    // and inverting a second time would restore it.
    EXPECT_EQ(framed[size_t(4 * 20 + 4)], before[size_t(4 * 20 + 4)] ^ 0xFFFFFF);  // the corner outside the window
    EXPECT_EQ(framed[size_t(8 * 20 + 8)], before[size_t(8 * 20 + 8)]);             // inside it nothing
    SetFocus(nullptr);
    // Takes the child window and its object along, which the later checks against the live count
    // rely on.
    DestroyWindow(parent);
  }
  {
    SCOPED_TRACE("messages for a window the framework does not know go to the default procedure");
    HWND plain = CreateWindowExA(0, "Static", "before", WS_VISIBLE, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(CIWnd::WindowProc(plain, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("after")), TRUE);
    EXPECT_EQ(plain->text, "after");
    // Sent straight to the procedure, so the window still exists afterwards; the unchanged live
    // count shows that no object was touched.
    EXPECT_EQ(CIWnd::WindowProc(plain, WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(CIWnd::liveObjects(), live);
    DestroyWindow(plain);
  }
  EXPECT_EQ(CIWnd::liveObjects(), live);
}

TEST(CIWnd, BackBufferRowsAndShapes) {
  ASSERT_TRUE(CIWnd::RegisterClass(nullptr, testClass, makeTestWnd));
  HWND w = CreateWindowExA(0, testClass, "", WS_VISIBLE, 0, 0, 12, 10, nullptr, 0, nullptr, nullptr);
  auto* obj = static_cast<TestWnd*>(CIWnd::Find(w));
  ASSERT_NE(obj, nullptr);
  const uint32_t* px = obj->pixels();
  // Reads the bitmap directly, past the flip setting, so that the expected rows are independent of
  // the code being tested.
  auto bitmapRow = [&](int row, int x) { return px[row * 12 + x]; };
  struct Case {
    const char* label;
    bool flip;
    int x, y, wd, ht;
    int bitmapRowOfY;  // the bitmap row (0 at the bottom) that client row y lands in
  };
  // With a height of 10, client row 1 is bitmap row 10 - 1 - 1 = 8. A negative size counts the
  // starting pixel: x = 4 with width -3 covers columns 4, 3 and 2. The cases are chosen to fill
  // columns 2 to 4, so one set of checks serves them.
  const Case cases[] = {
      {"client y down: row y is bitmap row h - 1 - y", false, 2, 1, 3, 1, 8},
      {"flipped: row y is bitmap row y", true, 2, 1, 3, 1, 1},
      {"a negative width extends left of x", false, 4, 1, -3, 1, 8},
      {"a negative height extends upwards", false, 2, 3, 3, -3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    obj->setFlip(c.flip);
    obj->FillRect(0, 0, 12, 10, 0);
    obj->FillRect(c.x, c.y, c.wd, c.ht, 0xFF);
    // Columns 2..4 of the named bitmap row are set, their neighbours not.
    EXPECT_EQ(bitmapRow(c.bitmapRowOfY, 2), 0xFFu);
    EXPECT_EQ(bitmapRow(c.bitmapRowOfY, 4), 0xFFu);
    EXPECT_EQ(bitmapRow(c.bitmapRowOfY, 1), 0u);
    EXPECT_EQ(bitmapRow(c.bitmapRowOfY, 5), 0u);
  }
  {
    SCOPED_TRACE("pixels outside the buffer are skipped");
    obj->setFlip(false);
    // Reaches from -5 to 94 in both directions, past all four sides of the 12 x 10 buffer.
    obj->FillRect(-5, -5, 100, 100, 0x7);
    for (int i = 0; i < 120; i++) EXPECT_EQ(px[i], 0x7u);
  }
  {
    SCOPED_TRACE("dashes of four pixels, black then white, ends excluded");
    obj->FillRect(0, 0, 12, 10, 0x55);
    // The arguments are two corners, not a corner and a size. The dash pattern follows the
    // absolute coordinate, so it does not restart at a corner.
    obj->DrawDashedRect(1, 2, 10, 8);
    // Top edge y = 2 for x 1..9: x / 4 odd (4..7) white, else black.
    for (int x = 1; x < 10; x++) EXPECT_EQ(*obj->Pixel(x, 2), (x / 4) % 2 ? 0xFFFFFFu : 0u) << x;
    EXPECT_EQ(*obj->Pixel(10, 2), 0u);     // the right edge's own start (y 2: black)
    EXPECT_EQ(*obj->Pixel(11, 2), 0x55u);  // beyond
    EXPECT_EQ(*obj->Pixel(1, 5), 0xFFFFFFu);  // left edge, y 5: 5 / 4 = 1, white
    EXPECT_EQ(*obj->Pixel(1, 8), 0u);         // bottom edge at x 1
    EXPECT_EQ(*obj->Pixel(10, 8), 0x55u);     // the far corner is excluded twice
    obj->FillRect(0, 0, 12, 10, 0x55);
    // The horizontal edges run from 3 up to but excluding 3 and so draw nothing. The vertical ones
    // begin at y = 4, where 4 / 4 = 1 gives white.
    obj->DrawDashedRect(3, 4, 3, 9);  // no width: only the vertical edges
    EXPECT_EQ(*obj->Pixel(3, 4), 0xFFFFFFu);
    EXPECT_EQ(*obj->Pixel(4, 4), 0x55u);
  }
  DestroyWindow(w);
}

// Input does not return until its box is closed, so the user's actions are queued before the call
// and played back inside its loop.
TEST(CIWnd, TheInputBoxAnswersAsTheUserLeavesIt) {
  struct Case {
    const char* label;
    std::vector<std::pair<HostUserInputKind, int>> input;  // text inputs type "typed"
    int capacity;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {"escape leaves the buffer", {{HostUserInputKind::text, 0}, {HostUserInputKind::key, VK_ESCAPE}}, 64, 0, "before"},
      {"closing leaves the buffer", {{HostUserInputKind::text, 0}, {HostUserInputKind::close, 0}}, 64, 0, "before"},
      {"nothing happens: the loop ends as the application quits", {}, 64, 0, "before"},
      {"OK copies the text", {{HostUserInputKind::text, 0}, {HostUserInputKind::press, IDOK}}, 64, 1, "typed"},
      {"Enter is OK", {{HostUserInputKind::text, 0}, {HostUserInputKind::key, VK_RETURN}}, 64, 1, "typed"},
      {"at most the capacity with the terminator", {{HostUserInputKind::text, 0}, {HostUserInputKind::press, IDOK}}, 3, 1,
       "ty"},
      {"OK without typing keeps the text it showed", {{HostUserInputKind::press, IDOK}}, 64, 1, "before"},
  };
  HWND parent = CreateWindowExA(0, "Static", "parent", WS_VISIBLE, 100, 50, 400, 300, nullptr, 0, nullptr, nullptr);
  const int live = CIWnd::liveObjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& [kind, value] : c.input) hostQueueUserInput(kind, value, "typed");
    // Filled anew for each case, as the box shows this text at first and a cancelled box has to
    // leave it alone.
    char buffer[64] = "before";
    EXPECT_EQ(CIWnd::Input("Title", buffer, c.capacity, parent), c.result);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(CIWnd::liveObjects(), live);  // the box and its window are gone
    EXPECT_TRUE(parent->children.empty());
    // Drops input that the closed box did not consume, so it cannot answer the next case's box.
    hostClearUserInput();
  }
  {
    SCOPED_TRACE("without a parent the box stands on the desktop");
    hostQueueUserInput(HostUserInputKind::text, 0, "top");
    hostQueueUserInput(HostUserInputKind::press, IDOK);
    char buffer[8] = "";
    EXPECT_EQ(CIWnd::Input("Title", buffer, 8, nullptr), 1);
    EXPECT_STREQ(buffer, "top");
  }
  DestroyWindow(parent);
}

}  // namespace
