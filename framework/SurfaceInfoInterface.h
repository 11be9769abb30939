// EXT_SURFACE_INFO: material id, face tag, edge flags and bounds of a surface.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/InterfaceIds.h"

namespace TUtils {

class TeskContext;

class SurfaceInfoInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_SURFACE_INFO; }
  const char* getName() override { return "EXT_SURFACE_INFO"; }
  virtual int getMaterialID(const TeskContext& context) = 0;
  virtual int getFaceTag(const TeskContext& context) = 0;
  // Visibility bits of the hit face's three edges.
  virtual int getEdgeVisibility(const TeskContext& context) { return 7; }
  virtual StaticBox getBoundingBox() { return StaticBox(Vector(0, 0, 0), Vector(1, 1, 1)); }
  virtual int getExtraInfo() { return 0; }
};

}  // namespace TUtils
