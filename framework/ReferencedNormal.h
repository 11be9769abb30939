// EXT_REFERENCED_NORMAL (2012011800): the smooth normal of a hit on the
// node's reference mesh, beside ReferencedSurface's reference point. Asked of
// a hit's shade instance; answered from any render thread at once.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

// Declared here, with its only interface, rather than in the registry.
inline constexpr PluginInterfaceId EXT_REFERENCED_NORMAL = 2012011800;

class ReferencedNormal : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_REFERENCED_NORMAL; }
  const char* getName() override { return "EXT_REFERENCED_NORMAL"; }
  // Writes the reference-space normal at the context's hit into `normal`.
  virtual void getReferenceNormal(Vector& normal, const TeskContext& context) = 0;
};

}  // namespace TUtils
