/*
 * Answers shading queries for a ray that hit a fur segment. The context's hit primitive is cast to
 * the segment type of the given motion kind, and the hit parameter then gives the point in space
 * or the place along the strand. Questions not about the hair's own shape go on to the base mesh
 * classes. These methods keep no state of their own between calls.
 */
#include "geometry/hair/FurShadeData.h"

#include "framework/BaseInstance.h"
#include "geometry/hairstrands/HairSegmentLine.h"
#include "platform/core/TeskContext.h"

#include <algorithm>

namespace TUtils {

namespace {

template <int Moving>
using FurSegment = HairSegmentLine<std::conditional_t<Moving != 0, MovingHairMotion, StaticHairMotion>>;

template <int Moving>
const FurSegment<Moving>* hitSegment(const TeskContext& context) {
  // Gives null for no primitive, or for one of another type, such as a segment of the other motion
  // kind; callers test for that.
  return dynamic_cast<const FurSegment<Moving>*>(context.rayresult.hitPrimitive);
}

}  // namespace

template <int Moving>
bool furHitPoint(const TeskContext& context, Vector& point) {
  const auto* segment = hitSegment<Moving>(context);
  if (!segment) return false;
  point = segment->pointAt(context.rayresult.hitParameter, Moving ? float(context.rayTime) : 0.0f);
  return true;
}

template <int Moving>
PluginInterface* TeskFurShadeData<Moving>::getInterface(PluginInterfaceId id) {
  if (id == EXT_TESK_FUR_SAMPLING) return static_cast<TeskFurSamplingInterface*>(this);
  return BaseMeshShadeData<Moving>::getInterface(id);
}

template <int Moving>
void TeskFurShadeData<Moving>::shade(TeskContext& context) {
  // Marked before the base shading runs, so that code called from there already sees a fur hit.
  context.hitFlags |= hitFlagFur;
  BaseMeshShadeData<Moving>::shade(context);
}

template <int Moving>
float TeskFurShadeData<Moving>::getStrandPosition(const TeskContext& context) {
  const auto* segment = hitSegment<Moving>(context);
  // A ray past a segment's end cap still belongs to the hair.
  return segment ? std::clamp(segment->strandPosition(context.rayresult.hitParameter), 0.0f, 1.0f) : 0.0f;
}

template <int Moving>
Vector TeskFurShadeInstance<Moving>::getBasePoint(const TeskContext& context, int inWorld) {
  Vector world;
  if (!furHitPoint<Moving>(context, world)) return BaseMeshShadeInstance<Moving>::getBasePoint(context, inWorld);
  if (inWorld == 1) return world;
  const Vector local = this->worldToObjectPoint(context, world);
  const TraceTransform& t = this->owner->transform;
  return t.m * local + t.offs.toVector();
}

// The template bodies are visible in this source alone, so both motion kinds must be instantiated
// here for other sources to link.
template bool furHitPoint<0>(const TeskContext&, Vector&);
template bool furHitPoint<1>(const TeskContext&, Vector&);
template class TeskFurShadeData<0>;
template class TeskFurShadeData<1>;
template class TeskFurShadeInstance<0>;
template class TeskFurShadeInstance<1>;

}  // namespace TUtils
