// What the material editor asks of a material's or texture map's parameter
// dialog (MtlBase::CreateParamDlg): the object shown, the time, and its end
// through DeleteThis. Owned by the object that made it; UI thread only.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

class BaseInterface;
class ReferenceTarget;

class ParamDlg {
public:
  virtual ~ParamDlg() = default;
  virtual BaseInterface* GetInterface(Interface_ID) { return nullptr; }
  virtual Class_ID ClassID() = 0;
  virtual void SetThing(ReferenceTarget* m) = 0;
  virtual ReferenceTarget* GetThing() = 0;
  virtual void SetTime(TimeValue t) = 0;
  virtual void ReloadDialog() = 0;
  virtual void DeleteThis() = 0;
  virtual void ActivateDlg(BOOL onOff) = 0;
  virtual int FindSubTexFromHWND(HWND) { return -1; }
  virtual int FindSubMtlFromHWND(HWND) { return -1; }
  virtual INT_PTR Execute(int cmd, uintptr_t arg1 = 0, uintptr_t arg2 = 0, uintptr_t arg3 = 0) { return 0; }
};
