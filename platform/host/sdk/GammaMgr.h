// The host's global gamma settings (the variable gammaMgr): whether gamma
// correction is on, the display and file gammas, and the gamma value the
// renderer's maps take, in the host's layout (three 32-bit fields, then
// the gamma). One per process, in the host's user-interface side; set on
// the main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/WindowTypes.h"

struct GammaMgr {
  int enable = 0;         // the host's gamma-correction switch
  int dispGammaField = 0; // display settings (unused here)
  int fileInGammaField = 0;
  float dispGamma = 2.2f;
  float fileInGamma = 2.2f;
  float fileOutGamma = 2.2f;
};

HOSTUI_API extern GammaMgr gammaMgr;
