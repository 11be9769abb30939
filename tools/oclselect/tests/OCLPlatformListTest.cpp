// The device model and the selection string on fake machines, one table:
// each case lists a machine through the real ICD loader, checks the log, the
// trace, the groups and the check-list items, then (when given) clears
// items, reads a selection string and checks its result, the flags it left
// and the string built afterwards. Each case runs in a fresh process.
#include "tools/oclselect/OCLPlatformList.h"
#include "tools/oclselect/SelectionTokens.h"
#include "tools/oclselect/tests/FakeMachine.h"

#include <CL/cl_ext.h>
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace TUtils;

namespace {

// The check list the model fills, as text: "item text [x]" per line.
struct TextCheckList : CheckListItems {
  // Runs parallel to ticked: appendItem grows both together, so one position addresses an item's
  // text and its tick.
  std::vector<std::string> items;
  std::vector<bool> ticked;
  int appendItem(const std::string& text) override {
    items.push_back(text);
    // A new item starts unticked, so an [x] in the expected text shows that the model called
    // checkItem for it and did not rely on a default.
    ticked.push_back(false);
    // The position is zero-based and taken after the push: the first item makes the size 1 and
    // returns 0.
    return int(items.size()) - 1;
  }
  // There is no range check here, so the position has to be one that appendItem returned.
  void checkItem(int position, bool checked) override { ticked[size_t(position)] = checked; }
  std::string text() const {
    std::string out;
    for (size_t i = 0; i < items.size(); i++) out += items[i] + (ticked[i] ? " [x]\n" : " [ ]\n");
    return out;
  }
};

// Each group: "index type platform: name=flag ..." per line.
std::string groupsText(const OCLPlatformList& list) {
  std::string out;
  for (int g = 0; g < list.groups.count(); g++) {
    const OCLDeviceGroup& group = *list.groups[g];
    // The index printed is the one stored in the group, not the loop's g. A group whose platform
    // name could not be read has an empty type and name, which gives "0  :" with two spaces.
    out += std::to_string(group.index) + " " + group.typeText + " " + group.platformName + ":";
    // A group without devices adds nothing here and its line ends at the colon, as in "0 CPU
    // Platform A:". Flags are printed as numbers, so the case that reads a flag 2 also shows that
    // it is kept as 1.
    for (cl_uint d = 0; d < group.deviceCount; d++)
      out += " " + group.deviceNames[d] + "=" + std::to_string(group.enabled[d]);
    out += "\n";
  }
  return out;
}

// The CPU group still exists here, as the empty group 0, and the GPUs are group 1. The empty group
// adds no check-list item, so items 0 and 1 are GPU zero and GPU one, and clearing {1} switches
// off GPU one.
const std::string kPlatformA = "platform Platform A\ngpu GPU zero\ngpu GPU one\n";  // GPUs, no CPU
const std::string kTwoPlatforms = "platform Platform A\ncpu A cpu\ngpu A gpu\nplatform Platform B\ncpu B cpu\n";
const std::string kNoPlatform = "# no platform at all\n";

// The cases that fail later, on a platform name or a device list, expect both lines too: the log
// is complete before any device is listed.
const std::string kPlatformALog = "Found 1 platforms;\nAcquired info for 1 platforms;\n";
// ERR1 and ERR2 belong to the platform's CPU group, ERR3 and ERR4 to its GPU group: first the
// name, then the devices. A failing listing ends its trace at the first value that is not 0. A
// count that fails with no device of that type still traces 0.
const std::string kPlatformATrace =
    "I = 0\nCPU PLATFORM NAME = Platform A\nERR1 = 0\nERR2 = 0\nGPU PLATFORM NAME = Platform A\nERR3 = 0\nERR4 = 0\n";
const std::string kPlatformAItems = "Platform A GPU zero [x]\nPlatform A GPU one [x]\n";
std::string platformAGroups(int first, int second) {
  return "0 CPU Platform A:\n1 GPU Platform A: GPU zero=" + std::to_string(first) +
         " GPU one=" + std::to_string(second) + "\n";
}
// A group without devices is written with its type and no flags or trailing comma, so (1, 0) gives
// "{Platform A,CPU};{Platform A,GPU,1,0};".
std::string platformAString(int first, int second) {
  return "{Platform A,CPU};{Platform A,GPU," + std::to_string(first) + "," + std::to_string(second) + "};";
}

// The table fills this by position, so a field added or moved shifts the values in the rows
// written out in full and in readOnPlatformA.
struct MachineCase {
  const char* label;
  std::string machine;
  // Either 0 or the OpenCL error that stopped the listing. The later steps run after a failure as
  // well, so items, groups and built then describe what was listed up to that point.
  int enumerateResult;
  std::string log;
  std::string trace;
  std::string items;  // the check list right after listing
  std::vector<int> cleared = {};  // items cleared before the string is read
  // Null and "" differ: null skips parseSelection, while "" is read and has to answer
  // SELECTION_EMPTY.
  const char* selection = nullptr;  // read when given
  int selectionResult = 0;
  std::string groups = {};  // at the end
  std::string built = {};  // at the end
};

// Platform A with a selection string read after listing (both GPUs ticked).
MachineCase readOnPlatformA(const char* label, const char* selection, int result, int first, int second,
                            std::vector<int> cleared = {}) {
  // The same two flags give both the expected groups and the expected string, so the model and
  // what it writes cannot drift apart unnoticed. An entry that has to be skipped is expected to
  // leave 1, 1, the state after listing, unless items were cleared first.
  return {label,        kPlatformA, 0,      kPlatformALog, kPlatformATrace, kPlatformAItems, cleared, selection,
          result,       platformAGroups(first, second),   platformAString(first, second)};
}

}  // namespace

// A string is applied entry by entry as each semicolon is reached, so "{Platform
// A,GPU,0,1};{Platform A,CPU" leaves 0, 1 and still reports the missing semicolon. Within an entry
// it is all or nothing: "{Platform A,GPU,0};" has one flag for two devices and does not clear even
// the first. In " -0" and "  +7z" the numbers read are 0 and 7, which become the flags 0 and 1.
TEST(OCLPlatformList, MachinesAndSelectionStrings) {
  const std::vector<MachineCase> cases = {
      {"one platform with GPUs and no CPU", kPlatformA, 0, kPlatformALog, kPlatformATrace, kPlatformAItems, {}, nullptr,
       0, platformAGroups(1, 1), platformAString(1, 1)},
      {"two platforms: four groups in order",
       kTwoPlatforms,
       0,
       "Found 2 platforms;\nAcquired info for 2 platforms;\n",
       "I = 0\nCPU PLATFORM NAME = Platform A\nERR1 = 0\nERR2 = 0\nGPU PLATFORM NAME = Platform A\nERR3 = 0\nERR4 = 0\n"
       "I = 1\nCPU PLATFORM NAME = Platform B\nERR1 = 0\nERR2 = 0\nGPU PLATFORM NAME = Platform B\nERR3 = 0\nERR4 = 0\n",
       "Platform A A cpu [x]\nPlatform A A gpu [x]\nPlatform B B cpu [x]\n",
       {2},
       "{Platform B,GPU};{Platform A,GPU,0};",
       0,
       "0 CPU Platform A: A cpu=1\n1 GPU Platform A: A gpu=0\n2 CPU Platform B: B cpu=0\n3 GPU Platform B:\n",
       "{Platform A,CPU,1};{Platform A,GPU,0};{Platform B,CPU,0};{Platform B,GPU};"},
      {"the count query fails: nothing logged", kNoPlatform, CL_PLATFORM_NOT_FOUND_KHR, "", "", "", {}, nullptr, 0, "",
       ""},
      {"an unreadable device name", "platform Platform A\ngpu GPU zero\ngpu-name-error -30\n", 0, kPlatformALog,
       kPlatformATrace, "Platform A GPU zero [x]\nPlatform A UNKNOWN NAME [x]\n", {}, nullptr, 0,
       "0 CPU Platform A:\n1 GPU Platform A: GPU zero=1 UNKNOWN NAME=1\n", platformAString(1, 1)},
      {"an unreadable platform name stops at ERR1 and leaves its group", "platform Platform A\nplatform-name-error -33\n",
       -33, kPlatformALog, "I = 0\nCPU PLATFORM NAME = \nERR1 = -33\n", "", {}, "{Platform A,CPU};",
       SELECTION_PLATFORM_NAME_UNREADABLE, "0  :\n", "{,};"},
      {"a failing device list stops at ERR4", "platform Platform A\ncpu C\ngpu G\ngpu-list-error -5\n", -5, kPlatformALog,
       "I = 0\nCPU PLATFORM NAME = Platform A\nERR1 = 0\nERR2 = 0\nGPU PLATFORM NAME = Platform A\nERR3 = 0\nERR4 = -5\n",
       "Platform A C [x]\n", {}, nullptr, 0, "0 CPU Platform A: C=1\n1 GPU Platform A:\n",
       "{Platform A,CPU,1};{Platform A,GPU};"},
      {"a failing count with no device is an empty group", "platform Platform A\ngpu G\ncpu-count-error -5\n", 0,
       kPlatformALog, kPlatformATrace, "Platform A G [x]\n", {}, nullptr, 0,
       "0 CPU Platform A:\n1 GPU Platform A: G=1\n", "{Platform A,CPU};{Platform A,GPU,1};"},
      {"a failing count with devices stops at ERR2", "platform Platform A\ncpu C\ncpu-count-error -5\n", -5,
       kPlatformALog, "I = 0\nCPU PLATFORM NAME = Platform A\nERR1 = 0\nERR2 = -5\n", "", {}, nullptr, 0,
       "0 CPU Platform A:\n", "{Platform A,CPU};"},
      // The selection string on Platform A (two GPUs, no CPU).
      readOnPlatformA("only the first GPU ticked builds its string", nullptr, 0, 1, 0, {1}),
      readOnPlatformA("reading the built string back changes no flag", "{Platform A,CPU};{Platform A,GPU,1,0};", 0, 1, 0,
                      {1}),
      readOnPlatformA("no final semicolon: -1, nothing changed", "{Platform A,GPU,0,0}", SELECTION_MISSING_SEMICOLON, 1,
                      1),
      readOnPlatformA("an unterminated second entry: the first applied, -1", "{Platform A,GPU,0,1};{Platform A,CPU",
                      SELECTION_MISSING_SEMICOLON, 0, 1),
      readOnPlatformA("a platform not on the machine is skipped", "{Platform B,GPU,0,0};", 0, 1, 1),
      readOnPlatformA("a lower-case type is skipped", "{Platform A,gpu,0,0};", 0, 1, 1),
      readOnPlatformA("too few flags are skipped", "{Platform A,GPU,0};", 0, 1, 1),
      readOnPlatformA("a third flag is ignored", "{Platform A,GPU,0,1,1};", 0, 0, 1),
      readOnPlatformA("a flag 2 counts as used", "{Platform A,GPU,0,1};{Platform A,GPU,2,0};", 0, 1, 0),
      readOnPlatformA("a flag x fails its entry", "{Platform A,GPU,x,0};", 0, 1, 1),
      readOnPlatformA("a flag with spaces and a sign reads as a stream does", "{Platform A,GPU, -0,  +7z};", 0, 0, 1),
      readOnPlatformA("a lone semicolon is an empty entry", ";", 0, 1, 1),
      readOnPlatformA("an empty entry between two semicolons is skipped", "{Platform A,GPU,0,0};{};", 0, 0, 0),
      // ";;" is one token, not two: it ends no entry.
      readOnPlatformA("a doubled semicolon ends no entry", "{Platform A,GPU,0,0};;", SELECTION_MISSING_SEMICOLON, 1, 1),
      readOnPlatformA("a group's entry without devices is read", "{Platform A,CPU};", 0, 1, 1),
      readOnPlatformA("the braces are only separators", "Platform A,GPU,0,0,;", 0, 0, 0),
      readOnPlatformA("cleared items, then the string's flags", "{Platform A,GPU,0,1};", 0, 0, 1, {0, 1}),
      readOnPlatformA("a flag beyond an int fails its entry", "{Platform A,GPU,99999999999,0};", 0, 1, 1),
      {"an empty string touches no OpenCL", kNoPlatform, CL_PLATFORM_NOT_FOUND_KHR, "", "", "", {}, "",
       SELECTION_EMPTY, "", ""},
      {"a string on a machine without platforms", kNoPlatform, CL_PLATFORM_NOT_FOUND_KHR, "", "", "", {},
       "{Platform A,GPU,0,0};", SELECTION_NO_PLATFORMS, "", ""},
  };
  for (const MachineCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Made in the parent, so the folder is there before the child starts and stays owned until the
    // child has ended. The child leaves through std::exit, which does not destroy locals, so it
    // never destroys its own copy.
    FakeMachine machine(c.machine);
    // The list is a local of the body and is destroyed before the child exits, so the leak check
    // at the exit also covers what the list should have freed. The trace goes to standard output
    // and is captured around enumerate alone.
    IN_FRESH_PROCESS(true, {
      machine.use();
      OCLPlatformList list;
      std::ostringstream log;
      StdoutCapture trace(machine.folder.file("trace.txt"));
      const int result = list.enumerate(log);
      const std::string traced = trace.finish();
      EXPECT_EQ(result, c.enumerateResult);
      EXPECT_EQ(log.str(), c.log);
      EXPECT_EQ(traced, c.trace);
      for (int g = 0; g < list.groups.count(); g++) EXPECT_EQ(list.groups[g]->index, g);
      TextCheckList items;
      list.fillCheckList(items);
      EXPECT_EQ(items.text(), c.items);
      EXPECT_EQ(list.itemMap.size(), items.items.size());
      for (int item : c.cleared) list.setDeviceEnabled(item, false);
      if (c.selection) {
        // Reading starts from the flags left by listing and clearing, and a device the string does
        // not name keeps its flag. With two platforms, item 2 (B cpu) is cleared and the string
        // names only B's GPU group and A's: B cpu stays 0, A cpu stays 1 and A gpu becomes 0. The
        // entries need not follow the order of the groups.
        EXPECT_EQ(list.parseSelection(c.selection), c.selectionResult) << c.selection;
      }
      EXPECT_EQ(groupsText(list), c.groups);
      EXPECT_EQ(list.buildSelection(), c.built);
    });
  }
}

TEST(OCLPlatformList, ErrorTexts) {
  EXPECT_EQ(OCLPlatformList::errorText(SELECTION_MISSING_SEMICOLON), "missing semicolon");
  EXPECT_EQ(OCLPlatformList::errorText(SELECTION_PLATFORM_NAME_UNREADABLE), "platform name does not exist");
  EXPECT_EQ(OCLPlatformList::errorText(SELECTION_NO_PLATFORMS), "no platforms found");
  // Only the three codes above have a text of their own; success, the empty string and plain
  // OpenCL errors share this one. The cast gives the braced list a single element type, which the
  // loop needs to deduce it.
  for (int other : {0, int(SELECTION_EMPTY), -5, -1001, 7}) EXPECT_EQ(OCLPlatformList::errorText(other), "unknown error");
}

TEST(OCLPlatformList, TokensAndIntegers) {
  // The semicolon is not a separator but ordinary token text, standing alone here because a brace
  // lies on each side. The run "{,,}" yields no empty tokens, so an omitted field closes up
  // instead of appearing as "".
  EXPECT_EQ(splitTokens("{Platform A,GPU,1,0};{,,}x", kSelectionSeparators),
            (std::vector<std::string>{"Platform A", "GPU", "1", "0", ";", "x"}));
  EXPECT_TRUE(splitTokens(",{}", kSelectionSeparators).empty());
  // The explicit length 5 keeps the null inside the string, where the bare literal would end at
  // it. The tokenizer has to go by the string's length and treat a null as text.
  EXPECT_EQ(splitTokens(std::string("a\0b,c", 5), kSelectionSeparators),
            (std::vector<std::string>{std::string("a\0b", 3), "c"}));
  // The pair is the value and whether a number was read. Leading spaces and a sign are accepted,
  // and reading stops at the first character that is not a digit.
  EXPECT_EQ(parseInteger("  -12abc"), std::make_pair(-12, true));
  EXPECT_EQ(parseInteger("+3"), std::make_pair(3, true));
  // For the failures only the second member is checked; the value beside it is not something to
  // rely on.
  EXPECT_FALSE(parseInteger("x1").second);
  EXPECT_FALSE(parseInteger("").second);
  EXPECT_FALSE(parseInteger("-").second);
  // One more than the largest 32-bit int: it has to fail, not wrap to a negative number.
  EXPECT_FALSE(parseInteger("2147483648").second);
}

// pocl's real CPU platform beside the fake one: a CPU group with its device
// and an empty GPU group, and its string reads back.
TEST(OCLPlatformList, PoclGivesARealCPUPlatform) {
  // Pocl's position among the platforms is not assumed; its CPU group is found by name. Groups
  // come in pairs per platform, CPU at the even index and GPU right after it, hence four groups
  // for two platforms, the step of 2 and index + 1. The CPU entry is matched only up to its first
  // flag, as the number of devices depends on the machine. Without pocl installed the platform
  // count fails the test.
  FakeMachine machine("platform Fake Beside\ngpu Fake GPU\n", true);
  IN_FRESH_PROCESS(true, {
    machine.use();
    OCLPlatformList list;
    std::ostringstream log;
    StdoutCapture trace(machine.folder.file("trace.txt"));
    ASSERT_EQ(list.enumerate(log), 0) << log.str();
    trace.finish();
    ASSERT_EQ(list.platformCount, 2u);
    ASSERT_EQ(list.groups.count(), 4);
    const OCLDeviceGroup* cpu = nullptr;
    for (int g = 0; g < list.groups.count(); g += 2)
      if (list.groups[g]->platformName.find("Portable Computing Language") != std::string::npos) cpu = list.groups[g];
    ASSERT_NE(cpu, nullptr) << "no pocl platform among the groups";
    EXPECT_EQ(cpu->typeText, "CPU");
    ASSERT_GE(cpu->deviceCount, 1u);
    EXPECT_FALSE(cpu->deviceNames[0].empty());
    EXPECT_NE(cpu->deviceNames[0], kUnknownDeviceName);
    const OCLDeviceGroup& gpu = *list.groups[cpu->index + 1];
    EXPECT_EQ(gpu.typeText, "GPU");
    EXPECT_EQ(gpu.platformName, cpu->platformName);
    EXPECT_EQ(gpu.deviceCount, 0u);
    const std::string built = list.buildSelection();
    EXPECT_NE(built.find("{" + cpu->platformName + ",CPU,1"), std::string::npos) << built;
    EXPECT_NE(built.find("{" + cpu->platformName + ",GPU};"), std::string::npos) << built;
    EXPECT_EQ(list.parseSelection(built), 0);
    EXPECT_EQ(list.buildSelection(), built);
  });
}
