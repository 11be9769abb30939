#include "platform/renderer/IrradiancePrepass.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/TeskIrradianceMap.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "platform/renderer/PixelRandom.h"
#include "platform/renderer/RenderContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <new>

namespace TUtils {

namespace {

// The pre-pass streams differ from the image's of the same pixel.
constexpr int prepassSeedSalt = 0x5053;

// One pre-pass of one map.
struct PrepassWork {
  const PrepassSetup* setup;
  int width, height;      // the pre-pass image
  double scaleX, scaleY;  // image pixels per pre-pass pixel
  std::atomic<int> nextRow{0};
  std::atomic<bool> stop{false};  // aborted, or a thread ran out of memory
  std::atomic<bool> outOfMemory{false};
  std::atomic<int64_t> pixelsDone{0};
  CountdownEvent jobs;
};

class alignas(64) PrepassJob : public ThreadProcedure {
public:
  PrepassJob(PrepassWork& work, int threadIndex) : work(work), thread(*work.setup->frame, threadIndex) {}
  void run() override {
    try {
      for (;;) {
        if (work.stop.load(std::memory_order_relaxed)) break;
        const int y = work.nextRow.fetch_add(1, std::memory_order_relaxed);
        if (y >= work.height) break;
        ProgressCallback* progress = work.setup->progress;
        if (progress && progress->pollAbort()) {
          work.stop = true;
          break;
        }
        for (int x = 0; x < work.width; x++) pixel(x, y);
        work.pixelsDone.fetch_add(work.width, std::memory_order_relaxed);
      }
    } catch (const std::bad_alloc&) {
      work.outOfMemory = work.stop = true;
    } catch (const char*) {
      work.outOfMemory = work.stop = true;
    }
    work.jobs.done();
  }

private:
  void pixel(int x, int y) {
    thread.random = PixelRandom(work.setup->seed ^ prepassSeedSalt, x, y);
    const double px = (x + 0.5) * work.scaleX, py = (y + 0.5) * work.scaleY;
    TraceRay ray;
    double minT, maxT;
    if (!work.setup->camera->getScreenRay(px, py, 0.0, 0, 0, ray, minT, maxT, nullptr, nullptr)) return;
    RenderContext* c = thread.cameraRay(ray.p, ray.dir);
    // Traced for the maps only: its result goes to no image or channel.
    c->rayType = rayKindGlossyMap;
    c->rayFlags = rayFlagGI;
    c->channelFlags = 0;
    c->imageX = px;
    c->imageY = py;
    c->rayMin = minT;
    c->rayMax = maxT;
    const uint64_t scramble = mixBits(pixelKey(work.setup->seed ^ prepassSeedSalt, x, y));
    c->sampling.active = 1;
    c->sampling.sampleCount = 1;
    c->sampling.sampleIndex = 0;
    c->sampling.seedLow = uint32_t(scramble);
    c->sampling.seedHigh = uint32_t(scramble >> 32);
    c->trace();
    thread.release(c);
  }

  PrepassWork& work;
  RenderThread thread;
};

// The pre-pass image of a rate: the frame's size times 2^rate, at least 1x1.
int prepassSize(int size, int rate) { return std::max(1, int(std::floor(std::ldexp(double(size), rate)))); }

// Traces one map's pre-pass; false when it was stopped. Adds the pixels traced to `rays`.
bool tracePrepass(const PrepassSetup& setup, int rate, int64_t& rays) {
  PrepassWork work;
  work.setup = &setup;
  work.width = prepassSize(setup.width, rate);
  work.height = prepassSize(setup.height, rate);
  work.scaleX = double(setup.width) / work.width;
  work.scaleY = double(setup.height) / work.height;
  const int threads = std::max(1, setup.threads->getNumThreads());
  work.jobs.start(threads);
  std::deque<PrepassJob> jobs;  // each holds its thread's context arena, which does not move
  for (int i = 0; i < threads; i++) jobs.emplace_back(work, i);
  for (PrepassJob& j : jobs) setup.threads->queueJob(&j, 0);
  while (work.jobs.wait(500) == 1) {
  }
  rays += work.pixelsDone.load();
  if (work.outOfMemory) throw std::bad_alloc();
  return !work.stop;
}

}  // namespace

bool runIrradiancePrepasses(const PrepassSetup& setup, int64_t& rays) {
  rays = 0;
  TeskRenderer& renderer = *setup.renderer;
  ProgressCallback* progress = setup.progress;
  bool aborted = false;
  for (int index : renderer.beginFrameIrradianceMaps()) {
    // The core's own map is the one it can fill; another owner's map
    // takes no samples here.
    auto* map = dynamic_cast<DefaultIrradianceMap*>(renderer.getIrradianceMap(index, 0));
    if (map) map->setLog(progress);
    if (map && !aborted && !map->params.fromFile && !map->isStored()) {
      int rate = map->params.minRate;
      if (rate > maxPrepassRate || rate < minPrepassRate) {
        const int used = std::clamp(rate, minPrepassRate, maxPrepassRate);
        if (progress)
          progress->warning("Irradiance pre-pass %d: the rate %d is outside %d..%d; %d is used\n", index, rate,
                            minPrepassRate, maxPrepassRate, used);
        rate = used;
      }
      if (progress)
        progress->detail("Irradiance pre-pass %d: %dx%d camera rays\n", index, prepassSize(setup.width, rate),
                         prepassSize(setup.height, rate));
      map->beginPrepass();
      aborted = !tracePrepass(setup, rate, rays);
    }
    // Told also after an abort: the progress object says it.
    renderer.irradianceMapDone(index);
    // An owner that left its map unfinished would have the image's look-ups
    // add samples to it: the core ends the pre-pass itself.
    if (map && map->inPrepass()) map->finish(irradianceMapAllParts);
  }
  return !aborted;
}

}  // namespace TUtils
