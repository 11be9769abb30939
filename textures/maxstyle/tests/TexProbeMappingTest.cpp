// texprobe's surface options through the library's generator and the test
// mapped texture: the surface's box (-box), the object's transform
// (-object: points in world space), the hit's position differentials (-dp:
// the footprint of a filtered look-up, unless the scene turns filtering
// off) and a ray that hit nothing (-miss: 3D mapping takes its direction).
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// Picks one of two scenes that share the generator g and the texture t. Only the filtered one also
// holds t3, so a case with `filter` false can probe g or t but not t3. Both results are string
// literals, so the pointer stays valid and the caller frees nothing.
const char* scene(bool filter) {
  return filter ? R"({"render": {"width": 4, "height": 4}, "plugins": [
    {"type": "UVWGenObjectBBox", "name": "g", "params": {}},
    {"type": "TestMappedTexture", "name": "t", "params": {"use_3d_mapping": false, "uvwgen": "@g",
     "show_footprint": true}},
    {"type": "TestMappedTexture", "name": "t3", "params": {"use_3d_mapping": true}}]})"
                : R"({"render": {"width": 4, "height": 4, "filter_textures": false}, "plugins": [
    {"type": "UVWGenObjectBBox", "name": "g", "params": {}},
    {"type": "TestMappedTexture", "name": "t", "params": {"use_3d_mapping": false, "uvwgen": "@g",
     "show_footprint": true}}]})";
}

// Reads numbers until the first word that is not one, or the end of the text. Empty text gives an
// empty list, and a stray word shortens the list, which the caller's size check then reports.
std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

TEST(TexProbeMapping, SurfaceOptions) {
  // A case's `arguments` are the options with the probed name as last word. The box maps a point
  // by its distance from the minimum over the extent: in (-1)-(3), 1 gives (1 + 1) / 4 = 0.5,
  // while a flat side is expected to give 0. The object's offset comes off before its scale: 11
  // gives (11 - 10) / 2 = 0.5. Differentials shrink by the same extents: 0.1 / 2 and 0.2 / 4 are
  // both 0.05.
  struct Case {
    const char* label;
    bool filter;
    std::string arguments, input;
    // Three numbers for g::uvw_coords and four for a texture, whose last one is 0.5 where the
    // footprint is shown and 1 otherwise.
    std::vector<double> expected;
  } cases[] = {
      {"the unit box", true, "g::uvw_coords", "0.25 0.5 0.75", {0.25, 0.5, 0.75}},
      {"a box (-1)-(3)", true, "-box -1 -1 -1 3 3 3 g::uvw_coords", "1 1 1", {0.5, 0.5, 0.5}},
      {"a flat box", true, "-box -1 -1 2 3 3 2 g::uvw_coords", "1 2 2", {0.5, 0.75, 0}},
      {"an object moved and scaled", true, "-object 2 0 0 0 2 0 0 0 2 10 0 0 g::uvw_coords", "11 0.5 1.5",
       {0.5, 0.25, 0.75}},
      {"differentials: the footprint", true, "-dp 0.1 0 0 0 0.2 0 t", "0.5 0.5 0", {0.1, 0.2, 0, 0.5}},
      {"differentials through the box", true, "-dp 0.1 0 0 0 0.2 0 -box 0 0 0 2 4 1 t", "0.5 0.5 0",
       {0.05, 0.05, 0, 0.5}},
      {"no differentials: unfiltered", true, "t", "0.5 0.25 0", {0.5, 0.25, 0, 1}},
      {"filtering off", false, "-dp 0.1 0 0 0 0.2 0 t", "0.5 0.25 0", {0.5, 0.25, 0, 1}},
      {"a missed ray", true, "-miss t3", "5 5 5 0 0 1 0.6 0 -0.8", {0.6, 0, -0.8, 1}},
      {"a hit, 3D", true, "t3", "5 6 7", {5, 6, 7, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    const std::string path = dir.write("scene.json", scene(c.filter));
    const std::string in = dir.write("in.txt", c.input + "\n");
    // The options, then the scene, then the texture (the last word).
    const size_t last = c.arguments.rfind(' ');
    // With a single word such as "t" there is no space, so the options are empty and the target
    // starts at 0. "-miss t3" splits into "-miss" and "t3".
    const std::string options = last == std::string::npos ? "" : c.arguments.substr(0, last);
    const std::string target = c.arguments.substr(last == std::string::npos ? 0 : last + 1);
    std::string out;
    // The quotes keep the ';' between the two plug-in folders from ending the shell command.
    const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                                       TESK_TEST_PLUGIN_DIR + "\" " + options + " " + path + " " + target + " <" + in,
                                   &out);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<double> got = numbers(out);
    // This has to stop the test on a mismatch, because the loop below indexes `expected` by the
    // size of `got`.
    ASSERT_EQ(got.size(), c.expected.size()) << out;
    for (size_t k = 0; k < got.size(); k++) EXPECT_NEAR(got[k], c.expected[k], 1e-6) << k;
  }
}

TEST(TexProbeMapping, BadOptionValues) {
  // Scene and input are valid here, so only the option can cause the failure. The first and last
  // rows give 3 of 6 and 9 of 12 numbers, so the scene path follows where a number is due; the
  // middle row has the right count but one word among them.
  struct Case {
    const char* label;
    std::string options;
  } cases[] = {{"-dp short of numbers", "-dp 1 2 3"},
               {"-box with a word", "-box 0 0 0 1 x 1"},
               {"-object short of numbers", "-object 1 0 0 0 1 0 0 0 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    const std::string path = dir.write("scene.json", scene(true));
    const std::string in = dir.write("in.txt", "0 0 0\n");
    std::string out;
    const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                                       TESK_TEST_PLUGIN_DIR + "\" " + c.options + " " + path + " g::uvw_coords <" + in,
                                   &out);
    EXPECT_EQ(r.exitCode, 2) << out;
    EXPECT_NE(r.errors.find("needs"), std::string::npos) << r.errors;
  }
  // An object transform without an inverse is refused with a message.
  TempFolder dir;
  const std::string path = dir.write("scene.json", scene(true));
  const std::string in = dir.write("in.txt", "0 0 0\n");
  std::string out;
  // All twelve numbers are present, so the option itself reads well, but the matrix's middle three
  // are zero and its determinant is 0. That is why exit code 1 is expected here and not the 2 of a
  // malformed option.
  const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                                     TESK_TEST_PLUGIN_DIR + "\" -object 1 0 0 0 0 0 0 0 1 0 0 0 " + path +
                                     " g::uvw_coords <" + in,
                                 &out);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.errors.find("no inverse"), std::string::npos) << r.errors;
}

}  // namespace
