// The bake engine of SphericalHarmonicsExporter: the global light manager
// the exporter settings hand the core with the export flag 1, holding what
// the settings copied from their parameters for the bake. Until the bake
// itself comes, its brackets do nothing and its colour queries answer the
// fixed colours of an exporting manager: A black, B (1/255, 1/255, 1/255),
// C white; its light samples are never weighed.
//
// Ownership: embedded in its settings object, which outlives the render; the
// file name shares the settings' string. Threads: the fields are written by
// the settings' hand-over on the render's thread, before renderBegin; the
// queries only read.
#pragma once
#include "framework/base/CharString.h"
#include "platform/core/TeskGlobalLightManager.h"

#include <string>

class PluginBase;

namespace TUtils {

class ShExporter : public TeskGlobalLightManager {
public:
  PluginBase* getPlugin() override { return nullptr; }

  Color colorQueryA(TeskContext&) override { return Color(0.0f); }
  Color evalIndirect(TeskContext&, const Color&) override { return Color(1.0f / 255.0f); }
  bool weighsLightSamples(const TeskContext&) override { return false; }
  Color colorQueryC(TeskContext&) override { return Color(1.0f); }

  // What is baked (the settings' `mode`, 0 to 3): one object or all, occlusion or interreflection.
  int mode = 0;
  int maxBand = 3;         // L: the highest band (`bands` - 1)
  int numCoeffs = 16;      // B*B coefficients of a transfer vector
  int animOn = 0;
  int subdivs = 50;        // S: S*S sample directions per point
  float rayBias = 0.001f;
  CharString fileName{"C:\\temp"};
  int perNormal = 0;
  PluginBase* node = nullptr;  // baked in the one-object modes, or null
  std::string nodeName;        // its instance name (empty without one)
  int adaptiveOn = 0;
  float adaptiveThresh = 0.1f;
  int adaptiveDepth = 3;
  float adaptiveEdgeSq = 0.1f * 0.1f;  // the square of `adaptive_edge`
  int saveObj = 0;
  // By mode (modes 0 and 1 bake occlusion alone: no bounces, no hit records).
  int objectSpace = 0;
  int bounces = 0;
  int hitRecording = 0;
  int maxMemUsage = 0;     // megabytes (2^20 bytes) of hit records
  int fileFormat = 0;      // 0 XML, 1 binary .trsh, 2 both
};

}  // namespace TUtils
