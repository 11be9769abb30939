/*
 * Routes a drop on a custom button to the manager stored in that button's window property.
 * SetDADMgr stores the pointer, and hostDrop reads it back, asks OkToDrop and only then calls
 * Drop. TexDADMgr resolves the button to a sub-texture index through its dialog on each call, so
 * nothing about the slot is cached.
 */
#include "platform/host/sdk/DADMgr.h"

#include "platform/host/sdk/CustomControls.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/sdk/ParamDlg.h"

#include <string>

namespace {

constexpr const char* kManagerProp = "host.DADMgr";

MtlBase* editedObject(ParamDlg* dlg) {
  // The super class is checked before the downcast, so a missing dialog, a missing object or one
  // that is neither map nor material gives null.
  ReferenceTarget* thing = dlg ? dlg->GetThing() : nullptr;
  const SClass_ID super = thing ? thing->SuperClassID() : 0;
  return super == TEXMAP_CLASS_ID || super == MATERIAL_CLASS_ID ? static_cast<MtlBase*>(thing) : nullptr;
}

}  // namespace

void ICustButton::SetDADMgr(DADMgr* mgr) { SetPropA(w, kManagerProp, reinterpret_cast<LONG_PTR>(mgr)); }

BOOL TexDADMgr::OkToDrop(ReferenceTarget* dropThis, HWND, HWND to, POINT, SClass_ID type, BOOL) {
  return dropThis && type == TEXMAP_CLASS_ID && editedObject(dlg) && dlg->FindSubTexFromHWND(to) >= 0;
}

ReferenceTarget* TexDADMgr::GetInstance(HWND hwnd, POINT, SClass_ID) {
  MtlBase* m = editedObject(dlg);
  const int n = m ? dlg->FindSubTexFromHWND(hwnd) : -1;
  return n >= 0 ? m->GetSubTexmap(n) : nullptr;
}

void TexDADMgr::Drop(ReferenceTarget* dropThis, HWND hwnd, POINT, SClass_ID type, DADMgr*, BOOL) {
  MtlBase* m = editedObject(dlg);
  const int n = m ? dlg->FindSubTexFromHWND(hwnd) : -1;
  // Drop repeats the checks of OkToDrop because it can be called directly; a negative index means
  // the button shows no sub-texture.
  if (n < 0 || type != TEXMAP_CLASS_ID || !dropThis) return;
  CStr name;
  dropThis->GetClassName(name);
  hostUiRecorder().log.push_back("drop " + std::string(name.data()) + " on " + std::to_string(GetDlgCtrlID(hwnd)) +
                                 ": sub-texture " + std::to_string(n));
  m->SetSubTexmap(n, static_cast<Texmap*>(dropThis));
}

bool hostDrop(HWND button, ReferenceTarget* obj, SClass_ID type) {
  auto* mgr = reinterpret_cast<DADMgr*>(GetPropA(button, kManagerProp));
  if (!mgr || !button->enabled || !IsWindowVisible(button)) return false;
  POINT at;
  at.x = button->cx / 2, at.y = button->cy / 2;
  if (!mgr->OkToDrop(obj, nullptr, button, at, type, TRUE)) return false;
  mgr->Drop(obj, button, at, type);
  return true;
}
