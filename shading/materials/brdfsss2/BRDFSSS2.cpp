/*
 * Feeds a subsurface-only material from the scene. The parameters land partly in the plug-in and
 * partly in the scattering record inside its map. Render start registers or shares that map, each
 * frame start refreshes the record, and each shading point then turns its textures into one pooled
 * BSDF that reads the same map.
 */
#include "shading/materials/brdfsss2/BRDFSSS2.h"

#include "shading/materials/brdfsss2/SSS2ParamTexts.h"

namespace TUtils {

void BRDFSSS2::declareParams(ParamBlock<BRDFSSS2> p) {
  using M = BRDFSSS2;
  ParamBlock<SSS2Params> r = p.record(&M::map).record(&SSSLightMap::params);
  declareLeadParams(p);
  p.Texture("diffuse_reflectance", AColor(0.81f, 0.81f, 0.69f, 1)).bind(&M::diffuse_reflectance);
  p.Texture("scatter_radius", AColor(sssDefaultScatterRadius, 1), sssRadiusText).bind(&M::scatter_radius);
  p.TextureFloat("scatter_radius_mult", 2.0f, sssRadiusMultText).bind(&M::scatter_radius_mult);
  r.Int("subdivs", 8).bind(&SSS2Params::single_scatter_subdivs);
  r.Float("phase_function", 0.0f).bind(&SSS2Params::phase_function);
  p.Int("single_scatter", 1).bind(&M::single_scatter);
  r.Bool("front_scatter", true).bind(&SSS2Params::front_lighting);
  r.Bool("back_scatter", true).bind(&SSS2Params::back_lighting);
  r.Bool("scatter_gi", false).bind(&SSS2Params::scatter_gi);
  r.Float("prepass_lod_threshold", 4.0f).bind(&SSS2Params::prepass_LOD_threshold);
  r.Float("prepass_blur", 1.2f).bind(&SSS2Params::prepass_blur);
  p.Int("prepass_id", 0, sssPrepassIdText).bind(&M::prepass_id);
  p.Bool("linear_workflow", false, sssLinearText).bind(&M::linear_workflow);
}

void BRDFSSS2::renderBegin(TeskRenderer* renderer) {
  SSS2PluginBase::renderBegin(renderer);
  // Runs before registerMap, which already needs the scene's prepass_id, rate and accuracy.
  cacheForRender(renderer);
  // This plug-in computes its map anew each frame: no file.
  map.prepass_mode = prepassSingleFrame;
  map.no_file = 1;
  registerMap(renderer);
}

void BRDFSSS2::frameBegin(TeskRenderer* renderer) {
  SSS2PluginBase::frameBegin(renderer);
  frameStart(renderer);
  check.texture("diffuse_reflectance", diffuse_reflectance);
  check.texture("scatter_radius", scatter_radius);
  check.texture("scatter_radius_mult", scatter_radius_mult);
  // Without a medium of its own this plug-in's refractive mode samples the
  // inside itself, as the raytraced mode does.
  map.params.single_scatter = recordSingleScatter(single_scatter);
  // Copied again because registerMap took the values cached for time 0.
  map.prepass_rate = prepass_rate;
  map.interpolation_accuracy = interpolation_accuracy;
  // Comes last, since it updates the record from the single-scatter mode set above.
  frameSetup(renderer);
}

void BRDFSSS2::initBSDF(TeskContext& rc, PoolElement<FastSSS2BSDF>& b, int) {
  const Color rd = linear(colorAt(rc, diffuse_reflectance, fallbackReflectance));
  const Color radius = linear(colorAt(rc, scatter_radius, fallbackRadius));
  // The multiplier is applied after linear(), so the gamma never touches it: a linear radius of
  // 0.92 times 2 gives 1.84 centimetres.
  const float mult = floatAt(rc, scatter_radius_mult, 1.0f);
  b.init(rc, &map, rd, radius * mult, unit, prepass_rate, nullptr);
}

}  // namespace TUtils
