/*
 * Keeps a rollout's gradient controls and the edited object's parameter block in step, in both
 * directions. DlgProc collects the rows when the dialog opens and hands control notifications to
 * notify, which turns edits into block writes held between theHold.Begin and Accept. Update goes
 * the other way and reads the bound tables into the controls' keys. Both refresh the rows through
 * BindControls before using a block. Drags and deletions span several notifications, so their step
 * text waits in the string of openStepText until the edit ends.
 */
#include "host/textures/softbox/DGManager.h"

#include "host/textures/softbox/GradientControl.h"
#include "platform/host/sdk/HSVDlg.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/WindowClass.h"
#include "platform/host/sdk/WindowInput.h"

#include <algorithm>

namespace {

// The colour dialog's callback: the rollout takes the colour when it closes.
class CLB : public HSVCallback {};

constexpr const char* kDragText = "Gradient: drag";
constexpr const char* kAddText = "Gradient: add point";
constexpr const char* kDeleteText = "Gradient: Delete";
constexpr const char* kColourText = "Gradient: color changed";
constexpr const char* kLoadText = "Load points";
constexpr const char* kClearText = "Clear points";
constexpr const char* kTransformText = "Transform points";
constexpr int64_t kScaledRange = 4;  // notification 6's value bit: keys scaled with the range

GradientControl* gradientOf(const DGManager::Row& row) {
  // A row's object may have gone with its window; only a live one is used.
  if (!IsWindow(row.window) || CIWnd::Find(row.window) != row.control) return nullptr;
  // The cast gives null for a control of another class, so callers need a single null test for
  // both a dead window and a control that is no gradient.
  return dynamic_cast<GradientControl*>(row.control);
}

Point3 toPoint(const Color& c) { return Point3(c.r, c.g, c.b); }

}  // namespace

std::string& DGManager::openStepText() {
  static std::string text;
  return text;
}

void DGManager::DeleteThis() {
  if (storage == Storage::heap) delete this;
}

DGManager::Row* DGManager::rowOf(int controlID) {
  for (Row& r : table)
    if (r.id == controlID) return &r;
  return nullptr;
}

void DGManager::Bind(int controlID, int positionTable, int valueParam) {
  if (Row* r = rowOf(controlID)) r->positionTable = positionTable, r->valueParam = valueParam;
}

void DGManager::Link(int controlID, int linkedID) {
  Row* r = rowOf(controlID);
  if (!r || linkedID == 0) return;
  // Links fill from the front and the first 0 ends the list, so a repeated id is found before a
  // free slot is. The array has one place more than maxLinks: the ninth link goes to index 8 and
  // its terminator to index 9. A tenth link is dropped.
  for (int k = 0; k < maxLinks; k++) {
    if (r->links[k] == linkedID) return;
    if (r->links[k] == 0) {
      r->links[k] = linkedID, r->links[k + 1] = 0;
      return;
    }
  }
}

INT_PTR DGManager::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      flags |= initial;
      table.clear();
      for (HWND child : hWnd->children)
        if (CIWnd* w = CIWnd::Find(child)) {
          Row r;
          r.control = w, r.id = int(GetWindowLongPtrA(child, GWL_ID)), r.window = child;
          table.push_back(r);
        }
      // This has to follow the loop above, because Bind and Link ignore an id that has no row yet.
      BindControls(map);
      break;
    case WM_PAINT:
      for (const Row& r : table)
        if (IsWindow(r.window)) SendMessageA(r.window, WM_NCPAINT, 1, 0);
      break;
    case WM_NOTIFY: {
      if (!map || !map->GetParamBlock() || !lParam) break;
      BindControls(map);
      auto* rec = reinterpret_cast<MultiPoint::NotifyRecord*>(lParam);
      Row* row = rowOf(int(wParam));
      // An id outside the table, or a row that no position table was bound to, has nothing to
      // write to.
      if (!row || row->positionTable < 0) break;
      notify(t, map, *row, int(rec->hdr.code), rec->value);
      break;
    }
    case WM_DESTROY:
      // The controls go with the rollout; no row may outlive them.
      table.clear();
      break;
    default: break;
  }
  return FALSE;
}

void DGManager::writeKey(IParamBlock2* pb, const Row& row, GradientControl& g, int k, TimeValue t) {
  float pos = 0;
  Color c;
  // An index the gradient doesn't hold leaves both tables untouched.
  if (!g.getKey(k, pos, &c)) return;
  pb->SetValue(row.positionTable, t, pos, k);
  pb->SetValue(row.positionTable + 1, t, toPoint(c), k);
}

// The table grows by one and the entries from `index` up move one place up
// (their values at t); the new entry is written by the caller.
void DGManager::insertEntry(IParamBlock2* pb, int id, int index, TimeValue t) {
  const int n = pb->Count(id);
  if (index < 0 || index > n) return;
  // The table must grow before the loop runs, since its first write goes to the new last entry.
  pb->SetCount(id, n + 1);
  const bool floats = ParamTypeTraits::isFloat(pb->GetParameterType(id));
  // Running downwards keeps a value from being overwritten before it is copied. With entries a, b,
  // c and index 1, c goes to place 3 and b to place 2, which frees place 1 for the caller.
  for (int k = n; k > index; k--) {
    if (floats) pb->SetValue(id, t, pb->GetFloat(id, t, k - 1), k);
    else pb->SetValue(id, t, pb->GetPoint3(id, t, k - 1), k);
  }
}

void DGManager::deleteEntry(IParamBlock2* pb, int id, int index, TimeValue t) {
  const int n = pb->Count(id);
  if (index < 0 || index >= n) return;
  const bool floats = ParamTypeTraits::isFloat(pb->GetParameterType(id));
  // The mirror of insertEntry, running upwards: deleting index 1 of a, b, c, d copies c to 1 and d
  // to 2, and the spare last entry is then cut off by SetCount.
  for (int k = index; k + 1 < n; k++) {
    if (floats) pb->SetValue(id, t, pb->GetFloat(id, t, k + 1), k);
    else pb->SetValue(id, t, pb->GetPoint3(id, t, k + 1), k);
  }
  pb->SetCount(id, n - 1);
}

void DGManager::notify(TimeValue t, IParamMap2* map, Row& row, int code, int64_t& value) {
  IParamBlock2* pb = map->GetParamBlock();
  const int p = row.positionTable, c = p + 1, i = int(value);
  std::string& text = openStepText();
  // May be null. The cases of the first switch either don't need the gradient or test it
  // themselves, so an edit that was begun is still accepted when its control has gone.
  GradientControl* g = gradientOf(row);
  switch (code) {
    case MultiPoint::nBeginEdit:
      text.clear();
      theHold.Begin();
      return;
    case MultiPoint::nEndEdit:
      theHold.Accept(text.c_str());
      return;
    case MultiPoint::nRangeChanged: {
      float start = 0, end = 1;
      auto* mp = dynamic_cast<MultiPoint*>(row.control);
      if (!mp || !IsWindow(row.window)) return;
      mp->GetRange(start, end);
      for (int k = 0; k < maxLinks && row.links[k]; k++) {
        Row* linked = rowOf(row.links[k]);
        auto* other = linked && IsWindow(linked->window) ? dynamic_cast<MultiPoint*>(linked->control) : nullptr;
        if (!other) continue;
        // Notification is off here, so a linked control doesn't report the new range back and two
        // controls linked to each other can't loop. The last argument passes on whether the
        // sender's keys were scaled too.
        other->SetRange(start, end, false, (value & kScaledRange) != 0);
        other->Invalidate();
      }
      return;
    }
    case MultiPoint::nReplaced: {
      if (!g) return;
      theHold.Begin();
      const int n = g->count();
      // The tables are emptied before they are sized to the new count, so no entry of the old
      // gradient is carried over.
      pb->SetCount(p, 0), pb->SetCount(c, 0);
      pb->SetCount(p, n), pb->SetCount(c, n);
      for (int k = 0; k < n; k++) writeKey(pb, row, *g, k, 0);
      theHold.Accept(value != 0 ? kLoadText : kClearText);
      if (row.valueParam >= 0)
        for (int v = row.valueParam; v <= row.valueParam + 1; v++)
          if (!pb->SetValue(v, t, 0, 0)) pb->SetValue(v, t, 0.0f, 0);
      return;
    }
    case MultiPoint::nEndTransform: {
      theHold.Begin();
      // Linked controls had their keys scaled by SetRange without a notification, so their tables
      // are written here together with the sender's, in the same undo step.
      std::vector<Row*> rows{&row};
      for (int k = 0; k < maxLinks && row.links[k]; k++)
        if (Row* linked = rowOf(row.links[k])) rows.push_back(linked);
      for (Row* r : rows) {
        GradientControl* lg = gradientOf(*r);
        if (!lg || r->positionTable < 0) continue;
        for (int k = 0; k < lg->count(); k++) writeKey(pb, *r, *lg, k, 0);
      }
      theHold.Accept(kTransformText);
      return;
    }
    default: break;
  }
  if (!g) return;
  switch (code) {
    case MultiPoint::nMoved:
      text = kDragText;
      writeKey(pb, row, *g, i, t);
      break;
    case MultiPoint::nAdded:
      // Tested before Begin, so a bad index can't leave a hold open.
      if (i < 0 || i >= g->count()) return;
      theHold.Begin();
      insertEntry(pb, p, i, t);
      insertEntry(pb, c, i, t);
      writeKey(pb, row, *g, i, t);
      theHold.Accept(kAddText);
      break;
    case MultiPoint::nDeleted:
      // The control has already removed its key and sends the indices from the highest down, so
      // each one still names the right block entry. The hold around this was opened by nBeginEdit
      // and is closed by nEndEdit.
      deleteEntry(pb, p, i, t);
      deleteEntry(pb, c, i, t);
      text = kDeleteText;
      break;
    case MultiPoint::nChanged:
      theHold.Begin();
      writeKey(pb, row, *g, i, t);
      theHold.Accept(kColourText);
      break;
    case MultiPoint::nPickColor: {
      // For this code the value carries the address of the control's colour, and it is also the
      // reply. Setting it to 1 says a colour was chosen; after a cancel the address stays there,
      // which the control doesn't take as a yes.
      auto* colour = reinterpret_cast<DWORD*>(intptr_t(value));
      CLB callback;
      if (colour && HSVDlg_Do(row.window, colour, nullptr, &callback, "")) value = 1;
      break;
    }
    default: break;  // 9 and 11 are not acted on
  }
}

void DGManager::Update(TimeValue t, Interval& valid, IParamMap2* map) {
  IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
  if (pb) BindControls(map);
  // References into the table stay valid during the loop even though FitRange notifies the parent:
  // rows are added or cleared only when the dialog opens or is destroyed.
  for (Row& row : table) {
    GradientControl* g = gradientOf(row);
    if (!g) continue;
    const bool bound = pb && row.positionTable >= 0;
    EnableWindow(row.window, bound);
    if (!bound) {
      g->Invalidate();
      continue;
    }
    // Tables of different lengths are read to the shorter; fewer than two
    // entries leave the control's keys as they are (a gradient needs two).
    const int n = std::min(pb->Count(row.positionTable), pb->Count(row.positionTable + 1));
    std::vector<GradientControl::Key> keys(size_t(std::max(n, 0)));
    for (int k = 0; k < n; k++) {
      float pos = 0;
      Point3 col;
      pb->GetValue(row.positionTable, t, pos, valid, k);
      pb->GetValue(row.positionTable + 1, t, col, valid, k);
      keys[size_t(k)] = {pos, Color(col.x, col.y, col.z)};
    }
    const int before = g->count();
    // A changed value alone keeps the selection, so a drag survives the update it causes. When
    // fewer than two keys are read, loadKeys refuses them and this block is skipped.
    if (g->loadKeys(keys) && before != n) {
      // Keys came or went: the old selection and current key name others.
      g->resetSelection();
      if (g->current >= n) g->current = -1;
    }
    // Only the first update after the dialog opens fits the view; later ones keep the range the
    // user has zoomed or panned to.
    if (flags & initial) g->FitRange();
  }
  flags &= ~unsigned(initial);
}
