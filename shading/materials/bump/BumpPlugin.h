// What the bump plug-ins of this folder share: BRDFBump (tesk_BRDFBump)
// wraps a BRDF plug-in, MtlBump (tesk_MtlBump) a material; both perturb the
// base's shading normal by the settings in BumpParams and lend the core
// BumpBRDFSampler wrappers (shading/materials/framework/BumpBRDFSampler.h).
// BumpPlugin<Base> holds the settings, the deprecated `bump_tex`, the frame's
// check of the scene's values and the per-thread wrapper pools; the concrete
// plug-in looks its base up at frame start.
//
// Ownership: the pools exist from frameBegin to frameEnd (and are freed in
// the destructor); a BSDF still on loan is invalid afterwards.
// Threads: newBSDF, deleteBSDF (and MtlBump's shade) run on every render
// thread at once on the calling thread's pool; frameBegin and frameEnd run
// while nothing shades.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskMaterial.h"
#include "shading/materials/framework/BumpBRDFSampler.h"
#include "shading/materials/framework/SceneValueCheck.h"

namespace TUtils {

// The descriptions both parameter lists share.
namespace bumpText {
inline constexpr const char* texture = "Bump texture";
inline constexpr const char* amount = "Bump amount";
inline constexpr const char* amountTexture = "Bump amount texture";
inline constexpr const char* shadows = "true to offset the surface shading point, in addition to the normal";
inline constexpr const char* mapType =
    "The type of the map (0 - from regular texture output, 1 - normal map in tangent space, 2 - normal map in object "
    "space, 3 - normal map in camera space, 4 - normal map in world space, 5 - from texture bump output, 6 - explicit "
    "normal)";
inline constexpr const char* normalUVWGen = "The uvw generator for the normal map texture when map_type is 1.";
inline constexpr const char* maya = "When this is true the BRDFBump will try to match the Maya bump/normal mapping";
inline constexpr const char* forShadows =
    "true to compute bump mapping for shadow rays in case the material is transparent; false to skip the bump map "
    "for shadow rays (faster rendering)";
inline constexpr const char* deltaScale =
    "Scale for sampling the bitmap when map_type is 0. Normally this is tied to the ray differentials, but can be "
    "changed if necessary.";
}  // namespace bumpText

template <class Base>
class BumpPlugin : public Base {
public:
  BumpPlugin(TeskPluginDesc* desc, const char* typeName) : Base(desc), check(typeName) {}
  ~BumpPlugin() override { provider.endFrame(); }

  // Runs the core's frameBegin, checks the scene's values, lets `bump_tex`
  // replace both bump textures and builds the pools; the concrete plug-in
  // sets params.base.
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override {
    provider.endFrame();
    Base::frameEnd(renderer);
  }

  BSDFSampler* newBSDF(TeskContext& rc, int flags, void*) override { return provider.newBSDF(rc, flags); }
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override { provider.deleteBSDF(rc, bsdf); }

  BumpParams params;
  PluginBase* bumpTex = nullptr;  // "bump_tex", deprecated
  BumpProvider provider{params};

protected:
  SceneValueCheck check;
};

}  // namespace TUtils
