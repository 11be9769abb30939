/*
 * Sets up a moving triangle's vertex data by forwarding to MovingTriangle::setFromEnds.
 */
#include "framework/MovingVertexData.h"

#include "framework/MovingTriangle.h"

namespace TUtils {

void MovingVertexData::initLinear(MovingTriangle& record, const Vector p0[3], const Vector p1[3], float t0, float t1) {
  record.setFromEnds(p0, p1, t0, t1);
}

}  // namespace TUtils
