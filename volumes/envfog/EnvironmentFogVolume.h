// EnvironmentFogVolume: the medium of an EnvironmentFog. For each ray segment
// the core hands it (the context's ray origin to its hit point) it decides
// whether the ray is fogged at all (the affect_* switches), clips the
// segment by the height plane or cuts it into the stretches inside the
// fog's gizmos, shades each stretch and composites them front to back into
// the context's volresult; render channel 100 receives the fog colour.
//
// Ownership: reads the plug-in's FogParams, owns nothing. Threads: shades on
// all render threads at once; every call keeps its state on the stack.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/TeskVolume.h"

namespace TUtils {
class TeskContext;
}

namespace TeskEnvFog {

using namespace TUtils;
struct FogParams;

// The render channel that receives the fog's colour.
constexpr int fogRenderChannel = 100;

class EnvironmentFogVolume : public TeskVolume {
public:
  // owner: the core object the volume was made for, or null for the
  // plug-in's own member volume.
  EnvironmentFogVolume(const FogParams* params, void* owner) : params(params), owner(owner) {}
  int shadeVolume(TeskContext& context) override;
  float getIOR(const TeskContext& context) override { return 1.0f; }
  // The larger of the fog colour's and the scaled emission's largest component.
  float getMaxFogColor(const TeskContext& context) override;

  // Whether the fog leaves the context's ray alone (the affect_* switches).
  bool ignoresRay(const TeskContext& context) const;
  // One homogeneous stretch a-b: its colour (emission and, when the ray
  // may scatter, the light scattered towards it) and transparency.
  void shadeHomogeneous(TeskContext& context, const Vector& a, const Vector& b, Color& color,
                        Color& transparency) const;
  // Whether light scatters in the fog towards the context's ray.
  bool scatters(const TeskContext& context) const;

private:
  // The stretches of s-e inside the gizmos, shaded and composited.
  void shadeGizmos(TeskContext& context, const Vector& s, const Vector& e, Color& color,
                   Color& transparency) const;

  const FogParams* params;
  void* owner;
};

}  // namespace TeskEnvFog
