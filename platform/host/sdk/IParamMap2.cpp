/*
 * Builds rollouts whose dialog controls mirror the parameters of one block. Opening a rollout
 * turns the block's descriptor into a list of bindings, and everything else runs off that list. A
 * control's message goes through fromControl to the block's SetValue; the block's change notice
 * then comes back through NotifyRefChanged and redraws the controls of that parameter, so the
 * block stays the one holder of the values. The block has to be referenced before the rollout is
 * added, because the rollout's WM_INITDIALOG reads it.
 */
#include "platform/host/sdk/IParamMap2.h"

#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/CustomControls.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/IParamBlock2.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One bound control: the parameter, its table element or component
// (-1: the whole value), and what the control does with it.
struct Binding {
  // A spinner parameter yields a pair of bindings, spinEdit for the typed number and spinner for
  // the arrows, both on the same parameter and element.
  enum Role { spinEdit, spinner, swatch, check, radio, textEdit, button, list, nodeList };
  int controlID;
  ParamID param;
  // Read as a table index when the parameter is a table, and as a component (0 x, 1 y, 2 z) when
  // it is not; tabOf and componentOf make the split.
  int element;
  Role role;
  // The value a radio button stands for, which is its position in the parameter's control id list.
  // Unused by the other roles.
  int radioValue = 0;
};

bool isTable(const ParamDef& p) { return ParamTypeTraits::isTab(p.type); }

// Turns one parameter's control ids into bindings. Their order matters: the first binding with a
// given control id is the one BoundParam and fromControl act on.
std::vector<Binding> bindingsOf(const ParamDef& p) {
  std::vector<Binding> out;
  const auto& ids = p.ctrlIDs;
  switch (p.ctrlType) {
    case TYPE_SPINNER: {
      bool perElement = isTable(p) || ParamTypeTraits::isTriple(p.type);
      // Ids come in pairs, edit first and spinner second, and an odd last id is left out. For a
      // point with ids 10 to 15, k runs 0, 2, 4, giving 10 and 11 to element 0, 12 and 13 to
      // element 1, 14 and 15 to element 2.
      for (size_t k = 0; k + 1 < ids.size(); k += 2) {
        int e = perElement ? int(k / 2) : -1;
        out.push_back({ids[k], p.ID, e, Binding::spinEdit});
        out.push_back({ids[k + 1], p.ID, e, Binding::spinner});
      }
      break;
    }
    case TYPE_RADIO:
      for (size_t k = 0; k < ids.size(); k++) out.push_back({ids[k], p.ID, -1, Binding::radio, int(k)});
      break;
    case TYPE_COLORSWATCH: out.push_back({ids[0], p.ID, -1, Binding::swatch}); break;
    case TYPE_SINGLECHEKBOX:
    case TYPE_CHECKBUTTON: out.push_back({ids[0], p.ID, -1, Binding::check}); break;
    case TYPE_EDITBOX: out.push_back({ids[0], p.ID, -1, Binding::textEdit}); break;
    case TYPE_INTLISTBOX: out.push_back({ids[0], p.ID, -1, Binding::list}); break;
    case TYPE_NODELISTBOX: out.push_back({ids[0], p.ID, -1, Binding::nodeList}); break;
    default:
      // Control types without a case of their own become buttons, provided they name a control at
      // all.
      if (!ids.empty()) out.push_back({ids[0], p.ID, -1, Binding::button});
  }
  return out;
}

// %g keeps six significant digits and drops trailing zeros: 0.5 shows as "0.5" and 1234567 as
// "1.23457e+06".
std::string numberText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The text a button shows for a reference or a file name.
std::string buttonText(IParamBlock2* pb, const ParamDef& p, int tab, TimeValue t) {
  if (ParamTypeTraits::isRef(p.type)) {
    ReferenceTarget* r = pb->GetReferenceTarget(p.ID, t, tab);
    if (!r) return "None";
    CStr name;
    r->GetClassName(name);
    return name.data();
  }
  if (ParamTypeTraits::isString(p.type)) {
    const MCHAR* s = pb->GetStr(p.ID, t, tab);
    if (!s || !*s) return "None";
    std::string path = s;
    // Both kinds of slash count as separators, so "maps/wood.png" shows as "wood.png"; a path
    // without one is shown whole.
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
  }
  return "";
}

// Callers see an IParamMap2, while the block sees a reference maker that is told of its changes.
// The map deletes neither the user procedure nor the editor interface, so both have to outlive its
// use of them.
class ParamMap2 : public IParamMap2, public ReferenceMaker {
public:
  ParamMap2(MapID id, IMtlParams* ip, ParamMap2UserDlgProc* proc) : id(id), ip(ip), userProc(proc) {}

  bool opened = false;        // the user procedure has seen WM_INITDIALOG
  bool updatePosted = false;  // an update waits in the queue

  // IParamMap2 (the block's number-taking form is the reference maker's).
  using ReferenceMaker::GetParamBlock;
  IParamBlock2* GetParamBlock() override { return block; }
  // The new block must share the old one's descriptor because the bindings hold parameter ids of
  // that descriptor and are not rebuilt here. The user procedure learns of the new block before
  // Invalidate, so the Update that Invalidate causes already finds it in place.
  BOOL SetParamBlock(IParamBlock2* pb) override {
    if (!pb || (block && pb->GetDesc() != block->GetDesc())) return FALSE;
    ReplaceReference(0, pb);
    if (userProc) userProc->SetParamBlock(pb);
    Invalidate();
    return TRUE;
  }
  MapID GetMapID() override { return id; }
  HWND GetHWnd() override { return rollout; }
  void SetUserDlgProc(ParamMap2UserDlgProc* proc) override { userProc = proc; }
  ParamMap2UserDlgProc* GetUserDlgProc() override { return userProc; }
  void Invalidate() override { UpdateUI(ip->GetTime()); }
  void Invalidate(ParamID pid, int) override { showParam(pid, ip->GetTime()); }
  void UpdateUI(TimeValue t) override {
    if (!block) return;
    for (const Binding& b : bindings) show(b, t);
    userUpdate(t);
  }
  // For a table only the controls of element `tab` switch. For a point or colour with a control
  // pair per component, all the components switch together whatever `tab` is.
  void Enable(ParamID pid, BOOL on, int tab) override {
    for (const Binding& b : bindings)
      if (b.param == pid && (b.element < 0 || b.element == tab || !isTable(*def(b)))) EnableWindow(control(b), on);
  }
  // The spinner is passed over because the text belongs to the edit field paired with it.
  void SetText(ParamID pid, const MCHAR* text, int) override {
    for (const Binding& b : bindings)
      if (b.param == pid && b.role != Binding::spinner) SetWindowTextA(control(b), text);
  }
  ParamID BoundParam(int controlID, int& element) override {
    for (const Binding& b : bindings)
      if (b.controlID == controlID) return element = b.element, b.param;
    element = -1;
    return -1;
  }

  // ReferenceMaker: the block is reference 0; its changes show in the controls.
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
  // Only stores the pointer; the reference bookkeeping belongs to ReplaceReference, which is how
  // the rest of this code changes the block. The cast relies on reference 0 being given nothing
  // but a parameter block or null.
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = static_cast<IParamBlock2*>(t);
  }
  RefResult NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) override {
    // The controls are redrawn at once, the user procedure by a posted message. Three values set
    // in a row redraw three times but post one update, since updatePosted stays true until that
    // message is handled. A failed post leaves it false, so the next change tries again.
    if (message == REFMSG_CHANGE && target == block && rollout) {
      showParam(block->LastNotifyParamID(), ip->GetTime());
      // The user procedure shows what the bindings do not (tables drawn by
      // its own controls); it runs once the change is complete, not in the
      // middle of a procedure's several writes.
      if (userProc && opened && !updatePosted) updatePosted = PostMessageA(rollout, updateMessage, 0, 0);
    }
    return REF_SUCCEED;
  }

  // The posted update: private to the map, the user procedure never sees it.
  static constexpr UINT updateMessage = WM_USER + 0x7A1;

  // Does nothing until the procedure has handled WM_INITDIALOG, so Update is not called on a
  // rollout it has not set up yet. The narrowed validity is not kept.
  void userUpdate(TimeValue t) {
    if (!userProc || !opened || !rollout) return;
    Interval valid = FOREVER;
    userProc->Update(t, valid, this);
  }

  static INT_PTR rolloutProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The map's address arrives as the lParam of WM_INITDIALOG and is kept in the window's user
    // data. It must be stored before the lookup below; messages that come earlier find null and
    // are left unhandled.
    if (msg == WM_INITDIALOG) SetWindowLongPtrA(w, GWLP_USERDATA, lParam);
    auto* map = reinterpret_cast<ParamMap2*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (!map) return FALSE;
    if (msg == updateMessage) {
      map->updatePosted = false;
      map->userUpdate(map->ip->GetTime());
      return TRUE;
    }
    if (msg == WM_INITDIALOG) {
      // The order counts: bind looks its controls up through rollout, and Invalidate shows only
      // what bind has listed.
      map->rollout = w;
      map->bind();
      map->Invalidate();
    } else {
      map->fromControl(msg, wParam, lParam);
    }
    // Runs after the map's own handling, so on a control message the procedure finds the new value
    // already in the block.
    INT_PTR r = map->userProc ? map->userProc->DlgProc(map->ip->GetTime(), map, w, msg, wParam, lParam) : FALSE;
    // The procedure's first update comes once it has set up the rollout.
    if (msg == WM_INITDIALOG) map->opened = true, map->userUpdate(map->ip->GetTime());
    // Cleared only after the procedure has seen WM_DESTROY, so it can still reach the window
    // through the map. From then on block changes no longer touch controls, and DestroyMParamMap2
    // does not remove the rollout a second time.
    if (msg == WM_DESTROY) map->rollout = nullptr, map->opened = false;
    return r;
  }

  void bind() {
    ParamBlockDesc2* d = block->GetDesc();
    for (int i = 0; i < d->Count(); i++) {
      // A rollout of a multi-map block binds its own parameters only: the
      // dialogs of one block may use the same control ids.
      if ((d->flags & P_MULTIMAP) && d->paramDef(i).mapID != id) continue;
      for (const Binding& b : bindingsOf(d->paramDef(i))) {
        HWND c = GetDlgItem(rollout, b.controlID);
        // A template may leave out controls the descriptor names; those get no binding.
        if (!c) continue;
        bindings.push_back(b);
        // A list shows its items by their string ids (the stand-in reads no
        // string resources).
        if (b.role == Binding::list) {
          SendMessageA(c, CB_RESETCONTENT, 0, 0);
          for (int item : d->paramDef(i).listItems)
            SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(item).c_str()));
        }
      }
    }
  }

  MapID id;
  IMtlParams* ip;
  ParamMap2UserDlgProc* userProc;
  IParamBlock2* block = nullptr;
  HWND rollout = nullptr;
  std::vector<Binding> bindings;

private:
  // Descriptor entry and window are looked up afresh on each use, so a binding holds ids and no
  // pointers that could go stale.
  const ParamDef* def(const Binding& b) { return block->GetDesc()->GetParamDef(b.param); }
  HWND control(const Binding& b) { return GetDlgItem(rollout, b.controlID); }
  // Element 2 of a float table gives table index 2 and component -1; element 2 of a single point
  // gives table index 0 and component 2, its z.
  int tabOf(const Binding& b, const ParamDef& p) { return isTable(p) && b.element >= 0 ? b.element : 0; }
  int componentOf(const Binding& b, const ParamDef& p) { return !isTable(p) ? b.element : -1; }

  void showParam(ParamID pid, TimeValue t) {
    for (const Binding& b : bindings)
      if (b.param == pid) show(b, t);
  }

  float numberOf(const Binding& b, const ParamDef& p, TimeValue t) {
    int tab = tabOf(b, p), comp = componentOf(b, p);
    if (ParamTypeTraits::isInt(p.type)) return float(block->GetInt(p.ID, t, tab));
    if (ParamTypeTraits::isTriple(p.type)) {
      Point3 v = block->GetPoint3(p.ID, t, tab);
      return comp == 1 ? v.y : comp == 2 ? v.z : v.x;
    }
    return block->GetFloat(p.ID, t, tab);
  }

  // Both the typed number and the spinner end here. The block clamps the value and reports the
  // change, and the notice redraws edit and spinner alike, so an out-of-range entry is replaced by
  // the clamped one.
  void setNumber(const Binding& b, const ParamDef& p, float v, TimeValue t) {
    int tab = tabOf(b, p), comp = componentOf(b, p);
    if (ParamTypeTraits::isInt(p.type)) {
      // The cast to int cuts toward zero, so half is added away from zero first: 2.6 becomes 3.1
      // and then 3, -2.6 becomes -3.1 and then -3.
      block->SetValue(p.ID, t, int(v < 0 ? v - 0.5f : v + 0.5f), tab);
    } else if (ParamTypeTraits::isTriple(p.type)) {
      // The block sets a point only as a whole, so the other two components are read at t and
      // written back with the changed one.
      Point3 old = block->GetPoint3(p.ID, t, tab);
      (comp == 1 ? old.y : comp == 2 ? old.z : old.x) = v;
      block->SetValue(p.ID, t, old, tab);
    } else {
      block->SetValue(p.ID, t, v, tab);
    }
  }

  // Writes the control's fields directly and sends no change message itself, so showing a value
  // does not come back as a user's edit.
  void show(const Binding& b, TimeValue t) {
    const ParamDef* p = def(b);
    HWND c = control(b);
    if (!p || !c) return;
    int tab = tabOf(b, *p);
    // A dialog may have more controls than the table has elements: with two elements, the controls
    // of element 2 keep what they show. A node list goes on regardless, because an empty table
    // must still clear it.
    if (isTable(*p) && tab >= block->Count(p->ID) && b.role != Binding::nodeList) return;
    switch (b.role) {
      case Binding::spinner: c->value = numberOf(b, *p, t); break;
      case Binding::spinEdit: c->text = numberText(numberOf(b, *p, t)); break;
      case Binding::swatch: c->color = ParamTypeTraits::isColor4(p->type) ? block->GetAColor(p->ID, t, tab) : AColor(block->GetColor(p->ID, t, tab)); break;
      case Binding::check: c->checked = block->GetInt(p->ID, t, tab) != 0; break;
      case Binding::radio: c->checked = block->GetInt(p->ID, t, tab) == b.radioValue; break;
      // The value is the row's position in the list, not the string id shown there.
      case Binding::list: c->curSel = block->GetInt(p->ID, t, tab); break;
      case Binding::textEdit: {
        const MCHAR* s = block->GetStr(p->ID, t, tab);
        c->text = s ? s : "";
        break;
      }
      case Binding::button: c->text = buttonText(block, *p, tab, t); break;
      case Binding::nodeList: {
        // The table's nodes by name; empty entries show nothing.
        c->items.clear();
        // Skipped entries shift the rows, so each item carries its table index: for node, empty,
        // node the two rows carry 0 and 2.
        for (int k = 0; k < block->Count(p->ID); k++)
          if (INode* n = block->GetINode(p->ID, t, k)) c->items.push_back({n->GetName(), LPARAM(k)});
        break;
      }
    }
  }

  // A file button opens the open-file dialog with the filters of its string
  // resource (the host's "name|patterns|..." form) on its initial path (or
  // the value); the chosen path becomes the value, a cancel changes nothing.
  void browse(const ParamDef& p, int tab, TimeValue t) {
    char types[512] = "";
    ClassDesc2* cd = block->GetDesc()->cd;
    // Without file types, a class descriptor or the string itself, the filter list stays empty and
    // the dialog opens without filters.
    if (!p.fileTypes || !cd || !LoadStringA(cd->HInstance(), UINT(p.fileTypes), types, sizeof types)) types[0] = 0;
    // The text is copied while it still has its bars, since the copy stops at the first zero.
    // "Images|*.png|" then becomes two zero-ended texts, name and pattern.
    std::string filter = types;
    for (char& ch : filter)
      if (ch == '|') ch = 0;
    filter.push_back(0);  // the list ends in an empty text
    char path[kFileButtonPath];
    // A set initial path wins over the current value, even when the parameter already has a file.
    const MCHAR* start = p.initFile && *p.initFile ? p.initFile : block->GetStr(p.ID, t, tab);
    std::snprintf(path, sizeof path, "%s", start ? start : "");
    OPENFILENAMEA ofn;
    ofn.hwndOwner = rollout;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.Flags = OFN_FILEMUSTEXIST;
    if (GetOpenFileNameA(&ofn)) block->SetValue(p.ID, t, path, tab);
  }
  // The path buffer of a file button's dialog.
  static constexpr int kFileButtonPath = 1024;

  // A user's change of a bound control reaches its parameter.
  void fromControl(UINT msg, WPARAM wParam, LPARAM) {
    // The low word of wParam is the control id and the high word the notification code. Each role
    // reacts only to its own message, and the first binding with the id ends the search whether or
    // not the message fitted.
    if (!block) return;
    int cid = int(LOWORD(wParam));
    unsigned code = HIWORD(wParam);
    TimeValue t = ip->GetTime();
    for (const Binding& b : bindings) {
      if (b.controlID != cid) continue;
      const ParamDef* p = def(b);
      HWND c = control(b);
      if (!p || !c) return;
      int tab = tabOf(b, *p);
      // Typed text goes through strtof, which reads the leading number: "12 cm" gives 12, and text
      // without a number gives 0.
      if (msg == CC_SPINNER_CHANGE && b.role == Binding::spinner) setNumber(b, *p, c->value, t);
      else if (msg == WM_CUSTEDIT_ENTER && b.role == Binding::spinEdit) setNumber(b, *p, std::strtof(c->text.c_str(), nullptr), t);
      else if (msg == WM_CUSTEDIT_ENTER && b.role == Binding::textEdit) block->SetValue(p->ID, t, c->text.c_str(), tab);
      else if (msg == CC_COLOR_CHANGE && b.role == Binding::swatch) {
        if (ParamTypeTraits::isColor4(p->type)) block->SetValue(p->ID, t, c->color, tab);
        else block->SetValue(p->ID, t, Color(c->color), tab);
      } else if (msg == WM_COMMAND && code == BN_CLICKED && b.role == Binding::check) block->SetValue(p->ID, t, c->checked, tab);
      else if (msg == WM_COMMAND && code == BN_CLICKED && b.role == Binding::radio) block->SetValue(p->ID, t, b.radioValue, tab);
      else if (msg == WM_COMMAND && code == CBN_SELCHANGE && b.role == Binding::list) block->SetValue(p->ID, t, c->curSel, tab);
      else if (msg == WM_COMMAND && code == BN_CLICKED && b.role == Binding::button && p->ctrlType == TYPE_FILEOPENBUTTON)
        browse(*p, tab, t);
      return;
    }
  }
};

}  // namespace

IParamMap2* CreateMParamMap2(MapID mapID, IParamBlock2* pb, IMtlParams* ip, HINSTANCE, HWND, void*, void*,
                             const DLGTEMPLATE* tmpl, const MCHAR* title, DWORD rollupFlags,
                             ParamMap2UserDlgProc* proc, HWND, int category) {
  if (!pb || !ip || !tmpl) return nullptr;
  auto* map = new ParamMap2(mapID, ip, proc);
  // Must come before the rollout is added: bind reads the block's descriptor without a null check.
  map->ReplaceReference(0, pb);
  ip->AddRollupPageIndirect(tmpl, ParamMap2::rolloutProc, title, reinterpret_cast<LPARAM>(map), rollupFlags, category);
  return map;
}

// Differs from the template form in that the editor finds the dialog by its resource id, which is
// not checked here.
IParamMap2* CreateMParamMap2(MapID mapID, IParamBlock2* pb, IMtlParams* ip, HINSTANCE instance, HWND, void*, void*,
                             int resourceID, const MCHAR* title, DWORD rollupFlags, ParamMap2UserDlgProc* proc, HWND,
                             int category) {
  if (!pb || !ip) return nullptr;
  auto* map = new ParamMap2(mapID, ip, proc);
  map->ReplaceReference(0, pb);
  ip->AddRollupPage(instance, resourceID, ParamMap2::rolloutProc, title, reinterpret_cast<LPARAM>(map), rollupFlags,
                    category);
  return map;
}

// Null is accepted. The rollout goes first, while map and block are still there for the messages
// its removal sends; the reference is dropped next, and the map is deleted last.
void DestroyMParamMap2(IParamMap2* m) {
  auto* map = static_cast<ParamMap2*>(m);
  if (!map) return;
  if (map->rollout) map->ip->DeleteRollupPage(map->rollout);
  // The block goes with the map only when its owner already let it go.
  map->ReplaceReference(0, nullptr);
  delete map;
}

IParamMap2* CreateCPParamMap2(MapID mapID, IParamBlock2* pb, IObjParam* ip, HINSTANCE instance, const DLGTEMPLATE* tmpl,
                              const MCHAR* title, DWORD flags, ParamMap2UserDlgProc* proc, HWND rollup, int category) {
  return CreateMParamMap2(mapID, pb, ip, instance, nullptr, nullptr, nullptr, tmpl, title, flags, proc, rollup, category);
}

void DestroyCPParamMap2(IParamMap2* map) { DestroyMParamMap2(map); }

// The dialog procedure is compared before the user data is read, because another dialog may keep
// something else there and the cast could not tell.
IParamMap2* GetParamMapOfRollout(HWND rollout) {
  if (!IsWindow(rollout) || rollout->windowClass != WC_DIALOG || rollout->dlgProc != ParamMap2::rolloutProc) return nullptr;
  return reinterpret_cast<ParamMap2*>(GetWindowLongPtrA(rollout, GWLP_USERDATA));
}
