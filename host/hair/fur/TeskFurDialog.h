// The fur object's rollouts at work: TeskFurDlgProc (the "Parameters"
// rollout: its enabling rules when the dialog opens), TeskFurDlgProc_Viewport
// (the "Viewport display" rollout: "Manual update" rebuilds the preview and
// tells the object's dependents), the enabling rules themselves, and the
// command panel the edited object's rollouts are open in. The host hands
// both procedures the object whose rollouts open; only one fur object is
// edited at a time. Main (UI) thread.
#pragma once
#include "platform/host/sdk/IParamMap2.h"

class IObjParam;
class TeskFur;

class TeskFurDlgProc : public ParamMap2UserDlgProc {
public:
  // Always FALSE (not handled) to the host.
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override {}
  void SetThing(ReferenceTarget* thing) override;
  TeskFur* fur = nullptr;
};

class TeskFurDlgProc_Viewport : public ParamMap2UserDlgProc {
public:
  // Always FALSE (not handled) to the host.
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override {}
  void SetThing(ReferenceTarget* thing) override;
  TeskFur* fur = nullptr;
};

// The library's one procedure of each rollout.
TeskFurDlgProc& furDlgProc();
TeskFurDlgProc_Viewport& furViewportDlgProc();

// The command panel of the fur object being edited (null when none is).
IObjParam*& furEditPanel();

// The enabling rules on the open "Parameters" rollout `map` at t: the level
// of detail's spinners by `lod_on`, per face or per area (with the reference
// frame and its label) by `distribution`, `materialID` by `placement` 2,
// `wChannel` and its label by `generateWcoord`.
void applyFurEnablingRules(IParamMap2* map, TimeValue t);

// The dependents' part mask of "Manual update"'s change message.
constexpr PartID kManualUpdateParts = 0x800037FF;
