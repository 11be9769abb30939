// 2006012001: moving points and directions between world and object space
// at the ray's time, the hit point in object space and the surface velocity.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Matrix.h"

namespace TUtils {

class TeskContext;

class ObjectShadeInstance : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_OBJECT_SHADE_INSTANCE; }
  const char* getName() override { return nullptr; }
  virtual Vector getLocalHitPoint(const TeskContext& context) = 0;
  virtual Vector worldToObjectVector(const TeskContext& context, const Vector& v) = 0;
  virtual Vector worldToObjectPoint(const TeskContext& context, const Vector& p) = 0;
  virtual Vector objectToWorldVector(const TeskContext& context, const Vector& v) = 0;
  virtual Vector objectToWorldPoint(const TeskContext& context, const Vector& p) = 0;
  // World-space motion per unit of ray time.
  virtual Vector getVelocity(const TeskContext& context) = 0;
  virtual TracePoint getHitPoint(const TeskContext& context) = 0;
};

}  // namespace TUtils
