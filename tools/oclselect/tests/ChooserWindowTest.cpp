// The chooser window on a display of its own, each case in a fresh process:
// what OnInit logs and ticks for the variable as the program inherits it,
// the critical-error box alone when the loader finds no platform, and
// "Set devices" pressed through the UI simulation: the stored string, the
// broadcast and the render server's semaphore, probed free, held by another
// process, and with a registry that refuses the write.
#include "platform/registry/MachineRegistry.h"
#include "tools/oclselect/MachineEnvironment.h"
#include "tools/oclselect/NamedSemaphore.h"
#include "tools/oclselect/tests/ChooserSession.h"
#include "tools/oclselect/tests/FakeMachine.h"
#include "tools/oclselect/tests/XvfbDisplay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace TUtils;

namespace {

// Two platforms, four devices: a CPU and two GPUs on A, a GPU on B.
const std::string kMachine =
    "platform Platform A\ncpu Fake CPU\ngpu GPU zero\ngpu GPU one\nplatform Platform B\ngpu B gpu\n";
const std::vector<std::string> kItems = {"Platform A Fake CPU", "Platform A GPU zero", "Platform A GPU one",
                                         "Platform B B gpu"};
const std::vector<std::string> kTotals = {"Found a total of 2 OpenCL platforms", "Found a total of 4 OpenCL devices"};
const std::string kNotFound =
    "Environment variable TESK_OPENCL_PLATFORMS_x64 not found - using all available devices";

std::vector<bool> ticks(const wxCheckListBox& list) {
  std::vector<bool> t;
  for (unsigned i = 0; i < list.GetCount(); i++) t.push_back(list.IsChecked(i));
  return t;
}

std::vector<std::string> itemTexts(const wxCheckListBox& list) {
  std::vector<std::string> t;
  for (unsigned i = 0; i < list.GetCount(); i++) t.push_back(list.GetString(i).utf8_string());
  return t;
}

// The log lines of one press from `first` on.
std::vector<std::string> linesFrom(const std::vector<std::string>& log, size_t first) {
  return first <= log.size() ? std::vector<std::string>(log.begin() + long(first), log.end())
                             : std::vector<std::string>{};
}

// The render server's semaphore as the chooser names it, fresh (count 1)
// for each case; the cases of this program take a CTest lock on it.
const std::string kServerSemaphore = semaphorePosixName(kRenderServerSemaphore);

int semaphoreCount() {
  sem_t* s = sem_open(kServerSemaphore.c_str(), 0);
  if (s == SEM_FAILED) return -1;
  int value = -1;
  sem_getvalue(s, &value);
  sem_close(s);
  return value;
}

std::string storedSelection(const std::string& root) {
  std::string message;
  const auto value =
      MachineRegistry(root).getValue(RegistryHive::LocalMachine, kMachineEnvironmentKey, kSelectionVariable, message);
  return value ? value->data : "(none) " + message;
}

// A running render server: another process that keeps the count taken until
// the object goes.
class SemaphoreHolder {
public:
  SemaphoreHolder() {
    int ready[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return;
    holder = fork();
    if (holder == 0) {
      sem_t* s = sem_open(kServerSemaphore.c_str(), O_CREAT, 0666, 1);
      const char taken = s != SEM_FAILED && sem_wait(s) == 0 ? 'y' : 'n';
      (void)!write(ready[1], &taken, 1);
      char c;
      close(hold[1]);
      (void)!read(hold[0], &c, 1);  // until the test lets go
      if (taken == 'y') sem_post(s);
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char taken = 'n';
    held = read(ready[0], &taken, 1) == 1 && taken == 'y';
    close(ready[0]);
  }
  ~SemaphoreHolder() {
    close(hold[1]);
    if (holder > 0) waitpid(holder, nullptr, 0);
  }
  bool held = false;

private:
  int hold[2] = {-1, -1};
  pid_t holder = -1;
};

// The chooser's surroundings: the fake machine, `variable` (unset when
// null) as the inherited selection, the registry at `root` and no render
// server semaphore yet.
void prepareChooser(const FakeMachine& machine, const char* variable, const std::string& root) {
  machine.use();
  if (variable)
    setenv(kSelectionVariable, variable, 1);
  else
    unsetenv(kSelectionVariable);
  setenv(MachineRegistry::rootVariable, root.c_str(), 1);
  sem_unlink(kServerSemaphore.c_str());
}

#define START_DISPLAY()   \
  XvfbDisplay display;    \
  ASSERT_TRUE(display.ok()) << display.why()

// The cases that press "Set devices": the four-device machine, its folder the
// registry's root.
struct SetDevices : ::testing::Test {
  FakeMachine machine{kMachine};
  const std::string root = machine.folder.path.string();
};

// The window, started as the program starts it.
#define START_CHOOSER()                                                           \
  ChooserSession chooser;                                                        \
  ASSERT_TRUE(chooser.ok()) << "wxWidgets did not start on " << display.display(); \
  ASSERT_TRUE(chooser.init());                                                   \
  ASSERT_NE(chooser.frame(), nullptr)

// SetDevices: the window on its display, no variable inherited.
#define START_PRESSABLE_CHOOSER()            \
  START_DISPLAY();                           \
  prepareChooser(machine, nullptr, root);    \
  START_CHOOSER()

}  // namespace

TEST(ChooserWindow, StartsFromTheInheritedVariable) {
  struct Case {
    const char* label;
    const char* variable;
    std::string firstLine;
    std::vector<bool> ticked;
  };
  const Case cases[] = {
      {"no variable", nullptr, kNotFound, {true, true, true, true}},
      {"an empty variable", "", kNotFound, {true, true, true, true}},
      {"a variable disabling one device", "{Platform A,GPU,1,0};",
       "Successfully parsed environment variable", {true, true, false, true}},
      {"a variable cut short: what came before it applies", "{Platform A,GPU,0,1};{Platform B,GPU,0",
       "Error missing semicolonoccured while parsing environment string - using all available devices!",
       {true, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeMachine machine(kMachine);
    IN_FRESH_PROCESS(false, {
      START_DISPLAY();
      prepareChooser(machine, c.variable, machine.folder.path.string());
      START_CHOOSER();
      MyProject1MyFrame2& frame = *chooser.frame();
      EXPECT_TRUE(frame.IsShown());
      EXPECT_EQ(frame.GetTitle().utf8_string(), "Choose OpenCL Devices");
      EXPECT_EQ(chooser.logLines(), (std::vector<std::string>{c.firstLine, kTotals[0], kTotals[1]}));
      ASSERT_NE(chooser.checkList(), nullptr);
      EXPECT_EQ(itemTexts(*chooser.checkList()), kItems);
      EXPECT_EQ(ticks(*chooser.checkList()), c.ticked);
      EXPECT_EQ(chooser.setDevicesButton()->GetLabel().utf8_string(), "Set devices");
      EXPECT_NE(chooser.child<wxStaticText>([](wxStaticText* t) { return t->GetLabel() == "Output"; }), nullptr);
      EXPECT_TRUE(chooser.hook.boxes.empty());
    });
  }
}

TEST(ChooserWindow, NoPlatformShowsOnlyTheCriticalErrorBox) {
  FakeMachine machine("# no platform\n");
  IN_FRESH_PROCESS(false, {
    START_DISPLAY();
    machine.use();
    ChooserSession chooser;
    ASSERT_TRUE(chooser.ok());
    EXPECT_FALSE(chooser.init());
    ASSERT_EQ(chooser.hook.boxes.size(), 1u);
    EXPECT_EQ(chooser.hook.boxes[0].message, "Error -1001occured while getting platforms data");
    EXPECT_EQ(chooser.hook.boxes[0].caption, "Critical OpenCL error!");
    EXPECT_EQ(chooser.hook.boxes[0].style & (wxOK | wxCENTRE), wxOK | wxCENTRE);
    for (wxWindow* w : wxTopLevelWindows) EXPECT_FALSE(w->IsShown()) << w->GetLabel();
  });
}

TEST_F(SetDevices, StoresTheLoggedStringAndFindsNoServer) {
  IN_FRESH_PROCESS(false, {
    START_PRESSABLE_CHOOSER();
    const std::vector<std::string> noServer = {"The change will take effect the next time",
                                               "the Tesk RT render server runs."};
    const std::string updated =
        "Successfuly updated env variable TESK_OPENCL_PLATFORMS_x64 with the OpenCL devices to use";
    // Two presses in a row: the count is back at 1 after each.
    for (int press = 0; press < 2; press++) {
      SCOPED_TRACE(press == 0 ? "first press" : "second press, the CPU cleared");
      if (press == 1) chooser.checkList()->Check(0, false);
      const size_t first = chooser.logLines().size();
      ASSERT_TRUE(chooser.pressSetDevices()) << "the simulated click did not reach the button";
      const std::vector<std::string> lines = linesFrom(chooser.logLines(), first);
      ASSERT_EQ(lines.size(), 5u);
      EXPECT_EQ(lines[0], "Setting device list to: ");
      EXPECT_EQ(lines[1], press == 0 ? "{Platform A,CPU,1};{Platform A,GPU,1,1};{Platform B,CPU};{Platform B,GPU,1};"
                                     : "{Platform A,CPU,0};{Platform A,GPU,1,1};{Platform B,CPU};{Platform B,GPU,1};");
      EXPECT_EQ(lines[2], updated);
      EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), noServer);
      EXPECT_EQ(storedSelection(root), lines[1] + std::string(1, '\0'));
      EXPECT_EQ(MachineRegistry(root).broadcasts(), std::vector<std::string>(size_t(press) + 1, "Environment"));
      EXPECT_EQ(semaphoreCount(), 1);
    }
  });
}

TEST_F(SetDevices, EveryItemClearedStillListsEveryGroup) {
  IN_FRESH_PROCESS(false, {
    START_PRESSABLE_CHOOSER();
    for (unsigned i = 0; i < chooser.checkList()->GetCount(); i++) chooser.checkList()->Check(i, false);
    ASSERT_TRUE(chooser.pressSetDevices());
    const std::string all0 = "{Platform A,CPU,0};{Platform A,GPU,0,0};{Platform B,CPU};{Platform B,GPU,0};";
    EXPECT_EQ(storedSelection(root), all0 + std::string(1, '\0'));
    EXPECT_EQ(linesFrom(chooser.logLines(), 3).at(1), all0);
  });
}

TEST_F(SetDevices, HeldSemaphoreAsksForARestart) {
  IN_FRESH_PROCESS(false, {
    START_DISPLAY();
    prepareChooser(machine, nullptr, root);
    SemaphoreHolder server;  // forked before wxWidgets starts its threads
    ASSERT_TRUE(server.held);
    START_CHOOSER();
    ASSERT_TRUE(chooser.pressSetDevices());
    const std::vector<std::string> lines = linesFrom(chooser.logLines(), 3);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "Please restart the Tesk RT render server");
    EXPECT_EQ(lines[4], "for the change to take effect.");
    EXPECT_EQ(semaphoreCount(), 0) << "the server's count was touched";
    EXPECT_EQ(storedSelection(root), lines[1] + std::string(1, '\0'));
  });
}

TEST_F(SetDevices, ReadOnlyRegistryRefusesTheChange) {
  IN_FRESH_PROCESS(false, {
    START_PRESSABLE_CHOOSER();
    // The broadcasts file stays writable, so that a broadcast would show.
    machine.folder.write(MachineRegistry::broadcastsFile, "");
    ::chmod(machine.folder.file(MachineRegistry::broadcastsFile).c_str(), 0666);
    ASSERT_EQ(::chmod(root.c_str(), 0555), 0);
    const bool pressed = chooser.pressSetDevices();
    ::chmod(root.c_str(), 0755);
    ASSERT_TRUE(pressed);
    const std::vector<std::string> lines = linesFrom(chooser.logLines(), 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"Setting device list to: ",
                                               "{Platform A,CPU,1};{Platform A,GPU,1,1};{Platform B,CPU};{Platform B,GPU,1};",
                                               "Failed to update the OpenCL devices to use"}));
    EXPECT_TRUE(MachineRegistry(root).broadcasts().empty());
    EXPECT_EQ(storedSelection(root).rfind("(none)", 0), 0u);
    EXPECT_EQ(semaphoreCount(), -1) << "the semaphore was touched";
  });
}
