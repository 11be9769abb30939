// TexGrid through the built library: its descriptors and paramdump's
// listing, then the grid's cases at uv points of a TestWorldUVWGen: lines
// and fill with their edges, widths 0 and 1, the filtered coverage of whole
// cells, the bounds, and a width that is not a number.
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>

using namespace textest;

namespace {

// The same values as the fallbacks in TexGrid.cpp, so cases that set no colours expect these.
const AColor line(1, 1, 1, 1), fill(0, 0, 0, 1);

TEST(TexGridLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexGrid", "Grid Texture plugin for Tesk", 2005051303);
  expectParamdumpListing("TexGrid", mapped({"line_color: acolor texture", "fill_color: acolor texture",
                                            "u_width: float = 0.1", "v_width: float = 0.1"}));
}

TEST(TexGridTest, LinesFillAndWidths) {
  struct Case {
    const char* label;
    Params params;
    float u, v, du, dv;
    AColor expected;
  };
  // Fill coverage 0.81 over a black fill and white lines.
  const AColor grey81(0.19f, 0.19f, 0.19f, 1), grey(0.5f, 0.5f, 0.5f, 1);
  // With the default width 0.1 the half width is 0.05, so fractions of u and v from 0.05 to 0.95
  // are fill; u = -0.02 has the fraction 0.98 and is line. The one-cell box holds 0.9 * 0.9 = 0.81
  // of fill. The three by two box holds 2.7 * 1.8 = 4.86 over an area of 6, again 0.81. The box
  // half over a line spans u from 0 to 0.1, and only 0.05 to 0.1 of that is fill.
  const Case cases[] = {
      {"(0.5, 0.5) is fill", {}, 0.5f, 0.5f, 0, 0, fill},
      {"(0.02, 0.5) is line", {}, 0.02f, 0.5f, 0, 0, line},
      {"(0.5, 0.97) is line", {}, 0.5f, 0.97f, 0, 0, line},
      {"(-0.02, 0.5) is line: the lines sit on the integers", {}, -0.02f, 0.5f, 0, 0, line},
      {"fu exactly hu is fill", {}, 0.05f, 0.5f, 0, 0, fill},
      {"fu exactly 1 - hu is fill", {{"u_width", F(0.5)}}, 0.75f, 0.5f, 0, 0, fill},
      {"coloured lines and fill",
       {{"line_color", AC(0.9f, 0.2f, 0.1f, 1)}, {"fill_color", AC(0.1f, 0.3f, 0.5f, 0.5f)}}, 0.01f, 0.5f, 0, 0,
       AColor(0.9f, 0.2f, 0.1f, 1)},
      {"u_width 0: no lines along u", {{"u_width", F(0)}}, 0, 0.5f, 0, 0, fill},
      {"u_width 0: the lines along v stay", {{"u_width", F(0)}}, 0.5f, 0.01f, 0, 0, line},
      {"u_width 1: fill only at fu = 0.5", {{"u_width", F(1)}}, 0.5f, 0.5f, 0, 0, fill},
      {"u_width 1: no fill beside fu = 0.5", {{"u_width", F(1)}}, 0.4999f, 0.5f, 0, 0, line},
      {"u_width 1.2: no fill at all", {{"u_width", F(1.2)}}, 0.5f, 0.5f, 0, 0, line},
      {"a box of one whole cell: coverage 0.81", {}, 0.3f, 0.6f, 1, 1, grey81},
      {"a box of three by two cells: coverage 0.81", {}, -4.1f, 7.7f, 3, 2, grey81},
      {"coverage 0.81 with the colours swapped", {{"line_color", AC(0, 0, 0, 1)}, {"fill_color", AC(1, 1, 1, 1)}},
       0.3f, 0.6f, 1, 1, AColor(0.81f, 0.81f, 0.81f, 1)},
      {"a box inside the fill", {}, 0.5f, 0.5f, 0.2f, 0.2f, fill},
      {"a box half over a line", {}, 0.05f, 0.5f, 0.1f, 0.1f, grey},
      {"a box below 1e-12 is the point value", {}, 0.02f, 0.5f, 1e-7f, 1e-7f, line},
  };
  // Each case gets its own rig, so neither parameters nor logged warnings carry over. Widths 0, 1
  // and 1.2 are finite and must not warn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexGrid", c.params);
    rig.begin();
    expectColor(rig.color(c.u, c.v, c.du, c.dv), c.expected, 1e-5f);
    EXPECT_TRUE(rig.log.warnings.empty());
  }
}

// The bounds are taken per channel between the white line and this fill: blue has its low end from
// the line and its high end, 1.5, from the fill, while the other channels are the reverse.
TEST(TexGridTest, Bounds) {
  StandaloneRig rig;
  rig.texture("TexGrid", {{"fill_color", AC(0.2f, 0.6f, 1.5f, 0.5f)}});
  rig.begin();
  AColor lo, hi;
  rig.bounds(lo, hi);
  expectColor(lo, AColor(0.2f, 0.6f, 1, 0.5f));
  expectColor(hi, AColor(1, 1, 1.5f, 1));
}

// The one-cell box must still give 0.81 of fill, so the checked width has to reach the filtered
// path as well as the point path. Three look-ups leave a single warning because the check is made
// in frameBegin.
TEST(TexGridTest, AWidthThatIsNotANumberIsTheDefault) {
  StandaloneRig rig;
  rig.texture("TexGrid", {{"u_width", F(std::numeric_limits<float>::quiet_NaN())}});
  rig.begin();
  expectColor(rig.color(0.5f, 0.5f), fill);
  expectColor(rig.color(0.02f, 0.5f), line);
  expectColor(rig.color(0.3f, 0.6f, 1, 1), AColor(0.19f, 0.19f, 0.19f, 1), 1e-5f);
  ASSERT_EQ(rig.log.warnings.size(), 1u);
  EXPECT_EQ(rig.log.warnings[0], "TexGrid \"probe\": u_width is not a finite number; 0.1 is used\n");
}

}  // namespace
