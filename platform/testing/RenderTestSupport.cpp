/*
 * Runs programs as child processes through the shell and hands their exit status, messages and
 * images back to tests as plain values. A test writes or edits a scene in its own folder, renders
 * it, then reads and compares the images. Both renders of a thread comparison go through the same
 * runner, which captures output in a temporary folder of its own. No state is kept between calls.
 */
#include "platform/testing/RenderTestSupport.h"

#include "platform/testing/HairLoaderLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace TUtils {

RunResult runProgram(const std::string& command, std::string* output) {
  TempFolder dir;
  // The redirections are appended after the command, so a command may bring its own input
  // redirection.
  const std::string errFile = dir.file("stderr.txt"), outFile = dir.file("stdout.txt");
  // A run that hangs ends after five minutes (exit status 124) instead of holding the suite.
  const std::string line = "timeout -k 10 300 " + command + " >" + (output ? outFile : "/dev/null") + " 2>" + errFile;
  RunResult r;
  const int status = std::system(line.c_str());
  // The shell itself reports a child killed by signal 11 as exit status 139; the second branch
  // gives the same 139 when the shell process is the one killed. Any other status leaves -1.
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.exitCode = 128 + WTERMSIG(status);
  auto read = [](const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  r.errors = read(errFile);
  if (output) *output = read(outFile);
  return r;
}

RunResult runRender(const std::string& arguments) {
  RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/tesk-render -plugindir " + TESK_PLUGIN_DIR + " " + arguments);
  dropHairLoaderLines(r.errors);
  return r;
}

std::string bunnyPath() { return std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj"; }

std::string writeBunnyScene(const TempFolder& dir, const std::string& name, int width, int height, int samples,
                            const std::string& output, bool bunny, bool ground) {
  // The sky always comes first, so each optional block can begin with a comma.
  std::string plugins = R"({"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}})";
  if (bunny)
    plugins += R"(,
      {"type": "GeomStaticMesh", "name": "bunnyMesh", "obj": ")" + bunnyPath() + R"("},
      {"type": "Node", "name": "bunny", "params": {"geometry": "@bunnyMesh"}})";
  // Corners 0, 2, 1 span edges (4, 0, 4) and (4, 0, 0), whose cross product (0, 16, 0) points up;
  // 0, 3, 2 agrees.
  if (ground)
    plugins += R"(,
      {"type": "GeomStaticMesh", "name": "groundMesh",
       "params": {"vertices": [[-2, 0.0334, -2], [2, 0.0334, -2], [2, 0.0334, 2], [-2, 0.0334, 2]],
                  "faces": [0, 2, 1, 0, 3, 2]}},
      {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh"}})";
  return dir.write(name, R"({"render": {"width": )" + std::to_string(width) + R"(, "height": )" +
                             std::to_string(height) + R"(, "samples": )" + std::to_string(samples) +
                             R"(, "seed": 3, "output": ")" + output + R"(",
      "camera": {"position": [-0.04, 0.17, 0.40], "target": [-0.02, 0.09, 0.0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [)" + plugins + "]}");
}

Image readImage(const std::string& path) {
  Image image;
  std::string error;
  EXPECT_TRUE(readEXR(path, image, error)) << error;
  return image;
}

bool renderOnOneAndEight(const std::string& scene, const std::string& first, const std::string& second, Image& one,
                         Image& eight) {
  // Without the quotes the shell would end the command at the semicolon between the folders.
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult a = runRender(plugins + "-q -threads 1 " + scene);
  EXPECT_EQ(a.exitCode, 0) << a.errors;
  const RunResult b = runRender(plugins + "-q -threads 8 -o " + second + " " + scene);
  EXPECT_EQ(b.exitCode, 0) << b.errors;
  // Checked only after both runs, so each failure gets reported; the images then stay untouched.
  if (a.exitCode != 0 || b.exitCode != 0) return false;
  one = readImage(first);
  eight = readImage(second);
  return true;
}

// Exact comparison: a NaN counts as differing even from itself.
int differingValues(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return int(std::max(a.rgba.size(), b.rgba.size()));
  int differing = 0;
  for (size_t i = 0; i < a.rgba.size(); i++) differing += a.rgba[i] != b.rgba[i];
  return differing;
}

std::string editedText(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits) {
  std::ifstream in(path);
  if (!in) return "";
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  // Each search starts over on the text already edited: a to b, then b to c, turns "ab" into "cb".
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return "";
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace TUtils
