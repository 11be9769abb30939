/*
 * Scales an image position to cells of the cross, picks a cube face by the first test that holds,
 * and normalises that face's local direction into a ray from the camera position. Each branch sets
 * the direction and its per-cell changes together, so the derivatives always belong to the chosen
 * face.
 */
#include "cameras/models/BoxCamera.h"

namespace TUtils {

bool BoxCamera::getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) {
  const float gx = float(x) * columnScale, gy = float(y) * rowScale;
  const float mx = margin * columnScale, my = margin * rowScale;
  const float left = cellBounds[0], rightCol = cellBounds[1], top = cellBounds[2], bottom = cellBounds[3],
              last = cellBounds[4];
  // The face's local direction along (R, V, U) and its change per cell in x and y.
  Vector local3, perX, perY;
  const bool sideRow = gy >= top - my && gy <= bottom + my;
  // The order decides where margins overlap: with margins of 0.1 cells, (0.95, 0.95) goes to the
  // left face, not the top. The centre (0.5, 1.5) gives (-0.5, 0, 0), straight left.
  if (gx <= left && sideRow) {
    local3 = Vector(-0.5f, gx - 0.5f, 1.5f - gy), perX = Vector(0, 1, 0), perY = Vector(0, 0, -1);
  } else if (gx >= rightCol && sideRow) {
    local3 = Vector(0.5f, 2.5f - gx, 1.5f - gy), perX = Vector(0, -1, 0), perY = Vector(0, 0, -1);
  } else if (gx >= left - mx && gx <= rightCol + mx && gy <= top) {
    local3 = Vector(gx - 1.5f, gy - 0.5f, 0.5f), perX = Vector(1, 0, 0), perY = Vector(0, 1, 0);
  } else if (gx >= left - mx && gx <= rightCol + mx && gy >= last) {
    // At gy = 3 this and the bottom face both give (gx - 1.5, -0.5, -0.5), so the picture
    // continues across the seam.
    local3 = Vector(gx - 1.5f, -0.5f, gy - 3.5f), perX = Vector(1, 0, 0), perY = Vector(0, 0, 1);
  } else if (gx >= left - mx && gx <= rightCol + mx && gy > bottom && gy <= last) {
    local3 = Vector(gx - 1.5f, 2.5f - gy, -0.5f), perX = Vector(1, 0, 0), perY = Vector(0, -1, 0);
  } else if (gx >= left && gx <= rightCol && gy >= top && gy <= bottom) {
    local3 = Vector(gx - 1.5f, 0.5f, 1.5f - gy), perX = Vector(1, 0, 0), perY = Vector(0, 0, -1);
  } else {
    return false;
  }
  const Vector D = local(local3);
  ray.p = position;
  ray.dir = normalize(D);
  if (derivatives) {
    derivatives->dPdx = derivatives->dPdy = Vector(0, 0, 0);
    derivatives->dDdx = unitDerivative(D, local(perX * columnScale));
    derivatives->dDdy = unitDerivative(D, local(perY * rowScale));
  }
  return true;
}

}  // namespace TUtils
