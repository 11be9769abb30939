// Which sides a one-sided or two-sided BSDF answers in getBRDF.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

// Without side selection every side but the back; with it, the front side
// only for a front-side hit and any other side only for a back-side hit.
inline bool bsdfAnswersSide(int sideSelect, int backSide, BSDFSide side) {
  if (!sideSelect) return side != bsdfSideBack;
  return side == bsdfSideFront ? backSide == 0 : backSide != 0;
}

}  // namespace TUtils
