// Shells of a class the host (or a test library) makes itself: an object of
// one parameter block as its reference 0 and sub-animatable 0, and the
// class descriptor that makes it by name, super class and Class_ID.
// Header-only; main thread.
#pragma once
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"

template <class Base>
class HostBlockOwner : public Base {
public:
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) block = static_cast<IParamBlock2*>(t);
  }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? block : nullptr; }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return block && block->ID() == id ? block : nullptr; }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }

  IParamBlock2* block = nullptr;
};

// The descriptor of `Final` (made with new Final), public or not.
template <class Final, int isPublic>
class HostClassOf : public ClassDesc2 {
public:
  HostClassOf(const char* name, SClass_ID super, Class_ID id) : name(name), super(super), id(id) {}
  int IsPublic() override { return isPublic; }
  Animatable* Create(BOOL) override { return new Final; }
  const MCHAR* ClassName() override { return name; }
  const MCHAR* InternalName() override { return name; }
  SClass_ID SuperClassID() override { return super; }
  Class_ID ClassID() override { return id; }
  const MCHAR* Category() override { return ""; }

private:
  const char* name;
  SClass_ID super;
  Class_ID id;
};
