// The per-object surface properties a wrapper material gives the hits of its
// objects: the wrapper puts its object into the shading context
// (TeskContext::surfaceProperties) before its base material shades; the core
// and shading code ask it, else the hit's shade data, for the
// DefaultTeskSurfaceProperties part (EXT_DEFAULT_SURFACE_PROPERTIES) and read
// the record: the caustics multiplier (reflective BSDFs scale their
// reflection colour by it on caustics rays), the GI multipliers, the matte
// options. DefaultTeskSurfaceProperties2 (EXT_DEFAULT_SURFACE_PROPERTIES_2)
// says whether the object counts for render elements.
//
// Ownership: the record belongs to the plug-in object that answers the part
// (a wrapper material's embedded TeskSurfaceProperties); it is written at
// frameBegin and read unchanged while shading runs, from every render thread.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"

namespace TUtils {

// The record the core reads, in the core's field order.
struct SurfacePropertiesRecord {
  float generateGI = 1;
  float receiveGI = 1;
  float generateCaustics = 1;  // the caustics multiplier
  float receiveCaustics = 1;
  float alphaContribution = 1;
  int matteSurface = 0;
  int shadows = 0;
  int affectAlpha = 0;
  Color shadowTintColor{0, 0, 0};
  float shadowBrightness = 1;
  float reflectionAmount = 1;
  float refractionAmount = 1;
  float giAmount = 1;
  int noGIOnOtherMattes = 1;
  int forCore = 1;  // set at every frameBegin, for the core
  int giSurfaceID = 0;
  float giQualityMultiplier = 1;
};

// The interface part over the record.
class DefaultTeskSurfaceProperties : public PluginInterface {
public:
  explicit DefaultTeskSurfaceProperties(PluginBase* owner = nullptr) : owner(owner) {}
  PluginInterfaceId getId() override { return EXT_DEFAULT_SURFACE_PROPERTIES; }
  PluginBase* getPlugin() override { return owner; }
  const char* getName() override { return nullptr; }
  SurfacePropertiesRecord properties;

private:
  PluginBase* owner;  // the object holding the record
};

// The second record: whether the object's results go to render elements.
struct SurfaceProperties2Record {
  int generateRenderElements = 1;
};

class DefaultTeskSurfaceProperties2 : public PluginInterface {
public:
  explicit DefaultTeskSurfaceProperties2(PluginBase* owner = nullptr) : owner(owner) {}
  PluginInterfaceId getId() override { return EXT_DEFAULT_SURFACE_PROPERTIES_2; }
  PluginBase* getPlugin() override { return owner; }
  const char* getName() override { return nullptr; }
  SurfaceProperties2Record properties;

private:
  PluginBase* owner;
};

// The base of a plug-in object that holds surface properties.
class TeskSurfaceProperties : public PluginBase {};

// The surface properties a hit's shade data answers, or null (also for no shade data).
inline DefaultTeskSurfaceProperties* surfacePropertiesOf(PluginBase* shadeData) {
  return shadeData ? static_cast<DefaultTeskSurfaceProperties*>(shadeData->getInterface(EXT_DEFAULT_SURFACE_PROPERTIES))
                   : nullptr;
}

// The surface properties of the hit being shaded: the context's object (a
// wrapper's), else the hit's shade data's; null for none. (A template, so
// that the shade data's class is complete where it is called.)
template <class Context>
DefaultTeskSurfaceProperties* surfacePropertiesAt(const Context& rc) {
  if (DefaultTeskSurfaceProperties* p = surfacePropertiesOf(rc.surfaceProperties)) return p;
  return surfacePropertiesOf(rc.rayresult.shadeData);
}

}  // namespace TUtils
