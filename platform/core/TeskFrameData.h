// The frame data: the settings of the current frame, written when a frame
// starts. The exposure record is attached at construction.
#pragma once
#include "framework/PluginBase.h"
#include "framework/Vector.h"
#include "platform/core/TeskCore.h"
#include "platform/core/TeskSequenceRecords.h"

namespace TUtils {

struct CameraFields {
  float height = 400.0f;
  int autoFit = 1;
  float dist = 2.0f;
  float curve = 1.0f;
};

class TESK_CORE_API TeskFrameData : public PluginBase {
public:
  TeskFrameData();
  ~TeskFrameData() override;

  double t = 0;                 // the frame time
  double mbIntervalStart = 0;   // the motion-blur interval
  double mbIntervalEnd = 1;
  float fov = 0.7853982f;
  float focalDist = 200.0f;
  float aperture = 5.0f;
  float rotation = 0.0f;
  CameraFields camera;
  Color environmentColor;
  Color globalLightLevel{1, 1, 1};
  Color giColor;
  Color reflectionColor;
  Color refractionColor;
  float darkMult = 1.0f;
  float brightMult = 1.0f;

  ExposureRecord exposure;
};

}  // namespace TUtils
