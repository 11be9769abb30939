// What the fake outside hair systems' scene classes share: a geometric
// object with one parameter block (its reference 0 and sub-animatable 0)
// whose state holds for one time only, and a class descriptor of such a
// class by name and Class_ID. Not a deliverable. Main thread.
#pragma once
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Object.h"

class FakeOneBlockObject : public GeomObject {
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
  Interval ObjectValidity(TimeValue t) override { return Interval(t, t); }

  IParamBlock2* block = nullptr;
};

// The public descriptor of the geometric object class T.
template <class T>
class FakeObjectClassDesc : public ClassDesc2 {
public:
  FakeObjectClassDesc(const char* name, Class_ID id) : name(name), id(id) {}
  int IsPublic() override { return 1; }
  Animatable* Create(BOOL) override { return new T; }
  const MCHAR* ClassName() override { return name; }
  const MCHAR* InternalName() override { return name; }
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  Class_ID ClassID() override { return id; }
  const MCHAR* Category() override { return ""; }

private:
  const char* name;
  Class_ID id;
};
