// The 2D half of DisplacedMeshInstance: the texture sampler, its sampling
// contexts, and the frame's height map and 2D primitives.
#include "geometry/displacedmesh/DisplacedMeshInstance.h"

#include "geometry/displacedmesh/DisplacedMeshPrimitive2d.h"
#include "geometry/displacedmesh/SimpleMappedSurface.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>
#include <thread>

namespace TUtils {

namespace {

// The ray kind of the core's displacement evaluations.
constexpr int displacementSampleRay = 0x20001;
// water_level at or below this means no water level.
constexpr float noWaterLevel = -1e29f;

}  // namespace

// Prepares one context per worker index, each with a made-up ray and hit, so that textures can be
// evaluated without tracing. Without a renderer the entries stay null, and sample returns 0 for
// them.
void DisplacedMeshInstance::makeSamplingContexts(TeskRenderer* r, int count) {
  contextOwner = r;
  samplingContexts.assign(size_t(count), nullptr);
  // The blur acts as a constant uvw footprint: 0.01 gives (0.01, 0, 0) and (0, 0.01, 0), while
  // unfiltered textures get a footprint of zero.
  const float f = settings.filterTexture ? settings.filterBlur : 0.0f;
  for (int i = 0; i < count; i++) {
    TeskContext* c = r ? r->newShadingContext(i) : nullptr;
    samplingContexts[size_t(i)] = c;
    if (!c) continue;
    c->clear();
    c->setRay(0, 0, TraceRay(TracePoint(), Vector(0, 0, 1)), displacementSampleRay, 0, 0, double(1e18f), nullptr,
              Color(1, 1, 1));
    IntersectionData placeholder;
    placeholder.normal = placeholder.gnormal = Vector(0, 0, 1);
    placeholder.distance = 1.0;
    c->setRayResult(1, placeholder, 0);
    c->uvwFootprintU = Vector(f, 0, 0);
    c->uvwFootprintV = Vector(0, f, 0);
  }
}

// Writes to the context of its index, so two threads must not sample with the same index at once.
// A bad index, a null context or no texture gives 0.
float DisplacedMeshInstance::sample(float u, float v, int threadIndex) {
  if (threadIndex < 0 || size_t(threadIndex) >= samplingContexts.size()) return 0;
  TeskContext* c = samplingContexts[size_t(threadIndex)];
  if (!c) return 0;
  SimpleMappedSurface surface(u, v);
  c->sampleU = u;
  c->sampleV = v;
  c->rayresult.shadeData = &surface;
  // A new shading point, so that per-thread result caches never hand one
  // sample's value to the next.
  c->shadeStamp = c->newShadeStamp();
  float value = 0;
  if (settings.colorTexture) {
    const Color col = settings.colorTexture->getTexColor(*c).color;
    // The colour texture wins when both are set; (0.2, 0.4, 0.9) becomes a height of 0.5.
    value = (col.r + col.g + col.b) / 3.0f;
  } else if (settings.floatTexture) {
    value = settings.floatTexture->getTexFloat(*c);
  }
  // `surface` lives on this stack frame, so the context must not keep pointing at it after the
  // return.
  c->rayresult.shadeData = nullptr;
  return value;
}

// The contexts must exist before the map's init, which is handed this instance as its sampler. The
// height bounds follow from the finished map and are set before the primitives are created.
void DisplacedMeshInstance::build2d(TeskRenderer* r, ProgressCallback* log, const char* name) {
  TeskSequenceData* seq = r ? &r->getSequenceData() : nullptr;
  ThreadManager* threads = seq ? seq->threadManager : nullptr;
  // One count for the contexts and the sampling workers, so that every
  // worker index has its context.
  int count = threads ? threads->getNumThreads() : 1;
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of one worker.
  if (count <= 0) count = int(std::max(1u, std::thread::hardware_concurrency()));
  makeSamplingContexts(r, count);

  DisplacementMap2dParams params;
  params.sampler = this;
  params.amount = settings.amount;
  params.shift = settings.shift;
  // A level of -1e30 turns water off, while 0 is a real level and turns it on.
  params.waterFlag = settings.waterLevel > noWaterLevel ? 1 : 0;
  params.waterLevel = settings.waterLevel;
  params.precision = settings.precision;
  params.resolution = settings.resolution;
  params.tightBounds = settings.tightBounds;
  if (params.resolution < DisplacementMap2d::minResolution || params.resolution > DisplacementMap2d::maxResolution) {
    const int clamped =
        std::clamp(params.resolution, DisplacementMap2d::minResolution, DisplacementMap2d::maxResolution);
    // Clamping to the maximum happens only to a resolution that was too large, so just that
    // message mentions memory; the shift by 20 turns bytes into MB.
    if (log && clamped == DisplacementMap2d::maxResolution)
      log->warning("%s: resolution %d is taken as %d, the largest whose map fits %lld MB\n", name, params.resolution,
                   clamped, (long long)(DisplacementMap2d::maxBytes >> 20));
    else if (log)
      log->warning("%s: resolution %d is taken as %d\n", name, params.resolution, clamped);
    params.resolution = clamped;
  }
  if (params.precision < 1) {
    if (log) log->warning("%s: precision %d is taken as 1\n", name, params.precision);
    params.precision = 1;
  }
  displacementMap = std::make_unique<DisplacementMap2d>();
  displacementMap->init(params, log, threads, count);
  displacementMap->buildTree(log);
  float m0, m1;
  displacementMap->getRange(m0, m1);
  // A minimum above the maximum means the map has no height range, and the bounds then shrink to
  // the shift alone.
  if (m0 <= m1) {
    // A negative amount swaps the ends, so they are sorted: amount -2, shift 1 and heights 0 to
    // 0.5 give a = 1 and b = 0, hence bounds 0 to 1.
    const float a = settings.amount * m0 + settings.shift, b = settings.amount * m1 + settings.shift;
    settings.minBound = Vector(0, 0, std::min(a, b));
    settings.maxBound = Vector(0, 0, std::max(a, b));
  } else {
    settings.minBound = settings.maxBound = Vector(0, 0, settings.shift);
  }

  RayServerInterface* server = seq ? seq->rayServer : nullptr;
  if (sampleCount == 1) {
    staticPrimitive2d = std::make_unique<StaticDisplacedMeshPrimitive_2d>(this);
    if (server) server->addStaticDynamicPrimitive(staticPrimitive2d.get(), nullptr, server->newId());
    return;
  }
  for (int i = 0; i + 1 < sampleCount; i++) {
    movingPrimitives2d.push_back(std::make_unique<MovingDisplacedMeshPrimitive_2d>(this, i));
    if (server) server->addMovingDynamicPrimitive(movingPrimitives2d.back().get(), nullptr, server->newId());
  }
}

// Primitives go before the map. Contexts return to the renderer that created them, which must
// therefore still be alive, even when the destructor is the caller. Everything is emptied at the
// end, so a second call does nothing.
void DisplacedMeshInstance::release2d() {
  staticPrimitive2d.reset();
  movingPrimitives2d.clear();
  displacementMap.reset();
  for (TeskContext* c : samplingContexts)
    if (c && contextOwner) contextOwner->deleteShadingContext(c);
  samplingContexts.clear();
  contextOwner = nullptr;
}

}  // namespace TUtils
