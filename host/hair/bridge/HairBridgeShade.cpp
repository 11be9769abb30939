/*
 * Answers shading queries at a hair hit by going back to the strand record behind it. A query
 * turns the hit's primitive into its record, the context's hit fields into a strand, segment and
 * parameter, and hands both to the answer functions of HairStrandData. When no record is found,
 * the query falls back to a neutral answer. Nothing is cached between queries.
 */
#include "host/hair/bridge/HairBridgeShade.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

// The segment index travels as a float in bary.y, so it is cut back to an int: bary.x 0.25 with
// bary.y 3 is a quarter of the way along segment 3.
HairStrandHit hairHitOf(const TeskContext& context) {
  HairStrandHit h;
  h.strand = context.rayresult.faceIndex;
  h.segment = int(context.rayresult.bary.y);
  h.t = context.rayresult.bary.x;
  return h;
}

namespace {

template <class M>
const typename HairBridgePrimitive<M>::Record* recordAt(const TeskContext& context) {
  return HairBridgePrimitive<M>::recordOfHit(context.rayresult.hitPrimitive);
}

}  // namespace

template <class M>
PluginInterface* HairBridgeShadeData<M>::getInterface(PluginInterfaceId id) {
  // The cast selects the base subobject, so a caller must use the pointer as the interface its id
  // names.
  if (id == EXT_MAYA_HAIR_DATA) return static_cast<TeskMayaHairDataInterface*>(this);
  if (id == EXT_SURFACE_INFO) return static_cast<SurfaceInfoInterface*>(this);
  return DefaultShadeData::getInterface(id);
}

template <class M>
Vector HairBridgeShadeData<M>::getUVWcoords(const TeskContext& context, int channel) {
  const Record* r = recordAt<M>(context);
  return r ? hairUvwAt(*r, hairHitOf(context), channelSelects ? channel : 0) : Vector(0, 0, 0);
}

template <class M>
Transform HairBridgeShadeData<M>::getLocalUVWTransform(const TeskContext& context, int channel) {
  // An identity matrix with the coordinates as its offset: position varies along the strand,
  // orientation does not.
  return Transform(Matrix::identity(), getUVWcoords(context, channel));
}

template <class M>
Vector HairBridgeShadeData<M>::tangentAt(const TeskContext& context) {
  const Record* r = recordAt<M>(context);
  return r ? hairTangentAt(*r, hairHitOf(context), neutralTangent()) : neutralTangent();
}

template <class M>
Vector HairBridgeShadeData<M>::pointAt(const TeskContext& context) {
  const Vector hit = context.rayresult.hitPoint.toVector();
  const Record* r = recordAt<M>(context);
  return r ? hairPointAt(*r, hairHitOf(context), hit) : hit;
}

template <class M>
unsigned HairBridgeShadeData<M>::materialIdAt(const TeskContext& context) {
  const Record* r = recordAt<M>(context);
  return r ? hairMaterialIdOf(*r, context.rayresult.faceIndex) : 0u;
}

template <class M>
void HairBridgeShadeData<M>::getHairData(const TeskContext& context, MayaHairRecord& record) {
  record.direction = tangentAt(context);
}

template <class M>
Vector HairBridgeShadeInstance<M>::getBasePoint(const TeskContext& context, int) {
  return HairBridgeShadeData<M>::pointAt(context);
}

// The member bodies live in this source file, so another motion kind needs its own instantiations
// here.
template class HairBridgeShadeData<StaticHairMotion>;
template class HairBridgeShadeData<MovingHairMotion>;
template class HairBridgeShadeInstance<StaticHairMotion>;
template class HairBridgeShadeInstance<MovingHairMotion>;

}  // namespace TUtils
