// The six image-format settings: what they hand the scene's image writer,
// the three messages when the writer cannot take them, and the EXR settings'
// sequence-data fields and camera header.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskImageWriter.h"
#include "raycast/settingsbase/RenderViewBase.h"
#include "raycast/settings/tests/SettingsTestSupport.h"
#include "raycast/settings/tests/plugins/TestImageWriter.h"

#include <cstring>

namespace settingstest {
namespace {

RenderViewExtension* renderView(Object& o) {
  return static_cast<RenderViewExtension*>(o.get()->getInterface(EXT_RENDER_VIEW));
}

// The set-up calls of either family of settings.
void setupSequence(Object& o, TeskRenderer& r) {
  // An object without a render-settings interface is taken to be a render view, whose pointer is
  // then used unchecked, so it has to be one of the two.
  if (RenderSettingsInterface* s = o.settings()) s->setupSequenceData(r.getSequenceData());
  else renderView(o)->setupSequenceData(r.getSequenceData());
}
void setupFrame(Object& o, TeskRenderer& r) {
  if (RenderSettingsInterface* s = o.settings()) s->setupFrameData(r.getFrameData());
  else renderView(o)->setupFrameData(r.getFrameData());
}

TestWriterLog* writerLog(Object& writer) {
  return static_cast<TestWriterLog*>(writer.get()->getInterface(EXT_TEST_WRITER_LOG));
}

struct Format {
  const char* type;
  const char* format;   // as the messages name it
  const char* answers;  // the writer's name of its interface
  Params params;
  std::vector<std::string> calls;
};

// noOptions takes the output options away, noWriter leaves them without a writer,
// writerWithoutFormat answers everything but the format asked for, and writerWithoutPlugin is a
// part that has no plug-in to ask. The value is also printed as a number in the failure trace.
enum Situation { noOptions, noWriter, writerWithoutFormat, writerWithoutPlugin, writerWithFormat };

TEST(ImageFormatSettings, HandTheWriterTheirValuesOrSayWhyNot) {
  // Each value differs from the default in the table below, so a parameter that is ignored cannot
  // pass.
  const Format formats[] = {
      {"SettingsEXR", "EXR", "exr",
       {{"compression", I(4)}, {"bits_per_channel", I(32)}, {"extra_attributes", S("owner=me")}},
       {"exr.compression 4", "exr.bitsPerChannel 32", "exr.extraAttributes owner=me"}},
      {"SettingsPNG", "PNG", "png", {{"compression", I(3)}, {"bits_per_channel", I(16)}},
       {"png.compression 3", "png.bitsPerChannel 16"}},
      {"SettingsJPEG", "JPEG", "jpeg", {{"quality", I(42)}}, {"jpeg.quality 42"}},
      {"SettingsTIFF", "TIFF", "tiff", {{"bits_per_channel", I(16)}}, {"tiff.bitsPerChannel 16"}},
      {"SettingsSGI", "SGI", "sgi", {{"bits_per_channel", I(16)}}, {"sgi.bitsPerChannel 16"}},
      {"SettingsTGA", "TGA", "tga", {{"compression", I(0)}}, {"tga.compression 0"}},
  };
  // Rows must stay in the order of formats, since both tables are read with the same index k. The
  // format name is empty because the messages are built from formats.
  const Format defaults[] = {
      {"SettingsEXR", "", "exr", {}, {"exr.compression 0", "exr.bitsPerChannel 16", "exr.extraAttributes "}},
      {"SettingsPNG", "", "png", {}, {"png.compression 9", "png.bitsPerChannel 8"}},
      {"SettingsJPEG", "", "jpeg", {}, {"jpeg.quality 85"}},
      {"SettingsTIFF", "", "tiff", {}, {"tiff.bitsPerChannel 32"}},
      {"SettingsSGI", "", "sgi", {}, {"sgi.bitsPerChannel 8"}},
      {"SettingsTGA", "", "tga", {}, {"tga.compression 2"}},
  };
  for (size_t k = 0; k < std::size(formats); k++) {
    const Format& f = formats[k];
    for (Situation s : {noOptions, noWriter, writerWithoutFormat, writerWithoutPlugin, writerWithFormat})
      for (bool given : {true, false}) {
        SCOPED_TRACE(std::string(f.type) + ", situation " + std::to_string(s) + (given ? "" : ", defaults"));
        Object writer(scenePlugins(), "TestImageWriter");
        // The writer answers every other format, so that a class asking for the wrong one shows.
        std::string answered = "elements";
        // For SettingsPNG the writer answers "elements exr jpeg tiff sgi tga", and png joins them
        // only in the last situation.
        for (const Format& g : formats)
          if (std::strcmp(g.answers, f.answers) != 0 || s == writerWithFormat) answered += std::string(" ") + g.answers;
        writer.set("formats", S(answered.c_str()));
        ExposureRecord partWithoutPlugin;
        Object o(settingsLibrary(), f.type);
        ASSERT_TRUE(o.ok());
        if (given)
          for (const auto& p : f.params) o.set(p.first, p.second);
        TeskRenderer r;
        RecordingProgress log;
        r.getSequenceData().progress = &log;
        OutputOptionsRecord& opts = r.getSequenceData().outputOptions;
        if (s == noOptions) r.getSequenceData().removeInterface(&opts);
        if (s == writerWithoutPlugin) opts.imageWriter = &partWithoutPlugin;
        if (s == writerWithoutFormat || s == writerWithFormat) opts.imageWriter = writer.tesk();
        // Both set-ups run in each situation. A failure is reported once in total, so the frame
        // set-up must stay silent after the sequence set-up has warned.
        setupSequence(o, r);
        setupFrame(o, r);
        std::vector<std::string> expectedCalls, expectedLines;
        const std::string cls = std::string("[") + f.type + "] ";
        switch (s) {
          case noOptions: expectedLines = {cls + "Cannot get EXT_SDATA_OUTPUT_OPTIONS interface.\n"}; break;
          case noWriter: expectedLines = {cls + "No image writer specified.\n"}; break;
          case writerWithoutFormat:
          case writerWithoutPlugin:
            expectedLines = {cls + "Image writer does not support " + f.format + " settings.\n"};
            break;
          case writerWithFormat:
            expectedCalls = given ? f.calls : defaults[k].calls;
            // The camera header is written by the frame set-up, so it follows the three calls of
            // the sequence set-up; the other formats have nothing to add per frame.
            if (std::strcmp(f.type, "SettingsEXR") == 0) expectedCalls.push_back("exr.cameraHeader ");
            break;
        }
        EXPECT_EQ(warnings(log), expectedLines);
        EXPECT_EQ(writerLog(writer)->calls(), expectedCalls);
        o.tesk()->renderEnd(&r);
        r.getSequenceData().progress = nullptr;
      }
  }
}

struct ExrFields {
  const char* label;
  Params params;
  int halfFloat, compression;
  const char* extra;  // null: a null pointer in the sequence data
};

TEST(ImageFormatSettings, EXRSequenceFields) {
  const ExrFields rows[] = {
      {"defaults", {}, 1, 0, nullptr},
      {"32 bits are full floats", {{"bits_per_channel", I(32)}, {"compression", I(5)}}, 0, 5, nullptr},
      {"16 bits are half floats", {{"bits_per_channel", I(16)}}, 1, 0, nullptr},
      {"any other width is full floats", {{"bits_per_channel", I(8)}}, 0, 0, nullptr},
      {"extra attributes", {{"extra_attributes", S("a=1;b=2")}}, 1, 0, "a=1;b=2"},
      {"empty extra attributes are null", {{"extra_attributes", S("")}}, 1, 0, nullptr},
  };
  // The sequence fields do not depend on the output options: the same rows must hold when those
  // are missing and no writer can be found.
  for (bool withOptions : {true, false})
    for (const ExrFields& e : rows) {
      SCOPED_TRACE(std::string(e.label) + (withOptions ? "" : ", without output options"));
      Object o(settingsLibrary(), "SettingsEXR");
      for (const auto& p : e.params) o.set(p.first, p.second);
      TeskRenderer r;
      if (!withOptions) r.getSequenceData().removeInterface(&r.getSequenceData().outputOptions);
      // Values that no row expects, so a field left unwritten fails; only the flags 0x5 must come
      // through unchanged, because auto_data_window is not set here.
      r.getSequenceData().exr = EXROutputFields{0x5, 7, 7, "stale"};
      setupSequence(o, r);
      const EXROutputFields& x = r.getSequenceData().exr;
      EXPECT_EQ(x.halfFloat, e.halfFloat);
      EXPECT_EQ(x.compression, e.compression);
      EXPECT_EQ(x.outputFlags, 0x5u);
      if (e.extra) {
        ASSERT_NE(x.extraAttributes, nullptr);
        EXPECT_STREQ(x.extraAttributes, e.extra);
      } else {
        EXPECT_EQ(x.extraAttributes, nullptr);
      }
    }
}

TEST(ImageFormatSettings, EXRExtraAttributesOutliveAChangeOfTheParameter) {
  Object o(settingsLibrary(), "SettingsEXR");
  o.set("extra_attributes", S("first=1"));
  TeskRenderer r;
  setupSequence(o, r);
  // This pointer is kept across the change to show that the sequence data points at a copy of the
  // text, not at the bound string, and that the copy lives until the next sequence set-up.
  const char* given = r.getSequenceData().exr.extraAttributes;
  o.set("extra_attributes", S("second=2"));  // the bound string takes the new text at once
  o.tesk()->frameBegin(&r);
  EXPECT_STREQ(given, "first=1");
  // Only a new set-up brings the new text in; given is not read after this, since its copy may be
  // gone.
  setupSequence(o, r);
  EXPECT_STREQ(r.getSequenceData().exr.extraAttributes, "second=2");
}

TEST(ImageFormatSettings, EXRAutoDataWindowSetsAndClearsItsFlag) {
  Object o(settingsLibrary(), "SettingsEXR");
  TeskRenderer r;
  r.getSequenceData().exr.outputFlags = 0x1;
  // 0x200 is the flag in question and 0x1 stands for the other flags. Setting it twice keeps
  // 0x201, so the bit is set, not toggled, and switching off turns 0x201 back into 0x1 rather than
  // 0.
  const std::pair<bool, uint32_t> steps[] = {{true, 0x201}, {true, 0x201}, {false, 0x1}, {true, 0x201}};
  for (const auto& step : steps) {
    o.set("auto_data_window", B(step.first));
    setupSequence(o, r);
    EXPECT_EQ(r.getSequenceData().exr.outputFlags, step.second) << "auto_data_window " << step.first;
  }
}

struct Header {
  const char* label;
  bool physical, clipping;
  // The values expected in the header, not those put into the frame data.
  float filmWidth, focalLength, fNumber, clipNear, clipFar;
};

TEST(ImageFormatSettings, EXRCameraHeader) {
  // Both rows fill the frame data alike with 24, 50 and 2.8 and clipping 0.5 to 900. The second
  // row must ignore these and fall back to film width 36, focal length 40, f-number 8 and the
  // range 0 to 1e30.
  const Header rows[] = {
      {"physical camera and clipping", true, true, 24.0f, 50.0f, 2.8f, 0.5f, 900.0f},
      {"no physical camera, no clipping", false, false, 36.0f, 40.0f, 8.0f, 0.0f, 1e30f},
  };
  for (const Header& h : rows) {
    SCOPED_TRACE(h.label);
    Object writer(scenePlugins(), "TestImageWriter");
    writer.set("formats", S("exr"));
    Object o(settingsLibrary(), "SettingsEXR");
    TeskRenderer r;
    r.getSequenceData().outputOptions.imageWriter = writer.tesk();
    TeskFrameData& f = r.getFrameData();
    f.cameraView.axes[0] = Vector(1, 2, 3);
    f.cameraView.axes[1] = Vector(4, 5, 6);
    f.cameraView.axes[2] = Vector(7, 8, 9);
    f.cameraView.position = TracePoint(10.25, -20.5, 1e8 + 0.5);
    f.pointOffset = TracePoint(1.0, 2.0, 3.0);
    f.cameraView.projection = 3;
    f.cameraView.clipping = h.clipping;
    f.cameraView.clipNear = 0.5f;
    f.cameraView.clipFar = 900.0f;
    f.fov = 1.5707964f;
    f.focalDist = 123.0f;
    f.aperture = 4.5f;
    f.output.pixelAspect = 1.25f;
    f.physicalCamera.fNumber = 2.8f;
    f.physicalCamera.filmWidth = 24.0f;
    f.physicalCamera.focalLength = 50.0f;
    if (!h.physical) f.removeInterface(&f.physicalCamera);
    setupSequence(o, r);
    setupFrame(o, r);
    ASSERT_EQ(writerLog(writer)->calls().back(), "exr.cameraHeader ");
    const EXRCameraHeader& c = writerLog(writer)->lastHeader();
    EXPECT_EQ(c.valid, 1);
    // The rows are the first axis, the third, the negated second, and the position plus
    // pointOffset: 10.25 + 1 = 11.25 and -20.5 + 2 = -18.5. The z sum comes to 1e8, since floats
    // of that size lie 8 apart and the 3.5 is rounded away.
    const float matrix[16] = {1, 2, 3, 0, 7, 8, 9, 0, -4, -5, -6, 0,
                              10.25f + 1.0f, -20.5f + 2.0f, float(1e8 + 0.5) + 3.0f, 1.0f};
    for (int i = 0; i < 16; i++) EXPECT_EQ(c.matrix[i], matrix[i]) << "matrix element " << i;
    EXPECT_EQ(c.projection, 3);
    EXPECT_EQ(c.filmWidth, h.filmWidth);
    // Radians to degrees, about 90. The comparison is exact, and another order of the
    // multiplication and division could differ in the last bit.
    EXPECT_EQ(c.fov, 180.0f * 1.5707964f / 3.1415927f);
    EXPECT_EQ(c.focalDistance, 123.0f);
    EXPECT_EQ(c.aperture, 4.5f);
    EXPECT_EQ(c.pixelAspect, 1.25f);
    EXPECT_EQ(c.clipNear, h.clipNear);
    EXPECT_EQ(c.clipFar, h.clipFar);
    EXPECT_EQ(c.focalLength, h.focalLength);
    EXPECT_EQ(c.fNumber, h.fNumber);
    o.tesk()->renderEnd(&r);
  }
}

// The writer found at the render's start is not used once it may be gone:
// after renderEnd, or after a set-up that found no writer.
TEST(ImageFormatSettings, EXRForgetsTheWriterItCannotReach) {
  Object writer(scenePlugins(), "TestImageWriter");
  writer.set("formats", S("exr"));
  Object o(settingsLibrary(), "SettingsEXR");
  TeskRenderer r;
  r.getSequenceData().outputOptions.imageWriter = writer.tesk();
  setupSequence(o, r);
  setupFrame(o, r);
  const size_t calls = writerLog(writer)->calls().size();
  o.tesk()->renderEnd(&r);
  // No header may be written here, as renderEnd has dropped the writer although the object itself
  // still exists.
  setupFrame(o, r);
  EXPECT_EQ(writerLog(writer)->calls().size(), calls);
  setupSequence(o, r);
  r.getSequenceData().outputOptions.imageWriter = nullptr;
  // This set-up finds no writer, so it must also drop the one found just before; otherwise the
  // frame set-up would send a header to it.
  setupSequence(o, r);
  setupFrame(o, r);
  // Four calls came from the first render, three values and a header. The second sequence set-up
  // adds its three values, 7 in all; a header from either later frame set-up would make it more.
  EXPECT_EQ(writerLog(writer)->calls().size(), calls + 3);
  // The writer got the address of the bound (empty) string, which it may read.
  const CharString* extra = writerLog(writer)->lastExtraAttributes();
  ASSERT_NE(extra, nullptr);
  EXPECT_TRUE(extra->isEmpty());
}

}  // namespace
}  // namespace settingstest
