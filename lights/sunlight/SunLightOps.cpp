/*
 * Computes the direct light of a sun disc at a shading point and emits the sun's photons. The
 * functions keep no state of their own: they read a shared _SkyData, which ensureModel has to
 * prepare first and which also holds the sampler pools. Direct light goes either through
 * illuminate, which runs from the horizon test through a shadow context and the sampling to the
 * channels, or through a pooled sampler taken with newSampler and handed back with releaseSampler.
 */
#include "lights/sunlight/SunLightOps.h"

#include "framework/base/MathConstants.h"
#include "framework/base/Subdivisions.h"
#include "lights/framework/TeskLight.h"
#include "lights/sunlight/SunLightSampler.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskShading.h"

#include <algorithm>
#include <cmath>

namespace TUtils::SunLightOps {

namespace {

// The caller must have checked rc.channels; a null id table just means that nobody asked for this
// channel.
void writeChannels(TeskContext& rc, const Table<int>* ids, const Color& c) {
  if (!ids) return;
  for (int i = 0; i < ids->count(); i++) rc.channels->writeChannel((*ids)[i], c);
}

}  // namespace

// The model is created on the first call and kept. The pools follow the thread count: they are
// built once for a positive count and dropped at zero or below, after which newSampler answers
// null.
void ensureModel(_SkyData*& slot, const SunSkyParams& p, int threadCount) {
  if (!slot) slot = new _SkyData();
  if (threadCount > 0 && !slot->samplerPools) slot->samplerPools = new SunLightPools();
  if (threadCount <= 0) {
    delete slot->samplerPools;
    slot->samplerPools = nullptr;
  }
  ensureSkyData(slot, p, std::max(0, threadCount));
}

// The disc is hidden only when its upper edge is below the horizon, so the limit is minus the sine
// of its angular radius. For a cosine of 0.99999 that is -0.0045: a dot product of -0.003 still
// gets light.
bool discBelowHorizon(const _SkyData& model, const Vector& n) {
  const float c = model.cosSunRadius;
  return dotf(n, model.params.sunDir) < -std::sqrt(std::max(0.0f, 1 - c * c));
}

TracePoint shadowOrigin(const _SkyData& model, const TeskContext& rc) {
  const TracePoint p = rc.rayresult.hitPoint;
  const float bias = model.params.shadowBias;
  if (bias == 0 || (rc.sideCode & 3) == 2) return p;
  const Vector n = rc.getUnbumpedNormal();
  return TracePoint(p.x + double(n.x) * bias, p.y + double(n.y) * bias, p.z + double(n.z) * bias);
}

int affectFlagsAt(const _SkyData& model, const TeskContext& rc) {
  const SunSkyParams& p = model.params;
  int f = 0;
  if (p.affectDiffuse && p.diffuseContribution >= 1e-6f) f |= lightFlagDiffuse;
  if (p.affectSpecular && p.specularContribution >= 1e-6f) f |= lightFlagSpecular;
  return lightFlagsForRay(rc, rc.renderer, f);
}

// A missing renderer counts as shadows allowed; the model's switch and the request still apply.
bool shadowsOn(const _SkyData& model, const TeskContext& rc, bool requested) {
  return requested && model.params.shadows &&
         (!rc.renderer || rc.renderer->getSequenceData().options.lightDoShadows);
}

Color illuminate(const _SkyData& model, TeskContext& rc, BRDFSampler& brdf, bool shadows, bool atmosShadows,
                 SunSkySetupContextProc* setup) {
  if (discBelowHorizon(model, rc.getBumpedNormal())) return Color(0.0f);
  SunSampler sampler(model, rc, brdf, shadows, atmosShadows);

  Color m = model.sunLightColor;
  const Color mult = brdf.getLightMult(m);
  TeskContext* shadow = rc.spawnShadowContext(2, mult, rayFlagShadow, model.params.sunDir);
  if (!shadow) return Color(0.0f);
  if (setup) setup->setupContext(*shadow);

  int n = squaredSubdivs(model.params.shadowSubdivs);
  // The limit is a radius of about 0.0014 rad. The real sun's 0.00465 has the cosine 0.999989 and
  // keeps its subdivisions.
  if (model.cosSunRadius > 0.999999f) n = 0;  // a point sun needs one sample
  if (rc.rayType == rayKindGlossyMap && !(rc.rayFlags & rayFlagMapSoftShadows)) n = 0;
  const Color result = rc.evalLightSamples(sampler, *shadow, std::max(0, n), sunSamplerId);
  rc.releaseShadowContext(shadow);

  if (rc.channels) {
    const SunSkyParams& p = model.params;
    writeChannels(rc, p.channels, result);
    writeChannels(rc, p.channelsRaw, sampler.raw);
    writeChannels(rc, p.channelsDiffuse, sampler.diffuse);
    writeChannels(rc, p.channelsSpecular, sampler.specular);
  }
  return result;
}

float sampleDisc(const _SkyData& model, float u, float v, Vector& dir) {
  // The factor returned is the disc's solid angle divided by 2 pi.
  dir = sunDiscDirection(model.sunFrame.m, model.cosSunRadius, u, v);
  return 1 - model.cosSunRadius;
}

float emitArea(const _SkyData& model, float& scale, float& inverseArea) {
  const float r = model.params.photonRadius;
  const float area = pi * r * r;
  scale = 1;
  inverseArea = 1.0f / area;
  return area;
}

float insideDisc(const _SkyData& model, const Vector& point) {
  const Vector local = model.sunFrameInverse.transformPoint(point);
  const float r = model.params.photonRadius;
  // Only the distance from the axis counts, so this is an endless cylinder along the sun's
  // direction. The density matches emitArea's inverse.
  if (local.x * local.x + local.y * local.y > r * r) return 0;
  return 1.0f / (pi * r * r);
}

void emitPhoton(const _SkyData& model, TeskPhotonContext& pc, float energy, bool randomTime) {
  const SunSkyParams& p = model.params;
  const float r1 = pc.getPhotonRandom(), r2 = pc.getPhotonRandom();
  const double time = randomTime ? pc.getPhotonRandom() : 0.0;
  Vector d;
  const float discFactor = sampleDisc(model, r1, r2, d);
  const Matrix& f = model.sunFrame.m;
  const float r4 = pc.getPhotonRandom(), r5 = pc.getPhotonRandom();
  // The root spreads the points evenly over the area: r4 = 0.25 gives half the radius, which
  // encloses a quarter of the disc.
  const float rho = std::sqrt(r4) * p.photonRadius, psi = twoPi * r5;
  const Vector q = f[0] * (rho * std::sin(psi)) + f[1] * (rho * std::cos(psi)) - f[2] * p.targetDistance + p.sunPos;
  // Backs off from the target point towards the sampled spot on the sun, so the photon, sent along
  // -d, passes through q after targetDistance.
  const Vector start = q + d * p.targetDistance;
  const float r2sq = p.photonRadius * p.photonRadius;
  pc.power = model.sunColor * (r2sq * energy * discFactor);
  const bool densities = (pc.rayFlags & rayFlagPhotonDensities) != 0;
  pc.setRay(0, 0, TraceRay(start, -d), pc.rayType, pc.rayValue, 0, 1e18, nullptr, densities ? pc.power : Color(1.0f));
  pc.rayTime = time;
  if (densities) {
    pc.emissionWeight = 1;
    float scale = 1, inverseArea = 0;
    emitArea(model, scale, inverseArea);
    pc.emissionDensity = inverseArea;
    pc.emitterNormal = Vector(0, 0, 0);
  }
}

LightSampler* newSampler(_SkyData& model, TeskContext& rc, SunSkySetupContextProc* setup) {
  auto* pools = static_cast<SunLightPools*>(model.samplerPools);
  if (!pools) return nullptr;
  SunLightSampler* s = pools->take(rc);
  if (!s) return nullptr;
  // Set on every take because pool elements are reused. The sampler only points at the model,
  // which must outlive it.
  s->skyData = &model;
  s->setupProc = setup;
  return s;
}

void releaseSampler(_SkyData& model, TeskContext& rc, LightSampler* sampler) {
  auto* pools = static_cast<SunLightPools*>(model.samplerPools);
  if (!sampler || !pools) return;
  // The casts hold only for samplers that came from newSampler.
  pools->giveBackElement(rc, static_cast<PoolElement<SunLightSampler>*>(static_cast<SunLightSampler*>(sampler)));
}

}  // namespace TUtils::SunLightOps
