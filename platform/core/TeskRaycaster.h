// The raycaster as on-demand primitives see it while they expand and
// collapse: it hands out primitive identifiers and keeps the children they
// insert. The dynamic raycasters of the ray server implement it, and the
// DynamicMemoryManager drives expansion through the PrimitiveExpander that an
// on-demand primitive's expansionLink points to.
//
// `Raycaster` is the name the primitive protocol uses for it; the helpers
// primitiveCollapsing, registerPrimitive, unregisterPrimitive and reserveIds
// are that protocol's words for removeChildren, insertPrimitive,
// forgetPrimitive and newIds.
#pragma once
#include "framework/base/TeskCoreApi.h"

#include <cstdint>

namespace TUtils {

class GenericPrimitive;
class GeometryGenerator;

class TESK_CORE_API DynamicRaycasterBase {
public:
  virtual ~DynamicRaycasterBase();
  // Takes out every stored piece whose primitive's owner is `primitive`.
  virtual void removeChildren(int threadIndex, GenericPrimitive* primitive) = 0;
  // Stores owner and identifier in the primitive and inserts it.
  virtual void insertPrimitive(int threadIndex, GenericPrimitive* primitive, GeometryGenerator* owner, int id) = 0;
  // A child about to be deleted.
  virtual void forgetPrimitive(int threadIndex, GenericPrimitive* primitive) = 0;
  virtual int newId() = 0;
  virtual int newIds(int count) = 0;

  // Told before `primitive` (at thread `index`) drops its children.
  void primitiveCollapsing(int index, GenericPrimitive* primitive) { removeChildren(index, primitive); }
  void registerPrimitive(int index, GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
    insertPrimitive(index, primitive, owner, id);
  }
  void unregisterPrimitive(int index, GenericPrimitive* primitive) { forgetPrimitive(index, primitive); }
  // Reserves n consecutive identifiers and answers the first.
  int reserveIds(int n) { return newIds(n); }
};

using Raycaster = DynamicRaycasterBase;

// What an on-demand primitive's expansionLink points to.
class TESK_CORE_API PrimitiveExpander {
public:
  virtual ~PrimitiveExpander();
  // Reserves identifiers once (newIds), creates the children and inserts each
  // with the primitive as owner; returns the bytes they take.
  virtual int64_t expand(int threadIndex, DynamicRaycasterBase* raycaster) = 0;
  // removeChildren, then forgetPrimitive for each child, deletes them;
  // returns the bytes freed.
  virtual int64_t collapse(int threadIndex, DynamicRaycasterBase* raycaster) = 0;
};

}  // namespace TUtils
