/*
 * Answers a shader's requests to trace a ray, sample one light, gather indirect light and measure
 * occlusion. The callbacks find their run through the user data and work on its TeskContext. Trace
 * and occlusion shoot through a spawned child context that is released afterwards; light and
 * indirect change the shared shading point for one evaluation and put it back. The three request
 * callbacks write a default answer once the destination proves usable, so a later early return
 * still leaves a defined result.
 */
#include "glsl/host/engine/GLSLBRDF.h"
#include "glsl/host/engine/GLSLCallbackSupport.h"
#include "glsl/host/engine/GLSLCallbacks.h"
#include "platform/glslfront/Dialect.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/DirtSampler.h"
#include "shading/brdflib/Refraction.h"

#include <cmath>
#include <cstdio>

namespace TUtils::glslcallback {

namespace {

constexpr double kFarTrace = 1e18;
// Ray flags of the rays a shader traces (the core's values).
constexpr unsigned kTraceSeesEnvironment = rayFlagSeesEnvironment;
constexpr unsigned kTraceReflection = rayFlagSeesEnvironment | rayFlagReflection;
constexpr unsigned kTraceRefraction = rayFlagSeesEnvironment | rayFlagRefraction;
constexpr unsigned kTraceTransparency = rayFlagSeesEnvironment | 0x10000;  // 0x18000
constexpr unsigned kTraceGlossyReflection = kTraceReflection | rayFlagGlossy;
constexpr unsigned kTraceGlossyRefraction = kTraceRefraction | rayFlagGlossy;
constexpr uint32_t kTraceDefaultFlags = 22;  // the flag word of tr_trace(kind, normal)
constexpr unsigned kOcclusionSpawnFlags = 24;
constexpr int kOcclusionSamples = 64;
constexpr int kOcclusionPatternId = 16393302;
constexpr float kOcclusionRadius = 10.0f;
constexpr int kShadingKindSkipsOcclusion = 3;
constexpr int kNoShadingKind = 0;
// Ray kinds of TraceRequest::rayKind.
constexpr int kTraceCameraKind = 3, kTraceTransparencyKind = 11, kTraceRefractionKind = 12,
              kTraceReflectionKind = 13;

// --- rays (slot 55) ---
float averageWeight(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

void traceCallback(shadervm::TraceRequest* r) {
  if (!r || !r->out) return;
  std::memcpy(r->out, kBlackOpaque, sizeof kBlackOpaque);
  Run run(r->userData);
  if (!run) return;
  TeskContext& rc = *run.rc;
  const ShadingOptions& options = rc.getOptions();
  if (averageWeight(rc.rayWeight) <= kTraceMinWeight) return;
  if (((rc.rayFlags & rayFlagGI) && !options.reflectGI) || !options.reflectionRefraction) return;

  const Vector N = normalizedIfLong(turnNormal(*run.engine, readVec3(r->normal)));
  const Vector V = rc.rayDir;
  const Vector D0 = r->direction ? readVec3(r->direction) : Vector(0, 0, 0);
  TeskVolume* medium = rc.getVolumeStack(nullptr);
  // eta is relative to the volume the ray is in: ior 1.0 inside a medium of 1.5 gives about 0.667,
  // and without a medium the divisor is 1.
  const float eta = r->ior / (medium ? medium->getIOR(rc) : 1.0f);
  Vector dir;
  unsigned flags = 0;
  int spawnKind = rayKindReflection;
  Vector refracted, dRx, dRy;
  int totalReflection = 0;
  const bool explicitDir = D0.lengthSqr() > kTinyLengthSqr;
  const int kind = r->rayKind;
  // Computed before the direction is chosen, since even a refraction with its own direction needs
  // totalReflection for its flags and dRx, dRy for the child's differentials.
  if (kind == kTraceRefractionKind)
    getRefractDirDerivs(V, N, eta, refracted, totalReflection, rc.rayDirDx, rc.rayDirDy, dRx, dRy);
  // A direction from the shader adds its flags to those of the parent ray, while the built-in
  // directions below start from a fresh set. This branch also accepts ray kinds that the last
  // branch refuses.
  if (explicitDir) {
    dir = normalize(turnNormal(*run.engine, D0));
    if (kind == kTraceReflectionKind) flags = rc.rayFlags | kTraceReflection;
    else if (kind == kTraceRefractionKind) flags = rc.rayFlags | (totalReflection ? kTraceReflection : kTraceRefraction);
    else if (kind == kTraceTransparencyKind) flags = rc.rayFlags | kTraceTransparency;
    else flags = rc.rayFlags | kTraceSeesEnvironment;
    if (r->flags != kTraceDefaultFlags) flags |= rayFlagGlossy;
  } else if (kind == kTraceReflectionKind) {
    dir = V - 2 * dotf(N, V) * N;
    const Vector& Ng = rc.rayresult.gnormal;
    // The product keeps its sign when Ng is turned round, so the test holds for either facing.
    // With V (0, 0, -1), N (0.8, 0, 0.6) and Ng (0, 0, 1), dir is (0.96, 0, -0.28) and the product
    // -0.28, so the ray becomes (0, 0, 1).
    if (-dotf(V, Ng) * dotf(Ng, dir) < 0) dir = V - 2 * dotf(V, Ng) * Ng;  // below the surface: mirror about Ng
    flags = kTraceGlossyReflection;
  } else if (kind == kTraceRefractionKind) {
    dir = refracted;
    flags = totalReflection ? kTraceGlossyReflection : kTraceGlossyRefraction;
  } else if (kind == kTraceTransparencyKind || kind == kTraceCameraKind) {
    // When the shader passes the surface normal unchanged, N cancels and the ray goes straight on
    // along V; a bent normal shifts it by the difference.
    dir = normalize(V + N - rc.rayresult.normal);
    flags = kind == kTraceCameraKind ? kTraceSeesEnvironment : kTraceTransparency;
    if (kind == kTraceCameraKind) spawnKind = rayKindCamera;
  } else {
    return;
  }
  TeskContext* child = rc.newSpawnContext(spawnKind, Color(1.0f), flags, N);
  if (!child) return;
  child->rayFlags = (child->rayFlags & ~rayFlagAllChannels) | (rc.rayFlags & rayFlagAllChannels);
  if (kind == kTraceReflectionKind) setReflectDerivs(rc, *child, dir, 0, kFarTrace);
  if (kind == kTraceRefractionKind) child->rayDirDx = dRx, child->rayDirDy = dRy;
  if (explicitDir) {
    const Vector m = r->multiplier ? readVec3(r->multiplier) : Vector(1, 1, 1);
    child->rayWeight = child->rayWeight * Color(m.x, m.y, m.z);
  }
  // The child's samples go on from the run's sequence, when it drew any; a
  // continuation the shader gave no direction is the renderer's own ray.
  const bool handsOnSequence = explicitDir || kind != kTraceCameraKind;
  if (handsOnSequence && run.call->sampler.active) run.call->sampler.handOn(child->sampling);
  const Color c = child->traceUnitDir(dir, 0, kFarTrace);
  rc.releaseContext(child);
  writeVec4(r->out, Vector(c.r, c.g, c.b), 1);
}

// --- lights (slot 56) ---
struct LightResult {
  float contribution[3];
  float direction[3];
  float dotNL;
};
// Seven floats make 28 bytes. The record crosses to the shader as raw bytes, so a field added here
// must be matched in the front end's record.
static_assert(sizeof(LightResult) == glslfront::kLightRecordBytes);

void lightCallback(shadervm::LightRequest* r) {
  if (!r || !r->result) return;
  if (r->resultBytes < sizeof(LightResult)) {
    // The shader's result struct is not the light record: nothing is written into it.
    Run run(r->userData);
    char text[160];
    std::snprintf(text, sizeof text, "a light result struct holds %u bytes where the light record takes %zu; it is left as it is",
                  r->resultBytes, sizeof(LightResult));
    if (run) run.engine->reportShaderFault(*run.rc, ShaderFault::ShortRecord, text);
    return;
  }
  // Black with dotNL -1 is what the shader reads when there is no run or renderer or the light
  // index is out of range, as if the light stood behind the surface.
  LightResult out{{0, 0, 0}, {0, 0, 0}, -1.0f};
  std::memcpy(r->result, &out, sizeof out);
  Run run(r->userData);
  if (!run || !run.rc->renderer) return;
  TeskContext& rc = *run.rc;
  Table<LightInterface*>* lights = rc.renderer->getSceneLights().getLightList();
  if (!lights || r->lightIndex < 0 || r->lightIndex >= lights->count()) return;
  LightInterface* light = (*lights)[r->lightIndex];
  GLSLBRDF brdf;
  TeskGlobalLightManager* manager = TeskGlobalLightManager::of(rc.renderer);
  brdf.weightLightSamples = manager && manager->weighsLightSamples(rc);
  const Vector n = readVec3(r->normal);
  const Vector worldNormal = rotate(run.engine->cameraToWorld, n);
  const bool flip = dotd(worldNormal, rc.rayresult.normal) < 0;
  if (flip) rc.rayresult.normalFlipped = !rc.rayresult.normalFlipped;
  // The light is evaluated at the shader's position, not at the hit point. Both hitPoint and
  // wpoint are moved and must be put back, because later callbacks of the run read the same
  // context.
  const TracePoint savedPoint = rc.rayresult.hitPoint;
  const Vector savedWPoint = rc.rayresult.wpoint;
  const Vector p = transformPoint(run.engine->cameraToWorld, TracePoint(readVec3(r->position)));
  rc.rayresult.hitPoint = TracePoint(p);
  rc.rayresult.wpoint = p;
  const Color c = light->illuminate(rc, brdf, nullptr);
  brdf.lightFinished(1);
  rc.rayresult.hitPoint = savedPoint;
  rc.rayresult.wpoint = savedWPoint;
  if (flip) rc.rayresult.normalFlipped = !rc.rayresult.normalFlipped;
  // n stays in camera space and is not normalised, so dotNL is a cosine only for a unit n. A
  // direction of zero length stays zero and gives dotNL 0.
  const Vector d = normalizedIfLong(rotate(run.engine->worldToCamera, brdf.direction));
  out = {{c.r, c.g, c.b}, {d.x, d.y, d.z}, float(dotd(d, n))};
  std::memcpy(r->result, &out, sizeof out);
}

// --- indirect light (slot 57) ---
constexpr float kIndirectMinWeight = 1e-6f;

void indirectCallback(shadervm::IndirectLightRequest* r) {
  if (!r || !r->out) return;
  writeVec3(r->out, Vector(0, 0, 0));
  Run run(r->userData);
  if (!run) return;
  TeskGlobalLightManager* manager = TeskGlobalLightManager::of(run.rc->renderer);
  if (!manager) return;
  float w = r->weight;
  // The negated comparison is false for NaN too, so zero, negative and NaN weights all count as 1.
  if (!(w > 0)) w = 1;
  if (w < kIndirectMinWeight) return;
  TeskContext& rc = *run.rc;
  const Vector saved = rc.rayresult.normal;
  rc.rayresult.normal = normalize(turnNormal(*run.engine, readVec3(r->normal)));
  // The weight goes in as a grey colour and is divided out afterwards: w 0.25 passes 0.25 and
  // scales the answer by 4. The minimum above keeps 1 / w at or below about a million.
  const Color c = manager->evalIndirect(rc, Color(w)) * (1.0f / w);
  rc.rayresult.normal = saved;
  writeVec3(r->out, Vector(c.r, c.g, c.b));
}

// --- occlusion (slot 82) ---
float occlusionCallback(void* user) {
  Run run(user);
  if (!run) return 0;
  TeskContext& rc = *run.rc;
  const int shadingKind = kNoShadingKind;  // the stand-in core has no shading kind 3
  if (rc.rayDepth >= kOcclusionMaxDepth || shadingKind == kShadingKindSkipsOcclusion ||
      (rc.rayFlags & rayFlagPassThrough))
    return 0;
  const bool back = rc.rayresult.backFace != 0;
  const Vector N = back ? -rc.rayresult.normal : rc.rayresult.normal;
  TeskContext* probe = rc.newSpawnContext(rayKindGlossy, Color(1.0f), kOcclusionSpawnFlags, N);
  if (!probe) return 0;
  probe->rayDirDx = probe->rayDirDy = Vector(0, 0, 0);
  DirtSampler sampler(nullptr, nullptr, 0);
  sampler.init(rc, N, kOcclusionRadius, 0, 0, 0, back ? -1.0f : 1.0f, 0, probe->rayOrigin.toVector(), Color(0.0f),
               Color(1.0f), true, 0, 0, 0);
  Color result;
  rc.adaptiveSample(result, sampler, *probe, kOcclusionSamples, kOcclusionPatternId);
  rc.releaseContext(probe);
  // The colour in result is not used; the answer is the sum the sampler holds once adaptiveSample
  // has run.
  return sampler.occlusionSum;
}

}  // namespace

// The numbers repeat kTraceSlot, kLightSlot, kIndirectSlot and kOcclusionSlot from
// GLSLCallbacks.h, so a slot that moves must change in both places.
void fillRayCallbackSlots(shadervm::CallbackTable& t) {
  CallbackFn* s = t.slots;
  s[55] = fn(&traceCallback);
  s[56] = fn(&lightCallback);
  s[57] = fn(&indirectCallback);
  s[82] = fn(&occlusionCallback);
}

}  // namespace TUtils::glslcallback
