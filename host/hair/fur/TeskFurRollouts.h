// The fur object's three rollouts as dialog resources (108 dialog units
// wide, "MS Sans Serif" 8): 101 "Parameters", 102 "Maps" and 103
// "Viewport display", each control at its id and place, registered under
// the library's module at load. The ids of the controls no parameter
// binds, which the enabling rules and the viewport procedure name, are
// here too.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

enum TeskFurDialog : int { kParamsDialog = 101, kMapsDialog = 102, kDisplayDialog = 103 };

enum TeskFurControl : int {
  tfc_refFrameLabel = 1032,  // "Ref. frame"
  tfc_channelLabel = 1036,   // "Channel"
  tfc_manualUpdate = 1060,   // "Manual update"
};

// Registers the three templates for `module` (once, at load).
void registerFurRollouts(HINSTANCE module);
