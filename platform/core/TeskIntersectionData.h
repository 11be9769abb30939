// The core's record of a surface hit as geometry fills it for shading: who
// answers for the hit (primitive, shade data, shade instance, the medium the
// object encloses), where it is and how the surface lies there. Filled by the
// generator that owns the hit.
#pragma once
#include "framework/base/Matrix.h"

#include <cstdint>

namespace TUtils {

class GenericPrimitive;
class TeskShadeData;
class TeskShadeInstance;
class DefaultTeskShadeData;
class TeskVolume;

struct IntersectionData {
  // The leading fields, which a failed query clears.
  GenericPrimitive* primitive = nullptr;
  TeskShadeData* shadeData = nullptr;
  TeskShadeInstance* shadeInstance = nullptr;
  DefaultTeskShadeData* shadeDataBase = nullptr;  // the shade data's per-object part
  // The medium inside the hit object, or null: a ray through the surface
  // enters it from the front and leaves it from the back, unless the
  // surface's own BSDF names a medium of its own.
  TeskVolume* volume = nullptr;
  void* handle = nullptr;
  void* extra = nullptr;
  double hitValue = 0;

  double distance = 0;
  TracePoint hitPoint;
  Vector normal;   // smooth normal
  Vector gnormal;  // geometric normal
  int faceIndex = -1;
  Vector bary;     // weights of the face's corners 0, 1, 2
  Vector p0, e1, e2;  // first vertex and the two edges from it
  float hitParameter = 0;  // a hair segment's: where along it the ray passed
  float streakPosition = 0;  // a particle streak's: where along it the ray passed (0 at the particle); else 0

  // Clears the leading fields (primitive to hit value).
  void clearLeading() {
    primitive = nullptr;
    shadeData = nullptr;
    shadeInstance = nullptr;
    shadeDataBase = nullptr;
    volume = nullptr;
    handle = nullptr;
    extra = nullptr;
    hitValue = 0;
  }
};

}  // namespace TUtils
