// The soft box map's three rollouts in the material editor: the dialog
// resources "Base Parameters" (101), "Hot Spot / Dark Spot" (106) and
// "Gradients" (105), the picture across the first (bitmap resource 26), and
// the dialog procedure of the "Gradients" rollout, SoftboxDlgProc, which
// binds the rollout's four gradient controls to the gradient tables. The
// check boxes, swatches and spinners are the parameter maps' own. One
// static procedure for the life of the library; host UI thread only.
#pragma once
#include "host/textures/softbox/DGManager.h"

// The rollouts' dialog resources.
enum SoftboxDialog { kBaseDialog = 101, kGradientsDialog = 105, kSpotDialog = 106 };

class SoftboxDlgProc : public DGManager {
public:
  // The gradient controls' ids and their position tables (the colour table follows).
  static constexpr int vertControl = 1011, horizControl = 1032, radialControl = 1033, frameControl = 1045;
  void BindControls(IParamMap2* map) override;
};

extern SoftboxDlgProc softboxDlgProc;

// Registers the three dialog resources and the picture under the library's module.
void registerSoftboxDialogs(HINSTANCE module);
