/*
 * Sums, octave by octave, the falloffs of randomly placed blobs in the cells around a point, and
 * turns the weighted mean into one clipped value. The path for a neighbouring cell is the same in
 * space and in the plane: table entries chosen by the wrapped cell index jitter the centre,
 * sized() rescales the squared distance, and blob() and spotted() give the contribution if that
 * distance is below 1.
 */
#include "textures/mayastyle/MayaBillowTexture.h"

#include "textures/mayastyle/MayaNoise.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr float billowFrequencyShare = 1.0f / 20;
constexpr int cells = 20;  // per unit along each axis
constexpr float billowOctaveOffset[3] = {0.021f, 0.33f, 0.011f};
// Below this packing the blobs vanish.
constexpr float minPacking = 1e-4f;
// How fast time turns each blob's jitter about the cell centre, per axis.
constexpr float jitterSpeed[3] = {2.0f, 1.5f, 1.0f};
constexpr float jitterSpeed2D[2] = {2.0f, 1.0f};
// Bubble: the distance stretch and the steepness of the rim.
constexpr float bubbleStretch = 1.1f;
constexpr float bubbleRim = 10.0f;

// A cell coordinate in [0, 20) from a noise coordinate; false for one that
// is not finite (the octave then has no blobs).
bool cellCoordinate(float x, float& cell) {
  if (!std::isfinite(x)) return false;
  cell = float(cells) * (x - std::floor(x));
  if (!(cell < float(cells))) cell = 0;  // the fraction of a tiny negative rounds up to 1
  return true;
}

// Corrects by one turn only, which is enough for the -1 to 20 the neighbour loops produce: -1
// becomes 19 and 20 becomes 0.
int wrapCell(int c) { return c >= cells ? c - cells : c < 0 ? c + cells : c; }

}  // namespace

float MayaBillowTexture::blob(float d2) const {
  switch (falloff) {
    case falloffLinear: return 1 - std::sqrt(d2);
    case falloffSmooth: {
      const float d = std::sqrt(d2);
      // d = 0.5 gives 1 + 0.25 * (1 - 3) = 0.5; the slope is 0 at the centre and at the rim.
      return 1 + d * d * (2 * d - 3);
    }
    case falloffBubble: {
      // Rises from 0 at the centre to 1 at d2 = 1 / 1.1, about 0.91, then drops steeply to 0 at d2
      // = 1, where e = 1.1 gives 1 - 10 * 0.1.
      float e = bubbleStretch * d2;
      if (e > 1) e = 1 - bubbleRim * (e - 1);
      return e;
    }
    default: return 1 - d2;
  }
}

float MayaBillowTexture::sized(float d2, float r) const {
  // For sizeRand in 0..1 the divisor runs from 1 - sizeRand at r = -1 to 1 at r = 1, so blobs only
  // shrink: sizeRand 0.5 with r = -1 doubles d2.
  return sizeRand > 0 ? d2 / (0.5f * (r + 1) * sizeRand + 1 - sizeRand) : d2;
}

float MayaBillowTexture::spotted(float c, float r) const {
  // The factor runs from 1 - spottyness to 1 + spottyness, 0.9 to 1.1 at the default.
  return spottyness > 0 ? c * ((r + 1) * spottyness + 1 - spottyness) : c;
}

float MayaBillowTexture::eval3D(TeskContext& rc, float u, float v, float w, float t) const {
  prologue3D(rc, frequency * billowFrequencyShare, u, v, w);
  const float tr = timeRatio();
  // A blob ends where g times the squared distance reaches 1, at sqrt(packing / 2) cells. With
  // randomness in 0..1 the cap keeps that radius plus the jitter along an axis under 1.5 cells,
  // the least distance to an unjittered centre outside the neighbourhood; at randomness 1 it is
  // 0.71 + 0.5.
  const float packing = std::min(density, 2 - randomness);
  const float jitter = 0.5f * randomness, g = 2 / packing;
  float a = 1, sum = 0, total = 0, m = 1, ox = 0, oy = 0, oz = 0;
  for (int k = 0; k < depthMax; k++) {
    ox += billowOctaveOffset[0], oy += billowOctaveOffset[1], oz += billowOctaveOffset[2];
    float x, y, z, sumM = 0;
    if (packing >= minPacking && cellCoordinate(u * m + ox, x) && cellCoordinate(v * m + oy, y) &&
        cellCoordinate(w * m + oz, z)) {
      const int ix = int(x), iy = int(y), iz = int(z);
      const float fx = x - float(ix) - 0.5f, fy = y - float(iy) - 0.5f, fz = z - float(iz) - 0.5f;
      for (int dz = -1; dz <= 1; dz++)
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            // Wrapping gives a blob the same numbers from either side of the unit's seam.
            // Neighbours along x share entries in different roles: b + 1 here is b of the next
            // cell.
            const int b = wrapCell(ix + dx) + cells * wrapCell(iy + dy) + cells * cells * wrapCell(iz + dz);
            const float r1 = float(mayaRandom(b)), r2 = float(mayaRandom(b + 1)), r3 = float(mayaRandom(b + 2));
            const float ex = fx - float(dx) - jitter * std::sin(mayaTwoPi * r1 + jitterSpeed[0] * t);
            const float ey = fy - float(dy) - jitter * std::cos(mayaTwoPi * r2 + jitterSpeed[1] * t);
            const float ez = fz - float(dz) - jitter * std::cos(mayaTwoPi * r3 + jitterSpeed[2] * t);
            const float d2 = sized(g * (ex * ex + ey * ey + ez * ez), float(mayaRandom(b + 3)));
            if (d2 < 1) sumM += spotted(blob(d2), float(mayaRandom(b + 4)));
          }
    }
    // A skipped octave still counts its weight in total, with a sumM of 0.
    sum += a * folded(sumM);
    total += a;
    a *= ratio;
    m *= frequencyRatio;
    t *= tr;
  }
  const float thr = thresholdAt(rc);
  // Without octaves there is nothing to normalise: the threshold alone.
  if (total == 0) return clipped(thr);
  return clipped(amplitude * sum / total + thr);
}

float MayaBillowTexture::eval2D(TeskContext& rc, float u, float v, float t) const {
  prologue2D(rc, frequency * billowFrequencyShare, u, v);
  const float packing = std::min(density, 2 - randomness);
  const float jitter = 0.5f * randomness, g = 2 / packing;
  float a = 1, sum = 0, total = 0, m = 1, ox = 0, oy = 0;
  for (int k = 0; k < depthMax; k++) {
    ox += billowOctaveOffset[0], oy += billowOctaveOffset[1];
    float x, y, sumM = 0;
    if (packing >= minPacking && cellCoordinate(u * m + ox, x) && cellCoordinate(v * m + oy, y)) {
      const int ix = int(x), iy = int(y);
      const float fx = x - float(ix) - 0.5f, fy = y - float(iy) - 0.5f;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const int b = wrapCell(ix + dx) + cells * wrapCell(iy + dy);
          const float r1 = float(mayaRandom(b)), r2 = float(mayaRandom(b + 1));
          const float ex = fx - float(dx) - jitter * std::sin(mayaTwoPi * r1 + jitterSpeed2D[0] * t);
          const float ey = fy - float(dy) - jitter * std::cos(mayaTwoPi * r2 + jitterSpeed2D[1] * t);
          // With no third axis to jitter, size and strength move down to entries b + 2 and b + 3.
          const float d2 = sized(g * (ex * ex + ey * ey), float(mayaRandom(b + 2)));
          if (d2 < 1) sumM += spotted(blob(d2), float(mayaRandom(b + 3)));
        }
    }
    sum += a * folded(sumM);
    total += a;
    a *= ratio;
    m *= frequencyRatio;
    // In the plane time follows the frequency ratio itself.
    t *= frequencyRatio;
  }
  const float thr = thresholdAt(rc);
  if (total == 0) return clipped(thr);
  return clipped(amplitude * sum / total + thr);
}

}  // namespace TUtils
