/*
 * Answers a hit's questions by forwarding them to the owning instance, reading its fields at each
 * call. Shading goes to the node's material when there is one and otherwise to the BSDF path of
 * the base class, which comes back through getInterface for the provider. The owner pointer is not
 * checked, so it must be valid throughout.
 */
#include "framework/BaseShadeData.h"

#include "framework/BaseInstance.h"
#include "framework/base/TeskPlugin.h"

namespace TUtils {

PluginInterface* BaseShadeData::getInterface(PluginInterfaceId id) {
  // The node's own provider answers for BSDFs, not this object's forwarding part.
  if (id == EXT_BSDF) return owner->bsdf;
  // The casts select the matching base part, since each base of this object may lie at a different
  // address.
  if (id == EXT_LIGHT_LIST) return static_cast<LightListInterface*>(this);
  if (id == EXT_DEFAULT_SHADE_DATA) return static_cast<DefaultTeskShadeData*>(this);
  return TeskShadeData::getInterface(id);
}

void BaseShadeData::shade(TeskContext& context) {
  if (owner->material)
    owner->material->shade(context, *this);
  else
    BSDFShadeable::shade(context);
}

bool BaseShadeData::opaqueToShadows(TeskContext& context) {
  return !owner->material && BSDFShadeable::opaqueToShadows(context);
}

// The name is reached through the plug-in's EXT_TESK_PLUGIN interface; a gap at any step gives
// null.
const char* BaseShadeData::getSourcePluginName() {
  if (!owner->plugin) return nullptr;
  auto* tesk = static_cast<TeskPluginInterface*>(owner->plugin->getInterface(EXT_TESK_PLUGIN));
  if (!tesk) return nullptr;
  auto* object = dynamic_cast<Plugin*>(tesk->getPlugin());
  return object ? object->getPluginName() : nullptr;
}

BSDFSampler* BaseShadeData::newBSDF(TeskContext& context, int flags, void* b) {
  return owner->bsdf ? owner->bsdf->newBSDF(context, flags, b) : nullptr;
}

// A sampler goes back to the provider the owner holds now, so that provider must not change
// between newBSDF and this call.
void BaseShadeData::deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) {
  if (owner->bsdf) owner->bsdf->deleteBSDF(context, bsdf, b);
}

Table<LightInterface*>* BaseShadeData::getLightList() {
  return owner->lightList ? owner->lightList->getLightList() : nullptr;
}

int BaseShadeData::getInstanceID() { return owner->instanceID; }

int BaseShadeData::queryMaterial(TeskContext& context, void* a, void* b) {
  return owner->material ? owner->material->queryMaterial(context, a, b) : 0;
}

int BaseShadeData::getPrimaryVisibility() { return owner->primaryVisibility; }
int BaseShadeData::getObjectID() { return owner->objectID; }

const char* BaseShadeData::getUserAttribute(const char* name) {
  return name ? owner->userAttributes.find(name) : nullptr;
}

}  // namespace TUtils
