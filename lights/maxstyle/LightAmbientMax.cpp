/*
 * Supplies a light that has a colour but no position, by two routes: illuminate evaluates the
 * surface's BRDF at once, while newSampler hands out a sampler that carries the colour and normal
 * through init, sample and result. Both take the colour from ambientColor, which applies the
 * enabled switch, the GI mode and the exposure. renderBegin must create the sampler pools before
 * newSampler can deliver, frameBegin settles the fallback colour, frameEnd recycles the pools and
 * renderEnd deletes them.
 */
#include "lights/maxstyle/LightAmbientMax.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskShading.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"

#include <cmath>

namespace TUtils {

namespace {
// A function, not an object: the descriptors of a library that links this
// light are built while the library's objects are initialised, and may come
// before an object of this file (g++ registered a black default so).
AColor ambientDefault() { return AColor(0.5f, 0.5f, 0.5f, 1); }
}  // namespace

TeskContext* LightAmbientMax_LightSampler::init(TeskContext& rc, BRDFSampler&, int&, int& flags) {
  TeskContext* shadow = rc.spawnShadowContext(0, Color(1, 1, 1), rayFlagShadow, normal);
  flags = (flags | lightFlagDiffuse) & ~lightFlagForceShadows;
  return shadow;
}

float LightAmbientMax_LightSampler::sample(TeskContext& rc, TeskContext& shadow, float) {
  // There is no light position to aim at, so the ray leaves along the normal and the sample number
  // goes unused.
  shadow.shadowRay = TraceRay(rc.rayresult.hitPoint, normal);
  shadow.shadowSegment = normal;
  shadow.shadowStart = 0;
  shadow.shadowEnd = 1e18;
  shadow.shadowRayPrepared = true;
  return 1;
}

void LightAmbientMax_LightSampler::result(TeskContext& shadow, LightSample& out) {
  // Ambient light is never shadowed: whatever the ray met, the sample is the same.
  out.color = color;
  out.unshadowed = color;
  out.density = 1e18f;
  out.flags = lightFlagDiffuse;
  // The ray is the one that sample stored, so sample has to come before result; the point reported
  // is the shaded point itself.
  const TracePoint& p = shadow.shadowRay.p;
  out.point = p.toVector();
  out.normal = Vector(0, 0, 0);
  out.dir = normal;
  out.diffuseContribution = 1;
  out.specularContribution = 1;
}

LightAmbientMax::~LightAmbientMax() { delete pools; }

void LightAmbientMax::declareParams(ParamBlock<LightAmbientMax> p) {
  using A = LightAmbientMax;
  p.Bool("enabled", true, "true if the light is enabled").bind(&A::enabled);
  p.Int("mode", modeAll, "light mode").bind(&A::mode);
  p.Float("gi_min_distance", 0.0f, "minimal distance for gi rays").bind(&A::gi_min_distance);
  p.Texture("color", ambientDefault(), "The ambient color").bind(&A::color);
  p.Bool("compensate_exposure", true, "true to compensate for camera exposure").bind(&A::compensate_exposure);
}

void LightAmbientMax::renderBegin(TeskRenderer* r) {
  TeskLight::renderBegin(r);
  if (!pools) pools = new PerThreadPools<LightAmbientMax_LightSampler>();
  TeskSequenceData* sdata = r ? &r->getSequenceData() : nullptr;
  pools->init(sdata && sdata->threadManager ? sdata->threadManager->getNumThreads() : 1);
}

void LightAmbientMax::renderEnd(TeskRenderer* r) {
  TeskLight::renderEnd(r);
  delete pools;
  // Null makes newSampler return null between renders, lets the next renderBegin allocate again
  // and keeps the destructor from deleting twice.
  pools = nullptr;
}

void LightAmbientMax::frameBegin(TeskRenderer* r) {
  TeskLight::frameBegin(r);
  // This core hands an unset texture parameter over as null: the light then
  // shows the registered default, as it would through a constant texture.
  defaultColor = isGiven(*this, color) ? Color(0.0f) : ambientDefault().color;
}

void LightAmbientMax::frameEnd(TeskRenderer* r) {
  TeskLight::frameEnd(r);
  if (pools) pools->recycle();
}

Color LightAmbientMax::ambientColor(TeskContext& rc) const {
  if (!enabled) return Color(0.0f);
  if (rc.rayFlags & rayFlagGI) {
    if (mode == modeNoGI) return Color(0.0f);
    const TracePoint& p = rc.rayresult.hitPoint;
    const double dx = p.x - rc.rayOrigin.x, dy = p.y - rc.rayOrigin.y, dz = p.z - rc.rayOrigin.z;
    // A hit exactly at the minimum counts as too close: with gi_min_distance 10, an offset of (6,
    // 0, 8) has length 10 and gives black. The negated test also sends a NaN distance to black.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) > double(gi_min_distance))) return Color(0.0f);
  } else if (mode == modeOnlyGI) {
    return Color(0.0f);
  }
  Color c = color ? color->getTexColor(rc).color : defaultColor;
  if (compensate_exposure && rc.renderer) {
    auto* e = static_cast<ExposureRecord*>(rc.renderer->getFrameData().getInterface(EXT_FDATA_EXPOSURE));
    if (e) {
      // Dividing cancels a later multiplication by the exposure: 0.5 at exposure 2 becomes 0.25. A
      // channel with zero exposure gives 0 instead of a division by zero.
      const Color& m = e->exposure;
      c = Color(m.r != 0 ? c.r / m.r : 0.0f, m.g != 0 ? c.g / m.g : 0.0f, m.b != 0 ? c.b / m.b : 0.0f);
    }
  }
  return c;
}

Color LightAmbientMax::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample*) {
  if (!enabled) return Color(0.0f);
  Color c = ambientColor(rc), u = c;
  return brdf.eval(rc, rc.getBumpedNormal(), c, u, 1e18f, evalFlagDiffuse);
}

LightSampler* LightAmbientMax::newSampler(TeskContext& rc) {
  if (!pools) return nullptr;
  LightAmbientMax_LightSampler* s = pools->take(rc);
  if (!s) return nullptr;
  // Colour and normal are fixed here, while the shading context is at hand; result later receives
  // only the shadow context.
  s->color = ambientColor(rc);
  s->normal = rc.getBumpedNormal();
  return s;
}

void LightAmbientMax::releaseSampler(TeskContext& rc, LightSampler* sampler) {
  if (!sampler || !pools) return;
  // The downcasts hold only for a sampler that came from this class's newSampler.
  pools->giveBackElement(rc, static_cast<PoolElement<LightAmbientMax_LightSampler>*>(
                                 static_cast<LightAmbientMax_LightSampler*>(sampler)));
}

}  // namespace TUtils
