// The map's material-editor rollout "TeskMultiSubTex Parameters" of dialog
// resource 103: the default's parameters bound by the parameter map, and a
// window of 20 row positions over the row table, scrolled by a bar when
// there are more than 20 rows, driven by SkelTexDlgProc. Position p shows
// row firstVisibleRow + p. SkelTexParamDlg keeps the edited map, the
// editor's parameters interface and the parameter map (null once
// destroyed); the map's TexDADMgr points at the open dialog so that maps
// dropped on the row buttons reach it. UI thread only.
#pragma once
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamDlg.h"

class TeskMultiMap;

constexpr int kMultiMapDialog = 103;
constexpr int kMultiMapRowPositions = 20;
// Control ids of dialog 103; row position p (1 to 20) adds p to a row base.
enum MultiMapControl : int {
  mmc_from_id = 1001,
  mmc_num_ids_edit = 1007,
  mmc_num_ids_spinner = 1008,
  mmc_delete_unused = 1009,
  mmc_scroll_bar = 1010,
  mmc_row_on = 1100,
  mmc_row_id_edit = 1200,
  mmc_row_id_spinner = 1300,
  mmc_row_color = 1400,
  mmc_row_texmap = 1500,
  mmc_row_mult_edit = 1600,
  mmc_row_mult_spinner = 1700,
  mmc_row_map_on = 1800,
};

// Registers dialog 103 for the library's module (once, at load).
void registerMultiMapDialog(HINSTANCE module);

// One static instance serves every rollout; the host never deletes it.
class SkelTexDlgProc : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override {}
};

class SkelTexParamDlg : public ParamDlg {
public:
  SkelTexParamDlg(TeskMultiMap* map, HWND editorWindow, IMtlParams* imp);
  Class_ID ClassID() override;
  void SetThing(ReferenceTarget* m) override;
  ReferenceTarget* GetThing() override;
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {}
  void DeleteThis() override;
  void ActivateDlg(BOOL) override {}
  // The row button at position p: sub-texture firstVisibleRow + p when that row exists; else -1.
  int FindSubTexFromHWND(HWND w) override;
  int FindSubMtlFromHWND(HWND) override { return -1; }

  TeskMultiMap* map;
  IMtlParams* imp;
  IParamMap2* pmap = nullptr;

private:
  ~SkelTexParamDlg() override = default;
};

// The row positions refreshed from the block (nothing without an open rollout).
void updateRowControls(TeskMultiMap* map);
// firstVisibleRow kept within 0 .. rows - 20.
void clampFirstRow(TeskMultiMap* map);
