// The texture record of a textured area light: its texture parameters (bound
// by the light through ParamBlock::record), the importance table built once
// per frame from the light's TexSampler, and the texture's mean luminance,
// which replaces the light's colour.
//
// After prepare, `texture` is null unless the light is textured this frame:
// the rest of the light tests that field alone.
//
// Threads: prepare may be called by several threads at once; the first
// builds under the lock while the others wait, later callers see `built`
// without the lock. The owning light clears `built` at render start and
// frame end and frees the table at render end, while nothing samples.
#pragma once
#include "framework/base/CriticalSection.h"
#include "framework/base/Table.h"
#include "lights/plugins/arealight/TexImportanceSampler.h"

namespace TUtils {

class ProgressCallback;
class TeskRenderer;

class LightTexture {
public:
  // The resolution the table is built with: values outside are reported and
  // brought to the nearer end (the build costs W x H evaluations and memory).
  static constexpr int minResolution = 1, maxResolution = 8192;

  LightTexture() = default;
  ~LightTexture() { sampler.freeMem(); }
  LightTexture(const LightTexture&) = delete;
  LightTexture& operator=(const LightTexture&) = delete;

  // Builds the frame's table if it has none (contexts for every render
  // thread are made for texSampler) and, for a textured light, sets
  // colourOut and every colour sample to multiplier x the mean luminance.
  // lightName and parameterName name the light and its resolution parameter
  // in messages. A build the core aborted leaves the light untextured and
  // the table unbuilt.
  void prepare(TeskRenderer* renderer, Color& colourOut, TexSampler& texSampler, float multiplier,
               Table<Color>* colourSamples, const char* lightName = "", const char* parameterName = "tex_resolution");
  // The resolution prepare builds with (clamped; no message).
  int buildResolution() const;
  // `resolution` brought into [minResolution, maxResolution], reported to
  // `progress` (when given) naming the light and the parameter when outside.
  static int checkedResolution(int resolution, ProgressCallback* progress, const char* lightName,
                               const char* parameterName);

  TexImportanceSampler sampler;
  int resolution = 0;
  TextureInterface* texture = nullptr;
  int use = 0;
  float adaptivity = 1;
  float average = 0;
  std::atomic<bool> built{false};
  PlainCriticalSection lock;
};

}  // namespace TUtils
