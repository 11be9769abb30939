/*
 * Answers the core's interface lookups for a fog point and builds combined light tables.
 * combineLights allocates a new table that the caller must free, for instance through a
 * FogShadeData made with owns set.
 */
#include "volumes/envfog/FogShadeData.h"

namespace TeskEnvFog {

namespace {

constexpr int lightTableStep = 100;

bool holds(const Table<LightInterface*>& table, LightInterface* light) {
  for (int i = 0; i < table.count(); i++)
    if (table[i] == light) return true;
  return false;
}

}  // namespace

FogShadeData::~FogShadeData() {
  if (ownsList) delete lights;
}

PluginInterface* FogShadeData::getInterface(PluginInterfaceId id) {
  // Each base has its own address within the object, so the cast must name the one asked for.
  if (id == EXT_DEFAULT_SHADE_DATA) return static_cast<DefaultTeskShadeData*>(this);
  if (id == EXT_LIGHT_LIST) return static_cast<LightListInterface*>(this);
  return TeskShadeData::getInterface(id);
}

Table<LightInterface*>* combineLights(int lightMode, const Table<LightInterface*>& object,
                                      const Table<LightInterface*>& fog) {
  auto* out = new Table<LightInterface*>(lightTableStep);
  if (lightMode == fogLightsIntersect) {
    for (int i = 0; i < fog.count(); i++)
      if (holds(object, fog[i])) out->append(fog[i]);
  } else if (lightMode == fogLightsAdd) {
    for (int i = 0; i < object.count(); i++) out->append(object[i]);
    // Object lights A, B and fog lights B, C give A, B, C.
    for (int i = 0; i < fog.count(); i++)
      if (!holds(object, fog[i])) out->append(fog[i]);
  }
  return out;
}

}  // namespace TeskEnvFog
