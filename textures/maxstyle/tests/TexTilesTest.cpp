// TexTiles through texprobe and the loaded tesk_TexMax, on the unit box's
// generator (uvw = the probed point): mortar and tiles where the gaps put
// them, the shifts and changes of each bond pattern seen through the tile a
// point falls in (its colour seed, shown by the colour variance), the holes
// and random row shifts drawn in their order from the seed, the bump step,
// and counts too large for the tables. Values worked by hand.
#include "textures/framework/PerlinNoise.h"
#include "textures/framework/TexRandom.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"
#include "textures/framework/tests/TexProbeRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace textest;

namespace {

const AColor mortar(0.1f, 0.2f, 0.3f, 1), tiles(0.6f, 0.5f, 0.4f, 1);

// The tiles "t" on the unit box's generator, with the given parameters
// (JSON members, may be empty) and the colours above.
std::string tilesScene(const std::string& params, bool colours = true) {
  std::string p = "\"uvwgen\": \"@g\"";
  if (colours) p += ", \"color_mortar\": [0.1, 0.2, 0.3, 1], \"color_tiles\": [0.6, 0.5, 0.4, 1]";
  if (!params.empty()) p += ", " + params;
  return "{\"type\": \"UVWGenObjectBBox\", \"name\": \"g\", \"params\": {}}, "
         "{\"type\": \"TexTiles\", \"name\": \"t\", \"params\": {" + p + "}}";
}

std::string point(double u, double v) { return std::to_string(u) + " " + std::to_string(v) + " 0"; }

std::vector<double> numbers(const AColor& c) { return {c.color.r, c.color.g, c.color.b, c.alpha}; }

// The tile colour of `base` at colour seed s: the variance noise (frequency 1)
// scales all four channels by 1 + n cv, then r, g, b by 1 + n fv, clamped.
AColor varied(const AColor& base, float s, float cv, float fv = 0) {
  static const PerlinNoise perlin;
  const NoiseParams defaults(1);
  const float n = float(perlin.noise(defaults, s, 0, 0));
  // A seed where the noise vanishes would show nothing of the tile.
  EXPECT_GT(std::fabs(n), 1e-3f) << "seed " << s;
  AColor c = base;
  c.color = Color::clamp(c.color * (1 + n * cv) * (1 + n * fv), 0, 1);
  c.alpha *= 1 + n * cv;
  return c;
}

// Probes the points and checks each answer.
void expectAt(const std::string& plugins, const std::vector<std::pair<std::string, AColor>>& want,
              const std::string& options = "") {
  std::vector<std::string> points;
  for (const auto& w : want) points.push_back(w.first);
  const ProbeRun run = probeScene(plugins, "t", options, points);
  ASSERT_EQ(run.answers.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE("at " + want[i].first);
    expectNumbers(run.answers[i], numbers(want[i].second), 2e-6);
  }
}

TEST(TexTiles, GapsAndRows) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  struct Case {
    const char* label;
    std::string plugins;
    std::vector<std::pair<std::string, AColor>> want;
  };
  const AColor black(0, 0, 0, 1), white(1, 1, 1, 1);
  // One row of height 0.5 at v = 0.75 is row 1; with a colour variance of 1
  // the colour tells the tile: seed (1 + col)(row + 1) + 0.5.
  const std::vector<Case> cases = {
      {"defaults: one tile, no mortar", tilesScene(""),
       {{point(0.01, 0.01), tiles}, {point(0.5, 0.5), tiles}, {point(0.99, 0.99), tiles}}},
      {"no colours: white tiles", tilesScene("", false), {{point(0.5, 0.5), white}}},
      {"no colours: black mortar", tilesScene("\"holes\": 100", false), {{point(0.5, 0.5), black}}},
      {"vertical_count 2: the second row shifted by 1.0",
       tilesScene("\"vertical_count\": 2, \"color_tiles\": [0.5, 0.5, 0.5, 1], \"color_variance\": 1"),
       {{point(0.25, 0.25), varied(AColor(0.5f, 0.5f, 0.5f, 1), 1.5f, 1)},
        {point(0.25, 0.75), varied(AColor(0.5f, 0.5f, 0.5f, 1), 4.5f, 1)}}},
      // Wu = 4.1, gu = 0.41 of a cell: mortar below 0.41 and above 0.59.
      {"horizontal_gap 10, horizontal_count 4",
       tilesScene("\"horizontal_gap\": 10, \"horizontal_count\": 4"),
       {{point(1.40 / 4.1, 0.5), mortar}, {point(1.42 / 4.1, 0.5), tiles}, {point(1.58 / 4.1, 0.5), tiles},
        {point(1.60 / 4.1, 0.5), mortar}, {point(0.02 / 4.1, 0.5), mortar}}},
      {"vertical_gap 10, vertical_count 4", tilesScene("\"vertical_gap\": 10, \"vertical_count\": 4"),
       {{point(0.5, 1.40 / 4.1), mortar}, {point(0.5, 1.42 / 4.1), tiles}, {point(0.5, 1.60 / 4.1), mortar}}},
      // Wu = 1.45, gu = 0.6525: the band between the gaps is [0.3475, 0.6525].
      {"a gap above half a cell widens the tile band again", tilesScene("\"horizontal_gap\": 45"),
       {{point(0.34 / 1.45, 0.5), mortar}, {point(0.36 / 1.45, 0.5), tiles}, {point(0.64 / 1.45, 0.5), tiles},
        {point(0.66 / 1.45, 0.5), mortar}}},
      {"holes 100: every tile a hole", tilesScene("\"holes\": 100, \"horizontal_count\": 4, \"vertical_count\": 4"),
       {{point(0.1, 0.1), mortar}, {point(0.6, 0.4), mortar}, {point(0.9, 0.9), mortar}}},
      {"holes 0: none", tilesScene("\"holes\": 0, \"horizontal_count\": 4, \"vertical_count\": 4"),
       {{point(0.1, 0.1), tiles}, {point(0.6, 0.4), tiles}, {point(0.9, 0.9), tiles}}},
      {"negative u and v mirror",
       tilesScene("\"horizontal_gap\": 10, \"horizontal_count\": 4, \"color_variance\": 1"),
       {{point(-1.42 / 4.1, -0.5), varied(tiles, 4.1f + 1 + 0.5f, 1)},
        {point(-1.40 / 4.1, -0.5), mortar},
        {point(-2 - 1.42 / 4.1, 3.5), varied(tiles, 4.1f + 1 + 0.5f, 1)}}},
      // Seed (1 + 0)(0 + 1) + 0.5 + 2 = 3.5.
      {"colour and fade variance at a tile; the seed adds to the colour seed",
       tilesScene("\"color_variance\": 0.5, \"fade_variance\": 0.3, \"random_seed\": 2"),
       {{point(0.5, 0.5), varied(tiles, 3.5f, 0.5f, 0.3f)}}},
      {"column_change 0 on every column: transparent black",
       tilesScene("\"column_modify\": 1, \"per_column\": 1, \"column_change\": 0"),
       {{point(0.5, 0.5), AColor(0, 0, 0, 0)}, {point(0.1, 0.9), AColor(0, 0, 0, 0)}}},
      {"row_change 0 on every row: transparent black",
       tilesScene("\"row_modify\": 1, \"per_row\": 1, \"row_change\": 0"), {{point(0.5, 0.5), AColor(0, 0, 0, 0)}}},
      // With nothing modified the rows are those of the defaults.
      {"per_row 0 modifies no row",
       tilesScene("\"row_modify\": 1, \"per_row\": 0, \"row_change\": 0, \"vertical_count\": 2, "
                  "\"color_tiles\": [0.5, 0.5, 0.5, 1], \"color_variance\": 1"),
       {{point(0.25, 0.75), varied(AColor(0.5f, 0.5f, 0.5f, 1), 4.5f, 1)}}},
      {"per_column 0 modifies no column",
       tilesScene("\"column_modify\": 1, \"per_column\": 0, \"column_change\": 0"), {{point(0.5, 0.5), tiles}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectAt(c.plugins, c.want);
  }
}

// Row 1 (v = 0.75) of two rows of two tiles, line_shift 0.1 (which no preset
// uses): the tile each point falls in, as (col, row), for each pattern.
TEST(TexTiles, Patterns) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  struct Case {
    const char* label;
    int pattern;
    double u, v;
    int col, row;
  };
  // Unmodified, row 1 is U = 2u + 0.5 + line shift; rows whose row change
  // applies have U = 4u + 0.5 + line shift; a column change of 0.5 makes
  // V = 3 (row 3) at v = 0.75.
  const Case cases[] = {
      {"0 custom: the parameter 0.1", 0, 0.05, 0.75, 0, 1},
      {"0 custom", 0, 0.15, 0.75, 0, 1},
      {"0 custom", 0, 0.225, 0.75, 1, 1},
      {"1 running bond: 0", 1, 0.05, 0.75, 0, 1},
      {"1 running bond", 1, 0.15, 0.75, 0, 1},
      {"1 running bond", 1, 0.225, 0.75, 0, 1},
      {"4 1/2 running bond: 0.25", 4, 0.05, 0.75, 0, 1},
      {"4 1/2 running bond", 4, 0.15, 0.75, 1, 1},
      {"4 1/2 running bond", 4, 0.225, 0.75, 1, 1},
      {"5 stack bond: 0.5", 5, 0.05, 0.75, 1, 1},
      {"5 stack bond", 5, 0.15, 0.75, 1, 1},
      {"5 stack bond", 5, 0.225, 0.75, 1, 1},
      {"2 Flemish: 0.1 kept, an even column unchanged", 2, 0.225, 0.75, 1, 1},
      {"2 Flemish: an odd column of an odd row halved", 2, 0.55, 0.75, 2, 1},
      {"2 Flemish: row 0 unchanged", 2, 0.55, 0.25, 1, 0},
      {"3 English: 0, the odd row's tiles doubled", 3, 0.1125, 0.75, 0, 1},
      {"3 English", 3, 0.2, 0.75, 1, 1},
      {"3 English", 3, 0.9, 0.75, 4, 1},
      {"3 English: row 0 unchanged", 3, 0.2, 0.25, 0, 0},
      {"3 English: row 0 unchanged", 3, 0.9, 0.25, 1, 0},
      {"6 fine running: 0, rows halved too", 6, 0.1125, 0.75, 0, 3},
      {"6 fine running", 6, 0.2, 0.75, 1, 3},
      {"7 fine stack: 0.5", 7, 0.1125, 0.75, 1, 3},
      {"7 fine stack", 7, 0.2, 0.75, 1, 3},
      {"8: the parameters, as 0", 8, 0.225, 0.75, 1, 1},
  };
  const AColor grey(0.5f, 0.5f, 0.5f, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string plugins =
        tilesScene("\"horizontal_count\": 2, \"vertical_count\": 2, \"line_shift\": 0.1, \"color_variance\": 1, "
                   "\"color_tiles\": [0.5, 0.5, 0.5, 1], \"pattern_type\": " + std::to_string(c.pattern));
    const float seed = float(2 + c.col) * float(c.row + 1) + 0.5f;
    expectAt(plugins, {{point(c.u, c.v), varied(grey, seed, 1)}});
  }
}

// The holes and row shifts drawn from the seed in their order: per row, one
// draw per column 0..nh (a key drawn again keeps its first flag), then the
// row's shift.
TEST(TexTiles, HolesAndShiftsFollowTheSeed) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  const int nh = 4, nv = 4;  // (int)(4 + 0.5) and 4
  for (int seed : {7, -3}) {
    SCOPED_TRACE("random_seed " + std::to_string(seed));
    TexRandom random{int64_t(seed)};
    std::vector<int> hole((nv + 1) * nh + 1, -1);
    std::vector<float> shift;
    for (int row = 0; row <= nv; row++) {
      for (int col = 0; col <= nh; col++) {
        const float r = random.get();
        if (hole[row * nh + col] < 0) hole[row * nh + col] = 100 * r < 50 ? 1 : 0;
      }
      shift.push_back(random.get() * 0.5f);
    }
    // Tile centres of rows 0-3: U = 4u + shift + 1 for odd rows.
    std::vector<std::pair<std::string, AColor>> want;
    int holes = 0;
    for (int row = 0; row < 4; row++)
      for (int c = 0; c < 4; c++) {
        const double u = (c + 0.5) / 4, v = (row + 0.5) / 4;
        const float U = 4 * float(u) + shift[row] + (row % 2 ? 1.0f : 0.0f);
        const int col = int(U);
        const bool isHole = hole[nh * row + col] == 1;
        holes += isHole;
        // The mortar has no gap: only a hole shows it.
        const float s = (4 + float(col)) * float(row + 1) + 0.5f + float(seed);
        want.push_back({point(u, v), isHole ? mortar : varied(tiles, s, 1)});
      }
    EXPECT_GT(holes, 0);
    EXPECT_LT(holes, 16);
    expectAt(tilesScene("\"horizontal_count\": 4, \"vertical_count\": 4, \"holes\": 50, \"random_shift\": 0.5, "
                        "\"color_variance\": 1, \"random_seed\": " + std::to_string(seed)),
             want);
  }
}

TEST(TexTiles, TheSameSeedGivesTheSameTilesEveryFrame) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  auto colours = [](int seed, int frames) {
    GenRig rig;
    UVWGenInterface* gen = rig.make();
    EXPECT_NE(gen, nullptr);
    TextureRig::Texture& t =
        rig.TextureRig::make(texMax(), "TexTiles",
                             {{"uvwgen", P(rig.last->plugin)}, {"horizontal_count", F(4)}, {"vertical_count", F(4)},
                              {"holes", I(40)}, {"random_shift", F(0.7)}, {"color_variance", F(1)},
                              {"random_seed", I(seed)}, {"color_tiles", AC(0.5f, 0.5f, 0.5f, 1)}});
    rig.begin();
    for (int f = 1; f < frames; f++) rig.frame();
    std::vector<float> out;
    for (int i = 0; i < 64; i++) {
      TeskContext& rc = rig.next();
      rc.currentPoint = rc.referencePoint = TracePoint(((i % 8) + 0.5) / 8, ((i / 8) + 0.5) / 8, 0);
      const AColor c = t.color()->getTexColor(rc);
      out.push_back(c.color.r);
      out.push_back(c.alpha);
    }
    return out;
  };
  const std::vector<float> first = colours(11, 1);
  EXPECT_EQ(colours(11, 3), first);
  EXPECT_NE(colours(12, 1), first);
}

TEST(TexTiles, BumpStep) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  // k = 0.01 (0.5 - 0.2) = 0.003 over a footprint of 0.01: a step of 0.3.
  struct Case {
    const char* label;
    std::string plugins;
    std::string at;
    std::vector<double> want;
  };
  const std::string gap = "\"horizontal_gap\": 10, \"horizontal_count\": 4";
  const std::vector<Case> cases = {
      {"a tile whose right neighbour point is mortar", tilesScene(gap), point(1.585 / 4.1, 0.5), {0.3, 0, 0}},
      {"mortar whose right neighbour point is a tile", tilesScene(gap), point(1.40 / 4.1, 0.5), {-0.3, 0, 0}},
      {"inside a tile: flat", tilesScene(gap), point(1.5 / 4.1, 0.5), {0, 0, 0}},
      {"a tile below mortar in v", tilesScene("\"vertical_gap\": 10, \"vertical_count\": 4"),
       point(0.5, 1.585 / 4.1), {0, 0.3, 0}},
      {"no colours: no step", tilesScene(gap, false), point(1.585 / 4.1, 0.5), {0, 0, 0}},
      {"column_change 0 on every column: zero",
       tilesScene("\"column_modify\": 1, \"per_column\": 1, \"column_change\": 0"), point(0.5, 0.5), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProbeRun run = probeScene(c.plugins, "t", "-bump -dp 0.01 0 0 0 0.01 0", {c.at});
    ASSERT_EQ(run.answers.size(), 1u);
    expectNumbers(run.answers[0], c.want, 1e-5);
  }
}

TEST(TexTiles, BoundsAreTheWidest) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  TextureRig rig;
  TextureRig::Texture& t = rig.make(texMax(), "TexTiles");
  ASSERT_NE(t.plugin, nullptr);
  rig.begin();
  AColor lo(0.5f, 0.5f, 0.5f, 0.5f), hi(0.5f, 0.5f, 0.5f, 0.5f);
  t.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(-1e18f, -1e18f, -1e18f, -1e18f), 1e12f);
  expectColor(hi, AColor(1e18f, 1e18f, 1e18f, 1e18f), 1e12f);
}

TEST(TexTiles, HugeCountsRenderWithoutTables) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  struct Case {
    const char* label;
    std::string params;
    bool reported;
  };
  const Case cases[] = {
      {"counts of 1e9 with holes", "\"horizontal_count\": 1e9, \"vertical_count\": 1e9, \"holes\": 50", true},
      {"counts of 1e30 with a random shift", "\"horizontal_count\": 1e30, \"vertical_count\": 1e30, \"random_shift\": 1",
       true},
      {"4096 x 4096 tiles and one more row", "\"horizontal_count\": 4095, \"vertical_count\": 4096, \"holes\": 50",
       true},
      {"4096 x 4096 cells: built", "\"horizontal_count\": 4095, \"vertical_count\": 4095, \"random_shift\": 1e-30",
       false},
      {"counts of 1e9 without holes or shifts: no table wanted",
       "\"horizontal_count\": 1e9, \"vertical_count\": 1e9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProbeRun run = probeScene(tilesScene(c.params), "t", "", {point(0.5, 0.5)});
    ASSERT_EQ(run.answers.size(), 1u);
    // No gaps and no holes: a tile everywhere.
    expectNumbers(run.answers[0], numbers(tiles), 1e-6);
    const std::string message = "TexTiles \"t\": ";
    const size_t at = run.errors.find(message);
    EXPECT_EQ(at != std::string::npos, c.reported) << run.errors;
    if (at != std::string::npos) {
      EXPECT_EQ(run.errors.find(message, at + 1), std::string::npos) << "once per frame: " << run.errors;
      EXPECT_NE(run.errors.find("renders without them"), std::string::npos) << run.errors;
    }
  }
}

}  // namespace

namespace {

// The tiles describe themselves to the real-time renderer as a bake of their
// colour; the layered texture has no real-time description.
TEST(TexTiles, RealTimeIsTheBake) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  TempFolder dir;
  const std::string scene = dir.write(
      "scene.json", "{\"render\": {\"width\": 4, \"height\": 4}, \"plugins\": [" + tilesScene("\"holes\": 30") +
                        ", {\"type\": \"TexLayeredMax\", \"name\": \"stack\", \"params\": {\"textures\": [\"@t\"]}}]}");
  const std::string probe = std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                            TESK_TEST_PLUGIN_DIR + "\" -rt MaterialDescriptor color -bitmaps " + dir.path.string() + " " +
                            scene + " ";
  std::string out;
  const RunResult tiles = runProgram(probe + "t", &out);
  ASSERT_EQ(tiles.exitCode, 0) << tiles.errors;
  const std::string tail = "bitmap 0\nbitmap 0: 512 x 512\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
  out.clear();
  const RunResult stack = runProgram(probe + "stack", &out);
  EXPECT_NE(stack.exitCode, 0);
  EXPECT_NE(stack.errors.find("stack"), std::string::npos) << stack.errors;
}

// The common block, the mapping's block without tile, use_3d_mapping and
// wrap, then the tiles' own parameters as their table gives them.
TEST(TexTiles, ParamdumpListsTheTable) {
  const std::vector<std::string> own = {
      "color_mortar: acolor texture = AColor(0.7, 0.7, 0.7, 1), Mortar color",
      "color_tiles: acolor texture = AColor(0.6, 0.5, 0.4, 1), Tiles color",
      "horizontal_count: float = 1, Tiles horizontal count",
      "vertical_count: float = 1, Tiles vertical count",
      "color_variance: float = 0, Color variance",
      "horizontal_gap: float = 0, Horizontal gap between tiles",
      "vertical_gap: float = 0, Vertical gap between tiles",
      "pattern_type: integer = 0, Tiles pattern: 0-Custom Tiles, 1-Running Bond, 2-Common Flemish Bond, 3-English Bond, "
      "4-1/2 Running Bond, 5-Stack Bond, 6-Fine Running Bond, 7-Fine Stack Bond",
      "line_shift: float = 0.5, Line shift",
      "random_shift: float = 0, Random shift",
      "edge_roughness: float = 0, Edge roughness",
      "holes: integer = 0, Holes",
      "random_seed: integer = 0, Random seed",
      "fade_variance: float = 0, Fade variance",
      "row_modify: integer = 0, if 1 - custom row parameters",
      "column_modify: integer = 0, if 1 - custom column parameters",
      "per_row: integer = 1, every per_row row is modified by corresponding change value",
      "row_change: float = 1, row change value modifying the number of tiles in affected rows",
      "per_column: integer = 1, every per_column column is modified by corresponding change value",
      "column_change: float = 1, column change value modifying the number of tiles in affected columns",
  };
  const std::vector<std::string> printed = listing("TexTiles");
  const size_t common = commonLines.size(), mapped = 15;
  ASSERT_EQ(printed.size(), common + mapped + own.size());
  for (size_t i = 0; i < common; i++) EXPECT_EQ(printed[i], commonLines[i]);
  EXPECT_EQ(printed[common].rfind("uvwgen: plugin", 0), 0u) << printed[common];
  for (size_t i = common; i < common + mapped; i++)
    for (const char* absent : {"tile:", "use_3d_mapping:", "wrap:"}) EXPECT_NE(printed[i].rfind(absent, 0), 0u);
  for (size_t i = 0; i < own.size(); i++) EXPECT_EQ(printed[common + mapped + i], own[i]);
}

}  // namespace
