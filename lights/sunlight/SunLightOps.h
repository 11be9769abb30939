// The sun light's operations on the daylight model: one copy for every sun,
// called by the renderer's SunLight and by the host sun's light descriptor
// on a _SkyData of their own. Everything a sun needs comes from the model
// and the record it was set up from (direction, disc, colours, shadow bias
// and switch, affect switches and contributions, photon radius, target
// distance, the channel lists the record points at); the caller adds only
// its shadow request, whether atmospheres cast shadows and the callback that
// binds the contexts the sun makes to the light being evaluated.
//
// Ownership: ensureModel makes the model with the sun's per-thread sampler
// pools (SunLightPools) in the caller's slot; the caller deletes it with
// deleteSunLightData. The model is read-only between two set-ups.
// Threads: ensureModel on one thread before shading; the rest from every
// render thread at once; samplers come from the calling thread's pool.
#pragma once
#include "framework/base/Vector.h"
#include "lights/skymodel/SkyData.h"

namespace TUtils {

class BRDFSampler;
class LightSampler;
class TeskContext;
class TeskPhotonContext;

// What a sun's owner does to a context the sun makes for its samples (a
// shadow context) so that the context knows which light it traces for.
class SunSkySetupContextProc {
public:
  virtual ~SunSkySetupContextProc() = default;
  virtual void setupContext(TeskContext& rc) = 0;
};

namespace SunLightOps {

// The sampler identifier of every sun's light evaluation.
constexpr int sunSamplerId = 904328191;

// The model in the slot (made when empty) set up from `p`, with one sampler
// pool per render thread; 0 threads leave it without pools (no samplers).
void ensureModel(_SkyData*& slot, const SunSkyParams& p, int threadCount);

// Whether the whole disc is below the horizon of the normal n.
bool discBelowHorizon(const _SkyData& model, const Vector& n);
// The shading point the shadow rays leave from: moved by the record's
// shadow bias along the unbumped normal (not for a hit of side code 2).
TracePoint shadowOrigin(const _SkyData& model, const TeskContext& rc);
// The affect flags at the context (lightFlagDiffuse, lightFlagSpecular; a
// contribution below 1e-6 drops its part; diffuse rays as lightFlagsForRay).
int affectFlagsAt(const _SkyData& model, const TeskContext& rc);
// Whether the sun's shadows are on: the record's switch, the caller's
// request and the render's shadow switch.
bool shadowsOn(const _SkyData& model, const TeskContext& rc, bool requested);

// The direct sun light at the context's shading point through the BRDF:
// black when the disc is below the normal's horizon; else shadowSubdivs^2
// samples over the disc (one for a point sun) through the core's light
// evaluator, written to the record's channel lists and returned. `setup`
// (may be null) is applied to the shadow context.
Color illuminate(const _SkyData& model, TeskContext& rc, BRDFSampler& brdf, bool shadows, bool atmosShadows,
                 SunSkySetupContextProc* setup);

// A direction within the disc for the numbers u (cos theta from the disc's
// edge to its centre) and v (a turn about the sun direction); answers the
// disc's factor 1 - cos of its radius.
float sampleDisc(const _SkyData& model, float u, float v, Vector& dir);
// The photon disc's area pi r^2 (r the record's photon radius); `scale`
// becomes 1 and `inverseArea` 1 / (pi r^2).
float emitArea(const _SkyData& model, float& scale, float& inverseArea);
// The photon density at a world point: 1 / (pi r^2) when it projects within
// the photon radius of the sun's axis, else 0.
float insideDisc(const _SkyData& model, const Vector& point);
// Starts one photon of `energy`: on the disc of the photon radius around
// the target, across the sun direction, along a direction within the sun's
// disc. With `randomTime` a third number of the context is its time.
void emitPhoton(const _SkyData& model, TeskPhotonContext& pc, float energy, bool randomTime);

// A sampler from the calling thread's pool set up for this model, or null
// when the model has no pools.
LightSampler* newSampler(_SkyData& model, TeskContext& rc, SunSkySetupContextProc* setup);
// Gives a sampler of newSampler back to the calling thread's pool (null: nothing).
void releaseSampler(_SkyData& model, TeskContext& rc, LightSampler* sampler);

}  // namespace SunLightOps

}  // namespace TUtils
