// The primitives one creator has made, newest first, linked through their own
// next field. The list owns them: freeAll() gives each back to its pool.
// Not locked: one creator fills and frees its list.
#pragma once

namespace TUtils {

class GenericPrimitive;
class GeometryGenerator;
class StaticTriangle;
class MovingTriangle;

class PrimitiveList {
public:
  PrimitiveList() = default;
  PrimitiveList(const PrimitiveList&) = delete;
  PrimitiveList& operator=(const PrimitiveList&) = delete;
  ~PrimitiveList() { freeAll(); }

  // A new triangle at the head of the list with its owner and face index set;
  // the caller fills the vertices.
  StaticTriangle* addStaticTriangle(GeometryGenerator* owner, int index);
  MovingTriangle* addMovingTriangle(GeometryGenerator* owner, int index);
  // Returns every primitive to its pool and empties the list.
  void freeAll();
  // The primitive after p in the list, or null.
  static GenericPrimitive* nextOf(GenericPrimitive* p);

  GenericPrimitive* head = nullptr;   // the most recently added
  GenericPrimitive* first = nullptr;  // the first added
};

}  // namespace TUtils
