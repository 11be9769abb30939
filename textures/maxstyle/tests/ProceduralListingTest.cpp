// The parameter listings paramdump prints for the noise texture, the five
// blends and the swirl: the common and mapped blocks, the colours, then each
// class's own table of names, types, defaults and descriptions.
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/tests/CommonTextureListing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// The common block, the mapped block (with use_3d_mapping or without), the colours, then `own`.
std::vector<std::string> listing(bool use3d, std::vector<std::string> own) {
  // This is a copy, so the shared list stays as it is for the next class. The blocks are appended
  // in printed order: for TexSpeckle that is the common lines, use_3d_mapping, the mapped lines,
  // the two colours and then its single size line.
  std::vector<std::string> all = textest::commonLines;
  // The flag's line falls between the two shared blocks, so it is added here and not kept in
  // either list; TexSwirl is the one class listed without it.
  if (use3d) all.push_back("use_3d_mapping: bool = true");
  all.insert(all.end(), textest::mappedLines.begin(), textest::mappedLines.end());
  all.push_back("color1: acolor texture = AColor(1, 1, 1, 1), First color");
  all.push_back("color2: acolor texture = AColor(0, 0, 0, 0), Second color");
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

TEST(ProceduralListings, ParamdumpPrintsEachClassAsItsTable) {
  struct Case {
    const char* type;
    std::vector<std::string> lines;
  };
  // A string pins name, type, default and description together, so a change to one of them in a
  // class must be made here too. The same name may differ between classes: iterations is a float
  // of 3 in TexNoiseMax, but an integer of 4 in TexSplat and of 5 in TexSmoke. A parameter without
  // a description, such as type, ends after its default.
  const Case cases[] = {
      {"TexNoiseMax", listing(true, {"size: float = 1, Size", "phase: float = 0, Phase",
                                     "iterations: float = 3, Number of iterations for the fractal generator",
                                     "low: float = 0, Low threshold", "high: float = 1, High threshold",
                                     "type: integer = 0"})},
      {"TexSplat", listing(true, {"size: float = 1, Size",
                                  "iterations: integer = 4, Number of iterations for the fractal generator",
                                  "threshold: float = 0.2, Threshold", "smoothing: float = 0.02, Transition smoothing"})},
      {"TexStucco", listing(true, {"size: float = 1, Size", "thickness: float = 4, Thickness",
                                   "threshold: float = 0.2, Threshold"})},
      {"TexSmoke", listing(true, {"size: float = 1, Size", "iterations: integer = 5, Iterations",
                                  "phase: float = 0, Phase", "exponent: float = 1.5, Exponent"})},
      {"TexSpeckle", listing(true, {"size: float = 1, Size"})},
      {"TexMarbleMax", listing(true, {"size: float = 70, Size", "vein_width: float = 0.02, Vein width"})},
      {"TexSwirl", listing(false, {"swirl_intensity: float = 2, Swirl Intensity",
                                   "color_contrast: float = 0.4, Color Contrast", "swirl_amount: float = 1, Swirl Amount",
                                   "constant_detail: integer = 4, Constant Detail",
                                   "center_x: float = -0.5, Center Position X",
                                   "center_y: float = -0.5, Center Position Y", "random_seed: float = 0, Random Seed",
                                   "twist: float = 1, Twist"})},
  };
  // The trace adds the class name to a failure, since all the classes share one check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    textest::expectParamdumpListing(c.type, c.lines);
  }
}

}  // namespace
