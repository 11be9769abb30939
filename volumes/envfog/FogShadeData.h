// FogShadeData: the shade data of a fog point, through which the core's light
// evaluation learns which lights light the fog there (EXT_LIGHT_LIST; a null
// table: the core's choice, every light). The fog keeps one over its own
// light table; a shading call makes one on its stack for a table of the hit
// object or a gizmo, or for the combination of that table with the fog's.
//
// Ownership: owns its table only when ownsList is set (a combination).
// Threads: read-only while shading; a stack one belongs to its call.
#pragma once
#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskLights.h"

namespace TeskEnvFog {

using namespace TUtils;

// The fog's light_mode values.
enum FogLightMode : int {
  fogLightsNone = 0,       // the fog is lit by no light
  fogLightsPerObject = 1,  // by the lights of the gizmo, or of the object the ray hit
  fogLightsOwn = 2,        // by the fog's own "lights"
  fogLightsIntersect = 3,  // by the fog's lights that the gizmo (object) also has
  fogLightsAdd = 4,        // by the gizmo's (object's) lights and the fog's
};

class FogShadeData final : public TeskShadeData, public DefaultTeskShadeData, public LightListInterface {
public:
  FogShadeData() = default;
  explicit FogShadeData(Table<LightInterface*>* lights, bool owns = false) : ownsList(owns), lights(lights) {}
  ~FogShadeData() override;
  FogShadeData(const FogShadeData&) = delete;
  FogShadeData& operator=(const FogShadeData&) = delete;

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }
  int getInstanceID() override { return 0; }
  int queryMaterial(TeskContext&, void*, void*) override { return 0; }
  Table<LightInterface*>* getLightList() override { return lights; }

  bool ownsList = false;
  Table<LightInterface*>* lights = nullptr;
};

// A new table (growth step 100) combining an object's lights with the
// fog's: fogLightsIntersect keeps, in the fog's order, the fog lights the
// object has; fogLightsAdd takes the object's lights, then the fog's it
// lacks; other modes give an empty table.
Table<LightInterface*>* combineLights(int lightMode, const Table<LightInterface*>& object,
                                      const Table<LightInterface*>& fog);

}  // namespace TeskEnvFog
