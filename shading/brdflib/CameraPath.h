// The camera path as the BSDFs see it: a ray that is none of a GI,
// pass-through, glossy or off-camera-path ray. Only there does a BSDF with
// an alpha mode pass its children's alpha on, and only there may glossy rays
// use interpolation maps.
#pragma once
#include "platform/core/TeskContext.h"

namespace TUtils {

constexpr unsigned offCameraPathFlags = rayFlagGI | rayFlagPassThrough | rayFlagGlossy | rayFlagNonCameraPath;

inline bool onCameraPath(const TeskContext& rc) { return !(rc.rayFlags & offCameraPathFlags); }

// Whether a BSDF with this alpha mode passes its children's alpha on at rc
// (else its alpha is the complement of its transparency): a nonzero mode, on
// a camera-path ray that has taken no diffuse bounce.
inline bool passesChildAlpha(const TeskContext& rc, int alphaMode) {
  return alphaMode != 0 && rc.giDepth == 0 && onCameraPath(rc);
}

}  // namespace TUtils
