// The core's material and BSDF-provider roles as geometry reaches them from a
// hit's shade data. The arguments are the core's; geometry passes them on.
#pragma once
#include "framework/InterfaceIds.h"

namespace TUtils {

class TeskContext;
class Shadeable;

class MaterialInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_MATERIAL; }
  const char* getName() override { return "EXT_MATERIAL"; }
  // Shades the hit that `shadeData` describes.
  virtual void shade(TeskContext& context, Shadeable& shadeData) = 0;
  virtual int queryMaterial(TeskContext& context, void* a, void* b) = 0;
};

class BSDFInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_BSDF; }
  const char* getName() override { return "EXT_BSDF"; }
  virtual void* newBSDF(TeskContext& context, void* a, void* b) = 0;
  virtual void deleteBSDF(TeskContext& context, void* bsdf, void* b) = 0;
};

}  // namespace TUtils
