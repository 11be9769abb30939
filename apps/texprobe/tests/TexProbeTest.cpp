// texprobe run as a program: the test textures of a scene read at points
// (colour, outputs, bump, flags, depth, a transform), and names that are no
// texture.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

struct Probe {
  // Stays -1 until a run has set it, which no finished program returns.
  int exitCode = -1;
  std::string out, errors;
};

// Runs texprobe through the shell with `input` as its standard input. The arguments go in
// unquoted, so they must hold no characters special to the shell; the plug-in folders are quoted
// because of the ';' between them. Each call overwrites the three files of the one before.
Probe runProbe(const TempFolder& dir, const std::string& arguments, const std::string& input) {
  const std::string in = dir.write("in.txt", input), out = dir.file("out.txt"), err = dir.file("err.txt");
  const std::string command = std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                              TESK_TEST_PLUGIN_DIR + "\" " + arguments + " <" + in + " >" + out + " 2>" + err;
  Probe p;
  const int status = std::system(command.c_str());
  // A program ended by a signal is reported as 128 plus its number, as shells do, so a crash
  // cannot pass for the exit status 1 that the failure cases expect.
  p.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto slurp = [](const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  p.out = slurp(out);
  p.errors = slurp(err);
  return p;
}

// The expected numbers below follow from this scene. For \"t\", red is 0.2 * 0.5 = 0.1, inverted
// to 0.9, while alpha stays 0.5. For \"keyed\", time 0.5 lies halfway between the black and the
// coloured key, which gives 0.5, 0.25, 0.125.
const char* sceneText = R"({"render": {"width": 4, "height": 4}, "plugins": [
    {"type": "TestCommonTexture", "name": "t", "params": {"raw_color": [0.2, 0.4, 0.6], "raw_alpha": 0.5,
     "raw_bump": [1, 2, 3], "invert": true, "color_mult": [0.5, 0.5, 0.5, 1]}},
    {"type": "TestCommonTexture", "name": "keyed", "params": {"raw_color": [1, 1, 1],
     "color_mult": {"keys": [[0, [0, 0, 0, 1]], [1, [1, 0.5, 0.25, 1]]]}}},
    {"type": "TestTransformTexture", "name": "xf", "params": {"transform": {"matrix": [[1, 2, 3], [4, 5, 6], [7, 8, 9]],
     "offset": [10, 11, 12]}}},
    {"type": "GeomStaticMesh", "name": "mesh", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
     "faces": [0, 1, 2]}}]})";

// The numbers of each line of the output.
std::vector<std::vector<double>> linesOf(const std::string& text) {
  std::vector<std::vector<double>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    lines.emplace_back();
    // Reading stops at the first word that is no number, and a blank line gives an empty entry, so
    // stray text in the output shows up as a wrong count.
    for (double x; l >> x;) lines.back().push_back(x);
  }
  return lines;
}

TEST(TexProbe, AnswersPerLine) {
  TempFolder dir;
  const std::string scene = dir.write("scene.json", sceneText);
  typedef std::vector<std::vector<double>> Lines;
  struct Case {
    const char* label;
    std::string arguments;
    std::string input;
    Lines want;
  };
  // out_intensity is the mean of the final colour, (0.9 + 0.8 + 0.7) / 3 = 0.8. The raw evaluation
  // leaves the multiplier out and turns the inversion into a change of sign: 0.2 becomes -0.2.
  const Case cases[] = {
      {"colour: multiplied, then inverted", scene + " t", "0 0 0\n1 2 3 0 1 0\n",
       {{0.9, 0.8, 0.7, 0.5}, {0.9, 0.8, 0.7, 0.5}}},
      {"out_alpha", scene + " t::out_alpha", "0 0 0\n", {{0.5}}},
      {"out_intensity", scene + " t::out_intensity", "0 0 0\n", {{0.8}}},
      {"bump: inverted", "-bump " + scene + " t", "0 0 0\n", {{-1, -2, -3}}},
      {"raw evaluation", "-flags 134217728 " + scene + " t", "0 0 0\n", {{-0.2, -0.4, -0.6, 0.5}}},
      {"a keyed multiplier at time 0.5", "-time 0.5 " + scene + " keyed", "0 0 0\n", {{0.5, 0.25, 0.125, 1}}},
      {"the evaluation count output", "-depth 2 " + scene + " t::evaluations", "0 0 0\n", {{0}}},
      {"a transform: its columns, then its offset", scene + " xf", "0 0 0\n",
       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Probe p = runProbe(dir, c.arguments, c.input);
    EXPECT_EQ(p.exitCode, 0) << p.errors;
    const Lines got = linesOf(p.out);
    // These counts are asserted, not just expected, because the loops index `want` by the size of
    // `got`.
    ASSERT_EQ(got.size(), c.want.size()) << p.out;
    for (size_t i = 0; i < got.size(); i++) {
      ASSERT_EQ(got[i].size(), c.want[i].size()) << p.out;
      for (size_t k = 0; k < got[i].size(); k++) EXPECT_NEAR(got[i][k], c.want[i][k], 1e-6) << p.out;
    }
  }
}

TEST(TexProbe, NamesThatAreNoTextureFail) {
  TempFolder dir;
  const std::string scene = dir.write("scene.json", sceneText);
  struct Case {
    const char* label;
    const char* target;
    const char* named;
  };
  const Case cases[] = {
      {"unknown plug-in", "nobody", "\"nobody\""},
      {"a plug-in that is no texture", "mesh", "\"mesh\""},
      {"an unknown output", "t::out_nothing", "\"out_nothing\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Probe p = runProbe(dir, scene + " " + c.target, "0 0 0\n");
    EXPECT_EQ(p.exitCode, 1);
    EXPECT_NE(p.errors.find(c.named), std::string::npos) << p.errors;
    // One newline means one message, and the empty output shows that the name was refused before
    // any point was answered.
    EXPECT_EQ(std::count(p.errors.begin(), p.errors.end(), '\n'), 1) << p.errors;
    EXPECT_EQ(p.out, "");
  }
  // A point needs three numbers. The texture is a valid one here, so the failure comes from the
  // input line, which the message must quote.
  const Probe bad = runProbe(dir, scene + " t", "0 0\n");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.errors.find("0 0"), std::string::npos) << bad.errors;
}

}  // namespace
