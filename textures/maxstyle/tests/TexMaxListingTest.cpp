// The parameter listings paramdump prints for the library's combining maps
// and its material, each against the class's own table of names, types,
// defaults and descriptions.
#include "platform/render/tests/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// The parameters every CommonTexture declares first.
const std::vector<std::string> commonLines = {
    "compatibility_with: integer = 0, This is used to differentiate between textures exported from different "
    "applications. The value means : 0 - 3ds Max (this is also the default), 1 - Maya, ...",
    "alpha_from_intensity: bool = false, If true, the resulting alpha is the color intensity; otherwise the alpha is "
    "taken from the bitmap alpha",
    "invert: bool = false, If true, the resulting texture color will be inverted",
    "invert_alpha: bool = true, If true and invert is on, the resulting texture alpha will be inverted too. If false, "
    "just the color will be inverted",
    "color_mult: acolor texture = AColor(1, 1, 1, 1), A multiplier for the texture color",
    "color_offset: acolor texture = AColor(0, 0, 0, 0), An additional offset for the texture color",
    "alpha_mult: float texture = 1, A multiplier for the texture alpha",
    "alpha_offset: float texture = 0, An additional offset for the texture alpha",
    "nouvw_color: acolor texture = AColor(0.5, 0.5, 0.5, 1), The color when there are no valid uvw coordinates",
    "color: output acolor texture, The resulting color",
    "out_transparency: output acolor texture, The resulting transparency",
    "out_alpha: output float texture, The resulting alpha",
    "out_intensity: output float texture, The resulting intensity",
};

std::vector<std::string> withCommon(std::vector<std::string> own, bool blend = false) {
  std::vector<std::string> all = commonLines;
  if (blend) {
    all.push_back("color1: acolor texture = AColor(1, 1, 1, 1), First color");
    all.push_back("color2: acolor texture = AColor(0, 0, 0, 0), Second color");
  }
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

TEST(TexMaxListings, ParamdumpPrintsEachClassAsItsTable) {
  struct Case {
    const char* type;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"TexCompMax", withCommon({"sourceA: acolor texture, Left hand side texture.",
                                 "sourceB: acolor texture, Right hand side texture.",
                                 "operator: integer = 0, 0:Add, 1:Subtract, 2:Difference, 3:Multiply, 4:Divide, "
                                 "5:Minimum, 6:Maximum"})},
      {"TexMix", withCommon({"mix_map: acolor texture = AColor(0.5, 0.5, 0.5, 1), Mix amount texture",
                             "mix_amount: float = 0, Mix amount", "transition_upper: float = 0.7, Transition zone - upper",
                             "transition_lower: float = 0.3, Transition zone - lower",
                             "use_curve: integer = 0, If true the blend curve is used"},
                            true)},
      {"TexMaskMax", {"texture: acolor texture = AColor(1, 1, 1, 1), The base texture",
                      "mask: acolor texture = AColor(1, 1, 1, 1), The mask texture",
                      "invert_mask: bool = false, true to invert the mask"}},
      {"MtlObjBBox", {"base_mtl: plugin, Base material",
                      "bbox_min: vector = Vector(0, 0, 0), Min. coordinates for object bounding box",
                      "bbox_max: vector = Vector(0, 0, 0), Max. coordinates for object bounding box"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::string out;
    const RunResult r =
        runProgram(std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " " + c.type, &out);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::istringstream lines(out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, std::string("Parameters for plugin '") + c.type + "'");
    std::vector<std::string> printed;
    while (std::getline(lines, line)) printed.push_back(line);
    ASSERT_EQ(printed.size(), c.lines.size()) << out;
    for (size_t i = 0; i < printed.size(); i++) EXPECT_EQ(printed[i], "  " + c.lines[i]) << "parameter " << i + 1;
  }
}

}  // namespace
