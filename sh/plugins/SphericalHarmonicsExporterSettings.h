// "SphericalHarmonicsExporter": the render-settings plug-in of the bake. It
// renders nothing itself: when the core collects the render settings it
// takes its parameters at time 0, installs its embedded ShExporter as the
// render's global light manager with the export flag 1, and copies the
// values into the engine (what `mode` decides as its table has it; a
// `mode`, `file_format` or `bands` out of range is reported, naming the
// plug-in and the parameter, and the engine keeps the default).
//
// Ownership: the core creates and deletes it through its descriptor; the
// engine lives and dies with it (the engine first, then the file name).
// Threads: the hand-over runs on the render's thread.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"
#include "sh/plugins/ShExporter.h"

namespace TUtils {

class SphericalHarmonicsExporterSettings : public TeskRenderSettings {
public:
  explicit SphericalHarmonicsExporterSettings(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SphericalHarmonicsExporterSettings> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  ShExporter& getEngine() { return engine; }

  int animOn = 0, mode = 0, bands = 4, subdivs = 50, bounces = 1;
  float rayBias = 0.001f;
  CharString fileName;
  int fileFormat = 0, perNormal = 0, hitRecording = 0, maxMemUsage = 2000, objectSpace = 0, adaptiveOn = 0;
  float adaptiveThresh = 0.1f;
  int adaptiveDepth = 3;
  float adaptiveEdge = 0.1f;
  int saveObj = 0;
  PluginBase* node = nullptr;

private:
  ShExporter engine;
};

}  // namespace TUtils
