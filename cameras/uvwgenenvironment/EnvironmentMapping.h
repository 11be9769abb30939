// The direction mappings of UVWGenEnvironment: a world direction, turned by
// the generator's direction matrix and normalised, to the (u, t) of an
// angular, cubic, spherical, mirror-ball, cylindrical or shrink-wrap map
// (v = 1 - t). Pure functions, single precision, safe on any thread.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"

namespace TUtils {

// The mapping indices, in keyword order (mappingKeywords).
enum EnvironmentMappingIndex {
  mappingUnknown = -1,
  mappingAngular = 0,
  mappingCubic = 1,
  mappingSpherical = 2,
  mappingMirrorBall = 3,
  mappingScreen = 4,
  mappingMaxSpherical = 5,
  mappingSphericalTesk = 6,
  mappingMaxCylindrical = 7,
  mappingMaxShrinkWrap = 8,
  mappingCount = 9
};

extern const char* const mappingKeywords[mappingCount];

// The index of `keyword` (compared exactly, case included), or mappingUnknown
// (also for null).
int findMappingIndex(const char* keyword);

// Whether the mapping's u runs once around the direction's azimuth (a seam
// where u jumps by 1).
inline bool wrapsAround(int index) {
  return index == mappingSpherical || index == mappingMaxSpherical || index == mappingSphericalTesk;
}

// (u, t) of `direction` after `m`; the screen mapping and unknown indices
// give (0, 0).
void mapDirection(int index, const Matrix& m, const Vector& direction, float& u, float& t);

}  // namespace TUtils
