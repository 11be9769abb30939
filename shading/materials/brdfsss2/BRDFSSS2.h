// BRDFSSS2: the pure subsurface BRDF plug-in. Each shading point gets one
// pooled FastSSS2BSDF of the target reflectance `diffuse_reflectance` and
// the mean free path `scatter_radius` (centimetres) times
// `scatter_radius_mult`, over the material's pre-pass map, which it
// computes anew each frame (or shares by `prepass_id`).
//
// Ownership: the map, the registry and the pools are members (SSS2PluginBase,
// SimpleBSDF). Threads: newBSDF/deleteBSDF/initBSDF on every render thread
// with its own pool; the rest while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "shading/materials/brdfsss2/SSS2PluginBase.h"
#include "shading/sss/FastSSS2BSDF.h"

namespace TUtils {

class BRDFSSS2 : public SSS2PluginBase<FastSSS2BSDF> {
public:
  explicit BRDFSSS2(TeskPluginDesc* desc) : SSS2PluginBase(desc, "BRDFSSS2") {}

  static void declareParams(ParamBlock<BRDFSSS2> p);

  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void initBSDF(TeskContext& rc, PoolElement<FastSSS2BSDF>& bsdf, int flags) override;

  TextureInterface* diffuse_reflectance = nullptr;
  TextureInterface* scatter_radius = nullptr;
  TextureFloatInterface* scatter_radius_mult = nullptr;
  Color fallbackReflectance{0.81f, 0.81f, 0.69f};
  Color fallbackRadius{0.92f, 0.52f, 0.175f};
  int single_scatter = 1;  // as the scene gives it; the record holds 3 as 2
};

}  // namespace TUtils
