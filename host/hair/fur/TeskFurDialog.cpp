/*
 * Connects the fur rollouts to the object being edited: two shared procedures hold the current
 * fur, and applyFurEnablingRules switches controls on and off from the parameter block's values.
 * The rules run when the rollout opens and again from TeskFur::NotifyRefChanged when a driving
 * switch changes, so a switch added to the rules must be added to that method too.
 */
#include "host/hair/fur/TeskFurDialog.h"

#include "host/hair/fur/TeskFur.h"
#include "host/hair/fur/TeskFurRollouts.h"
#include "platform/host/sdk/HostWindow.h"

namespace {

// Any other class of object gives null, which the button handler tests before use.
TeskFur* asFur(ReferenceTarget* thing) {
  return thing && thing->ClassID() == TeskFur::classDesc()->ClassID() ? static_cast<TeskFur*>(thing) : nullptr;
}

// A control no parameter binds (a label).
void enableItem(HWND rollout, int id, bool on) {
  if (HWND c = rollout ? GetDlgItem(rollout, id) : nullptr) EnableWindow(c, on ? TRUE : FALSE);
}

}  // namespace

TeskFurDlgProc& furDlgProc() {
  static TeskFurDlgProc proc;
  return proc;
}

TeskFurDlgProc_Viewport& furViewportDlgProc() {
  static TeskFurDlgProc_Viewport proc;
  return proc;
}

IObjParam*& furEditPanel() {
  static IObjParam* panel = nullptr;
  return panel;
}

void TeskFurDlgProc::SetThing(ReferenceTarget* thing) { fur = asFur(thing); }
void TeskFurDlgProc_Viewport::SetThing(ReferenceTarget* thing) { fur = asFur(thing); }

INT_PTR TeskFurDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) applyFurEnablingRules(map, t);
  return FALSE;
}

INT_PTR TeskFurDlgProc_Viewport::DlgProc(TimeValue t, IParamMap2*, HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && LOWORD(wParam) == tfc_manualUpdate && fur) {
    // The preview is brought up to date before dependents are told, so a redraw they cause finds
    // the new hairs.
    updatePreview(*fur, t, true);
    fur->NotifyDependents(FOREVER, kManualUpdateParts, REFMSG_CHANGE);
  }
  return FALSE;
}

void applyFurEnablingRules(IParamMap2* map, TimeValue t) {
  IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
  if (!pb) return;
  const HWND rollout = map->GetHWnd();
  const BOOL lod = pb->GetInt(fp_lod_on, t) ? TRUE : FALSE;
  map->Enable(fp_lod_startDistance, lod);
  map->Enable(fp_lod_rate, lod);
  const bool perArea = pb->GetInt(fp_distribution, t) == furPerArea;
  // With furPerArea the per-face control is disabled while the per-area one and the reference
  // frame are enabled; any other value does the reverse.
  map->Enable(fp_perFace, perArea ? FALSE : TRUE);
  map->Enable(fp_perArea, perArea ? TRUE : FALSE);
  map->Enable(fp_referenceFrame, perArea ? TRUE : FALSE);
  enableItem(rollout, tfc_refFrameLabel, perArea);
  map->Enable(fp_materialID, pb->GetInt(fp_placement, t) == furByMaterialID ? TRUE : FALSE);
  const bool wCoord = pb->GetInt(fp_generateWcoord, t) != 0;
  map->Enable(fp_wChannel, wCoord ? TRUE : FALSE);
  enableItem(rollout, tfc_channelLabel, wCoord);
}
