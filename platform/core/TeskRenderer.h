// The renderer as plug-ins see it: the sequence data (what holds for the whole
// render), the frame data (the current frame) and the scene's lights. Each
// answers interfaces by identifier, so settings and plug-ins can attach parts
// of their own (the light linker attaches itself to the renderer).
//
// The camera slot: setCameraRaySampler puts a camera in the sequence data's
// slot in place of another (a camera withdrawing itself passes null).
//
// The render object of a plug-in that uses the render as its ray tracer (the
// global light manager's renderBegin receives it): the sequence data's
// progress object and thread manager (its getNumThreads is the render's
// thread count) and the core's own global light manager
// (coreGlobalLightManager); a thread context per thread index; the scene
// services of TeskRenderServices.h: intersectScene, traceEnvironment and the
// scene accessor; the units record (EXT_SDATA_UNITSINFO) of the sequence
// data.
//
// Thread contexts: getThreadContext hands the shading context of a render
// thread, made on first use and kept until the renderer goes; each get
// clears it, sets its thread index and renderer and starts its ray at the
// camera's position. A thread holds its context until releaseContext; the
// contexts of different threads may be taken at the same time.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskSequenceData.h"

#include <memory>
#include <vector>

namespace TUtils {

class TeskPluginInterface;

class GlossyInterpolationMap;
class TeskRenderServices;
class TeskSceneAccessor;
struct IntersectionData;
class IrradianceMapOwner;
class TeskCamera;
class TeskContext;
struct GlossyMapSettings;

class TESK_CORE_API TeskRenderer : public PluginBase {
public:
  TeskRenderer();
  ~TeskRenderer() override;
  TeskSequenceData& getSequenceData() { return sequenceData; }
  TeskFrameData& getFrameData() { return frameData; }
  TeskSceneLights& getSceneLights() { return sceneLights; }

  // The context of render thread `threadIndex`, cleared; null for a negative index.
  TeskContext* getThreadContext(int threadIndex);
  // Gives a context of getThreadContext back; others (and null) are ignored.
  void releaseContext(TeskContext* context);
  // How many thread contexts are taken and not yet given back.
  int getContextsInUse() const;
  // A cleared context of render thread `threadIndex` apart from the thread's
  // own; null for a negative index. Its newShadeStamp draws from the
  // thread's stamps (below), so its points never share a stamp with the
  // thread's other shading points.
  TeskContext* newShadingContext(int threadIndex);
  void deleteShadingContext(TeskContext* context);

  // The stamp of a new shading point of render thread `threadIndex` (never
  // 0): the render loop's contexts and the plug-ins' own contexts of one
  // thread draw from the same sequence, so per-thread caches keyed on the
  // stamp tell all their points apart. Threads past maxStampThreads (and
  // negative indices) share one sequence. Lock-free; any thread.
  int newShadeStamp(int threadIndex);
  static constexpr int maxStampThreads = 1024;

  // The scene services for the render (null: none; an empty scene answers).
  void setRenderServices(TeskRenderServices* services) { renderServices = services; }
  // The nearest surface along rc's ray into `hit`; non-zero on a hit.
  int intersectScene(TeskContext& rc, IntersectionData& hit);
  // rc's result colour becomes the environment along its ray.
  void traceEnvironment(TeskContext& rc);
  // The scene's plug-ins, or null without scene services.
  TeskSceneAccessor* getSceneAccessor();

  // Puts `camera` in the camera slot when the slot holds `old` (flag 1) or
  // whatever it holds (flag 0); null empties it. Answers 1 when it did.
  int setCameraRaySampler(TeskCamera* camera, int flag, TeskCamera* old);

  // Interpolation maps (TeskIrradianceMap.h). Registration runs while
  // nothing shades; the index starts at 0 and grows by one per owner. The
  // map of an index for a render thread: a per-thread owner's made through
  // it on the thread's first use (each thread touches only its own slot); a
  // pre-pass owner's the frame's one map, on every thread (null outside
  // beginFrameIrradianceMaps .. endFrameIrradianceMaps). Null for an
  // unknown index or a thread index outside [0, maxMapThreads).
  int registerIrradianceMapOwner(IrradianceMapOwner* owner);
  GlossyInterpolationMap* getIrradianceMap(int index, int threadIndex);
  // Deletes the owner's maps through it and forgets the owner (its index
  // then answers no map); an owner that goes before the renderer does so.
  void unregisterIrradianceMapOwner(IrradianceMapOwner* owner);
  // Deletes every map through its owner and forgets the owners (render end).
  void releaseIrradianceMaps();
  // The frame's maps of the pre-pass owners, while nothing shades: begin
  // makes each through newIrradianceMap (before the frame's pre-pass) and
  // answers the indices of those that gave a map, in index order; done
  // hands the map of one to its owner's irradianceMapDone and answers it
  // (0 without a map); end deletes them through their owners (after the
  // frame).
  std::vector<int> beginFrameIrradianceMaps();
  int irradianceMapDone(int index);
  void endFrameIrradianceMaps();
  GlossyMapSettings& getGlossyMapSettings();
  static constexpr int maxMapThreads = 1024;

private:
  struct IrradianceMaps;
  std::unique_ptr<IrradianceMaps> irradianceMaps;
  struct ThreadContexts;
  std::unique_ptr<ThreadContexts> threadContexts;
  struct ShadeStamps;
  std::unique_ptr<ShadeStamps> shadeStamps;
  TeskRenderServices* renderServices = nullptr;
  TeskSceneLights sceneLights;
  TeskSequenceData sequenceData;
  TeskFrameData frameData;
};

// The subdivisions `plugin` takes from its integer sampling parameter `param`
// (whose value at the frame is `subdivs`): the value itself within
// maxSampleSubdivs either way (framework/base/Subdivisions.h), else that
// bound with the value's sign, told through the renderer's log with the
// value used. For frameBegin.
TESK_CORE_API int boundedSubdivs(TeskPluginInterface& plugin, TeskRenderer* renderer, const char* param, int subdivs);

}  // namespace TUtils
