/*
 * Blends two colours by the value of a fractal noise. At the start of a frame the selected noise
 * object receives the settings and a pointer to it is kept; each colour lookup then evaluates the
 * noise through that pointer at the uvw it is given. The frame start therefore has to come before
 * the first lookup, and a noise setting changed in between has no effect until the next one, apart
 * from the time and the dimension, which lookups read directly. Non-finite results are caught at
 * two points: a NaN blend amount, and the final colour sum.
 */
#include "textures/mayastyle/TexNoiseMaya.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "shading/materials/framework/MultipliedTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace TUtils {

namespace {

namespace noiseText {
// The texts in this namespace are parameter descriptions that declareParams passes on; no
// evaluation depends on them.
constexpr const char* amplitude =
    "Amplitude is a scaling factor applied to all the values in the texture, centered around the texture's average "
    "value. When you increase the Amplitude, the light areas get lighter and the dark areas get darker. If the Noise "
    "is being used as a bump map, increasing the Amplitude will make the bumps higher and the valleys deeper. If you "
    "set Amplitude to a value greater than 1.0, those parts of the texture that scale out of range will be clipped. "
    "On a bump map, this will show up as plateau regions.";
constexpr const char* threshold =
    "Threshold is a number that is added to the whole fractal, making it uniformly brighter. If some parts of the "
    "fractal are pushed up out of range (greater than 1.0), they will be clipped to 1.0. If the Noise is being used "
    "as a bump map, this will show up as plateau regions.";
constexpr const char* density =
    "Controls how many cells there are imbedded in the medium used by the Billow noise type. At 1.0, the medium is "
    "completely packed with cells. Reduce this value to make the cells sparser. If the texture is being used as a "
    "bump map, low values for Density will make it look like a smooth surface with occasional bumps.";
constexpr const char* spottyness =
    "Controls the randomization of the density of the individual cells used by the Billow noise type. When "
    "Spottyness is close to 0, all the cells will be the same density. As you increase Spottyness, some cells will "
    "be denser or thinner than others, in a random fashion.";
constexpr const char* sizeRand =
    "Controls the randomization of the size of the individual blobs used by the Billow noise type. When it is close "
    "to 0, all the cells will be the same size. As you increase size_rand, some cells will be smaller than others, "
    "in a random fashion.";
constexpr const char* randomness =
    "Controls how the cells for the Billow noise type are arranged relative to one another. Set randomness to 1.0 "
    "to get a realistic random distribution of cells, as would be found in nature. If you set Randomness to 0, all "
    "the spots are laid out in a completely regular pattern. This can provide interesting effects when used as a "
    "bump map; you can make things that look like insect eyes, or rivet heads.";
constexpr const char* falloff =
    "0 - Linear; 1 - Smooth; 2 - Fast; 3 - Bubble. Controls the way intensity falls off for individual blobs for "
    "the Billow noise type. Linear falls off uniformly from the center to a value of 0 at the edges of the blobs. "
    "Smooth is more natural looking, using a gaussian falloff. Fast focuses the intensity more towards the center of "
    "the blobs. Bubble uses a reverse falloff, fading to 0 at the blob center.";
constexpr const char* implode =
    "Implode warps the noise function in a concentric fashion about a point defined by the implode_center. At a "
    "value of 0 there is no effect. At a value of 1.0 it is a spherical projection of the noise function, creating "
    "a starburst effect. Negative values can be used to skew the noise outward instead of inward.";
}  // namespace noiseText

// A frequency ratio that is not positive is taken as this.
constexpr float plainRatio = 1;
// The most octaves a doubling frequency multiplier has before it is
// infinite in float (2^0 .. 2^127).
constexpr int doublingOctaves = std::numeric_limits<float>::max_exponent;

// A NaN would spread to every channel and end as black; taken as 0 it shows color1 instead.
// Infinities pass through here and are left to finiteOrBlack in colorAt.
float blendAmount(float a) { return std::isnan(a) ? 0.0f : a; }

}  // namespace

// The defaults repeat the member initialisers of the class, so a change to one needs the same
// change to the other.
void TexNoiseMaya::declareParams(ParamBlock<TexNoiseMaya> p) {
  using T = TexNoiseMaya;
  // The constructor hands the same constant to MappedTexture, which keeps the declared mapping
  // parameters and the base object in step.
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Color("color1", Color(0, 0, 0), "First color").bind(&T::color1);
  p.Color("color2", Color(1, 1, 1), "Second color").bind(&T::color2);
  p.Texture("color1_tex", "Texture for the first color").bind(&T::color1Tex);
  p.Texture("color2_tex", "Texture for the second color").bind(&T::color2Tex);
  p.Float("color1_tex_mult", 1.0f, "Texture multiplier for the first color").bind(&T::color1TexMult);
  p.Float("color2_tex_mult", 1.0f, "Texture multiplier for the second color").bind(&T::color2TexMult);
  p.Int("dimensions", 3, "Two or Three dimensional noise").bind(&T::dimensions);
  p.Float("amplitude", 1.0f, noiseText::amplitude).bind(&T::amplitude);
  p.Float("ratio", 0.707f,
          "Controls the frequency of the fractal noise.  Increase this value to increase the fineness of detail in "
          "the fractal.")
      .bind(&T::ratio);
  p.TextureFloat("threshold", 0.0f, noiseText::threshold).bind(&T::threshold);
  p.Int("depth_max", 3, "Controls how much calculation is done by the Noise texture").bind(&T::depthMax);
  p.Float("frequency", 8.0f,
          "Determines the fundamental frequency for the noise. As this value increases the noise becomes more "
          "detailed. It has the inverse effect of the scale parameter.")
      .bind(&T::frequency);
  p.Float("frequency_ratio", 2.0f,
          "Determines the relative spacial scale of the noise frequencies. If this ratio is not a whole integer then "
          "the fractal will not repeat  at the integer uv boundaries.")
      .bind(&T::frequencyRatio);
  p.Bool("inflection", false,
         "If true applies a kink in the noise function. This is useful for creating puffy or bumpy effects. It is "
         "equivalent to abs(noise) * 2 - 1")
      .bind(&T::inflection);
  p.Float("time", 0.0f, "Animate the Noise texture. Control the rate and amount of change of the texture.")
      .bind(&T::time);
  // The numbers in the text are the values of noisePerlin to noiseWispy, which frameBegin switches
  // on. Another number is accepted here and leads to the fallback colour in colorAt.
  p.Int("noise_type", noiseBillow,
        " 0 - Perlin Noise; 1 - Billow; 2 - Wave; 3 - Wispy. Determines which noise to use during the fractal "
        "iteration.")
      .bind(&T::noiseType);
  p.Float("density", 1.0f, noiseText::density).bind(&T::density);
  p.Float("spottyness", 0.1f, noiseText::spottyness).bind(&T::spottyness);
  p.Float("size_rand", 0.0f, noiseText::sizeRand).bind(&T::sizeRand);
  p.Float("randomness", 1.0f, noiseText::randomness).bind(&T::randomness);
  p.Int("falloff", MayaBillowTexture::falloffFast, noiseText::falloff).bind(&T::falloff);
  p.Int("num_waves", 5,
        "Determines how many waves to generate for the Wave noise type. The larger this number the more random "
        "looking and slower the texture.")
      .bind(&T::numWaves);
  p.TextureFloat("implode", 0.0f, noiseText::implode).bind(&T::implode);
  // The default is the middle of the unit uvw cube.
  p.Texture("implode_center", AColor(0.5f, 0.5f, 0.5f, 1), "Implode center in UVW coordinates.")
      .bind(&T::implodeCenter);
  p.Texture("scale", AColor(1, 1, 1, 1), "Scale for the noise UVW coordinates.").bind(&T::scale);
  p.Texture("origin", AColor(0, 0, 0, 1), "Translation for the noise UVW coordinates.").bind(&T::origin);
}

// Needs a positive ratio, since it divides by ratios below 1; frameBegin replaces the others
// before it calls this. A ratio and its reciprocal share a cap: 0.5 and 2 both run with a step of
// 2.
int TexNoiseMaya::octaveCap(float fr) {
  // Ratios below 1 shrink the multiplier as those above 1 grow it.
  const float step = fr >= 1 ? fr : 1 / fr;
  // Octave k runs at step^k: count the octaves until that is infinite, and
  // at a ratio of 1 (or one so near it) as many as a doubling has.
  int k = 1;
  // At each test m holds step^k. For a step of 4 the last finite power is 4^63, so k ends at 64,
  // for octaves 0 to 63; for 2 both limits meet at 128. At 1 the product does not grow and only
  // the count ends the loop. A step that is already infinite gives 1, the plain first octave.
  for (float m = step; k < doublingOctaves && std::isfinite(m); m *= step) k++;
  return k;
}

void TexNoiseMaya::frameBegin(TeskRenderer* r) {
  MappedTexture::frameBegin(r);
  switch (noiseType) {
    case noisePerlin:
    case noiseWispy:
      // One object serves both types. The flag is written in either case, so a change from Wispy
      // back to Perlin between frames also clears it.
      perlin.wispy = noiseType == noiseWispy;
      active = &perlin;
      break;
    case noiseBillow:
      // These five settings go to the Billow object alone. Objects that are not selected keep what
      // an earlier frame gave them, which colorAt does not see because it evaluates through
      // active.
      billow.density = density, billow.spottyness = spottyness, billow.randomness = randomness;
      billow.sizeRand = sizeRand, billow.falloff = falloff;
      active = &billow;
      break;
    case noiseWave:
      // Keeps the low 16 bits and reads them as a signed number: 65541 becomes 5, and 40000
      // becomes -25536.
      cosine.numWaves = int16_t(uint16_t(uint32_t(numWaves) & 0xFFFFu));
      active = &cosine;
      break;
    // Leaves before the shared settings, as there is no object to receive them; colorAt tests for
    // the null pointer.
    default: active = nullptr; return;
  }
  // The settings below belong to the common base class, so a new noise type needs its own case
  // above that sets active, and no change here.
  MayaVolumeTexture& n = *active;
  n.amplitude = amplitude;
  n.threshold = threshold;
  // The comparison is also false for NaN, so NaN, zero and negative ratios all become 1 and
  // octaveCap gets the positive number it needs.
  n.frequencyRatio = frequencyRatio > 0 ? frequencyRatio : plainRatio;
  n.depthMax = depthMax;
  // Computed from the corrected ratio, not the parameter. With a ratio of 4 and a depth_max of
  // 100, the noise object gets 64. The member depthMax keeps the value asked for, and zero or
  // negative depths pass on unchanged.
  const int cap = octaveCap(n.frequencyRatio);
  if (depthMax > cap) {
    n.depthMax = cap;
    ProgressCallback* log = r ? r->getSequenceData().progress : nullptr;
    // Without a renderer or a progress callback only the message is dropped; the cap has been
    // applied already.
    if (log)
      log->warning("TexNoiseMaya \"%s\": depth_max %d octaves asked for; %d are used\n",
                   getPluginName() ? getPluginName() : "", depthMax, cap);
  }
  n.frequency = frequency;
  n.ratio = ratio;
  n.inflection = inflection != 0;
  // Like threshold, these four are copied as pointers, so the textures behind them must stay alive
  // until the frame's last lookup.
  n.implode = implode;
  n.implodeCenter = implodeCenter;
  n.scale = scale;
  n.origin = origin;
}

AColor TexNoiseMaya::colorAt(TeskContext& rc, const Vector& uvw) {
  // Tested before anything is evaluated: without a noise object, or with a dimension other than 2
  // or 3, the answer is nouvwColor's, or mid grey when that is unconnected.
  if (!active || (dimensions != 2 && dimensions != 3))
    return nouvwColor ? nouvwColor->getTexColor(rc) : AColor(0.5f, 0.5f, 0.5f, 1);
  const float a = blendAmount(dimensions == 2 ? active->eval2D(rc, uvw.x, uvw.y, time)
                                              : active->eval3D(rc, uvw.x, uvw.y, uvw.z, time));
  // Both colours are evaluated whatever the noise gave. The sum extrapolates outside 0 to 1: with
  // 0.2 for the first colour and 1 for the second, a = 0.25 gives 0.4 and a = -0.5 gives -0.2.
  const Color c1 = multipliedColorUnclipped(rc, color1, color1Tex, color1TexMult);
  const Color c2 = multipliedColorUnclipped(rc, color2, color2Tex, color2TexMult);
  // Out-of-range settings (an amplitude of 1e30) may overflow: such a
  // channel answers 0.
  return AColor(finiteOrBlack(c1 * (1 - a) + c2 * a), 1);
}

// Works out a range for each of the two colours and then takes the lower and upper ends channel by
// channel; the noise itself is not consulted.
void TexNoiseMaya::colorBoundsAt(AColor& lo, AColor& hi) {
  auto bounds = [](const Color& c, TextureInterface* tex, float m, Color& l, Color& h) {
    // Without a texture both ends are the plain colour. With one, its range is mixed in by the
    // multiplier: a range of 0.2 to 0.8, a multiplier of 0.5 and a plain value of 1 give 0.6 to
    // 0.9.
    l = h = c;
    if (!tex) return;
    AColor tl, th;
    tex->getTexColorBounds(tl, th);
    l = tl.color * m + c * (1 - m);
    h = th.color * m + c * (1 - m);
  };
  Color l1, h1, l2, h2;
  bounds(color1, color1Tex, color1TexMult, l1, h1);
  bounds(color2, color2Tex, color2TexMult, l2, h2);
  lo = AColor(Color(std::min(l1.r, l2.r), std::min(l1.g, l2.g), std::min(l1.b, l2.b)), 1);
  hi = AColor(Color(std::max(h1.r, h2.r), std::max(h1.g, h2.g), std::max(h1.b, h2.b)), 1);
}

Vector TexNoiseMaya::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) {
  // Any dimension other than 2 takes the 3D branch, including values such as 5, for which colorAt
  // returns its fallback and does not use uvw itself.
  return dimensions == 2 ? getBumpByDifferences2D(rc, uvw, footprint) : getBumpByDifferences3D(rc, uvw, footprint);
}

}  // namespace TUtils
