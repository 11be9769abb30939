/*
 * Connects the sun plugin's parameters to the shared sun operations. renderBegin gathers the
 * channel ids; frameBegin then copies the parameters into a record and sets up the model from it.
 * Light evaluation, photons, densities and samplers are passed on to SunLightOps with that model,
 * so they need a frameBegin first. Until then, or while the light is disabled, it gives no light,
 * photons or samplers. The record points into this object, so it must not outlive the light.
 */
#include "lights/sunsky/SunLight.h"
#include "framework/base/Subdivisions.h"

#include "framework/base/MathConstants.h"
#include "lights/sunsky/SunSkyParamBlock.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceRecords.h"
#include "platform/core/TeskShading.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace TUtils {

void SunLight::declareParams(ParamBlock<SunLight> p) {
  declareSunSkyParams(p);
  p.Bool("shadows", true, "true if the light casts shadows and false otherwise").bind(&SunLight::shadows);
  p.Bool("atmos_shadows", true, "true if the light casts shadows from atmosperics and false otherwise")
      .bind(&SunLight::atmosShadows);
  p.Float("shadowBias", 0.0f,
          "Shadow offset from the surface. Helps to prevent polygonal shadow artifacts on low-poly surfaces.")
      .bind(&SunLight::shadowBias);
  p.Int("shadow_subdivs", 8).bind(&SunLight::shadowSubdivs);
  p.Color("shadow_color", Color(0, 0, 0), "The shadow color. Anything but black is not physically accurate.")
      .bind(&SunLight::shadowColor);
  p.Texture("shadow_color_tex", "A color texture that if present will override the shadowColor parameter")
      .bind(&SunLight::shadowColorTexParam);
  p.Float("photon_radius", 50.0f).bind(&SunLight::photonRadius);
  p.Int("photonSubdivs", 500).bind(&SunLight::photonSubdivs);
  p.Int("causticSubdivs", 1000).bind(&SunLight::causticSubdivs);
  p.Float("diffuseMult", 1.0f).bind(&SunLight::diffuseMult);
  p.Float("causticMult", 1.0f).bind(&SunLight::causticMult);
  p.Bool("enabled", true,
         "true if the light is casting light (turned on) and false otherwise; it only makes sense to use this "
         "parameter if it is animated, or if another object depends on this node but it must not be rendered")
      .bind(&SunLight::enabled);
  p.Bool("affectDiffuse", true, "true if the light produces diffuse lighting and false otherwise")
      .bind(&SunLight::affectDiffuse);
  p.Bool("affectSpecular", true, "true if the light produces specular hilights and false otherwise")
      .bind(&SunLight::affectSpecular);
  p.Float("diffuse_contribution", 1.0f, "Diffuse contribution for the light").bind(&SunLight::diffuseContribution);
  p.Float("specular_contribution", 1.0f, "Specular contribution for the light").bind(&SunLight::specularContribution);
  // The four channel lists are not bound to members: renderBegin looks them up by these names, so
  // the strings must match there.
  p.Plugin("channels", EXT_RENDER_CHANNEL, "Render channels the result of this light will be written to").list();
  p.Plugin("channels_raw", EXT_RENDER_CHANNEL, "Render channels the raw diffuse result of this light will be written to")
      .list();
  p.Plugin("channels_diffuse", EXT_RENDER_CHANNEL, "Render channels the diffuse result of this light will be written to")
      .list();
  p.Plugin("channels_specular", EXT_RENDER_CHANNEL,
           "Render channels the specular result of this light will be written to")
      .list();
}

SunLight::~SunLight() { deleteSunLightData(skyData); }

// The bases lie at different addresses within the object. Each cast picks the base that belongs to
// the id, because the caller casts the returned pointer back to that type.
PluginInterface* SunLight::getInterface(PluginInterfaceId id) {
  if (id == EXT_TESK_PLUGIN) return static_cast<TeskPluginInterface*>(this);
  if (id == EXT_LIGHT) return static_cast<LightInterface*>(this);
  if (id == EXT_SUN) return static_cast<TeskSunInterface*>(this);
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  return PluginBase::getInterface(id);
}

void SunLight::renderBegin(TeskRenderer* r) {
  renderer = r;
  fillChannelList(*this, "channels", channelIds);
  fillChannelList(*this, "channels_raw", channelIdsRaw);
  fillChannelList(*this, "channels_diffuse", channelIdsDiffuse);
  fillChannelList(*this, "channels_specular", channelIdsSpecular);
}

// Empties the tables so that ids, including those added by addRenderChannel, do not carry over
// into the next render. The tables themselves stay in place, as the model's record points at them.
void SunLight::renderEnd(TeskRenderer*) {
  channelIds.setCount(0);
  channelIdsRaw.setCount(0);
  channelIdsDiffuse.setCount(0);
  channelIdsSpecular.setCount(0);
}

// Rebuilds the record and sets up the model again for the frame. Without a renderer it uses time 0
// and one thread.
void SunLight::frameBegin(TeskRenderer* r) {
  TeskPluginInterface::frameBegin(r);
  renderer = r;
  const double time = r ? r->getFrameData().t : 0.0;
  // The last argument is 0, so the members are read as they stand after the base's frameBegin,
  // with no caching of parameters here.
  getSunSkyParams(time, params, TracePoint(), 0);
  int threads = 1;
  if (r) {
    TeskSequenceData& sdata = r->getSequenceData();
    // Must follow getSunSkyParams, which resets the whole record and would wipe the scale.
    if (auto* u = static_cast<UnitsInfoRecord*>(sdata.getInterface(EXT_SDATA_UNITSINFO)))
      params.photometricScale = float(u->photometricScale);
    // At least one thread, because a count of 0 would leave the model without sampler pools.
    if (sdata.threadManager) threads = std::max(1, sdata.threadManager->getNumThreads());
  }
  SunLightOps::ensureModel(skyData, params, threads);
}

// Fills a record from the current members; the point is not used. A caller that cannot rely on
// frameBegin having run for this time passes a nonzero cacheFirst to have the parameters cached
// for it first.
void SunLight::getSunSkyParams(double time, SunSkyParams& out, const TracePoint&, int cacheFirst) {
  if (cacheFirst && paramList) paramList->cacheParams(time);
  out = SunSkyParams();
  out.upDir = normalize(upVector);
  // Normalizing drops any scale in the transform: an axis of (0, 0, 2) gives (0, 0, 1).
  out.sunDir = normalize(transform.m[2]);
  out.turbidity = turbidity;
  out.sizeMultiplier = sizeMultiplier;
  out.intensityMultiplier = intensityMultiplier;
  out.ozone = ozone;
  out.waterVapour = waterVapour;
  out.shadowBias = shadowBias;
  out.shadowSubdivs = shadowSubdivs;
  out.photonRadius = photonRadius;
  out.horizIllum = horizIllum;
  out.skyModel = skyModel;
  out.affectDiffuse = affectDiffuse;
  out.affectSpecular = affectSpecular;
  out.diffuseContribution = diffuseContribution;
  out.specularContribution = specularContribution;
  out.filterColor = filterColor;
  // A disabled sun is also marked invisible, so whoever follows this record does not show the disc
  // of a light that is off.
  out.invisible = (invisible || !enabled) ? 1 : 0;
  out.shadows = shadows != 0;
  // A texture wins over the plain colour. A colour that is not black is wrapped in the light's own
  // constant texture, so the evaluators deal with one kind of source. For black no texture is set
  // here, and they skip the lookup.
  if (shadowColorTexParam) {
    out.shadowColorTex = shadowColorTexParam;
  } else if (shadowColor.intensity() > 1e-6f) {
    shadowColorConst.color = AColor(shadowColor, 1);
    out.shadowColorTex = &shadowColorConst;
  }
  // Only the two positions count: a light at (0, 0, 100) with its target at the origin gives 100.
  out.targetDistance = (targetTransform.offs - transform.offs).length();
  out.sunPos = transform.offs;
  // Pointers to the tables, not copies, so ids added later are seen through the record as well.
  out.channels = &channelIds;
  out.channelsRaw = &channelIdsRaw;
  out.channelsDiffuse = &channelIdsDiffuse;
  out.channelsSpecular = &channelIdsSpecular;
}

void SunLight::setupContext(TeskContext& rc) { rc.shadowLight = static_cast<LightInterface*>(this); }

Color SunLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample*) {
  if (!enabled || !skyData) return Color(0.0f);
  return SunLightOps::illuminate(*skyData, rc, brdf, shadows != 0, atmosShadows != 0, this);
}

void SunLight::emitPhoton(TeskPhotonContext& pc, int, float share) {
  if (!enabled || !skyData) return;
  // The context's ray flag tells which kind of photon is being shot. A share of 0.001 with
  // causticMult 2 carries 0.002 when the diffuse flag is not set.
  const float energy = share * ((pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult);
  // Photons get a random time only when motion blur is on; otherwise no extra random number is
  // drawn.
  const bool randomTime = renderer && renderer->getSequenceData().motionBlur.on;
  SunLightOps::emitPhoton(*skyData, pc, energy, randomTime);
}

void SunLight::getEmissionPdfs(TeskContext&, float& positionPdf, float& directionPdf) {
  positionPdf = 1;
  // Fallback for a light without a model; with one, emitArea overwrites both results using the
  // radius in the frame's record.
  directionPdf = 1.0f / (pi * photonRadius * photonRadius);
  if (skyData) SunLightOps::emitArea(*skyData, positionPdf, directionPdf);
}

void SunLight::getEmissionDirPdf(TeskContext& rc, const Vector&, float& directionPdf) {
  // The given direction is ignored: the density depends on whether the hit point lies within the
  // photon radius of the sun's axis.
  directionPdf = skyData ? SunLightOps::insideDisc(*skyData, rc.rayresult.hitPoint.toVector()) : 0.0f;
}

LightSampler* SunLight::newSampler(TeskContext& rc) {
  if (!enabled || !skyData) return nullptr;
  return SunLightOps::newSampler(*skyData, rc, this);
}

// Unlike newSampler this does not test enabled, so a sampler that was lent out goes back to its
// pool even if the light has been switched off since.
void SunLight::releaseSampler(TeskContext& rc, LightSampler* sampler) {
  if (skyData) SunLightOps::releaseSampler(*skyData, rc, sampler);
}

// Packs the sun into a flat block of 48 bytes. The caller owns the result and hands it back
// through freeRTLightData.
RTLightData* SunLight::getRTLightData() {
  if (!enabled || !skyData) return nullptr;
  constexpr int size = 48;
  auto* record = static_cast<RTLightData*>(std::malloc(sizeof(RTLightData)));
  char* data = static_cast<char*>(std::malloc(size));
  // Either allocation may have failed. Freeing null does nothing, so both can be released without
  // knowing which one it was.
  if (!record || !data) {
    std::free(record);
    std::free(data);
    return nullptr;
  }
  const int kind = 4;
  const Vector dir = normalize(transform.m[2]);
  const Color light = skyData->sunLightColor * 2.0f;
  const float tail[5] = {1.0f, shadowBias, skyData->cosSunRadius, diffuseContribution, specularContribution};
  // The layout is kind at 0, direction at 4, colour at 16 and five floats at 28: 4 + 12 + 12 + 20
  // = 48. A new field needs a larger size and a matching change in whatever reads the block.
  std::memcpy(data, &kind, 4);
  std::memcpy(data + 4, &dir, 12);
  std::memcpy(data + 16, &light, 12);
  std::memcpy(data + 28, tail, 20);
  record->kind = 4;
  record->data = data;
  record->size = size;
  return record;
}

void SunLight::freeRTLightData(RTLightData* record) {
  if (!record) return;
  // The data goes first, since its address is stored in the record. Both blocks came from malloc,
  // so they need free and not delete.
  std::free(record->data);
  std::free(record);
}

}  // namespace TUtils
