// What the hair-aware nodes of this library ask of a hit: whether the hit
// primitive is a hair segment (static or motion-blurred, the hair kit's types), the
// strand it belongs to, and where along that strand the hit lies. Plain
// functions of the context; they run on the render threads at once.
#pragma once
#include "framework/HairInterfaces.h"
#include "framework/TeskShadeData.h"
#include "geometry/hairstrands/HairMotion.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

inline bool isHairSegment(const TeskContext& rc) {
  const GenericPrimitive* p = rc.rayresult.hitPrimitive;
  if (!p) return false;
  const int type = p->getType();
  return type == StaticHairMotion::segmentType || type == MovingHairMotion::segmentType;
}

// The index of the hit strand within its hair object (the shade data's
// EXT_TESK_GENERIC_HAIR_SAMPLING), or -1 off hair.
inline int hitStrandIndex(const TeskContext& rc) {
  TeskShadeData* sd = rc.rayresult.shadeData;
  auto* hair = sd ? static_cast<TeskGenericHairSamplingInterface*>(sd->getInterface(EXT_TESK_GENERIC_HAIR_SAMPLING))
                  : nullptr;
  if (!hair) return -1;
  int strand = -1;
  hair->getStrandIndex(rc, strand);
  return strand;
}

// Where a hit on a hair segment lies along its strand, 0 at the root and 1
// at the tip ((segment index + parameter) / (vertex count - 1), from the
// shade data's EXT_TESK_FUR_SAMPLING); 0 on any other primitive.
inline float hitStrandPosition(const TeskContext& rc) {
  if (!isHairSegment(rc)) return 0;
  TeskShadeData* sd = rc.rayresult.shadeData;
  auto* fur = sd ? static_cast<TeskFurSamplingInterface*>(sd->getInterface(EXT_TESK_FUR_SAMPLING)) : nullptr;
  return fur ? fur->getStrandPosition(rc) : 0.0f;
}

}  // namespace TUtils
