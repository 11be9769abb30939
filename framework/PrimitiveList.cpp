#include "framework/PrimitiveList.h"

#include "framework/FixedBlockPool.h"
#include "framework/MovingTriangle.h"
#include "framework/StaticTriangle.h"

namespace TUtils {

StaticTriangle* PrimitiveList::addStaticTriangle(GeometryGenerator* owner, int index) {
  // A throwing constructor hands the element back through the class's operator delete.
  StaticTriangle* t = new StaticTriangle;
  t->next = head;
  head = t;
  if (!first) first = t;
  t->owner = owner;
  t->id = index;
  return t;
}

MovingTriangle* PrimitiveList::addMovingTriangle(GeometryGenerator* owner, int index) {
  MovingTriangle* t = new MovingTriangle;
  t->next = head;
  head = t;
  if (!first) first = t;
  t->owner = owner;
  t->id = index;
  return t;
}

GenericPrimitive* PrimitiveList::nextOf(GenericPrimitive* p) {
  switch (p->getType()) {
    case StaticTriangle::typeCode:
      return static_cast<StaticTriangle*>(p)->next;
    case MovingTriangle::typeCode:
      return static_cast<MovingTriangle*>(p)->next;
    default:
      return nullptr;
  }
}

// Triangles own nothing, so their memory goes back without a destructor call.
void PrimitiveList::freeAll() {
  GenericPrimitive* p = head;
  while (p) {
    GenericPrimitive* next = nextOf(p);
    FixedBlockPool::free(p);
    p = next;
  }
  head = first = nullptr;
}

}  // namespace TUtils
