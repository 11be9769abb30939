// Materials (super class MATERIAL_CLASS_ID).
#pragma once
#include "platform/host/sdk/MtlBase.h"

class Mtl : public MtlBase {
public:
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
};
