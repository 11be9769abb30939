// The render loop's shading context: the core's shading services over the
// frame's ray server. Every context belongs to one render thread and comes
// from that thread's arena (children, transparency continuations and camera
// rays alike), so no sample allocates once the arena has grown to the
// deepest path. A child starts at its spawner's hit and decides at trace
// time on which side of that surface it leaves (by the geometric normal):
// its origin moves off the surface by the options' ray offset, the volume
// stack gets the spawner's volume on entering and loses it on leaving.
//
// Hit records: the normals are the surface's own (the smooth one on the
// geometric normal's side); backFace tells that the ray hit the surface from
// its back; normalFlipped stays 0.
#pragma once
#include "platform/core/TeskContext.h"
#include "platform/renderer/EnvironmentLight.h"
#include "platform/renderer/PixelRandom.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace TUtils {

class BSDFInterface;
class NearestHitRecorder;
struct RayRecord;
class TeskShadeData;
class LightInterface;
class LightLinkerInterface;
class RayServerInterface;
class RenderThread;

// What all render threads share during a frame (read-only while tracing).
struct RenderFrame {
  RayServerInterface* server = nullptr;
  TeskRenderer* renderer = nullptr;
  EnvironmentLight environment;
  ShadingOptions options;
  int maxGIDepth = 3;                        // diffuse bounces along a path
  BSDFInterface* defaultMaterial = nullptr;  // for hits without a material of their own
  // The scene's lights evaluated at every shading point (empty with
  // light_doLights off), and how: illuminate, or their samplers.
  std::vector<LightInterface*> lights;
  bool lightSamplers = false;
  LightLinkerInterface* linker = nullptr;  // the frame's light linker, or null
  bool subBSDFs = false;  // BRDFs that list sub-BSDFs are shaded through them
  // The scene's environment volumes as one medium, the outermost of every
  // camera ray's volume stack; null without environment volumes.
  TeskVolume* environmentMedium = nullptr;
};

// Final: the render loop's own calls on it bind directly.
class RenderContext final : public TeskContext {
public:
  TeskContext* newSpawnContext(int rayKind, const Color& filter, unsigned flags, const Vector& normal) override;
  // Every mode makes a child on this context's ray (sameContextOnRay).
  TeskContext* newSameContext(int mode) override;
  void releaseContext(TeskContext* child) override;
  int findAnyHit(const TraceRay& ray, double start, double end) override;
  Color trace() override;
  Color traceUnitDir(const Vector& dir, double minDistance, double maxDistance) override;
  Color traceUnitRay(const TraceRay& ray, double minDistance, double maxDistance) override;
  int findNearestHit() override;
  int newShadeStamp() override;
  // Every surface shades: without a material of its own, as the default one.
  int hitHasMaterial() override { return hitFlags & hitFlagSurface; }
  void shadeHit() override;
  Color evalDiffuse() override;
  // The diffuse lighting of the side's BRDF (light samples and diffuse rays)
  // and its light samples' specular part; the hit's later core lighting
  // (evalDiffuse, coreTraceForward) leaves them out (directLightTaken).
  Color evalLight(BSDFSampler& bsdf, LightScope scope) override;
  // The path's environment override along the ray, else the environment.
  Color getEnvironment() override;
  float getDMCParam(int dimension) override;
  double newRayValue() override;
  TeskVolume* getVolumeStack(TeskVolume* inside) override;
  // Takes all `samples` at the hits of camera rays only and one sample
  // deeper: a path branches once, so its cost does not grow with the power
  // of the depth (the mean of one sample is as unbiased as that of many).
  void adaptiveSample(Color& result, AdaptiveColorSampler& sampler, TeskContext& child, int samples,
                      int streamId) override;
  void coreTraceForward(BRDFSampler& brdf, int doDiffuse) override;
  // With the frame's subBSDFs switch, for a BRDF that lists sub-BSDFs.
  bool shadeThroughSubBSDFs(BRDFSampler& brdf) override;
  BSDFInterface* getDefaultBSDF() override { return frame().defaultMaterial; }
  void evalMatte(Color& unshadowed, Color& shadowed) override;
  TeskContext* spawnShadowContext(int mode, const Color& lightColor, unsigned flags, const Vector& normal) override;
  void releaseShadowContext(TeskContext* shadow) override;
  // Each surface met blocks by 1 - the transparency it shaded, but for one
  // that answers transparency and alpha 0 (a light's emitter ending its own
  // shadow ray), which blocks nothing; every segment inside a medium (the
  // volume stack as for other rays) blocks by 1 - the transparency its
  // volume shaded; what the surfaces showed sums into mtlresult.color. The probe's parent is this shadow context's parent,
  // the point the ray leaves from.
  void traceShadowRay(const TraceRay& ray, double start, double end, const TeskHitResult* hit) override;
  // The render identifier of the node whose surface the ray hit; -1 for none.
  int hitNodeID() const;

  // The geometric normal of the hit turned to the side the ray came from.
  Vector viewSideNormal() const { return rayresult.backFace ? -rayresult.gnormal : rayresult.gnormal; }
  // Whether anything lies along `dir` from this context's hit (a shadow ray).
  bool occluded(const Vector& dir);
  // The move of a shadow ray along `dir` from the hit `from` that its shade
  // data asks for (TeskShadeData::getShadowOffset), for a ray leaving on the
  // side of the shading normal the hit is seen from; else zero.
  Vector shadowOffset(const TeskHitResult& from, const Vector& dir) const;
  // What reaches this context's hit along `dir` from far away: white when
  // nothing lies in the way, else the product of the transparencies of the
  // surfaces met (each shaded for a shadow ray), black behind an opaque one.
  Color transmittance(const Vector& dir);
  const RenderFrame& frame() const;

  RenderThread* thread = nullptr;
  RenderContext* spawner = nullptr;  // whose hit this context's rays leave from, or null
  Color spawnFilter{1, 1, 1};        // the filter the child was spawned with
  int transparencyLevel = 0;         // transparent surfaces passed before this ray
  int64_t hitTag = 0;                // the surface this context's ray hit
  bool freeStart = false;            // the ray starts inside its spawner's medium, off any surface (traceUnitRay)
  bool directLightTaken = false;     // evalLight lit the hit being shaded (until the next shadeHit)

  static constexpr int maxVolumes = 8;
  TeskVolume* volumes[maxVolumes] = {};  // the volume stack, outermost first
  int volumeCount = 0;

  // A used context made blank again for a new ray (RenderThread::acquire);
  // with `startsFromSpawner` but for the fields startFrom sets next.
  void resetForRay(bool startsFromSpawner = false);

private:
  friend class RenderThread;  // acquireFrom starts the context it takes
  // The ray's start and path from `from`: its parent and spawner, time,
  // image position, kind, flags, depths, origin at from's hit, range, skip
  // tag, differentials, environment override, path filter and sampling.
  void startFrom(RenderContext& from, int kind, unsigned flags);
  // findNearestHit as part of the trace `serial`.
  int nearestHitOf(uint32_t serial);
  // The two steps of nearestHitOf: the server's query (whether `cb` holds a
  // filled hit), and the hit it found made this context's.
  bool queryNearestHit(uint32_t serial, RayRecord& ray, NearestHitRecorder& cb);
  int takeNearestHit(bool hit, const RayRecord& ray, NearestHitRecorder& cb);
  // Whether shading the hit of shade data `sd` for a shadow ray certainly
  // answers opaque black (the hit unshaded).
  bool hitOpaqueToShadows(TeskShadeData* sd);
  // traceShadowRay's answer from the probe's first hit (queried, `hit` and
  // `cb`) alone: 0 when the ray meets nothing, 1 when it first meets a
  // surface opaque to shadows (blocked, nothing seen), -1 when the surfaces
  // must be shaded.
  int shadowFirstHitAnswer(const RenderContext& probe, bool hit, const NearestHitRecorder& cb);
  // What a shadow context gives its shadow ray: the ray's flags, the
  // parent its hits see, the light it traces for, its skip tag and the
  // context whose media it starts in (null: none). traceShadowFrom is
  // traceShadowRay's body for it: the opacity, and what the surfaces along
  // the ray show (left as it is when the ray has no length).
  struct ShadowRayStart {
    unsigned flags;
    TeskContext* parent;
    LightInterface* light;
    int64_t skipTag;
    const RenderContext* volumesFrom;
  };
  void traceShadowFrom(const ShadowRayStart& s, const TraceRay& ray, double start, double end,
                       const TeskHitResult* from, Color& opacity, Color& seen);
  void hitPositionDifferentials();
  void takeVolumes();
  // The stack of `from`, passed through its surface when `cross` is set.
  void takeVolumesFrom(const RenderContext& from, bool cross);
  // This context's stack after its ray passes through the surface of `at`'s
  // hit (at's surfaceMedium): the volume joins on the front, leaves on the
  // back; `volume` becomes the innermost.
  void crossSurface(const RenderContext& at);
  // The medium the shaded surface bounds: its BSDF's, else the one the hit
  // record names for the object (null for none).
  TeskVolume* surfaceMedium() const { return currentVolume ? currentVolume : rayresult.volume; }
  TracePoint startPoint() const;
  Color shadeAndContinue();
  // shadeHit, behind the segment of the medium the ray travelled in.
  void shadeThroughVolume();
  // A ray inside a medium that meets nothing before `end` (along the ray):
  // its segment ends there, with a hit record of that point alone (no
  // surface, no shade data, normals against the ray), and the medium shades
  // it into volresult. False when there is no medium or it shades nothing.
  bool shadeOpenSegment(double end);
};

// One render thread's state: its index, the pixel stream its contexts draw
// from and the arena of contexts.
class RenderThread {
public:
  RenderThread(const RenderFrame& frame, int index) : frame(frame), index(index) {}
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  // A blank context of this thread; give it back with release.
  RenderContext* acquire();
  // A blank context whose ray starts from `from` (kind and flags), at from's
  // hit: startFrom's fields written once, not reset first.
  RenderContext* acquireFrom(RenderContext& from, int kind, unsigned flags);
  void release(RenderContext* c) { freeList.push_back(c); }
  // A context for a camera ray from `origin` along `dir` (unit); its
  // direction counts as one no sampling chose (sampleProbability 1e18).
  RenderContext* cameraRay(const TracePoint& origin, const Vector& dir);
  // The stamp of this thread's next shading point: never 0. The renderer's
  // sequence of the thread, which the plug-ins' own contexts share.
  int newShadeStamp();

  // The serial of this thread's next trace: never 0.
  uint32_t newTraceSerial() {
    if (++lastSerial == 0) lastSerial = 1;
    return lastSerial;
  }

  const RenderFrame& frame;
  const int index;
  PixelRandom random;

private:
  RenderContext* take(bool startsFromSpawner);

  std::deque<RenderContext> arena;  // stable addresses
  std::vector<RenderContext*> freeList;
  unsigned lastStamp = 0;  // wraps past 0 without overflow
  uint32_t lastSerial = 0;
};

inline const RenderFrame& RenderContext::frame() const { return thread->frame; }

// Inline for the core's own shading, which calls it on a RenderContext
// directly (two numbers a light sample, one a diffuse ray).
inline float RenderContext::getDMCParam(int) { return std::min(float(thread->random.next()), 0.99999994f); }

}  // namespace TUtils
