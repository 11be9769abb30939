#include "platform/renderer/RenderContext.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/Shadeable.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"
#include "platform/renderer/CoreShading.h"
#include "raycast/settings/SettingsLightLinker.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {


bool isBlack(const Color& c) { return c.r <= 0 && c.g <= 0 && c.b <= 0; }

// Blank hit records to copy from: a temporary built on the stack for every
// ray is read back before its stores have landed, which stalls.
const TeskHitResult blankHit;
// A ray at least this long ends at no point: it runs on (a far light's
// shadow ray, an unbounded ray).
constexpr double unboundedRay = 1e17;

const TeskHitResult blankMiss = [] {
  TeskHitResult miss;
  miss.distance = 1e18;
  return miss;
}();

// `p` moved off the surface of geometric normal `gn` to the side `dir` leaves
// on, by the ray offset; far from the origin the offset grows with the
// coordinates so that their rounding cannot put the point back behind the
// surface.
TracePoint offsetPoint(const TracePoint& p, const Vector& gn, const Vector& dir, double offset) {
  const double side = dotd(dir, gn) < 0 ? -1.0 : 1.0;
  const double scale = side * offset * std::max({1.0, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  return TracePoint(p.x + gn.x * scale, p.y + gn.y * scale, p.z + gn.z * scale);
}

// `out` = normalize(v); whether out is at least 0.5 long. Where |v| lies
// well inside the float range the quotient is unit to a few ulps, so the
// second root is taken only outside it (a zero, a NaN, an extreme length).
bool normalizeChecked(const Vector& v, Vector& out) {
  float len;
  out = normalize(v, len);
  if (len >= 1e-18f && len <= 1e18f) return true;
  return !(out.length() < 0.5f);
}

}  // namespace

void RenderContext::startFrom(RenderContext& from, int kind, unsigned flags) {
  parent = &from;
  spawner = &from;
  rayTime = from.rayTime;
  imageX = from.imageX;
  imageY = from.imageY;
  rayType = kind;
  rayFlags = flags;
  rayDepth = from.rayDepth;
  giDepth = from.giDepth;
  rayOrigin = from.rayresult.hitPoint;
  rayDir = from.rayDir;
  rayMin = 0;
  rayMax = 1e18;
  // A point inside a medium (hitFlagOther) lies on no surface to skip.
  skipTag = (from.hitFlags & hitFlagSurface) ? from.hitTag : 0;
  fogDepth = from.fogDepth;
  wavelength = from.wavelength;
  rayDirDx = from.rayDirDx;
  rayDirDy = from.rayDirDy;
  rayOrgDx = from.rayOrgDx;
  rayOrgDy = from.rayOrgDy;
  envOverride = from.envOverride;
  envPriority = from.envPriority;
  pathMultiplier = from.pathMultiplier;
  freeStart = false;
  sampleProbability = 1e18f;  // a direction no BSDF sampled counts as a mirror direction
  sampling = SamplingState();  // a new ray: what spawned it hands on a sequence if it has one
}

TeskContext* RenderContext::newSpawnContext(int rayKind, const Color& filter, unsigned flags, const Vector& normal) {
  const int gi = giDepth + ((flags & rayFlagGI) ? 1 : 0);
  if (!(hitFlags & (hitFlagSurface | hitFlagOther)) || rayDepth + 1 > getOptions().maxDepth || gi > frame().maxGIDepth)
    return nullptr;
  RenderContext* c = thread->acquireFrom(*this, rayKind, flags);
  c->rayDepth = rayDepth + 1;
  c->giDepth = gi;
  c->spawnFilter = filter;
  c->pathMultiplier = pathMultiplier * filter;
  c->rayDir = normal;
  return c;
}

TeskContext* RenderContext::newSameContext(int) {
  RenderContext* c = thread->acquireFrom(*this, rayType, rayFlags);
  // The same ray: it starts where this one did, in the same media.
  c->spawner = spawner;
  c->freeStart = freeStart;
  c->rayOrigin = rayOrigin;
  c->rayMin = rayMin;
  c->rayMax = rayMax;
  c->skipTag = skipTag;
  c->sampleProbability = sampleProbability;
  c->rayWeight = rayWeight;
  c->rayDepth = rayDepth;
  c->fogDepth = fogDepth + 1;
  c->sampleIndex = sampleIndex;
  c->sampling = sampling;  // the same ray draws from the same sequence
  c->rayresult = rayresult;
  c->hitFlags = hitFlags;
  c->currentPoint = currentPoint;
  c->referencePoint = referencePoint;
  c->volumeCount = volumeCount;
  std::copy(volumes, volumes + volumeCount, c->volumes);
  c->volume = volume;
  return c;
}

void RenderContext::releaseContext(TeskContext* child) {
  // Children come only from newSpawnContext, i.e. from this thread's arena.
  if (child) thread->release(static_cast<RenderContext*>(child));
}

int RenderContext::findAnyHit(const TraceRay& ray, double start, double end) {
  RayServerInterface* server = frame().server;
  const float length = ray.dir.length();
  if (!server || !(length > 0) || !(end > start)) return 0;
  const double origin[3] = {ray.p.x + ray.dir.x * start, ray.p.y + ray.dir.y * start, ray.p.z + ray.dir.z * start};
  RayRecord r;
  r.setRay(origin, ray.dir / length, 0.0, (end - start) * length);
  r.skipTag = skipTag;
  r.time = float(rayTime);
  return server->anyHit(r, threadIndex) > 0 ? 1 : 0;
}

TracePoint RenderContext::startPoint() const {
  if (!spawner || freeStart) return rayOrigin;
  return offsetPoint(rayOrigin, spawner->rayresult.gnormal, rayDir, getOptions().rayOffset);
}

void RenderContext::takeVolumes() {
  if (spawner) takeVolumesFrom(*spawner, !freeStart);
}

void RenderContext::takeVolumesFrom(const RenderContext& from, bool cross) {
  // Outside every medium and off a surface that bounds none (every ray of a
  // scene without volumes): nothing to copy or cross.
  if (!from.volumeCount && !from.surfaceMedium()) {
    volumeCount = 0;
    volume = nullptr;
    return;
  }
  volumeCount = from.volumeCount;
  std::copy(from.volumes, from.volumes + volumeCount, volumes);
  if (cross) crossSurface(from);
  volume = volumeCount ? volumes[volumeCount - 1] : nullptr;
}

void RenderContext::crossSurface(const RenderContext& at) {
  TeskVolume* v = at.surfaceMedium();
  // Through the surface: entering it from the front, leaving it from the back.
  if (v && (at.hitFlags & hitFlagSurface) && dotd(rayDir, at.viewSideNormal()) < 0) {
    if (!at.rayresult.backFace) {
      if (volumeCount < maxVolumes) volumes[volumeCount++] = v;
    } else {
      for (int i = volumeCount - 1; i >= 0; i--)
        if (volumes[i] == v) {
          std::copy(volumes + i + 1, volumes + volumeCount, volumes + i);
          volumeCount--;
          break;
        }
    }
  }
  volume = volumeCount ? volumes[volumeCount - 1] : nullptr;
}

int RenderContext::findNearestHit() { return nearestHitOf(thread->newTraceSerial()); }

bool RenderContext::queryNearestHit(uint32_t serial, RayRecord& ray, NearestHitRecorder& cb) {
  hitFlags = 0;
  hitTag = 0;
  traceSerial = serial;
  takeVolumes();
  const TracePoint o = startPoint();
  const double origin[3] = {o.x, o.y, o.z};
  ray.setRay(origin, rayDir, rayMin, rayMax);
  ray.skipTag = skipTag;
  ray.time = float(rayTime);
  ray.context = this;
  RayServerInterface* server = frame().server;
  return server && server->intersect(ray, threadIndex, &cb, 0.0) > 0 && cb.filled;
}

int RenderContext::nearestHitOf(uint32_t serial) {
  RayRecord ray;
  NearestHitRecorder cb;
  const bool hit = queryNearestHit(serial, ray, cb);
  return takeNearestHit(hit, ray, cb);
}

int RenderContext::newShadeStamp() { return thread ? thread->newShadeStamp() : TeskContext::newShadeStamp(); }

int RenderContext::takeNearestHit(bool hit, const RayRecord& ray, NearestHitRecorder& cb) {
  if (!hit) {
    rayresult = blankMiss;
    return 0;
  }
  setRayResult(1, cb.data, 0);
  shadeStamp = thread->newShadeStamp();
  Vector gn, n;
  const bool gnUnit = normalizeChecked(cb.data.gnormal, gn), nUnit = normalizeChecked(cb.data.normal, n);
  if (!gnUnit) gn = nUnit ? n : -rayDir;
  if (!nUnit) n = gn;
  // A smooth normal on the other side of the true surface would light it
  // from behind.
  if (dotf(n, gn) < 0) n = -n;
  rayresult.normal = n;
  rayresult.gnormal = gn;
  rayresult.diffuseNormal = n;
  rayresult.backFace = dotf(gn, rayDir) > 0;
  rayresult.normalFlipped = 0;
  hitPositionDifferentials();
  hitTag = ray.hit.surfaceTag;
  rayresult.surfaceTag = hitTag;
  hitFlags = hitFlagSurface;
  return 1;
}

// The hit point's move across the pixel: the ray's origin differentials
// plus its direction differentials carried to the hit's distance, onto the
// plane of the surface there (zero for a ray that grazes the surface).
void RenderContext::hitPositionDifferentials() {
  const Vector& n = rayresult.gnormal;
  const float dn = dotf(rayDir, n);
  const float t = float(rayresult.distance);
  auto onSurface = [&](const Vector& dO, const Vector& dD) {
    if (std::fabs(dn) < 1e-6f) return Vector(0, 0, 0);
    const Vector d = dO + dD * t;
    return d - rayDir * (dotf(d, n) / dn);
  };
  rayresult.dPdx = onSurface(rayOrgDx, rayDirDx);
  rayresult.dPdy = onSurface(rayOrgDy, rayDirDy);
}

Vector RenderContext::shadowOffset(const TeskHitResult& from, const Vector& dir) const {
  TeskShadeData* sd = from.shadeData;
  if (!sd) return Vector(0, 0, 0);
  // Only a ray that leaves on the lit side of the shading normal: one that
  // goes through the surface starts on it.
  const Vector n = from.backFace ? -from.normal : from.normal;
  if (!(dotf(dir, n) > 0)) return Vector(0, 0, 0);
  const Vector lift = sd->getShadowOffset(from, rayTime);
  return std::isfinite(lift.lengthSqr()) ? lift : Vector(0, 0, 0);
}

bool RenderContext::occluded(const Vector& dir) {
  RayServerInterface* server = frame().server;
  if (!server) return false;
  const Vector lift = shadowOffset(rayresult, dir);
  const TracePoint start(rayresult.hitPoint.x + lift.x, rayresult.hitPoint.y + lift.y, rayresult.hitPoint.z + lift.z);
  const TracePoint o = offsetPoint(start, rayresult.gnormal, dir, getOptions().rayOffset);
  const double origin[3] = {o.x, o.y, o.z};
  RayRecord ray;
  ray.setRay(origin, dir, 0.0, 1e18);
  ray.skipTag = hitTag;
  ray.time = float(rayTime);
  return server->anyHit(ray, threadIndex) > 0;
}

Color RenderContext::transmittance(const Vector& dir) {
  // Most directions are open or blocked outright: the plain test first.
  if (!occluded(dir)) return Color(1.0f);
  if (!(hitFlags & hitFlagSurface)) return Color(0.0f);
  // The shadow ray the shadow context spawnShadowContext would give traces
  // (its kind, flags, time, depths, skip tag and volumes from this hit),
  // without taking a context for it.
  const ShadowRayStart s{.flags = rayFlagShadow, .parent = this, .light = nullptr, .skipTag = hitTag, .volumesFrom = this};
  Color o, seen;  // what the surfaces along the ray show is no light here
  traceShadowFrom(s, TraceRay(rayresult.hitPoint, dir), 0, 1e18, &rayresult, o, seen);
  return Color(std::clamp(1 - o.r, 0.0f, 1.0f), std::clamp(1 - o.g, 0.0f, 1.0f), std::clamp(1 - o.b, 0.0f, 1.0f));
}

void RenderContext::shadeHit() {
  // Unless something shades it, the hit is opaque black.
  mtlresult.color = Color(0.0f);
  mtlresult.transparency = Color(0.0f);
  mtlresult.alpha = Color(1.0f);
  mtlresult.alphaTransparency = Color(0.0f);
  currentVolume = nullptr;
  // What the material says of the object (a wrapper's surface properties) is the hit's own.
  surfaceProperties = nullptr;
  surfaceFlags = 0;
  directLightTaken = false;
  if (!(hitFlags & hitFlagSurface)) return;
  // The hit's shade data shades it: through its material, else through its
  // BSDFs or the default material (BSDFShadeable).
  TeskShadeData* sd = rayresult.shadeData;
  if (Shadeable* shadeable = sd ? sd->getShadeable() : nullptr) {
    shadeable->shade(*this);
    return;
  }
  // Shade data that cannot shade: its BSDFs, else the default material.
  shadeThroughBSDF(*this, sd ? static_cast<BSDFInterface*>(sd->getInterface(EXT_BSDF)) : nullptr);
}

void RenderContext::shadeThroughVolume() {
  if (!volume || !volume->shadeVolume(*this)) {
    shadeHit();
    return;
  }
  const ShadeResult v = volresult;
  // A medium nothing comes through (a translucent scatter, thick fog) hides
  // the surface at the segment's end: it is not shaded.
  if (isBlack(v.transparency) && isBlack(v.alphaTransparency)) {
    currentVolume = nullptr;
    mtlresult = v;
    return;
  }
  shadeHit();
  ShadeResult& r = mtlresult;
  r.color = v.color + v.transparency * r.color;
  r.alpha = v.alpha + v.alphaTransparency * r.alpha;
  r.transparency = v.transparency * r.transparency;
  r.alphaTransparency = v.alphaTransparency * r.alphaTransparency;
}

Color RenderContext::shadeAndContinue() {
  shadeThroughVolume();
  Color color = mtlresult.color;
  Color through = mtlresult.transparency;
  // The alpha behind transparent surfaces adds up alike, through their alpha transparency.
  Color alpha = mtlresult.alpha;
  Color alphaThrough = mtlresult.alphaTransparency;
  // The same ray goes on behind transparent surfaces, one after the other
  // (a loop, so the transparency levels cost no stack); what it sees there
  // shows through by the product of their transparencies.
  RenderContext* at = this;
  for (int level = transparencyLevel; !isBlack(through) && level < getOptions().transparencyLevels; level++) {
    RenderContext* next = thread->acquireFrom(*at, rayType, rayFlags);
    next->transparencyLevel = level + 1;
    next->channelFlags = channelFlags;
    next->sampleProbability = sampleProbability;
    next->colorMultiplier = colorMultiplier;
    next->pathMultiplier = pathMultiplier * through;
    if (rayMax < unboundedRay) next->rayMax = std::max(0.0, at->rayMax - at->rayresult.distance);
    // The same ray going on: what it met once (a dome) it does not meet again.
    const bool hit = next->nearestHitOf(traceSerial) != 0;
    if (hit) next->shadeThroughVolume();
    // The surface before stays until the next one is shaded: it is the
    // next one's parent.
    if (at != this) thread->release(at);
    at = next;
    if (!hit) {
      color += next->getEnvironment() * through;
      break;
    }
    color += next->mtlresult.color * through;
    through = through * next->mtlresult.transparency;
    alpha += next->mtlresult.alpha * alphaThrough;
    alphaThrough = alphaThrough * next->mtlresult.alphaTransparency;
  }
  if (at != this) thread->release(at);
  mtlresult.color = color;
  mtlresult.alpha = alpha;
  return color;
}

bool RenderContext::shadeOpenSegment(double end) {
  if (!volume) return false;
  const TracePoint o = rayOrigin;
  rayresult = TeskHitResult();
  rayresult.hitPoint = TracePoint(o.x + rayDir.x * end, o.y + rayDir.y * end, o.z + rayDir.z * end);
  rayresult.distance = end;
  rayresult.normal = rayresult.gnormal = rayresult.diffuseNormal = -rayDir;
  return volume->shadeVolume(*this) != 0;
}

Color RenderContext::trace() {
  if (!findNearestHit()) {
    Color env = getEnvironment();
    mtlresult.color = env;
    mtlresult.transparency = Color(0.0f);
    mtlresult.alpha = Color(0.0f);
    mtlresult.alphaTransparency = Color(1.0f);
    // Inside a medium the environment shows through what the medium lets
    // through over the ray's whole length.
    if (shadeOpenSegment(rayMax)) {
      const ShadeResult& v = volresult;
      env = v.color + v.transparency * env;
      mtlresult.color = env;
      mtlresult.alpha = v.alpha;
      mtlresult.alphaTransparency = v.alphaTransparency;
    }
    return env;
  }
  return shadeAndContinue();
}

Color RenderContext::traceUnitDir(const Vector& dir, double minDistance, double maxDistance) {
  rayDir = dir;
  rayMin = minDistance;
  rayMax = maxDistance;
  Color c = trace();
  if (!(hitFlags & (hitFlagSurface | hitFlagOther))) {
    const float w = environmentLightWeight(*this, sampleProbability);
    c *= w;
    mtlresult.color *= w;
  }
  return c;
}

Color RenderContext::traceUnitRay(const TraceRay& ray, double minDistance, double maxDistance) {
  freeStart = true;
  rayOrigin = ray.p;
  skipTag = 0;
  return traceUnitDir(ray.dir, minDistance, maxDistance);
}

Color RenderContext::evalDiffuse() { return coreEvalDiffuse(*this); }

Color RenderContext::evalLight(BSDFSampler& bsdf, LightScope scope) {
  BRDFSampler* brdf = bsdf.sideBRDF(*this);
  // A point inside a medium (a hit of kind hitFlagOther) is lit as a surface is.
  if (!brdf || !(hitFlags & (hitFlagSurface | hitFlagOther)) || (rayFlags & rayFlagShadow)) return Color(0.0f);
  if (scope == LightScope::sceneLights) return coreEvalSceneLights(*this, *brdf);
  const Color c = coreEvalLight(*this, *brdf);
  directLightTaken = true;
  return c;
}

void RenderContext::evalMatte(Color& unshadowed, Color& shadowed) { coreEvalMatte(*this, unshadowed, shadowed); }

void RenderContext::coreTraceForward(BRDFSampler& brdf, int doDiffuse) {
  TUtils::coreTraceForward(*this, brdf, doDiffuse);
}

bool RenderContext::shadeThroughSubBSDFs(BRDFSampler& brdf) {
  if (!frame().subBSDFs || brdf.getNumSubBRDFs() <= 0) return false;
  coreLayeredForward(*this, brdf);
  return true;
}

Color RenderContext::getEnvironment() {
  if (envOverride) return envOverride->getTexColor(*this).color;
  return frame().environment.seen(*this);
}

double RenderContext::newRayValue() {
  rayValue = thread->random.next();
  return rayValue;
}

TeskVolume* RenderContext::getVolumeStack(TeskVolume* inside) {
  if (!inside) return volumeCount ? volumes[volumeCount - 1] : nullptr;
  for (int i = volumeCount - 1; i > 0; i--)
    if (volumes[i] == inside) return volumes[i - 1];
  return nullptr;
}

void RenderContext::adaptiveSample(Color& result, AdaptiveColorSampler& sampler, TeskContext& child, int samples,
                                   int streamId) {
  TeskContext::adaptiveSample(result, sampler, child, rayDepth == 0 ? samples : 1, streamId);
}

TeskContext* RenderContext::spawnShadowContext(int, const Color& lightColor, unsigned flags, const Vector& normal) {
  if (!(hitFlags & (hitFlagSurface | hitFlagOther))) return nullptr;
  RenderContext* c = thread->acquireFrom(*this, rayKindCamera, flags | rayFlagShadow);
  c->rayDepth = rayDepth;
  c->shadowLightColor = lightColor;
  c->rayDir = normal;
  return c;
}

void RenderContext::releaseShadowContext(TeskContext* shadow) {
  if (shadow) thread->release(static_cast<RenderContext*>(shadow));
}

int RenderContext::hitNodeID() const {
  TeskShadeData* sd = rayresult.shadeData;
  auto* d = sd ? static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA)) : nullptr;
  return d ? d->getInstanceID() : -1;
}

bool RenderContext::hitOpaqueToShadows(TeskShadeData* sd) {
  // Asked as shadeHit would shade the hit.
  if (Shadeable* shadeable = sd ? sd->getShadeable() : nullptr) return shadeable->opaqueToShadows(*this);
  return providerOpaqueToShadows(*this, sd ? static_cast<BSDFInterface*>(sd->getInterface(EXT_BSDF)) : nullptr);
}

int RenderContext::shadowFirstHitAnswer(const RenderContext& probe, bool hit, const NearestHitRecorder& cb) {
  if (frame().linker || getOptions().transparencyLevels < 0) return -1;
  // A ray inside a medium answers for the medium too: the loop's road.
  if (probe.volume || probe.volumeCount) return -1;
  if (!hit) return 0;
  return hitOpaqueToShadows(cb.data.shadeData) ? 1 : -1;
}

void RenderContext::traceShadowRay(const TraceRay& ray, double start, double end, const TeskHitResult* from) {
  const ShadowRayStart s{
      .flags = rayFlags, .parent = parent, .light = shadowLight, .skipTag = skipTag, .volumesFrom = spawner};
  traceShadowFrom(s, ray, start, end, from, shadowOpacity, mtlresult.color);
}

// The body of traceShadowRay for a shadow context of `s` and this context's
// thread, time and depths.
void RenderContext::traceShadowFrom(const ShadowRayStart& s, const TraceRay& ray, double start, double end,
                                    const TeskHitResult* from, Color& opacityOut, Color& seenOut) {
  opacityOut = Color(0.0f);
  const float length = ray.dir.length();
  if (!(length > 0) || !(end > start)) return;
  // The segment from the spawner's surface, which the first ray skips; each
  // surface met shades for its transparency only and the ray goes on behind it.
  RenderContext* probe = thread->acquire();
  probe->rayFlags = s.flags | rayFlagShadow;
  probe->rayTime = rayTime;
  probe->rayDepth = rayDepth;
  // What the probe hits sees the shading point the shadow ray leaves from
  // as its parent (a light tells its own shadow rays by it).
  probe->parent = s.parent;
  probe->shadowLight = s.light;
  probe->giDepth = giDepth;
  probe->rayDir = ray.dir / length;
  probe->rayMax = (end - start) * length;
  TracePoint origin(ray.p.x + ray.dir.x * start, ray.p.y + ray.dir.y * start, ray.p.z + ray.dir.z * start);
  // Where the surface it leaves moves its shadow rays (onto the smooth
  // surface its shading normals describe), the ray starts there, on the
  // side it is seen from; one that ends at a point (a light's sample) is
  // aimed at that point again.
  const Vector lift = from ? shadowOffset(*from, probe->rayDir) : Vector(0, 0, 0);
  const bool lifted = lift.lengthSqr() > 0;
  if (lifted) {
    const TracePoint moved(origin.x + lift.x, origin.y + lift.y, origin.z + lift.z);
    if (probe->rayMax < unboundedRay) {
      const double dx = origin.x + double(probe->rayDir.x) * probe->rayMax - moved.x;
      const double dy = origin.y + double(probe->rayDir.y) * probe->rayMax - moved.y;
      const double dz = origin.z + double(probe->rayDir.z) * probe->rayMax - moved.z;
      const double remaining = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (remaining > 0) {
        probe->rayDir = Vector(float(dx / remaining), float(dy / remaining), float(dz / remaining));
        probe->rayMax = remaining;
      }
    }
    origin = moved;
  }
  // Off the surface it leaves, as every other secondary ray starts: a point
  // a rounding below the surface would meet a neighbour of the face the
  // skip tag leaves out right where it starts.
  probe->rayOrigin = from ? offsetPoint(origin, from->gnormal, probe->rayDir, getOptions().rayOffset) : origin;
  probe->rayMin = 0;
  probe->skipTag = s.skipTag;
  // The probe travels in the media of the point it leaves from (through that
  // point's surface when it goes through it, which a lifted ray does not);
  // it keeps its stack as it passes surfaces, so fog between them dims the
  // light.
  if (s.volumesFrom) probe->takeVolumesFrom(*s.volumesFrom, !lifted);
  // The first hit, asked for once. Most shadow rays meet nothing or an
  // opaque surface first: answered without shading, as the loop below would
  // answer them; the loop takes up the hit otherwise.
  RayRecord firstRay;
  NearestHitRecorder firstHit;
  const bool hitFirst = probe->queryNearestHit(thread->newTraceSerial(), firstRay, firstHit);
  if (const int blocked = shadowFirstHitAnswer(*probe, hitFirst, firstHit); blocked >= 0) {
    thread->release(probe);
    opacityOut = Color(float(blocked));
    seenOut = Color(0.0f);
    return;
  }
  // Each surface met blocks what of the light still comes through by
  // 1 - its transparency, except a light's own emitter, which ends the
  // light's shadow rays unoccluded by answering transparency and alpha 0.
  // What the surfaces show along the way (a portal's view behind it) sums
  // into the shadow context's colour.
  Color through(1.0f), opacity(0.0f), seen(0.0f);
  const LightLinkerInterface* linker = frame().linker;
  // The probe's segment inside the innermost medium blocks by 1 - the
  // transparency the volume shaded; false when no light is left.
  const auto takeMedium = [&] {
    const Color& vt = probe->volresult.transparency;
    const Color m(std::clamp(vt.r, 0.0f, 1.0f), std::clamp(vt.g, 0.0f, 1.0f), std::clamp(vt.b, 0.0f, 1.0f));
    opacity += through * Color(1 - m.r, 1 - m.g, 1 - m.b);
    seen += through * probe->volresult.color;
    through = through * m;
    return !isBlack(through);
  };
  const auto throughMedium = [&] {
    if (!probe->volume || !probe->volume->shadeVolume(*probe)) return true;
    return takeMedium();
  };
  for (int level = 0; level <= getOptions().transparencyLevels; level++) {
    if (!(level == 0 ? probe->takeNearestHit(hitFirst, firstRay, firstHit) : probe->findNearestHit())) {
      // A light inside the medium: the last segment ends at the light.
      if (probe->rayMax < unboundedRay && probe->shadeOpenSegment(probe->rayMax)) takeMedium();
      break;
    }
    // The segment inside the innermost medium, in front of the surface.
    if (!throughMedium()) break;
    probe->currentVolume = nullptr;
    Color t(1.0f), shown(0.0f);
    bool endsUnoccluded = false;
    if (!linker || const_cast<LightLinkerInterface*>(linker)->castsShadows(probe->hitNodeID(), s.light)) {
      probe->shadeHit();
      const ShadeResult& r = probe->mtlresult;
      t = r.transparency;
      shown = r.color;
      endsUnoccluded = isBlack(r.transparency) && isBlack(r.alpha) && isBlack(r.alphaTransparency);
    }
    t = Color(std::clamp(t.r, 0.0f, 1.0f), std::clamp(t.g, 0.0f, 1.0f), std::clamp(t.b, 0.0f, 1.0f));
    if (!endsUnoccluded) opacity += through * Color(1 - t.r, 1 - t.g, 1 - t.b);
    seen += through * shown;
    through = through * t;
    if (isBlack(through)) break;
    if (level == getOptions().transparencyLevels) {
      opacity += through;  // too many surfaces: the rest counts as blocked
      break;
    }
    const double d = probe->rayresult.distance;
    probe->crossSurface(*probe);
    probe->rayOrigin = probe->rayresult.hitPoint;
    probe->rayMax = std::max(0.0, probe->rayMax - d);
    probe->skipTag = probe->hitTag;
    if (probe->rayMax <= 0) break;
  }
  thread->release(probe);
  opacityOut = opacity;
  seenOut = seen;
}

// Every field a blank context holds, but for those each taker of a context
// sets before use (origin and direction), the volume slots past volumeCount
// and the shadow ray, which counts only once shadowRayPrepared says so: field
// by field, since a whole blank context built and copied for every ray costs
// more than its shading (copied from one blank built once it costs more too:
// its loads besides the stores). A context that starts from a spawner
// (startFrom, which writes them all next) skips the fields of the ray's start
// and path: about a fifth of the stores. A field added to the context is
// reset here too.
void RenderContext::resetForRay(bool startsFromSpawner) {
  static_assert(sizeof(RenderContext) == 1080, "a new field of the context: reset it in resetForRay");
  if (!startsFromSpawner) {
    parent = spawner = nullptr;
    rayTime = 0;
    imageX = imageY = 0;
    rayType = rayKindCamera;
    rayFlags = 0;
    rayDepth = giDepth = 0;
    rayMin = 0;
    rayMax = 1e18;
    skipTag = 0;
    fogDepth = 0;
    wavelength = 0;
    rayDirDx = rayDirDy = Vector();
    rayOrgDx = rayOrgDy = Vector();
    envOverride = nullptr;
    envPriority = noEnvironmentPriority;
    pathMultiplier = Color(1.0f);
    freeStart = false;
    sampleProbability = 1;
    sampling = SamplingState();
  }
  shadeStamp = 0;
  currentPoint = referencePoint = TracePoint();
  rayresult = blankHit;
  volume = nullptr;
  volumeHook = nullptr;
  rayValue = 0;
  rayWeight = Color(1.0f);
  hitFlags = 0;
  traceSerial = 0;
  colorMultiplier = Color(1.0f);
  uvwFootprintU = uvwFootprintV = Vector();
  sampleU = sampleV = 0;
  sampleIndex = 0;
  currentVolume = nullptr;
  shadingBRDF = nullptr;
  mtlresult = ShadeResult();
  volresult = ShadeResult();
  directLightTaken = false;
  channels = nullptr;
  fragmentList = nullptr;
  channelFlags = 0;
  surfaceProperties = nullptr;
  surfaceFlags = 0;
  specularLight = Color();
  accumulation = nullptr;
  sideCode = irradianceMapField = 0;
  shadowLight = nullptr;
  shadowLightColor = shadowOpacity = Color();
  shadowRayPrepared = false;
  shadowStart = 0;
  shadowEnd = 1;
  spawnFilter = Color(1.0f);
  transparencyLevel = 0;
  hitTag = 0;
  volumeCount = 0;
}

int RenderThread::newShadeStamp() {
  if (frame.renderer) return frame.renderer->newShadeStamp(index);
  if (++lastStamp == 0) lastStamp = 1;
  return int(lastStamp);
}

RenderContext* RenderThread::take(bool startsFromSpawner) {
  RenderContext* c;
  if (!freeList.empty()) {
    c = freeList.back();
    freeList.pop_back();
    c->resetForRay(startsFromSpawner);
  } else {
    c = &arena.emplace_back();
  }
  c->thread = this;
  c->threadIndex = index;
  c->renderer = frame.renderer;
  c->options = &frame.options;
  return c;
}

RenderContext* RenderThread::acquire() { return take(false); }

RenderContext* RenderThread::acquireFrom(RenderContext& from, int kind, unsigned flags) {
  RenderContext* c = take(true);
  c->startFrom(from, kind, flags);
  return c;
}

RenderContext* RenderThread::cameraRay(const TracePoint& origin, const Vector& dir) {
  RenderContext* c = acquire();
  c->rayOrigin = origin;
  c->rayDir = dir;
  c->sampleProbability = 1e18f;
  // A camera ray's result feeds the image's alpha and the render channels.
  c->rayFlags = rayFlagAllChannels;
  c->channelFlags = channelFlagAllChannels;
  if (frame.environmentMedium) {
    c->volumes[0] = frame.environmentMedium;
    c->volumeCount = 1;
    c->volume = frame.environmentMedium;
  }
  return c;
}

}  // namespace TUtils
