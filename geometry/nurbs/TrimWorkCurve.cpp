#include "geometry/nurbs/TrimWorkCurve.h"

#include "geometry/nurbs/KnotVector.h"
#include "geometry/nurbs/SurfacePatch.h"

namespace TUtils {

int TrimWorkCurve::allocate(int p, int n, bool uniform) {
  *this = TrimWorkCurve();
  if (!patchShapeIsValid(p, 0, n, 1)) return 0;
  degree = p;
  count = n;
  lastControl = n - 1;
  lastKnot = p + n;
  cvs.resize(size_t(n));
  knots.resize(size_t(lastKnot) + 1);
  generateKnots(knots.data(), p, n, uniform);
  return lastKnot + 1;
}

}  // namespace TUtils
