// TexXSIBitmap through the loaded library over a recording bitmap: the
// listing, flips (the footprint keeps its sign), the effects' cases (the
// defaults the identity, saturation 0 the luminance, clamped percentages,
// hue shifts with whole turns wrapped, black and the brightness), the
// exposure, the raw bounds, and no bitmap.
#include "textures/standalone/tests/BitmapFixtures.h"
#include "textures/xsistyle/tests/XSITestSupport.h"

#include <cmath>
#include <random>

using namespace textest;

namespace {

// Adds to the standalone rig a shortcut that makes the TexXSIBitmap under test.
struct XSIBitmapRig : StandaloneRig {
  // `params` is taken by value, so appending the bitmap leaves the caller's list alone. With a
  // null `bmp` the parameter is not set at all, which is how the no-bitmap case is made.
  Texture& clip(PluginBase* bmp, Params params = {}) {
    if (bmp) params.push_back({"bitmap", P(bmp)});
    return texture(xsiLibrary(), "TexXSIBitmap", params);
  }
};

// The expected order is the common lines, the tile line, the mapped block and last the clip's own
// parameters.
TEST(TexXSIBitmapTest, ParamdumpListsTheMappedBlockThenTheClip) {
  std::vector<std::string> lines = commonLines;
  lines.push_back("tile: integer = 1, 0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V");
  lines.insert(lines.end(), mappedLines.begin(), mappedLines.end());
  // The doubled backslashes around "pigment" mean that the listing must show a backslash followed
  // by x93 and x94 as plain text, not the single bytes.
  for (const char* l :
       {"bitmap: plugin",
        "hue: float = 0, Controls a 360 degrees hue shift through HLS color space spectrum without modifying the "
        "intensity or saturation of the color.",
        "saturation: float = 100, Adjusts the saturation or amount of \\x93pigment\\x94 in a color.",
        "gain: float = 100, Increases and decreases the contrast levels between light and dark colors. 0.5 = no change "
        "in contrast.",
        "brightness: float = 0, Controls the brightness of the image clip. A negative value darkens the image and a "
        "positive value brightens it.",
        "rgba_to_grayscl: bool = false, If true, converts the image to a gray scale (black and white) image.",
        "flip_u: bool = false, Flip horizontal", "flip_v: bool = false, Flip vertical",
        "enable_effects: bool = false, Enable effects", "exposure: float = 0, HDR exposure"})
    lines.push_back(l);
  expectParamdumpListing("TexXSIBitmap", lines);
}

// A flip reads 1 - u or 1 - v, so 0.2 becomes 0.8 and 0.3 becomes 0.7. Each case looks up once
// without a footprint and once with one.
TEST(TexXSIBitmapTest, FlipsKeepTheFootprintsSign) {
  struct Case {
    const char* label;
    Params params;
    float u, v, expectU, expectV;
  } cases[] = {
      {"no flip", {}, 0.2f, 0.3f, 0.2f, 0.3f},
      {"flip_u: 0.2 reads 0.8", {{"flip_u", B(true)}}, 0.2f, 0.3f, 0.8f, 0.3f},
      {"flip_v", {{"flip_v", B(true)}}, 0.2f, 0.3f, 0.2f, 0.7f},
      {"both", {{"flip_u", B(true)}, {"flip_v", B(true)}}, 0.2f, 0.3f, 0.8f, 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingBitmap bmp(true, false, false);
    XSIBitmapRig rig;
    Params params = c.params;
    // The listing gives 1 as the default for tile, so finding 2 at the bitmap shows that the
    // parameter was passed on.
    params.push_back({"tile", I(2)});
    rig.clip(&bmp, params);
    rig.begin();
    rig.color(c.u, c.v);
    EXPECT_NEAR(bmp.lastU, c.expectU, 1e-6f);
    EXPECT_NEAR(bmp.lastV, c.expectV, 1e-6f);
    EXPECT_EQ(bmp.tile, 2);
    rig.color(c.u, c.v, 0.01f, 0.02f);
    EXPECT_NEAR(bmp.lastU, c.expectU, 1e-6f);
    // Mirroring a coordinate would turn its derivative negative, but the bitmap has to receive
    // positive footprints in the flipped cases too.
    EXPECT_GT(bmp.lastDu, 0.0f);
    EXPECT_GT(bmp.lastDv, 0.0f);
  }
}

// The clip's effects written out from their definition: HSV with the hue
// turned (whole turns wrapped), then saturation, gain and brightness
// factors about the luminance, then the exposure.
AColor effectsOf(const AColor& c, float hue, float sat, float gain, float bright, float exposure) {
  // Works in doubles and rounds to float only at the end, which keeps the reference's own error
  // small.
  const double r = c.color.r, g = c.color.g, b = c.color.b;
  const double v = std::max({r, g, b}), m = std::min({r, g, b}), d = v - m;
  double s = 0, h = 0;
  // A grey has no spread between its channels, so hue and saturation stay 0 and both divisions by
  // zero are avoided.
  if (d > 0) {
    s = d / v;
    // The largest channel picks the sector: red gives -1 to 1, green 1 to 3, blue 3 to 5, in units
    // of 60 degrees.
    h = r == v ? (g - b) / d : g == v ? (b - r) / d + 2 : (r - g) / d + 4;
    // std::fmod keeps the sign of its first argument, so 360 and 3600 are added to keep the sum
    // positive for the hues used here. Red turned by -60 gives 0 + 360 - 60 + 3600 = 3900, which
    // wraps to 300, magenta.
    h = std::fmod(60 * h + 360 + hue + 3600, 360.0);
  }
  double R = v, G = v, B = v;
  if (s > 0) {
    // Each channel's place on the hue circle: full within 60 degrees of its primary, none beyond 120.
    auto level = [&](double centre) {
      // Gives the shorter way round the circle. For hue 300, red (centre 0) has 840 mod 360 = 120,
      // less 180 is -60, so distance 60 and full level; green (centre 120) comes out at 180 and
      // gets none.
      double dist = std::fabs(std::fmod(h - centre + 540, 360.0) - 180);
      const double k = std::clamp((120 - dist) / 60, 0.0, 1.0);
      return v * (1 - s) + v * s * k;
    };
    R = level(0), G = level(120), B = level(240);
  }
  // Taken after the hue turn, so saturation pulls towards the luminance of the turned colour, not
  // of the input.
  const double l = 0.3 * R + 0.59 * G + 0.11 * B;
  // Percentages become factors: saturation and gain stay within 0 to 1, so neither can go above
  // its default, and brightness within -1 to 1. Exposure counts in powers of two and is not
  // clamped.
  const double S = std::clamp(sat / 100.0, 0.0, 1.0), K = std::clamp(gain / 100.0, 0.0, 1.0),
               L = std::clamp(bright / 100.0, -1.0, 1.0), e = std::exp2(exposure);
  // The order matters: saturation, gain, brightness offset, then exposure, which therefore scales
  // the offset too. The result is not clamped: grey 0.3 at brightness -100 gives -0.7.
  auto out = [&](double X) { return float((((X - l) * S + l) * K + L) * e); };
  // Alpha follows the exposure alone; the other effects leave it as it was.
  return AColor(out(R), out(G), out(B), float(c.alpha * e));
}

// Named cases with expected colours worked out by hand come first, then 200 random ones checked
// against effectsOf.
TEST(TexXSIBitmapTest, EffectsAndExposure) {
  struct Case {
    const char* label;
    AColor in;
    Params params;
    AColor expected;
  };
  const AColor red(1, 0, 0, 1), grey(0.3f, 0.3f, 0.3f, 0.5f), any(0.8f, 0.4f, 0.1f, 0.6f);
  const Params on = {{"enable_effects", B(true)}};
  auto with = [&](Params more) {
    Params p = on;
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  // The luminance of `any`: 0.24 + 0.236 + 0.011 = 0.487.
  const float lum = 0.3f * 0.8f + 0.59f * 0.4f + 0.11f * 0.1f;
  const Case cases[] = {
      {"effects off: unchanged", any, {}, any},
      {"effects on at the defaults: red stays red", red, on, red},
      {"effects on at the defaults: the identity", any, on, any},
      {"saturation 0: the luminance", any, with({{"saturation", F(0)}}), AColor(lum, lum, lum, 0.6f)},
      {"saturation 150 acts as 100", any, with({{"saturation", F(150)}}), any},
      {"gain 150 acts as 100", any, with({{"gain", F(150)}}), any},
      {"gain 50 halves", any, with({{"gain", F(50)}}), AColor(0.4f, 0.2f, 0.05f, 0.6f)},
      {"brightness -150 acts as -100", grey, with({{"brightness", F(-150)}}), AColor(-0.7f, -0.7f, -0.7f, 0.5f)},
      {"hue 120: red turns green", red, with({{"hue", F(120)}}), AColor(0, 1, 0, 1)},
      {"hue 240: red turns blue", red, with({{"hue", F(240)}}), AColor(0, 0, 1, 1)},
      {"hue 360: red stays red", red, with({{"hue", F(360)}}), red},
      {"hue 480: one turn and 120", red, with({{"hue", F(480)}}), AColor(0, 1, 0, 1)},
      {"hue -60: magenta", red, with({{"hue", F(-60)}}), AColor(1, 0, 1, 1)},
      {"hue -360: red stays red", red, with({{"hue", F(-360)}}), red},
      {"black stays black, then the brightness", AColor(0, 0, 0, 1), with({{"hue", F(77)}, {"brightness", F(50)}}),
       AColor(0.5f, 0.5f, 0.5f, 1)},
      {"exposure 1 doubles colour and alpha", any, {{"exposure", F(1)}}, AColor(1.6f, 0.8f, 0.2f, 1.2f)},
      {"exposure -1 halves them", any, {{"exposure", F(-1)}}, AColor(0.4f, 0.2f, 0.05f, 0.3f)},
      {"exposure with effects", red, with({{"hue", F(120)}, {"exposure", F(1)}}), AColor(0, 2, 0, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingBitmap bmp(true, false, false);
    // Both of the bitmap's colours are set alike, so the look-ups with and without a footprint
    // must give the same result.
    bmp.plainColor = bmp.filteredColor = c.in;
    XSIBitmapRig rig;
    rig.clip(&bmp, c.params);
    rig.begin();
    expectColor(rig.color(0.5f, 0.5f), c.expected, 1e-5f);
    expectColor(rig.color(0.5f, 0.5f, 0.01f, 0.01f), c.expected, 1e-5f);
  }
  // Random colours and settings against the definition written out above.
  std::mt19937 rng(21);
  // The ranges overshoot deliberately: hues cover two turns each way, and percentages from -20 to
  // 140 pass both clamps. Brightness, shifted by -60, runs from -80 to 80 and stays inside its
  // own.
  std::uniform_real_distribution<float> unit(0, 1), hues(-720, 720), pct(-20, 140), stops(-2, 2);
  for (int n = 0; n < 200; n++) {
    const AColor in(unit(rng), unit(rng), unit(rng), unit(rng));
    const float hue = hues(rng), sat = pct(rng), gain = pct(rng), bright = pct(rng) - 60, exposure = stops(rng);
    SCOPED_TRACE("case " + std::to_string(n));
    RecordingBitmap bmp(true, false, false);
    bmp.plainColor = in;
    XSIBitmapRig rig;
    rig.clip(&bmp, {{"enable_effects", B(true)}, {"hue", F(hue)}, {"saturation", F(sat)}, {"gain", F(gain)},
                    {"brightness", F(bright)}, {"exposure", F(exposure)}});
    rig.begin();
    // The tolerance is wider than for the named cases, as an exposure of up to 2 stops multiplies
    // rounding differences by as much as 4.
    expectColor(rig.color(0.5f, 0.5f), effectsOf(in, hue, sat, gain, bright, exposure), 2e-4f);
  }
}

TEST(TexXSIBitmapTest, RawBoundsNoBumpAndNoBitmap) {
  {
    RecordingBitmap bmp(true, false, false);
    XSIBitmapRig rig;
    rig.clip(&bmp, {{"enable_effects", B(true)}, {"exposure", F(3)}, {"brightness", F(50)}});
    rig.begin();
    AColor lo, hi;
    rig.bounds(lo, hi);
    expectColor(lo, AColor(0, 0, 0, 0));
    // The effects must not enter the bounds: brightness 50 and exposure 3 would turn an upper 2
    // into (2 + 0.5) * 8 = 20.
    expectColor(hi, AColor(2, 2, 2, 1));
    EXPECT_TRUE(rig.log.warnings.empty());
  }
  {
    SCOPED_TRACE("no bitmap: transparent black, one warning per frame");
    XSIBitmapRig rig;
    rig.clip(nullptr, {{"exposure", F(2)}, {"enable_effects", B(true)}, {"brightness", F(50)}});
    rig.begin();
    rig.frame();
    // begin() and the extra frame() each bring one warning, hence two equal messages.
    EXPECT_EQ(rig.log.warnings, std::vector<std::string>(2, "[TexXSIBitmap] No bitmap buffer specified.\n"));
    // Brightness 50 and exposure 2 would lift plain black to 0.5 * 4 = 2, so zeros show that the
    // effects are skipped without a bitmap.
    expectColor(rig.color(0.5f, 0.5f), AColor(0, 0, 0, 0));
    expectColor(rig.color(0.5f, 0.5f, 0.1f, 0.1f), AColor(0, 0, 0, 0));
    // Starting from ones shows that bounds() really writes the zeros.
    AColor lo(1, 1, 1, 1), hi(1, 1, 1, 1);
    rig.bounds(lo, hi);
    expectColor(lo, AColor(0, 0, 0, 0));
    expectColor(hi, AColor(0, 0, 0, 0));
  }
  {
    SCOPED_TRACE("a filtered bitmap alone is no bitmap buffer");
    RecordingBitmap bmp(false, true, false);
    XSIBitmapRig rig;
    rig.clip(&bmp);
    rig.begin();
    // The bitmap is connected but lacks the plain buffer, so the clip warns and returns
    // transparent black even for a look-up with a footprint.
    EXPECT_EQ(rig.log.warnings.size(), 1u);
    expectColor(rig.color(0.5f, 0.5f, 0.1f, 0.1f), AColor(0, 0, 0, 0));
  }
}

}  // namespace
