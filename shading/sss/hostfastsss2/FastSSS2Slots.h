// Reading the TeskFastSSS2 sub-texture slots at the material's update: per
// slot its switch and multiplier (stored over 100), and the slot's map,
// updated at t, when the switch is on and the multiplier is not 0. Main
// thread, at the update; the result is read by the render threads.
#pragma once
#include "platform/host/sdk/Interval.h"
#include "shading/sss/hostfastsss2/FastSSS2Params.h"

class IParamBlock2;
class Texmap;

struct FastSSS2Slot {
  Texmap* map = nullptr;  // null: the slot is off or has no map
  bool on = false;
  float multiplier = 0;   // the block's value over 100
};

// A multiplier of smaller magnitude than this (after the division) turns a slot off.
constexpr float kFastSSS2SlotCutoff = 1e-6f;

// Fills the eleven slots from the block at t; each map's validity narrows `valid`.
void readFastSSS2Slots(IParamBlock2* pb, TimeValue t, Interval& valid, FastSSS2Slot (&slots)[kFastSSS2Slots]);
