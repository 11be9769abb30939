/*
 * Turns a light's texture into an importance table and replaces the light's colour by a grey of
 * the texture's mean luminance. The first caller of prepare builds the table under a lock, with
 * one shading context per thread; later callers skip the build and just set the colours. The built
 * flag is what publishes the table and the mean to other threads.
 */
#include "lights/plugins/arealight/LightTexture.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>

namespace TUtils {

// Clamps as checkedResolution does but without a message: 0 becomes 1 and 10000 becomes 8192.
int LightTexture::buildResolution() const { return std::clamp(resolution, minResolution, maxResolution); }

int LightTexture::checkedResolution(int resolution, ProgressCallback* progress, const char* lightName,
                                    const char* parameterName) {
  const int res = std::clamp(resolution, minResolution, maxResolution);
  if (res != resolution && progress)
    progress->warning("Light \"%s\": %s %d is outside [%d, %d]; %d is used\n", lightName ? lightName : "",
                      parameterName ? parameterName : "", resolution, minResolution, maxResolution, res);
  return res;
}

void LightTexture::prepare(TeskRenderer* renderer, Color& colourOut, TexSampler& texSampler, float multiplier,
                           Table<Color>* colourSamples, const char* lightName, const char* parameterName) {
  if (!use) {
    texture = nullptr;
    return;
  }
  // This acquire pairs with the release store below: a thread that sees true also sees the
  // finished table and average, without taking the lock.
  if (!built.load(std::memory_order_acquire)) {
    PlainCriticalSectionGuard guard(lock);  // left on the exception path too
    // Checked again because another thread may have finished the build while this one waited.
    if (!built.load(std::memory_order_relaxed)) {
      TeskSequenceData* sdata = renderer ? &renderer->getSequenceData() : nullptr;
      ThreadManager* threads = sdata ? sdata->threadManager : nullptr;
      ProgressCallback* progress = sdata ? sdata->progress : nullptr;
      const int res = checkedResolution(resolution, progress, lightName, parameterName);
      const int n = std::max(1, threads ? threads->getNumThreads() : 1);
      texSampler.texture = texture;
      // Contexts left from an earlier build are reused, so a rebuild doesn't allocate them again.
      if (!texSampler.contexts) {
        texSampler.contexts = new TeskContext*[size_t(n)]();
        texSampler.contextCount = n;
        for (int i = 0; i < n; i++)
          texSampler.contexts[i] = renderer ? renderer->newShadingContext(i) : new TeskContext;
      }
      average = sampler.build(&texSampler, res, res, res, res, adaptivity, threads, n, progress);
      const bool aborted = (threads && threads->getJobAbort()) || (progress && progress->getAbort());
      if (aborted) {
        // Rows the workers never reached are black, not the texture: the
        // light goes untextured rather than sample a partial table.
        texture = nullptr;
        return;
      }
      // Must stay after the build and the abort test; set earlier, it would let other threads read
      // an unfinished table.
      built.store(true, std::memory_order_release);
    }
  }
  if (!texture) return;
  // A multiplier of 3 and a mean of 0.5 give the grey 1.5 in all three channels.
  const float x = multiplier * average;
  colourOut = Color(x, x, x);
  if (colourSamples)
    for (int i = 0; i < colourSamples->count(); i++) (*colourSamples)[i] = Color(x, x, x);
}

}  // namespace TUtils
