// The shell both test classes share, after the host's usual pattern: one
// main parameter block (reference 0, sub-animatable 0, block 0) built by the
// class descriptor, the descriptor passed once per class to initPBlockDesc,
// an own chunk (a counter) saved beside MtlBase's, a post-load callback,
// clones through RemapDir, and the change messages counted.
#pragma once
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/OneBlockShell.h"
#include "platform/host/sdk/PostLoadCallback.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/testplugins/hosttest/TestHostState.h"
#include "platform/host/trender/InitPBlockDesc.h"

// Final must supply static classDesc() and mainDesc(), which the constructor can use before Final
// itself is constructed. Base must derive from MtlBase, which Clone, Save and Load name directly.
template <class Base, class Final>
class TestHostShell : public Base, public PostLoadCallback {
public:
  TestHostShell() {
    static bool prepared = false;  // per class: each Final has its own
    // A failed preparation leaves the flag false, so the next object tries again. It comes before
    // MakeAutoParamBlocks, which builds this object's block from the descriptor.
    if (!prepared) prepared = initPBlockDesc(Final::mainDesc());
    state.rendererReady = Final::mainDesc()->rendererReady;
    Final::classDesc()->MakeAutoParamBlocks(this);
  }

  Class_ID ClassID() override { return Final::classDesc()->ClassID(); }
  void GetClassName(CStr& s) override { s = CStr(Final::classDesc()->ClassName()); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? mainBlock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    // Null clears the reference; an object that is not a parameter block is ignored, which keeps
    // the cast valid.
    if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) mainBlock = static_cast<IParamBlock2*>(t);
  }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? mainBlock : nullptr; }
  CStr SubAnimName(int i) override { return CStr(i == 0 ? "Parameters" : ""); }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? mainBlock : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return mainBlock && mainBlock->ID() == id ? mainBlock : nullptr; }
  void* GetInterface(ULONG id) override { return id == TEST_HOST_STATE_INTERFACE ? &state : Base::GetInterface(id); }

  RefResult NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) override {
    // The second test of mainBlock stops a null target from matching a null block, which is
    // dereferenced below.
    if (message == REFMSG_CHANGE && target == mainBlock && mainBlock) {
      state.changeMessages++;
      state.lastChanged = mainBlock->LastNotifyParamID(state.lastChangedTab);
    }
    return REF_SUCCEED;
  }

  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new Final;
    *static_cast<MtlBase*>(copy) = *this;
    // Of the state just this value is copied; the counts of host calls belong to one object.
    copy->state.savedCounter = state.savedCounter;
    this->BaseClone(this, copy, remap);
    // The constructor already gave the copy a default block; the remapped clone takes its place.
    copy->ReplaceReference(0, remap.CloneRef(mainBlock));
    return copy;
  }

  IOResult Save(ISave* isave) override {
    isave->BeginChunk(baseChunk);
    IOResult r = MtlBase::Save(isave);
    // The chunk is closed before the result is looked at, so a failed write still leaves the
    // chunks balanced.
    isave->EndChunk();
    if (r != IO_OK) return r;
    isave->BeginChunk(ownChunk);
    ULONG n;
    int32_t v = state.savedCounter;
    r = isave->Write(&v, sizeof v, &n);
    isave->EndChunk();
    return r;
  }

  IOResult Load(ILoad* iload) override {
    IOResult r;
    // Chunks are matched by id, so their order is free and CloseChunk skips unknown ones. The loop
    // ends when OpenChunk returns something other than IO_OK; IO_END is the normal end and becomes
    // IO_OK.
    while ((r = iload->OpenChunk()) == IO_OK) {
      if (iload->CurChunkID() == baseChunk) r = MtlBase::Load(iload);
      if (iload->CurChunkID() == ownChunk) {
        int32_t v;
        ULONG n = 0;
        r = iload->Read(&v, sizeof v, &n);
        state.savedCounter = v;
      }
      if (r != IO_OK) return r;
      iload->CloseChunk();
    }
    iload->RegisterPostLoadCallback(this);
    return r == IO_END ? IO_OK : r;
  }
  void proc(ILoad*) override { state.postLoadRuns++; }

  IParamBlock2* mainBlock = nullptr;
  TestHostState state;

private:
  // These ids are stored in files, so changing them would leave the chunks of existing files
  // unread.
  static constexpr USHORT baseChunk = 0x4000, ownChunk = 0x4001;
};

// The class descriptor of a test class.
template <class Final>
using TestHostClassDesc = HostClassOf<Final, 1>;
