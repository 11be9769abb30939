/*
 * Maps a 3D direction to a 2D environment position (u, t) under a mapping chosen by index, and
 * looks that index up from a keyword. The direction is first turned by the caller's matrix and
 * normalized, then one switch case computes the result. Most mappings measure the polar angle from
 * +z, while the angular and mirror ball ones are centred on +y. An index without a case gives (0,
 * 0).
 */
#include "cameras/uvwgenenvironment/EnvironmentMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

// The position in this table is the index that findMappingIndex returns, so the order must match
// the header's constants. A list shorter than mappingCount would end in null pointers, which
// strcmp cannot take.
const char* const mappingKeywords[mappingCount] = {"angular",       "cubic",          "spherical",
                                                   "mirror_ball",   "screen",         "max_spherical",
                                                   "spherical_tesk", "max_cylindrical", "max_shrink_wrap"};

int findMappingIndex(const char* keyword) {
  if (!keyword) return mappingUnknown;
  for (int i = 0; i < mappingCount; i++)
    if (std::strcmp(keyword, mappingKeywords[i]) == 0) return i;
  return mappingUnknown;
}

namespace {

constexpr float pi = 3.1415927f;
constexpr float quarterPi = 0.7853982f;
constexpr float halfPi = 1.5707964f;
constexpr float threeQuarterPi = 2.3561945f;
constexpr float inverseTwoPi = 0.15915494f;
constexpr float poleLimit = 1e-12f;  // x^2 + y^2 below it: on the z axis

// Rounding can leave a component of a unit vector just above 1, where acos gives NaN.
float clampedAcos(float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)); }

// The polar angle from +z, the poles exact.
float polarAngle(float x, float y, float z) {
  if (x * x + y * y < poleLimit) return z > 0 ? 0.0f : pi;
  return clampedAcos(z);
}

float sphericalT(float x, float y, float z) {
  if (x * x + y * y < poleLimit) return z > 0 ? 0.0f : 1.0f;
  return clampedAcos(z) / pi;
}

// The azimuth about z of the 3ds Max-style mappings, in units of pi.
float maxAzimuth(float x, float y) { return x * x + y * y < poleLimit ? 0.0f : std::atan2(x, -y) / pi; }

void cubic(float x, float y, float z, float& u, float& t) {
  const float d[3] = {x, y, z};
  int axis = std::fabs(x) < std::fabs(y) ? 1 : 0;
  if (std::fabs(z) > std::fabs(d[axis])) axis = 2;
  const bool minus = d[axis] < 0;
  float p, q, l, uOffset, tOffset;
  // In each case l is the absolute value of the largest component, so p / l and q / l stay within
  // -1 to 1.
  switch (axis * 2 + (minus ? 1 : 0)) {
    case 0: p = -y, q = -z, l = x, uOffset = 2.0f / 3, tOffset = 0.25f; break;   // +x, right
    case 1: p = y, q = -z, l = -x, uOffset = 0, tOffset = 0.25f; break;          // -x, left
    case 2: p = x, q = -z, l = y, uOffset = 1.0f / 3, tOffset = 0.25f; break;    // +y, forward
    case 3: p = x, q = z, l = -y, uOffset = 1.0f / 3, tOffset = 0.75f; break;    // -y, back
    case 4: p = x, q = y, l = z, uOffset = 1.0f / 3, tOffset = 0; break;         // +z, top
    default: p = x, q = -y, l = -z, uOffset = 1.0f / 3, tOffset = 0.5f; break;   // -z, bottom
  }
  // Scales the face to one cell of a 3 by 4 grid: (0.6, 0, 0.8) lands on the top face at u = 0.875
  // / 3 + 1/3 = 0.625, t = 0.125. For a zero direction 0 / 0 is NaN, and std::max then returns its
  // first argument, 0.
  u = std::max(0.0f, 0.5f + 0.5f * p / l) / 3 + uOffset;
  t = std::max(0.0f, 0.5f + 0.5f * q / l) / 4 + tOffset;
}

}  // namespace

void mapDirection(int index, const Matrix& m, const Vector& direction, float& u, float& t) {
  Vector d = m * direction;
  const float length = d.length();
  if (length > 1e-12f) d = d / length;
  const float x = d.x, y = d.y, z = d.z;
  u = t = 0;
  switch (index) {
    case mappingAngular: {
      const float r = std::sqrt(x * x + z * z);
      if (r < 1e-6f) {
        u = t = 0.5f;
        break;
      }
      // The distance from the centre is the angle to +y over two pi, so +x gives s = 0.25 and the
      // point (0.75, 0.5).
      const float s = clampedAcos(y) * inverseTwoPi / r;
      u = 0.5f + x * s;
      t = 0.5f - z * s;
      break;
    }
    case mappingCubic: cubic(x, y, z, u, t); break;
    case mappingSpherical:
      if (x * x + y * y < poleLimit) {
        u = 1;
      } else {
        float a = std::atan2(y, x) / pi * 0.5f;
        // Wraps negative azimuths to keep u within 0 to 1: -y has a = -0.25, which becomes 0.75
        // and gives u = 0.25.
        if (a < 0) a += 1;
        u = 1 - a;
      }
      t = sphericalT(x, y, z);
      break;
    case mappingMirrorBall: {
      // The bisector of the direction and +y, which is the ball's normal at the reflecting point;
      // +y itself lands in the centre.
      const Vector h(x, y + 1, z);
      const float l = h.length();
      // Straight down the bisector is undefined: every direction near it
      // lands on the ball's rim; the rim's top point stands for them all.
      if (!(l > 0)) {
        u = 0.5f;
        t = 0;
        break;
      }
      u = 0.5f - h.x / l / 2;
      t = 0.5f - h.z / l / 2;
      break;
    }
    case mappingMaxSpherical:
      u = x * x + y * y < poleLimit ? 0.5f : 0.5f + 0.5f * maxAzimuth(x, y);
      t = sphericalT(x, y, z);
      break;
    case mappingSphericalTesk:
      u = x * x + y * y < poleLimit ? 0.5f : 0.5f + 0.5f * std::atan2(y, x) / pi;
      t = sphericalT(x, y, z);
      break;
    case mappingMaxCylindrical: {
      u = x * x + y * y < poleLimit ? 0.5f : 0.5f + 0.5f * maxAzimuth(x, y);
      const float theta = polarAngle(x, y, z);
      // Four bands of 45 degrees keep the tangent's argument within 0 to pi / 4 and meet at t =
      // 0.25, 0.5 and 0.75. For 60 degrees t = 0.5 - tan(30 degrees) / 4, about 0.356.
      if (theta < quarterPi)
        t = std::tan(theta) / 4;
      else if (theta < halfPi)
        t = 0.5f - std::tan(halfPi - theta) / 4;
      else if (theta < threeQuarterPi)
        t = 0.5f + std::tan(theta - halfPi) / 4;
      else
        t = 1 - std::tan(pi - theta) / 4;
      break;
    }
    case mappingMaxShrinkWrap: {
      const float theta = polarAngle(x, y, z);
      const float alpha = (maxAzimuth(x, y) + 1) * pi;
      // The radius grows from 0 at +z to 0.5 at -z. For +x, r = 0.25 and alpha = 1.5 pi, which
      // gives (0.5, 0.25).
      const float r = theta / pi * 0.5f;
      u = 0.5f - r * std::cos(alpha);
      t = 0.5f + r * std::sin(alpha);
      break;
    }
    default: break;
  }
}

}  // namespace TUtils
