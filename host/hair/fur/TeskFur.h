// TeskFur: the host fur object of teskfur2011, a geometric object that
// grows renderable fur on the faces of another node's object (the source
// node, `sourceNode` of its parameters; its node is the source node's
// child). It has no geometry of its own in the host: the viewports show
// its icon, an optional label and the preview hairs; the renderer for the
// host reaches its render side through GetInterface(I_TRENDEROBJECT).
//
// References 0, 1 and 2 are its blocks "TeskFurParams", "TeskFurMaps" and
// "TeskFurDisplay" (also its sub-animatables and parameter blocks, in that
// order). A change of the first runs the rollout's enabling rules when a
// switch that drives them changed; a change of any resets the preview's
// cached time. readFurParams turns the blocks at a time into the FurParams
// record that the render and preview parts copy.
//
// Ownership: the object owns its blocks, its mesh infos, sample arrays,
// reference areas and preview. Threads: the host's main thread, except the
// render brackets (the renderer's render thread) and readFurParams' copies,
// which render threads only read.
#pragma once
#include "host/hair/fur/FurParams.h"
#include "host/hair/fur/FurPreview.h"
#include "host/hair/fur/TeskFurParamIds.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/trender/StaticMeshInfo.h"
#include "platform/host/trender/TRenderObject.h"

#include <memory>

inline Class_ID teskFurClassID() { return Class_ID(0x527763c6, 0x26b35193); }

class TeskFur : public GeomObject, public TUtils::TRenderObject {
public:
  TeskFur();
  ~TeskFur() override;
  static ClassDesc2* classDesc();

  // Host object protocol.
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TeskFur"); }
  void InitNodeName(CStr& s) override { s = CStr("TeskFur"); }
  const MCHAR* GetObjectName() override { return "Object"; }
  int NumRefs() override { return kFurBlockCount; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle target) override;
  int NumSubs() override { return kFurBlockCount; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return kFurBlockCount; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ObjectState Eval(TimeValue t) override { return ObjectState(this); }
  void* GetInterface(ULONG id) override;
  void ReleaseInterface(ULONG id, void* i) override;
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) override;

  // The viewports (TeskFurViewport.cpp): the icon, label and preview, the
  // hit test through them, and the boxes.
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
  int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
  // Creation runs through the library's create mode.
  CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }

  // The renderer's side (TeskFurRender.cpp): the source mesh at the
  // reference frame and its face areas (renderBegin), the frame's mesh or
  // motion-blur samples, re-read only outside their validity, and the maps
  // brought up to date (frameBegin); one render instance per node.
  int init(ObjectState& os, INode* node, TUtils::TeskCore* core) override;
  TUtils::TRenderInstance* newRenderInstance(INode* node, TUtils::TeskCore* core, int index) override;
  void renderBegin(TimeValue t, TUtils::TeskCore* core) override;
  void renderEnd(TUtils::TeskCore* core) override;
  void frameBegin(TimeValue t, TUtils::TeskCore* core) override;
  // The motion-blur sample nearest to t (the later one half way between
  // two), or meshInfo without samples.
  TUtils::StaticMeshInfo* meshInfoAt(TimeValue t);
  INode* sourceNodeAt(TimeValue t) const;

  // The fur parameters of the blocks at t (FurParams.cpp).
  void readFurParams(FurParams& record, TimeValue t) const;

  TUtils::StaticMeshInfo meshInfo;  // the source mesh at one time (no motion blur)
  Interval validity;                // how long meshInfo holds; empty at first
  int sampleCount = 0;              // motion-blur mesh samples held
  std::unique_ptr<TimeValue[]> sampleTimes;
  std::unique_ptr<TUtils::StaticMeshInfo[]> sampleMeshInfos;
  int referenceFaceCount = 0;
  std::unique_ptr<float[]> referenceAreas;  // one area per face at the reference frame
  IParamBlock2* paramsBlock = nullptr;
  IParamBlock2* mapsBlock = nullptr;
  IParamBlock2* displayBlock = nullptr;
  FurPreview preview;

private:
  // Reads the motion-blur samples over the frame interval s .. e (ticks).
  void readSamples(TUtils::TeskCore* core, double s, double e);
};
