// UVWGenObjectBBox: uvw from the hit object's bounding box in object space,
// (0, 0, 0) at the box's minimum and (1, 1, 1) at its maximum, with the
// derivatives to match; always valid. A hit whose shade instance gives no
// object space is taken in world space, one without surface info in the
// unit box. Evaluation runs on the render threads at once (UVWGenBase).
#pragma once
#include "textures/framework/UVWGenBase.h"

namespace TUtils {

class UVWGenObjectBBox : public UVWGenBase {
public:
  explicit UVWGenObjectBBox(TeskPluginDesc* desc) : UVWGenBase(desc) {}
  Transform computeUVWTransform(TeskContext& rc, bool* valid) override;
};

}  // namespace TUtils
