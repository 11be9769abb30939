/*
 * Pushes strands of both types onto one list and later walks it to delete them; each concrete type
 * holds its own link, so the walk goes through nextOf.
 */
#include "geometry/hairstrands/HairStrandList.h"

namespace TUtils {

namespace {

template <class Strand>
Strand* addStrand(HairStrandList& list, GeometryGenerator* parent, int id) {
  Strand* s = new Strand;
  s->next = list.head;
  list.head = s;
  // Set only while the list is empty: adding A, B, C leaves head at C and first at A.
  if (!list.first) list.first = s;
  s->owner = parent;
  s->strandId = id;
  return s;
}

}  // namespace

StaticHairStrand* HairStrandList::addStaticHairStrand(GeometryGenerator* parent, int id) {
  return addStrand<StaticHairStrand>(*this, parent, id);
}

MovingHairStrand* HairStrandList::addMovingHairStrand(GeometryGenerator* parent, int id) {
  return addStrand<MovingHairStrand>(*this, parent, id);
}

GenericPrimitive* HairStrandList::nextOf(GenericPrimitive* strand) {
  switch (strand->getType()) {
    case StaticHairStrand::typeCode:
      return static_cast<StaticHairStrand*>(strand)->next;
    case MovingHairStrand::typeCode:
      return static_cast<MovingHairStrand*>(strand)->next;
    // Ends the walk, so a new strand type needs its own case.
    default:
      return nullptr;
  }
}

void HairStrandList::freeAll() {
  for (GenericPrimitive* s = head; s;) {
    // Read before the delete, which destroys the link.
    GenericPrimitive* next = nextOf(s);
    delete s;
    s = next;
  }
  // Lets the destructor run harmlessly after an explicit freeAll.
  head = first = nullptr;
}

}  // namespace TUtils
