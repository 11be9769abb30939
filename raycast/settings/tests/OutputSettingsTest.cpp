// The output settings through the real road: ${VAR} expansion of the output
// path, the frame list, the flags and fields of the output options, the
// frame's image fields, the naming of render elements on the image writer,
// and the frame stamp's life over a render.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskImageWriter.h"
#include "raycast/settings/tests/SettingsTestSupport.h"
#include "raycast/settings/tests/plugins/TestImageWriter.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace settingstest {
namespace {

// Runs the output settings object against a real renderer and compares what arrives in the
// sequence data, the frame data and the image writer with tables of expected values. A typical
// test sets parameters on the object, prepares the renderer with values a core could have left
// there, begins render and frame, checks the fields and ends both again. The prepared values
// matter as much as the parameters, since many rows check what must be kept. The frame stamp test
// calls the sequence set-up directly, so that it can repeat it within one render.
OutputOptionsRecord& options(TeskRenderer& r) { return r.getSequenceData().outputOptions; }

struct Expansion {
  const char* label;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;  // nullopt: unset
  std::string text, expected;
};

TEST(SettingsOutput, ExpandsEnvironmentVariablesInThePaths) {
  // With its "${" and "}" the shorter name makes a reference of 101 characters, and the longer one
  // 303. Both have to be replaced whole, with the text around them kept.
  const std::string name98(98, 'N'), name300(300, 'L'), value300(300, 'v');
  // The text is expanded in one pass and values are not scanned again. In "${A${B}}" the inner
  // "${B}" becomes Q, which leaves "${AQ}" as plain text; likewise an X whose value is "${Y}"
  // stays "${Y}" although Y is set.
  const Expansion rows[] = {
      {"a variable", {{"SHOT", "sh010"}}, "C:/out/${SHOT}/beauty.exr", "C:/out/sh010/beauty.exr"},
      {"an unset variable is empty", {{"SHOT", std::nullopt}}, "C:/out/${SHOT}/beauty.exr", "C:/out//beauty.exr"},
      {"every occurrence", {{"X", "wxyz"}}, "a${X}b${X}c", "awxyzbwxyzc"},
      {"values are not cut to the path's length", {{"A", "abcdefghij"}}, "${A}yy${A}", "abcdefghijyyabcdefghij"},
      {"the tail after a value stays", {{"A", "abcdefghijklm"}}, "${A}tail", "abcdefghijklmtail"},
      {"a value of 16 characters", {{"A", "abcdefghijklmnop"}}, "${A}tail", "abcdefghijklmnoptail"},
      {"dollars before a reference", {{"A", "Q"}}, "$$${A}", "$$Q"},
      {"a space between dollar and brace", {{"A", "Q"}}, "x$ {A}", "x$ {A}"},
      {"an unclosed reference", {{"A", "Q"}}, "x${A", "x${A"},
      {"a closing brace too many", {{"A", "Q"}}, "${A}}", "Q}"},
      {"a value that looks like a reference", {{"X", "${Y}"}, {"Y", "zz"}}, "${X}", "${Y}"},
      {"references inside a value are not expanded", {{"X", "a${Y}"}, {"Y", "zz"}}, "${X}", "a${Y}"},
      {"the inner of two nested references", {{"B", "Q"}}, "${A${B}}", "${AQ}"},
      {"a name of 98 characters is replaced whole", {{name98, "V"}}, "${" + name98 + "}tail", "Vtail"},
      {"a name and a value of 300 characters", {{name300, value300}}, "/r/${" + name300 + "}/f", "/r/" + value300 + "/f"},
      {"no reference", {}, "plain/path.png", "plain/path.png"},
      {"empty", {}, "", ""},
  };
  for (const Expansion& e : rows) {
    SCOPED_TRACE(e.label);
    for (const auto& var : e.environment) {
      // The last argument makes setenv replace a value inherited from the surrounding process. The
      // environment must be in place before the render begins, because the paths are expanded from
      // there on.
      if (var.second) setenv(var.first.c_str(), var.second->c_str(), 1);
      else unsetenv(var.first.c_str());
    }
    Object o(settingsLibrary(), "SettingsOutput");
    o.set("img_file", S(e.text.c_str()));
    // The folder goes through the same expansion as the file name; the fixed prefix tells the two
    // results apart.
    o.set("img_dir", S(("dir/" + e.text).c_str()));
    TeskRenderer r;
    beginRenderAndFrame(o, r);
    ASSERT_NE(options(r).fileName, nullptr);
    EXPECT_EQ(std::string(options(r).fileName), e.expected);
    ASSERT_NE(options(r).folder, nullptr);
    EXPECT_EQ(std::string(options(r).folder), "dir/" + e.expected);
    endFrameAndRender(o, r);
    // The environment belongs to the whole process, so each row removes its variables again to
    // keep them out of later rows and tests.
    for (const auto& var : e.environment) unsetenv(var.first.c_str());
  }
}

struct FrameList {
  const char* label;
  std::optional<TeskParamValue> frames;  // nullopt: not given
  std::vector<int> expected;
  std::vector<std::string> messages;
};

TEST(SettingsOutput, FrameList) {
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int. An
  // interval that ends at 2147483647 must stop there without counting past it. The whole int range
  // would be 4294967296 frames, far over the limit, so the list stays empty and one message is
  // logged. Elements are counted from 0: in the last row frame 4 is element 0, and the messages
  // name elements 1 and 2.
  const FrameList rows[] = {
      {"singles and an interval", L({I(1), L({I(5), I(7)}), I(10)}), {1, 5, 6, 7, 10}, {}},
      {"not given: the earlier list goes", std::nullopt, {}, {}},
      {"empty", L({}), {}, {}},
      {"an interval that ends before it starts", L({L({I(7), I(5)})}), {}, {}},
      {"a single value", I(3), {3}, {}},
      {"an interval at the end of the int range", L({L({I(2147483646), I(2147483647)}), I(-2147483647 - 1)}),
       {2147483646, 2147483647, -2147483647 - 1}, {}},
      {"an interval over the whole int range",
       L({L({I(-2147483647 - 1), I(2147483647)})}),
       {},
       {"[SettingsOutput] The frames list names more than 10000000 frames; no frames are set.\n"}},
      {"an interval without an end",
       L({I(4), L({I(5)}), L({I(1), I(2), I(3)})}),
       {4},
       {"[SettingsOutput] Element 1 of frames is a list of 1 values, not a start and an end frame; it adds no frames.\n",
        "[SettingsOutput] Element 2 of frames is a list of 3 values, not a start and an end frame; it adds no frames.\n"}},
  };
  for (const FrameList& f : rows) {
    SCOPED_TRACE(f.label);
    Object o(settingsLibrary(), "SettingsOutput");
    if (f.frames) o.set("frames", *f.frames);
    TeskRenderer r;
    RecordingProgress log;
    r.getSequenceData().progress = &log;
    // Three old frames of value 99 are in place before each row, so a row also shows that they are
    // replaced, even when the parameter is not given.
    options(r).setFrameCount(3);
    for (int i = 0; i < 3; i++) options(r).frames[i] = 99;
    beginRenderAndFrame(o, r);
    std::vector<int> got(options(r).frames, options(r).frames + options(r).numFrames);
    EXPECT_EQ(got, f.expected);
    // For an empty list the pointer itself must be null, not just the count zero.
    EXPECT_EQ(options(r).frames == nullptr, f.expected.empty());
    EXPECT_EQ(warnings(log), f.messages);
    endFrameAndRender(o, r);
    // The log is declared after the renderer and so is destroyed first; clearing the pointer keeps
    // the renderer from holding a dangling one.
    r.getSequenceData().progress = nullptr;
  }
}

// Wraps an expression on the output options, there called s, in a getter that returns double, so
// that fields of different types can share one list. Fields outside that record are spelled out as
// Field entries.
#define OPT(param, expr) \
  Field { param, [](TeskRenderer& r) { OutputOptionsRecord& s = r.getSequenceData().outputOptions; return double(expr); } }

// The pixel aspect is listed twice because it has to reach two places, the output options of the
// sequence and the output fields of the frame.
TEST(SettingsOutput, EachParameterReachesTheOutputOptions) {
  checkEachParameterReachesItsField(
      "SettingsOutput",
      {OPT("img_width", s.imgWidth), OPT("img_height", s.imgHeight), OPT("img_pixelAspect", s.pixelAspect),
       OPT("frame_start", s.frameStart), OPT("frames_per_second", s.framesPerSecond),
       OPT("anim_frame_padding", s.framePadding), OPT("anim_renumber_on", s.renumberOn),
       OPT("anim_renumber_start", s.renumberStart), OPT("anim_renumber_step", s.renumberStep),
       OPT("anim_ren_frame_start", s.renumberFirstFrame), OPT("img_rawFile", s.rawFile),
       OPT("img_rawFileFrameBuffer", s.rawFileFrameBuffer),
       Field{"anim_start", [](TeskRenderer& r) { return r.getSequenceData().animStart; }},
       Field{"anim_end", [](TeskRenderer& r) { return r.getSequenceData().animEnd; }},
       Field{"img_pixelAspect", [](TeskRenderer& r) { return double(r.getFrameData().output.pixelAspect); }}});
}

struct Flags {
  const char* label;
  Params params;
  // The complete flag word after the frame has begun, including the bits the settings must leave
  // alone.
  uint32_t expected;
};

TEST(SettingsOutput, OptionFlags) {
  const uint32_t others = 0x1 | 0x10 | 0x200;  // bits the settings do not own stay
  const Flags rows[] = {
      {"defaults: alpha in the image", {}, others | 2},
      {"separate alpha clears bit 1", {{"img_separateAlpha", B(true)}}, others},
      {"frame number in the name", {{"img_file_needFrameNumber", B(true)}}, others | 2 | 4},
      {"no alpha", {{"img_noAlpha", B(true)}}, others | 2 | 8},
      {"no RGB", {{"img_dontSaveRgbChannel", B(true)}}, others | 2 | 32},
      {"all",
       {{"img_separateAlpha", B(true)}, {"img_file_needFrameNumber", B(true)}, {"img_noAlpha", B(true)},
        {"img_dontSaveRgbChannel", B(true)}},
       others | 4 | 8 | 32},
  };
  // The same result is expected from both presets, one with the owned bits clear and one with them
  // all set, so each owned bit must be both set and cleared as needed. With the defaults the
  // second preset loses 4, 8 and 32 and keeps 2, which gives 0x213.
  for (const uint32_t preset : {others, others | 2 | 4 | 8 | 32})
    for (const Flags& f : rows) {
      SCOPED_TRACE(std::string(f.label) + ", preset " + std::to_string(preset));
      Object o(settingsLibrary(), "SettingsOutput");
      for (const auto& p : f.params) o.set(p.first, p.second);
      TeskRenderer r;
      options(r).flags = preset;
      beginRenderAndFrame(o, r);
      EXPECT_EQ(options(r).flags, f.expected);
      endFrameAndRender(o, r);
    }
}

TEST(SettingsOutput, FrameImageFields) {
  // Stands for values already set by the core. They differ from each other and from the
  // parameters, so a kept field cannot be mistaken for a written or swapped one. The bitmap width
  // and height are left unset, which the third case relies on.
  auto presetFrame = [](TeskRenderer& r) {
    FrameOutputFields& out = r.getFrameData().output;
    out.regionLeft = 10, out.regionWidth = 30, out.regionTop = 20, out.regionHeight = 40;
    out.imgWidth = 111, out.imgHeight = 222;
    out.bitmapRegionLeft = 1, out.bitmapRegionWidth = 2, out.bitmapRegionTop = 3, out.bitmapRegionHeight = 4;
  };
  runCases(
      "SettingsOutput",
      {{"given region and sizes; the film offset moves the region",
        {{"rgn_left", F(5)}, {"rgn_width", F(100)}, {"rgn_top", F(6)}, {"rgn_height", F(50)}, {"film_offset_x", F(0.5)},
         {"film_offset_y", F(-2)}, {"img_width", I(320)}, {"img_height", I(240)}, {"bmp_width", I(640)},
         {"bmp_height", I(480)}, {"r_left", I(7)}, {"r_width", I(8)}, {"r_top", I(9)}, {"r_height", I(10)},
         {"img_pixelAspect", F(2)}},
        presetFrame,
        [](TeskRenderer& r, Object&) {
          const FrameOutputFields& out = r.getFrameData().output;
          // The offset is added to the given region start: 5 + 0.5 = 5.5 across and 6 - 2 = 4
          // down. Width and height are not changed by it. These values are exact in float, so
          // plain equality works.
          EXPECT_EQ(out.regionLeft, 5.5f);
          EXPECT_EQ(out.regionWidth, 100.0f);
          EXPECT_EQ(out.regionTop, 4.0f);
          EXPECT_EQ(out.regionHeight, 50.0f);
          EXPECT_EQ(out.imgWidth, 320);
          EXPECT_EQ(out.imgHeight, 240);
          EXPECT_EQ(out.bitmapWidth, 640);
          EXPECT_EQ(out.bitmapHeight, 480);
          EXPECT_EQ(out.bitmapRegionLeft, 7);
          EXPECT_EQ(out.bitmapRegionWidth, 8);
          EXPECT_EQ(out.bitmapRegionTop, 9);
          EXPECT_EQ(out.bitmapRegionHeight, 10);
          EXPECT_EQ(out.pixelAspect, 2.0f);
          EXPECT_EQ(r.getFrameData().filmOffset.filmOffsetX, 0.5f);
          EXPECT_EQ(r.getFrameData().filmOffset.filmOffsetY, -2.0f);
        }},
       {"nothing given: the core's values stay, the film offset still applies",
        {{"film_offset_x", F(1)}, {"film_offset_y", F(2)}},
        presetFrame,
        [](TeskRenderer& r, Object&) {
          const FrameOutputFields& out = r.getFrameData().output;
          // Without a given region the offset is added to the core's values: 10 + 1 = 11 and 20 +
          // 2 = 22.
          EXPECT_EQ(out.regionLeft, 11.0f);
          EXPECT_EQ(out.regionWidth, 30.0f);
          EXPECT_EQ(out.regionTop, 22.0f);
          EXPECT_EQ(out.regionHeight, 40.0f);
          EXPECT_EQ(out.imgWidth, 111);
          EXPECT_EQ(out.imgHeight, 222);
          EXPECT_EQ(out.bitmapWidth, 0);
          EXPECT_EQ(out.bitmapRegionHeight, 4);
          EXPECT_EQ(out.pixelAspect, 1.0f);
        }},
       {"a bitmap size set by the core keeps the image size",
        {{"img_width", I(320)}, {"img_height", I(240)}},
        [presetFrame](TeskRenderer& r) {
          presetFrame(r);
          // Only the bitmap width is set. The rule works per axis: the image width stays at 111,
          // while the height, which has no bitmap height beside it, takes the given 240.
          r.getFrameData().output.bitmapWidth = 800;
        },
        [](TeskRenderer& r, Object&) {
          EXPECT_EQ(r.getFrameData().output.imgWidth, 111);
          EXPECT_EQ(r.getFrameData().output.imgHeight, 240);
        }},
       {"without the film-offset record the region still moves",
        {{"film_offset_x", F(3)}},
        [presetFrame](TeskRenderer& r) {
          presetFrame(r);
          // This only unregisters the record. It is still a member of the frame data, so the check
          // below can read it and find it unwritten, while the region moves to 10 + 3 = 13.
          r.getFrameData().removeInterface(&r.getFrameData().filmOffset);
        },
        [](TeskRenderer& r, Object&) {
          EXPECT_EQ(r.getFrameData().output.regionLeft, 13.0f);
          EXPECT_EQ(r.getFrameData().filmOffset.filmOffsetX, 0.0f);
        }}});
}

const std::vector<std::string>& writerCalls(Object& writer) {
  // The cast relies on the object being a TestImageWriter, whose log interface is used without a
  // null check. The writer must outlive the use of the returned list.
  return static_cast<TestWriterLog*>(writer.get()->getInterface(EXT_TEST_WRITER_LOG))->calls();
}

struct Naming {
  const char* label;
  Params params;
  std::vector<std::string> expected;
};

TEST(SettingsOutput, RenderElementNaming) {
  // The lists are compared in order, so the sequence of the three calls counts too. The padding is
  // not a parameter of its own for render elements: it comes from anim_frame_padding, which is 4
  // when not given.
  const Naming rows[] = {
      {"defaults", {}, {"elements.padding 4", "elements.separator .", "elements.separateFolders 0"}},
      {"an empty divider is a dot",
       {{"relements_divider", S("")}, {"anim_frame_padding", I(6)}, {"relements_separateFolders", B(true)}},
       {"elements.padding 6", "elements.separator .", "elements.separateFolders 1"}},
      {"the divider's first character",
       {{"relements_divider", S("_x")}},
       {"elements.padding 4", "elements.separator _", "elements.separateFolders 0"}},
  };
  for (const Naming& n : rows) {
    SCOPED_TRACE(n.label);
    Object writer(scenePlugins(), "TestImageWriter");
    ASSERT_TRUE(writer.ok());
    // The word "elements" makes the test writer offer the naming interface; the writer further
    // down has only "png" and must record no calls.
    writer.set("formats", S("png elements"));
    Object o(settingsLibrary(), "SettingsOutput");
    for (const auto& p : n.params) o.set(p.first, p.second);
    TeskRenderer r;
    // The writer has to be in the options before the render begins, since the naming is passed to
    // it while render and frame are set up.
    options(r).imageWriter = writer.tesk();
    beginRenderAndFrame(o, r);
    EXPECT_EQ(writerCalls(writer), n.expected);
    endFrameAndRender(o, r);
  }
  // A writer without the naming interface, or a writer part without a plug-in, is passed by.
  Object writer(scenePlugins(), "TestImageWriter");
  writer.set("formats", S("png"));
  ExposureRecord noPlugin;
  for (PluginInterface* w : {static_cast<PluginInterface*>(writer.tesk()), static_cast<PluginInterface*>(&noPlugin)}) {
    Object o(settingsLibrary(), "SettingsOutput");
    TeskRenderer r;
    options(r).imageWriter = w;
    beginRenderAndFrame(o, r);
    endFrameAndRender(o, r);
  }
  EXPECT_TRUE(writerCalls(writer).empty());
}

// A frame stamp the test owns, in place of one from the core. It lives on the stack, so the
// settings may fill it but must not delete it.
class CoreFrameStamp : public SequenceDataFrameStamp {
public:
  PluginBase* getPlugin() override { return nullptr; }
};

SequenceDataFrameStamp* frameStampOf(TeskRenderer& r) {
  return static_cast<SequenceDataFrameStamp*>(r.getSequenceData().getInterface(EXT_SDATA_FRAMESTAMP));
}

// Ownership decides what happens at the end of a render: a stamp the settings attached goes away
// with renderEnd, while one that was already there is filled and stays.
TEST(SettingsOutput, FrameStampOverARender) {
  Object o(settingsLibrary(), "SettingsOutput");
  o.set("frame_stamp_text", S("%frame of %scene"));
  o.set("frame_stamp_enabled", B(true));
  TeskRenderer r;
  ASSERT_EQ(frameStampOf(r), nullptr);
  o.tesk()->renderBegin(&r);
  o.settings()->setupSequenceData(r.getSequenceData());
  SequenceDataFrameStamp* stamp = frameStampOf(r);
  ASSERT_NE(stamp, nullptr);
  EXPECT_STREQ(stamp->getName(), "EXT_SDATA_FRAMESTAMP");
  EXPECT_EQ(stamp->getPlugin(), nullptr);
  EXPECT_STREQ(stamp->text, "%frame of %scene");
  EXPECT_EQ(stamp->enabled, 1);
  // A second set-up reuses the attached stamp.
  o.set("frame_stamp_enabled", B(false));
  // The 3000 characters are cut to 2048, and strlen stopping there shows that the text is
  // terminated.
  o.set("frame_stamp_text", S(std::string(3000, 't').c_str()));
  o.settings()->setupSequenceData(r.getSequenceData());
  EXPECT_EQ(frameStampOf(r), stamp);
  EXPECT_EQ(std::strlen(stamp->text), 2048u);
  EXPECT_EQ(stamp->enabled, 0);
  o.tesk()->renderEnd(&r);
  EXPECT_EQ(frameStampOf(r), nullptr);
  o.tesk()->renderEnd(&r);  // a second renderEnd has nothing to remove
  EXPECT_EQ(frameStampOf(r), nullptr);

  // The core's own stamp is filled and left in place.
  CoreFrameStamp own;
  // The stamp is attached before the set-up, which looks for an existing one first and attaches
  // its own only when it finds none.
  r.getSequenceData().addInterface(&own, 0);
  o.set("frame_stamp_text", S("mine"));
  o.settings()->setupSequenceData(r.getSequenceData());
  EXPECT_EQ(frameStampOf(r), &own);
  EXPECT_STREQ(own.text, "mine");
  o.tesk()->renderEnd(&r);
  EXPECT_EQ(frameStampOf(r), &own);
  // The stamp is declared after the renderer and is destroyed before it, so it must be detached
  // here or the sequence data would keep a pointer to a dead object.
  r.getSequenceData().removeInterface(&own);

  // A render that ends after the object set up twice without a stamp of the core.
  Object unset(settingsLibrary(), "SettingsOutput");
  TeskRenderer r2;
  // No renderBegin comes before this set-up, and no stamp text is given, so the attached stamp has
  // an empty text. The renderEnd below must still release it.
  unset.settings()->setupSequenceData(r2.getSequenceData());
  ASSERT_NE(frameStampOf(r2), nullptr);
  EXPECT_STREQ(frameStampOf(r2)->text, "");
  unset.tesk()->renderEnd(&r2);
}

TEST(SettingsOutput, WithoutOutputOptions) {
  Object o(settingsLibrary(), "SettingsOutput");
  o.set("anim_start", F(2));
  o.set("img_file", S("x.png"));
  TeskRenderer r;
  RecordingProgress log;
  r.getSequenceData().progress = &log;
  // The record is unregistered but stays in memory as a member, so options(r) can still be read to
  // show that no file name was written.
  r.getSequenceData().removeInterface(&options(r));
  beginRenderAndFrame(o, r);
  EXPECT_EQ(warnings(log), (std::vector<std::string>{"[SettingsOutput] Cannot get EXT_SDATA_OUTPUT_OPTIONS interface.\n"}));
  EXPECT_EQ(options(r).fileName, nullptr);
  // The animation range lives in the sequence data itself, not in the missing record, so it is
  // still written.
  EXPECT_EQ(r.getSequenceData().animStart, 2.0);
  EXPECT_NE(frameStampOf(r), nullptr) << "the frame stamp step still runs";
  endFrameAndRender(o, r);
  r.getSequenceData().progress = nullptr;
  // Without a log object nothing is said and nothing breaks.
  TeskRenderer quiet;
  quiet.getSequenceData().removeInterface(&options(quiet));
  beginRenderAndFrame(o, quiet);
  endFrameAndRender(o, quiet);
}

}  // namespace
}  // namespace settingstest
