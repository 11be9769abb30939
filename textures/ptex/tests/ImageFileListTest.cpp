// Image file lists and frame substitution on files written for each case:
// the entries a list gives frame by frame, its failures and their messages,
// and the file a sequence pattern finds.
#include "platform/core/RecordingProgress.h"
#include "platform/testing/TempFolder.h"
#include "textures/ptex/ImageFileList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace TUtils {
namespace {

// Checks how image file lists and numbered file names resolve to one file for a frame. Most list
// cases write small files into a temporary folder, load "main.ifl" through ImageFileList::load and
// ask fileForFrame for a run of times, with the folder stripped so results compare as bare names.
// Messages are gathered in a RecordingProgress and filtered by kind. The files have to exist
// before the load, because a list with an unopenable entry fails as a whole. The frame
// substitution cases call substituteFrameNumber directly with a caller's buffer.
std::vector<std::string> lines(const RecordingProgress& log, ProgressCallback::LineKind kind) {
  std::vector<std::string> out;
  for (const auto& e : log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == kind) out.push_back(e.text);
  return out;
}

// The file names shown at times first .. first + n - 1, without the folder.
std::vector<std::string> shown(const ImageFileList& list, const TempFolder& dir, int first, int n) {
  std::vector<std::string> out;
  const std::string prefix = dir.path.string() + "/";
  for (int t = first; t < first + n; t++) {
    const char* f = list.fileForFrame(t);
    // A null result becomes text, so a time without a file can stand in an expected list and is
    // never passed to std::string as a null pointer.
    std::string name = f ? f : "(none)";
    if (name.rfind(prefix, 0) == 0) name = name.substr(prefix.size());
    out.push_back(name);
  }
  return out;
}

// One list and the playback settings it is read with. The length of expected also sets how many
// consecutive times are asked for, starting at firstTime.
struct ListCase {
  std::string label;
  std::map<std::string, std::string> files;  // name -> contents; the list is "main.ifl"
  int endCondition;
  int startFrame;
  float rate;
  int firstTime;
  std::vector<std::string> expected;
};

TEST(ImageFileList, EntriesFrameByFrame) {
  const std::map<std::string, std::string> abc = {{"a.ptx", "x"}, {"b.ptx", "x"}, {"c.ptx", "x"}};
  auto with = [&](std::map<std::string, std::string> extra) {
    // insert leaves existing keys alone, so a case's own files win over the three stock ones of
    // the same name.
    extra.insert(abc.begin(), abc.end());
    return extra;
  };
  // Some cases worked through: looping three entries before the start, time -2 wraps to index 1,
  // so b, c, a. Ping-pong shows each end twice, a b c c b a, a period of six. Holding from frame
  // 10, times 8 to 10 give a, 11 gives b, and 12 onward stays on c. At half rate times 0 and 1
  // share the first entry and time 4 is back at it. A shared nested list adds its entries at its
  // first inclusion only, giving a, c, b.
  const std::vector<ListCase> cases = {
      {"repeat count, loop", with({{"main.ifl", "a.ptx 3\nb.ptx\n"}}), 0, 0, 1, 0, {"a.ptx", "a.ptx", "a.ptx", "b.ptx", "a.ptx"}},
      {"loop before the start", with({{"main.ifl", "a.ptx\nb.ptx\nc.ptx\n"}}), 0, 0, 1, -2, {"b.ptx", "c.ptx", "a.ptx"}},
      {"comments, zero counts and blank lines add nothing",
       with({{"main.ifl", "; a comment\na.ptx 0\n\n   \t\nb.ptx ; the second\r\n;c.ptx\n"}}), 0, 0, 1, 0,
       {"b.ptx", "b.ptx"}},
      {"a digit inside the name is no count", with({{"tile 12a.ptx", "x"}, {"main.ifl", "tile 12a.ptx\n"}}), 0, 0, 1, 0,
       {"tile 12a.ptx"}},
      {"trailing blanks after the count", with({{"main.ifl", "a.ptx\t2  \nb.ptx"}}), 0, 0, 1, 0,
       {"a.ptx", "a.ptx", "b.ptx", "a.ptx"}},
      {"ping-pong", with({{"main.ifl", "a.ptx\nb.ptx\nc.ptx\n"}}), 1, 0, 1, 0,
       {"a.ptx", "b.ptx", "c.ptx", "c.ptx", "b.ptx", "a.ptx", "a.ptx", "b.ptx"}},
      {"hold from frame 10", with({{"main.ifl", "a.ptx\nb.ptx\nc.ptx\n"}}), 2, 10, 1, 8,
       {"a.ptx", "a.ptx", "a.ptx", "b.ptx", "c.ptx", "c.ptx", "c.ptx"}},
      {"half rate", with({{"main.ifl", "a.ptx\nb.ptx\n"}}), 0, 0, 0.5f, 0, {"a.ptx", "a.ptx", "b.ptx", "b.ptx", "a.ptx"}},
      {"a nested list", with({{"main.ifl", "a.ptx\ninner.ifl\nc.ptx\n"}, {"inner.ifl", "b.ptx 2\n"}}), 0, 0, 1, 0,
       {"a.ptx", "b.ptx", "b.ptx", "c.ptx", "a.ptx"}},
      {"a list including itself", with({{"main.ifl", "a.ptx\nmain.ifl\nb.ptx\n"}}), 0, 0, 1, 0, {"a.ptx", "b.ptx", "a.ptx"}},
      {"a list two lists include counts once",
       with({{"main.ifl", "one.ifl\ntwo.ifl\n"}, {"one.ifl", "a.ptx\nshared.ifl\n"}, {"two.ifl", "shared.ifl\nb.ptx\n"},
             {"shared.ifl", "c.ptx\n"}}),
       0, 0, 1, 0, {"a.ptx", "c.ptx", "b.ptx", "a.ptx"}},
      {"unknown end condition", with({{"main.ifl", "a.ptx\n"}}), 3, 0, 1, 0, {"(none)"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    for (const auto& [name, text] : c.files) dir.write(name, text);
    ImageFileList list;
    list.endCondition = c.endCondition;
    list.startFrame = c.startFrame;
    list.playbackRate = c.rate;
    RecordingProgress log;
    // An assertion, since the frames of a list that did not load say nothing. It ends the whole
    // test, so later cases do not run.
    ASSERT_TRUE(list.load(dir.file("main.ifl").c_str(), &log));
    EXPECT_EQ(shown(list, dir, c.firstTime, int(c.expected.size())), c.expected);
    // Skipping a list that includes itself or was already included is no error and leaves no
    // warning.
    EXPECT_TRUE(lines(log, ProgressCallback::lineWarning).empty());
  }
}

TEST(ImageFileList, RepeatCountsStopAtAThousand) {
  TempFolder dir;
  dir.write("x.ptx", "x");
  // The second count is too large for a 64-bit integer, so it checks overflow as well as the
  // limit. Each line gives 1,000 entries, 2,000 in all, while the file name they share is kept
  // once.
  dir.write("main.ifl", "x.ptx 5000\nx.ptx 99999999999999999999999\n");
  ImageFileList list;
  ASSERT_TRUE(list.load(dir.file("main.ifl").c_str(), nullptr));
  EXPECT_EQ(list.entryCount(), 2000);
  EXPECT_EQ(list.getNames().size(), 1u);
}

TEST(ImageFileList, TimeMultiplierCountsEntriesInTicks) {
  TempFolder dir;
  dir.write("a.ptx", "x");
  dir.write("b.ptx", "x");
  dir.write("main.ifl", "a.ptx\nb.ptx\n");
  ImageFileList list;
  list.timeMultiplier = 160;
  ASSERT_TRUE(list.load(dir.file("main.ifl").c_str(), nullptr));
  // With 160 ticks to an entry, tick 159 is still in the first and tick 160 begins the second.
  EXPECT_EQ(shown(list, dir, 159, 2), (std::vector<std::string>{"a.ptx", "b.ptx"}));
  // Starts at a value that is no valid index, so an output left unwritten would show. Tick 320 is
  // entry 2 of a two-entry list, which wraps to 0.
  int entry = -1;
  list.fileForFrame(2 * 160, &entry);
  EXPECT_EQ(entry, 0);
}

TEST(ImageFileList, EntriesWithAFolderAreUsedAsWritten) {
  TempFolder dir, other;
  const std::string elsewhere = other.write("far.ptx", "x");
  // The entry names a file in a second folder, so putting the list's own folder in front of it
  // would give a different path.
  dir.write("main.ifl", elsewhere + "\n");
  ImageFileList list;
  ASSERT_TRUE(list.load(dir.file("main.ifl").c_str(), nullptr));
  EXPECT_EQ(std::string(list.fileForFrame(0)), elsewhere);
}

struct FailCase {
  std::string label;
  std::map<std::string, std::string> files;
  std::string message;  // part of the warning
};

TEST(ImageFileList, FailuresFailTheWholeLoadAndSaySo) {
  const std::string longName(1100, 'n');
  // The two length cases sit past their limits: 2,048 characters against 2,047 for a line, and a
  // 1,100-letter name against 1,023 for a path.
  const std::vector<FailCase> cases = {
      {"the list is missing", {}, "Error opening file"},
      {"an entry is missing", {{"main.ifl", "a.ptx\nmissing.ptx\n"}, {"a.ptx", "x"}}, "Error opening included file \""},
      {"a nested list fails", {{"main.ifl", "inner.ifl\n"}, {"inner.ifl", "gone.ptx\n"}}, "gone.ptx\""},
      {"a nested list is missing", {{"main.ifl", "inner2.ifl\n"}}, "inner2.ifl\""},
      {"a line longer than 2047 characters", {{"main.ifl", "a.ptx\n" + std::string(2048, 'z') + "\n"}, {"a.ptx", "x"}},
       "Line longer than 2047 characters"},
      {"an entry whose path does not fit", {{"main.ifl", longName + ".ptx\n"}}, "is longer than 1023 characters"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    for (const auto& [name, text] : c.files) dir.write(name, text);
    const std::string path = dir.file("main.ifl");
    ImageFileList list;
    RecordingProgress log;
    EXPECT_FALSE(list.load(path.c_str(), &log));
    std::vector<std::string> warnings = lines(log, ProgressCallback::lineWarning);
    ASSERT_EQ(warnings.size(), 1u);
    // Even when a nested list is at fault there is one warning, and it opens with the path of the
    // outer list. The inner file appears only in the rest of the message.
    EXPECT_EQ(warnings[0].rfind("Image file list \"" + path + "\" failed to load: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(c.message), std::string::npos) << warnings[0];
    EXPECT_EQ(list.fileForFrame(0), nullptr);
    // The same list again: not read, a short warning.
    RecordingProgress again;
    // Emptying the file removes the original cause, so a repeated failure can only come from the
    // remembered path. When the list was missing, this creates it.
    dir.write("main.ifl", "");
    EXPECT_FALSE(list.load(path.c_str(), &again));
    EXPECT_EQ(lines(again, ProgressCallback::lineWarning),
              (std::vector<std::string>{"Image file list \"" + path + "\" failed to load.\n"}));
    // A failed list keeps its path over a clear.
    list.clear();
    EXPECT_FALSE(list.load(path.c_str(), nullptr));
  }
}

TEST(ImageFileList, ALoadedListIsReadAgainAfterAClear) {
  TempFolder dir;
  dir.write("a.ptx", "x");
  dir.write("b.ptx", "x");
  const std::string path = dir.write("main.ifl", "a.ptx\n");
  ImageFileList list;
  RecordingProgress log;
  ASSERT_TRUE(list.load(path.c_str(), &log));
  EXPECT_EQ(lines(log, ProgressCallback::lineDetail), (std::vector<std::string>{"Image file list \"" + path + "\" loaded.\n"}));
  // The contents change while the path stays the same, so the entry shown tells whether the file
  // was read again.
  dir.write("main.ifl", "b.ptx\n");
  EXPECT_TRUE(list.load(path.c_str(), nullptr));
  EXPECT_EQ(shown(list, dir, 0, 1), (std::vector<std::string>{"a.ptx"})) << "the same path is not read again";
  list.clear();
  EXPECT_TRUE(list.load(path.c_str(), nullptr));
  EXPECT_EQ(shown(list, dir, 0, 1), (std::vector<std::string>{"b.ptx"}));
}

TEST(ImageFileList, ListsAreKnownByTheirExtension) {
  // The extension counts from the last dot of the file name, in either case, and only has to begin
  // with "ifl": "a.iflx" is a list, while a folder called "dir.ifl" does not make its files lists.
  const struct {
    const char* path;
    bool list;
  } cases[] = {{"a.ifl", true},   {"a.IFL", true},     {"a.iflx", true},  {"dir.ifl/a.ptx", false},
               {".ifl", true},    {"a.if", false},     {"noext", false},  {"a.ptx", false},
               {"a.b.Ifl", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isImageFileList(c.path), c.list);
  }
}

struct FrameCase {
  std::string label;
  std::vector<std::string> existing;
  std::string name;
  int frame;
  std::string expected;  // without the folder
};

TEST(FrameSubstitution, TheFrameNumberReplacesTheLastDigits) {
  // The width of the replaced run sets the padding: frame 7 in "0010" is tried as 0007, and
  // shorter forms such as 007 or 7 serve only when the padded file is absent. A longer number
  // widens the run, and a minus sign goes in front of the padded digits.
  const std::vector<FrameCase> cases = {
      {"padded form exists", {"tex_0007.ptx", "tex_7.ptx"}, "tex_0010.ptx", 7, "tex_0007.ptx"},
      {"only the short form exists", {"tex_7.ptx"}, "tex_0010.ptx", 7, "tex_7.ptx"},
      {"two leading zeros exist", {"tex_007.ptx"}, "tex_0010.ptx", 7, "tex_007.ptx"},
      {"nothing exists: the padded form", {}, "tex_0010.ptx", 7, "tex_0007.ptx"},
      {"five digits in a four-digit run", {}, "tex_0010.ptx", 12345, "tex_12345.ptx"},
      {"the last run of digits", {}, "v2_tex_10.ptx", 3, "v2_tex_03.ptx"},
      {"frame 0", {}, "tex_10.ptx", 0, "tex_00.ptx"},
      {"a negative frame", {}, "tex_0010.ptx", -3, "tex_-0003.ptx"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    for (const std::string& f : c.existing) dir.write(f, "x");
    // The prefix may hold digits of its own. Each name here has digits too, so the last run is
    // still in the name.
    const std::string prefix = dir.path.string() + "/";
    char buffer[1024];
    substituteFrameNumber((prefix + c.name).c_str(), c.frame, buffer, sizeof(buffer), nullptr);
    EXPECT_EQ(std::string(buffer), prefix + c.expected);
  }
  // The whole path counts: a name without digits keeps the folder's last digits.
  char buffer[64];
  substituteFrameNumber("tex.ptx", 7, buffer, sizeof(buffer), nullptr);
  EXPECT_EQ(std::string(buffer), "tex.ptx");
  // The run "12" in the folder is two wide, so frame 7 becomes "07".
  substituteFrameNumber("shots/s12/tex.ptx", 7, buffer, sizeof(buffer), nullptr);
  EXPECT_EQ(std::string(buffer), "shots/s07/tex.ptx");
}

TEST(FrameSubstitution, StaysWithinItsBuffer) {
  char buffer[12];
  // The filler makes a write past the stated size visible. With 8 of the 12 bytes offered, seven
  // characters and the terminator fit, and byte 8 keeps its 'x'.
  std::memset(buffer, 'x', sizeof(buffer));
  substituteFrameNumber("/nowhere/tex_0010.ptx", 7, buffer, 8, nullptr);
  EXPECT_EQ(std::string(buffer), "/nowher");
  EXPECT_EQ(buffer[8], 'x');
}

}  // namespace
}  // namespace TUtils
