/*
 * Builds a three-layer material, specular over diffuse over subsurface, and manages the irradiance
 * map under it. Render start settles the file mode before the map is registered, and frame start
 * checks the scene's values and updates the scattering record. Interactive renders also load a
 * saved map there and hand it back at frame end. At each shading point the textures become layer
 * colours, and the same target colour and mean free path are available to the medium through
 * sssVolumeColors.
 */
#include "shading/materials/brdfsss2/BRDFSSS2Complex.h"

#include "framework/RenderChannelIds.h"
#include "framework/TeskShadeData.h"
#include "framework/base/Subdivisions.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskSequenceRecords.h"
#include "platform/core/TeskSurfaceProperties.h"
#include "shading/brdflib/GlossyShading.h"
#include "shading/materials/brdfsss2/SSS2ParamTexts.h"
#include "shading/materials/framework/LayeredPlugin.h"

#include <filesystem>
#include <system_error>

namespace TUtils {

namespace {

const Color white(1, 1, 1), black(0, 0, 0), grey(0.5f, 0.5f, 0.5f);
// The sampler identifier of the specular layer's reflections.
constexpr int specularStreamId = 0x764397AB;

Color clamp01(const Color& c) { return Color::clamp(c, 0, 1); }

}  // namespace

// The defaults are written out: the library's descriptors register them
// while this file's constants may not be made yet.
void BRDFSSS2Complex::declareParams(ParamBlock<BRDFSSS2Complex> p) {
  using M = BRDFSSS2Complex;
  // Parameters bound through r go straight into map.params; those bound through p stay in the
  // plug-in.
  ParamBlock<SSS2Params> r = p.record(&M::map).record(&SSSLightMap::params);
  declareLeadParams(p);
  p.Texture("overall_color", AColor(1, 1, 1, 1)).bind(&M::overall_color);
  p.Texture("diffuse_color", AColor(0.5f, 0.5f, 0.5f, 1)).bind(&M::diffuse_color);
  p.TextureFloat("diffuse_amount", 0.0f).bind(&M::diffuse_amount);
  p.Texture("sub_surface_color", AColor(0.5f, 0.5f, 0.5f, 1)).bind(&M::sub_surface_color);
  p.Texture("scatter_radius", AColor(sssDefaultScatterRadius, 1), sssRadiusText).bind(&M::scatter_radius);
  p.TextureFloat("scatter_radius_mult", 2.0f, sssRadiusMultText).bind(&M::scatter_radius_mult);
  r.Float("phase_function", 0.0f).bind(&SSS2Params::phase_function);
  p.Texture("specular_color", AColor(1, 1, 1, 1)).bind(&M::specular_color);
  p.TextureFloat("specular_amount", 1.0f).bind(&M::specular_amount);
  p.TextureFloat("specular_glossiness", 0.6f).bind(&M::specular_glossiness);
  p.Int("specular_subdivs", 8).bind(&M::specular_subdivs);
  p.Float("cutoff_threshold", 0.01f).bind(&M::cutoff_threshold);
  p.Bool("trace_reflections", false).bind(&M::trace_reflections);
  p.Int("reflection_depth", 5).bind(&M::reflection_depth);
  p.Int("single_scatter", 1).bind(&M::single_scatter);
  r.Int("subdivs", 8, "Single scatter subdivisions").bind(&SSS2Params::single_scatter_subdivs);
  r.Int("refraction_depth", 5).bind(&SSS2Params::refraction_depth);
  r.Bool("front_scatter", true).bind(&SSS2Params::front_lighting);
  r.Bool("back_scatter", true).bind(&SSS2Params::back_lighting);
  r.Bool("scatter_gi", false).bind(&SSS2Params::scatter_gi);
  r.Float("prepass_blur", 1.2f).bind(&SSS2Params::prepass_blur);
  p.Int("prepass_id", 0, sssPrepassIdText).bind(&M::prepass_id);
  p.Plugin("channels", EXT_RENDER_CHANNEL, layeredChannelsText).list().bind(&M::channels);
  p.Bool("linear_workflow", false, sssLinearText).bind(&M::linear_workflow);
  p.Int("prepass_mode", 0,
        "Prepass mode: 0 - calculate new irradiance map for each frame (meaningless in RT); 1 - calculate and save "
        "map for each frame (meaningless in RT); 2 - load saved irradiance map for each frame")
      .bind(&M::prepass_mode);
  p.String("prepass_fileName", "", "File path template for saved irradiance map files, frame number is appended.")
      .bind(&M::prepass_fileName);
}

// Leaves the map in one of two states: mode 0 with no_file set, or mode 1 or 2 with a name that is
// neither empty nor a folder. Only the map's copy of the mode is corrected; the prepass_mode
// member keeps the scene's value.
void BRDFSSS2Complex::fileSettings() {
  map.prepass_mode = prepass_mode;
  map.no_file = 0;
  map.file_name = prepass_fileName;
  if (prepass_mode < prepassSingleFrame || prepass_mode > prepassFromFile) {
    check.warn("prepass_mode", "is not 0, 1 or 2; 0 is used");
    map.prepass_mode = prepassSingleFrame;
  }
  if (map.prepass_mode == prepassSingleFrame) {
    map.no_file = 1;
    return;
  }
  const char* name = prepass_fileName.ptr();
  std::error_code ec;
  const bool empty = !name || !*name;
  // The error_code overload does not throw. A path that does not exist yet gives false and so is
  // accepted, as the saving mode needs.
  if (empty || std::filesystem::is_directory(name, ec)) {
    check.warn("prepass_fileName", empty ? "is empty; no irradiance map file is used"
                                         : "names a folder; no irradiance map file is used");
    map.no_file = 1;
    map.prepass_mode = prepassSingleFrame;
  }
}

// The order matters: parameters are cached first, the check is started before fileSettings can
// warn, and the file settings are final before registerMap sets the map up.
void BRDFSSS2Complex::renderBegin(TeskRenderer* renderer) {
  SSS2PluginBase::renderBegin(renderer);
  cacheForRender(renderer);
  check.start(*this, renderer);  // the file settings' messages
  map.prepass_rate = prepass_rate;
  map.interpolation_accuracy = interpolation_accuracy;
  fileSettings();
  map.map_index = -1;
  registerMap(renderer);
  fillChannelList(*this, "channels", channelIds);
  // Cleared first, so a render without a renderer or without the RT record counts as not
  // interactive.
  rt_flag = 0;
  if (renderer)
    if (auto* rt = static_cast<RTModeRecord*>(renderer->getFrameData().getInterface(EXT_FDATA_RT_MODE)))
      rt_flag = rt->isRTMode() ? 1 : 0;
}

void BRDFSSS2Complex::renderEnd(TeskRenderer* renderer) {
  channels.setCount(0);
  channelIds.setCount(0);
  SSS2PluginBase::renderEnd(renderer);
}

void BRDFSSS2Complex::frameBegin(TeskRenderer* renderer) {
  SSS2PluginBase::frameBegin(renderer);
  frameStart(renderer);
  check.texture("overall_color", overall_color);
  check.texture("diffuse_color", diffuse_color);
  check.texture("diffuse_amount", diffuse_amount);
  check.texture("sub_surface_color", sub_surface_color);
  check.texture("scatter_radius", scatter_radius);
  check.texture("scatter_radius_mult", scatter_radius_mult);
  check.texture("specular_color", specular_color);
  check.texture("specular_amount", specular_amount);
  check.texture("specular_glossiness", specular_glossiness);
  check.number("cutoff_threshold", cutoff_threshold, 0.01f);
  // The record gets 2 for a scene value of 3, while the member keeps 3, which is how initBSDF
  // knows to hand over the medium. It must be set before frameSetup, which updates the record.
  map.params.single_scatter = recordSingleScatter(single_scatter);
  frameSetup(renderer);
  if (!rt_flag) return;
  // An interactive render has no pre-pass: the saved map of mode 2, if any.
  map.params.single_scatter = singleScatterNone;
  // With a shared prepass_id the mode and the saved map are those of the sharing owner, not of
  // this plug-in. A map already held is not loaded twice.
  SSSLightMap& owner = mapInUse();
  if (owner.prepass_mode == prepassFromFile && !loaded_map) loaded_map = owner.newIrradianceMap();
}

void BRDFSSS2Complex::frameEnd(TeskRenderer* renderer) {
  if (rt_flag && loaded_map) {
    // Given back through the same mapInUse() that made it, and cleared so that the next frame
    // loads its own.
    mapInUse().deleteIrradianceMap(loaded_map);
    loaded_map = nullptr;
  }
  SSS2PluginBase::frameEnd(renderer);
}

// The overall colour scales the target reflectance but not the mean free path. With no gamma
// applied, an overall 0.5 and a subsurface 0.5 give a target of 0.25; without radius textures the
// path is 0.5 * 2 = 1.
void BRDFSSS2Complex::scatterColors(TeskContext& rc, Color& overall, Color& target, Color& meanFreePath) const {
  overall = linear(colorAt(rc, overall_color, white));
  target = overall * linear(colorAt(rc, sub_surface_color, white));
  meanFreePath = linear(colorAt(rc, scatter_radius, grey)) * floatAt(rc, scatter_radius_mult, 2.0f);
}

void BRDFSSS2Complex::sssVolumeColors(const TeskContext& rc, Color& target, Color& meanFreePath) const {
  Color overall;
  // The texture calls take a non-const context, hence the cast.
  scatterColors(const_cast<TeskContext&>(rc), overall, target, meanFreePath);
}

void BRDFSSS2Complex::initBSDF(TeskContext& rc, PoolElement<FastSSS2ComplexBSDF>& b, int flags) {
  const int irradianceSwitch = (flags & 1) ? 0 : 1;
  const bool back = rc.rayresult.backFace != 0;
  Color overall, target, meanFreePath;
  scatterColors(rc, overall, target, meanFreePath);

  // The subsurface layer; only the refractive mode hands it the medium.
  b.sss.init(rc, &map, target, meanFreePath, unit, prepass_rate,
             single_scatter == singleScatterRefractive ? &volume : nullptr);

  // The diffuse layer.
  const Color diffuse = linear(colorAt(rc, diffuse_color, grey));
  const float amount = floatAt(rc, diffuse_amount, 0.0f);
  // Transparency and colour share the amount: 0.3 gives t = 0.7 and 0.3 of the diffuse colour. The
  // clamp keeps an amount of 1.5 at t = 0, fully opaque, and an amount of 0 leaves a black layer
  // that lets everything through.
  const Color t = clamp01(Color(1 - amount, 1 - amount, 1 - amount));
  MyDiffuseBRDF& d = b.diffuse;
  d.diffuseColor = clamp01(diffuse * overall * (white - t));
  d.transparency = t;
  d.initHit(rc);  // the shading normal, reversed for flipped normals; the back side
  d.powerHeuristic = rc.getOptions().lightMIS;
  d.sideSelect = 0;
  d.setRoughness(0);
  d.useIrradianceMapSwitch = irradianceSwitch;

  // The specular layer: the Fresnel factor at the geometric normal.
  PhongBSDF& s = b.phong;
  Vector gn = rc.rayresult.gnormal, n = rc.rayresult.normal;
  // Both normals are reversed together so that they stay on the same side for the Fresnel factor
  // and the mirror direction.
  if (rc.flipNormal()) n = -n, gn = -gn;
  const float f = sssFresnel(rc.rayDir, gn, map.params.ior);
  const float specAmount = floatAt(rc, specular_amount, 1.0f);
  // What is not transmitted is reflected: f = 0.04 with amount 1 gives st = 0.96, and the specular
  // colour is scaled by 0.04.
  const Color st = clamp01(Color(1, 1, 1) * (1 - f * specAmount));
  Color sc = clamp01(linear(colorAt(rc, specular_color, white)) * (white - st));
  if (rc.rayFlags & rayFlagCaustics)
    if (DefaultTeskSurfaceProperties* sp = surfacePropertiesAt(rc)) sc = sc * sp->properties.generateCaustics;
  s.filterColor = sc;
  // Without traced reflections the layers below are not dimmed by the Fresnel factor.
  s.transmissionColor = trace_reflections ? st : white;
  s.exitColor = black;
  s.backSide = back;
  s.sideSelect = 0;
  s.traceMode = trace_reflections ? 1 : 2;
  s.streamId = specularStreamId;
  s.lightThreshold = 0;
  s.giFlagsMode = 0;
  s.cutoff = cutoff_threshold;
  s.subdivs = squaredSubdivs(specular_subdivs);
  // A depth of -1, or a frame that limits depth, takes the frame's maximum instead of the
  // material's.
  s.maxDepth = (reflection_depth == -1 || frame.limitDepth) ? frame.maxDepth : reflection_depth;
  // With a maximum of 5, a ray at depth 4 still gets the layer and one at depth 5 does not.
  s.noReflection = rc.rayDepth >= s.maxDepth || !frame.reflectionRefraction ||
                   ((rc.rayFlags & rayFlagGI) && !frame.reflectCaustics);
  s.distanceLimit = 0;
  s.lastChild = nullptr;
  s.glossyMap = nullptr;
  // The lobe's exponents, normals and direction are filled only when the layer is used; otherwise
  // slot 0 below receives null and they go unread.
  if (!s.noReflection) {
    const float g = floatAt(rc, specular_glossiness, 0.6f);
    s.hilightExponent = PhongBSDF::glossinessToExponent(g);
    s.samplingExponent = s.hilightExponent;
    s.normal = n;
    s.gnormal = gn;
    s.reflectDir = glossyMirrorDirection(rc.rayDir, n, gn);
  }

  // The stack: specular over diffuse over the subsurface layer.
  b.setRenderChannels(&channelIds);
  b.setNumBSDFs(rc, 3, 0);
  b.setTransparency(black);
  // Slots run from top to bottom. An unused specular layer leaves slot 0 null, so the diffuse and
  // subsurface layers keep their places.
  b.setBSDF(0, s.noReflection ? nullptr : static_cast<BSDFSampler*>(&s), black, 0);
  b.setBSDF(1, &b.diffuse, black, 0);
  b.setBSDF(2, &b.sss, black, 0);
}

}  // namespace TUtils
