/*
 * Computes the blend amount of a procedural noise and the mean values its filtering falls back on.
 * frameBegin has to run before shading: it fixes the size and samples getBlend itself for the
 * texture's mean. During shading getBlend scales the point, picks an octave count from the
 * footprint, sums slices from phaseNoise, applies the thresholds and fades to the mean.
 * meanAbsNoise is shared by all noise textures and feeds the turbulence estimate.
 */
#include "textures/maxstyle/TexNoise.h"

#include "textures/framework/TexRandom.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

// A mean of absolute values cannot be negative, so -1 marks it as not yet taken.
std::atomic<float> TexNoise::meanAbsNoise{-1.0f};

namespace {

// The means are taken over this many points of a 327.67-wide cube.
constexpr int meanSamples = 10000;
constexpr float meanRange = 327.67f;
// Footprints wider than 2^3 noise cells answer the mean value alone.
constexpr float fadeStart = -3.0f;
constexpr float maxSmoothing = 0.4f;

Vector phaseOffset(float k) { return Vector(9.0f * k, 17.0f * k, 51.0f * k); }

// v > 1 gives 1, otherwise max(v, 0); a NaN gives 0.
float clamp01(float v) { return v > 1 ? 1.0f : (v > 0 ? v : 0.0f); }

}  // namespace

// Needs lo < hi, which getBlend checks first. Each corner joins the straight ramp where its weight
// a reaches the inner end: at lo + h the low corner equals (x - lo) / (hi - lo), at hi - h the
// high one has s = 0. Just below lo the result dips slightly under 0, and getBlend clamps it.
float smoothRamp(float x, float lo, float hi, float h) {
  if (!(h > 0)) {
    if (x < lo) return 0;
    if (x > hi) return 1;
    return (x - lo) / (hi - lo);
  }
  if (x < lo - h) return 0;
  if (x > hi + h) return 1;
  if (x < lo + h) {
    const float a = (x - (lo - h)) / (2 * h);
    return (x - lo) * a * a * (3 - 2 * a) / (hi - lo);
  }
  if (x < hi - h) return (x - lo) / (hi - lo);
  const float a = (x - (hi - h)) / (2 * h);
  const float s = a * a * (3 - 2 * a);
  return (x - lo) * (1 - s) / (hi - lo) + s;
}

void TexNoise::declareParams(ParamBlock<TexNoise> p) {
  Blending_Texture::addBlendingTextureParams(p, hasUse3dMapping);
  p.Float("size", 1.0f, "Size").bind(&TexNoise::size);
  p.Float("phase", 0.0f, "Phase").bind(&TexNoise::phase);
  p.Float("iterations", 3.0f, "Number of iterations for the fractal generator").bind(&TexNoise::iterations);
  p.Float("low", 0.0f, "Low threshold").bind(&TexNoise::low);
  p.Float("high", 1.0f, "High threshold").bind(&TexNoise::high);
  p.Int("type", 0).bind(&TexNoise::type);
}

// Phase 2.25 takes 0.75 of the slice at offset 2 and 0.25 of the slice at offset 3. The upper
// slice of one whole phase is the lower slice of the next, so the noise stays continuous; floor
// keeps this true for negative phases.
float TexNoise::phaseNoise(const Vector& p, float ph) const {
  const PerlinNoise* perlin = getPerlinNoise();
  if (!perlin) return 0;
  const float start = std::floor(ph);
  const float f = ph - start;
  const Vector a = p + phaseOffset(start), b = p + phaseOffset(start + 1);
  const float s0 = float(perlin->noise(blendNoise, a.x, a.y, a.z));
  const float s1 = float(perlin->noise(blendNoise, b.x, b.y, b.z));
  return s0 * (1 - f) + s1 * f;
}

float TexNoise::getBlend(const Vector& uvw, const Vector& fp, int) {
  const Vector p(uvw.x / frameSize, uvw.y / frameSize, uvw.z / frameSize);
  const float s = std::fabs(fp.x) + std::fabs(fp.y) + std::fabs(fp.z);
  const bool filtered = s > 0;
  float l = iterations, h = 0;
  if (filtered) {
    const float w = s / 3 / frameSize;
    // Each octave doubles the frequency, so a footprint of 1/8 cell allows 3 octaves and one of 8
    // cells gives -3. A very small footprint is held to the requested iterations.
    l = std::min(float(std::log(1 / w) / std::log(2.0f)), iterations);
    h = std::min(maxSmoothing, 0.2f * w);
  }
  if (l < fadeStart) return averageValue;
  // The first octave is always taken whole; footprints that allow less than one are handled by the
  // fade at the end.
  float lev = std::max(1.0f, l);
  float v = 0;
  if (type == typeRegular) {
    v = 0.5f + 0.5f * phaseNoise(p, phase);
  } else if (type == typeFractal || type == typeTurbulence) {
    const bool turbulent = type == typeTurbulence;
    auto octave = [&](float f) {
      const float n = phaseNoise(p * f, phase);
      return turbulent ? std::fabs(n) : n;
    };
    float sum = 0, f = 1, ml = iterations;
    // Whole octaves come first, then the fraction left in lev: 2.5 levels weigh the octaves 1, 0.5
    // and 0.5 / 4.
    for (; lev >= 1; lev -= 1, f *= 2) {
      sum += octave(f) / f;
      ml -= 1;
    }
    if (lev > 0) sum += lev * octave(f) / f;
    if (!turbulent) {
      v = (sum + 1) * 0.5f;
    } else {
      v = sum;
      // The octaves the filter cuts off, by their expected value.
      if (filtered && ml > 1) {
        // With 5 iterations and 2.5 levels, f is 4 and m is 2: t adds the missing half of the
        // third octave, 0.5 / 4, then 1/8 and 1/16 for the fourth and fifth.
        float t = (1 - lev) / f, m = ml - 1, f2 = 2 * f;
        for (; m >= 1; m -= 1, f2 *= 2) t += 1 / f2;
        if (m > 0) t += m / f2;
        v += t * meanAbsNoise.load(std::memory_order_relaxed);
      }
    }
  }
  // Limits that are equal or reversed switch the thresholds off, which also keeps the divisions
  // below from a zero range.
  if (low < high) {
    if (filtered) {
      v = smoothRamp(v, low, high, h);
    } else if (v < low) {
      v = 0;
    } else if (v > high) {
      v = 1;
    } else {
      v = (v - low) / (high - low);
    }
  }
  v = clamp01(v);
  if (filtered && l < 1) {
    // The weight falls from 1 at one level to 0 at -3, where the early return takes over, so there
    // is no jump; at -1 it is one half.
    const float k = (l + 3) * 0.25f;
    v = v * k + (1 - k) * averageValue;
  }
  return v;
}

Vector TexNoise::getBlendGradient(const Vector& uvw, const Vector& fp) {
  // The noise runs over uvw / frameSize, so slopes per uvw unit shrink as the size grows. The
  // factor restores slopes per noise cell: 0.1 at size 10 becomes 1.
  return Blending_Texture::getBlendGradient(uvw, fp) * frameSize;
}

void TexNoise::frameBegin(TeskRenderer* renderer) {
  Blending_Texture::frameBegin(renderer);
  // Must be set before the sampling below, since getBlend divides by it.
  frameSize = size == 0 ? 1.0f : size;
  blendNoise.frequency = 1.0f;
  // The fixed seed gives the same points each frame, so the mean changes only with the settings
  // and does not flicker.
  TexRandom random(1);
  auto point = [&random]() {
    // Three statements fix the order of the draws; as arguments of one call their order would be
    // unspecified.
    const float x = meanRange * random.get();
    const float y = meanRange * random.get();
    const float z = meanRange * random.get();
    return Vector(x, y, z);
  };
  // An unfiltered look-up answers the mean only for iterations below -3:
  // 0 while the mean is taken.
  averageValue = 0;
  double sum = 0;
  for (int i = 0; i < meanSamples; i++) sum += getBlend(point(), Vector(0, 0, 0), 0);
  averageValue = float(sum / meanSamples);
  // Without noise tables phaseNoise returns 0, so the mean is left negative and a later frameBegin
  // tries again.
  if (meanAbsNoise.load(std::memory_order_relaxed) < 0 && getPerlinNoise()) {
    double abs = 0;
    for (int i = 0; i < meanSamples; i++) {
      const Vector p = point();
      const float ph = meanRange * random.get();
      abs += std::fabs(phaseNoise(p, ph));
    }
    meanAbsNoise.store(float(abs / meanSamples), std::memory_order_relaxed);
  }
}

}  // namespace TUtils
