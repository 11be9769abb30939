// The renderer as plug-ins see it: the sequence data (what holds for the whole
// render), the frame data (the current frame) and the scene's lights. Each
// answers interfaces by identifier, so settings and plug-ins can attach parts
// of their own (the light linker attaches itself to the renderer).
#pragma once
#include "framework/PluginBase.h"
#include "platform/core/TeskCore.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

class TESK_CORE_API TeskRenderer : public PluginBase {
public:
  TeskRenderer();
  ~TeskRenderer() override;
  TeskSequenceData& getSequenceData() { return sequenceData; }
  TeskFrameData& getFrameData() { return frameData; }
  TeskSceneLights& getSceneLights() { return sceneLights; }

private:
  TeskSceneLights sceneLights;
  TeskSequenceData sequenceData;
  TeskFrameData frameData;
};

}  // namespace TUtils
