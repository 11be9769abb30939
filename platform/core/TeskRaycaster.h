// The raycaster as on-demand primitives see it while they expand and collapse:
// it hands out primitive identifiers and keeps the registered children.
#pragma once

namespace TUtils {

class GenericPrimitive;

class Raycaster {
public:
  virtual ~Raycaster() = default;
  // Told before a primitive at `index` drops its children.
  virtual void primitiveCollapsing(int index, GenericPrimitive* primitive) = 0;
  virtual int registerPrimitive(GenericPrimitive* primitive) = 0;
  virtual void unregisterPrimitive(GenericPrimitive* primitive) = 0;
  virtual int newId() = 0;
  // Reserves n consecutive identifiers and answers the first.
  virtual int reserveIds(int n) = 0;
};

}  // namespace TUtils
