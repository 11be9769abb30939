// The part through which the environment fog reaches a gizmo (EXT_ENVFOG_GIZMO):
// the stretches of a ray segment inside the gizmo, the distance from a point
// to its surface, its own lights and its fade-out radius.
//
// Threads: getIntervals and getDistance run on all render threads at once
// between the gizmo's frameBegin and frameEnd (getIntervals on the traversal
// stack of the context's thread index, below the renderer's thread count);
// getLights and getFadeOutRadius may be called at any time.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/Table.h"
#include "framework/base/Vector.h"

namespace TUtils {
class LightInterface;
class TeskContext;
}  // namespace TUtils

namespace TeskEnvFog {

using namespace TUtils;

class EnvFogGizmoInterface;

// One stretch of a segment inside a gizmo, as distances from the segment's
// start along its unit direction. The caller owns the records; `order` is
// the caller's, a gizmo never writes it.
struct GizmoInterval {
  double start;
  double end;
  EnvFogGizmoInterface* gizmo;
  int order;
};
static_assert(sizeof(GizmoInterval) == 32, "the fog keeps interval records of 32 bytes");

class EnvFogGizmoInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_ENVFOG_GIZMO; }

  // Fills out[0 .. r/2 - 1] with the stretches of the segment s-e inside
  // the gizmo, in increasing distance, not overlapping, within [0, |e - s|];
  // capacity limits the number r of end points written (returned).
  virtual int getIntervals(const TeskContext& context, const Vector& s, const Vector& e, GizmoInterval* out,
                           int capacity) = 0;
  // Where p lies against the gizmo's surface within radius: -1 (no surface
  // within radius, or no geometry), 0 (farther than radius from the mesh's
  // box), 1 (in front of the nearest triangle), 2 (behind it or on its plane).
  // distance: the nearest surface point's distance, radius when none lies
  // within it, 2 radius for 0 and for no geometry.
  virtual int getDistance(const Vector& p, float radius, float& distance) = 0;
  // The gizmo's lights (entries may be null), or null before it has any.
  virtual Table<LightInterface*>* getLights() = 0;
  virtual float getFadeOutRadius() = 0;
};

}  // namespace TeskEnvFog
