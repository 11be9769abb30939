// A parameter map: a rollout made from a dialog template whose controls are
// bound by id to the parameters of one block, both ways. A user's change of
// a bound control sets its parameter at the editor's time; a change of a
// bound parameter (from anywhere) updates its controls. The user dialog
// procedure (ParamMap2UserDlgProc) hears every message of the rollout after
// the map has handled it, WM_INITDIALOG once the controls show the block,
// and its Update (time, validity, map) after the map showed new values: once
// the rollout is open, after every Invalidate, and (posted, so once per
// pumped queue however many values changed) after changes of the block.
// A file button (TYPE_FILEOPENBUTTON) opens the open-file dialog with its
// parameter's file types and initial path and takes the chosen file.
// Made by CreateMParamMap2 (CreateCPParamMap2 in the command panel) and
// destroyed by DestroyMParamMap2 (which removes the rollout); UI thread only.
#pragma once
#include "platform/host/sdk/IObjParam.h"
#include "platform/host/sdk/Interval.h"

class IParamBlock2;
class IParamMap2;
class ReferenceTarget;
using MapID = int;

class ParamMap2UserDlgProc {
public:
  virtual ~ParamMap2UserDlgProc() = default;
  virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual void DeleteThis() = 0;
  virtual void SetThing(ReferenceTarget*) {}
  virtual void Update(TimeValue) {}
  // The rollout shows the block's values at t; `valid` narrowed to what the
  // procedure showed. By default the time-only form.
  virtual void Update(TimeValue t, Interval& valid, IParamMap2* map) { Update(t); }
  virtual void SetParamBlock(IParamBlock2*) {}
};

class IParamMap2 {
public:
  virtual IParamBlock2* GetParamBlock() = 0;
  // Binds the same controls to another block of the same descriptor (false
  // and nothing changes for another descriptor) and shows its values.
  virtual BOOL SetParamBlock(IParamBlock2* pb) = 0;
  virtual MapID GetMapID() = 0;
  virtual HWND GetHWnd() = 0;
  virtual void SetUserDlgProc(ParamMap2UserDlgProc* proc = nullptr) = 0;
  virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
  // The controls show the block's values at the editor's time.
  virtual void Invalidate() = 0;
  virtual void Invalidate(ParamID id, int tabIndex = 0) = 0;
  virtual void UpdateUI(TimeValue t) = 0;
  virtual void Enable(ParamID id, BOOL onOff, int tabIndex = 0) = 0;
  virtual void SetText(ParamID id, const MCHAR* text, int tabIndex = 0) = 0;
  // The parameter (and table element or component, -1 for none) the control
  // with that id is bound to, or -1.
  virtual ParamID BoundParam(int controlID, int& element) = 0;

protected:
  ~IParamMap2() = default;
};

// `tdad` and `mdad` (drag-and-drop managers) and `oldRollup` are accepted and
// unused; null when the template or block is missing.
HOSTUI_API IParamMap2* CreateMParamMap2(MapID mapID, IParamBlock2* pb, IMtlParams* ip, HINSTANCE instance, HWND parent,
                                        void* tdad, void* mdad, const DLGTEMPLATE* tmpl, const MCHAR* title,
                                        DWORD rollupFlags, ParamMap2UserDlgProc* proc, HWND oldRollup = nullptr,
                                        int category = ROLLUP_CAT_STANDARD);
// The same from the library's dialog resource `resourceID` (registered with
// hostRegisterDialogResource; an unregistered one gives a rollout without controls).
HOSTUI_API IParamMap2* CreateMParamMap2(MapID mapID, IParamBlock2* pb, IMtlParams* ip, HINSTANCE instance, HWND parent,
                                        void* tdad, void* mdad, int resourceID, const MCHAR* title, DWORD rollupFlags,
                                        ParamMap2UserDlgProc* proc, HWND oldRollup = nullptr,
                                        int category = ROLLUP_CAT_STANDARD);
HOSTUI_API void DestroyMParamMap2(IParamMap2* map);
// The same in the command panel (the object's rollouts there) and its end.
HOSTUI_API IParamMap2* CreateCPParamMap2(MapID mapID, IParamBlock2* pb, IObjParam* ip, HINSTANCE instance,
                                         const DLGTEMPLATE* tmpl, const MCHAR* title, DWORD flags,
                                         ParamMap2UserDlgProc* proc, HWND rollup = nullptr,
                                         int category = ROLLUP_CAT_STANDARD);
HOSTUI_API void DestroyCPParamMap2(IParamMap2* map);
// The map whose rollout is `rollout`, or null.
HOSTUI_API IParamMap2* GetParamMapOfRollout(HWND rollout);
