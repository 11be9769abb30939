// The common base of materials and texture maps: a named reference target.
// Save writes the name in its own chunk; Load reads it back (other chunks
// are skipped). Assignment copies the name, never the references.
#pragma once
#include "platform/host/sdk/ISubMap.h"
#include "platform/host/sdk/ReferenceTarget.h"

class ParamDlg;
class IMtlParams;
struct HostWindow;

// The requirement of an object that displaces the surface.
constexpr ULONG MTLREQ_DISPLACEMAP = 0x100000;

class MtlBase : public ReferenceTarget, public ISubMap {
public:
  // Validity of the object's evaluation at t; Update prepares it for t.
  virtual void Update(TimeValue t, Interval& valid) {}
  virtual Interval Validity(TimeValue t) { return FOREVER; }
  virtual void Reset() {}
  // The render's brackets (flags: RENDERBEGIN_IN_MEDIT for a material-editor
  // render); main thread, outside shading.
  virtual int RenderBegin(TimeValue t, ULONG flags = 0) { return 1; }
  virtual int RenderEnd(TimeValue t) { return 1; }
  // The dialog the material editor shows for the object (null: none); the
  // editor window and the editor come from the host, the dialog ends with
  // its DeleteThis.
  virtual ParamDlg* CreateParamDlg(HostWindow* hwMtlEdit, IMtlParams* imp) { return nullptr; }
  // What the object asks of the renderer (MTLREQ_ bits) for sub-material
  // `subMtlNum`: Requirements with its sub-objects', LocalRequirements its own.
  virtual ULONG Requirements(int subMtlNum) { return LocalRequirements(subMtlNum); }
  virtual ULONG LocalRequirements(int subMtlNum) { return 0; }
  // The object's G-buffer id (0: none), which shading sets on the context.
  ULONG GetGBufferID() const { return gbufID; }
  void SetGBufferID(ULONG id) { gbufID = id; }
  using ReferenceTarget::GetInterface;
  void* GetInterface(ULONG id) override { return id == I_SUBMAP ? static_cast<ISubMap*>(this) : ReferenceTarget::GetInterface(id); }
  const CStr& GetName() const { return name; }
  void SetName(const CStr& s) { name = s; }
  // "<name> ( <class name> )", as the host's browsers show it.
  CStr GetFullName();
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  MtlBase& operator=(const MtlBase& m) {
    name = m.name;
    gbufID = m.gbufID;
    return *this;
  }

private:
  CStr name;
  ULONG gbufID = 0;
};
