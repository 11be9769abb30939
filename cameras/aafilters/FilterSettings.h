// The base of the filter settings plug-ins: a render-settings plug-in that
// sets up an ImageFilter kernel it owns from its parameters and hands the
// kernel's address to the core (TeskSequenceData::imageFilter) in
// setupSequenceData. The kernel lives as long as the plug-in; the core only
// borrows it, and reads it from its sampling threads once set up.
//
// SizedFilter<Self, Kernel> is the plug-in of one kernel class whose radius
// is half the "size" parameter ("Filter width"), Self::defaultSize unless
// the scene gives one (a member, not a float template argument: clang 14
// compiles no float template arguments). A size that is
// not a finite number above 0 would give the kernels no usable radius (a
// division by zero in most of them): it is reported once, naming the
// plug-in and the parameter, and the default size is used instead.
#pragma once
#include "framework/ParamBlock.h"
#include "platform/core/ImageFilter.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class FilterSettings : public TeskRenderSettings {
public:
  using TeskRenderSettings::TeskRenderSettings;

  float size = 0;  // "size", the filter's width in pixels as the scene gave it

protected:
  // Evaluates the parameters (time 0) and answers the width to set the
  // kernel up with: `size`, or `defaultSize` when `size` is not usable.
  float usableSize(TeskSequenceData& sdata, float defaultSize);
  // Stores the kernel's address in the sequence data.
  static void handOn(TeskSequenceData& sdata, ImageFilter& kernel);

private:
  bool reported = false;  // the unusable size was reported
};

template <class Self, class Kernel>
class SizedFilter : public FilterSettings {
public:
  using FilterSettings::FilterSettings;

  static void declareParams(ParamBlock<Self> p) { p.Float("size", Self::defaultSize, "Filter width").bind(&Self::size); }

  void setupSequenceData(TeskSequenceData& sdata) override {
    kernel.radius = usableSize(sdata, Self::defaultSize) * 0.5f;
    handOn(sdata, kernel);
  }

  Kernel kernel;
};

}  // namespace TUtils
