// OpenEXR output options. When a render starts they go into the sequence
// data (compression, half floats, extra header attributes, the automatic data
// window) and to the scene's image writer; at each frame the writer gets the
// camera for the EXR header. Built on RenderViewBase: the core reaches it
// through EXT_RENDER_VIEW.
#pragma once
#include "framework/base/CharString.h"
#include "platform/core/TeskImageWriter.h"
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/RenderViewBase.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsEXR : public RenderViewBase {
public:
  explicit SettingsEXR(TeskPluginDesc* desc) : RenderViewBase(desc) {}
  static void declareParams(ParamBlock<SettingsEXR> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;
  void renderEnd(TeskRenderer* renderer) override;

  static constexpr uint32_t autoDataWindowFlag = exrOutputAutoDataWindow;

  int compression = 0, bitsPerChannel = 0, autoDataWindow = 0;
  CharString extraAttributes;
  EXRCameraHeader cameraHeader;
  // The writer's EXR options, found by the last setupSequenceData; not owned,
  // and forgotten at renderEnd, since the writer may go with the render.
  ImageWriterEXR* exrOptions = nullptr;

private:
  HeldString heldExtraAttributes;  // the text the sequence data points at
};

}  // namespace TUtils
