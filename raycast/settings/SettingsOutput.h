// The output image: size, file names, animation range and frame list,
// regions and the frame stamp. Filling the output options, the frame data's
// region fields and the frame stamp comes with the output settings; here it
// carries its parameters.
#pragma once
#include "framework/CharString.h"
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsOutput : public TeskRenderSettings {
public:
  explicit SettingsOutput(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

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
  float filmOffsetX = 0, filmOffsetY = 0;
};

}  // namespace TUtils
