// TexXSIWood, TexXSIRock, TexXSIFabric and TexXSISnow through the built
// library over a generator whose uvw is the shading point: paramdump's
// listings, then one table per texture of colours against values formed
// here (the ring and weave geometry by hand, the noise terms from
// xsiValueNoise linked into the test), the inputs that switch parts off,
// the guards, a float input that is not a number, and the bounds.
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"
#include "textures/xsistyle/tests/XSITestSupport.h"
#include "textures/xsistyle/xsiValueNoise.h"
#include "textures/xsistyle/xsiWoodGrain.h"

#include <cmath>
#include <limits>

using namespace textest;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsiprocedurals {

// The value behind the cases labelled "not a number". At namespace scope it also hides the C
// library's nan function for unqualified use below.
const float nan = std::numeric_limits<float>::quiet_NaN();

// The weight w belongs to a: 1 gives a, 0 gives b. Alpha is blended like the colour channels, and
// w is not clamped, so callers pass weights from 0 to 1.
AColor mix(const AColor& a, const AColor& b, float w) {
  return AColor(a.color.r * w + b.color.r * (1 - w), a.color.g * w + b.color.g * (1 - w),
                a.color.b * w + b.color.b * (1 - w), a.alpha * w + b.alpha * (1 - w));
}

// Both lists come by value, so appending to head leaves the caller's commonLines or with3d as it
// was. The order is fixed: the head, then the mapped lines, then the texture's own.
std::vector<std::string> plusOwn(std::vector<std::string> head, std::vector<std::string> own) {
  head.insert(head.end(), mappedLines.begin(), mappedLines.end());
  head.insert(head.end(), own.begin(), own.end());
  return head;
}

TEST(XSIProcedurals, ParamdumpListsEachInItsOrder) {
  // The 3D switch is listed right after the common lines and before the mapped ones, so it has to
  // go into the head. Rock and fabric start from this list, wood and snow from commonLines alone.
  std::vector<std::string> with3d = commonLines;
  with3d.push_back("use_3d_mapping: bool = true");
  struct Case {
    const char* type;
    std::vector<std::string> lines;
  } cases[] = {
      {"TexXSIWood",
       plusOwn(commonLines, {"filler_color_tex: acolor texture", "vein_color_tex: acolor texture",
                             "vein_spread: float texture = 0.25", "grain_color_tex: acolor texture",
                             "grain_bias: float texture = 0.5", "grain_size: float texture = 0.5",
                             "grain_density: float texture = 0.5", "wobbly_struct: bool = true",
                             "age: float texture = 50", "layer_size: float texture = 0.05",
                             "randomness: float texture = 0.5", "center_u: float texture = 0.5",
                             "center_v: float texture = -0.5", "ratio: float texture = 0.35",
                             "complexity: float texture = 0.35", "u_amp: float texture = 0",
                             "v_amp: float texture = 0", "frequency: vector = Vector(1, 1, 1)",
                             "absolute: bool = false"})},
      {"TexXSIRock",
       plusOwn(with3d, {"color1_tex: acolor texture", "color2_tex: acolor texture", "grain_size: float texture = 0.01",
                        "diffusion: float texture = 1", "mix_ratio: float texture = 0.5"})},
      {"TexXSIFabric",
       plusOwn(with3d, {"uthread_color: acolor texture", "vthread_color: acolor texture", "gap_color: acolor texture",
                        "uthread_width: float texture = 0.5", "vthread_width: float texture = 0.5",
                        "u_wave: float texture = 0.5", "v_wave: float texture = 0.5",
                        "randomness: float texture = 0.5", "width_variation: float texture = 0.5",
                        "bright_variation: float texture = 0.5"})},
      {"TexXSISnow",
       plusOwn(commonLines, {"snow_col: acolor texture", "surface_col: acolor texture",
                             "threshold: float texture = 0.9", "depth_decay: float texture = 5",
                             "thickness: float texture = 0.7", "randomness: float texture = 0.5",
                             "rand_freq: float texture = 15"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    expectParamdumpListing(c.type, c.lines, xsiPluginFolder());
  }
}

// Each object answers the plug-in, colour-texture and real-time parts; its
// descriptor reports only the first.
TEST(XSIProcedurals, ObjectsAnswerTheirParts) {
  // Also covers types that have no value table here, such as TexXSICell and TexParticleShape.
  for (const char* type : {"TexXSIRock", "TexXSIWood", "TexXSIFabric", "TexXSISnow", "TexXSICell", "TexXSIFlagstone",
                           "TexXSIRipple", "TexXSIVein", "TexParticleShape"}) {
    SCOPED_TRACE(type);
    PluginDesc* d = xsiLibrary().find(type);
    ASSERT_NE(d, nullptr);
    // The descriptor and the object are asked separately because their answers differ: EXT_TEXTURE
    // is refused by the descriptor here and answered by the object below.
    EXPECT_TRUE(d->supportsInterface(EXT_TESK_PLUGIN));
    EXPECT_FALSE(d->supportsInterface(EXT_TEXTURE));
    Plugin* p = d->newPlugin(nullptr);
    ASSERT_NE(p, nullptr);
    for (PluginInterfaceId id : {EXT_TESK_PLUGIN, EXT_TEXTURE, EXT_RTTEX}) EXPECT_NE(p->getInterface(id), nullptr) << id;
    // These are colour textures only, so a request for the float texture part must come back null.
    EXPECT_EQ(p->getInterface(EXT_TEXTURE_FLOAT), nullptr);
    // The object goes back through the descriptor that made it instead of a plain delete.
    d->deletePlugin(p);
  }
}

// The rig with one of the library's textures over the world-point generator.
struct ProceduralRig : StandaloneRig {
  // The params go to the texture under test and uvw to the generator that feeds it. Callers may
  // ignore the returned reference, since the texture is then read through the rig's self.
  Texture& xsi(const char* type, Params params = {}, const Params& uvw = {}) {
    return texture(xsiLibrary(), type, std::move(params), uvw);
  }
};

// `type` with `params` at (u, v) facing `normal`, on a rig of its own.
AColor colorOf(const char* type, const Params& params, float u, float v, const Params& uvw = {},
               const Vector& normal = Vector(0, 0, 1)) {
  // A fresh rig for each call keeps the table cases independent. The texture is made first, then
  // begin runs, and only then is a colour asked for.
  ProceduralRig rig;
  rig.xsi(type, params, uvw);
  rig.begin();
  return rig.self->color()->getTexColor(rig.at(u, v, 0, 0, normal));
}

// The colour bounds of `type` with `params`.
void expectBounds(const char* type, const Params& params, const AColor& lo, const AColor& hi) {
  // The texture is made and begin has run before the bounds are asked for, the same order as for a
  // colour. No shading point is involved.
  ProceduralRig rig;
  rig.xsi(type, params);
  rig.begin();
  AColor l, h;
  rig.bounds(l, h);
  expectColor(l, lo);
  expectColor(h, hi);
}

// ---- wood ----

const AColor filler(0.82f, 0.62f, 0.47f, 1), vein(0.15f, 0.07f, 0.03f, 1), grainColour(0.11f, 0.03f, 0, 1);

// The ring coordinate of the defaults (age 50, layer 0.05) at distance d
// from the centre: the square-root core out to 1.25, rings beyond.
float defaultRing(float d, float layer = 0.05f) {
  // With the default layer the core ends at 50 * 0.05 / 2 = 1.25. Both formulas give 50 there,
  // sqrt(50 * 1.25 * 2 / 0.05) and (1.25 + 1.25) / 0.05, so the ring coordinate has no jump where
  // the core meets the rings.
  const float core = 50 * layer * 0.5f;
  return d < core ? std::sqrt(50 * d * 2 / layer) : (d + core) / layer;
}

// Only the fraction of R counts. At a whole number the weight is 1 and the colour is pure vein;
// half-way it is exp(-2), about 0.135; just before the next whole number it is exp(-4), about
// 0.018. Each vein therefore starts sharply and fades outwards. The 0.25 is the default
// vein_spread.
AColor veinMix(float R) { return mix(vein, filler, std::exp(-(R - std::floor(R)) / 0.25f)); }

// The default wood at (x, y) in the unit tile, its ring noise and grain as
// asked.
AColor defaultWood(float x, float y, bool ringNoise, bool grain) {
  // The position inside the tile, by floor and not by truncation, so that negative coordinates
  // tile the same way: -1.5 gives 0.5. The default centre (0.5, -0.5) lies below the unit tile,
  // hence t + 0.5 in the distance.
  const float s = x - std::floor(x), t = y - std::floor(y);
  float R = defaultRing(std::hypot(s - 0.5f, t + 0.5f));
  // The noise is taken at the tile's whole-number corner and at R, not at the point itself. Points
  // equally far from the centre shift alike, so rings stay round within a tile, while another tile
  // gets other shifts. The 0.5 is the default randomness.
  if (ringNoise) R += xsiValueNoise(std::floor(x), std::floor(y), R) * 0.5f;
  AColor c = veinMix(R);
  if (grain) {
    // The grain reads x and y before tiling, so it does not repeat from tile to tile as the ring
    // geometry does.
    const float q = xsiValueNoise(200 * x, 200 * y, 0);
    const float K = woodGrainK((q - 0.485) * 2.4036289027722493);
    // The weight of the grain colour rises from 0 at K = 0.5 to 1 at K = 1, so the grain fades in
    // without a step. K = 0.8 gives 0.6. The grain is laid over the finished vein mix, not under
    // it.
    if (K > 0.5f) c = mix(grainColour, c, (K - 0.5f) / 0.5f);
  }
  return c;
}

// Each expected colour is rebuilt from the helpers above, and the cases then change one input or a
// few at a time, so a failing label points at the part that broke.
TEST(TexXSIWood, RingsVeinsGrainAndTheirSwitches) {
  // d = 35.5^2 / 2000 from (0.5, -0.5): ring coordinate 35.5, half-way
  // between veins; the same point of tile (3, -2).
  const float dHalf = 35.5f * 35.5f / 2000;
  // Turns off both noise terms, which leaves a colour that follows from the ring geometry alone
  // and can be worked out by hand.
  const Params quiet = {{"randomness", F(0)}, {"grain_density", F(0)}};
  auto with = [&](Params p, Params more) {
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  // A point of the defaults where the grain shows (found below).
  float gx = 0, gy = 0;
  // Walks a slanted line and keeps the first point with K above 0.8, where the grain colour has a
  // weight above 0.6. x starts at 0.137 and only grows, so gx == 0 can stand for "nothing found
  // yet".
  for (int k = 0; k < 4000 && gx == 0; k++) {
    const float x = 0.137f + k * 0.00173f, y = 0.311f + k * 0.00071f;
    const float q = xsiValueNoise(200 * x, 200 * y, 0);
    if (woodGrainK((q - 0.485) * 2.4036289027722493) > 0.8f) gx = x, gy = y;
  }
  // Without such a point the grain cases would compare colours that hold no grain, so the test
  // stops here.
  ASSERT_NE(gx, 0.0f) << "no point with grain";
  struct Case {
    const char* label;
    Params params;
    float u, v;
    AColor expected;
    float tol;
  };
  // Two cases traced: (0.9, 0.9) is hypot(0.4, 1.4) = 1.456 from the centre, past the core, so its
  // ring coordinate is (1.456 + 1.25) / 0.05 = 54.12. With layer_size 0 the core shrinks to 0.025
  // and the coordinate is (0.630125 + 0.025) / 0.001 = 655.125; dividing by so small a layer
  // magnifies rounding, hence the wider tolerance.
  const Case cases[] = {
      {"half-way between veins, no ring noise, no grain", quiet, 0.5f, -0.5f + dHalf, veinMix(35.5f), 1e-4f},
      {"the same point of tile (3, -2)", quiet, 3.5f, -2.5f + dHalf, veinMix(35.5f), 1e-4f},
      {"beyond the core: rings 0.05 apart", quiet, 0.9f, 0.9f, veinMix(defaultRing(std::hypot(0.4f, 1.4f))), 1e-4f},
      {"the defaults: ring noise and grain", {}, gx, gy, defaultWood(gx, gy, true, true), 1e-4f},
      {"the defaults where no grain falls", {}, 0.71f, 0.23f, defaultWood(0.71f, 0.23f, true, true), 1e-4f},
      {"grain_density 0: no grain", {{"grain_density", F(0)}}, gx, gy, defaultWood(gx, gy, true, false), 1e-4f},
      {"grain_bias 0: no grain", {{"grain_bias", F(0)}}, gx, gy, defaultWood(gx, gy, true, false), 1e-4f},
      {"vein_spread connected at 0: the vein colour", with(quiet, {{"vein_spread", F(0)}}), 0.3f, 0.7f, vein, 1e-6f},
      {"layer_size 0 is 0.001", with(quiet, {{"layer_size", F(0)}}), 0.5f, -0.5f + dHalf,
       veinMix(defaultRing(dHalf, 0.001f)), 2e-3f},
      {"a randomness that is not a number: the filler", {{"randomness", F(nan)}}, 0.3f, 0.7f, filler, 0},
      {"a centre that is not a number: the filler", {{"center_u", F(nan)}}, 0.3f, 0.7f, filler, 0},
      {"a negative bias has no exponent: the filler where the grain falls", {{"grain_bias", F(-0.5)}}, gx, gy, filler,
       0},
      {"connected colours, alpha mixed too",
       with(quiet, {{"vein_color_tex", AC(0, 0, 1, 0)}, {"filler_color_tex", AC(1, 0, 0, 1)}}), 0.5f, -0.5f + dHalf,
       mix(AColor(0, 0, 1, 0), AColor(1, 0, 0, 1), std::exp(-2.0f)), 1e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colorOf("TexXSIWood", c.params, c.u, c.v), c.expected, c.tol);
  }
  // Where the grain falls it shows: the grain colour takes more than half.
  const AColor plain = defaultWood(gx, gy, true, false), grained = defaultWood(gx, gy, true, true);
  // The midpoint between the plain and the grain red is what a weight of one half would give.
  // Plain red is at least the vein's 0.15, above the grain's 0.11, so falling below the midpoint
  // means the grain weighs more than half.
  EXPECT_LT(grained.color.r, 0.5f * (plain.color.r + grainColour.color.r));
}

// Turbulence: one partial octave of weight 0.35 at the default complexity,
// added after the tiling without wobbly_struct; inside it with, and zero
// when an amplitude is connected at 0.
TEST(TexXSIWood, Turbulence) {
  const float x = 0.43f, y = 0.27f;
  const Params quiet = {{"randomness", F(0)}, {"grain_density", F(0)}};
  // Takes a point already displaced and does no tiling. That is enough here: with noise between 0
  // and 1, the largest shift below is 0.235 in u and 0.035 in v, which keeps (0.43, 0.27) inside
  // the unit tile.
  auto ringsAt = [](float s, float t) { return veinMix(defaultRing(std::hypot(s - 0.5f, t + 0.5f))); };
  // Noise less 0.5, so the displacement goes both ways. The second sample swaps and offsets the
  // coordinates, which keeps the shift in v from simply following the shift in u.
  const float n1 = xsiValueNoise(x, y, 0) - 0.5f, n2 = xsiValueNoise(y + 111, 0 - 17, x - 31) - 0.5f;
  const float du = n1 * 2 * 0.2f * 0.35f, dv = n2 * 2 * 0.1f * 0.35f;
  // Complexity 1.5: a whole octave, then half of one at doubled points and
  // amplitudes times the ratio.
  const float m1 = xsiValueNoise(2 * x, 2 * y, 0) - 0.5f;
  // Here 0.4 is 2 * u_amp, 0.35 the default ratio and 0.5 the part of the second octave that
  // complexity 1.5 leaves. There is no matching dv because that case leaves v_amp at 0.
  const float du15 = n1 * 0.4f + m1 * 0.4f * 0.35f * 0.5f;
  struct Case {
    const char* label;
    Params params;
    AColor expected;
  };
  auto with = [&](Params more) {
    Params p = quiet;
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  // In absolute mode |n1| runs from 0 to 0.5, and taking off 0.25 centres it: n1 = -0.1 gives
  // -0.15, and times 0.4 * 0.35 a shift of -0.021. The wobbly case expects the same colour as the
  // first one, because the point never leaves its tile.
  const Case cases[] = {
      {"complexity 0.35: one partial octave", with({{"wobbly_struct", B(false)}, {"u_amp", F(0.2)}, {"v_amp", F(0.1)}}),
       ringsAt(x + du, y + dv)},
      {"complexity 1.5: an octave and a half",
       with({{"wobbly_struct", B(false)}, {"u_amp", F(0.2)}, {"complexity", F(1.5)}}), ringsAt(x + du15, y)},
      {"absolute mode: |N - 0.5| less its mean",
       with({{"wobbly_struct", B(false)}, {"u_amp", F(0.2)}, {"absolute", B(true)}}),
       ringsAt(x + (std::fabs(n1) - 0.25f) * 0.4f * 0.35f, y)},
      {"wobbly: inside the tiling", with({{"u_amp", F(0.2)}, {"v_amp", F(0.1)}}), ringsAt(x + du, y + dv)},
      {"wobbly with u_amp connected at 0: unperturbed", with({{"u_amp", F(0)}}), ringsAt(x, y)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colorOf("TexXSIWood", c.params, x, y), c.expected, 1e-4f);
  }
  // With the defaults otherwise (ring noise, grain), a connected zero
  // amplitude changes nothing anywhere.
  ProceduralRig plain, zero;
  plain.xsi("TexXSIWood");
  zero.xsi("TexXSIWood", {{"u_amp", F(0)}});
  plain.begin();
  zero.begin();
  // The points run from (-2, 1) to about (2.49, -1.61), across several tiles and both signs. The
  // tolerance of 0 asks for identical colours, not merely close ones.
  for (int k = 0; k < 50; k++) {
    SCOPED_TRACE(k);
    const float u = -2 + k * 0.0917f, v = 1 - k * 0.0533f;
    expectColor(zero.color(u, v), plain.color(u, v), 0);
  }
}

TEST(TexXSIWood, Bounds) {
  // The bounds are taken channel by channel over the filler, vein and grain colours, so they need
  // not be any one of them. The high green 0.95 comes from the grain and the high blue 0.47 from
  // the filler, while the low alpha 0.5 is the grain's.
  expectBounds("TexXSIWood", {{"grain_color_tex", AC(0.9f, 0.95f, 0.2f, 0.5f)}}, AColor(0.15f, 0.07f, 0.03f, 0.5f),
               AColor(0.9f, 0.95f, 0.47f, 1));
}

// ---- rock ----

TEST(TexXSIRock, GrainMixAndDiffusion) {
  const float x = 0.3137f, y = -0.2219f;
  // The noise at the default grain (0.01: over 0.02) and at 1e-9.
  const float N = xsiValueNoise(x / 0.02f, y / 0.02f, 0);
  const float fine = xsiValueNoise(x / 2e-9f, y / 2e-9f, 0);
  auto grey = [](float d) { return AColor(d, d, d, 1); };
  // The weight of the second colour, where r is the noise less mix_ratio and c the diffusion. Both
  // branches give 0.5 at r = 0, so they join there. A small c steepens the change: for r = 0.1 the
  // weight is about 0.548 at c = 1 and 0.932 at c = 0.05.
  auto soft = [](float r, float c) { return r > 0 ? 1 - 0.5f * std::exp(-r / c) : 0.5f * std::exp(r / c); };
  struct Case {
    const char* label;
    Params params;
    Params uvw;
    AColor expected;
  };
  // By default the first colour is black and the second white, so the grey level is the second
  // colour's weight itself. In the overflow case r = N + 1 is positive and c is -1e-6, so the
  // exponential leaves the float range; the expected result is the plain first colour, not an
  // infinity.
  const Case cases[] = {
      {"defaults: soft at mix 0.5", {}, {}, grey(soft(N - 0.5f, 1))},
      {"mix_ratio 0: the second colour dominates", {{"mix_ratio", F(0)}}, {}, grey(soft(N, 1))},
      {"mix_ratio 1: the first colour dominates", {{"mix_ratio", F(1)}}, {}, grey(soft(N - 1, 1))},
      {"diffusion 0: hard", {{"diffusion", F(0)}}, {}, grey(N > 0.5f ? 1.0f : 0.0f)},
      {"diffusion 0.05: steeper", {{"diffusion", F(0.05)}}, {}, grey(soft(N - 0.5f, 0.05f))},
      {"grain_size 0 is 1e-9", {{"grain_size", F(0)}}, {}, grey(soft(fine - 0.5f, 1))},
      {"grain_size -1 is 1e-9", {{"grain_size", F(-1)}}, {}, grey(soft(fine - 0.5f, 1))},
      {"use_3d_mapping set changes nothing (the uvw stays the generator's)",
       {{"use_3d_mapping", B(true)}},
       {{"uvw_transform", XF(Transform(Matrix(2.0f), Vector(0, 0, 0)))}},
       grey(soft(xsiValueNoise(2 * x / 0.02f, 2 * y / 0.02f, 0) - 0.5f, 1))},
      {"connected colours, alpha mixed too",
       {{"color1_tex", AC(1, 0, 0, 0)}, {"color2_tex", AC(0, 0, 1, 1)}, {"mix_ratio", F(0)}},
       {},
       mix(AColor(0, 0, 1, 1), AColor(1, 0, 0, 0), soft(N, 1))},
      {"a mix ratio that is not a number: the first colour", {{"mix_ratio", F(nan)}}, {}, AColor(0, 0, 0, 1)},
      {"a tiny negative diffusion overflows: the first colour", {{"diffusion", F(-1e-6)}, {"mix_ratio", F(-1)}},
       {}, AColor(0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colorOf("TexXSIRock", c.params, x, y, c.uvw), c.expected, 1e-5f);
  }
  expectBounds("TexXSIRock", {}, AColor(0, 0, 0, 1), AColor(1, 1, 1, 1));
}

// ---- fabric ----

TEST(TexXSIFabric, PlainWeave) {
  // Each thread and the gap has a colour channel of its own, so the result shows which one was hit
  // and by how much. The gap's alpha of 0.5 makes the alpha mix visible too.
  const AColor red(1, 0, 0, 1), green(0, 1, 0, 1), gap(0, 0, 1, 0.5f);
  // Waves, width variation, brightness variation and randomness are all 0, which leaves a regular
  // weave whose threads can be placed by hand.
  const Params plain = {{"uthread_color", AC(1, 0, 0, 1)}, {"vthread_color", AC(0, 1, 0, 1)},
                        {"gap_color", AC(0, 0, 1, 0.5f)},  {"randomness", F(0)},
                        {"u_wave", F(0)},                  {"v_wave", F(0)},
                        {"width_variation", F(0)},         {"bright_variation", F(0)}};
  auto with = [&](Params more) {
    // Later values of a name win.
    Params p = plain;
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  // The edge term 1.75^2 (0.025 / 0.25)^2 of a point 0.025 off a thread's middle.
  const float edge = 0.030625f;
  // The gap shows through by e, and the thread, darkened by nb, takes the rest. The darkening
  // scales the thread's alpha as well as its colour.
  auto over = [&](const AColor& thread, float e, float nb = 0) {
    return AColor(gap.color.r * e + thread.color.r * (1 - nb) * (1 - e),
                  gap.color.g * e + thread.color.g * (1 - nb) * (1 - e),
                  gap.color.b * e + thread.color.b * (1 - nb) * (1 - e), gap.alpha * e + thread.alpha * (1 - nb) * (1 - e));
  };
  // The darkening of the u thread at (0.01, 0.04): N(cu + 17, 0.1 v' + 13).
  const float nb = xsiValueNoise(17, 0.1f * 0.4f + 13, 0);
  struct Case {
    const char* label;
    Params params;
    float u, v;
    AColor expected;
  };
  // The u thread's centre line is at u = 0.0125, so u = 0.01 is 0.0025 away, or 0.025 in the
  // scaled units of the edge term. A thread past its end adds 0.05 to that, giving the gap a
  // weight of 0.080625. The two bright_variation cases expect one colour: 0.01 darkens as fully as
  // 1.
  const Case cases[] = {
      {"su, sv >= 0.25: the gap", plain, 0.04f, 0.04f, gap},
      {"even cell, sv >= hv: the u thread near its middle", plain, 0.01f, 0.04f, over(red, edge)},
      {"the same a period (0.1, 0.2) on", plain, 0.11f, 0.24f, over(red, edge)},
      {"on the u thread's centre line: its colour", plain, 0.0125f, 0.04f, red},
      {"even cell, sv < hv: the v thread, past its end", plain, 0.04f, 0.01f, over(green, edge + 0.05f)},
      {"odd cell, su < hu: the u thread, past its end", plain, 0.06f, 0.04f, over(red, edge + 0.05f)},
      {"odd cell, su >= hu: the v thread", plain, 0.09f, 0.01f, over(green, edge)},
      {"widths 0: the gap", with({{"uthread_width", F(0)}, {"vthread_width", F(0)}}), 0.01f, 0.01f, gap},
      {"widths 0 elsewhere: the gap", with({{"uthread_width", F(0)}, {"vthread_width", F(0)}}), 0.063f, 0.071f, gap},
      {"bright_variation 1 darkens by the noise", with({{"bright_variation", F(1)}}), 0.01f, 0.04f,
       over(red, edge, nb)},
      {"bright_variation 0.01 as much as 1", with({{"bright_variation", F(0.01)}}), 0.01f, 0.04f,
       over(red, edge, nb)},
      {"a wave that is not a number: the gap", with({{"u_wave", F(nan)}}), 0.01f, 0.04f, gap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colorOf("TexXSIFabric", c.params, c.u, c.v), c.expected, 1e-4f);
  }
  expectBounds("TexXSIFabric", {}, AColor(0, 0, 0, 1), AColor(0, 1, 0.5f, 1));
}

// ---- snow ----

TEST(TexXSISnow, SnowByTheNormalAndNoise) {
  const AColor blue(0, 0, 1, 1), white(1, 1, 1, 1);
  const float u = 0.37f, v = 0.81f;
  // The noise frequency is seven times rand_freq: 7 * 15 = 105 for the default, and 7 * 2 = 14 in
  // the case that sets it to 2.
  const float N = xsiValueNoise(105 * u, 105 * v, 0);
  // For a normal straight up: 1, less randomness times the noise, less 1 - threshold = 0.1. The
  // snow's weight is this times depth_decay, cut off at 1, then times thickness. Without noise
  // that is 5 * 0.9 = 4.5, cut to 1, so 0.7 snow.
  const float dUp = 1 - 0.5f * N - 0.1f;
  struct Case {
    const char* label;
    Params params;
    Vector normal;
    AColor expected;
  };
  // The pure snow case tilts the normal to y = 0.2, which leaves only 0.2 - 0.1 = 0.1, but a decay
  // of 1000 lifts that to the cut-off at 1, and thickness 1 keeps it there.
  const Case cases[] = {
      {"straight up, no noise: 0.7 snow", {{"randomness", F(0)}}, Vector(0, 1, 0), mix(blue, white, 0.7f)},
      {"straight up with the noise", {}, Vector(0, 1, 0), mix(blue, white, std::fmin(1, 5 * dUp) * 0.7f)},
      {"rand_freq 2 and randomness 0.3",
       {{"rand_freq", F(2)}, {"randomness", F(0.3)}},
       Vector(0, 1, 0),
       mix(blue, white, std::fmin(1, 5 * (0.9f - 0.3f * xsiValueNoise(14 * u, 14 * v, 0))) * 0.7f)},
      {"facing down: the surface", {}, Vector(0, -1, 0), white},
      {"threshold 0: no snow", {{"threshold", F(0)}}, Vector(0, 1, 0), white},
      {"thickness 1, large decay: pure snow", {{"randomness", F(0)}, {"thickness", F(1)}, {"depth_decay", F(1000)}},
       Vector(0, 0.2f, 0.98f), blue},
      {"connected colours",
       {{"randomness", F(0)}, {"snow_col", AC(1, 1, 1, 0.5f)}, {"surface_col", AC(0.2f, 0.1f, 0, 1)}},
       Vector(0, 1, 0), mix(AColor(1, 1, 1, 0.5f), AColor(0.2f, 0.1f, 0, 1), 0.7f)},
      {"a threshold that is not a number: the surface", {{"threshold", F(nan)}}, Vector(0, 1, 0), white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(colorOf("TexXSISnow", c.params, u, v, {}, c.normal), c.expected, 1e-5f);
  }
}

// A connected randomness of 0 never evaluates rand_freq; one of 0.5 does.
TEST(TexXSISnow, ZeroRandomnessSkipsTheFrequency) {
  for (float r : {0.0f, 0.5f}) {
    SCOPED_TRACE(r);
    ProceduralRig rig;
    // The counting texture feeds rand_freq, so its evaluations output tells how often the snow
    // asked for the frequency. A new rig for each randomness starts the count afresh.
    TextureRig::Texture& counter = rig.make("TestCommonTexture");
    rig.xsi("TexXSISnow", {{"randomness", F(r)}, {"rand_freq", P(counter.plugin, "out_intensity")}});
    rig.begin();
    for (int k = 0; k < 5; k++) rig.self->color()->getTexColor(rig.at(0.1f * k, 0.3f, 0, 0, Vector(0, 1, 0)));
    // Read only after the five samples. The expected 5 means one evaluation for each sample, not
    // merely some.
    const float evaluations = counter.output<TextureFloatInterface>("evaluations")->getTexFloat(rig.next());
    if (r == 0)
      EXPECT_EQ(evaluations, 0.0f);
    else
      EXPECT_EQ(evaluations, 5.0f);
  }
  expectBounds("TexXSISnow", {}, AColor(0, 0, 1, 1), AColor(1, 1, 1, 1));
}

}  // namespace xsiprocedurals
