// TexXSICell, TexXSIFlagstone, TexXSIRipple, TexXSIVein and TexParticleShape
// through the built library over a generator whose uvw is the shading
// point: paramdump's listings, then case tables against values formed here:
// the cell hash written out again from its definition, nearest feature
// points by an exhaustive search over the 7 x 7 cells round a point, the
// ripple and the masks by their formulas, the vein's noise from the
// framework's PerlinNoise and the particle shapes' from xsiValueNoise, both
// linked into the test. The cell texture is also run through texprobe at
// 10^5 points against the exhaustive search, bit for bit.
#include "platform/testing/TexProbeTable.h"
#include "textures/framework/PerlinNoise.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"
#include "textures/xsistyle/tests/XSITestSupport.h"
#include "textures/xsistyle/xsiValueNoise.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

using namespace textest;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsipatterns {

const AColor white(1, 1, 1, 1), black(0, 0, 0, 1);
// Blue has alpha 0.5, so a blend that left alpha out would show up in the cases with connected
// colours.
const AColor red(1, 0, 0, 1), blue(0, 0, 1, 0.5f);

// The weight w belongs to the first colour, not the second: w = 1 gives a, w = 0 gives b. Expected
// values below depend on this argument order.
AColor mix(const AColor& a, const AColor& b, float w) {
  return AColor(a.color.r * w + b.color.r * (1 - w), a.color.g * w + b.color.g * (1 - w),
                a.color.b * w + b.color.b * (1 - w), a.alpha * w + b.alpha * (1 - w));
}

// Appends without replacing. A call such as with(ring, {{"Time", F(0)}}) holds Time twice, and its
// expected value relies on the later entry taking effect.
Params with(Params p, const Params& more) {
  p.insert(p.end(), more.begin(), more.end());
  return p;
}

struct PatternRig : StandaloneRig {
  Texture& xsi(const char* type, Params params = {}) { return texture(xsiLibrary(), type, std::move(params)); }
};

// Builds a fresh rig for a single evaluation, so nothing carries over between cases. Loops over
// many points keep one rig of their own instead.
AColor colorOf(const char* type, const Params& params, float u, float v) {
  PatternRig rig;
  rig.xsi(type, params);
  rig.begin();
  return rig.color(u, v);
}

// Checks the bounds the texture reports, without sampling it. For a blend of two colours they are
// the lower and the higher of both per component: red and blue together give (0, 0, 0, 0.5) to (1,
// 0, 1, 1).
void expectBounds(const char* type, const Params& params, const AColor& lo, const AColor& hi) {
  PatternRig rig;
  rig.xsi(type, params);
  rig.begin();
  AColor l, h;
  rig.bounds(l, h);
  expectColor(l, lo);
  expectColor(h, hi);
}

// ---- the cell hash, from its definition ----

// The feature point's offsets in cell (cx, cy).
void hashedPoint(int32_t cx, int32_t cy, double& fx, double& fy) {
  // Negative cell numbers wrap modulo 2^32, so -1 becomes 4294967295. The shifts and products that
  // follow then have defined results, and y >> 2 brings in zeros rather than copies of the sign.
  const uint32_t x = uint32_t(cx), y = uint32_t(cy);
  uint32_t h = (x ^ y ^ (x << 3) ^ (y >> 2)) * 131779u - y;
  uint32_t e = h * 19394489u - 359046303u;
  e ^= e * 2u;
  const uint32_t a = e * 1217u + 179424671u, b = a * 1217u + 179424671u;
  // Dividing by 2^32 puts both offsets in [0, 1), so a feature point lies in its own cell. The
  // second offset is hashed on from the first.
  fx = a / 4294967296.0;
  fy = b / 4294967296.0;
}

// A position in cell units, that is uv divided by the cell width.
struct Point {
  float x, y;
};

Point featureOf(int32_t cx, int32_t cy) {
  double fx, fy;
  hashedPoint(cx, cy, fx, fy);
  // The sum is formed in double and rounded to float once. Rounding the offset first could change
  // the last bit, which the bit-for-bit comparison would report.
  return {float(cx + fx), float(cy + fy)};
}

float squared(const Point& q, float x, float y) { return (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y); }

// The nearest feature point to (x, y) over the 7 x 7 cells round its cell
// (the first one of the nearest in row order), and its squared distance.
Point nearest(float x, float y, float* d2 = nullptr) {
  // Floor, not a plain cast: -0.25 belongs to cell -1, while truncation would put it in cell 0.
  const int32_t i = int32_t(std::floor(x)), j = int32_t(std::floor(y));
  // Larger than the first distance met, so p is replaced. The point's own cell holds a feature
  // point within the square root of 2, and cells outside the 7 x 7 block are at least 3 away, so
  // the search cannot miss the nearest.
  float best = 1e10f;
  Point p{0, 0};
  for (int dy = -3; dy <= 3; dy++)
    for (int dx = -3; dx <= 3; dx++) {
      const Point q = featureOf(i + dx, j + dy);
      const float d = squared(q, x, y);
      if (d < best) best = d, p = q;
    }
  if (d2) *d2 = best;
  return p;
}

// A u (or v) whose quotient by `cell` in float is exactly `target` (NaN
// when the quotients of neighbouring floats step over it).
float exactly(float target, float cell) {
  // The product is a close first guess, a few float steps from the answer at most, and the loop
  // walks one neighbouring float at a time towards the target. It assumes a positive cell, so that
  // the quotient grows with u, and the 64 steps end a walk that swings to and fro across the
  // target.
  float u = target * cell;
  for (int k = 0; k < 64; k++) {
    const float q = u / cell;
    if (q == target) return u;
    u = std::nextafter(u, q < target ? 1e30f : -1e30f);
  }
  return std::numeric_limits<float>::quiet_NaN();
}

// The first cell (cx, cy) from (cx0, cy) along x whose feature point some
// uv hits exactly, and that uv; `accept` may pass over points.
template <class Accept>
bool exactFeaturePoint(int32_t cx0, int32_t cy, float cell, Point& P, float& u, float& v, Accept accept) {
  // Tries up to 200 cells along one row, because not every feature point can be hit exactly by a
  // float division.
  for (int32_t cx = cx0; cx < cx0 + 200; cx++) {
    P = featureOf(cx, cy);
    if (!accept(P)) continue;
    u = exactly(P.x, cell), v = exactly(P.y, cell);
    // The sum is NaN if either coordinate is, so one test covers both.
    if (!std::isnan(u + v)) return true;
  }
  // P, u and v then hold leftovers of the last cells tried, which is why callers assert the result
  // before using them.
  return false;
}

// ---- listings ----

TEST(XSIPatterns, ParamdumpListsEachInItsOrder) {
  // The ripple and the vein take this longer head with use_3d_mapping; the other three types start
  // from commonLines.
  std::vector<std::string> with3d = commonLines;
  with3d.push_back("use_3d_mapping: bool = true");
  // The head is taken by value, so the shared lists stay unchanged. The order built is the common
  // lines, the mapped block, then the type's own parameters.
  auto plusOwn = [](std::vector<std::string> head, const std::vector<std::string>& own) {
    head.insert(head.end(), mappedLines.begin(), mappedLines.end());
    head.insert(head.end(), own.begin(), own.end());
    return head;
  };
  struct Case {
    const char* type;
    std::vector<std::string> lines;
  } cases[] = {
      {"TexXSICell", plusOwn(commonLines, {"cells_color_tex: acolor texture", "background_color_tex: acolor texture"})},
      {"TexXSIFlagstone", plusOwn(commonLines, {"color2: acolor texture", "color1: acolor texture",
                                                "mortar_width: float texture = 0.05"})},
      {"TexXSIRipple",
       plusOwn(with3d, {"color1: acolor texture", "color2: acolor texture", "Amplitude: float texture = 1",
                        "Origin: vector = Vector(-1, -1, 0)", "Time: float texture = 1",
                        "Frequency: float texture = 10", "Decay: float texture = 0",
                        "Group_Velocity: float texture = 0", "Phase_Velocity: float texture = 0",
                        "Spread_Start: float texture = 1", "Spread_Rate: float texture = 0"})},
      {"TexXSIVein",
       plusOwn(with3d, {"color1: acolor texture", "color2: acolor texture", "complexity: float texture = 2",
                        "thickness: float texture = 0.5", "falloff: float texture = 0.5",
                        "sharpness: float texture = 0.5", "intensity: float texture = 1", "time: float texture = 0"})},
      {"TexParticleShape",
       plusOwn(commonLines,
               {"clr_txt: acolor texture, Color texture, the particles'color",
                "Falloff: integer = 0, Falloff Type - None(0), Linear(1), Square(2), Smooth(3), Cubic(4), "
                "Gaussian(5), User-defined(6)",
                "FalloffX: float = 0.5", "FalloffY: float = 0.5", "FalloffRGB: integer = 0",
                "FalloffAlpha: integer = 1", "FalloffRGBInvert: integer = 0", "FalloffAlphaInvert: integer = 0",
                "FalloffStart: float = 0", "FalloffEnd: float = 1", "Exponent: float = 3", "GaussRate: float = 1",
                "Shape: integer = 0, Shape - None(0), Step(1), Sine(2), Star3), Beam(4), Symmetry(5), Noise(6), "
                "Turbulence(7), Fractal(8)",
                "ShapeX: float = 0.5", "ShapeY: float = 0.5", "ShapeRGB: integer = 0", "ShapeAlpha: integer = 1",
                "ShapeRGBInvert: integer = 0", "ShapeAlphaInvert: integer = 0", "StepWidth: float = 0.4",
                "SineScale: float = 11", "StarBranches: float = 4", "BeamWidth: float = 0.02",
                "SymmetryWidth: float = 0.2", "NoiseTime: float = 0", "NoiseScale: float = 1",
                "TurbTime: float = 0", "TurbScale: float = 1", "TurbLoFreq: float = 1", "TurbHiFreq: float = 4",
                "FracTime: float = 0", "FracScale: float = 0.4", "FracWeight: float = 0.5",
                "FracGranular: float = 1", "FracOctave: integer = 4"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    expectParamdumpListing(c.type, c.lines, xsiPluginFolder());
  }
}

// ---- cell ----

TEST(TexXSICell, CellColourFadingIntoTheBackground) {
  // The cell width in uv units. Dividing uv by it gives the cell units that nearest() works in.
  const float cell = 0.04f;
  // Exactly on a feature point, and on one at negative u.
  Point f, g;
  float fu, fv, gu, gv;
  auto any = [](const Point&) { return true; };
  // Hitting the point exactly makes the distance 0 and the weight of the cell colour 1, which is
  // what allows a tolerance of 0 in these cases.
  ASSERT_TRUE(exactFeaturePoint(3, 5, cell, f, fu, fv, any));
  ASSERT_TRUE(exactFeaturePoint(-40, 0, cell, g, gu, gv, any));
  // A point farther than one cell width from every feature point, and one
  // half a width from its nearest (found by the exhaustive search).
  float farU = 0, farV = 0, halfU = 0, halfV = 0, halfD = 0;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> uv(-1, 1);
  // Zero marks a coordinate as not found yet. The search stops once both are set or after 200000
  // tries, and the assertions below catch the second outcome.
  for (int k = 0; k < 200000 && (farU == 0 || halfU == 0); k++) {
    const float u = uv(rng), v = uv(rng);
    float d2;
    nearest(u / cell, v / cell, &d2);
    // The margin above 1 keeps the point clear of the edge where the fade ends.
    if (d2 > 1.05f && farU == 0) farU = u, farV = v;
    // Squared distances from 0.24 to 0.26 are accepted, so the true distance is kept in halfD and
    // the expected greys come from it rather than from 0.5.
    if (std::fabs(d2 - 0.25f) < 0.01f && halfU == 0) halfU = u, halfV = v, halfD = std::sqrt(d2);
  }
  ASSERT_NE(farU, 0.0f) << "no point far from every feature point";
  ASSERT_NE(halfU, 0.0f);
  // u = -0.01 lies in cell -1: the exhaustive search round floor.
  float negD2;
  // The u quotient is -0.25 and v's is 0.325. The assertion makes sure the spot lies in the fade,
  // since a background pixel would not tell which cell was used.
  nearest(-0.01f / cell, 0.013f / cell, &negD2);
  ASSERT_LT(negD2, 1.0f);
  const float negT = 1 - std::sqrt(negD2);
  const Params colours = {{"cells_color_tex", AC(1, 0, 0, 1)}, {"background_color_tex", AC(0, 0, 1, 0.5f)}};
  struct Case {
    const char* label;
    Params params;
    float u, v;
    AColor expected;
    float tol;
  };
  // The weight of the cell colour is 1 less the distance in cell widths, and 0 from one width on.
  // At distance 0.5 the unconnected texture gives grey 0.5, with alpha 1 as white and black are
  // both opaque.
  const Case cases[] = {
      {"on a feature point: the cell colour", colours, fu, fv, red, 0},
      {"on a feature point at negative u", colours, gu, gv, red, 0},
      {"farther than a cell width: exactly the background", colours, farU, farV, blue, 0},
      {"unconnected, far: opaque black", {}, farU, farV, black, 0},
      {"unconnected, on a feature point: white", {}, fu, fv, white, 0},
      {"unconnected, half a width away: grey, alpha 1", {}, halfU, halfV,
       AColor(1 - halfD, 1 - halfD, 1 - halfD, 1), 1e-6f},
      {"u = -0.01 lies in cell -1", {}, -0.01f, 0.013f, AColor(negT, negT, negT, 1), 1e-6f},
      {"connected colours mix alpha too", colours, halfU, halfV, mix(red, blue, 1 - halfD), 1e-6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colorOf("TexXSICell", c.params, c.u, c.v), c.expected, c.tol);
  }
  expectBounds("TexXSICell", {}, black, white);
  expectBounds("TexXSICell", colours, AColor(0, 0, 0, 0.5f), AColor(1, 0, 1, 1));
}

// The walk over 21 cells with its early stop against the exhaustive search
// over 7 x 7 cells, at 10^5 random points through texprobe (the loaded
// library; its uvw is the point): the same colour, bit for bit.
TEST(TexXSICell, WalkAgreesWithTheExhaustiveSearch) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> uv(-3, 3);
  const int points = 100000;
  std::vector<float> us(points), vs(points);
  std::string lines;
  lines.reserve(size_t(points) * 32);
  char buf[64];
  for (int k = 0; k < points; k++) {
    us[size_t(k)] = uv(rng), vs[size_t(k)] = uv(rng);
    // Nine significant digits are enough to restore a float exactly, so the probe evaluates the
    // very points the search uses.
    std::snprintf(buf, sizeof buf, "%.9g %.9g 0\n", double(us[size_t(k)]), double(vs[size_t(k)]));
    lines += buf;
  }
  const std::vector<double> got =
      probeLines("{\"type\": \"TestWorldUVWGen\", \"name\": \"point\"}, "
                 "{\"type\": \"TexXSICell\", \"name\": \"cells\", \"params\": {\"uvwgen\": \"@point\"}}",
                 "cells", lines);
  // Four values, red to alpha, come back for a line of input. Asserted because the loop below
  // indexes by this layout.
  ASSERT_EQ(got.size(), size_t(points) * 4);
  int mismatches = 0, background = 0;
  for (int k = 0; k < points; k++) {
    float d2;
    // Divided in float by the float 0.04, as the comparison is exact and a double quotient could
    // land on a different value.
    nearest(us[size_t(k)] / 0.04f, vs[size_t(k)] / 0.04f, &d2);
    AColor e = black;
    if (d2 < 1) {
      const float t = 1 - std::sqrt(d2);
      // White over black at weight t comes to (t, t, t, 1): a squared distance of 0.25 gives t =
      // 0.5.
      e = AColor(1 * t + 0 * (1 - t), 1 * t + 0 * (1 - t), 1 * t + 0 * (1 - t), 1 * t + 1 * (1 - t));
    } else {
      background++;
    }
    float g[4];
    for (int c = 0; c < 4; c++) g[c] = float(got[size_t(k) * 4 + size_t(c)]);
    const bool same = g[0] == e.color.r && g[1] == e.color.g && g[2] == e.color.b && g[3] == e.alpha;
    // The increment sits behind !same, so the counter takes in just the differing points, while a
    // message is printed for the first five alone.
    if (!same && mismatches++ < 5)
      ADD_FAILURE() << "at " << us[size_t(k)] << ", " << vs[size_t(k)] << ": " << g[0] << " " << g[3]
                    << " expected " << e.color.r << " " << e.alpha;
  }
  EXPECT_EQ(mismatches, 0);
  // Both branches are exercised.
  EXPECT_GT(background, 20);
  // Upper and lower limits on the background count show that the random points reach both the fade
  // and the flat background.
  EXPECT_LT(background, points / 2);
}

// ---- flagstone ----

// The exhaustive classification of a point (in cell units) with mortar
// width m: its nearest feature point, whether it lies clearly in mortar by a
// point of the 3 x 3 cells round its own (within 2 m - margin of that
// bisector), and whether it lies clearly in stone (farther than 2 m +
// margin from the bisector towards every other point of the 7 x 7 cells).
struct Flag {
  Point P;
  // Both may be false. Such a point is too close to an edge, or near the bisector of a farther
  // cell's point alone, and the caller leaves it unchecked.
  bool mortar, stone;
};

Flag classify(float x, float y, double m, double margin = 1e-4) {
  // Starts as stone and not mortar; the loop can clear the one and set the other.
  Flag f{nearest(x, y), false, true};
  const int32_t i = int32_t(std::floor(x)), j = int32_t(std::floor(y));
  for (int dy = -3; dy <= 3; dy++)
    for (int dx = -3; dx <= 3; dx++) {
      const Point q = featureOf(i + dx, j + dy);
      // Skips P itself, for which L would be 0 and the division below undefined.
      if (q.x == f.P.x && q.y == f.P.y) continue;
      const double ex = q.x - f.P.x, ey = q.y - f.P.y, L = std::hypot(ex, ey);
      // The distance from the bisector, towards P.
      const double gap = 0.5 * L - (ex * (x - f.P.x) + ey * (y - f.P.y)) / L;
      if (gap < 2 * m + margin) f.stone = false;
      // A single near bisector is enough for mortar, while stone needs distance from the bisectors
      // of the whole 7 x 7 block.
      if (gap < 2 * m - margin && std::abs(dx) <= 1 && std::abs(dy) <= 1) f.mortar = true;
    }
  return f;
}

// The stone's shade of feature point P.
float shadeOf(const Point& P) {
  double fx, fy;
  // Truncates towards zero, unlike the floor used to find cells: a product of -2.46 gives -2, not
  // -3. The products are formed in float before that, and the shade is the first offset alone.
  hashedPoint(int32_t(std::trunc(200 * P.x)), int32_t(std::trunc(300 * P.y)), fx, fy);
  return float(fx);
}

TEST(TexXSIFlagstone, StonesAndMortarByTheNearestFeaturePoint) {
  const float cell = 0.11f;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> uv(-2, 2);
  struct Case {
    // The label goes into the trace, m repeats the mortar_width of params for classify(), and S
    // and M are the stone and mortar colours expected.
    const char* label;
    Params params;
    double m;
    AColor S, M;
    int atLeastStone, atLeastMortar;  // shares in thousandths
    bool allMortar;
  } cases[] = {
      {"defaults: grey stones in black mortar", {}, 0.05, white, black, 400, 100, false},
      {"mortar_width 0: no mortar", {{"mortar_width", F(0)}}, 0, white, black, 990, 0, false},
      {"mortar_width 0.5: all mortar", {{"mortar_width", F(0.5)}}, 0.5, white, black, 0, 0, true},
      {"connected colours", {{"color2", AC(1, 0, 0, 1)}, {"color1", AC(0, 0, 1, 0.5f)}}, 0.05, red, blue, 400, 100,
       false},
  };
  const int points = 4000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PatternRig rig;
    rig.xsi("TexXSIFlagstone", c.params);
    rig.begin();
    const AColor &S = c.S, &M = c.M;
    int stone = 0, mortar = 0;
    for (int k = 0; k < points; k++) {
      const float u = uv(rng), v = uv(rng);
      SCOPED_TRACE(testing::Message() << "at " << u << ", " << v);
      const Flag f = classify(u / cell, v / cell, c.m);
      const AColor got = rig.color(u, v);
      // At width 0.5 mortar is expected at each point, so the classification, which leaves some
      // points undecided, is not consulted.
      if (c.allMortar) {
        mortar++;
        expectColor(got, M, 0);
      } else if (f.mortar) {
        mortar++;
        expectColor(got, M, 0);
      } else if (f.stone) {
        stone++;
        // The shade is the weight of the stone colour: 0.25 gives a quarter of S and three
        // quarters of M.
        expectColor(got, mix(S, M, shadeOf(f.P)), 1e-6f);
      }
    }
    // Integer form of a share in thousandths: 400 of 1000 with 4000 points asks for at least 1600
    // stones. Without it a classification that decided nothing would pass.
    EXPECT_GE(stone * 1000, c.atLeastStone * points);
    EXPECT_GE(mortar * 1000, c.atLeastMortar * points);
    if (c.allMortar) EXPECT_EQ(mortar, points);
  }
  // Exactly on a feature point far enough from its neighbours: stone.
  Point P;
  float u, v;
  // At a feature point the gap towards a neighbour is half their distance, so the filter accepts
  // points whose neighbours are more than 2 * (0.1 + 0.0001) = 0.2002 cells away.
  ASSERT_TRUE(exactFeaturePoint(0, -3, cell, P, u, v, [](const Point& q) { return classify(q.x, q.y, 0.05).stone; }));
  expectColor(colorOf("TexXSIFlagstone", {}, u, v), mix(white, black, shadeOf(P)), 0);
  expectBounds("TexXSIFlagstone", {}, black, white);
  expectBounds("TexXSIFlagstone", {{"color2", AC(1, 0, 0, 1)}, {"color1", AC(0, 0, 1, 0.5f)}}, AColor(0, 0, 0, 0.5f),
               AColor(1, 0, 1, 1));
}

// ---- ripple ----

// The ripple's height from its formula, in double precision.
double rippleHeight(double d, double T, double A, double S0, double Sr, double G, double F, double Pv, double D) {
  // W is the ring's width at time T and R its radius. T = 2, S0 = 0.4, Sr = 0 and G = 0.5 give W =
  // 0.4 and R = 1, a ring from 0.8 to 1.2.
  const double W = Sr * T + S0, R = G * T;
  // The limits are strict, so a point exactly at R + W/2 is off the ring. Written as a negated
  // condition, it also returns 0 when a comparison meets NaN.
  if (!(T > 0 && A != 0 && W > 0 && R - W / 2 < d && d < R + W / 2)) return 0;
  // E is 1 at the middle of the ring and -1 at both edges, so 0.5 * E + 0.5 fades the wave C out
  // to 0 there and the ring joins the even blend without a step.
  const double E = std::cos(2 * M_PI / W * (d - R)), C = std::cos(2 * M_PI * (F * (d - T) + (d - Pv * T)));
  // The height falls as the ring widens (S0 / W), as it travels outwards (R + 1) and with time
  // through the decay.
  return (0.5 * E + 0.5) * C * A * S0 / W / (R + 1) * std::exp(-D * T);
}

AColor rippleColor(double h, const AColor& c1 = white, const AColor& c2 = black) {
  // Height 0 gives the even blend. The weight 0.5 + h goes to the second colour, so h = 0.2 is 70
  // percent c2, and heights beyond 0.5 either way are clamped to one pure colour.
  return mix(c2, c1, float(std::clamp(0.5 + h, 0.0, 1.0)));
}

TEST(TexXSIRipple, ARingSpreadingWithTime) {
  const AColor even(0.5f, 0.5f, 0.5f, 1);
  const Params ring = {{"Origin", V(0, 0, 0)}, {"Group_Velocity", F(0.5)}, {"Time", F(2)}, {"Spread_Start", F(0.4)},
                       {"Amplitude", F(0.6)}, {"Frequency", F(1.3)}};
  // The numbers repeat the settings of ring in the order rippleHeight takes them; changing one
  // means changing the other.
  auto inRing = [](double d) { return rippleColor(rippleHeight(d, 2, 0.6, 0.4, 0, 0.5, 1.3, 0, 0)); };
  const Params near = {{"Origin", V(0, 0, 0)}, {"Amplitude", F(0.2)}, {"Time", F(3)}, {"Group_Velocity", F(0.1)},
                       {"Frequency", F(2)}};
  struct Case {
    const char* label;
    Params params;
    float u, v;
    AColor expected;
  };
  // The default origin (-1, -1) lies 1.41 or more from both default points, while the default ring
  // ends at R + W/2 = 0.5. With the origin at 0, u = 0.5 falls exactly on that limit and (0.3,
  // 0.39), at distance 0.492, just inside it.
  const Case cases[] = {
      {"defaults: the even blend", {}, 0.5f, 0.5f, even},
      {"defaults at the corner of the unit square", {}, 0, 0, even},
      {"Time 0: the even blend", with(ring, {{"Time", F(0)}}), 0.9f, 0, even},
      {"Amplitude 0: the even blend", with(ring, {{"Amplitude", F(0)}}), 0.9f, 0, even},
      {"d = R + W/2 lies outside", {{"Origin", V(0, 0, 0)}}, 0.5f, 0, even},
      {"just inside R + W/2", {{"Origin", V(0, 0, 0)}}, 0.3f, 0.39f,
       rippleColor(rippleHeight(std::hypot(0.3, 0.39), 1, 1, 1, 0, 0, 10, 0, 0))},
      {"the ring at Time 2: below 0.8", ring, 0.79f, 0, even},
      {"inside, near 0.8", ring, 0.81f, 0, inRing(0.81)},
      {"at its centre 1", ring, 0.6f, 0.8f, inRing(1)},
      {"inside, near 1.2", ring, 0, 1.19f, inRing(1.19)},
      {"beyond 1.2", ring, 0, 1.21f, even},
      {"Phase_Velocity and Spread_Rate", with(ring, {{"Phase_Velocity", F(0.3)}, {"Spread_Rate", F(0.1)}}), 0.95f, 0,
       rippleColor(rippleHeight(0.95, 2, 0.6, 0.4, 0.1, 0.5, 1.3, 0.3, 0))},
      {"a large amplitude clamps", with(ring, {{"Amplitude", F(50)}}), 1.0f, 0,
       rippleColor(rippleHeight(1, 2, 50, 0.4, 0, 0.5, 1.3, 0, 0))},
      {"connected colours, alpha mixed", with(ring, {{"color1", AC(1, 0, 0, 1)}, {"color2", AC(0, 0, 1, 0.5f)}}), 0.9f,
       0, rippleColor(rippleHeight(0.9, 2, 0.6, 0.4, 0, 0.5, 1.3, 0, 0), red, blue)},
      {"Decay 1 at Time 3", with(near, {{"Decay", F(1)}}), 0.37f, 0,
       rippleColor(rippleHeight(0.37, 3, 0.2, 1, 0, 0.1, 2, 0, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colorOf("TexXSIRipple", c.params, c.u, c.v), c.expected, 2e-5f);
  }
  // Decay 1 at Time 3 scales the height by exp(-3).
  const float undamped = colorOf("TexXSIRipple", near, 0.37f, 0).alpha;
  // With white as color1 and black as color2 red is 1 - (0.5 + h), so h is 0.5 less red. The
  // amplitude of 0.2 keeps the blend from clamping, which would spoil the ratio.
  const float h0 = 0.5f - colorOf("TexXSIRipple", near, 0.37f, 0).color.r;
  const float h1 = 0.5f - colorOf("TexXSIRipple", with(near, {{"Decay", F(1)}}), 0.37f, 0).color.r;
  EXPECT_EQ(undamped, 1.0f);
  // Guards the division below against a spot where the wave happens to cross zero.
  ASSERT_GT(std::fabs(h0), 0.01f);
  EXPECT_NEAR(h1 / h0, std::exp(-3.0), 1e-4);
  // The bounds hold every value: both colours' bounds together.
  expectBounds("TexXSIRipple", {}, black, white);
  expectBounds("TexXSIRipple", {{"color1", AC(1, 0, 0, 1)}, {"color2", AC(0, 0, 1, 0.5f)}}, AColor(0, 0, 0, 0.5f),
               AColor(1, 0, 1, 1));
}

// ---- vein ----

// The band value v at (u, v) with `octaves` octaves: the mean of the noise
// at p, 2p, ... with p = uvw / 0.08, taken to [0, 1].
float veinValue(float u, float v, int octaves) {
  // Built once and shared by the many calls, as nothing in it changes between them.
  static const PerlinNoise perlin;
  const NoiseParams unit(1);
  // The quotient is taken in float and then widened, while the doubling for higher octaves happens
  // in double.
  const double px = u / 0.08f, py = v / 0.08f;
  double sum = 0, f = 1;
  // The frequency doubles per octave but the weight does not fall, so the result is a plain mean.
  for (int o = 0; o < octaves; o++, f *= 2) sum += perlin.noise(unit, px * f, py * f, 0);
  // Maps the mean from [-1, 1] to [0, 1]: 0 becomes 0.5. With octaves at 0 the division would have
  // no meaning, so callers pass at least 1.
  return (float(sum / octaves) + 1) * 0.5f;
}

// The vein's colour for band value x, band centre c and half width t.
AColor veinColor(float x, float c, float t, float phi, float k, float s, const AColor& c1 = black,
                 const AColor& c2 = white) {
  // The intensity k is the share of c2 in the band's colour: 1 gives c2 itself, 0 gives c1.
  const AColor B = mix(c2, c1, k);
  const float lo = c - t, hi = t + c;
  float o;
  // The value o is the share of c1, growing from 0 at the band's edge. With lo = 0.4 and x = 0.2,
  // phi = 0.5 gives 0.2 / (0.2 + 0.1) = 0.667 and phi = 1 gives 0.5, while phi = 0 gives 1
  // straight away. The upper side is scaled by hi in the same way.
  if (x < lo)
    o = (lo - x) / (lo * phi + (1 - phi) * (lo - x));
  else if (x > hi)
    o = (x - hi) / (hi * phi + (1 - phi) * (x - hi));
  else
    return B;
  // The sharpness s mixes in c1 once more, but not inside the band, which has returned already. At
  // 0.5 the band's colour keeps at most half its weight just outside the edge; at 1 nothing of it
  // is left.
  return mix(c1, mix(c1, B, o), s);
}

TEST(TexXSIVein, ABandOverFractalNoise) {
  struct Case {
    const char* label;
    Params params;
    int octaves;
    float centre, phi, k, s;
    AColor c1, c2;
  };
  // The columns after params restate their effect for veinColor. Complexity 2.9 counts as 2
  // octaves, a time of 62.5 moves the centre from 0.45 to 0.5, and the half width stays 0.05
  // throughout.
  const Case cases[] = {
      {"defaults: the band [0.4, 0.5] white", {}, 2, 0.45f, 0.5f, 1, 0.5f, black, white},
      {"intensity 0: C1 everywhere", {{"intensity", F(0)}}, 2, 0.45f, 0.5f, 0, 0.5f, black, white},
      {"sharpness 1: C1 outside the band", {{"sharpness", F(1)}}, 2, 0.45f, 0.5f, 1, 1, black, white},
      {"falloff 0: C1 outside the band", {{"falloff", F(0)}}, 2, 0.45f, 0, 1, 0.5f, black, white},
      {"falloff 1", {{"falloff", F(1)}}, 2, 0.45f, 1, 1, 0.5f, black, white},
      {"time 62.5: the centre at 0.5", {{"time", F(62.5)}}, 2, 0.5f, 0.5f, 1, 0.5f, black, white},
      {"complexity 2.9: two octaves", {{"complexity", F(2.9)}}, 2, 0.45f, 0.5f, 1, 0.5f, black, white},
      {"complexity 4", {{"complexity", F(4)}}, 4, 0.45f, 0.5f, 1, 0.5f, black, white},
      {"connected colours and intensity 0.3",
       {{"color1", AC(1, 0, 0, 1)}, {"color2", AC(0, 0, 1, 0.5f)}, {"intensity", F(0.3)}},
       2, 0.45f, 0.5f, 0.3f, 0.5f, red, blue},
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> uv(-1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PatternRig rig;
    rig.xsi("TexXSIVein", c.params);
    rig.begin();
    int inBand = 0, outside = 0;
    for (int k = 0; k < 400; k++) {
      const float u = uv(rng), v = uv(rng);
      const float x = veinValue(u, v, c.octaves);
      // Not at the band's edges, where the float sums may fall either way.
      if (std::fabs(x - (c.centre - 0.05f)) < 1e-5f || std::fabs(x - (c.centre + 0.05f)) < 1e-5f) continue;
      SCOPED_TRACE(testing::Message() << "at " << u << ", " << v << ", v " << x);
      // Both edges belong to the band, matching the strict comparisons in veinColor.
      const bool band = x >= c.centre - 0.05f && x <= c.centre + 0.05f;
      (band ? inBand : outside)++;
      expectColor(rig.color(u, v), veinColor(x, c.centre, 0.05f, c.phi, c.k, c.s, c.c1, c.c2), 1e-5f);
    }
    // Makes sure the 400 samples reached both the band and its surroundings, so neither branch
    // passes untested.
    EXPECT_GT(inBand, 10);
    EXPECT_GT(outside, 100);
  }
  // Outside the band the defaults are at least half-way to black; one octave
  // differs from two.
  PatternRig one, two;
  one.xsi("TexXSIVein", {{"complexity", F(1)}});
  two.xsi("TexXSIVein");
  one.begin();
  two.begin();
  int differ = 0;
  for (int k = 0; k < 200; k++) {
    const float u = uv(rng), v = uv(rng);
    const AColor c = two.color(u, v);
    // Red of exactly 1 marks the white band. Elsewhere the default sharpness of 0.5 gives black at
    // least half the weight.
    if (c.color.r != 1) EXPECT_LE(c.color.r, 0.5f);
    // Both rigs are read at the same point, so a difference can come from the octave count alone.
    differ += one.color(u, v).color.r != c.color.r;
  }
  EXPECT_GT(differ, 20);
}

// No octave gives the band's colour B; a huge complexity ends and stays in
// the colours' range.
TEST(TexXSIVein, ComplexityBelowOneAndHuge) {
  const Params colours = {{"color1", AC(1, 0, 0, 1)}, {"color2", AC(0, 0, 1, 0.5f)}, {"intensity", F(0.3)}};
  // NaN is listed with the values below 1 because it too must count as no octave. The expected
  // colour is then 0.3 of color2 and 0.7 of color1, compared exactly.
  for (float complexity : {0.5f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(complexity);
    expectColor(colorOf("TexXSIVein", with(colours, {{"complexity", F(complexity)}}), 0.31f, -0.17f),
                mix(blue, red, 0.3f), 0);
  }
  PatternRig rig;
  // Taken literally this asks for a thousand million octaves, so the test finishes in reasonable
  // time just if the texture limits the work itself.
  rig.xsi("TexXSIVein", {{"complexity", F(1e9)}});
  rig.begin();
  for (int k = 0; k < 20; k++) {
    const AColor c = rig.color(0.1f * k, 0.37f);
    EXPECT_GE(c.color.r, 0.0f);
    EXPECT_LE(c.color.r, 1.0f);
  }
  expectBounds("TexXSIVein", {}, black, white);
  expectBounds("TexXSIVein", colours, AColor(0, 0, 0, 0.5f), AColor(1, 0, 1, 1));
}

// ---- particle shape ----

float N(float x, float y, float z) { return TUtils::xsiValueNoise(x, y, z); }

TEST(TexParticleShape, FalloffCurves) {
  const Params linear = {{"Falloff", I(1)}};
  // By default the masks act on alpha and leave the colour alone, so the expected mask value can
  // be read straight from alpha over the default grey.
  auto alpha = [](float a) { return AColor(0.5f, 0.5f, 0.5f, a); };
  struct Case {
    const char* label;
    Params params;
    float u, v;
    AColor expected;
  };
  // The distance d is twice the uv distance from the centre, so u = 0.75 gives 0.5 and the edge's
  // midpoint 1. At d = 0.5 linear gives 0.5, square 1 - 0.25 = 0.75 and cubic with exponent 3
  // gives 1 - 0.125 = 0.875. A start not below the end has 0.001 added to it: (1, 0) rises as d /
  // 1.001, and (0.5, 0.5) falls between 0.5 and 0.501.
  const Case cases[] = {
      {"defaults: grey, alpha 1", {}, 0.3f, 0.8f, alpha(1)},
      {"defaults over a colour", {{"clr_txt", AC(0.2f, 0.4f, 0.6f, 0.8f)}}, 0.3f, 0.8f,
       AColor(0.2f, 0.4f, 0.6f, 0.8f)},
      {"linear at the centre", linear, 0.5f, 0.5f, alpha(1)},
      {"linear at d = 0.5", linear, 0.75f, 0.5f, alpha(0.5f)},
      {"linear at the edge's midpoint", linear, 0.5f, 1, alpha(0)},
      {"linear beyond", linear, 0.9f, 0.9f, alpha(0)},
      {"reversed range at the centre", with(linear, {{"FalloffStart", F(1)}, {"FalloffEnd", F(0)}}), 0.5f, 0.5f,
       alpha(0)},
      {"reversed range at d = 0.5", with(linear, {{"FalloffStart", F(1)}, {"FalloffEnd", F(0)}}), 0.5f, 0.25f,
       alpha(0.5f / 1.001f)},
      {"reversed range beyond 1.001", with(linear, {{"FalloffStart", F(1)}, {"FalloffEnd", F(0)}}), 1.01f, 0.5f,
       alpha(1)},
      {"start = end = 0.5: inside", with(linear, {{"FalloffStart", F(0.5)}, {"FalloffEnd", F(0.5)}}), 0.745f, 0.5f,
       alpha(1)},
      {"start = end = 0.5: past 0.501", with(linear, {{"FalloffStart", F(0.5)}, {"FalloffEnd", F(0.5)}}), 0.7506f,
       0.5f, alpha(0)},
      {"start = end = 0.5: on the edge", with(linear, {{"FalloffStart", F(0.5)}, {"FalloffEnd", F(0.5)}}), 0.75025f,
       0.5f, alpha(1 - (2 * (0.75025f - 0.5f) - 0.5f) / (0.501f - 0.5f))},
      {"Falloff 0, alpha inverted: 0", {{"FalloffAlphaInvert", I(1)}}, 0.3f, 0.8f, alpha(0)},
      {"square", {{"Falloff", I(2)}}, 0.75f, 0.5f, alpha(0.75f)},
      {"smooth", {{"Falloff", I(3)}}, 0.75f, 0.5f, alpha(std::sqrt(0.5f))},
      {"cubic, exponent 3", {{"Falloff", I(4)}}, 0.75f, 0.5f, alpha(0.875f)},
      {"cubic, exponent 0 is 0.001", {{"Falloff", I(4)}, {"Exponent", F(0)}}, 0.75f, 0.5f,
       alpha(1 - std::pow(0.5f, 0.001f))},
      {"gaussian", {{"Falloff", I(5)}}, 0.6f, 0.5f, alpha(0.8f * 0.8f * (3 - 1.6f))},
      {"user-defined", {{"Falloff", I(6)}}, 0.75f, 0.5f, alpha((1 - std::exp(-2.0f)) / (1 - std::exp(-4.0f)))},
      {"user-defined, rate below 0.001: linear", {{"Falloff", I(6)}, {"GaussRate", F(0)}}, 0.75f, 0.5f, alpha(0.5f)},
      {"Falloff 7 is None", {{"Falloff", I(7)}}, 0.75f, 0.5f, alpha(1)},
      {"Falloff -1 is None", {{"Falloff", I(-1)}}, 0.75f, 0.5f, alpha(1)},
      {"on the colour, inverted, off the alpha",
       with(linear, {{"FalloffRGB", I(1)}, {"FalloffRGBInvert", I(1)}, {"FalloffAlpha", I(0)}}), 0.6f, 0.5f,
       AColor(0.5f * 0.2f, 0.5f * 0.2f, 0.5f * 0.2f, 1)},
      {"moved centre", with(linear, {{"FalloffX", F(0.2)}, {"FalloffY", F(0.3)}}), 0.45f, 0.3f, alpha(0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colorOf("TexParticleShape", c.params, c.u, c.v), c.expected, 1e-5f);
  }
}

TEST(TexParticleShape, Shapes) {
  auto shape = [](int s, Params more = {}) { return with({{"Shape", I(s)}}, more); };
  auto alpha = [](float a) { return AColor(0.5f, 0.5f, 0.5f, a); };
  // Noise arguments at (u, v) = (0.7, 0.35): dx = 0.4, dy = -0.3.
  const float dx = 2 * (0.7f - 0.5f), dy = 2 * (0.35f - 0.5f);
  // Frequencies double from 1 while below 4, which leaves 1 and 2. Their weights are 1 and 1/2,
  // and the sum is divided by 1.5 to keep the noise's range.
  const float turb = (N(dx, dy, 0) + N(2 * dx, 2 * dy, 0) / 2) / 1.5f;
  // With granular 2 and the default weight of 0.5 an octave's weight is the previous one times
  // 2^-0.5. The default scale of 0.4 turns (0.4, -0.3) into (0.16, -0.12) before the first octave.
  const float r = 1 / std::sqrt(2.0f), fdx = dx * 0.4f, fdy = dy * 0.4f;
  const float frac = (N(fdx, fdy, 0) + r * N(2 * fdx, 2 * fdy, 0) + r * r * N(4 * fdx, 4 * fdy, 0) +
                      r * r * r * N(8 * fdx, 8 * fdy, 0)) /
                     (1 + r + r * r + r * r * r);
  struct Case {
    const char* label;
    Params params;
    float u, v;
    AColor expected;
    // Zero where the mask is exactly 0 or 1, and a small allowance where trigonometry, division or
    // noise sums come in.
    float tol;
  };
  // Step and beam share one curve, (1 - 1/d) * w / (w - 1), which is 1 at d = w and 0 at d = 1: w
  // = 0.4 and d = 0.7 give 0.286. A sine of scale 6 at d = 0.5 reaches -1 and is cut to 0.
  // Turbulence limits of 4 and -1 act as 1 to 4, so sign and order do not matter.
  const Case cases[] = {
      {"star: on the u axis", shape(3), 0.8f, 0.5f, alpha(1), 1e-5f},
      {"star: on the v axis", shape(3), 0.5f, 0.2f, alpha(1), 1e-5f},
      {"star: on a diagonal", shape(3), 0.6f, 0.6f, alpha(0), 1e-5f},
      {"star: at the centre", shape(3), 0.5f, 0.5f, alpha(1), 0},
      {"star: beyond d = 1", shape(3), 1.05f, 0.5f, alpha(0), 0},
      {"star with 3 branches", shape(3, {{"StarBranches", F(3)}}), 0.5f, 0.8f,
       alpha((std::cos(3 * 1.5707964f) + 1) * 0.5f), 1e-5f},
      {"step: inside the width", shape(1), 0.65f, 0.5f, alpha(1), 0},
      {"step: d = 0.7", shape(1), 0.85f, 0.5f, alpha((1 - 1 / 0.7f) * (0.4f / -0.6f)), 1e-5f},
      {"step: beyond d = 1", shape(1), 0.5f, 1.01f, alpha(0), 0},
      {"step: width 0.9999 is none", shape(1, {{"StepWidth", F(0.9999)}}), 0.6f, 0.5f, alpha(0), 0},
      {"step: a negative width is none", shape(1, {{"StepWidth", F(-0.1)}}), 0.6f, 0.5f, alpha(0), 0},
      {"sine at d = 0.5, scale 1", shape(2, {{"SineScale", F(1)}}), 0.75f, 0.5f,
       alpha(std::sin(0.5f * 1.5707964f)), 1e-5f},
      {"sine: negative lobes are 0", shape(2, {{"SineScale", F(6)}}), 0.75f, 0.5f, alpha(0), 0},
      {"beam: inside the width", shape(4), 0.505f, 0.9f, alpha(1), 0},
      {"beam: at |dx| = 0.5", shape(4), 0.75f, 0.1f, alpha((1 - 2.0f) * (0.02f / -0.98f)), 1e-5f},
      {"beam: width 0 is none", shape(4, {{"BeamWidth", F(0)}}), 0.5f, 0.5f, alpha(0), 0},
      {"symmetry at the centre", shape(5), 0.5f, 0.5f, alpha(1), 0},
      {"symmetry on the square's border", shape(5, {{"SymmetryWidth", F(0.5)}}), 0.75f, 0.53f,
       alpha(1 - 1 / std::sqrt(2.0f)), 1e-5f},
      {"symmetry outside", shape(5), 0.62f, 0.5f, alpha(0), 0},
      {"noise", shape(6, {{"NoiseScale", F(3)}, {"NoiseTime", F(0.7)}}), 0.7f, 0.35f,
       alpha(N(dx * 3, dy * 3, 0.7f * 3)), 1e-6f},
      {"turbulence 1 to 4: octaves 1 and 2, weights 1 and 0.5", shape(7), 0.7f, 0.35f, alpha(turb), 1e-6f},
      {"turbulence 4 to 1: the same", shape(7, {{"TurbLoFreq", F(4)}, {"TurbHiFreq", F(-1)}}), 0.7f, 0.35f,
       alpha(turb), 1e-6f},
      {"turbulence 2 to 2: the noise at its start",
       shape(7, {{"TurbLoFreq", F(2)}, {"TurbHiFreq", F(2)}, {"TurbTime", F(0.3)}}), 0.7f, 0.35f,
       alpha(N(2 * dx, 2 * dy, 0.6f)), 1e-6f},
      {"turbulence 0 to 0: the noise at the origin", shape(7, {{"TurbLoFreq", F(0)}, {"TurbHiFreq", F(0)}}), 0.7f,
       0.35f, alpha(N(0, 0, 0)), 1e-6f},
      {"fractal: granular 2, four octaves", shape(8, {{"FracGranular", F(2)}}), 0.7f, 0.35f, alpha(frac), 1e-6f},
      {"fractal: granular 0 keeps the first term", shape(8, {{"FracGranular", F(0)}}), 0.7f, 0.35f,
       alpha(N(fdx, fdy, 0)), 1e-6f},
      {"fractal: granular -1 the same", shape(8, {{"FracGranular", F(-1)}}), 0.7f, 0.35f, alpha(N(fdx, fdy, 0)), 1e-6f},
      {"fractal: octave 1 keeps the first term", shape(8, {{"FracGranular", F(2)}, {"FracOctave", I(1)}}), 0.7f,
       0.35f, alpha(N(fdx, fdy, 0)), 1e-6f},
      {"Shape 9 is None", shape(9), 0.6f, 0.6f, alpha(1), 0},
      {"on the colour, inverted",
       shape(5, {{"SymmetryWidth", F(0.5)}, {"ShapeRGB", I(1)}, {"ShapeRGBInvert", I(1)}, {"ShapeAlpha", I(0)}}),
       0.75f, 0.53f, AColor(0.5f / std::sqrt(2.0f), 0.5f / std::sqrt(2.0f), 0.5f / std::sqrt(2.0f), 1), 1e-5f},
      {"alpha inverted", shape(3, {{"ShapeAlphaInvert", I(1)}}), 0.8f, 0.5f, alpha(0), 1e-5f},
      {"both masks: falloff times star",
       shape(3, {{"Falloff", I(1)}, {"ShapeRGB", I(1)}, {"FalloffRGB", I(1)}, {"clr_txt", AC(1, 1, 1, 1)}}), 0.75f,
       0.5f, AColor(0.5f, 0.5f, 0.5f, 0.5f), 1e-5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colorOf("TexParticleShape", c.params, c.u, c.v), c.expected, c.tol);
  }
  // A huge octave count ends.
  expectColor(colorOf("TexParticleShape", shape(8, {{"FracGranular", F(1)}, {"FracOctave", I(2000000000)}}), 0.7f,
                      0.35f),
              alpha(N(fdx, fdy, 0)), 1e-5f);
  // A mask can bring colour and alpha down to 0 but not above the input, so the lower bound is 0
  // in each component and the upper one is the colour itself.
  expectBounds("TexParticleShape", {}, AColor(0, 0, 0, 0), AColor(0.5f, 0.5f, 0.5f, 1));
  expectBounds("TexParticleShape", {{"clr_txt", AC(0.2f, 0.4f, 0.6f, 0.8f)}}, AColor(0, 0, 0, 0),
               AColor(0.2f, 0.4f, 0.6f, 0.8f));
}

}  // namespace xsipatterns
