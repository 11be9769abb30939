/*
 * Supplies the Fast estimator with its light maps and with the light stored in them. An
 * SSSLightMap registers with the renderer and keeps the index by which fastEstimate finds the map;
 * the core then calls back to create, finish and delete it. During a look-up the samplers'
 * estimateSample computes the light at a point and packs it into the record. backTrace serves both
 * the second map's sampler and the estimator's direct fallback.
 */
#include "shading/sss/hostfastsss/FastSSSLightMap.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"
#include "shading/sss/DiffuseBRDF_roughness.h"

namespace fastsss {

using TUtils::TeskContext;

namespace {

// The marks of a map's estimate on its context, put back when it goes: no
// indirect light, an interpolated ray that still takes soft shadows, one
// deeper.
constexpr unsigned kEstimateFlags = TUtils::rayFlagNoIndirect | TUtils::rayFlagInterpolated |
                                    TUtils::rayFlagMapSoftShadows;

// Saves the whole flag word instead of clearing the added bits later, so a bit that was already
// set survives. Copying is barred because a second destructor would restore the context again.
class EstimateMarks {
public:
  explicit EstimateMarks(TeskContext& rc) : rc(rc), flags(rc.rayFlags), depth(rc.rayDepth) {
    rc.rayFlags |= kEstimateFlags;
    rc.rayDepth++;
  }
  ~EstimateMarks() {
    rc.rayFlags = flags;
    rc.rayDepth = depth;
  }
  EstimateMarks(const EstimateMarks&) = delete;
  EstimateMarks& operator=(const EstimateMarks&) = delete;

private:
  TeskContext& rc;
  unsigned flags;
  int depth;
};

// A rough diffuse BSDF of `colour` as the estimators light with it.
void roughDiffuse(TUtils::DiffuseBRDF_roughness& b, const TeskContext& rc, const Color& colour, float roughness) {
  b.init(rc, colour);
  b.roughness = roughness;
  b.two_sided = 0;
}

Color stored(const Color& c, TUtils::IrradianceMapSample* record) {
  // The record is optional and holds a packed copy; the caller gets the full float colour either
  // way.
  if (record) TUtils::packSharedExponent(c, record->rgbe);
  return c;
}

}  // namespace

TUtils::IrradianceMapParams SSSLightMap::settings() const {
  TUtils::IrradianceMapParams p;
  p.colorThreshold = 1.0f;
  p.normalThreshold = 1.0f;
  p.distanceThreshold = 0;
  p.detailScale = 0.8f;
  p.showCalcPhase = 0;
  p.interpSamples = interpolationSamples;
  p.calcSamples = 1;
  p.interpolationMode = 1;
  p.randomise = 0;
  p.passes = 4;
  p.lookupMode = 0;
  p.showSamples = 0;
  p.multipass = 1;
  // Both ends of the rate range are the same, so prepassRate alone sets it.
  p.minRate = prepassRate;
  p.maxRate = prepassRate;
  p.fromFile = 0;
  p.detailEnhancement = 0;
  const float origin[3] = {0, 0, 1};
  for (int i = 0; i < 3; i++) p.origin[i] = origin[i], p.scale[i] = 1.0f;
  p.rotation = 0;
  return p;
}

TUtils::GlossyInterpolationMap* SSSLightMap::newIrradianceMap() {
  TUtils::DefaultIrradianceMap* map = TUtils::newDefaultIrradianceMap();
  map->init(threadCount, settings(), 1);
  return map;
}

void SSSLightMap::deleteIrradianceMap(TUtils::GlossyInterpolationMap* map) { TUtils::deleteDefaultIrradianceMap(map); }

int SSSLightMap::irradianceMapDone(TUtils::GlossyInterpolationMap* map) {
  // The cast holds because newIrradianceMap creates only DefaultIrradianceMap objects; pass no map
  // from another owner.
  static_cast<TUtils::DefaultIrradianceMap*>(map)->finish(TUtils::irradianceMapAllParts);
  return 0;
}

void SSSLightMap::registerWith(TUtils::TeskRenderer* renderer) {
  // Registering again first leaves the earlier renderer. With a null renderer mapIndex then stays
  // -1, and fastEstimate falls back to the back trace.
  release();
  if (!renderer) return;
  mapIndex = renderer->registerIrradianceMapOwner(this);
  registeredWith = renderer;
}

void SSSLightMap::release() {
  // Uses the remembered renderer, which must therefore still exist. The resets below make a
  // repeated call do nothing.
  if (registeredWith && mapIndex >= 0) registeredWith->unregisterIrradianceMapOwner(this);
  registeredWith = nullptr;
  mapIndex = -1;
}

Color SSSLightMapSampler::estimate(Color& result, TeskContext&, TUtils::IrradianceSampleRecord& record) {
  // Answers black and resets the record; the light itself comes from estimateSample.
  result = Color(0.0f);
  record = TUtils::IrradianceSampleRecord();
  return result;
}

Color SSSLightMapSampler::estimateSample(TeskContext& rc, TUtils::IrradianceMapSample* record) {
  TUtils::DiffuseBRDF_roughness b;
  roughDiffuse(b, rc, colour, roughness);
  Color value(0.0f);
  {
    // The object needs its name: an unnamed temporary would restore the context before evalLight
    // ran.
    const EstimateMarks marks(rc);
    value = rc.evalLight(b, TeskContext::LightScope::sceneLights);
  }
  // Outside the marks: this core's light manager gives no indirect light to
  // a context marked rayFlagNoIndirect.
  if (doDiffuse) value += TUtils::sssIndirectIllumination(rc, colour);
  return stored(value, record);
}

Color SSSBackScatterSampler::estimate(Color& result, TeskContext&, TUtils::IrradianceSampleRecord& record) {
  result = Color(0.0f);
  record = TUtils::IrradianceSampleRecord();
  return result;
}

Color SSSBackScatterSampler::estimateSample(TeskContext& rc, TUtils::IrradianceMapSample* record) {
  return stored(backTrace(rc, depth, colour, roughness, doDiffuse), record);
}

Color backTrace(TeskContext& rc, float depth, const Color& colour, float roughness, int doDiffuse) {
  // Also turns away negative and NaN depths, and keeps the fade below from dividing by zero.
  if (!(depth > 0)) return Color(0.0f);
  TeskContext* s = rc.newSpawnContext(rc.rayType, Color(1.0f), rc.rayFlags | kEstimateFlags, rc.rayDir);
  if (!s) return Color(0.0f);
  // On along the shading ray, past the hit (which the spawn skips); only
  // what lies within the depth counts.
  s->rayMin = 0;
  s->rayMax = depth;
  Color e(0.0f);
  if (s->findNearestHit() && (s->hitFlags & TUtils::hitFlagSurface)) {
    // Scales the hit distance by the ray direction's length, so a direction that is not of unit
    // length still compares with depth: distance 2 at length 1.5 gives 3.
    const float x = float(s->rayresult.distance) * s->rayDir.length();
    if (x < depth) {
      // The far side lit as seen from outside, where the light comes from.
      s->rayDir = -s->rayresult.gnormal;
      s->rayresult.backFace = 0;
      TUtils::DiffuseBRDF_roughness b;
      roughDiffuse(b, *s, colour, roughness);
      const Color direct = s->evalLight(b, TeskContext::LightScope::sceneLights);
      // Emptied after the direct light is taken, so the sum below adds only what traceBSDFForward
      // writes.
      s->mtlresult.clear();
      if (s->channels) s->channels->reset(1);
      b.traceBSDFForward(*s, doDiffuse);
      // At x = 3 and depth 10 the light keeps 0.7 of its strength.
      e = (direct + s->mtlresult.color) * (1 - x / depth);
    }
  }
  // Hit or miss, control comes through here, so the spawned context is given back; a new early
  // return above would have to release it too.
  rc.releaseContext(s);
  return e;
}

}  // namespace fastsss
