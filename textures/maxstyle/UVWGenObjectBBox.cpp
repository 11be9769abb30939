#include "textures/maxstyle/UVWGenObjectBBox.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskContext.h"

#include <cmath>

namespace TUtils {

Transform UVWGenObjectBBox::computeUVWTransform(TeskContext& rc, bool* valid) {
  *valid = true;
  const TeskHitResult& hit = rc.rayresult;
  // The transform is the one at the reference point: getUVW carries it to
  // the current point through the matrix. Taken at the current point, a
  // point moved off the reference (a bump's or a displacement normal's
  // steps, computed without the cache) would be moved twice.
  const Vector point = rc.referencePoint.toVector();
  Transform t = Transform::identity();
  t.offs = point;
  auto* object = hit.shadeInstance
                     ? static_cast<ObjectShadeInstance*>(hit.shadeInstance->getInterface(EXT_OBJECT_SHADE_INSTANCE))
                     : nullptr;
  if (object) {
    for (int c = 0; c < 3; c++) {
      Vector axis(0, 0, 0);
      axis[c] = 1;
      t.m[c] = object->worldToObjectVector(rc, axis);
    }
    t.offs = object->worldToObjectPoint(rc, point);
  }
  auto* info = hit.shadeData ? static_cast<SurfaceInfoInterface*>(hit.shadeData->getInterface(EXT_SURFACE_INFO))
                             : nullptr;
  const StaticBox box = info ? info->getBoundingBox() : StaticBox(Vector(0, 0, 0), Vector(1, 1, 1));
  for (int k = 0; k < 3; k++) {
    const float size = box.pmax[k] - box.pmin[k];
    // A flat axis maps every point to 0.
    if (std::fabs(size) < 1e-12f) {
      t.offs[k] = 0;
      for (int c = 0; c < 3; c++) t.m[c][k] = 0;
      continue;
    }
    t.offs[k] = (t.offs[k] - box.pmin[k]) / size;
    for (int c = 0; c < 3; c++) t.m[c][k] /= size;
  }
  return t;
}

}  // namespace TUtils
