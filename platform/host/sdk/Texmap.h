// Texture maps (super class TEXMAP_CLASS_ID). Their evaluation at shading
// points comes with the renderer for the host.
#pragma once
#include "platform/host/sdk/MtlBase.h"

class Texmap : public MtlBase {
public:
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
};
