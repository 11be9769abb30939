// The strands one parent (explicit hair primitive, fur face) has made,
// newest first, linked through their `next` field; the list owns them.
// Not locked: one parent fills and frees its list. Strands are freed only
// after the core collapsed them (their segments out of every raycaster).
#pragma once
#include "geometry/hairstrands/HairStrand.h"

namespace TUtils {

class HairStrandList {
public:
  HairStrandList() = default;
  HairStrandList(const HairStrandList&) = delete;
  HairStrandList& operator=(const HairStrandList&) = delete;
  ~HairStrandList() { freeAll(); }

  // A strand from its pool at the head of the list, with owner `parent` and
  // strandId `id`; the caller calls init.
  StaticHairStrand* addStaticHairStrand(GeometryGenerator* parent, int id);
  MovingHairStrand* addMovingHairStrand(GeometryGenerator* parent, int id);
  // Deletes every strand back into its pool and empties the list.
  void freeAll();
  static GenericPrimitive* nextOf(GenericPrimitive* strand);

  GenericPrimitive* head = nullptr;   // the most recently added
  GenericPrimitive* first = nullptr;  // the first added (the tail)
};

}  // namespace TUtils
