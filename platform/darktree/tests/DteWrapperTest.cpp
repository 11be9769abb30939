// The DarkTree engine stand-in: its material file format, what it answers
// from a loaded file, and the errors it throws for files it cannot take.
#include "platform/darktree/DteWrapper.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>

namespace {

// Gives each test a fresh engine and a temporary folder for the material files it writes.
struct Engine : ::testing::Test {
  TUtils::TempFolder folder;
  DteEngine* engine = nullptr;

  // The call log switch takes no engine, so it outlives a test; turning it on here undoes what an
  // earlier test may have left.
  void SetUp() override {
    dteKeepCallLog(true);
    ASSERT_NE(dteInitialize(), 0);
    engine = dteCreate(2, 0);
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override { dteDestroy(engine); }

  std::string write(const std::string& text) {
    return folder.write("m.dtm", text);
  }
  // Works on a copy of `base`, whose own channel is overridden by the argument, so one request can
  // serve several channels.
  std::vector<float> eval(int channel, const DteRequest& base = {}, const DteTweak* tweaks = nullptr, int count = 0) {
    DteRequest q = base;
    q.channel = channel;
    // Starts at -1 so that an evaluation that writes nothing does not pass for an answer of 0.
    float out[dteOutputFloats] = {-1, -1, -1};
    dteEvaluate(out, engine, &q, tweaks, count);
    return {out[0], out[1], out[2]};
  }
};

TEST_F(Engine, AnswersTheFilesTypeChannelsAndTweaks) {
  // Channel 6 refers to tag 7 before the tweak line that declares it, which the format allows.
  dteLoad(engine, write("dtematerial 1\n# a comment\ntype 4\nchannel 0 const 0.2 0.4 0.6\nchannel 3 const 0.5\n"
                        "channel 21 normal\nchannel 5 camdist\nchannel 6 tweak 7\ntweak shine 7 1\ntweak tint 9 5\n"
                        "end\n")
                      .c_str());
  EXPECT_EQ(dteType(engine), 4);
  EXPECT_EQ(eval(0), (std::vector<float>{0.2f, 0.4f, 0.6f}));
  EXPECT_EQ(eval(3), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  DteRequest q{};
  q.normal[0] = 0.6f, q.normal[2] = 0.8f;
  q.cameraDistance = 0.25f;
  EXPECT_EQ(eval(21, q), (std::vector<float>{0.6f, 0, 0.8f}));
  EXPECT_EQ(eval(5, q)[0], 0.25f);
  const float shine = 0.75f;
  // Tag 7 links three things: the channel 6 line, the "shine" tweak and the value fed here.
  const DteTweak fed{7, 0, &shine};
  EXPECT_EQ(eval(6, q, &fed, 1)[0], 0.75f);
  EXPECT_EQ(eval(6, q)[0], 0) << "an unfed tweak answers 0";
  EXPECT_EQ(dteTweak_AccessTag(engine, "shine"), 7);
  EXPECT_EQ(dteTweak_Type(engine, "tint"), 5);
  EXPECT_EQ(dteTweak_AccessTag(engine, "nothing"), -1);
  // Channels the file leaves out answer the neutral values.
  EXPECT_EQ(eval(22)[0], 1);
  EXPECT_EQ(eval(16)[0], 1.55f);
  EXPECT_EQ(eval(13)[0], 0);
}

TEST_F(Engine, RejectsFilesItCannotTake) {
  const struct {
    const char* label;
    const char* text;
    const char* says;
  } cases[] = {
      {"truncated", "dtematerial 1\ntype 4\nchannel 0 const 1 1 1\n", "truncated"},
      {"no header", "type 4\nend\n", "not a material file"},
      {"empty", "", "empty"},
      {"bad channel", "dtematerial 1\nchannel 64 const 1\nend\n", "line 2"},
      {"two numbers", "dtematerial 1\nchannel 0 const 1 2\nend\n", "one or three"},
      {"bad keyword", "dtematerial 1\ncolour 1\nend\n", "unknown keyword"},
      {"text after end", "dtematerial 1\nend\ntype 4\n", "after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      dteLoad(engine, write(c.text).c_str());
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("m.dtm"), std::string::npos) << e.what();
    }
    // The truncated case has a valid "type 4" before the failure, so a type of 0 shows that
    // nothing from a partly read file reaches the engine.
    EXPECT_EQ(dteType(engine), 0);
  }
  EXPECT_THROW(dteLoad(engine, folder.file("missing.dtm").c_str()), std::runtime_error);
  // Files that never end or fail after the open: refused at once by name.
  const std::string fifo = folder.file("pipe.dtm");
  // Opening a FIFO for reading normally waits for a writer, and none exists here: a loader that
  // simply opened the path would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /proc/self/mem passes as a regular file, but reading it from offset 0 fails because that
  // address is not mapped, so it reaches the read error rather than the file type check.
  const struct {
    std::string file, says;
  } endless[] = {{fifo, "\"" + fifo + "\": not a regular file"},
                 {"/dev/zero", "\"/dev/zero\": not a regular file"},
                 {"/proc/self/mem", "\"/proc/self/mem\": cannot be read (Input/output error)"}};
  for (const auto& c : endless) {
    SCOPED_TRACE(c.file);
    try {
      dteLoad(engine, c.file.c_str());
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // Compares the whole message, unlike the loop above, so the reason has to be exact too.
      EXPECT_EQ(std::string(e.what()), "cannot open material file " + c.says);
    }
  }
  dteLoad(engine, "");
  EXPECT_EQ(dteType(engine), 0) << "an empty path loads nothing";
}

TEST_F(Engine, ThrowsWhereTheFileOrTheEnvironmentSays) {
  dteLoad(engine, write("dtematerial 1\ntype 4\nchannel 0 const nan 0 0\nthrow dteType\nend\n").c_str());
  EXPECT_THROW(dteType(engine), std::runtime_error);
  // NaN compares unequal to itself, so the vector comparison used elsewhere could not check this
  // value.
  EXPECT_TRUE(std::isnan(eval(0)[0]));
  // The same evaluation has just succeeded on this engine, so the error can only come from the
  // variable, which therefore takes effect after the load.
  setenv("DTE_THROW", "dteEvaluate", 1);
  EXPECT_THROW(eval(0), std::runtime_error);
  // The variable belongs to the whole process; left set, it would reach the evaluations of later
  // tests.
  unsetenv("DTE_THROW");
  const auto log = dteCallLog();
  ASSERT_FALSE(log.empty());
  // The entry holds the channel and the number of tweaks fed, both 0 here.
  EXPECT_EQ(log.back(), "dteEvaluate 0 tweaks 0");
}

// A caller that never asks for the log (a render) leaves none behind: the
// evaluations still answer, the log stays as it was.
TEST_F(Engine, KeepsTheCallLogOnlyWhenAsked) {
  dteLoad(engine, write("dtematerial 1\ntype 4\nchannel 0 const 0.2 0.4 0.6\nend\n").c_str());
  // Empties the log after the load, so the check below sees only what happens while logging is
  // off.
  dteClearCallLog();
  dteKeepCallLog(false);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(eval(0), (std::vector<float>{0.2f, 0.4f, 0.6f}));
  EXPECT_EQ(dteType(engine), 4);
  EXPECT_TRUE(dteCallLog().empty());
  dteKeepCallLog(true);
  eval(0);
  // Exactly one entry: the thousand evaluations made while logging was off do not turn up later.
  EXPECT_EQ(dteCallLog(), (std::vector<std::string>{"dteEvaluate 0 tweaks 0"}));
}

}  // namespace
