/*
 * Sums octaves of lattice noise, moving the sample point along a table direction that belongs to
 * the octave, by an amount that grows with time. The plain kind takes one noise value per octave
 * through octaveNoise3D or octaveNoise2D; the wispy kind takes a coarse one first and uses it to
 * push the point before the second. The weights start at the amplitude and the sum is not
 * normalised.
 */
#include "textures/mayastyle/MayaPerlinTexture.h"

#include "textures/mayastyle/MayaNoise.h"

#include <cmath>

namespace TUtils {

namespace {

// The share of the frequency the Perlin types take.
constexpr float perlinFrequencyShare = 1.0f / 16;
// Each octave starts this much further along each axis.
constexpr float perlinOctaveOffset[3] = {0.02f, 0.3f, 0.01f};
// Octave k's table directions start at index k times this.
constexpr int directionStride = 10;
// An octave moves along its direction by time times this, plus half its index.
constexpr float timeDrift = 0.0625f;
constexpr float octaveDrift = 0.5f;
// Wispy: the warp's time drift, its scale, its frequency, and how much of
// it the later octaves keep.
constexpr float wispyTimeDrift = 0.01875f;
constexpr float wispyWarp = 0.3125f;
constexpr float wispyWarpFrequency = 0.1f;
constexpr float wispyCarry = 0.5f;

}  // namespace

float MayaPerlinTexture::octaveNoise3D(float x, float y, float z, float t, int16_t k) const {
  int j = directionStride * k;
  const Vector d = direction3(j);
  // At time 8 octave 1 moves by 0.0625 * 8 + 0.5 = 1 times d; the half-index part shifts later
  // octaves at time 0 too.
  const float s = timeDrift * t + octaveDrift * k;
  return mayaNoise3D(x + s * d.x, y + s * d.y, z + s * d.z);
}

float MayaPerlinTexture::octaveNoise2D(float x, float y, float t, int16_t k) const {
  int j = directionStride * k;
  const Vector d = direction2(j);
  const float s = timeDrift * t + octaveDrift * k;
  return mayaNoise2D(x + s * d.x, y + s * d.y);
}

float MayaPerlinTexture::eval3D(TeskContext& rc, float u, float v, float w, float t) const {
  prologue3D(rc, frequency * perlinFrequencyShare, u, v, w);
  const float tr = timeRatio();
  float a = amplitude, sum = 0, ox = 0, oy = 0, oz = 0;
  for (int k = 0; k < depthMax; k++) {
    ox += perlinOctaveOffset[0], oy += perlinOctaveOffset[1], oz += perlinOctaveOffset[2];
    float n;
    if (!wispy) {
      n = octaveNoise3D(u + ox, v + oy, w + oz, t, int16_t(k));
    } else {
      int j = directionStride * k;
      const Vector d = direction3(j);
      const float p = wispyTimeDrift * t + octaveDrift * k;
      const float U = u + ox, V = v + oy, W = w + oz;
      // Lattice noise stays within the table's [-1, 1], so q lies within 0.3125 either way.
      // Reading it at a tenth of the octave's frequency makes the bends broader than the detail
      // they displace.
      const float q = wispyWarp * mayaNoise3D(wispyWarpFrequency * U + p * d.x, wispyWarpFrequency * V + p * d.y,
                                              wispyWarpFrequency * W + p * d.z);
      n = mayaNoise3D(U + q * d.x, V + q * d.y, W + q * d.z);
      // U, V and W were taken before, so this octave is not affected; half of the push stays in
      // the point, and the scaling below enlarges it along with the coordinates.
      u += wispyCarry * q * d.x, v += wispyCarry * q * d.y, w += wispyCarry * q * d.z;
    }
    sum += a * folded(n);
    a *= ratio;
    // The offsets are added after this scaling and are not scaled themselves: octave k adds 0.02 *
    // (k + 1) along x.
    u *= frequencyRatio, v *= frequencyRatio, w *= frequencyRatio;
    t *= tr;
  }
  const float thr = thresholdAt(rc);
  // Without inflection the sum is halved and centred on 0.5, so zero octaves give 0.5 plus the
  // threshold before clipping.
  return clipped(inflection ? sum + thr : 0.5f * sum + 0.5f + thr);
}

float MayaPerlinTexture::eval2D(TeskContext& rc, float u, float v, float t) const {
  prologue2D(rc, frequency * perlinFrequencyShare, u, v);
  const float tr = timeRatio();
  float a = amplitude, sum = 0, ox = 0, oy = 0;
  for (int k = 0; k < depthMax; k++) {
    ox += perlinOctaveOffset[0], oy += perlinOctaveOffset[1];
    float n;
    if (!wispy) {
      n = octaveNoise2D(u + ox, v + oy, t, int16_t(k));
    } else {
      int j = directionStride * k;
      const Vector d = direction2(j);
      const float p = wispyTimeDrift * t + octaveDrift * k;
      const float U = u + ox, V = v + oy;
      // The same warp as in space, with the direction from direction2 and the noise from the
      // table's first 32^2 entries.
      const float q = wispyWarp * mayaNoise2D(wispyWarpFrequency * U + p * d.x, wispyWarpFrequency * V + p * d.y);
      n = mayaNoise2D(U + q * d.x, V + q * d.y);
      u += wispyCarry * q * d.x, v += wispyCarry * q * d.y;
    }
    sum += a * folded(n);
    a *= ratio;
    u *= frequencyRatio, v *= frequencyRatio;
    t *= tr;
  }
  const float thr = thresholdAt(rc);
  return clipped(inflection ? sum + thr : 0.5f * sum + 0.5f + thr);
}

}  // namespace TUtils
