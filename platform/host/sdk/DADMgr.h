// Drag and drop onto the host's custom buttons: a button given a manager
// (ICustButton::SetDADMgr) hands what a user drops on it to the manager,
// which says whether it takes it and then takes it. TexDADMgr is the
// material editor's manager for texture-map buttons: it asks its parameter
// dialog which sub-texture a button shows (FindSubTexFromHWND) and puts the
// dropped map there. The manager belongs to whoever made it (a map keeps
// one as a member); the dialog it points at is not owned. UI thread only.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

class ParamDlg;
class ReferenceTarget;

class DADMgr {
public:
  virtual ~DADMgr() = default;
  virtual SClass_ID GetDragType(HWND hwnd, POINT p) = 0;
  virtual BOOL OkToDrop(ReferenceTarget* dropThis, HWND from, HWND to, POINT p, SClass_ID type, BOOL isNew = FALSE) = 0;
  virtual ReferenceTarget* GetInstance(HWND hwnd, POINT p, SClass_ID type) = 0;
  virtual void Drop(ReferenceTarget* dropThis, HWND hwnd, POINT p, SClass_ID type, DADMgr* srcMgr = nullptr,
                    BOOL srcClone = FALSE) = 0;
};

class HOSTUI_API TexDADMgr : public DADMgr {
public:
  explicit TexDADMgr(ParamDlg* d = nullptr) : dlg(d) {}
  void Init(ParamDlg* d) { dlg = d; }
  ParamDlg* dialog() const { return dlg; }

  SClass_ID GetDragType(HWND, POINT) override { return TEXMAP_CLASS_ID; }
  // A texture map onto a button that shows a sub-texture of the dialog's object.
  BOOL OkToDrop(ReferenceTarget* dropThis, HWND from, HWND to, POINT p, SClass_ID type, BOOL isNew = FALSE) override;
  // The sub-texture the button shows, or null.
  ReferenceTarget* GetInstance(HWND hwnd, POINT p, SClass_ID type) override;
  // Sets the sub-texture and records "drop <class> on <id>: sub-texture <n>".
  void Drop(ReferenceTarget* dropThis, HWND hwnd, POINT p, SClass_ID type, DADMgr* srcMgr = nullptr,
            BOOL srcClone = FALSE) override;

private:
  ParamDlg* dlg;
};

// A user's drop of `obj` (of super class `type`) on `button`: false when the
// window has no manager, is disabled or hidden, or the manager refuses it.
HOSTUI_API bool hostDrop(HWND button, ReferenceTarget* obj, SClass_ID type);
