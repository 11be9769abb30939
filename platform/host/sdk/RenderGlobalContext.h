// What a render tells every shading point (ShadeContext::globContext): the
// output size, the render's time, whether it renders for the material
// editor, the camera's frame (camera space looks down its -z axis), the
// renderer that renders (known by its class) and the render's tone
// operator (null without one). The renderer owns it for the render (neither
// pointer is the context's); shading only reads it.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/Matrix3.h"

class Renderer;
class ToneOperator;

class RenderGlobalContext {
public:
  virtual ~RenderGlobalContext() = default;
  int devWidth = 0, devHeight = 0;
  TimeValue time = 0;
  BOOL inMtlEdit = FALSE;
  Matrix3 camToWorld, worldToCam;
  // The render's global light level: every light's colour is scaled by it per channel.
  Color globalLightLevel{1, 1, 1};
  Renderer* renderer = nullptr;
  ToneOperator* pToneOp = nullptr;
};
