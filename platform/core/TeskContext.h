// The core's per-ray shading context, as far as plug-ins read it: the thread
// that shades, the ray's time and type flags, the current hit and the volume
// the ray travels in. A blank context has no hit and no volume.
#pragma once
#include "framework/Vector.h"

class PluginBase;

namespace TUtils {

class TeskVolume;

// Ray-type flag bits that shading code tests.
constexpr unsigned rayFlagSmoothDerivs = 0x40000000u;  // always use smoothed uvw derivatives
constexpr unsigned rayFlagFaceDerivs = 0x80000000u;    // always use the per-face uvw derivatives

struct TeskHitResult {
  PluginBase* primitive = nullptr;
  int faceIndex = -1;
  Vector bary;      // weights of the hit face's corners 0, 1, 2
  Vector wpoint;    // hit point
  Vector normal;    // smooth normal
  Vector gnormal;   // geometric normal
  int normalFlipped = 0;
};

class TeskContext {
public:
  int threadIndex = 0;
  double rayTime = 0;
  unsigned rayFlags = 0;
  TeskHitResult rayresult;
  TeskVolume* volume = nullptr;  // the volume the ray travels in, or null
  void* volumeHook = nullptr;
};

}  // namespace TUtils
