// The renderer as plug-ins see it: the sequence data (what holds for the whole
// render) and the frame data (the current frame). Each answers interfaces by
// identifier, so settings and plug-ins can attach records of their own.
#pragma once
#include "framework/PluginBase.h"
#include "platform/core/TeskCore.h"

namespace TUtils {

class TESK_CORE_API TeskSequenceData : public PluginBase {
public:
  ~TeskSequenceData() override;
};

class TESK_CORE_API TeskFrameData : public PluginBase {
public:
  ~TeskFrameData() override;
  double t = 0;  // the frame time
};

class TESK_CORE_API TeskRenderer : public PluginBase {
public:
  ~TeskRenderer() override;
  TeskSequenceData& getSequenceData() { return sequenceData; }
  TeskFrameData& getFrameData() { return frameData; }

private:
  TeskSequenceData sequenceData;
  TeskFrameData frameData;
};

}  // namespace TUtils
