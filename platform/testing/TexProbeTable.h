// Texture tables through texprobe: each case a scene of its own (the
// plug-ins as JSON), one texture (or output) of it evaluated at one point,
// its printed numbers against the expected ones. The plug-in folders are
// the build's and the test plug-ins' unless a table names others (a
// folder of links to the few libraries it needs loads faster).
#pragma once
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace textest {

struct ProbeCase {
  const char* label;
  std::string plugins;  // the scene's "plugins" entries, without the brackets
  std::string target;   // the plug-in or output probed
  std::vector<double> expected;
  double tolerance = 1e-6;
};

inline std::string allPluginFolders() { return std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR; }

// The numbers texprobe prints for `target` at the points of `lines` (one
// "x y z" a line), run under the environment assignments `env` of env(1)
// ("NAME=value", "-u NAME"; none when empty); a failure when it fails.
inline std::vector<double> probeLines(const std::string& plugins, const std::string& target, const std::string& lines,
                                      const std::string& pluginFolders = allPluginFolders(),
                                      const std::string& env = "") {
  using namespace TUtils;
  TempFolder dir;
  const std::string scene =
      dir.write("scene.json", "{\"render\": {\"width\": 4, \"height\": 4}, \"plugins\": [" + plugins + "]}");
  const std::string in = dir.write("in.txt", lines);
  std::string out;
  const std::string program = (env.empty() ? "" : "env " + env + " ") + std::string(TESK_BIN_DIR) + "/texprobe";
  const RunResult r =
      runProgram(program + " -plugindir \"" + pluginFolders + "\" " + scene + " " + target + " <" + in, &out);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  std::istringstream words(out);
  std::vector<double> v;
  for (double x; words >> x;) v.push_back(x);
  return v;
}

// The numbers texprobe prints for `target` at (0.5, 0.5, 0).
inline std::vector<double> probeOnce(const std::string& plugins, const std::string& target,
                                     const std::string& pluginFolders = allPluginFolders()) {
  return probeLines(plugins, target, "0.5 0.5 0\n", pluginFolders);
}

inline void runProbeTable(const std::vector<ProbeCase>& cases, const std::string& pluginFolders = allPluginFolders()) {
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<double> got = probeOnce(c.plugins, c.target, pluginFolders);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t k = 0; k < got.size(); k++) EXPECT_NEAR(got[k], c.expected[k], c.tolerance) << "channel " << k;
  }
}

}  // namespace textest
