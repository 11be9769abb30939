/*
 * Draws a colour ramp over the uv square from a list of colour keys. frameBegin checks the
 * numbers, reads the keys and prepares per-thread buffers and scaled noise amounts, and the
 * look-ups depend on all of it. colorAt then distorts uv with noise and sine waves, wraps it to
 * 0..1, takes the ramp colour through rampColor and interpolateKeys, and finally shifts hue,
 * saturation and value if any of those amounts is set. Keys are sorted once per frame, or in every
 * look-up when a position is textured. colorBoundsAt derives its range from the same keys and
 * settings.
 */
#include "textures/standalone/ramp/TexRamp.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/ThreadManager.h"
#include "textures/framework/ColorBounds.h"
#include "textures/framework/ListElements.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace TUtils {

namespace {
// Each amount and frequency parameter is scaled to its working value.
constexpr float amountScale = 2, frequencyScale = 15;
constexpr float pi = std::numbers::pi_v<float>;
// The result wherever nothing is drawn: no keys, an unknown type above the last one, or an unknown
// interpolation.
const AColor none(0, 0, 0, 0);

// Exactly 1 stays 1, so the far edge shows the end of the ramp instead of its start. 1.25 becomes
// 0.25 and -0.25 becomes 0.75.
float wrap01(float x) { return x < 0 || x > 1 ? x - std::floor(x) : x; }
float mean3(const Color& c) { return (c.r + c.g + c.b) * (1.0f / 3); }
AColor scaled(const AColor& c, float k) { return AColor(c.color * k, c.alpha * k); }
AColor sum(const AColor& a, const AColor& b) { return AColor(a.color + b.color, a.alpha + b.alpha); }
}  // namespace

void TexRamp::declareParams(ParamBlock<TexRamp> p) {
  using T = TexRamp;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  // The two lists are not bound to members; readKeys fetches them by name from the parameter list,
  // so the names must agree.
  p.List("positions", "positions of the given colors");
  p.Texture("colors", "the given colors").list();
  p.Int("type", rampV, "0:V, 1:U, 2:(U+V)/2, 3:radial, 4:circular, 5:box, 6:UV, 7:four corner, 8:tartan")
      .bind(&T::type);
  p.Int("interpolation", interpLinear, "0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, 6:spike")
      .bind(&T::interpolation);
  p.Float("u_wave", 0.0f, "Sine wave offset in the u direction").bind(&T::uWave);
  p.Float("v_wave", 0.0f, "Sine wave offset in the v direction").bind(&T::vWave);
  p.Float("noise_amount", 0.0f, "Distortion noise amount").bind(&T::noiseAmount);
  p.Float("noise_frequency", 0.5f, "Distortion noise frequency").bind(&T::noiseFrequency);
  p.Float("hue_noise_amount", 0.0f, "Hue noise amount").bind(&T::hueAmount);
  p.Float("hue_noise_frequency", 0.5f, "Hue noise frequency").bind(&T::hueFrequency);
  p.Float("saturation_noise_amount", 0.0f, "Saturation noise amount").bind(&T::saturationAmount);
  p.Float("saturation_noise_frequency", 0.5f, "Saturation noise frequency").bind(&T::saturationFrequency);
  p.Float("value_noise_amount", 0.0f, "Value noise amount").bind(&T::valueAmount);
  p.Float("value_noise_frequency", 0.5f, "Value noise frequency").bind(&T::valueFrequency);
}

// Selection sort in place, without allocating, as it also runs inside look-ups. Positions less
// than 1e-6 apart count as equal, and the swaps may reorder equal keys, so another sort could
// change which of them comes first.
void TexRamp::sortKeys(std::vector<RampKey>& k) {
  for (size_t i = 0; i < k.size(); i++) {
    size_t best = i;
    for (size_t j = i + 1; j < k.size(); j++)
      if (k[j].position < k[best].position - 1e-6f) best = j;
    std::swap(k[i], k[best]);
  }
}

void TexRamp::readKeys(TeskRenderer* r) {
  const double t = r->getFrameData().t;
  TeskPluginParameter* colors = paramList ? paramList->getParam("colors") : nullptr;
  TeskPluginParameter* positions = paramList ? paramList->getParam("positions") : nullptr;
  // A missing list counts on the shorter side: only complete pairs of colour and position become
  // keys.
  const int nc = listCount(colors, t), np = listCount(positions, t), n = std::min(nc, np);
  ProgressCallback* log = r->getSequenceData().progress;
  if (nc != np && log)
    log->warning("TexRamp \"%s\": %d colors and %d positions; the first %d keys are used\n",
                 getPluginName() ? getPluginName() : "", nc, np, n);
  // Rebuilt from scratch each frame, so no texture pointer survives from the one before.
  keys.assign(size_t(n), RampKey());
  texturedPositions = false;
  for (int i = 0; i < n; i++) {
    RampKey& k = keys[size_t(i)];
    k.colorTex = static_cast<TextureInterface*>(listElementPart(colors, i, t, this, EXT_TEXTURE));
    // The plain colour has alpha 1; it is what gets drawn when the element has no texture.
    k.color = AColor(colors->getColor(i, t), 1);
    k.positionTex = static_cast<TextureFloatInterface*>(listElementPart(positions, i, t, this, EXT_TEXTURE_FLOAT));
    k.position = positions->getFloat(i, t);
    texturedPositions |= k.positionTex != nullptr;
  }
  // Four corner uses the list order as the corner order, so it must not be sorted. Textured
  // positions are known only at a look-up, and rampColor sorts those.
  if (type != rampFourCorner && !texturedPositions) sortKeys(keys);
}

void TexRamp::frameBegin(TeskRenderer* r) {
  MappedTexture::frameBegin(r);
  const std::pair<FiniteInput*, float*> numbers[] = {{&uWaveIn, &uWave},
                                                     {&vWaveIn, &vWave},
                                                     {&noiseAmountIn, &noiseAmount},
                                                     {&noiseFrequencyIn, &noiseFrequency},
                                                     {&hueAmountIn, &hueAmount},
                                                     {&hueFrequencyIn, &hueFrequency},
                                                     {&saturationAmountIn, &saturationAmount},
                                                     {&saturationFrequencyIn, &saturationFrequency},
                                                     {&valueAmountIn, &valueAmount},
                                                     {&valueFrequencyIn, &valueFrequency}};
  for (const auto& [in, value] : numbers) {
    in->frameBegin(r, "TexRamp", this);
    *value = in->value(*value);
  }
  // The buffers below depend on the key count and on texturedPositions, both set here.
  readKeys(r);
  // One key buffer per render thread, sized once, when positions are textured.
  const ThreadManager* tm = r->getSequenceData().threadManager;
  const size_t threads = texturedPositions ? size_t(std::max(1, tm ? tm->getNumThreads() : 1)) : 0;
  threadKeys.assign(threads, std::vector<RampKey>());
  // With the capacity reserved, copying the keys in a look-up does not allocate.
  for (std::vector<RampKey>& b : threadKeys) b.reserve(keys.size());
  // The defaults of 0.5 give a working frequency of 7.5. These products must follow the check
  // above, or a number that is not finite would reach the look-ups.
  distortion = noiseAmount * amountScale, distortionFrequency = noiseFrequency * frequencyScale;
  hueA = hueAmount * amountScale, hueF = hueFrequency * frequencyScale;
  satA = saturationAmount * amountScale, satF = saturationFrequency * frequencyScale;
  valA = valueAmount * amountScale, valF = valueFrequency * frequencyScale;
  // Shared by colorAt and colorBoundsAt, so the bounds widen exactly when colour noise is applied.
  colorNoiseOn = hueA != 0 || satA != 0 || valA != 0;
}

// A 2D slice of the noise at z = 0. Without tables it returns 0, which leaves both uv and colours
// unchanged.
double TexRamp::noiseAt(float u, float v, float f) const {
  const PerlinNoise* perlin = getPerlinNoise();
  return perlin ? perlin->noise(rampNoise, u * f, v * f, 0) : 0;
}

// Maps uv to one ramp position s, finds the two keys around it and blends them. The keys in k must
// be in rising order of position.
AColor TexRamp::interpolateKeys(double u, double v, TeskContext& rc, int rampType,
                                const std::vector<RampKey>& k) const {
  if (k.empty()) return none;
  float s = 0;
  const float du = float(u) - 0.5f, dv = float(v) - 0.5f;
  // Radial gives 0.5 straight up from the centre and 0.75 towards u = 1. Circular reaches 1 at the
  // corners and about 0.707 at the middle of an edge, while box is 1 along the whole edge. Types
  // not listed keep s at 0.
  switch (rampType) {
    case rampV:
      s = float(v);
      break;
    case rampU:
      s = float(u);
      break;
    case rampDiagonal:
      s = float((u + v) * 0.5);
      break;
    case rampRadial:
      s = std::atan2(du, dv) * 0.5f / pi + 0.5f;
      break;
    case rampCircular:
      s = std::sqrt((du * du + dv * dv) * 2);
      break;
    case rampBox:
      s = 2 * std::max(std::fabs(du), std::fabs(dv));
      break;
    default:
      break;
  }
  size_t i = 0;
  while (i < k.size() && !(s <= k[i].position)) i++;
  auto colorOf = [&](const RampKey& key) { return key.colorTex ? key.colorTex->getTexColor(rc) : key.color; };
  // Outside the keys the nearest end colour holds, so the ramp does not extrapolate.
  if (i == 0) return colorOf(k[0]);
  if (i == k.size()) return colorOf(k.back());
  const AColor c0 = colorOf(k[i - 1]), c1 = colorOf(k[i]);
  const float p0 = k[i - 1].position, p1 = k[i].position;
  // The search stopped with p0 < s <= p1, so the divisor is above 0 even when keys share a
  // position. For keys at 0.2 and 0.6 and s = 0.3, h is 0.75 and l is 0.25.
  const float h = (p1 - s) / (p1 - p0), l = (s - p0) / (p1 - p0);
  float a, b;
  switch (interpolation) {
    case interpNone:
      // The left key's colour holds up to and including the position of the right key.
      return c0;
    case interpLinear:
      a = h, b = l;
      break;
    case interpExpUp:
      // Slow start: halfway between the keys b is only 0.25. The next case mirrors it, with b at
      // 0.75.
      b = l * l, a = 1 - b;
      break;
    case interpExpDown:
      a = h * h, b = 1 - a;
      break;
    case interpSmooth:
      // A cosine ease, flat at both keys: l = 0.25 gives about 0.146 and l = 0.5 gives 0.5.
      b = (std::cos((l + 1) * pi) + 1) * 0.5f, a = 1 - b;
      break;
    case interpBump:
    case interpSpike: {
      const float m0 = mean3(c0.color), m1 = mean3(c1.color);
      // Bump favours the brighter key and spike the darker one. Halfway, the favoured key has a
      // weight of about 0.707 and the other 0.293, whichever side it is on.
      const bool rising = interpolation == interpBump ? m1 > m0 : m0 > m1;
      b = rising ? std::sin(l * pi / 2) : std::sin((l - 1) * pi / 2) + 1, a = 1 - b;
      break;
    }
    default:
      return none;
  }
  return sum(scaled(c0, a), scaled(c1, b));
}

AColor TexRamp::rampColor(TeskContext& rc, double u, double v) {
  if (type == rampFourCorner) {
    auto colorOf = [&](const RampKey& key) { return key.colorTex ? key.colorTex->getTexColor(rc) : key.color; };
    // Bilinear weights for the keys at (0, 0), (1, 0), (0, 1) and (1, 1), in that order. At u =
    // 0.25, v = 0.5 they are 0.375, 0.125, 0.375 and 0.125. With fewer than four keys the missing
    // corners add nothing, so colour and alpha fade towards them.
    const double w[4] = {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
    AColor c = none;
    for (size_t i = 0; i < std::min<size_t>(4, keys.size()); i++) c = sum(c, scaled(colorOf(keys[i]), float(w[i])));
    return c;
  }
  if (type > rampTartan) return none;
  const std::vector<RampKey>* use = &keys;
  std::vector<RampKey> spare;
  if (texturedPositions) {
    // The thread's buffer, or (a thread the frame did not count) one of its own.
    std::vector<RampKey>& buffer =
        size_t(rc.threadIndex) < threadKeys.size() ? threadKeys[size_t(rc.threadIndex)] : spare;
    // `keys` is shared by all render threads and must not change during a look-up, so positions
    // are evaluated and sorted in a copy.
    buffer = keys;
    for (RampKey& k : buffer)
      if (k.positionTex) k.position = k.positionTex->getTexFloat(rc);
    sortKeys(buffer);
    use = &buffer;
  }
  if (type == rampUV || type == rampTartan) {
    // Distance from the centre line, mirrored on both sides: 0 in the middle, 1 at the edges, and
    // 0.5 at u = 0.25.
    const float us = 2 * std::fabs(float(u) - 0.5f), vs = 2 * std::fabs(float(v) - 0.5f);
    const AColor a = interpolateKeys(us, vs, rc, rampV, *use), b = interpolateKeys(us, vs, rc, rampU, *use);
    // Tartan averages the two crossing ramps; UV multiplies them, which is why its bounds need
    // squares.
    if (type == rampTartan) return scaled(sum(a, b), 0.5f);
    return AColor(a.color * b.color, a.alpha * b.alpha);
  }
  return interpolateKeys(u, v, rc, type, *use);
}

// Converts to hue, saturation and value, adds noise to each that is switched on, and converts
// back; alpha passes through. For (0.5, 0.25, 0.25) the hue is 0, the saturation 0.5 and the value
// 0.5.
AColor TexRamp::colorNoise(const AColor& c, float u, float v) const {
  const float R = c.color.r, G = c.color.g, B = c.color.b;
  const float mx = std::max({R, G, B}), mn = std::min({R, G, B}), delta = mx - mn;
  float H = 0, S = 0, V = mx;
  // Greys keep hue and saturation 0 and avoid the division by delta.
  if (delta > 0) {
    S = delta / mx;
    H = R == mx ? (G - B) / delta : G == mx ? (B - R) / delta + 2 : (R - G) / delta + 4;
    H *= 60;
    if (H < 0) H += 360;
  }
  if (hueA != 0) {
    // Hue is an angle, so it wraps where saturation and value are clamped: amount 1 and noise 0.25
    // turn it by 90 degrees. fmod keeps the sign, so a negative result is lifted by 360.
    H = std::fmod(H + 360 * hueA * float(noiseAt(u, v, hueF)), 360.0f);
    if (H < 0) H += 360;
  }
  if (satA != 0) S = std::clamp(S + satA * float(noiseAt(u, v, satF)), 0.0f, 1.0f);
  if (valA != 0) V = std::clamp(V + valA * float(noiseAt(u, v, valF)), 0.0f, 1.0f);
  if (S == 0) return AColor(V, V, V, c.alpha);
  // The hue falls into one of six sectors of 60 degrees. Hue 90 gives sector 1 with f = 0.5, so
  // full saturation and value yield (0.5, 1, 0).
  const float h = H / 60, i = std::floor(h), f = h - i;
  const float p = V * (1 - S), q = V * (1 - S * f), r = V * (1 - S * (1 - f));
  switch (int(i)) {
    case 0:
      return AColor(V, r, p, c.alpha);
    case 1:
      return AColor(q, V, p, c.alpha);
    case 2:
      return AColor(p, V, r, c.alpha);
    case 3:
      return AColor(p, q, V, c.alpha);
    case 4:
      return AColor(r, p, V, c.alpha);
    default:
      return AColor(V, p, q, c.alpha);
  }
}

AColor TexRamp::colorAt(TeskContext& rc, const Vector& uvw) {
  float u = uvw.x, v = uvw.y;
  if (distortion != 0) {
    // One noise value moves both coordinates, so the distortion runs along the diagonal.
    const float d = float(distortion * noiseAt(u, v, distortionFrequency));
    u += d, v += d;
  }
  // Kept so that the v wave is driven by u before the u wave moved it.
  const float u0 = u;
  if (uWave != 0) u = u - uWave * std::sin(2 * pi * v);
  if (vWave != 0) v = v + vWave * std::sin(2 * pi * u0);
  // Wrapping comes after all displacements, since the ramp types and the colour noise work on the
  // 0..1 square.
  u = wrap01(u), v = wrap01(v);
  const AColor c = rampColor(rc, u, v);
  return colorNoiseOn ? colorNoise(c, u, v) : c;
}

// Starts from the union of the key colours, which holds every interpolation because its weights
// are in 0..1 and add up to 1, then widens it for the cases that leave that range.
void TexRamp::colorBoundsAt(AColor& lo, AColor& hi) {
  if (keys.empty()) {
    lo = hi = none;
    return;
  }
  bool first = true;
  for (const RampKey& k : keys) {
    AColor l = k.color, h = k.color;
    if (k.colorTex) k.colorTex->getTexColorBounds(l, h);
    // Alpha is then bounded by the mean of the colour bounds instead of the key's own alpha.
    if (alphaFromIntensity) l.alpha = mean3(l.color), h.alpha = mean3(h.color);
    if (first)
      lo = l, hi = h, first = false;
    else
      widenColorBounds(lo, hi, l, h);
  }
  // Past the keys' own range: the UV product of two look-ups, (0, 0, 0, 0)
  // where nothing is drawn (fewer than four corners, an unknown type or
  // interpolation), and colour noise, which moves value and saturation
  // anywhere in 0..1.
  if (type == rampUV) {
    // The cross product matters when the range spans 0: for -1..2 the products are 1, -2 and 4, so
    // the bounds become -2..4.
    auto least = [](float l, float h) { return std::min({l * l, l * h, h * h}); };
    auto most = [](float l, float h) { return std::max({l * l, l * h, h * h}); };
    // Copies, because lo is overwritten before hi is computed from both.
    const AColor l = lo, h = hi;
    lo = AColor(least(l.color.r, h.color.r), least(l.color.g, h.color.g), least(l.color.b, h.color.b),
                least(l.alpha, h.alpha));
    hi = AColor(most(l.color.r, h.color.r), most(l.color.g, h.color.g), most(l.color.b, h.color.b),
                most(l.alpha, h.alpha));
  }
  const bool drawsNothingSomewhere = (type == rampFourCorner && keys.size() < 4) || type < 0 || type > rampTartan ||
                                     interpolation < interpNone || interpolation > interpSpike;
  if (drawsNothingSomewhere) widenColorBounds(lo, hi, none, none);
  // Colour noise leaves alpha alone, so its bounds are passed through unchanged.
  if (colorNoiseOn) widenColorBounds(lo, hi, AColor(0, 0, 0, lo.alpha), AColor(1, 1, 1, hi.alpha));
}

namespace {
PluginClassDesc<TexRamp> rampDesc(200512270, "TexRamp", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexRamp", "Ramp Texture plugin for Tesk", &rampDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
