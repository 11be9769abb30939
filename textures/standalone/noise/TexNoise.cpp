/*
 * Blends two colours by a fractal Perlin noise, with one look-up running from the mapped point to
 * the final colour. colorAt implodes, scales and shifts the point, asks timeAt for the time at the
 * ray, turns the noise into a weight through blendWeight and fractal, then adds the threshold and
 * mixes. frameBegin must run before any look-up, since it replaces numbers that are not finite and
 * fills the time samples that timeAt reads; frameEnd frees them. One flag, set while the library
 * loads, selects between two noise mappings and is read by every look-up.
 */
#include "textures/standalone/noise/TexNoise.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "shading/materials/framework/MultipliedTexture.h"
#include "textures/framework/ColorBounds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace TUtils {

namespace {
// Below this |implode| the point is not imploded.
constexpr float minImplode = 1e-6f;
// A scale component of 0 divides by this instead.
constexpr float zeroScale = 1e-6f;
// Below this |time| the 3D noise takes w as its third axis, unanimated.
constexpr float stillTime = 1e-12f;
// The old mapping's half range.
constexpr double oldHalf = 0.500001;

// Read once during static initialisation, so changing the variable later in the process has no
// effect.
const bool oldNoise = oldNoiseSelectedBy(std::getenv("TESK_OLD_NOISE"));

// Only an exact 0 is replaced; small and negative components divide as they are, and a negative
// one mirrors the axis.
float safeScale(float s) { return s == 0 ? zeroScale : s; }
}  // namespace

// The whole string must match: "1 " and "true" select the current mapping, as an unset variable
// does.
bool oldNoiseSelectedBy(const char* value) { return value && std::strcmp(value, "1") == 0; }
bool oldNoiseMode() { return oldNoise; }

// The noise numbers bind straight into the NoiseParams record that is handed to the Perlin tables,
// the rest to members. persistence and amplitude_ratio act together on each octave's gain:
// persistence 2 and ratio 0.5 make every octave a quarter of the one before.
void TexNoise::declareParams(ParamBlock<TexNoise> p) {
  using T = TexNoise;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  auto n = p.record(&T::noise);
  n.Float("persistence", 1.0f, "amplitude(i+1) = amplitude(i) / persistence").bind(&NoiseParams::gainDivisor);
  n.Float("amplitude_ratio", 1.0f, "amplitude(i+1) = amplitude(i) * amplitude_ratio").bind(&NoiseParams::gainMultiplier);
  n.Float("frequency_ratio", 2.0f, "frequency(i+1) = frequency(i) * frequency_ratio").bind(&NoiseParams::lacunarity);
  n.Float("frequency1", 1.0f, "The starting frequency").bind(&NoiseParams::frequency);
  n.Float("amplitude1", 1.0f, "The starting amplitude").bind(&NoiseParams::outputFactor1);
  n.Int("octaves", 3).bind(&NoiseParams::octaveCount);
  n.Int("noiseType", typePlain,
        "0: just noise(), 1: Perlin noise, 2: inflected Perlin noise, 3: "
        "marble (with Perlin)")
      .bind(&NoiseParams::type);
  // Multiplies the coordinates in blendWeight, on top of the starting frequency kept in the
  // record.
  n.Float("frequency_mult", 1.0f).bind(&NoiseParams::coordinateScale);
  // blendWeight multiplies this with amplitude1, so 2 and 3 scale the noise by 6.
  n.Float("amplitude_mult", 1.0f).bind(&NoiseParams::outputFactor2);
  n.Int("inflection", 0, "1: inflected, 0: not inflected").bind(&NoiseParams::absolute);
  p.Color("color1", Color(0, 0, 0)).bind(&T::color1);
  p.Color("color2", Color(1, 1, 1)).bind(&T::color2);
  p.Texture("color1_tex").bind(&T::color1Tex);
  p.Texture("color2_tex").bind(&T::color2Tex);
  p.Float("color1_tex_mult", 1.0f).bind(&T::color1TexMult);
  p.Float("color2_tex_mult", 1.0f).bind(&T::color2TexMult);
  p.Bool("clamp", true).bind(&T::clamp);
  p.Int("dimensions", 3, "Two or Three dimensional noise").bind(&T::dimensions);
  p.Float("time", 0.0f,
          "The time of the noise, this will act as a third or fourth dimension "
          "to the noise generating function")
      .bind(&T::time);
  p.TextureFloat("threshold", 0.0f,
                 "Value added to the noise function, noise function values "
                 "above 1.0 are clamped.")
      .bind(&T::threshold);
  p.Texture("scale", "Scale for the noise UVW coordinates.").bind(&T::scale);
  p.Texture("origin", "Translation for the noise UVW coordinates.").bind(&T::origin);
  p.TextureFloat("implode", 0.0f, "Amount of implode performed on the UVW coordinates.").bind(&T::implode);
  p.Texture("implode_center", "The center of the implode effect").bind(&T::implodeCenter);
}

// Checks the plain numbers first, because the time samples go through the same check as `time`
// itself.
void TexNoise::frameBegin(TeskRenderer* r) {
  MappedTexture::frameBegin(r);
  const std::pair<FiniteInput*, float*> numbers[] = {{&persistenceIn, &noise.gainDivisor},     {&amplitudeRatioIn, &noise.gainMultiplier},
                                                     {&frequencyRatioIn, &noise.lacunarity},  {&frequency1In, &noise.frequency},
                                                     {&amplitude1In, &noise.outputFactor1},      {&frequencyMultIn, &noise.coordinateScale},
                                                     {&amplitudeMultIn, &noise.outputFactor2},   {&color1MultIn, &color1TexMult},
                                                     {&color2MultIn, &color2TexMult}, {&timeIn, &time}};
  for (const auto& [in, value] : numbers) {
    // The bound member is overwritten with its checked value, so the look-ups need no test of
    // their own.
    in->frameBegin(r, "TexNoise", this);
    *value = in->value(*value);
  }
  // Empty samples make timeAt return the constant `time`, which is also the state left by the
  // early return below.
  timeSamples.clear();
  const MotionBlurFields& mb = r->getSequenceData().motionBlur;
  const int n = mb.on ? mb.geomSamples : 1;
  TeskPluginParameter* param = paramList ? paramList->getParam("time") : nullptr;
  // A single sample has no interval to span, and n - 1 below would divide by 0.
  if (n <= 1 || !param) return;
  const TeskFrameData& f = r->getFrameData();
  timeSamples.resize(size_t(n));
  // The samples include both ends of the interval: with n = 3 they lie at its start, middle and
  // end.
  for (int i = 0; i < n; i++)
    timeSamples[size_t(i)] = timeIn.value(
        param->getFloat(0, f.mbIntervalStart + double(i) / (n - 1) * (f.mbIntervalEnd - f.mbIntervalStart)));
}

void TexNoise::frameEnd(TeskRenderer* r) {
  // Swapping with an empty vector releases the memory, which clear() would keep.
  std::vector<float>().swap(timeSamples);
  MappedTexture::frameEnd(r);
}

// Linear interpolation between evenly spaced samples. With three samples, tau = 0.6 gives x = 1.2,
// so i = 1 and s = 0.2: 0.8 of sample 1 plus 0.2 of sample 2.
float TexNoise::timeAt(double tau) const {
  const size_t n = timeSamples.size();
  if (n < 2) return time;
  const double x = tau * double(n - 1);
  // The upper limit n - 2 keeps i + 1 inside the vector: at tau = 1 with three samples, i is 1 and
  // s is 1, which reads the last sample.
  const int i = int(std::clamp(std::floor(x), 0.0, double(n - 2)));
  const double s = x - i;
  return float((1 - s) * timeSamples[size_t(i)] + s * timeSamples[size_t(i) + 1]);
}

double TexNoise::fractal(const PerlinNoise& perlin, double x, double y, double z, double weight) const {
  const int type = noise.type;
  const bool inflected = noise.absolute != 0;
  // Plain noise is one look-up; octaves, gain and weight play no part in it.
  if (type == typePlain) return perlin.noise(noise, x, y, z);
  double sum = 0, total = 0, f = 1, a = 1;
  for (int k = 0; k < noise.octaveCount; k++) {
    double v = perlin.noise(noise, x * f, y * f, z * f);
    if (inflected) v = std::fabs(v);
    // An unknown type adds nothing to the sum while the total still grows, so its noise is 0.
    if (type == typePerlin || type == typeInflected || type == typeMarble) sum += v * a;
    total += a * weight;
    f *= noise.lacunarity;
    // With persistence 2 and ratio 1 the amplitudes run 1, 0.5, 0.25.
    a = a / noise.gainDivisor * noise.gainMultiplier;
  }
  // No octave: no noise (0 / 0 otherwise).
  if (total == 0) return 0;
  double F = sum / total;
  // Folds the finished sum, whereas the inflection flag has already folded each octave; the two
  // give different patterns because octaves of opposite sign cancel before this fold.
  if (type == typeInflected || inflected) F = std::fabs(F);
  return F;
}

// Turns noise at the placed point into the blend weight, where 0 means colour 1 and 1 means colour
// 2.
float TexNoise::blendWeight(const PerlinNoise& perlin, const Vector& p, float t, bool old) const {
  const double weight = old ? 1.0 : 0.5;
  const float fm = noise.coordinateScale;
  const float a12 = noise.outputFactor1 * noise.outputFactor2;
  auto at = [&](double x, double y, double z) { return float(a12 * fractal(perlin, x, y, z, weight)); };
  float N;
  if (dimensions == 2) {
    // 2D noise spends the third axis on time, so p.z has no influence.
    N = at(p.x * fm, p.y * fm, (t * 0.3f) * fm);
  } else if (std::fabs(t) < stillTime) {
    // The general case would give the same value here, at the cost of a second look-up.
    N = at(p.x * fm, p.y * fm, p.z * fm);
  } else {
    // Time moves the point by a fixed step per whole unit and mixes the two nearest steps. At t =
    // 2.25 the offsets are (18, 34, 102) and (27, 51, 153), weighted 0.75 and 0.25. floor keeps s
    // in 0..1 for negative times too.
    const float t0 = std::floor(t), t1 = t0 + 1, s = t - t0;
    const float n0 = at((p.x + 9 * t0) * fm, (p.y + 17 * t0) * fm, (p.z + 51 * t0) * fm);
    const float n1 = at((p.x + 9 * t1) * fm, (p.y + 17 * t1) * fm, (p.z + 51 * t1) * fm);
    N = (1 - s) * n0 + s * n1;
  }
  // The old mapping runs the other way: noise 1 gives weight 0, and noise -1 gives about 0.999999.
  if (old) {
    const double r = (1 - N) * 0.5;
    N = float(r <= oldHalf ? r * 0.5 / oldHalf : 0.5 + (r - 0.5) * 0.5 / oldHalf);
  }
  if (clamp) N = old ? std::clamp(N, 0.0f, 1.0f) : std::min(N, 1.0f);
  // Moves -1..1 to 0..1. The old mapping has done its own shift, and with inflection on the noise
  // is used as the weight directly.
  if (!old && noise.absolute == 0) N = (N + 1) * 0.5f;
  return N;
}

AColor TexNoise::colorAt(TeskContext& rc, const Vector& uvw) {
  const PerlinNoise* perlin = getPerlinNoise();
  const bool old = oldNoiseMode();
  Vector p = uvw;
  if (implode) {
    const float m = implode->getTexFloat(rc);
    // A point at distance L from the centre moves along its ray to distance L^(1 - m). With m =
    // 0.5, distance 4 becomes 2; with m = 1 every point lands at distance 1.
    if (std::fabs(m) > minImplode) {
      Vector c(0, 0, 0);
      if (implodeCenter) {
        const Color k = implodeCenter->getTexColor(rc).color;
        c = Vector(k.r, k.g, k.b);
      }
      const Vector d = p - c;
      const float L = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // At the centre itself the point stays there.
      if (L > 0) p = c + d * (old ? L / std::pow(L, m + 1) : std::pow(L, -m));
    }
  }
  // Scale comes before origin, so the origin is in units of the scaled space: 2 with scale 2 and
  // origin 1 becomes 2, not 1.5.
  if (scale) {
    const Color s = scale->getTexColor(rc).color;
    p = Vector(p.x / safeScale(s.r), p.y / safeScale(s.g), p.z / safeScale(s.b));
  }
  if (origin) {
    const Color o = origin->getTexColor(rc).color;
    p = Vector(p.x + o.r, p.y + o.g, p.z + o.b);
  }
  // Without Perlin tables the two colours mix evenly.
  float N = perlin ? blendWeight(*perlin, p, timeAt(rc.rayTime), old) : 0.5f;
  if (threshold) {
    const float h = threshold->getTexFloat(rc);
    // The old weight runs opposite to the noise, so its threshold is subtracted and stops at 0
    // instead of being added and stopping at 1.
    N = old ? std::max(0.0f, N - h) : std::min(1.0f, N + h);
  }
  const Color c1 = multipliedColorUnclipped(rc, color1, color1Tex, color1TexMult);
  const Color c2 = multipliedColorUnclipped(rc, color2, color2Tex, color2TexMult);
  return AColor(c1 * (1 - N) + c2 * N, 1);
}

namespace {
// A colour and its texture's bounds, blended by the multiplier.
void blendedBounds(const Color& base, TextureInterface* tex, float k, Color& lo, Color& hi) {
  lo = hi = base;
  if (!tex) return;
  AColor l, h;
  tex->getTexColorBounds(l, h);
  // With base 0.5, a texture range of 0..1 and k = -1, a is 1 and b is 0, which is why the ends
  // are sorted per channel below.
  const Color a = l.color * k + base * (1 - k), b = h.color * k + base * (1 - k);
  // A multiplier outside 0..1 swaps the ends.
  lo = Color(std::min(a.r, b.r), std::min(a.g, b.g), std::min(a.b, b.b));
  hi = Color(std::max(a.r, b.r), std::max(a.g, b.g), std::max(a.b, b.b));
}
}  // namespace

// For a weight in 0..1 each channel lies between the two colours, so the union of their ranges
// holds it. Alpha is 1, as in colorAt.
void TexNoise::colorBoundsAt(AColor& lo, AColor& hi) {
  Color l1, h1, l2, h2;
  blendedBounds(color1, color1Tex, color1TexMult, l1, h1);
  blendedBounds(color2, color2Tex, color2TexMult, l2, h2);
  lo = AColor(Color(std::min(l1.r, l2.r), std::min(l1.g, l2.g), std::min(l1.b, l2.b)), 1);
  hi = AColor(Color(std::max(h1.r, h2.r), std::max(h1.g, h2.g), std::max(h1.b, h2.b)), 1);
}

Vector TexNoise::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) {
  // Any value other than 2 counts as 3D, matching the test in blendWeight.
  return dimensions == 2 ? getBumpByDifferences2D(rc, uvw, footprint) : getBumpByDifferences3D(rc, uvw, footprint);
}

namespace {
// Defined before libDesc, which keeps its address.
PluginClassDesc<TexNoise> noiseDesc(200501110, "TexNoise", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexNoise", "Noise Texture plugin for Tesk", &noiseDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
