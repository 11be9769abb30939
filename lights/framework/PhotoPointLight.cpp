/*
 * Turns a light's parameters and its derived class's geometry into shadowed light on two paths.
 * illuminatePoint does a whole shading point in one call, with a sampler on its own stack;
 * newSampler lends one from the calling thread's pool so that the core can drive the samples
 * itself. Both paths read the state that frameBegin settles (softShadows, the bounded
 * shadowSubdivs) and the samplerId drawn at renderBegin, so those calls must come first. The pools
 * live from renderBegin to renderEnd, and newSampler gives null outside that span.
 */
#include "lights/framework/PhotoPointLight.h"
#include "framework/base/Subdivisions.h"

#include "lights/framework/PackedColor.h"
#include "lights/framework/PhotoPointLightSampler.h"
#include "lights/framework/SoftPointShadowSampler.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

// PhotoLight gets bit 0 alone, while pointFlags keeps the whole word: flags 3 gives photoFlags 1
// and pointFlags 3.
PhotoPointLight::PhotoPointLight(TeskPluginDesc* desc, int flags)
    : PhotoLight(desc, flags & noPhotometricParams), pointFlags(flags) {
  if (flags & noShadowRadiusParams) areaSpeculars = 1;
}

PhotoPointLight::~PhotoPointLight() {
  // A light deleted without renderEnd still gives its pools back.
  delete pools;
}

// Pass the same flags as to the constructor. With bit 1 set there, frameBegin zeroes the radius
// and drops its texture, so a shadowRadius declared here would have no effect.
void PhotoPointLight::declarePointLightParams(ParamBlock<PhotoPointLight> p, int flags) {
  PhotoLight::declarePhotometricParams(p, flags);
  if (!(flags & noShadowRadiusParams)) {
    p.Float("shadowRadius", 0.0f,
            "The size of the light; 0.0 is a point light, larger values produces soft (area) shadows")
        .bind(&PhotoPointLight::shadowRadius);
    p.TextureFloat("shadowRadius_tex", "A float texture that if present will override the shadows radius parameter")
        .bind(&PhotoPointLight::shadowRadius_tex);
    p.Bool("areaSpeculars", false,
           "If true, the hilights will match the shape of the light; if false, hilights will always be calculated "
           "as from a point light")
        .bind(&PhotoPointLight::areaSpeculars);
  }
  p.Int("shadowSubdivs", 8, sampleSubdivsText()).bind(&PhotoPointLight::shadowSubdivs);
  p.Bool("storeWithIrradianceMap", false).bind(&PhotoPointLight::storeWithIrradianceMap);
}

void PhotoPointLight::renderBegin(TeskRenderer* r) {
  PhotoLight::renderBegin(r);
  // Without a renderer there is no sequence data to number the light or size the pools from; pools
  // stays as it was.
  if (!r) return;
  TeskSequenceData& sdata = r->getSequenceData();
  samplerId = sdata.newSamplerId();
  // A second renderBegin without a renderEnd reuses the pools object and initialises it again for
  // the current thread count; with no thread manager there is one pool.
  if (!pools) pools = new PhotoPointLightPools();
  pools->init(sdata.threadManager ? sdata.threadManager->getNumThreads() : 1);
}

void PhotoPointLight::renderEnd(TeskRenderer* r) {
  PhotoLight::renderEnd(r);
  delete pools;
  // The null makes newSampler and releaseSampler do nothing from here on, and keeps the destructor
  // from deleting the pools twice.
  pools = nullptr;
}

void PhotoPointLight::frameBegin(TeskRenderer* r) {
  PhotoLight::frameBegin(r);
  shadowSubdivs = boundedSubdivs(*this, r, "shadowSubdivs", shadowSubdivs);
  if (pointFlags & noShadowRadiusParams) {
    shadowRadius = 0;
    shadowRadius_tex = nullptr;
    areaSpeculars = 1;
  }
  // A radius texture turns soft shadows on even when shadowRadius is 0. This must follow the reset
  // above, which clears both for lights without radius parameters.
  softShadows = shadowRadius_tex != nullptr || shadowRadius > 1e-6f;
}

void PhotoPointLight::frameEnd(TeskRenderer* r) {
  PhotoLight::frameEnd(r);
  // Rewinding takes back the samplers lent during the frame, so none may be held past this call.
  if (pools) pools->recycle();
}

// Compares the mean of colour times attenuation, scaled by the brightness factor, with the
// threshold. Colour (1, 1, 1) with attenuation 0.5 and factor 1 gives level 0.5. A level equal to
// the threshold is also below, so a black light is cut at threshold 0.
bool PhotoPointLight::belowCutoff(const Color& c, const Color& a) const {
  // NaN light counts as below the cut-off: it lights nothing.
  const float level = (c.r * a.r + c.g * a.g + c.b * a.b) / 3.0f * brightnessFactor();
  return !(cutoffThreshold < level);
}

LightSampler* PhotoPointLight::newSampler(TeskContext& rc) {
  if (!enabled || !pools) return nullptr;
  PhotoPointLightSampler* s = pools->take(rc);
  if (!s) return nullptr;
  s->light = this;
  // These three are worked out once per shading point and kept in the sampler: its init tests them
  // against the cut-off, and its result blends them for each sample.
  s->attenuation = getAttenuation(rc);
  s->lightColor = lightColorAt(rc);
  s->shadowColor = shadowColorAt(rc);
  return s;
}

void PhotoPointLight::releaseSampler(TeskContext& rc, LightSampler* sampler) {
  if (!sampler || !pools) return;
  // The casts are unchecked: the sampler must be one that newSampler lent, and it must come back
  // on the thread that took it, since each thread has its own pool.
  pools->giveBackElement(rc, static_cast<PoolElement<PhotoPointLightSampler>*>(
                                 static_cast<PhotoPointLightSampler*>(sampler)));
}

Color PhotoPointLight::illuminatePoint(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance,
                                       const LightFrame* frame) {
  if (!enabled) return Color(0.0f);
  // A call that fills an irradiance sample gets nothing from a light that isn't stored in the map.
  if (irradiance && !storeWithIrradianceMap) return Color(0.0f);
  if (storeWithIrradianceMap && rc.irradianceMapField == 0 && rc.rayType != rayKindGlossyMap) return Color(0.0f);
  const Color a = getAttenuation(rc);
  const Color c = lightColorAt(rc);
  if (belowCutoff(c, a)) return Color(0.0f);

  int n = softShadows ? squaredSubdivs(shadowSubdivs) : 0;
  // Glossy-map rays that don't ask for soft shadows pass 0, the count of a hard light. softShadows
  // itself stays on, so the sampler still picks its point on the light from u and v.
  if (softShadows && rc.rayType == rayKindGlossyMap && !(rc.rayFlags & rayFlagMapSoftShadows)) n = 0;
  n = std::max(0, n);

  SoftPointShadowSampler sampler(*this, rc, brdf, a, frame, irradiance);
  // Soft shadows need two sample dimensions, u and v; a hard light uses neither.
  TeskContext* shadow = rc.spawnShadowContext(softShadows ? 2 : 1, c, rayFlagShadow, rc.getBumpedNormal());
  if (!shadow) return Color(0.0f);
  if (rc.rayFlags & rayFlagMapSoftShadows) shadow->rayFlags |= rayFlagMapShadow;
  shadow->shadowLight = static_cast<LightInterface*>(this);
  const Color result = rc.evalLightSamples(sampler, *shadow, n, samplerId);
  rc.releaseShadowContext(shadow);

  // The sums are complete only once evalLightSamples has returned, so the channels and the
  // irradiance record are written after it.
  writeChannels(rc, result, sampler.raw, sampler.diffuse, sampler.specular);
  if (irradiance) {
    packSharedExponent(sampler.raw.r, sampler.raw.g, sampler.raw.b, irradiance->raw);
    for (int k = 0; k < 3; k++)
      packSharedExponent(sampler.gradient[k].x, sampler.gradient[k].y, sampler.gradient[k].z, irradiance->gradient[k]);
  }
  return result;
}

}  // namespace TUtils
