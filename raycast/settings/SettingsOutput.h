// The output side of a render: image and bitmap sizes, the output file name
// and folder (${VAR} references expanded), alpha and raw-file options, the
// animation range and frame numbering, the list of frames to render, the
// naming of render-element files, the output regions with the film offset,
// and the frame stamp. setupSequenceData fills the output options and the
// frame stamp; setupFrameData the frame's image fields.
//
// When the sequence data has no frame stamp, the object creates one and
// attaches it for the render; renderEnd detaches and deletes it.
#pragma once
#include "framework/base/CharString.h"
#include "platform/core/TeskSequenceRecords.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class FrameStamp : public SequenceDataFrameStamp {
public:
  PluginBase* getPlugin() override { return nullptr; }
};

class SettingsOutput : public TeskRenderSettings {
public:
  explicit SettingsOutput(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsOutput> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;
  void renderEnd(TeskRenderer* renderer) override;

  // Lists longer than this are refused: each frame is an int of the options' list.
  static constexpr long long maxFrames = 10000000;

  int imgWidth = 0, imgHeight = 0;
  CharString fileName, folder;
  double animStart = 0, animEnd = 0;
  int framePadding = 0, frameStart = 0;
  float framesPerSecond = 0, pixelAspect = 0;
  int separateAlpha = 0, noAlpha = 0, noRGB = 0, needFrameNumber = 0, renumberOn = 0;
  float renumberStart = 0, renumberStep = 0, renumberFirstFrame = 0;
  int rawFile = 0, rawFileFrameBuffer = 0;
  float regionLeft = 0, regionWidth = 0, regionTop = 0, regionHeight = 0;
  int bitmapWidth = 0, bitmapHeight = 0, bitmapRegionLeft = 0, bitmapRegionWidth = 0, bitmapRegionTop = 0,
      bitmapRegionHeight = 0;
  int frameStampEnabled = 0;
  CharString frameStampText;
  int separateFolders = 0;
  CharString elementSeparator;
  FrameStamp* createdFrameStamp = nullptr;  // owned; attached to the render's sequence data
  float filmOffsetX = 0, filmOffsetY = 0;
  TeskPluginParameter* frames = nullptr;  // the list the scene gave, read at each set-up; or null

private:
  void setupFrameList(TeskSequenceData& sdata, OutputOptionsRecord& options);
  void setupRenderElementNaming(OutputOptionsRecord& options);
  void setupFrameStamp(TeskSequenceData& sdata);
};

}  // namespace TUtils
