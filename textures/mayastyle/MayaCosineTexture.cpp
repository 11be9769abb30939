/*
 * Adds up octaves of averaged cosine waves, whose directions and phases come from the random table
 * at an index set by the octave. The space form divides the sum by the octaves' weights and
 * applies the amplitude at the end; the plane form starts its weights at the amplitude and does
 * not normalise, so further octaves can widen its range.
 */
#include "textures/mayastyle/MayaCosineTexture.h"

#include "textures/mayastyle/MayaNoise.h"

#include <cmath>

namespace TUtils {

namespace {

constexpr float waveOctaveOffset[3] = {0.021f, 0.33f, 0.011f};
// Octave k's waves start at table index k times this.
constexpr int waveStride = 50;
// With inflection the normalised sum is stretched by this.
constexpr float inflectionGain = 2.3f;

}  // namespace

float MayaCosineTexture::eval3D(TeskContext& rc, float u, float v, float w, float t) const {
  prologue3D(rc, frequency, u, v, w);
  const float tr = timeRatio();
  // Taken off before the scaling and added back k + 1 times after it, so the two cancel in octave
  // 0.
  u -= waveOctaveOffset[0], v -= waveOctaveOffset[1], w -= waveOctaveOffset[2];
  const int n = numWaves;
  float a = 1, sum = 0, total = 0, m = 1;
  for (int k = 0; k < depthMax; k++) {
    const float x = mayaTwoPi * (u * m + waveOctaveOffset[0] * float(k + 1));
    const float y = mayaTwoPi * (v * m + waveOctaveOffset[1] * float(k + 1));
    const float z = mayaTwoPi * (w * m + waveOctaveOffset[2] * float(k + 1));
    int j = waveStride * k;
    float c = 0;
    for (int i = 0; i < n; i++) {
      const Vector d = direction3(j);
      j += 3;
      const float phase = float(mayaRandom(j++));
      // Table entries lie in [-1, 1], so the phase spans a full circle; raising t by 2 brings the
      // octave back to the same value.
      c += std::cos(mayaPi * phase + mayaPi * t + d.x * x + d.y * y + d.z * z);
    }
    // No waves (a count that wrapped negative) is an octave of 0.
    if (n > 0) c /= float(n);
    sum += a * folded(c);
    total += a;
    a *= ratio;
    m *= frequencyRatio;
    t *= tr;
  }
  const float thr = thresholdAt(rc);
  // Nothing to average over: the threshold alone.
  if (total == 0 || n == 0) return clipped(thr);
  return clipped(inflection ? inflectionGain * amplitude * sum / total + thr : amplitude * sum / total + 0.5f + thr);
}

float MayaCosineTexture::eval2D(TeskContext& rc, float u, float v, float t) const {
  prologue2D(rc, frequency, u, v);
  const float tr = timeRatio();
  const int n = numWaves;
  float a = amplitude, sum = 0;
  for (int k = 0; k < depthMax; k++) {
    const float x = mayaTwoPi * u, y = mayaTwoPi * v;
    int j = waveStride * k;
    float c = 0;
    for (int i = 0; i < n; i++) {
      const Vector d = direction2(j);
      j += 2;
      const float phase = float(mayaRandom(j++));
      c += std::cos(mayaPi * phase + mayaPi * t + d.x * x + d.y * y);
    }
    if (n > 0) c /= float(n);
    sum += a * folded(c);
    a *= ratio;
    u *= frequencyRatio, v *= frequencyRatio;
    t *= tr;
  }
  const float thr = thresholdAt(rc);
  // Has to precede the mapping below, which would add its 0.5 to the threshold when inflection is
  // off.
  if (n == 0) return clipped(thr);
  return clipped(inflection ? sum + thr : 0.5f * sum + 0.5f + thr);
}

}  // namespace TUtils
