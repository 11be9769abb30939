/*
 * Gives the fixed triangle its pool storage, its packed corners and its boxes. Both box methods
 * read the corners back through vertex(), so they depend on the layout setVertices writes.
 */
#include "framework/StaticTriangle.h"

#include "framework/PrimitivePools.h"
#include "framework/TriangleBoxSplit.h"
#include "framework/TrianglePrimitiveBody.h"

namespace TUtils {

// operator new ignores the size it is asked for, so a field that changes the object's size must
// stop the build here.
static_assert(sizeof(StaticTriangle) == 80, "a static triangle fills an 80-byte pool element");

template class TrianglePrimitive<StaticTriangle, StaticBox>;

void* StaticTriangle::operator new(size_t) { return primitivePool(poolStaticTriangle).allocate(); }
void StaticTriangle::operator delete(void* p) { FixedBlockPool::free(p); }

void StaticTriangle::setVertices(const Vector& a, const Vector& b, const Vector& c) {
  const Vector v[3] = {a, b, c};
  for (int k = 0; k < 3; k++) {
    // Corner 1, for example, fills p[3] to p[5].
    p[3 * k] = v[k].x;
    p[3 * k + 1] = v[k].y;
    p[3 * k + 2] = v[k].z;
  }
}

void StaticTriangle::getBBox(StaticBox& box) const {
  box.init();
  for (int k = 0; k < 3; k++) box.addPoint(vertex(k));
}

void StaticTriangle::split(int axis, float position, StaticBox& left, StaticBox& right) {
  const Vector v[3] = {vertex(0), vertex(1), vertex(2)};
  splitTriangleBox(v, axis, position, left, right);
}

}  // namespace TUtils
