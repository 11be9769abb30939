/*
 * Implements the renderer that plug-ins work against, together with small lookups that turn a
 * plug-in into its texture, UVW or node part. A TeskRenderer owns the sequence data, the frame
 * data and the scene lights, and hands each render thread a shading context, shade stamps and
 * interpolation maps. Context slots are guarded by a mutex and stamps are atomic, while the map
 * registry has no lock and relies on registration and frame begin or end running when nothing
 * shades. Scene queries are forwarded to the render services if some are set. Map owners have to
 * outlive their registration, because their maps are deleted through them.
 */
#include "platform/core/TeskRenderer.h"

#include "framework/base/Subdivisions.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/RTMtlInterface.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIrradianceMap.h"
#include "platform/core/TeskLightLinker.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskNodeInstancing.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderServices.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace TUtils {

TextureInterface::~TextureInterface() = default;
TextureFloatInterface::~TextureFloatInterface() = default;
TextureVectorInterface::~TextureVectorInterface() = default;
RTTexInterface::~RTTexInterface() = default;
UVWGenInterface::~UVWGenInterface() = default;
RTMtlInterface::~RTMtlInterface() = default;
EmptyShadingContext::~EmptyShadingContext() = default;
TextureTransformInterface::~TextureTransformInterface() = default;

// The part's own name decides, not the identifier alone: the cast is made only when the name reads
// EXT_UVWGEN. A null plug-in, a missing part and a part without a name all give null.
UVWGenInterface* uvwGenOf(PluginBase* plugin) {
  PluginInterface* part = plugin ? plugin->getInterface(EXT_UVWGEN) : nullptr;
  const char* name = part ? part->getName() : nullptr;
  return name && std::strcmp(name, "EXT_UVWGEN") == 0 ? static_cast<UVWGenInterface*>(part) : nullptr;
}
// The counterpart of uvwGenOf: a part that answers EXT_TEXTURE but is named EXT_UVWGEN is turned
// away, since casting it to a texture would be wrong. A part without a name passes here, although
// uvwGenOf refuses it.
TextureInterface* colorTextureOf(PluginBase* plugin) {
  PluginInterface* part = plugin ? plugin->getInterface(EXT_TEXTURE) : nullptr;
  const char* name = part ? part->getName() : nullptr;
  return part && !(name && std::strcmp(name, "EXT_UVWGEN") == 0) ? static_cast<TextureInterface*>(part) : nullptr;
}
TeskVolume::~TeskVolume() = default;

// The default for a volume that does not override it: the volume result is cleared, so nothing
// from an earlier shading stays in the context.
int TeskVolume::shadeVolume(TeskContext& context) {
  context.volresult.clear();
  return 0;
}
VolumetricInterface::~VolumetricInterface() = default;
LightInterface::~LightInterface() = default;
LightListInterface::~LightListInterface() = default;

// Null when the node has no renderer or no light linker is attached to it; otherwise the linker's
// own answer for this node's identifier is passed on unchanged.
Table<LightInterface*>* TeskNodeLights::getLightList() {
  auto* linker = renderer ? static_cast<LightLinkerInterface*>(renderer->getInterface(EXT_LIGHT_LINKER)) : nullptr;
  return linker ? linker->getIncludedLights(nodeID) : nullptr;
}
GeomGenInterface::~GeomGenInterface() = default;
InfiniteGeomGenInterface::~InfiniteGeomGenInterface() = default;
TeskNodeInterface::~TeskNodeInterface() = default;
NodeInstancingInterface::~NodeInstancingInterface() = default;

BackgroundMapRecord::~BackgroundMapRecord() = default;
// The multiplier scales the texture only; without a texture the plain colour is returned as it is.
Color BackgroundMapRecord::evalEnvironment(TeskContext& context) {
  if (!environment.texture) return environment.color;
  return environment.texture->getTexColor(context).color * environment.multiplier;
}
VolumeListRecord::~VolumeListRecord() = default;
UnitsInfoRecord::~UnitsInfoRecord() = default;
OutputOptionsRecord::~OutputOptionsRecord() = default;
LightCacheRetraceRecord::~LightCacheRetraceRecord() = default;
CameraMotionBlurRecord::~CameraMotionBlurRecord() = default;
ShutterEfficiencyRecord::~ShutterEfficiencyRecord() = default;
LightTreeReceiver::~LightTreeReceiver() = default;
ExposureRecord::~ExposureRecord() = default;
RTModeRecord::~RTModeRecord() = default;

TeskSceneLights::~TeskSceneLights() = default;

// The cast picks the light list base explicitly, as its address may differ from that of the whole
// object; other identifiers go to the base class.
PluginInterface* TeskSceneLights::getInterface(PluginInterfaceId id) {
  if (id == EXT_LIGHT_LIST) return static_cast<LightListInterface*>(this);
  return PluginBase::getInterface(id);
}

// Cast from the object model's root part, whose type information the core
// holds itself (TeskPluginInterface's is the framework's).
TeskNodeInterface* nodeInterfaceOf(TeskPluginInterface* plugin) {
  return dynamic_cast<TeskNodeInterface*>(static_cast<PluginInterface*>(plugin));
}

// Writes `id` only when it answers true. The plug-in has to offer both EXT_GEOM_GEN and a part
// that casts to a node interface.
bool nodeIdentifierOf(PluginBase* node, int& id) {
  if (!node || !node->getInterface(EXT_GEOM_GEN)) return false;
  auto* tesk = static_cast<TeskPluginInterface*>(node->getInterface(EXT_TESK_PLUGIN));
  TeskNodeInterface* n = tesk ? nodeInterfaceOf(tesk) : nullptr;
  if (!n) return false;
  // getRenderID wants a context, and none is at hand outside shading, so an empty one stands in.
  TeskContext blank;
  id = n->getRenderID(blank);
  return true;
}

// Attaches the records by address, so that getInterface can find them on the sequence data.
TeskSequenceData::TeskSequenceData() {
  addInterface(&backgroundMap, 0);
  addInterface(&volumeList, 0);
  addInterface(&unitsInfo, 0);
  addInterface(&outputOptions, 0);
  addInterface(&lightCacheRetrace, 0);
  addInterface(&cameraMotionBlur, 0);
  addInterface(&shutterEfficiency, 0);
  addInterface(&lightTree, 0);
}

TeskSequenceData::~TeskSequenceData() = default;

// Resets the settings and sets the plug-in and service pointers to null. The records attached in
// the constructor are not touched, so values in them survive this call.
void TeskSequenceData::setDefaults() {
  cameraType = 0;
  dof = CameraDofFields();
  gi = GIFields();
  irradianceMap = IrradianceMapFields();
  lightCache = LightCacheFields();
  caustics = CausticsFields();
  imageSampler = ImageSamplerFields();
  colorMapping = ColorMappingFields();
  options = OptionsFields();
  motionBlur = MotionBlurFields();
  defaultDisplacement = DefaultDisplacementFields();
  photonMap = PhotonMapFields();
  dmcgi = DMCGIFields();
  dmcSampler = DMCSamplerFields();
  raycaster = RaycasterFields();
  unfilteredFragmentMethod = 0;
  animStart = 0.0;
  animEnd = 1.0;
  regionsGenerator = RegionsGeneratorFields();
  regionsGen = nullptr;
  exr = EXROutputFields();
  imageFilter = nullptr;
  camera = nullptr;
  cameraSampler = nullptr;
  geometryManager = nullptr;
  progress = nullptr;
  rayServer = nullptr;
  threadManager = nullptr;
  // This also drops the link that TeskRenderer's constructor made to its own lights; code that
  // needs it after the reset has to set it again.
  sceneLights = nullptr;
  globalLightManager = nullptr;
  globalLightExport = 0;
  coreGlobalLightManager = nullptr;
  brightnessFactor = 1.0f;
  renderMode = 0;
}

TeskFrameData::TeskFrameData() {
  addInterface(&exposure, 0);
  addInterface(&rtMode, 0);
}

// Copies field by field and leaves out the attached exposure and rtMode records, which stay this
// object's own. A field added to the frame data reaches the copy only if it is listed here.
void TeskFrameData::copyFieldsFrom(const TeskFrameData& from) {
  t = from.t;
  frameNumber = from.frameNumber;
  noOutput = from.noOutput;
  mbIntervalStart = from.mbIntervalStart;
  mbIntervalEnd = from.mbIntervalEnd;
  fov = from.fov;
  focalDist = from.focalDist;
  aperture = from.aperture;
  rotation = from.rotation;
  camera = from.camera;
  environmentColor = from.environmentColor;
  globalLightLevel = from.globalLightLevel;
  giColor = from.giColor;
  reflectionColor = from.reflectionColor;
  refractionColor = from.refractionColor;
  darkMult = from.darkMult;
  brightMult = from.brightMult;
  output = from.output;
  cameraView = from.cameraView;
  sceneOrigin = from.sceneOrigin;
  pointOffset = from.pointOffset;
  camToWorld = from.camToWorld;
  worldToCam = from.worldToCam;
  zoom = from.zoom;
  orthographic = from.orthographic;
  orthographicView = from.orthographicView;
  orthoRaysStartOutside = from.orthoRaysStartOutside;
  viewIntField = from.viewIntField;
  viewFarField = from.viewFarField;
}

TeskFrameData::~TeskFrameData() = default;

struct TeskRenderer::ThreadContexts {
  struct Slot {
    // Held by pointer, so a context keeps its address when the slot vector grows while other
    // threads use theirs.
    std::unique_ptr<TeskContext> context;
    bool inUse = false;
  };
  mutable std::mutex lock;  // held only to find or make a slot
  std::vector<Slot> slots;
  // Equals the number of slots whose own inUse is set; both change together under the lock.
  int inUse = 0;
};

// One counter per thread, each on a cache line of its own, and the shared
// one of the threads past them.
struct TeskRenderer::ShadeStamps {
  struct alignas(64) Counter {
    std::atomic<unsigned> last{0};
  };
  Counter perThread[maxStampThreads];
  Counter shared;
};

namespace {

// A plug-in's own context of a render thread: its shading points take the
// thread's stamps.
class ThreadShadingContext : public TeskContext {
public:
  // Reads renderer and threadIndex, so both must be set before the context takes its first stamp.
  int newShadeStamp() override { return renderer->newShadeStamp(threadIndex); }
};

}  // namespace

int TeskRenderer::newShadeStamp(int threadIndex) {
  ShadeStamps::Counter& c =
      threadIndex >= 0 && threadIndex < maxStampThreads ? shadeStamps->perThread[threadIndex] : shadeStamps->shared;
  // fetch_add answers the value before the addition, so adding 1 gives this caller's own number:
  // the first call finds 0 and gets 1. Relaxed order is enough, because only distinct numbers
  // matter and no other data is published through the counter.
  unsigned stamp = c.last.fetch_add(1, std::memory_order_relaxed) + 1;
  if (stamp == 0) stamp = c.last.fetch_add(1, std::memory_order_relaxed) + 1;  // wrapped: 0 is no point
  // Stamps past 2147483647 come out negative, so they suit tests for equality but not for order.
  return int(stamp);
}

struct TeskRenderer::IrradianceMaps {
  // An owner's index is its position in `registered`. A null owner marks an entry that was
  // forgotten but keeps its place.
  struct Registration {
    IrradianceMapOwner* owner;
    bool perFrame;  // a pre-pass owner: frameMap, not perThread
    std::vector<GlossyInterpolationMap*> perThread;
    GlossyInterpolationMap* frameMap = nullptr;
  };
  std::vector<std::unique_ptr<Registration>> registered;
  GlossyMapSettings settings;
};

int TeskRenderer::registerIrradianceMapOwner(IrradianceMapOwner* owner) {
  if (!owner) return -1;
  auto r = std::make_unique<IrradianceMaps::Registration>();
  r->owner = owner;
  r->perFrame = owner->perThreadMaps() == 0;
  // Sized in full now, so that getIrradianceMap never has to grow it and threads can fill their
  // own slots without a lock.
  if (!r->perFrame) r->perThread.assign(maxMapThreads, nullptr);
  irradianceMaps->registered.push_back(std::move(r));
  return int(irradianceMaps->registered.size()) - 1;
}

GlossyInterpolationMap* TeskRenderer::getIrradianceMap(int index, int threadIndex) {
  auto& all = irradianceMaps->registered;
  if (index < 0 || size_t(index) >= all.size() || threadIndex < 0 || threadIndex >= maxMapThreads) return nullptr;
  IrradianceMaps::Registration& r = *all[size_t(index)];
  if (!r.owner) return nullptr;
  if (r.perFrame) return r.frameMap;
  GlossyInterpolationMap*& slot = r.perThread[size_t(threadIndex)];
  // Made on first use by the thread itself. If the owner gives null, the slot stays empty and the
  // next call asks again.
  if (!slot) slot = r.owner->newIrradianceMap();
  return slot;
}

namespace {

// A template because the registration type is private to TeskRenderer: a free function cannot name
// it, but can deduce it. The owner must not be null. Pointers are reset after deletion, so a
// second call deletes nothing.
template <class Registration>
void deleteMaps(Registration& r) {
  for (GlossyInterpolationMap*& m : r.perThread)
    if (m) {
      r.owner->deleteIrradianceMap(m);
      m = nullptr;
    }
  if (r.frameMap) {
    r.owner->deleteIrradianceMap(r.frameMap);
    r.frameMap = nullptr;
  }
}

}  // namespace

void TeskRenderer::unregisterIrradianceMapOwner(IrradianceMapOwner* owner) {
  if (!owner) return;
  for (auto& r : irradianceMaps->registered)
    if (r->owner == owner) {
      deleteMaps(*r);
      // The entry stays in the list, so the indices of later owners do not shift: with owners at
      // 0, 1 and 2, forgetting 1 leaves the last at 2. The loop goes on, as an owner may be
      // registered more than once.
      r->owner = nullptr;
    }
}

void TeskRenderer::releaseIrradianceMaps() {
  // Forgotten entries are skipped; their maps went when the owner was unregistered.
  for (auto& r : irradianceMaps->registered)
    if (r->owner) deleteMaps(*r);
  // Numbering starts at 0 again, so indices given out before are no longer valid.
  irradianceMaps->registered.clear();
}

std::vector<int> TeskRenderer::beginFrameIrradianceMaps() {
  std::vector<int> made;
  auto& all = irradianceMaps->registered;
  for (size_t i = 0; i < all.size(); i++) {
    IrradianceMaps::Registration& r = *all[i];
    if (!r.owner || !r.perFrame) continue;
    // A map the last frame left is that frame's: it goes first.
    if (r.frameMap) r.owner->deleteIrradianceMap(r.frameMap);
    r.frameMap = r.owner->newIrradianceMap();
    // An owner that gives no map is left out of the answer. With a per-thread owner at 0 and
    // pre-pass owners at 1 and 2, the last giving null, the result holds only 1.
    if (r.frameMap) made.push_back(int(i));
  }
  return made;
}

int TeskRenderer::irradianceMapDone(int index) {
  auto& all = irradianceMaps->registered;
  if (index < 0 || size_t(index) >= all.size()) return 0;
  IrradianceMaps::Registration& r = *all[size_t(index)];
  return r.owner && r.frameMap ? r.owner->irradianceMapDone(r.frameMap) : 0;
}

// Only the frame maps go; per-thread maps stay for the next frame, until their owner is
// unregistered or all maps are released.
void TeskRenderer::endFrameIrradianceMaps() {
  for (auto& r : irradianceMaps->registered)
    if (r->owner && r->frameMap) {
      r->owner->deleteIrradianceMap(r->frameMap);
      r->frameMap = nullptr;
    }
}

GlossyMapSettings& TeskRenderer::getGlossyMapSettings() { return irradianceMaps->settings; }

TeskRenderer::TeskRenderer()
    : irradianceMaps(std::make_unique<IrradianceMaps>()),
      threadContexts(std::make_unique<ThreadContexts>()),
      shadeStamps(std::make_unique<ShadeStamps>()) {
  sequenceData.sceneLights = &sceneLights;
}

// Runs while the registry still exists; owners still registered at this point must be alive, as
// their maps are deleted through them.
TeskRenderer::~TeskRenderer() { releaseIrradianceMaps(); }

TeskContext* TeskRenderer::getThreadContext(int threadIndex) {
  if (threadIndex < 0) return nullptr;
  TeskContext* context;
  {
    std::lock_guard<std::mutex> guard(threadContexts->lock);
    std::vector<ThreadContexts::Slot>& slots = threadContexts->slots;
    // Slots may be left empty in between: index 5 with two slots present grows the vector to six,
    // and contexts are made only when asked for.
    if (size_t(threadIndex) >= slots.size()) slots.resize(size_t(threadIndex) + 1);
    ThreadContexts::Slot& slot = slots[size_t(threadIndex)];
    // Its points (displacement evaluations) take the thread's stamps, so that
    // per-thread texture caches tell them apart.
    if (!slot.context) slot.context = std::make_unique<ThreadShadingContext>();
    // Counted once per slot: a second get without a release hands out the same context, cleared
    // again, and a single release gives it back.
    if (!slot.inUse) threadContexts->inUse++;
    slot.inUse = true;
    context = slot.context.get();
  }
  // Done outside the lock, since the context now belongs to the calling thread. Clearing comes
  // first, so that it cannot wipe the values set below.
  context->clear();
  context->threadIndex = threadIndex;
  context->renderer = this;
  context->rayOrigin = frameData.cameraView.position;
  return context;
}

// Finds the slot by address. The context is kept for the next get, and releasing it twice lowers
// the count only once.
void TeskRenderer::releaseContext(TeskContext* context) {
  if (!context) return;
  std::lock_guard<std::mutex> guard(threadContexts->lock);
  for (ThreadContexts::Slot& slot : threadContexts->slots)
    if (slot.context.get() == context) {
      if (slot.inUse) threadContexts->inUse--;
      slot.inUse = false;
      return;
    }
}

// The caller owns the result and hands it to deleteShadingContext. It is not counted in
// getContextsInUse, and its ray origin is not set to the camera as getThreadContext does.
TeskContext* TeskRenderer::newShadingContext(int threadIndex) {
  if (threadIndex < 0) return nullptr;
  TeskContext* context = new ThreadShadingContext;
  context->threadIndex = threadIndex;
  context->renderer = this;
  return context;
}

// Meant for contexts from newShadingContext; those of getThreadContext belong to their slots and
// go back through releaseContext.
void TeskRenderer::deleteShadingContext(TeskContext* context) { delete context; }

int TeskRenderer::intersectScene(TeskContext& rc, IntersectionData& hit) {
  return renderServices ? renderServices->intersectScene(rc, hit) : 0;
}

void TeskRenderer::traceEnvironment(TeskContext& rc) {
  if (renderServices) renderServices->traceEnvironment(rc);
  else rc.mtlresult.color = Color(0.0f);
}

TeskSceneAccessor* TeskRenderer::getSceneAccessor() {
  return renderServices ? renderServices->getSceneAccessor() : nullptr;
}

int TeskRenderer::setCameraRaySampler(TeskCamera* camera, int flag, TeskCamera* old) {
  // Keeps a withdrawing camera from removing its successor: if A passes null with flag 1 and
  // itself as `old` while the slot already holds B, the answer is 0 and B stays.
  if (flag && sequenceData.camera != old) return 0;
  sequenceData.camera = camera;
  return 1;
}

int TeskRenderer::getContextsInUse() const {
  std::lock_guard<std::mutex> guard(threadContexts->lock);
  return threadContexts->inUse;
}

void TeskPluginInterface::frameBegin(TeskRenderer* renderer) {
  if (!paramList) return;
  // Without a renderer the parameters are cached for time 0.
  paramList->cacheParams(renderer ? renderer->getFrameData().t : 0.0);
  ProgressCallback* progress = renderer ? renderer->getSequenceData().progress : nullptr;
  // Collected after cacheParams and before the progress test, so the refused references are taken
  // even when there is no one to report them to.
  const std::vector<TeskParameterList::RefusedReference> refused = paramList->takeRefusedReferences();
  if (!progress) return;
  auto* self = dynamic_cast<Plugin*>(getPlugin());
  const char* name = self && self->getPluginName() ? self->getPluginName() : "";
  for (const TeskParameterList::RefusedReference& r : refused)
    progress->warning("plugin \"%s\", parameter \"%s\": \"%s\" is a UVW generator, not a texture; the parameter is "
                      "left unset",
                      name, r.param.c_str(), r.generator.c_str());
}

int boundedSubdivs(TeskPluginInterface& plugin, TeskRenderer* renderer, const char* param, int subdivs) {
  // Tested against both bounds instead of through an absolute value, which would overflow for the
  // smallest int. Both bounds themselves are allowed.
  if (subdivs >= -maxSampleSubdivs && subdivs <= maxSampleSubdivs) return subdivs;
  // Zero has already been returned above, so the sign is clear here: one below the negative bound
  // becomes that bound.
  const int used = subdivs > 0 ? maxSampleSubdivs : -maxSampleSubdivs;
  // The warning needs a renderer with a progress object; the limit applies with or without it.
  if (ProgressCallback* progress = renderer ? renderer->getSequenceData().progress : nullptr) {
    auto* self = dynamic_cast<Plugin*>(plugin.getPlugin());
    const char* name = self && self->getPluginName() ? self->getPluginName() : "";
    progress->warning("plugin \"%s\", parameter \"%s\": %d asks for more than %d subdivisions; %d is used\n", name,
                      param ? param : "", subdivs, maxSampleSubdivs, used);
  }
  return used;
}

}  // namespace TUtils
