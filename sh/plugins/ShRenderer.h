// The relight engine of SphericalHarmonicsRenderer: the global light manager
// the renderer settings hand the core with the export flag 0, holding the
// settings' eight parameters as they are. It keeps the render object from
// renderBegin to renderEnd and forwards colour query A to the core's own
// manager that the render data holds (coreGlobalLightManager). Until the
// relight itself comes, colour query B (the shading point's relit colour)
// answers black; C answers white; its light samples are never weighed.
//
// Ownership: embedded in its settings object, which outlives the render; the
// file name shares the settings' string. Threads: fields are written on the
// render's thread before renderBegin; the queries run on shading threads
// and only read.
#pragma once
#include "framework/base/CharString.h"
#include "platform/core/TeskGlobalLightManager.h"

class PluginBase;

namespace TUtils {

class ShRenderer : public TeskGlobalLightManager {
public:
  PluginBase* getPlugin() override { return nullptr; }

  void renderBegin(TeskRenderer* r) override { renderer = r; }
  void renderEnd(TeskRenderer*) override { renderer = nullptr; }
  Color colorQueryA(TeskContext& rc) override;
  Color evalIndirect(TeskContext&, const Color&) override { return Color(0.0f); }
  bool weighsLightSamples(const TeskContext&) override { return false; }
  Color colorQueryC(TeskContext&) override { return Color(1.0f); }

  CharString fileName{"C:\\temp"};
  int useSingleTrsh = 1;
  int precalcLightPerFrame = 1;
  int sampleEnvironment = 1;
  int isHemispherical = 1;
  int subdivs = 30;
  int applyFiltering = 0;
  float filterStrength = 0.5f;

private:
  TeskRenderer* renderer = nullptr;  // between renderBegin and renderEnd
};

}  // namespace TUtils
