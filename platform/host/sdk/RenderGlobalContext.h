// What a render tells every shading point (ShadeContext::globContext): the
// output size, the render's time and whether it renders for the material
// editor. The renderer owns it for the render; shading only reads it.
#pragma once
#include "platform/host/sdk/HostTypes.h"

class RenderGlobalContext {
public:
  virtual ~RenderGlobalContext() = default;
  int devWidth = 0, devHeight = 0;
  TimeValue time = 0;
  BOOL inMtlEdit = FALSE;
};
