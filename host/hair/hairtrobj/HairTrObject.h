// HairTrObject: the render-only geometry object of one helper node, which
// stands for one instance of the host's hair modifier during a render. It
// keeps the modifier's flags and colours, its index in the render's list of
// hair instances and the hair node (its only reference); as the
// renderer-for-host object it has the hair exported once a frame and
// HairTrPrims2011 build its render instance by index. Made by the
// pre-render notification, deleted with its node after the render. The
// renderer calls the TRenderObject part on its render thread.
#pragma once
#include "host/hair/hairtrobj/HairTrPrims.h"
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/trender/TRenderObject.h"

class ClassDesc2;

namespace hairtr {

class HairTrObject : public GeomObject, public TUtils::TRenderObject {
public:
  HairTrObject() = default;
  ~HairTrObject() override = default;

  void DeleteThis() override { delete this; }
  void GetClassName(CStr& s) override;
  void InitNodeName(CStr& s) override { s = CStr("HairTrObject"); }
  Class_ID ClassID() override;
  void* GetInterface(ULONG id) override;
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? hairNode : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_STOP; }
  Interval ObjectValidity(TimeValue t) override { return Interval(int(0x80000000), int(0x80000000)); }
  // Print what they were asked and leave the box as it came.
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  int CanConvertToType(Class_ID) override { return 0; }
  Object* ConvertToType(TimeValue, Class_ID) override { return nullptr; }

  int init(ObjectState& os, INode* node, TUtils::TeskCore* core) override;
  TUtils::TRenderInstance* newRenderInstance(INode* node, TUtils::TeskCore* core, int index) override;
  void deleteRenderInstance(TUtils::TRenderInstance* instance) override;
  void renderBegin(TimeValue t, TUtils::TeskCore* core) override;
  void renderEnd(TUtils::TeskCore* core) override;
  void frameBegin(TimeValue t, TUtils::TeskCore* core) override;
  void frameEnd(TUtils::TeskCore* core) override;

  // The record handed to the creators.
  HairInstanceParams params() const;

  int instanceIndex = -1;
  unsigned char paramFlagA = 0, paramFlagB = 0;
  // Black until the modifier's block sets them: a modifier without block 0 hands on black.
  Color paramColorA{0, 0, 0}, paramColorB{0, 0, 0};
  INode* hairNode = nullptr;
  int materialOverride = 0;
};

ClassDesc2* getHairTrObjectDesc();

}  // namespace hairtr
