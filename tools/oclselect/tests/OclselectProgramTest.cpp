// The oclselect program itself on a display of the test's own: the chooser
// window, or on a machine without platforms only the critical-error box,
// found among the screen's windows by its title, and a screenshot of each
// (xwd, converted to PNG in the build's screens folder) to look at.
#include "tools/oclselect/tests/FakeMachine.h"
#include "tools/oclselect/tests/XvfbDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace TUtils;

namespace {

constexpr int kWaitSeconds = 20;

// The titles of the screen's shown top-level windows.
std::vector<std::string> shownTitles(Display* x) {
  std::vector<std::string> titles;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return titles;
  const Atom netName = XInternAtom(x, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* text = nullptr;
    if (XGetWindowProperty(x, children[i], netName, 0, 1024, False, utf8, &type, &format, &n, &after, &text) ==
            Success &&
        text) {
      titles.emplace_back(reinterpret_cast<char*>(text), n);
      XFree(text);
    } else if (char* name = nullptr; XFetchName(x, children[i], &name) && name) {
      titles.emplace_back(name);
      XFree(name);
    }
  }
  if (children) XFree(children);
  return titles;
}

// oclselect started on the display; stopped when the object goes.
class RunningChooser {
public:
  RunningChooser() {
    const char* argv[] = {TESK_BIN_DIR "/oclselect", nullptr};
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid = 0;
  }
  ~RunningChooser() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  bool started() const { return pid > 0; }

private:
  pid_t pid = 0;
};

bool waitForTitle(Display* x, const std::string& title) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& t : shownTitles(x))
      if (t == title) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

TEST(OclselectProgram, WindowAndCriticalErrorBoxOnScreen) {
  struct Case {
    const char* label;
    std::string machine;
    bool withPocl;
    const char* title;
    const char* screenshot;
  };
  const Case cases[] = {
      {"the chooser window, pocl's CPU beside the fake platform",
       "platform Platform A\ncpu Fake CPU\ngpu GPU zero\ngpu GPU one\n", true, "Choose OpenCL Devices", "chooser"},
      {"no platform: the critical-error box alone", "# no platform\n", false, "Critical OpenCL error!",
       "critical-error"},
  };
  const std::filesystem::path screens = TESK_OCLSELECT_SCREENS;
  std::filesystem::create_directories(screens);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    XvfbDisplay display;
    ASSERT_TRUE(display.ok()) << display.why();
    FakeMachine machine(c.machine, c.withPocl);
    machine.use();
    unsetenv("TESK_OPENCL_PLATFORMS_x64");
    Display* x = XOpenDisplay(display.display().c_str());
    ASSERT_NE(x, nullptr);
    {
      RunningChooser chooser;
      ASSERT_TRUE(chooser.started());
      EXPECT_TRUE(waitForTitle(x, c.title)) << "no window titled \"" << c.title << "\"";
      EXPECT_EQ(shownTitles(x), std::vector<std::string>{c.title});
      // Shots until the window is drawn (its grey, white and text on the black root).
      const std::string stem = (screens / c.screenshot).string();
      bool drawn = false;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
      while (!drawn && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(display.screenshot(stem)) << "xwd, xwdtopnm or pnmtopng failed (scripts/install-deps)";
        drawn = screenshotShowsColours(stem + ".ppm", 3);
      }
      EXPECT_TRUE(drawn) << "the screenshot " << stem << ".png shows nothing";
      EXPECT_GT(std::filesystem::file_size(stem + ".png"), 0u);
    }
    XCloseDisplay(x);
  }
}
