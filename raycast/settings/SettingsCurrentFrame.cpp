#include "raycast/settings/SettingsCurrentFrame.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskSequenceData.h"

#include <cmath>

namespace TUtils {

void SettingsCurrentFrame::declareParams(ParamBlock<SettingsCurrentFrame> p) {
  using S = SettingsCurrentFrame;
  p.Int("current_frame", 0, "current frame").bind(&S::currentFrame);
}

void SettingsCurrentFrame::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sequenceData = &sdata;
}

void SettingsCurrentFrame::renderEnd(TeskRenderer* renderer) {
  // The sequence data may not outlive the render.
  sequenceData = nullptr;
}

void SettingsCurrentFrame::setupFrameData(TeskFrameData& fdata) {
  // Without a sequence set-up first there is nothing to compute from.
  if (!sequenceData) return;
  auto* options = static_cast<OutputOptionsRecord*>(sequenceData->getInterface(EXT_SDATA_OUTPUT_OPTIONS));
  if (!options) return;
  const float fps = options->framesPerSecond;
  if (!(fps > 0.0f)) {
    reportWarning(*sequenceData, "[SettingsCurrentFrame] The frames per second of the output options are not positive; the frame time is left unchanged.\n");
    return;
  }
  const float d = float(currentFrame - options->frameStart) / fps;
  const double t = std::floor(0.000001 + sequenceData->animStart + double(d));
  const double center = t + double(1.0f / fps) * double(sequenceData->motionBlur.intervalCenter);
  const double half = double(sequenceData->motionBlur.duration / fps) * 0.5;
  fdata.t = t;
  // The frame number as well: image sequences and file lists pick their file by it.
  fdata.frameNumber = currentFrame;
  fdata.mbIntervalStart = center - half;
  fdata.mbIntervalEnd = center + half;
}

}  // namespace TUtils
