/*
 * Turns a uvw, a shading normal or a mapped texture into a position on a ramp of colour keys and
 * blends the two keys around it. frameBegin has to run first, since it fills the sorted keys and
 * the tangents that the look-ups read. colorAt adds the noise offset to the position and goes
 * through lookUp, while pong and sweep have look-ups of their own that apply the offset before
 * they choose a key. All three end in blendKeys unless one key's colour is enough.
 */
#include "textures/maxstyle/TexGradRamp.h"

#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "textures/maxstyle/HSLColor.h"

#include <cmath>

namespace TUtils {

namespace {

constexpr float halfPi = 1.5707964f;
constexpr float belowHalfPi = 1.5706964f;  // where sweep holds its last key
constexpr double sqrt2 = 1.4142135381698608;

AColor weighted(const AColor& c0, float w0, const AColor& c1, float w1) {
  return AColor(c0.color * w0 + c1.color * w1, c0.alpha * w0 + c1.alpha * w1);
}

// Pong's and sweep's lower key: of the keys whose d is below `limit`, the
// one with the largest d (the first of equals); key 0 when none is.
template <class D>
size_t lowerKey(size_t n, D d, float limit) {
  size_t lower = 0;
  bool found = false;
  float best = 0;
  for (size_t i = 0; i < n; i++) {
    const float di = d(i);
    // The flag, not the start value of best, decides the first hit, because d can be minus
    // infinity for a key at position 0. A NaN d (0 / 0) fails the first test and is passed over.
    if (di < limit && (!found || di > best)) lower = i, best = di, found = true;
  }
  return lower;
}

}  // namespace

void TexGradRamp::declareParams(ParamBlock<TexGradRamp> p) {
  using T = TexGradRamp;
  MappedTexture::addMappedTextureParams(p, 0);
  // positions, colors and interpolation are read per key at frameBegin.
  p.Float("positions", 0.5f, "positions of the given colors").bind(&T::positionsGiven);
  p.Texture("colors", "the given colors").list().bind(&T::colorsGiven);
  p.Texture("texture_map", "the texture used for mapped gradient ramp").bind(&T::textureMap);
  p.Int("gradient_type", 0,
        "0:four corner, 1:box, 2:diagonal, 3:lighting, 4:linear, 5:mapped, 6:normal, 7:pong, 8:radial, 9:spiral, "
        "10:sweep, 11:tartan")
      .bind(&T::gradientType);
  p.Int("interpolation", 1, "0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, 6:spike")
      .bind(&T::interpolationGiven);
  using N = DistortionNoise;
  auto n = p.record(&T::noise);
  n.Float("noise_amount", 0.0f, "Distortion noise amount").bind(&N::amount);
  n.Int("noise_type", 0, "0:regular, 1:fractal, 2:turbulence").bind(&N::type);
  n.Float("noise_size", 1.0f, "default = 1.0").bind(&N::size);
  n.Float("noise_phase", 0.0f, "default = 0.0").bind(&N::phase);
  n.Float("noise_levels", 4.0f, "default = 4.0").bind(&N::levels);
  n.Float("noise_treshold_low", 0.0f, "default = 0.0f").bind(&N::thresholdLow);
  // The registered default is 0, whatever the description says.
  n.Float("noise_treshold_high", 0.0f, "default = 1.0f").bind(&N::thresholdHigh);
  n.Float("noise_smooth", 0.0f, "default = 0.0f").bind(&N::smoothing);
}

void TexGradRamp::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  const double time = renderer ? renderer->getFrameData().t : 0;
  readGivenValues(*this);
  readGradientKeys(this, colorsGiven, positionsGiven, time, keys);
  const size_t n = keys.size();
  const int count = interpolationGiven ? interpolationGiven->getCount(time) : 0;
  // A single value (count -1) serves every key; no value at all leaves the
  // default 1; a list as long as the keys gives one per key.
  if (interpolationGiven && count != 0)
    for (size_t i = 0; i < n; i++)
      keys[i].interpolation = interpolationGiven->getInt(count >= int(n) ? int(i) : 0, time);
  // Interpolation is stored before the sort so that it travels with its key; the tangents are
  // computed after it so that index i means the same key in both arrays.
  sortGradientKeys(keys);
  sweepTangents.resize(n);
  for (size_t i = 0; i < n; i++) sweepTangents[i] = std::tan(keys[i].position * halfPi);
  noise.frameBegin();
}

float TexGradRamp::noiseOffset(float u, float v) const {
  if (noise.amount == 0) return 0;
  return noise.value(*this, Vector(u * noise.scale, v * noise.scale, noise.phase)) * noise.amount;
}

// t is the upper key's share and s the lower's, adding up to 1 but for rounding. Callers make sure
// that key lower + 1 exists. With interpolation 0 the upper colour is not evaluated at all.
AColor TexGradRamp::blendKeys(TeskContext& rc, size_t lower, double t, double s) const {
  const GradientKey& k0 = keys[lower];
  const AColor c0 = gradientKeyColor(rc, k0);
  if (k0.interpolation == 0) return c0;
  const AColor c1 = gradientKeyColor(rc, keys[lower + 1]);
  const float tf = float(t), sf = float(s);
  switch (k0.interpolation) {
    case 1:
    case 5:
    case 6: return weighted(c0, sf, c1, tf);
    // At t = 0.5 the upper key weighs 0.25 here and 0.75 in the next case.
    case 2: return weighted(c0, 1 - tf * tf, c1, tf * tf);
    case 3: return weighted(c0, sf * sf, c1, 1 - sf * sf);
    case 4: {
      const float e = tf * tf * (3 - 2 * tf);
      return weighted(c0, 1 - e, c1, e);
    }
    default: return AColor(0, 0, 0, 0);
  }
}

AColor TexGradRamp::lookUp(TeskContext& rc, double p, int lastInterp) const {
  const size_t n = keys.size();
  if (n == 1) return gradientKeyColor(rc, keys[0]);
  // Only the part above 1 repeats.
  if (p > 1 && lastInterp == 0) p -= std::floor(float(p));
  // Stops at the first key at or above p, so the two positions used below always differ and the
  // division is defined. Keys at 0, 0.25 and 1 with p = 0.4 give k = 2, t = 0.15 / 0.75 = 0.2 and
  // s = 0.8. A p at or below the first key, or a NaN, leaves k at 0.
  size_t k = 0;
  while (k < n && double(keys[k].position) < p) k++;
  if (k == 0) return gradientKeyColor(rc, keys[0]);
  if (k == n) return gradientKeyColor(rc, keys[n - 1]);
  const double p0 = keys[k - 1].position, p1 = keys[k].position;
  return blendKeys(rc, k - 1, (p - p0) / (p1 - p0), (p1 - p) / (p1 - p0));
}

AColor TexGradRamp::pongLookUp(TeskContext& rc, float a, float b, float m, int lastInterp) const {
  const size_t n = keys.size();
  if (n == 1) return gradientKeyColor(rc, keys[0]);
  // The fold makes the pattern symmetric in u and v: (0.5, 0.25) arrives as a = 0.5, b = 0.25,
  // while (0.25, 0.5) arrives as 0.75, 0.5 and folds to the same pair. Both have the ratio 0.5.
  if (a + b > 1) {
    const float a2 = 1 - b, b2 = 1 - a;
    a = a2, b = b2;
  }
  // At the one point where the ratio is 0 / 0 the position is 0, as along its edge.
  const float ratio = (1 - a) != 0 ? float(double(b) / double(1 - a)) : 0.0f;
  float x = ratio + m;
  if (x > 1 && lastInterp != 0) x = 1;
  const float c = (1 - a) * x;
  // For a below 1 and a positive key position, 1 - c / position < a is the same test as position <
  // x, so this finds the last key below x.
  const size_t lower = lowerKey(n, [&](size_t i) { return 1 - c / keys[i].position; }, a);
  if (lower == n - 1) return gradientKeyColor(rc, keys[lower]);
  const double p0 = keys[lower].position, p1 = keys[lower + 1].position;
  // Two keys at one position: the upper one.
  if (p1 == p0) return gradientKeyColor(rc, keys[lower + 1]);
  return blendKeys(rc, lower, (x - p0) / (p1 - p0), (p1 - x) / (p1 - p0));
}

AColor TexGradRamp::sweepLookUp(TeskContext& rc, float a, float b, float m, int lastInterp) const {
  const size_t n = keys.size();
  if (n == 1) return gradientKeyColor(rc, keys[0]);
  const float a2 = 1 - float(1 - a);
  const float ratio = (a2 == 0 && b == 0) ? 0.0f : float(a2 / b);
  // The position is an angle measured from the v axis, and noise joins it as atan(m). Without
  // noise u = v = 0.5 has ratio 1 and angle pi / 4, which lies halfway between keys at 0 and 1.
  float theta = std::atan(m) + std::atan(ratio);
  if (theta >= halfPi && lastInterp != 0) theta = belowHalfPi;
  const float tanTheta = std::tan(theta);
  const float c = (1 - b) * tanTheta;
  const size_t lower = lowerKey(n, [&](size_t i) { return 1 - c / sweepTangents[i]; }, b);
  if (lower == n - 1) return gradientKeyColor(rc, keys[lower]);
  const double angle = std::atan(tanTheta);
  const double p0 = keys[lower].position * halfPi, p1 = keys[lower + 1].position * halfPi;
  if (p1 == p0) return gradientKeyColor(rc, keys[lower + 1]);
  return blendKeys(rc, lower, (angle - p0) / (p1 - p0), (p1 - angle) / (p1 - p0));
}

AColor TexGradRamp::colorAt(TeskContext& rc, const Vector& uvw) {
  const size_t n = keys.size();
  if (n == 0) return AColor(0, 0, 0, 0);
  // The last segment's interpolation: beyond 1, none repeats and the others hold.
  const int lastInterp = keys[n > 1 ? n - 2 : 0].interpolation;
  const float u = uvw.x, v = uvw.y;
  const float m = noiseOffset(u, v);
  double p = 0;
  switch (gradientType) {
    case fourCorner: p = u * u; break;
    case box:
    case radial: {
      const float a = 2 * std::fabs(u - 0.5f), b = 2 * std::fabs(v - 0.5f);
      if (gradientType == box) {
        p = a > b ? a : b;
        break;
      }
      const float r = std::sqrt(a * a + b * b);
      p = r > 1 ? (lastInterp != 0 ? 1.0f : 0.0f) : r;
      break;
    }
    case diagonal: {
      p = std::fabs(u - v) * sqrt2;
      if (p > 1) p = lastInterp != 0 ? 1 : 0;
      break;
    }
    case linear: p = u; break;
    case mapped:
      if (!textureMap) return AColor(0, 0, 0, 0);
      p = hslcolor::mean(textureMap->getTexColor(rc).color);
      break;
    case normal: {
      const Vector& nrm = rc.rayresult.normal;
      const Vector& d = rc.rayDir;
      p = -(nrm.x * d.x + nrm.y * d.y + nrm.z * d.z);
      break;
    }
    case pong: return pongLookUp(rc, 1 - u, v, m, lastInterp);
    // One turn about the uv centre covers 0 to 1: (0.5, 0) gives 0.5 and (1, 0.5) gives 0.25 + 0.5
    // = 0.75.
    case spiral: p = std::atan2(u - 0.5f, 0.5f - v) * 0.5f / 3.1415927f + 0.5f; break;
    case sweep: return sweepLookUp(rc, u, v, m, lastInterp);
    case tartan: {
      // Each axis rises from 0 at its borders to 1 in the middle and the larger one wins: (0.25,
      // 0.1) gives 0.5 and 0.2, so p = 0.5.
      const float a = 2 * (u > 0.5f ? 1 - u : u), b = 2 * (v > 0.5f ? 1 - v : v);
      p = a > b ? a : b;
      break;
    }
    default: return AColor(0, 0, 0, 0);  // lighting and unknown types
  }
  return lookUp(rc, p + m, lastInterp);
}

}  // namespace TUtils
