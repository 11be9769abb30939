// "SphericalHarmonicsRenderer": the render-settings plug-in of the relight.
// When the core collects the render settings it takes its parameters at
// time 0, installs its embedded ShRenderer as the render's global light
// manager with the export flag 0 and copies the eight values into the
// engine as they are.
//
// Ownership: the core creates and deletes it through its descriptor; the
// engine lives and dies with it (the engine first, then the file name).
// Threads: the hand-over runs on the render's thread.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"
#include "sh/plugins/ShRenderer.h"

namespace TUtils {

class SphericalHarmonicsRendererSettings : public TeskRenderSettings {
public:
  explicit SphericalHarmonicsRendererSettings(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SphericalHarmonicsRendererSettings> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  ShRenderer& getEngine() { return engine; }

  CharString fileName;
  int useSingleTrsh = 1, precalcLightPerFrame = 1, sampleEnvironment = 1, isHemispherical = 1, subdivs = 30;
  int applyFiltering = 0;
  float filterStrength = 0.5f;

private:
  ShRenderer engine;
};

}  // namespace TUtils
