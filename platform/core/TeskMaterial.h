// The core's material and BSDF-provider roles as geometry reaches them from a
// hit's shade data. The arguments are the core's; geometry passes them on.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskShading.h"

namespace TUtils {

class TeskContext;
class Shadeable;

class MaterialInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_MATERIAL; }
  const char* getName() override { return "EXT_MATERIAL"; }
  // Shades the hit that `shadeData` describes.
  virtual void shade(TeskContext& context, Shadeable& shadeData) = 0;
  // The core's own query; materials answer 0.
  virtual int queryMaterial(TeskContext& context, void* a, void* b) { return 0; }
};

// Bits of the flags word newBSDF receives.
constexpr int bsdfFlagOneSided = 0x1;  // the BSDF shades one side only (the hit's own)

class BSDFInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_BSDF; }
  const char* getName() override { return "EXT_BSDF"; }
  // A BSDF filled for the context's hit (from the calling thread's pool), or
  // null. `flags` are bsdfFlag... bits; b is the plug-in's own argument.
  virtual BSDFSampler* newBSDF(TeskContext& context, int flags, void* b) = 0;
  // Gives back what newBSDF answered (null: nothing).
  virtual void deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) = 0;
  // Whether every BSDF this provider gives during the frame lets nothing
  // through (transparency 0), so that a shadow ray reaching one of its
  // surfaces ends there without the surface being shaded.
  virtual bool opaqueToShadows() { return false; }
};

// The core's shading of the context's hit through a BSDF provider (null:
// the context's default material, getDefaultBSDF): a BSDF for the hit, whose
// volume becomes the surface's and whose traceBSDFForward fills the
// context's mtlresult, then given back. Without a provider, or when it gives
// no BSDF, the context is left as it is. Materials that shade through their
// own BSDFs call it too, so every surface gets the same shading.
TESK_CORE_API void shadeThroughBSDF(TeskContext& context, BSDFInterface* provider);
// Whether shadeThroughBSDF(context, provider) for a shadow ray certainly
// answers opaque black: the provider (or the default material) is opaque to
// shadows, or there is none and the hit stays as shading found it.
TESK_CORE_API bool providerOpaqueToShadows(TeskContext& context, BSDFInterface* provider);

}  // namespace TUtils
