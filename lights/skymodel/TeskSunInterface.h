// EXT_SUN: the part through which a sun hands its daylight-model record to
// the sky that follows it, so that sun and sky agree frame by frame.
// Threads: called on the control thread (frame set-up).
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Matrix.h"
#include "lights/skymodel/SkyData.h"

namespace TUtils {


class TeskSunInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_SUN; }
  const char* getName() override { return "EXT_SUN"; }
  // Fills `out` from the sun's parameters at `time` (evaluated first when
  // cacheFirst is non-zero), every field not given by the sun at its default.
  virtual void getSunSkyParams(double time, SunSkyParams& out, const TracePoint& point, int cacheFirst) = 0;
};

}  // namespace TUtils
