// The parameter listings paramdump prints for the library's combining maps
// and its material, each against the class's own table of names, types,
// defaults and descriptions.
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/tests/CommonTextureListing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;
using textest::commonLines;

namespace {

// Builds an expected listing in a fixed order: the common lines, then with `blend` the color1 and
// color2 pair, then the class's own lines. `commonLines` is copied before anything is added, so
// the shared list stays the same for the next case. With `blend` left false, `own` follows the
// common lines directly.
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
  // Two classes pass bare lists instead of calling `withCommon`: TexMaskMax and MtlObjBBox are
  // expected to list their own parameters and no common block. TexMix alone sets `blend`, so its
  // mix_map line is expected after color1 and color2, not straight after the common lines.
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
    // The comparison runs inside a shared helper, so this trace is what names the class in a
    // failure message.
    SCOPED_TRACE(c.type);
    textest::expectParamdumpListing(c.type, c.lines);
  }
}

}  // namespace
