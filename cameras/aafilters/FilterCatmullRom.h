// The Catmull-Rom filter, its own kernel: the Catmull-Rom cubic in t = d
// over two pixels (1 at the centre, 0 at 1 and 2, negative between). It has
// no parameters.
#pragma once
#include "framework/ParamBlock.h"
#include "platform/core/ImageFilter.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class FilterCatmullRom final : public TeskRenderSettings, public ImageFilter {
public:
  explicit FilterCatmullRom(TeskPluginDesc* desc) : TeskRenderSettings(desc) { radius = 2.0f; }
  static void declareParams(ParamBlock<FilterCatmullRom> p) {}
  void setupSequenceData(TeskSequenceData& sdata) override;
  float evaluate(double dx, double dy) const override;
};

}  // namespace TUtils
