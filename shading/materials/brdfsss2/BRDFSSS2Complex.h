// BRDFSSS2Complex: the layered subsurface BRDF plug-in. Each shading point
// gets one pooled FastSSS2ComplexBSDF: a Phong specular layer with the
// dielectric Fresnel factor of `ior` on top, a diffuse layer under it and
// the subsurface layer (FastSSS2BSDF) at the bottom, the result written to
// the `channels` list's render channels. The pre-pass map is computed each
// frame, saved to a file per frame (prepass_mode 1) or loaded from one (2).
// With `single_scatter` 3 the plug-in's medium (FastSSS2Volume) goes to the
// subsurface layer, so the core shades the object's inside through it.
//
// Ownership: the map, the registry, the channel list and its id table, the
// medium and the pools are members. Threads: newBSDF/deleteBSDF/initBSDF on
// every render thread with its own pool; the rest while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/Table.h"
#include "platform/core/TeskPluginList.h"
#include "shading/materials/brdfsss2/SSS2PluginBase.h"
#include "shading/materials/framework/LayeredPlugin.h"
#include "shading/sss/FastSSS2ComplexBSDF.h"
#include "shading/sss/FastSSS2Volume.h"

namespace TUtils {

class GlossyInterpolationMap;

class BRDFSSS2Complex : public SSS2PluginBase<FastSSS2ComplexBSDF> {
public:
  explicit BRDFSSS2Complex(TeskPluginDesc* desc) : SSS2PluginBase(desc, "BRDFSSS2Complex"), volume(&map, this) {}

  static void declareParams(ParamBlock<BRDFSSS2Complex> p);

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  // Bit 0 of `flags` turns the layers' irradiance-map use off.
  void initBSDF(TeskContext& rc, PoolElement<FastSSS2ComplexBSDF>& bsdf, int flags) override;

  // The medium's coefficients at a point (FastSSS2Volume): the target
  // reflectance and the mean free path of the point's set-up.
  void sssVolumeColors(const TeskContext& rc, Color& target, Color& meanFreePath) const;
  float sssUnitFactor() const { return unit; }

  TextureInterface* overall_color = nullptr;
  TextureInterface* diffuse_color = nullptr;
  TextureInterface* sub_surface_color = nullptr;
  TextureInterface* scatter_radius = nullptr;
  TextureFloatInterface* diffuse_amount = nullptr;
  TextureFloatInterface* scatter_radius_mult = nullptr;
  GlossyInterpolationMap* loaded_map = nullptr;  // the map loaded at frameBegin of an RT render
  TextureInterface* specular_color = nullptr;
  TextureFloatInterface* specular_amount = nullptr;
  TextureFloatInterface* specular_glossiness = nullptr;
  int specular_subdivs = 8;
  float cutoff_threshold = 0.01f;
  int trace_reflections = 0;
  int reflection_depth = 5;
  int single_scatter = 1;
  int prepass_mode = prepassSingleFrame;
  int rt_flag = 0;
  CharString prepass_fileName;
  TeskPluginList channels;
  Table<int> channelIds{channelIdTableStep};
  FastSSS2Volume<BRDFSSS2Complex> volume;

private:
  // The target reflectance and mean free path at the point (steps 1 and 2
  // of the set-up): textures, fallbacks and the linear workflow applied.
  void scatterColors(TeskContext& rc, Color& overall, Color& target, Color& meanFreePath) const;
  // The map owner in use: the shared one, else this plug-in's.
  SSSLightMap& mapInUse() { return map.shared_map ? *map.shared_map : map; }
  // The file settings of the record; a name that cannot be written in the
  // saving mode is refused with one message and no file is written.
  void fileSettings();
};

}  // namespace TUtils
