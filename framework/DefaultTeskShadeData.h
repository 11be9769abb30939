// The per-object answers the core asks of a hit's shade data under
// 0xFFFF0002: identifiers, material query, primary visibility and user
// attributes. Shade data classes implement the abstract ones.
#pragma once
#include "framework/base/InterfaceIds.h"

namespace TUtils {

class TeskContext;

class DefaultTeskShadeData : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_DEFAULT_SHADE_DATA; }
  const char* getName() override { return nullptr; }
  virtual int getInstanceID() = 0;
  virtual int queryMaterial(TeskContext& context, void* a, void* b) = 0;
  virtual int getPrimaryVisibility() { return 1; }
  virtual int getObjectID() { return 0; }
  virtual int getSecondaryID() { return getInstanceID(); }
  virtual const char* getUserAttribute(const char* name) { return nullptr; }
};

}  // namespace TUtils
