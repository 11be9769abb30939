// The physical camera's rollouts at work: TeskCameraDlgProc, the one dialog
// procedure of maps 0 ("Basic parameters") and 4 ("Distortion") shared by
// every camera (the host hands it the camera whose rollouts are open; it
// keeps that camera until handed another), the control rules that enable,
// show and hide controls by the camera's state, and the buttons "Guess
// vert.", "Guess horiz." and "Lens file". Main (UI) thread.
#pragma once
#include "platform/host/sdk/IParamMap2.h"

class TeskCamera;

// The rollouts' maps.
enum TeskCameraMap : int { kBasicMap = 0, kBokehMap = 1, kSamplingMap = 2, kMiscMap = 3, kDistortionMap = 4 };

class TeskCameraDlgProc : public ParamMap2UserDlgProc {
public:
  // Always 0 (not handled) to the host.
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override {}
  void SetThing(ReferenceTarget* thing) override;
  TeskCamera* camera = nullptr;
};

// The host's current time (0 without a host).
TimeValue hostTime();

// The library's one procedure.
TeskCameraDlgProc& cameraDlgProc();

// The control rules on an open rollout of `camera` at t.
void applyControlRules(TeskCamera* camera, IParamMap2* map, TimeValue t);
// The camera's own rollout `mapID` when it is open, else null.
IParamMap2* openRollout(TeskCamera* camera, int mapID);
// The rules again on rollout `mapID` of the camera when it is open, at the host's current time.
void refreshRollout(TeskCamera* camera, int mapID);

// The buttons' actions (nothing without exactly one selected node, or for a
// node looking straight up or down).
void guessVerticalShift(TeskCamera* camera);
void guessHorizontalShift(TeskCamera* camera);
// The host's open-file dialog on the lens file, owned by `owner`.
void browseLensFile(TeskCamera* camera, HWND owner);
