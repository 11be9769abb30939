/*
 * Keeps a linearly moving triangle as time-zero positions plus rates, and feeds those two arrays
 * to the bounding and splitting of moving boxes.
 */
#include "framework/MovingTriangle.h"

#include "framework/PrimitivePools.h"
#include "framework/TriangleBoxSplit.h"
#include "framework/TrianglePrimitiveBody.h"

namespace TUtils {

static_assert(sizeof(MovingTriangle) == 120, "a moving triangle fills a 120-byte pool element");

// Pairs with the extern template declaration in the header, so the shared members are instantiated
// here.
template class TrianglePrimitive<MovingTriangle, MovingBox>;

void* MovingTriangle::operator new(size_t) { return primitivePool(poolMovingTriangle).allocate(); }
void MovingTriangle::operator delete(void* p) { FixedBlockPool::free(p); }

void MovingTriangle::setFromEnds(const Vector p0[3], const Vector p1[3], float time0, float time1) {
  t0 = time0;
  t1 = time1;
  const float dt = time1 - time0;
  for (int k = 0; k < 3; k++) {
    const Vector motionK = dt != 0 ? (p1[k] - p0[k]) / dt : Vector(0, 0, 0);
    // An x going from 3 at time 1 to 7 at time 3 has rate 2 and start 3 - 2 * 1 = 1, so vertexAt
    // gives back 3 and 7.
    const Vector start = p0[k] - motionK * time0;
    for (int c = 0; c < 3; c++) {
      a[3 * k + c] = start[c];
      r[3 * k + c] = motionK[c];
    }
  }
}

void MovingTriangle::getBBox(MovingBox& box) const {
  box = MovingBox();
  box.setTimes(t0, t1);
  for (int k = 0; k < 3; k++) {
    box.pbox.addPoint(position(k));
    box.vbox.addPoint(motion(k));
  }
}

void MovingTriangle::split(int code, float x, MovingBox& left, MovingBox& right) {
  const Vector pos[3] = {position(0), position(1), position(2)};
  const Vector mot[3] = {motion(0), motion(1), motion(2)};
  splitMovingTriangleBox(pos, mot, t0, t1, code, x, left, right);
}

}  // namespace TUtils
