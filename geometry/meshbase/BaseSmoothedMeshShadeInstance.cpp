#include "geometry/meshbase/BaseSmoothedMeshShadeInstance.h"

#include "framework/MovingTriangle.h"
#include "framework/SmoothedFaceInterface.h"
#include "framework/StaticTriangle.h"
#include "platform/core/TeskContext.h"

namespace TUtils {

template <int Moving>
Vector BaseSmoothedMeshShadeInstance<Moving>::getOriginalPoint(const Vector& point, const TeskContext& context) {
  const GenericPrimitive* primitive = context.rayresult.hitPrimitive;
  auto* face = primitive ? dynamic_cast<SmoothedFaceInterface*>(primitive->owner) : nullptr;
  Vector K[3];
  bool corners = false;
  if (const auto* s = face ? dynamic_cast<const StaticTriangle*>(primitive) : nullptr) {
    for (int k = 0; k < 3; k++) K[k] = s->vertex(k);
    corners = true;
  } else if (const auto* m = face ? dynamic_cast<const MovingTriangle*>(primitive) : nullptr) {
    const float t = float(context.rayTime);
    for (int k = 0; k < 3; k++) K[k] = m->position(k) + m->motion(k) * t;
    corners = true;
  }
  if (!face) return BaseDisplacedMeshShadeInstance<Moving>::getOriginalPoint(point, context);
  if (!corners) {
    // A triangle of the ray server's own (static subdivision): the hit's
    // weights on its base triangle name the same mesh point, since no grid
    // triangle crosses a quad's diagonal.
    const TeskHitResult& r = context.rayresult;
    return BaseDisplacedMeshShadeInstance<Moving>::getOriginalPoint(r.p0 + r.e1 * r.bary.y + r.e2 * r.bary.z, context);
  }
  float st[2];
  getBasisCoords(K[1] - K[0], K[2] - K[0], point - K[0], st);
  const Vector original =
      face->getOriginalPoint(primitive->id, Vector(1 - st[0] - st[1], st[0], st[1]), Moving ? context.rayTime : 0.0);
  // The displaced form takes a point it has no grid for to object space.
  return BaseDisplacedMeshShadeInstance<Moving>::getOriginalPoint(original, context);
}

template class BaseSmoothedMeshShadeInstance<0>;
template class BaseSmoothedMeshShadeInstance<1>;

}  // namespace TUtils
