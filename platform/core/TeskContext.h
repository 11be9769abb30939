// The core's per-ray shading context, as far as plug-ins read it: the thread
// that shades, the ray's time and type flags, the current hit and the volume
// the ray travels in. A blank context has no hit and no volume.
#pragma once
#include "framework/Matrix.h"
#include "framework/Vector.h"

class PluginBase;

namespace TUtils {

class GenericPrimitive;
class TeskRenderer;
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
  int normalFlipped = 0;  // non-zero: the hit's normals are to be reversed
  TracePoint hitPoint;    // hit point in double precision, world space
  Vector dPdx, dPdy;      // world-space position differentials across the pixel footprint
  GenericPrimitive* hitPrimitive = nullptr;  // the ray server's primitive that was hit
};

class TeskContext {
public:
  int threadIndex = 0;
  TeskRenderer* renderer = nullptr;  // the renderer shading this ray, or null
  double rayTime = 0;  // 0 at the start, 1 at the end of the frame's motion interval
  unsigned rayFlags = 0;
  Vector rayDir;  // world-space direction of the ray being shaded
  TeskHitResult rayresult;
  TeskVolume* volume = nullptr;  // the volume the ray travels in, or null
  void* volumeHook = nullptr;
};

}  // namespace TUtils
