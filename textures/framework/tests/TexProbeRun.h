// One texprobe run over a scene of the test's: the plug-ins as JSON, one
// target, texprobe's options and a list of probe points; the numbers of
// each answer line. And the parameter lines paramdump prints for a type.
#pragma once
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace textest {

struct ProbeRun {
  std::vector<std::vector<double>> answers;  // one per point
  std::string errors;                        // what texprobe wrote to standard error
};

inline ProbeRun probeScene(const std::string& plugins, const std::string& target, const std::string& options,
                           const std::vector<std::string>& points) {
  using namespace TUtils;
  TempFolder dir;
  const std::string scene =
      dir.write("scene.json", "{\"render\": {\"width\": 4, \"height\": 4}, \"plugins\": [" + plugins + "]}");
  std::string lines;
  for (const std::string& p : points) lines += p + "\n";
  const std::string in = dir.write("in.txt", lines);
  std::string out;
  const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                                     TESK_TEST_PLUGIN_DIR + "\" " + options + " " + scene + " " + target + " <" + in,
                                 &out);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  ProbeRun run;
  run.errors = r.errors;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::vector<double> v;
    for (double x; words >> x;) v.push_back(x);
    run.answers.push_back(v);
  }
  EXPECT_EQ(run.answers.size(), points.size()) << out;
  return run;
}

inline void expectNumbers(const std::vector<double>& got, const std::vector<double>& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); k++) EXPECT_NEAR(got[k], want[k], tolerance) << "number " << k;
}

// What paramdump prints for a type, without its heading line.
inline std::vector<std::string> listing(const char* type) {
  std::string out;
  const TUtils::RunResult r =
      TUtils::runProgram(std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " " + type, &out);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, std::string("Parameters for plugin '") + type + "'");
  std::vector<std::string> printed;
  while (std::getline(lines, line)) printed.push_back(line.substr(0, 2) == "  " ? line.substr(2) : line);
  return printed;
}

}  // namespace textest
