#include "platform/renderer/RenderLoop.h"
#include "framework/base/Subdivisions.h"
#include "platform/renderer/EnvironmentMedia.h"

#include "cameras/samplers/CameraSampler.h"
#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/ProgressCallback.h"
#include "platform/renderer/CoreImageWriter.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskInputGuard.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSurfaceProperties.h"
#include "platform/core/TeskIntersectionShader.h"
#include "platform/core/TeskChannelBuffer.h"
#include "platform/renderer/GlobalLightManager.h"
#include "platform/renderer/SceneServices.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "platform/core/TeskMaterial.h"
#include "framework/TeskShadeData.h"
#include "platform/renderer/RenderProgress.h"
#include "platform/meshio/QuotedText.h"
#include "platform/core/ThreadManager.h"
#include "platform/renderer/ChannelImages.h"
#include "platform/renderer/DefaultMaterial.h"
#include "platform/renderer/ElementChannels.h"
#include "platform/renderer/FilteredImage.h"
#include "platform/renderer/HostRenderElement.h"
#include "platform/renderer/HostSceneObject.h"
#include "platform/renderer/IrradiancePrepass.h"
#include "platform/renderer/RenderContext.h"
#include "platform/renderer/SceneBoxManager.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "raycast/regions/TBRegsGen.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "raycast/rayserver/DefaultRayServer.h"
#include "raycast/settingsbase/RenderViewBase.h"
#include "raycast/settings/SettingsLightLinker.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace TUtils {

namespace {

// Hits this far away are at infinity: a dome light's hit lies at the far end
// of the ray (1e18), and it only takes rays that reach past 1e16.
constexpr double infiniteHitDistance = 1e16;
// The most motion samples the geometry takes.
constexpr int maxGeomSamples = 128;

// The renderer's options for shading, from the sequence data.
ShadingOptions shadingOptionsOf(const TeskSequenceData& sdata) {
  const OptionsFields& o = sdata.options;
  ShadingOptions s;
  if (o.rayBias > 0) s.rayOffset = o.rayBias;
  s.transparencyLevels = std::max(0, o.mtlTranspMaxLevels);
  s.reflectionRefraction = o.mtlReflectionRefraction;
  s.reflectGI = sdata.gi.reflectCaustics;
  s.refractGI = sdata.gi.refractCaustics;
  s.maxDepth = o.mtlLimitDepth ? std::max(0, o.mtlMaxDepth) : 5;
  s.diffuseSubdivs = std::max(1, sdata.dmcgi.subdivs);
  return s;
}

// Samples per pixel: the scene's count, unless an image sampler setting is
// given (adaptive samplers take their highest rate everywhere).
int samplesOf(const TeskSequenceData& sdata, int sceneSamples) {
  const ImageSamplerFields& s = sdata.imageSampler;
  if (s.fixedSubdivs <= 0) return sceneSamples;  // no SettingsImageSampler wrote the group
  int subdivs = s.fixedSubdivs;
  if (s.type == 1) subdivs = s.dmcMaxSubdivs;
  if (s.type == 2) subdivs = 1 << std::clamp(s.subdivisionMaxRate, 0, 8);
  subdivs = std::clamp(subdivs, 1, 256);
  return squaredSubdivs(subdivs);
}

struct Work {
  RegsGen* regions;
  TeskCamera* camera;
  const RenderFrame* frame;
  RenderResult* result;
  int samples;
  int strata;  // the first strata^2 samples are jittered in a strata x strata grid over the pixel
  bool jitter; // false: every sample at the pixel's centre
  bool motionBlur;  // each sample draws a time within the shutter interval
  TeskCameraSampler* cameraSampler;  // moves camera rays along the animated camera, or null
  int seed;
  Color exposure;
  Color cameraGain{1, 1, 1};  // the camera's colour multiplier (its exposure and white balance)
  FilteredImage* filtered;  // null: each pixel the mean of its own samples
  // A global light manager with export flag 0: camera hits are its colour
  // query B times the hit's diffuse colour (null: the path tracer shades).
  TeskGlobalLightManager* relight = nullptr;
  bool depthOfField = false;  // camera rays take lens samples (else the lens centre)
  bool depth;  // trace the depth pass
  ChannelImages* channels = nullptr;  // the render channels the scene asks for, or null
  ElementChannels* elements = nullptr;  // the host render elements, or null
  std::vector<int> sampleIds;  // the channels each sample collects: the scene's, then the elements' others
  RenderColorMapper* colorMapper = nullptr;
  CameraSampleRecorder* sampleRecorder = nullptr;  // the options' test hook, or null
  // On-demand geometry's manager: a camera sample's hits stay expanded until
  // the sample is shaded (its shading hold); null in a frame without
  // on-demand primitives.
  DynamicMemoryManager* dynamicMemory = nullptr;
  bool velocity = false;  // the channels hold the velocity channel
  std::atomic<int64_t> pixelsDone{0};
  CountdownEvent jobs;  // the region jobs still running
  std::atomic<bool> outOfMemory{false};  // a render thread could not allocate: all stop
  // The framework's failure text (in the failing library, which stays loaded), when it threw one.
  std::atomic<const char*> allocationFailure{nullptr};
};

// The bytes this process may hold at most: the machine's memory, or less
// under an address-space limit.
uint64_t memoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  uint64_t limit = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : UINT64_MAX;
  rlimit r;
  if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) limit = std::min<uint64_t>(limit, r.rlim_cur);
  return limit;
}

std::string mebibytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

// The colour of a pixel's samples, exposed and clamped, into the image.
void storePixel(Work& work, int x, int y, Color c, float alpha) {
  c = work.colorMapper->mapped(c);
  float* out = work.result->image.pixel(x, y);
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = alpha;
}

// The alpha a camera ray's result gives its sample: the mean of its three
// channels, within [0, 1].
float sampleAlpha(const ShadeResult& r) {
  return std::clamp((r.alpha.r + r.alpha.g + r.alpha.b) * (1.0f / 3.0f), 0.0f, 1.0f);
}

// The sequence a camera ray's samples come from: the pixel sample's own,
// from the pixel's key (pixelKey of the seed and the pixel) and the sample
// alone (as the pixel's random stream), so that a seed gives the same image
// whatever the number of threads.
SamplingState cameraSamplingState(uint64_t pixel, int sample, int samples) {
  const uint64_t scramble = mixBits(pixel + uint64_t(uint32_t(sample)));
  SamplingState s;
  s.active = 1;
  s.sampleCount = uint32_t(samples);
  s.sampleIndex = uint32_t(sample);
  s.seedLow = uint32_t(scramble);
  s.seedHigh = uint32_t(scramble >> 32);
  return s;
}

// A camera sample's shading hold on on-demand geometry: what its hits came
// from stays expanded until the sample is shaded, a throwing shader included.
class ShadingHold {
public:
  ShadingHold(DynamicMemoryManager* manager, int threadIndex) : manager(manager), threadIndex(threadIndex) {
    if (manager) manager->openHold(threadIndex);
  }
  ~ShadingHold() {
    if (manager) manager->closeHold(threadIndex);
  }
  ShadingHold(const ShadingHold&) = delete;
  ShadingHold& operator=(const ShadingHold&) = delete;

private:
  DynamicMemoryManager* manager;
  int threadIndex;
};

// On cache lines of its own: the jobs lie side by side in one container, and
// each writes its thread's state (random numbers, free contexts) all the time.
class alignas(64) RegionJob : public ThreadProcedure {
public:
  RegionJob(Work& work, int threadIndex)
      : work(work),
        thread(*work.frame, threadIndex),
        sampleChannels(work.sampleIds),
        elementFeed(work.elements ? std::make_unique<ElementFeed>(*work.elements, sampleChannels) : nullptr) {}
  void run() override {
    try {
      while (!work.outOfMemory.load(std::memory_order_relaxed)) {
        ImageRegion* r = work.regions->getNext(nullptr, nullptr, nullptr);
        if (!r) break;
        for (int y = r->y0; y < r->y1; y++)
          for (int x = r->x0; x < r->x1; x++) pixel(x, y);
        work.pixelsDone.fetch_add(int64_t(r->width) * r->height, std::memory_order_relaxed);
      }
    } catch (const std::bad_alloc&) {
      work.outOfMemory = true;
    } catch (const char* text) {
      // The framework's operator new inside a plug-in throws its failure text.
      work.allocationFailure.store(text);
      work.outOfMemory = true;
    }
    work.jobs.done();  // the last touch of the job and of the work
  }

private:
  void pixel(int x, int y) {
    TeskCamera& camera = *work.camera;
    if (work.depth) depthProbe(camera, x, y);
    const uint64_t key = pixelKey(work.seed, x, y);
    thread.random = PixelRandom(key);
    Color sum;
    float alphaSum = 0;
    if (work.filtered) samples.resize(size_t(work.samples));
    const bool collect = !work.sampleIds.empty();
    if (elementFeed) elementFeed->beginPixel();
    for (int s = 0; s < work.samples; s++) {
      double sx = thread.random.next(), sy = thread.random.next();
      float lu = float(thread.random.next()), lv = float(thread.random.next());
      if (!work.depthOfField) lu = lv = 0;  // the lens centre: no depth of field
      const double time = work.motionBlur ? thread.random.next() : 0.0;
      if (!work.jitter) sx = sy = 0.5;
      else if (s < work.strata * work.strata) {
        sx = (s % work.strata + sx) / work.strata;
        sy = (s / work.strata + sy) / work.strata;
      }
      Color c;  // a sample without a ray is black, and transparent
      float alpha = 0;
      bool counts = true;  // the sample's shading goes to the render elements
      if (collect) sampleChannels.clear();
      if (elementFeed) elementFeed->beginSample();
      ShadingHold hold(work.dynamicMemory, thread.index);
      if (RenderContext* ray = cameraRay(camera, x + sx, y + sy, lu, lv, time, &c)) {
        ray->sampling = cameraSamplingState(key, s, work.samples);
        if (collect) {
          ray->channels = &sampleChannels;
          ray->channelFlags |= channelFlagAllChannels;
        }
        c = c * (work.relight ? relitSample(*ray) : shadeThroughChain(*ray)) * work.cameraGain;
        alpha = sampleAlpha(ray->mtlresult);
        if (work.velocity) writeVelocity(*ray);
        if (work.sampleRecorder) work.sampleRecorder->record(x, y, s, *ray);
        // An object whose surface properties say so gives the channels nothing.
        const DefaultTeskSurfaceProperties2* elements =
            ray->surfaceProperties ? static_cast<DefaultTeskSurfaceProperties2*>(
                                         ray->surfaceProperties->getInterface(EXT_DEFAULT_SURFACE_PROPERTIES_2))
                                   : nullptr;
        if (elements && !elements->properties.generateRenderElements) {
          sampleChannels.clear();
          counts = false;
        }
        thread.release(ray);
      }
      if (work.channels) work.channels->addSample(x, y, sampleChannels);
      if (elementFeed) elementFeed->addSample(sampleChannels, counts, work.samples);
      if (work.filtered) samples[size_t(s)] = FilterSample{sx, sy, c, alpha};
      sum = sum + c;
      alphaSum += alpha;
    }
    if (work.channels) work.channels->finishPixel(x, y, work.samples);
    if (elementFeed) elementFeed->finishPixel(x, y, work.samples, work.colorMapper);
    if (work.filtered) work.filtered->addPixel(x, y, samples.data(), work.samples);
    else storePixel(work, x, y, sum * (1.0f / float(work.samples)), alphaSum / float(work.samples));
  }

  // A camera sample through the renderer's intersection-shader chain, the
  // sample's channel buffer lent to its context; without a chain the
  // default shading alone. The colour seen along the ray.
  Color shadeThroughChain(RenderContext& ray) {
    TeskIntersectionShader* head = work.elements ? work.elements->shaderChain() : nullptr;
    if (!head) return ray.trace();
    ChannelBufferLoan loan(ray, elementFeed->sampleBuffer());
    head->shade(ray);
    return ray.mtlresult.color;
  }

  // A camera hit under a relighting manager: its colour query B times the
  // diffuse colour of the hit's BSDF (its front BRDF for a white light),
  // with no light, environment or GI sample; a ray that misses sees the
  // environment as ever.
  Color relitSample(RenderContext& ray) {
    if (!ray.findNearestHit()) return ray.trace();
    TeskShadeData* sd = ray.rayresult.shadeData;
    BSDFInterface* provider = sd ? static_cast<BSDFInterface*>(sd->getInterface(EXT_BSDF)) : nullptr;
    if (!provider) provider = ray.getDefaultBSDF();
    Color diffuse(0.0f);
    if (BSDFSampler* bsdf = provider ? provider->newBSDF(ray, 0, nullptr) : nullptr) {
      if (BRDFSampler* brdf = bsdf->getBRDF(bsdfSideFront)) {
        Color white(1.0f);
        diffuse = brdf->getDiffuseColor(white);
      }
      provider->deleteBSDF(ray, bsdf, nullptr);
    }
    ShadeResult& r = ray.mtlresult;
    r.color = work.relight->evalIndirect(ray, Color(1.0f)) * diffuse;
    r.alpha = Color(1.0f);
    r.transparency = r.alphaTransparency = Color(0.0f);
    return r.color;
  }

  // The core writes the velocity channel itself, after the shading (its
  // value holds): the motion of the first hit's surface, as its shade
  // instance reports it; nothing for a ray that met no surface.
  void writeVelocity(RenderContext& ray) {
    TeskShadeInstance* instance = (ray.hitFlags & hitFlagSurface) ? ray.rayresult.shadeInstance : nullptr;
    auto* object =
        instance ? static_cast<ObjectShadeInstance*>(instance->getInterface(EXT_OBJECT_SHADE_INSTANCE)) : nullptr;
    if (!object) return;
    const Vector v = object->getVelocity(ray);
    sampleChannels.writeChannel(channelVelocity, Color(v.x, v.y, v.z));
  }

  // The depth pass: the distance to the first hit through the pixel's centre.
  // A hit at infinity (a dome light's, at the ray's far end) is background.
  void depthProbe(TeskCamera& camera, int x, int y) {
    RenderContext* probe = cameraRay(camera, x + 0.5, y + 0.5, 0, 0, 0);
    if (!probe) return;
    if (probe->findNearestHit() && probe->rayresult.distance < infiniteHitDistance) {
      float* d = work.result->depth.pixel(x, y);
      d[0] = d[1] = d[2] = float(probe->rayresult.distance);
      d[3] = 1;
    }
    thread.release(probe);
  }

  // A camera ray through image position (px, py) at shutter time `time`,
  // limited to the part the camera lets count, its derivatives as the
  // context's ray differentials; colour (may be null) receives the camera's
  // factor. With camera motion blur the ray follows the animated camera.
  // Null: no ray.
  RenderContext* cameraRay(TeskCamera& camera, double px, double py, float lu, float lv, double time,
                           Color* colour = nullptr) {
    TraceRay ray;
    double minT, maxT;
    RayDerivatives derivatives;
    Color factor(1, 1, 1);
    if (!camera.getScreenRay(px, py, time, lu, lv, ray, minT, maxT, &derivatives, &factor)) return nullptr;
    if (colour) *colour = factor;
    if (work.cameraSampler) {
      ray = work.cameraSampler->transformRay(ray, time);
      // The pixel's footprint turns with the moving camera as its ray does.
      TeskCameraSampler& moving = *work.cameraSampler;
      derivatives.dDdx = moving.transformDir(derivatives.dDdx, time);
      derivatives.dDdy = moving.transformDir(derivatives.dDdy, time);
      derivatives.dPdx = moving.transformDir(derivatives.dPdx, time);
      derivatives.dPdy = moving.transformDir(derivatives.dPdy, time);
    }
    RenderContext* c = thread.cameraRay(ray.p, ray.dir);
    c->rayTime = time;
    c->imageX = px;
    c->imageY = py;
    c->rayMin = minT;
    c->rayMax = maxT;
    c->rayDirDx = derivatives.dDdx;
    c->rayDirDy = derivatives.dDdy;
    c->rayOrgDx = derivatives.dPdx;  // zero for a pinhole; an orthographic view moves the origin instead
    c->rayOrgDy = derivatives.dPdy;
    return c;
  }

  Work& work;
  RenderThread thread;
  std::vector<FilterSample> samples;  // of the pixel being traced, for the filter
  SampleChannels sampleChannels;      // what the sample being traced wrote to the render channels
  std::unique_ptr<ElementFeed> elementFeed;  // the host render elements' sums of the pixel being traced
};

// The frame's view from a position, target, up direction and field of view:
// false when they give none (target at the position, up along the view).
bool lookAt(const SceneCamera& c, TeskFrameData& fdata) {
  const Vector forward = normalize(c.target - c.position);
  const Vector right = normalize(crossf(forward, c.up));
  const Vector up = crossf(right, forward);
  if (!(forward.length() > 0.5f && right.length() > 0.5f && fdata.fov > 0 && std::isfinite(fdata.fov))) return false;
  const Matrix m(right, up, -forward);  // the camera looks down its -z axis
  const Matrix inverse = m.transposed();
  const Vector back = inverse * c.position;
  fdata.camToWorld = TraceTransform(m, TracePoint(c.position));
  fdata.worldToCam = TraceTransform(inverse, TracePoint(-back.x, -back.y, -back.z));
  return true;
}

// The frames of a scene: begin the render (the settings' and views'
// set-ups, each before the plug-ins' renderBegin that reads them); per
// frame, begin the frame (frameBegin), compile the scene (the camera, the
// nodes' instances into the ray server, relative to the scene offset), the
// irradiance pre-passes of the owners that asked for one, render the
// regions (one job per render thread) and end the frame (clear the
// geometry, frameEnd, the frame's pre-pass maps); then end the render
// (renderEnd, the cameras' too).
// Once begun, a frame is always ended, whatever failed in between.
class FrameRender {
public:
  FrameRender(Scene& scene, const RenderOptions& options, RenderResult& result)
      : scene(scene),
        options(options),
        result(result),
        file(scene.path),
        threadManager(options.threads),
        renderThreads(std::max(1, threadManager.getNumThreads())),
        progress(options.quiet),
        services(scene),
        sdata(renderer.getSequenceData()),
        fdata(renderer.getFrameData()) {
    // Plug-ins pick their per-thread state by the published manager's thread
    // index, which then numbers the threads that trace.
    threadManager.setRenderThreads(&renderThreads);
  }

  // The scene's plug-ins and nodes; false (with the error) when a node has
  // no geometry, before any plug-in call.
  bool gatherPlugins();
  void beginRender();
  void beginFrame(int number);
  // The frame data's camera view from the camera's transform.
  void placeCameraView() {
    fdata.cameraView.axes[0] = fdata.camToWorld.m[0];
    fdata.cameraView.axes[1] = fdata.camToWorld.m[1];
    fdata.cameraView.axes[2] = -fdata.camToWorld.m[2];
    fdata.cameraView.position = fdata.camToWorld.offs;
  }
  bool compileScene();
  bool runFrame();
  bool runPrepasses();
  void endFrame();
  void reportLoopingInputs();
  void endRender();
  bool renderRegions();
  bool fail(const std::string& what) {
    error = file + ": " + what;
    return false;
  }
  // An allocation failed: the plug-in whose set-up ran, when one did, and the framework's text (the size
  // asked for), when it gave one.
  bool outOfMemory(const char* text) {
    std::string what = "out of memory while rendering";
    if (settingUp)
      for (const ScenePlugin& sp : scene.plugins)
        if (sp.plugin == settingUp) what += " (plugin \"" + cutQuoted(sp.name) + "\")";
    if (text) what += std::string(": ") + text;
    return fail(what);
  }

  std::string error;

private:

  Scene& scene;
  const RenderOptions& options;
  RenderResult& result;
  const std::string& file;
  std::vector<TeskPluginInterface*> plugins;
  std::vector<SceneNode*> nodes;
  std::vector<HostRenderElement*> hostElements;  // the scene's, in scene order
  ElementChannels elementChannels;               // those attached to the render
  // The plug-ins other than nodes that put geometry of their own into the
  // frame (visible lights); theirs is in the ray server once geometryAdded.
  std::vector<GeomGenInterface*> geometryGenerators;
  bool geometryAdded = false;
  ThreadManager threadManager;
  // The region jobs run on threads of their own: a plug-in that builds on
  // the published manager while shading (a lazily built tree) waits for
  // jobs that busy render threads would never pick up.
  ThreadManager renderThreads;
  RenderProgress progress;
  CoreImageWriter imageWriter{&progress};  // named in the output options for the render
  // The frame's on-demand geometry, within the raycaster settings' budget;
  // made before the server is built, gone after the server let it go.
  std::unique_ptr<DynamicMemoryManager> dynamicMemory;
  std::unique_ptr<TeskRaycast::RayServerBase> server;
  SceneBoxManager sceneBox;  // the cameras' geometry manager, over the built server
  RenderGlobalLightManager globalLights;  // attached to the renderer, which it outlives
  ScenePluginFinder pluginFinder{scene.manager};  // the same
  SceneServices services;                 // the renderer's scene services, which it outlives
  EnvironmentLight renderBeginEnvironment;  // what they answer a manager's rays at render begin
  TeskRenderer renderer;
  TeskSequenceData& sdata;
  TeskFrameData& fdata;
  std::vector<RenderSettingsInterface*> settings;
  std::vector<std::string> settingsNames;  // the scene's names of the settings plug-ins
  // The global light manager a settings plug-in installed for the render,
  // or null, and its export flag; its frame calls are begun (frameBegin ran).
  TeskGlobalLightManager* manager = nullptr;
  int managerExports = 0;
  bool managerFrameBegun = false;
  RenderFrame frame;  // what the render threads share, built by runFrame
  EnvironmentMedia environmentMedia;
  bool firstFrame = true;
  bool cameraBegun = false;  // the camera (and sampler) had renderBegin
  std::vector<RenderViewExtension*> views;
  std::string renderViewName;  // of the scene's render view, when it has one
  const PluginBase* settingUp = nullptr;  // the plug-in whose renderBegin or frameBegin runs
  bool cameraBlockValid = false;  // the "camera" block gives a view
  DefaultMaterial defaultMaterial;
  // Begun by compileScene for renderRegions; ended by endFrame.
  std::unique_ptr<CameraSampler> coreCamera;  // when no plug-in filled the camera slot
  TeskCamera* camera = nullptr;
  TeskCameraSampler* sampler = nullptr;       // the camera-sampler slot's, when the core begins it
  // What the render threads share, set up by runFrame for the pre-passes and renderRegions.
  void setupRenderFrame();
  std::chrono::steady_clock::time_point start;
};

bool FrameRender::gatherPlugins() {
  // Under a thread or memory limit the system may start fewer threads than asked: render on those, or,
  // with none, end here.
  for (const ThreadManager* m : {&threadManager, &renderThreads}) {
    const char* why = m->getStartFailure();
    if (!why[0]) continue;
    if (threadManager.getNumThreads() == 0 || renderThreads.getNumThreads() == 0)
      return fail(std::string("the system cannot start the render threads (") + why + ")");
    progress.warning("%s: the system started only %d render threads (%s); rendering on those\n", file.c_str(),
                     m->getNumThreads(), why);
  }
  for (const ScenePlugin& sp : scene.plugins) {
    if (auto* t = static_cast<TeskPluginInterface*>(sp.plugin->getInterface(EXT_TESK_PLUGIN))) plugins.push_back(t);
    if (sp.plugin->getPluginDesc() == sceneNodeDesc()) nodes.push_back(static_cast<SceneNode*>(sp.plugin));
    if (sp.plugin->getPluginDesc() == hostRenderElementDesc())
      hostElements.push_back(static_cast<HostRenderElement*>(sp.plugin));
    else if (auto* g = static_cast<GeomGenInterface*>(sp.plugin->getInterface(EXT_GEOM_GEN)))
      geometryGenerators.push_back(g);
    if (auto* s = static_cast<RenderSettingsInterface*>(sp.plugin->getInterface(EXT_RENDER_SETTINGS))) {
      settings.push_back(s);
      settingsNames.push_back(sp.name);
    }
    if (auto* v = static_cast<RenderViewExtension*>(sp.plugin->getInterface(EXT_RENDER_VIEW))) views.push_back(v);
    // The scene's lights, as the renderer lists them.
    if (auto* l = static_cast<LightInterface*>(sp.plugin->getInterface(EXT_LIGHT)))
      renderer.getSceneLights().lights.append(l);
    if (sp.type == "RenderView") renderViewName = sp.name;
  }
  // A node without geometry or with a material that is none stops the render before it begins. The node's
  // parameters are taken here as they will be at the frame.
  for (SceneNode* n : nodes) {
    n->paramList->cacheParams(0.0);
    std::string why;
    if (!n->geometrySource(why)) return fail(why);
    if (n->materialIsNone()) {
      std::string other;
      for (const ScenePlugin& sp : scene.plugins)
        if (static_cast<PluginBase*>(sp.plugin) == n->material) other = sp.name;
      return fail("plugin \"" + cutQuoted(n->getPluginName()) + "\", parameter \"material\": the plug-in \"" + cutQuoted(other) +
                  "\" is no material");
    }
  }
  // A host object that cannot be made (library, class, parameters) stops it too.
  for (const ScenePlugin& sp : scene.plugins)
    if (HostSceneObject* h = hostSceneObjectOf(sp.plugin)) {
      h->paramList->cacheParams(0.0);
      std::string param, why;
      if (!h->prepare(param, why))
        return fail("plugin \"" + cutQuoted(sp.name) + "\", parameter \"" + param + "\": " + why);
    }
  return true;
}

void FrameRender::beginRender() {
  sdata.progress = &progress;
  sdata.outputOptions.imageWriter = imageWriter.outputInterface();
  if (options.rayServer == RayServerKind::embree)
    server = std::make_unique<EmbreeRayServer>(threadManager.getNumThreads(), "\"" + file + "\" frame 0");
  else
    server = std::make_unique<TeskRaycast::DefaultRayServer>();
  sdata.rayServer = server.get();
  // Geometry keeps its velocities for the velocity channel from renderBegin on.
  const std::vector<int>& asked = scene.render.channels;
  sdata.velocityChannel = std::find(asked.begin(), asked.end(), channelVelocity) != asked.end() ? 1 : 0;
  sdata.geometryManager = &sceneBox;
  // Plug-ins size their per-thread state from it in renderBegin.
  sdata.threadManager = &threadManager;
  sdata.imageSampler.fixedSubdivs = 0;  // tells whether a sampler setting wrote the group
  sdata.sceneLights = &renderer.getSceneLights();
  renderer.addInterface(&globalLights, 0);
  renderer.addInterface(&pluginFinder, 0);
  sdata.coreGlobalLightManager = &globalLights;
  renderer.setRenderServices(&services);
  fdata.fov = float(scene.render.camera.fov * std::numbers::pi / 180.0);
  fdata.output.imgWidth = scene.render.width;
  fdata.output.imgHeight = scene.render.height;
  // The scene's "camera" block is the view unless a render view gives one.
  cameraBlockValid = lookAt(scene.render.camera, fdata);

  defaultMaterial.albedo = options.defaultAlbedo;
  defaultMaterial.powerHeuristic = options.defaultPowerHeuristic;
  defaultMaterial.begin(threadManager.getNumThreads());
  // The settings and views write the records before the plug-ins begin, so
  // that renderBegin and frameBegin read the render's and the frame's values.
  // A settings plug-in may install a global light manager; of two, the later holds.
  std::string managerOwner;
  for (size_t i = 0; i < settings.size(); i++) {
    TeskGlobalLightManager* before = sdata.globalLightManager;
    settings[i]->setupSequenceData(sdata);
    if (!sdata.globalLightManager || sdata.globalLightManager == before) continue;
    if (before)
      progress.warning("%s: the settings plug-ins \"%s\" and \"%s\" both install a global light manager; the "
                       "render uses the later, \"%s\"\n",
                       file.c_str(), cutQuoted(managerOwner).c_str(), cutQuoted(settingsNames[i]).c_str(),
                       cutQuoted(settingsNames[i]).c_str());
    managerOwner = settingsNames[i];
  }
  // Every motion sample holds its own copy of the moving geometry (hair,
  // displaced and on-demand meshes sample per time), so their number is
  // bounded before any plug-in reads it.
  if (sdata.motionBlur.geomSamples > maxGeomSamples) {
    progress.warning("SettingsMotionBlur: geom_samples %d is above %d; the geometry takes %d motion samples\n",
                     sdata.motionBlur.geomSamples, maxGeomSamples, maxGeomSamples);
    sdata.motionBlur.geomSamples = maxGeomSamples;
  }
  manager = sdata.globalLightManager;
  managerExports = sdata.globalLightExport;
  for (RenderViewExtension* v : views) v->setupSequenceData(sdata);
  // The raycaster settings (SettingsRaycaster's, else their defaults) shape
  // the ray server's trees; set before any geometry reserves identifiers.
  TeskRaycast::RaycastParams raycast;
  raycast.maxLevels = sdata.raycaster.maxLevels;
  raycast.faceLevelCoef = sdata.raycaster.faceLevelCoef;
  raycast.minLeafSize = sdata.raycaster.minLeafSize;
  raycast.optLevel = sdata.raycaster.optLevel;
  server->setRaycastParams(raycast);
  // The nodes' render ids come from the frame's ray server, as the lights'
  // visible emitters' do, so that no light shares an id with a node. They
  // are given before any renderBegin: the light linker and other plug-ins
  // ask for them at frameBegin, before the render instances are made.
  const int firstNodeId = nodes.empty() ? 0 : server->newIds(int(nodes.size()));
  for (size_t i = 0; i < nodes.size(); i++) nodes[i]->renderID = firstNodeId + int(i);
  for (TeskPluginInterface* p : plugins) {
    settingUp = p->getPlugin();
    p->renderBegin(&renderer);
  }
  settingUp = nullptr;
  // Before any plug-in's frameBegin: the manager may write their parameters.
  // Its rays see the environment of time 0 (the settings set the frame's
  // colours at each frame again), and hit nothing before a frame is built.
  if (manager) {
    for (RenderSettingsInterface* st : settings) st->setupFrameData(fdata);
    renderBeginEnvironment = EnvironmentLight(fdata.environmentColor, fdata.giColor);
    renderBeginEnvironment.setMaps(sdata.backgroundMap);
    services.setEnvironment(&renderBeginEnvironment);
    manager->renderBegin(&renderer);
  }
}

// The frame's time is its number; the settings and views set up the frame,
// then every plug-in's frameBegin.
void FrameRender::beginFrame(int number) {
  // The ray server's identifiers start again after each frame: the nodes
  // take theirs first again, as at the first frame.
  if (!firstFrame && !nodes.empty()) {
    const int firstNodeId = server->newIds(int(nodes.size()));
    for (size_t i = 0; i < nodes.size(); i++) nodes[i]->renderID = firstNodeId + int(i);
  }
  firstFrame = false;
  fdata.t = number;
  fdata.frameNumber = number;
  result.frame = number;
  result.imageMade = false;
  // The shutter: duration frames, centred on the frame time + interval_center.
  if (sdata.motionBlur.on) {
    const double centre = fdata.t + sdata.motionBlur.intervalCenter, half = 0.5 * sdata.motionBlur.duration;
    fdata.mbIntervalStart = centre - half;
    fdata.mbIntervalEnd = centre + half;
  }
  // The render view places the core's camera before the settings copy the
  // frame (a projection's private frame holds the render camera's view);
  // it writes it again after them, so that its values stand.
  // The settings and views that copy the camera (the EXR header's) read its
  // view as the render view placed it.
  for (RenderViewExtension* v : views) v->setupFrameData(fdata);
  placeCameraView();
  for (RenderSettingsInterface* s : settings) s->setupFrameData(fdata);
  for (RenderViewExtension* v : views) v->setupFrameData(fdata);
  // Lights place themselves relative to the same origin as the geometry.
  fdata.sceneOrigin = fdata.pointOffset;
  for (TeskPluginInterface* p : plugins) {
    settingUp = p->getPlugin();
    p->frameBegin(&renderer);
  }
  settingUp = nullptr;
}

// The output file and the camera, then every node's instance compiled into
// the ray server, which is built.
bool FrameRender::compileScene() {
  const int width = fdata.output.imgWidth, height = fdata.output.imgHeight;
  if (width < 1 || height < 1 || width > 65536 || height > 65536)
    return fail("plugin SettingsOutput, parameter \"img_width\"/\"img_height\": the image size " +
                std::to_string(width) + "x" + std::to_string(height) + " is not from 1x1 to 65536x65536");
  // The host render elements join the render, their options and the frame's multiplier read.
  std::string why;
  if (!elementChannels.attach(hostElements, why)) return fail(why);
  TRenderFrame frame;
  frame.time = fdata.t;
  elementChannels.frameBegin(frame);
  // The colour, depth, channel and element images, four floats a pixel each, must fit before anything is built.
  const uint64_t imageBytes = uint64_t(width) * uint64_t(height) *
                              (2 + scene.render.channels.size() + elementChannels.list().size()) * 4 * sizeof(float);
  if (imageBytes > memoryLimit())
    return fail("the image of " + std::to_string(width) + "x" + std::to_string(height) + " pixels needs " +
                mebibytes(imageBytes) + " for its colour and depth" +
                (scene.render.channels.empty() ? std::string()
                                               : " and " + std::to_string(scene.render.channels.size()) +
                                                     " render channels") +
                (elementChannels.empty() ? std::string()
                                         : " and " + std::to_string(elementChannels.list().size()) +
                                               " render elements") +
                ", more than the " + mebibytes(memoryLimit()) + " this machine has");
  std::string out = options.output;
  const OutputOptionsRecord& oo = sdata.outputOptions;
  if (out.empty() && oo.fileName && oo.fileName[0]) {
    std::filesystem::path p = oo.fileName;
    if (p.is_relative() && oo.folder && oo.folder[0]) p = std::filesystem::path(oo.folder) / p;
    out = p.string();
  }
  if (out.empty()) out = scene.render.output;
  if (out.empty()) return fail("no output file: give \"output\" in \"render\", SettingsOutput's \"img_file\" or -o");
  if (!isWritableImagePath(out))
    return fail("the output file \"" + out + "\" is none of " + writableImageExtensions);
  result.outputPath = out;
  // As the settings asked, the EXR camera of this frame's set-up included.
  result.writeOptions = imageWriter.options();
  result.elementNaming = imageWriter.naming();
  if (renderViewName.empty() && !cameraBlockValid)
    return fail("\"render\", \"camera\": the position, target, up and fov give no view");
  const double det = fdata.camToWorld.m.determinant();
  if (!renderViewName.empty() && !(std::fabs(det) > 0 && std::isfinite(det)))
    return fail("plugin \"" + cutQuoted(renderViewName) + "\", parameter \"transform\": the view's transform cannot be inverted");
  // Geometry measures view-dependent tessellation and footprints from it.
  placeCameraView();
  // The camera slot's, or the core's own of the scene's camera type, set up for the frame.
  if (!sdata.camera) {
    coreCamera.reset(createCameraSampler(sdata.cameraType, fdata.orthographic, nullptr));
    sdata.camera = coreCamera.get();
  }
  if (!cameraBegun) {
    camera = sdata.camera;
    camera->renderBegin(&renderer);
    // A sampler whose owner is a scene plug-in has had its calls already.
    sampler = sdata.cameraSampler;
    for (TeskPluginInterface* p : plugins)
      if (sampler && sampler->getPlugin() && p->getPlugin() == sampler->getPlugin()) sampler = nullptr;
    if (sampler) sampler->renderBegin(&renderer);
    cameraBegun = true;
  }
  camera->frameBegin(&renderer);
  if (sampler) sampler->frameBegin(&renderer);

  start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < nodes.size(); i++) {
    std::string why;
    if (!nodes[i]->createInstance(nodes[i]->renderID, why, &renderer)) return fail(why);
  }
  // With motion blur the nodes take their motion samples evenly over the
  // shutter interval; camera rays carry times in the same interval.
  std::vector<double> times{fdata.t};
  if (sdata.motionBlur.on) {
    if (sdata.motionBlur.geomSamples < 1)
      progress.warning("SettingsMotionBlur: geom_samples %d is below 1; the geometry takes one motion sample\n",
                       sdata.motionBlur.geomSamples);
    const int n = determineMotionBlurSamples(sdata, 0);
    if (n > 1) {
      times.clear();
      const double t0 = fdata.mbIntervalStart, t1 = fdata.mbIntervalEnd;
      for (int i = 0; i < n; i++) times.push_back(t0 + (t1 - t0) * i / (n - 1));
    }
  }
  for (SceneNode* n : nodes) n->compile(&renderer, times);
  geometryAdded = true;
  for (GeomGenInterface* g : geometryGenerators) g->addGeometry(&renderer);
  DynamicMemoryPolicy budget;
  budget.maxBytes = options.dynamicMemoryBytes >= 0  ? options.dynamicMemoryBytes
                    : sdata.raycaster.dynMemLimit > 0 ? int64_t(sdata.raycaster.dynMemLimit) << 20
                                                      : -1;
  budget.maxExpanded = scene.render.maxExpanded;
  budget.throwAtTouch = scene.render.throwAtTouch;
  if (options.dynamicMemoryBytes < 0 && sdata.raycaster.dynMemLimit <= 0)
    progress.warning("SettingsRaycaster: dynMemLimit %d MB is not above 0; on-demand geometry has no memory limit\n",
                     sdata.raycaster.dynMemLimit);
  dynamicMemory = std::make_unique<DynamicMemoryManager>(budget);
  dynamicMemory->prepareHolds(threadManager.getNumThreads());
  if (!server->build(threadManager.getNumThreads(), dynamicMemory.get(), &progress, &threadManager)) {
    const auto* embree = dynamic_cast<EmbreeRayServer*>(server.get());
    return fail("the ray server could not be built" +
                (embree && !embree->lastError().empty() ? ": " + embree->lastError() : std::string()));
  }
  sceneBox.takeBoxOf(*server);
  return true;
}

// What the render threads (and the manager's own rays) share for the frame,
// then the manager's frame, then the irradiance pre-passes and the image
// unless the manager exports.
bool FrameRender::runFrame() {
  setupRenderFrame();
  services.setFrame(&frame);
  if (manager) {
    managerFrameBegun = true;
    manager->frameBegin(fdata);
  }
  if (progress.pollAbort()) return fail("the render was aborted at frame " + std::to_string(fdata.frameNumber));
  if (manager && managerExports) return true;
  return runPrepasses() && renderRegions();
}

// What the render threads share while they trace, for the pre-pass and the image.
void FrameRender::setupRenderFrame() {
  frame = RenderFrame();
  frame.server = server.get();
  frame.renderer = &renderer;
  frame.environment = EnvironmentLight(fdata.environmentColor, fdata.giColor);
  frame.environment.setMaps(sdata.backgroundMap);
  frame.options = shadingOptionsOf(sdata);
  frame.options.lightMIS = scene.render.lightMIS ? 1 : 0;
  frame.subBSDFs = scene.render.subBSDFs;
  frame.options.filterTextures = scene.render.filterTextures;
  frame.maxGIDepth = std::max(0, options.giDepth >= 0 ? options.giDepth : sdata.dmcgi.depth);
  frame.defaultMaterial = &defaultMaterial;
  const Table<LightInterface*>& lights = renderer.getSceneLights().lights;
  if (sdata.options.lightDoLights)
    for (int i = 0; i < lights.count(); i++) frame.lights.push_back(lights[i]);
  frame.lightSamplers = scene.render.lightSamplers;
  frame.linker = static_cast<LightLinkerInterface*>(renderer.getInterface(EXT_LIGHT_LINKER));
  environmentMedia.volumes.clear();
  for (int i = 0; i < sdata.volumeList.volumes.count(); i++)
    if (sdata.volumeList.volumes[i]) environmentMedia.volumes.push_back(sdata.volumeList.volumes[i]);
  if (!environmentMedia.volumes.empty()) frame.environmentMedium = &environmentMedia;
}

// The irradiance pre-passes of the owners that asked for one (IrradiancePrepass.h).
bool FrameRender::runPrepasses() {
  PrepassSetup setup;
  setup.renderer = &renderer;
  setup.camera = camera;
  setup.frame = &frame;
  setup.threads = &renderThreads;
  setup.progress = &progress;
  setup.width = fdata.output.imgWidth;
  setup.height = fdata.output.imgHeight;
  setup.seed = scene.render.seed;
  const auto t0 = std::chrono::steady_clock::now();
  const bool whole = runIrradiancePrepasses(setup, result.prepassRays);
  result.prepassSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!whole) return fail("the render was aborted during the irradiance pre-pass");
  return true;
}

// The regions (in the order of the regions generator), one job per render
// thread, waited for with a progress line; then the filtered image.
bool FrameRender::renderRegions() {
  const int width = fdata.output.imgWidth, height = fdata.output.imgHeight;
  const int threads = threadManager.getNumThreads();
  RegsGen* regions = sdata.regionsGen;
  TBRegsGen fallback;
  int xc = sdata.regionsGenerator.xc, yc = sdata.regionsGenerator.yc, xymeans = sdata.regionsGenerator.xymeans;
  if (!regions) {
    regions = &fallback;
    xc = yc = 32;
    xymeans = 0;
  }
  if (regions->init(0, 0, width, height, xc, yc, xymeans) != 0 || regions->count <= 0)
    return fail("plugin SettingsRegionsGenerator, parameter \"xc\"/\"yc\"/\"xymeans\": no regions for " +
                std::to_string(xc) + ", " + std::to_string(yc) + ", " + std::to_string(xymeans));
  regions->generate();
  // The regions still to hand out are quartered once fewer than two per
  // thread are left: the last whole region then goes out while every thread
  // still has about one more to take, and the quarters (and their quarters)
  // even out the end, so that no thread waits long for the last one.
  regions->splitThreshold = uint16_t(std::min(2 * threads, 65535));
  regions->reset(sdata.regionsGenerator.reverse && sdata.regionsGen ? 1 : 0);

  result.image = Image(width, height);
  result.depth = Image(width, height);
  result.samples = samplesOf(sdata, scene.render.samples);
  result.threads = threads;
  Work work;
  work.regions = regions;
  work.camera = camera;
  work.frame = &frame;  // set up by runFrame
  work.result = &result;
  work.samples = result.samples;
  work.strata = int(std::sqrt(double(work.samples)));
  work.jitter = scene.render.jitter;
  work.depth = options.depth;
  ChannelImages channels(scene.render.channels, width, height);
  if (!channels.empty()) work.channels = &channels;
  // The samples collect the scene's channels first (the channel images take
  // them by index), then those only the elements read.
  work.sampleIds = scene.render.channels;
  for (int id : elementChannels.channelIds())
    if (std::find(work.sampleIds.begin(), work.sampleIds.end(), id) == work.sampleIds.end()) work.sampleIds.push_back(id);
  elementChannels.allocate(width, height);
  if (!elementChannels.empty()) work.elements = &elementChannels;
  work.velocity = sdata.isVelocityChannelPresent();
  work.motionBlur = sdata.motionBlur.on != 0;
  work.cameraSampler = work.motionBlur && sdata.cameraMotionBlur.cameraMotionBlur ? sdata.cameraSampler : nullptr;
  work.seed = scene.render.seed;
  const ExposureRecord* exposure = static_cast<ExposureRecord*>(fdata.getInterface(EXT_FDATA_EXPOSURE));
  work.exposure = exposure ? exposure->exposure : Color(1.0f);
  work.cameraGain = camera->getColorMultiplier();
  work.depthOfField = sdata.dof.on != 0;
  RenderColorMapper colorMapper(work.exposure, sdata.colorMapping.clampOutput != 0, sdata.colorMapping.clampLevel);
  work.colorMapper = &colorMapper;
  work.sampleRecorder = options.sampleRecorder;
  // A frame without on-demand primitives has no expansion to hold: its
  // samples open no hold.
  work.dynamicMemory = server->hasOnDemandPrimitives() ? dynamicMemory.get() : nullptr;
  FilteredImage filtered;
  work.filtered = nullptr;
  work.relight = manager && !managerExports ? manager : nullptr;
  if (sdata.imageFilter) {
    std::string why;
    if (filtered.init(*sdata.imageFilter, width, height, why)) work.filtered = &filtered;
    else progress.warning("%s: %s; each pixel is the mean of its own samples\n", file.c_str(), why.c_str());
  }
  const auto regionsStart = std::chrono::steady_clock::now();
  work.jobs.start(threads);
  std::deque<RegionJob> jobs;  // each holds its thread's context arena, which does not move
  for (int i = 0; i < threads; i++) jobs.emplace_back(work, i);
  for (RegionJob& j : jobs) renderThreads.queueJob(&j, 0);

  const int64_t total = int64_t(width) * height;
  bool shown = false;
  while (work.jobs.wait(500) == 1) {
    if (options.quiet) continue;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "\rRendering %s: %3d%%, %.1f s", file.c_str(),
                 int(100 * work.pixelsDone.load(std::memory_order_relaxed) / total), s);
    shown = true;
  }
  result.regionSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - regionsStart).count();
  if (work.outOfMemory) return outOfMemory(work.allocationFailure.load());
  result.channelIds = channels.channelIds();
  result.channels = channels.takeImages();
  // This frame's element images alone (a run of frames writes each frame's).
  result.elementFiles.clear();
  result.elements.clear();
  for (ElementChannels::Element& e : elementChannels.list()) {
    result.elementFiles.push_back(e.fileName);
    result.elements.push_back(std::move(e.image));
  }
  if (work.filtered)
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        float alpha = 1;
        const Color c = filtered.resolve(x, y, &alpha);
        storePixel(work, x, y, c, alpha);
      }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.dynamicExpansions = dynamicMemory->getExpansions();
  result.dynamicCollapses = dynamicMemory->getCollapses();
  if (shown) std::fprintf(stderr, "\rRendering %s: 100%%, %.1f s\n", file.c_str(), result.seconds);
  // One data window, the image's, for every EXR file of the frame: its
  // render channels and elements are stored over the same pixels.
  result.writeOptions.exrDataWindow =
      (sdata.exr.outputFlags & exrOutputAutoDataWindow) ? alphaDataWindow(result.image) : PixelBox();
  result.imageMade = true;
  return true;
}

// One line a frame for each texture input that nested past the bound (a
// loop of textures naming each other): its guard answered the default, the
// render went on; the render threads only set the guards' flags.
void FrameRender::reportLoopingInputs() {
  for (TeskPluginInterface* p : plugins) TUtils::reportLoopingInputs(p, renderer.getSequenceData().progress);
}

void FrameRender::endFrame() {
  if (server) {
    server->freeMem();
    result.staticTriangles = server->getPrimitiveCount(1);
    result.movingTriangles = server->getPrimitiveCount(2);
  }
  for (SceneNode* n : nodes) n->clear();
  if (geometryAdded)
    for (GeomGenInterface* g : geometryGenerators) g->removeGeometry(&renderer);
  geometryAdded = false;
  if (managerFrameBegun) manager->frameEnd(fdata);
  managerFrameBegun = false;
  services.setFrame(nullptr);
  reportLoopingInputs();
  if (camera) camera->frameEnd(&renderer);
  if (sampler) sampler->frameEnd(&renderer);
  for (TeskPluginInterface* p : plugins) p->frameEnd(&renderer);
  // The pre-pass owners' maps are the frame's.
  renderer.endFrameIrradianceMaps();
  if (server) server->clear();
  if (dynamicMemory) {
    // The frame's end collapsed what was left: the books close at 0.
    result.dynamicPeakBytes = dynamicMemory->getPeakBytes();
    result.dynamicBytesLeft = dynamicMemory->getBytesLeft();
    if (!options.quiet)
      std::fprintf(stderr, "On-demand geometry: %lld expansions, %lld collapses, peak %lld bytes, %lld bytes left\n",
                   (long long)dynamicMemory->getExpansions(), (long long)dynamicMemory->getCollapses(),
                   (long long)result.dynamicPeakBytes, (long long)result.dynamicBytesLeft);
  }
  for (const std::string& stage : progress.takeStageLines())
    if (!options.quiet) std::fprintf(stderr, "%s\n", stage.c_str());
}

void FrameRender::endRender() {
  if (camera) camera->renderEnd(&renderer);
  if (sampler) sampler->renderEnd(&renderer);
  if (coreCamera) sdata.camera = nullptr;
  // The maps go through their owners while the owners are still there.
  renderer.releaseIrradianceMaps();
  if (manager) manager->renderEnd(&renderer);
  for (TeskPluginInterface* p : plugins) p->renderEnd(&renderer);
  defaultMaterial.end();
  elementChannels.detach();
  for (SceneNode* n : nodes) n->deleteInstance();
  renderer.setRenderServices(nullptr);
  sdata.outputOptions.imageWriter = nullptr;
}

}  // namespace

bool renderScene(Scene& scene, const RenderOptions& options, RenderResult& result, std::string& error) {
  FrameRender frame(scene, options, result);
  if (!frame.gatherPlugins()) {
    error = frame.error;
    return false;
  }
  // A step that runs out of memory ends the render with the plug-in at work.
  auto guarded = [&](auto step) {
    try {
      return step();
    } catch (const std::bad_alloc&) {
      return frame.outOfMemory(nullptr);
    } catch (const char* text) {
      return frame.outOfMemory(text);
    }
  };
  const int first = options.frameRange ? options.firstFrame : options.frameGiven ? options.frame : scene.render.frame;
  const int last = options.frameRange ? options.lastFrame : first;
  bool ok = guarded([&] {
    frame.beginRender();
    return true;
  });
  for (int n = first; ok && n <= last; n++) {
    ok = guarded([&] {
      frame.beginFrame(n);
      return frame.compileScene() && frame.runFrame();
    });
    frame.endFrame();
    if (ok && result.imageMade && options.frameDone) ok = options.frameDone(n, result, frame.error);
  }
  frame.endRender();
  if (!ok) error = frame.error;
  return ok;
}

}  // namespace TUtils
