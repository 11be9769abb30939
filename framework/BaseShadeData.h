// The shade data of a hit on a render instance: answers the per-object
// questions (material, BSDF provider, lights, identifiers, user attributes)
// from its owning BaseInstance. Built on the caller's stack or embedded in a
// primitive; it owns nothing. Read-only, so render threads share it freely.
//
// Its parts answer getPlugin with null (releasing them does nothing). Roles
// are looked up as the whole object also through the TeskShadeData base;
// extra interfaces are attached to that base's list.
#pragma once
#include "framework/BSDFShadeable.h"
#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskLights.h"

namespace TUtils {

class BaseInstance;

class BaseShadeData : public BSDFShadeable,
                      public TeskShadeData,
                      public DefaultTeskShadeData,
                      public LightListInterface {
public:
  explicit BaseShadeData(BaseInstance* owner) : owner(owner) {}

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }

  void shade(TeskContext& context) override;
  // A node's material is asked nothing: only its BSDFs (or the default
  // material) tell.
  bool opaqueToShadows(TeskContext& context) override;
  const char* getSourcePluginName() override;
  Shadeable* getShadeable() override { return this; }

  BSDFSampler* newBSDF(TeskContext& context, int flags, void* b) override;
  void deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) override;

  Table<LightInterface*>* getLightList() override;

  int getInstanceID() override;
  int queryMaterial(TeskContext& context, void* a, void* b) override;
  int getPrimaryVisibility() override;
  int getObjectID() override;
  const char* getUserAttribute(const char* name) override;

  BaseInstance* owner;
};

}  // namespace TUtils
