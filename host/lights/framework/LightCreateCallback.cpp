/*
 * Ends creation at the first click, point 0, without using the view, the mouse position or the
 * matrix.
 */
#include "host/lights/framework/LightCreateCallback.h"

namespace hostkit {

int LightCreateCallback::proc(ViewExp*, int msg, int point, int, IPoint2, Matrix3&) {
  if (!bound) return CREATE_ABORT;
  switch (msg) {
    case MOUSE_POINT: return point == 0 ? CREATE_STOP : CREATE_CONTINUE;
    case MOUSE_ABORT: return CREATE_ABORT;
    default: return CREATE_CONTINUE;
  }
}

}  // namespace hostkit
