// What the library's two classes share around their one parameter block:
// the block is reference 0 (the only one) and the only sub-animatable,
// named by the block's title; the validity interval of the values the last
// Update cached (NEVER after construction, Reset and a change); Reset
// makes a new block with the defaults; Validity updates at the time with a
// scratch interval; a clone copies the host base fields, takes the remapped
// clone of the block and starts invalid; the material editor shows the
// kit's generated rollout of the block. The derived class gives its
// descriptor (classDesc) and its block's title. Main thread.
#pragma once
#include "host/framework/HostLibrary.h"
#include "host/framework/OneBlock.h"
#include "host/framework/SkelTexParamDlg.h"
#include "host/framework/SkeletonTexmap.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/RemapDir.h"

template <class Base, class Derived>
class OneBlockShell : public hostkit::OneBlock<Base> {
public:
  using hostkit::OneBlock<Base>::pblock;
  CStr SubAnimName(int i) override { return CStr(i == 0 ? Derived::kBlockTitle : ""); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
  }
  Class_ID ClassID() override { return Derived::classDesc()->ClassID(); }
  void Reset() override {
    validity = NEVER;
    Derived::classDesc()->MakeAutoParamBlocks(this);
  }
  Interval Validity(TimeValue t) override {
    Interval scratch = FOREVER;
    this->Update(t, scratch);
    return validity;
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new Derived;
    *static_cast<MtlBase*>(copy) = *this;
    this->BaseClone(this, copy, remap);
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    copy->validity = NEVER;
    return copy;
  }
  ParamDlg* CreateParamDlg(HostWindow* editor, IMtlParams* imp) override {
    return new hostkit::SkelTexParamDlg(this, editor, imp, Derived::kBlockTitle, hostkit::moduleHandle());
  }
  ReferenceTarget* GetRefTarget() { return this; }
  int MapSlotType(int) { return slotType; }

  Interval validity = NEVER;  // of the values the last Update cached
  int slotType = 0;

protected:
  OneBlockShell() { Derived::classDesc()->MakeAutoParamBlocks(this); }
};
