// The core's per-ray shading context, as far as plug-ins read it: the thread
// that shades, the ray's time and type flags, the current hit and the volume
// the ray travels in. A blank context has no hit and no volume.
#pragma once
#include "framework/Matrix.h"
#include "framework/Vector.h"
#include "platform/core/TeskIntersectionData.h"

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
  TeskShadeData* shadeData = nullptr;          // who answers for the hit, as the hit record named them
  TeskShadeInstance* shadeInstance = nullptr;
  double distance = 0;                         // along the ray to the hit
};

// A ray to shade along: origin in double precision, direction in floats.
struct TraceRay {
  TracePoint p;
  Vector dir;
  TraceRay() = default;
  TraceRay(const TracePoint& p, const Vector& dir) : p(p), dir(dir) {}
  // From a single-precision ray: the origin widened, the direction kept.
  TraceRay(const Vector& origin, const Vector& dir) : p(origin), dir(dir) {}
};

class TeskContext {
public:
  virtual ~TeskContext() = default;

  // Forgets the ray and the hit (thread and renderer stay).
  virtual void clear() {
    TeskHitResult blank;
    rayresult = blank;
    rayOrigin = TracePoint();
    rayDir = Vector();
    rayType = 0;
    rayValue = 0;
    rayMin = 0;
    rayMax = 1e18;
    rayWeight = Color{1, 1, 1};
    volume = nullptr;
    volumeHook = nullptr;
  }
  // Starts a ray. a and b are the core's own; derivatives may be null.
  virtual void setRay(double a, double b, const TraceRay& ray, int type, double value, double minDistance,
                      double maxDistance, const VectorPair* derivatives, const Color& weight) {
    rayOrigin = ray.p;
    rayDir = ray.dir;
    rayType = type;
    rayValue = value;
    rayMin = minDistance;
    rayMax = maxDistance;
    rayWeight = weight;
  }
  // Takes in a filled hit record (hitResult 0: no hit); count is the hit's
  // place along the ray.
  virtual void setRayResult(int hitResult, IntersectionData& data, int count) {
    if (!hitResult) {
      rayresult = TeskHitResult();
      return;
    }
    rayresult.faceIndex = data.faceIndex;
    rayresult.bary = data.bary;
    rayresult.hitPoint = data.hitPoint;
    rayresult.wpoint = Vector(float(data.hitPoint.x), float(data.hitPoint.y), float(data.hitPoint.z));
    rayresult.normal = data.normal;
    rayresult.gnormal = data.gnormal;
    rayresult.hitPrimitive = data.primitive;
    rayresult.shadeData = data.shadeData;
    rayresult.shadeInstance = data.shadeInstance;
    rayresult.distance = data.distance;
  }

  int threadIndex = 0;
  TeskRenderer* renderer = nullptr;  // the renderer shading this ray, or null
  double rayTime = 0;  // 0 at the start, 1 at the end of the frame's motion interval
  unsigned rayFlags = 0;
  Vector rayDir;  // world-space direction of the ray being shaded
  TeskHitResult rayresult;
  TeskVolume* volume = nullptr;  // the volume the ray travels in, or null
  void* volumeHook = nullptr;
  // The ray as setRay started it.
  TracePoint rayOrigin;  // world-space origin of the ray being shaded
  int rayType = 0;
  double rayValue = 0;
  double rayMin = 0, rayMax = 1e18;
  Color rayWeight{1, 1, 1};
};

}  // namespace TUtils
