/*
 * Prepares a sample point for the noise types' octave sums and supplies the random directions and
 * the time step for them. The prologues rewrite the caller's coordinates in place, so they have to
 * run before the first octave. The direction searches move an index the caller owns, and the
 * object itself stays unwritten.
 */
#include "textures/mayastyle/MayaVolumeTexture.h"

#include "platform/core/TeskTexture.h"
#include "textures/mayastyle/MayaNoise.h"

#include <cmath>

namespace TUtils {

namespace {

// Below this an implode is none.
constexpr float minImplode = 1e-6f;
// A scale component of 0 divides by this instead.
constexpr float zeroScale = 1e-6f;

}  // namespace

void MayaVolumeTexture::prologue3D(TeskContext& rc, float f, float& u, float& v, float& w) const {
  const float l = implode ? implode->getTexFloat(rc) : 0.0f;
  if (std::fabs(l) > minImplode && implodeCenter) {
    const Color c = implodeCenter->getTexColor(rc).color;
    const Vector d(u - c.r, v - c.g, w - c.b);
    const float len = d.length();
    // At the centre itself the warp has no direction (0 to a negative power).
    if (len > 0) {
      // The new distance from the centre is len^(1 - l): with l = 0.5 a point at distance 4 gets k
      // = 0.5 and lands at distance 2.
      const float k = powf(len, -l);
      u = c.r + d.x * k, v = c.g + d.y * k, w = c.b + d.z * k;
    }
  }
  u *= f, v *= f, w *= f;
  if (scale) {
    const Color s = scale->getTexColor(rc).color;
    // Only an exact 0 is replaced; a negative component passes and mirrors the axis.
    u /= s.r != 0 ? s.r : zeroScale;
    v /= s.g != 0 ? s.g : zeroScale;
    w /= s.b != 0 ? s.b : zeroScale;
  }
  if (origin) {
    const Color o = origin->getTexColor(rc).color;
    u += o.r, v += o.g, w += o.b;
  }
}

void MayaVolumeTexture::prologue2D(TeskContext& rc, float f, float& u, float& v) const {
  const float l = implode ? implode->getTexFloat(rc) : 0.0f;
  if (std::fabs(l) > minImplode && implodeCenter) {
    const Color c = implodeCenter->getTexColor(rc).color;
    // A centre off the plane still counts in the length, though only u and v are moved.
    const Vector d(u - c.r, v - c.g, -c.b);
    const float len = d.length();
    if (len > 0) {
      const float k = powf(len, -l);
      u = c.r + d.x * k, v = c.g + d.y * k;
    }
  }
  u *= f, v *= f;
}

float MayaVolumeTexture::thresholdAt(TeskContext& rc) const { return threshold ? threshold->getTexFloat(rc) : 0.0f; }

float MayaVolumeTexture::timeRatio() const { return std::sqrt(frequencyRatio); }

// On success j stays at the group that was used, so the caller has to step past it before asking
// for another direction.
Vector MayaVolumeTexture::direction3(int& j) {
  // A table holds few groups of length 0; the search ends within one lap.
  for (int tries = 0; tries < mayaRandomCount; tries++, j += 3) {
    const Vector d(float(mayaRandom(j)), float(mayaRandom(j + 1)), float(mayaRandom(j + 2)));
    const float len = d.length();
    if (len > 0) return d / len;
  }
  return Vector(1, 0, 0);
}

Vector MayaVolumeTexture::direction2(int& j) {
  for (int tries = 0; tries < mayaRandomCount; tries++, j += 2) {
    const float p = float(mayaRandom(j)), q = float(mayaRandom(j + 1));
    const float len = std::sqrt(p * p + q * q);
    if (len > 0) return Vector(p / len, q / len, 0);
  }
  return Vector(1, 0, 0);
}

}  // namespace TUtils
