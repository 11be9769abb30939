// A render effect (super class RENDER_EFFECT_CLASS_ID): the host keeps the
// scene's effects in a list (Interface::NumEffects, GetEffect, AddEffect)
// that plug-ins walk to find one by class. Main thread.
#pragma once
#include "platform/host/sdk/SpecialFX.h"

class Effect : public SpecialFX {
public:
  SClass_ID SuperClassID() override { return RENDER_EFFECT_CLASS_ID; }
};
