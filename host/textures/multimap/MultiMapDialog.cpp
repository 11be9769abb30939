/*
 * Builds and runs the rollout that edits a multi-row texture map, laying a fixed set of control
 * rows over parameter tables whose length varies. The registered template supplies the controls,
 * SkelTexParamDlg opens the rollout and can be moved to another map, and DlgProc turns control
 * messages into parameter block writes. updateRowControls goes the other way, copying the block
 * into the controls. Both directions depend on the map's firstVisibleRow, which ties a row
 * position to a table index, and on its texDadMgr, through which the open dialog is found.
 */
#include "host/textures/multimap/MultiMapDialog.h"

#include "framework/base/MemoryDiagnostics.h"
#include "host/framework/HostLibrary.h"
#include "host/textures/multimap/TeskMultiMap.h"
#include "platform/host/sdk/CustomControls.h"
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/ScrollBar.h"

#include <algorithm>

namespace {

constexpr const char* kTitle = "TeskMultiSubTex Parameters";
constexpr int kRowTop = 42, kRowStep = 12;
// Upper limit of the row count spinner only; the tables themselves are not checked against it
// here.
constexpr int kMaxNumIds = 255;
constexpr float kMaxStrength = 100.0f, kStrengthStep = 0.1f;
// A control's id is its base plus the row position, counted from 1. This list is what
// updateRowControls walks to show or hide a whole row, so a new row control needs its base here.
constexpr int kRowControlBases[] = {mmc_row_on,    mmc_row_id_edit,   mmc_row_id_spinner,   mmc_row_color,
                                    mmc_row_texmap, mmc_row_mult_edit, mmc_row_mult_spinner, mmc_row_map_on};

// One instance serves every rollout opened here; DlgProc looks the map up again from the parameter
// map on each message.
SkelTexDlgProc theDlgProc;

// One control of dialog 103 (kind 0 static, 1 button-like, 2 edit-like).
void add(DLGTEMPLATE& t, int kind, const char* cls, DWORD style, int x, int y, int cx, int cy, int id,
         const char* text = "") {
  addDialogControl(t, kind, cls, style, x, y, cx, cy, id, text);
}

// Yields null for a missing parameter map, a missing block or an owner of another type, so callers
// need just one check.
TeskMultiMap* mapOf(IParamMap2* pm) {
  IParamBlock2* pb = pm ? pm->GetParamBlock() : nullptr;
  return pb ? dynamic_cast<TeskMultiMap*>(pb->GetOwner()) : nullptr;
}

// The unchecked cast holds only while texDadMgr is given nothing but SkelTexParamDlg objects, as
// in this code. The result is null when no dialog is attached.
SkelTexParamDlg* dialogOf(TeskMultiMap* map) { return static_cast<SkelTexParamDlg*>(map->texDadMgr.dialog()); }

// The id table defines the number of rows; the other tables can briefly differ from it.
int rowCount(TeskMultiMap* map) { return map->pblock ? map->pblock->Count(mm_texmap_id) : 0; }

// The table index shown at position p, or -1 when no row is there.
int rowAt(TeskMultiMap* map, int p) {
  // With firstVisibleRow 3, position 1 shows index 3 and position 2 shows index 4.
  const int r = map->firstVisibleRow + p - 1;
  return p >= 1 && p <= kMultiMapRowPositions && r >= 0 && r < rowCount(map) ? r : -1;
}

// The row position of a control of a row base, or 0.
int positionOf(int controlId, int base) {
  // Zero doubles as "not this control", which lets DlgProc chain these tests. The bases must lie
  // more than kMultiMapRowPositions apart, or one id would match two kinds of control.
  const int p = controlId - base;
  return p >= 1 && p <= kMultiMapRowPositions ? p : 0;
}

void setSpinner(HWND w, float v) {
  if (ISpinnerControl* s = GetISpinner(w)) {
    // FALSE suppresses the change notification, so a refresh does not come back to DlgProc as a
    // user edit.
    s->SetValue(v, FALSE);
    ReleaseISpinner(s);
  }
}

void setupSpinner(HWND rollout, int spinnerId, int editId, float lo, float hi, int editType, float value) {
  if (ISpinnerControl* s = GetISpinner(GetDlgItem(rollout, spinnerId))) {
    s->LinkToEdit(GetDlgItem(rollout, editId), editType);
    // The limits go in before the value, so the value is set against the right range.
    s->SetLimits(lo, hi, FALSE);
    if (editType == EDITTYPE_FLOAT) s->SetScale(kStrengthStep);
    s->SetValue(value, FALSE);
    ReleaseISpinner(s);
  }
}

int checkOf(LPARAM control) { return SendMessageA(reinterpret_cast<HWND>(control), BM_GETCHECK, 0, 0) ? 1 : 0; }

// Num IDs turned from the row count to v.
void setRowCount(TeskMultiMap* map, int v) {
  // The count is read once up front, because the loop below also shrinks the id table it comes
  // from.
  const int c = rowCount(map);
  if (v > c) {
    map->addRows(v - c);
    return;
  }
  // Each table loses the same number of trailing entries instead of being set to v. Going from 5
  // rows to 3, a table of 5 ends at 3 and one of 4 ends at 2; the floor of 0 covers tables shorter
  // than the cut.
  for (ParamID id : {mm_texmap_on, mm_texmap_id, mm_texmap_color, mm_texmap, mm_texmap_mapOn, mm_texmap_mult})
    map->pblock->SetCount(id, std::max(0, map->pblock->Count(id) - (c - v)));
}

}  // namespace

void registerMultiMapDialog(HINSTANCE module) {
  DLGTEMPLATE t;
  t.cx = 217, t.cy = 285, t.style = 0x40080048, t.font = "MS Shell Dlg", t.pointSize = 8;
  const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
  add(t, 0, WC_STATIC, 0, 4, 3, 68, 9, -1, "Get ID from:");
  // For a combo box the height of 105 includes the dropped-down list, not just the closed field.
  add(t, 1, WC_COMBOBOX, 0x103 | WS_TABSTOP, 76, 3, 92, 105, mmc_from_id);
  add(t, 0, WC_STATIC, 0, 4, 18, 54, 9, -1, "Default color:");
  add(t, 1, "ColorSwatch", 0, 51, 18, 10, 10, 1002);
  add(t, 1, "CustButton", 0, 65, 18, 92, 10, 1005);
  add(t, 2, "CustEdit", 0, 159, 18, 23, 10, 1003);
  add(t, 1, "SpinnerControl", 0, 184, 18, 7, 10, 1004);
  add(t, 1, WC_BUTTON, check, 194, 18, 10, 9, 1006);
  add(t, 0, WC_STATIC, 0, 4, 30, 54, 10, -1, "Num IDs:");
  add(t, 2, "CustEdit", 0, 51, 30, 23, 10, mmc_num_ids_edit);
  add(t, 1, "SpinnerControl", 0, 76, 30, 7, 10, mmc_num_ids_spinner);
  add(t, 1, "CustButton", 0, 145, 30, 57, 10, mmc_delete_unused, "Delete unused");
  add(t, 1, WC_SCROLLBAR, SBS_VERT, 205, 42, 10, 238, mmc_scroll_bar);
  for (int p = 1; p <= kMultiMapRowPositions; p++) {
    // Position 1 sits at y 42, level with the top of the scroll bar, and position 3 at 42 + 12 * 2
    // = 66.
    const int y = kRowTop + kRowStep * (p - 1);
    add(t, 1, WC_BUTTON, check, 4, y, 10, 9, mmc_row_on + p);
    add(t, 2, "CustEdit", 0, 15, y, 23, 10, mmc_row_id_edit + p);
    add(t, 1, "SpinnerControl", 0, 40, y, 7, 10, mmc_row_id_spinner + p);
    add(t, 1, "ColorSwatch", 0, 51, y, 10, 10, mmc_row_color + p);
    add(t, 1, "CustButton", 0, 65, y, 92, 10, mmc_row_texmap + p);
    add(t, 2, "CustEdit", 0, 159, y, 23, 10, mmc_row_mult_edit + p);
    add(t, 1, "SpinnerControl", 0, 184, y, 7, 10, mmc_row_mult_spinner + p);
    add(t, 1, WC_BUTTON, check, 194, y, 10, 9, mmc_row_map_on + p);
  }
  hostRegisterDialogResource(module, kMultiMapDialog, t);
}

SkelTexParamDlg::SkelTexParamDlg(TeskMultiMap* m, HWND editorWindow, IMtlParams* ip) : map(m), imp(ip) {
  // The dialog is the map's before the rollout opens: its first refresh runs inside.
  map->texDadMgr.Init(this);
  IParamMap2* made = CreateMParamMap2(0, map->pblock, imp, hostkit::moduleBase(), editorWindow, nullptr, nullptr,
                                      kMultiMapDialog, kTitle, 0, &theDlgProc, nullptr, ROLLUP_CAT_STANDARD);
  // DlgProc normally stores pmap during WM_INITDIALOG, while the call above is still running; this
  // covers the case where it did not.
  if (!pmap) pmap = made;
}

Class_ID SkelTexParamDlg::ClassID() { return TeskMultiMap::classDesc()->ClassID(); }

ReferenceTarget* SkelTexParamDlg::GetThing() { return map; }

void SkelTexParamDlg::SetThing(ReferenceTarget* m) {
  auto* next = dynamic_cast<TeskMultiMap*>(m);
  // Null or an object of another type leaves the dialog on its present map.
  if (!next) return;
  // The old map is detached only if it still points at this dialog, so another dialog that has
  // since attached is left alone.
  if (map && map != next && map->texDadMgr.dialog() == this) map->texDadMgr.Init(nullptr);
  map = next;
  // Must come before the refresh, since updateRowControls finds the dialog through the map's
  // texDadMgr.
  map->texDadMgr.Init(this);
  if (pmap) {
    pmap->SetParamBlock(map->pblock);
    updateRowControls(map);
  }
}

void SkelTexParamDlg::DeleteThis() {
  if (pmap) DestroyMParamMap2(pmap);
  pmap = nullptr;
  if (map && map->texDadMgr.dialog() == this) map->texDadMgr.Init(nullptr);
  // The object frees itself, so it must live on the heap and must not be touched after this call.
  delete this;
}

int SkelTexParamDlg::FindSubTexFromHWND(HWND w) {
  if (!map || !pmap || !IsWindow(w) || GetParent(w) != pmap->GetHWnd()) return -1;
  const int p = positionOf(GetDlgCtrlID(w), mmc_row_texmap);
  // Returns a sub-texture number one above the table index: with firstVisibleRow 4, position 2 is
  // index 5 and gives 6. The map button message in DlgProc uses the same numbering.
  return p && rowAt(map, p) >= 0 ? map->firstVisibleRow + p : -1;
}

void clampFirstRow(TeskMultiMap* map) {
  // The outer max matters when there are fewer rows than positions: the upper bound is then
  // negative and the result becomes 0.
  map->firstVisibleRow = std::max(0, std::min(map->firstVisibleRow, rowCount(map) - kMultiMapRowPositions));
}

// Refreshes all controls from the block. The scroll position is clamped even when no rollout is
// open, so callers may change firstVisibleRow or the row count freely and call this afterwards.
void updateRowControls(TeskMultiMap* map) {
  if (!map) return;
  clampFirstRow(map);
  SkelTexParamDlg* dlg = dialogOf(map);
  HWND w = dlg && dlg->pmap ? dlg->pmap->GetHWnd() : nullptr;
  if (!w || !map->pblock) return;
  IParamBlock2* pb = map->pblock;
  const int rows = rowCount(map);
  setSpinner(GetDlgItem(w, mmc_num_ids_spinner), float(rows));
  // Tables may differ in length for a moment (one table resized, the others
  // not yet): a row reads only what its tables hold.
  auto holds = [&](ParamID id, int r) { return r < pb->Count(id); };
  for (int p = 1; p <= kMultiMapRowPositions; p++) {
    const int r = rowAt(map, p);
    for (int base : kRowControlBases) ShowWindow(GetDlgItem(w, base + p), r >= 0 ? SW_SHOW : SW_HIDE);
    if (r < 0) continue;
    if (holds(mm_texmap_on, r)) SendMessageA(GetDlgItem(w, mmc_row_on + p), BM_SETCHECK, WPARAM(pb->GetInt(mm_texmap_on, 0, r)), 0);
    // Needs no length check, because rowAt already bounds r by the id table.
    setSpinner(GetDlgItem(w, mmc_row_id_spinner + p), float(pb->GetInt(mm_texmap_id, 0, r)));
    if (holds(mm_texmap_color, r))
      if (IColorSwatch* s = GetIColorSwatch(GetDlgItem(w, mmc_row_color + p))) {
        s->SetColor(pb->GetColor(mm_texmap_color, 0, r).toRGB(), FALSE);
        ReleaseIColorSwatch(s);
      }
    if (ICustButton* b = GetICustButton(GetDlgItem(w, mmc_row_texmap + p))) {
      ReferenceTarget* tex = holds(mm_texmap, r) ? pb->GetReferenceTarget(mm_texmap, 0, r) : nullptr;
      if (tex) {
        CStr name, cls;
        name = static_cast<MtlBase*>(tex)->GetName();
        tex->GetClassName(cls);
        char text[256];
        TUtils::formatBuffer(text, int(sizeof text), "%s ( %s )", name.data(), cls.data());
        b->SetText(text);
      } else {
        b->SetText("None");
      }
      ReleaseICustButton(b);
    }
    if (holds(mm_texmap_mult, r)) setSpinner(GetDlgItem(w, mmc_row_mult_spinner + p), pb->GetFloat(mm_texmap_mult, 0, r));
    if (holds(mm_texmap_mapOn, r))
      SendMessageA(GetDlgItem(w, mmc_row_map_on + p), BM_SETCHECK, WPARAM(pb->GetInt(mm_texmap_mapOn, 0, r)), 0);
  }
  HWND bar = GetDlgItem(w, mmc_scroll_bar);
  // The bar's position is firstVisibleRow itself, so its maximum is the index that puts the last
  // row in the last position. If all rows fit, the bar is disabled and hidden below.
  SetScrollRange(bar, SB_CTL, 0, rows - kMultiMapRowPositions, FALSE);
  SetScrollPos(bar, SB_CTL, map->firstVisibleRow, TRUE);
  EnableWindow(bar, rows > kMultiMapRowPositions);
  ShowWindow(bar, rows > kMultiMapRowPositions ? SW_SHOW : SW_HIDE);
}

INT_PTR SkelTexDlgProc::DlgProc(TimeValue t, IParamMap2* pm, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The rollout's end is the host's; the map may be gone by then.
  if (msg == WM_DESTROY) return FALSE;
  TeskMultiMap* map = mapOf(pm);
  if (!map || !map->pblock) return FALSE;
  IParamBlock2* pb = map->pblock;
  // Holds the control id for commands, spinners and swatches. For WM_VSCROLL the low word is the
  // scroll code instead, so that branch identifies the bar by its handle in lParam.
  const int id = int(LOWORD(wParam));
  if (msg == WM_INITDIALOG) {
    // The parameter map is known here before CreateMParamMap2 returns it.
    if (SkelTexParamDlg* d = dialogOf(map); d && !d->pmap) d->pmap = pm;
    setupSpinner(hWnd, mmc_num_ids_spinner, mmc_num_ids_edit, 0, kMaxNumIds, EDITTYPE_INT, float(rowCount(map)));
    for (int p = 1; p <= kMultiMapRowPositions; p++) {
      const int r = rowAt(map, p);
      setupSpinner(hWnd, mmc_row_id_spinner + p, mmc_row_id_edit + p, 0, kMultiMapMaxId, EDITTYPE_INT,
                   r >= 0 ? float(pb->GetInt(mm_texmap_id, 0, r)) : 0.0f);
      const Color c = r >= 0 ? pb->GetColor(mm_texmap_color, 0, r) : Color();
      // The swatch is fetched only to give it its starting colour and title, then released at
      // once.
      if (IColorSwatch* s = GetIColorSwatch(GetDlgItem(hWnd, mmc_row_color + p), c.toRGB(), "Color")) ReleaseIColorSwatch(s);
      if (ICustButton* b = GetICustButton(GetDlgItem(hWnd, mmc_row_texmap + p))) {
        // Map buttons share the map's own manager, the one that holds this dialog.
        b->SetDADMgr(&map->texDadMgr);
        ReleaseICustButton(b);
      }
      setupSpinner(hWnd, mmc_row_mult_spinner + p, mmc_row_mult_edit + p, 0, kMaxStrength, EDITTYPE_FLOAT,
                   r >= 0 ? pb->GetFloat(mm_texmap_mult, 0, r) : 0.0f);
    }
    // Works during the first opening only because pmap was stored above; the refresh takes its
    // window from there.
    updateRowControls(map);
    return TRUE;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (id == mmc_delete_unused) {
      if (MessageBoxA(nullptr, "This will delete all unused texmaps, are You sure?", "Confirm delete",
                      MB_ICONQUESTION | MB_YESNO) == IDYES) {
        map->deleteUnusedRows();
        updateRowControls(map);
      }
    } else if (int p = positionOf(id, mmc_row_on); p && rowAt(map, p) >= 0) {
      // An auto checkbox has already toggled itself when BN_CLICKED arrives, so the state read
      // here is the new one.
      pb->SetValue(mm_texmap_on, 0, checkOf(lParam), rowAt(map, p));
    } else if (int q = positionOf(id, mmc_row_map_on); q && rowAt(map, q) >= 0) {
      pb->SetValue(mm_texmap_mapOn, 0, checkOf(lParam), rowAt(map, q));
    } else if (int b = positionOf(id, mmc_row_texmap); b && map->materialEditorWindow) {
      // Posted, not sent, so the editor acts after this handler has returned. The inner cast fixes
      // the pointer to the MtlBase part before it becomes a plain number, whose type the receiver
      // cannot check.
      PostMessageA(map->materialEditorWindow, WM_MTLEDIT_MAP_BUTTON, WPARAM(map->firstVisibleRow + b),
                   reinterpret_cast<LPARAM>(static_cast<MtlBase*>(map)));
    }
  } else if (msg == WM_VSCROLL && reinterpret_cast<HWND>(lParam) == GetDlgItem(hWnd, mmc_scroll_bar)) {
    switch (LOWORD(wParam)) {
      // These steps may run past either end, for example a page up from index 2; updateRowControls
      // clamps the result before it is used.
      case SB_LINEUP: map->firstVisibleRow -= 1; break;
      case SB_LINEDOWN: map->firstVisibleRow += 1; break;
      case SB_PAGEUP: map->firstVisibleRow -= kMultiMapRowPositions; break;
      case SB_PAGEDOWN: map->firstVisibleRow += kMultiMapRowPositions; break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK: map->firstVisibleRow = int(HIWORD(wParam)); break;
      default: break;
    }
    updateRowControls(map);
  } else if (msg == CC_SPINNER_CHANGE) {
    ISpinnerControl* s = GetISpinner(reinterpret_cast<HWND>(lParam));
    if (!s) return FALSE;
    if (id == mmc_num_ids_spinner) {
      setRowCount(map, s->GetIVal());
      // Changing the count can hide rows, move the clamped scroll position and alter the bar, so
      // everything is refreshed. The row edits below change a single value their control already
      // shows, and skip this.
      updateRowControls(map);
    } else if (int p = positionOf(id, mmc_row_id_spinner); p && rowAt(map, p) >= 0) {
      pb->SetValue(mm_texmap_id, 0, s->GetIVal(), rowAt(map, p));
    } else if (int q = positionOf(id, mmc_row_mult_spinner); q && rowAt(map, q) >= 0) {
      pb->SetValue(mm_texmap_mult, 0, s->GetFVal(), rowAt(map, q));
    }
    ReleaseISpinner(s);
  } else if (msg == CC_COLOR_CHANGE) {
    IColorSwatch* s = GetIColorSwatch(reinterpret_cast<HWND>(lParam));
    if (!s) return FALSE;
    // Row colours are animatable: written at the current time.
    if (int p = positionOf(id, mmc_row_color); p && rowAt(map, p) >= 0)
      pb->SetValue(mm_texmap_color, t, Color(s->GetAColor()), rowAt(map, p));
    ReleaseIColorSwatch(s);
  }
  return FALSE;
}
