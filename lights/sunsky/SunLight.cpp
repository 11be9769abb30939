#include "lights/sunsky/SunLight.h"
#include "framework/base/Subdivisions.h"

#include "framework/base/MathConstants.h"
#include "lights/sunsky/SunLightSampler.h"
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

void SunLight::renderEnd(TeskRenderer*) {
  channelIds.setCount(0);
  channelIdsRaw.setCount(0);
  channelIdsDiffuse.setCount(0);
  channelIdsSpecular.setCount(0);
}

void SunLight::frameBegin(TeskRenderer* r) {
  TeskPluginInterface::frameBegin(r);
  renderer = r;
  const double time = r ? r->getFrameData().t : 0.0;
  getSunSkyParams(time, params, TracePoint(), 0);
  int threads = 1;
  if (r) {
    TeskSequenceData& sdata = r->getSequenceData();
    if (auto* u = static_cast<UnitsInfoRecord*>(sdata.getInterface(EXT_SDATA_UNITSINFO)))
      params.photometricScale = float(u->photometricScale);
    if (sdata.threadManager) threads = std::max(1, sdata.threadManager->getNumThreads());
  }
  if (!skyData) {
    skyData = new _SkyData();
    skyData->samplerPools = new SunLightPools();
  }
  ensureSkyData(skyData, params, threads);
}

void SunLight::getSunSkyParams(double time, SunSkyParams& out, const TracePoint&, int cacheFirst) {
  if (cacheFirst && paramList) paramList->cacheParams(time);
  out = SunSkyParams();
  out.upDir = normalize(upVector);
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
  out.invisible = (invisible || !enabled) ? 1 : 0;
  out.shadows = shadows != 0;
  if (shadowColorTexParam) {
    out.shadowColorTex = shadowColorTexParam;
  } else if (shadowColor.intensity() > 1e-6f) {
    shadowColorConst.color = AColor(shadowColor, 1);
    out.shadowColorTex = &shadowColorConst;
  }
  out.targetDistance = (targetTransform.offs - transform.offs).length();
  out.sunPos = transform.offs;
  out.channels = &channelIds;
  out.channelsRaw = &channelIdsRaw;
  out.channelsDiffuse = &channelIdsDiffuse;
  out.channelsSpecular = &channelIdsSpecular;
}

bool SunLight::discBelowHorizon(const Vector& n) const {
  const float c = skyData->cosSunRadius;
  return dotf(n, skyData->params.sunDir) < -std::sqrt(std::max(0.0f, 1 - c * c));
}

TracePoint SunLight::shadowOrigin(const TeskContext& rc) const {
  const TracePoint p = rc.rayresult.hitPoint;
  if (shadowBias == 0 || (rc.sideCode & 3) == 2) return p;
  const Vector n = rc.getUnbumpedNormal();
  return TracePoint(p.x + double(n.x) * shadowBias, p.y + double(n.y) * shadowBias, p.z + double(n.z) * shadowBias);
}

int SunLight::affectFlagsAt(const TeskContext& rc) const {
  int f = 0;
  if (affectDiffuse && diffuseContribution >= 1e-6f) f |= lightFlagDiffuse;
  if (affectSpecular && specularContribution >= 1e-6f) f |= lightFlagSpecular;
  return lightFlagsForRay(rc, renderer, f);
}

bool SunLight::shadowsOn() const {
  return skyData && skyData->params.shadows && (!renderer || renderer->getSequenceData().options.lightDoShadows);
}

float SunLight::discDensity(const Vector& p, float outside) const {
  const Vector local = skyData->sunFrameInverse.transformPoint(p);
  const float r = params.photonRadius;
  if (local.x * local.x + local.y * local.y > r * r) return outside;
  return 1.0f / (pi * r * r);
}

Color SunLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample*) {
  if (!enabled || !skyData) return Color(0.0f);
  if (discBelowHorizon(rc.getBumpedNormal())) return Color(0.0f);
  SunSampler sampler(*this, rc, brdf);

  Color m = skyData->sunLightColor;
  const Color mult = brdf.getLightMult(m);
  TeskContext* shadow = rc.spawnShadowContext(2, mult, rayFlagShadow, skyData->params.sunDir);
  if (!shadow) return Color(0.0f);
  shadow->shadowLight = static_cast<LightInterface*>(this);

  int n = squaredSubdivs(shadowSubdivs);
  if (skyData->cosSunRadius > 0.999999f) n = 0;  // a point sun needs one sample
  if (rc.rayType == rayKindGlossyMap && !(rc.rayFlags & rayFlagMapSoftShadows)) n = 0;
  const Color result = rc.evalLightSamples(sampler, *shadow, std::max(0, n), sunSamplerId);
  rc.releaseShadowContext(shadow);

  if (rc.channels) {
    for (int i = 0; i < channelIds.count(); i++) rc.channels->writeChannel(channelIds[i], result);
    for (int i = 0; i < channelIdsRaw.count(); i++) rc.channels->writeChannel(channelIdsRaw[i], sampler.raw);
    for (int i = 0; i < channelIdsDiffuse.count(); i++) rc.channels->writeChannel(channelIdsDiffuse[i], sampler.diffuse);
    for (int i = 0; i < channelIdsSpecular.count(); i++)
      rc.channels->writeChannel(channelIdsSpecular[i], sampler.specular);
  }
  return result;
}

void SunLight::emitPhoton(TeskPhotonContext& pc, int, float share) {
  if (!enabled || !skyData) return;
  const float energy = share * ((pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult);
  const float r1 = pc.getPhotonRandom(), r2 = pc.getPhotonRandom();
  const double time = renderer && renderer->getSequenceData().motionBlur.on ? pc.getPhotonRandom() : 0.0;
  const Matrix& f = skyData->sunFrame.m;
  const float c = skyData->cosSunRadius;
  const Vector d = sunDiscDirection(f, c, r1, r2);
  const float r4 = pc.getPhotonRandom(), r5 = pc.getPhotonRandom();
  const float rho = std::sqrt(r4) * params.photonRadius, psi = twoPi * r5;
  const Vector q = f[0] * (rho * std::sin(psi)) + f[1] * (rho * std::cos(psi)) - f[2] * params.targetDistance +
                   params.sunPos;
  const Vector start = q + d * params.targetDistance;
  const float r2sq = params.photonRadius * params.photonRadius;
  pc.power = skyData->sunColor * (r2sq * energy * (1 - c));
  const bool densities = (pc.rayFlags & rayFlagPhotonDensities) != 0;
  pc.setRay(0, 0, TraceRay(start, -d), pc.rayType, pc.rayValue, 0, 1e18, nullptr, densities ? pc.power : Color(1.0f));
  pc.rayTime = time;
  if (densities) {
    pc.emissionWeight = 1;
    pc.emissionDensity = 1.0f / (pi * r2sq);
    pc.emitterNormal = Vector(0, 0, 0);
  }
}

void SunLight::getEmissionPdfs(TeskContext&, float& positionPdf, float& directionPdf) {
  positionPdf = 1;
  directionPdf = 1.0f / (pi * photonRadius * photonRadius);
}

void SunLight::getEmissionDirPdf(TeskContext& rc, const Vector&, float& directionPdf) {
  if (!skyData) {
    directionPdf = 0;
    return;
  }
  const TracePoint& h = rc.rayresult.hitPoint;
  directionPdf = discDensity(h.toVector(), 0.0f);
}

LightSampler* SunLight::newSampler(TeskContext& rc) {
  if (!enabled || !skyData || !skyData->samplerPools) return nullptr;
  auto* pools = static_cast<SunLightPools*>(skyData->samplerPools);
  SunLightSampler* s = pools->take(rc);
  if (!s) return nullptr;
  s->skyData = skyData;
  s->light = this;
  return s;
}

void SunLight::releaseSampler(TeskContext& rc, LightSampler* sampler) {
  if (!sampler || !skyData || !skyData->samplerPools) return;
  auto* pools = static_cast<SunLightPools*>(skyData->samplerPools);
  pools->giveBackElement(rc, static_cast<PoolElement<SunLightSampler>*>(static_cast<SunLightSampler*>(sampler)));
}

RTLightData* SunLight::getRTLightData() {
  if (!enabled || !skyData) return nullptr;
  constexpr int size = 48;
  auto* record = static_cast<RTLightData*>(std::malloc(sizeof(RTLightData)));
  char* data = static_cast<char*>(std::malloc(size));
  if (!record || !data) {
    std::free(record);
    std::free(data);
    return nullptr;
  }
  const int kind = 4;
  const Vector dir = normalize(transform.m[2]);
  const Color light = skyData->sunLightColor * 2.0f;
  const float tail[5] = {1.0f, shadowBias, skyData->cosSunRadius, diffuseContribution, specularContribution};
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
  std::free(record->data);
  std::free(record);
}

}  // namespace TUtils
