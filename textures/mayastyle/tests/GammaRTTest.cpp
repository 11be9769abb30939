// MayaGamma's real-time description through texprobe -rt: its input's
// description first, then "gamma" with the reciprocal of the gamma's mean
// mid-range; nothing for a target other than "MaterialDescriptor".
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace textest;

namespace {

struct Described {
  int exitCode;
  std::string text;
};

// Writes a 4 by 4 scene holding the given plugins, runs texprobe on it and keeps both the exit
// code and the printed text. The instance asked for is fixed as "g", so each case must name the
// node under test "g". The folder object stays in scope until the run has ended.
Described describe(const std::string& plugins, const std::string& target) {
  TempFolder dir;
  const std::string scene =
      dir.write("scene.json", "{\"render\": {\"width\": 4, \"height\": 4}, \"plugins\": [" + plugins + "]}");
  std::string out;
  const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir " + probePluginFolder() + " -rt " +
                                     target + " color " + scene + " g",
                                 &out);
  return {r.exitCode, out};
}

TEST(GammaRT, TheDescriptionLine) {
  // Ends in a comma so that it can stand before another node in the scene's plugin array.
  const std::string input = node("TestRTTexture", "in", "\"raw_color\": [0.2, 0.4, 0.6]") + ", ";
  struct Case {
    const char* label;
    std::string plugins;
    const char* target;
    int exitCode;
    std::string text;  // the whole text, or its end after the input's
  };
  // In the second case the mid-ranges are (1 + 3) / 2 = 2, (2 + 4) / 2 = 3 and (3 + 5) / 2 = 4;
  // their mean is 3, hence 0.333333.
  const Case cases[] = {
      {"a constant gamma of 2.2: 1 / 2.2", node("MayaGamma", "g", "\"gamma\": [2.2, 2.2, 2.2, 1]"),
       "MaterialDescriptor", 0, "gamma 0.454545\n"},
      {"the mean of the mid-ranges (2, 3, 4): 1 / 3",
       node("TestCommonTexture", "range", "\"raw_min\": [1, 2, 3, 1], \"raw_max\": [3, 4, 5, 1]") + ", " +
           node("MayaGamma", "g", "\"gamma\": \"@range\""),
       "MaterialDescriptor", 0, "gamma 0.333333\n"},
      {"the input's description first", input + node("MayaGamma", "g", "\"input\": \"@in\", \"gamma\": [2, 2, 2, 1]"),
       "MaterialDescriptor", 0, "gamma 0.500000\n"},
      {"nothing connected: written, empty", node("MayaGamma", "g"), "MaterialDescriptor", 0, ""},
      {"another target: nothing", node("MayaGamma", "g", "\"gamma\": [2.2, 2.2, 2.2, 1]"), "OCL", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Described d = describe(c.plugins, c.target);
    EXPECT_EQ(d.exitCode, c.exitCode);
    // Only the case that connects "@in" prints more than its own text, so its start and end are
    // checked apart and whatever lies between is left open.
    if (c.plugins.find("@in") != std::string::npos) {
      EXPECT_EQ(d.text.rfind("color 0.2 0.4 0.6 1.0\n", 0), 0u) << d.text;
      // Must stop the test here: with a shorter text the unsigned subtraction below would wrap and
      // substr would throw.
      ASSERT_GE(d.text.size(), c.text.size());
      EXPECT_EQ(d.text.substr(d.text.size() - c.text.size()), c.text) << d.text;
    } else {
      EXPECT_EQ(d.text, c.text);
    }
  }
}

}  // namespace
