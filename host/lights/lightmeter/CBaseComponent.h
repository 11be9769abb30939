// The light meter library's small object framework: a mesh object with one
// parameter block (SimpleObject2) that knows its class descriptor, finds
// its parameters by name, answers its bounding boxes and creation by drag
// from a creation kind (a point, a cube sized by "iconsize" or "size", a
// rectangle of "width" by "length", a box with "height"), opens its
// command-panel rollout from its block's dialog resource, hands rollout
// commands and messages to the class (OnCommand, OnMessage), clones
// through the host and takes its mesh from plain vertex and face tables.
// The accessor MinMaxConstrain keeps a pair of parameters ordered. Objects
// on the host heap, owned by their node; main thread.
#pragma once
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/PBAccessor.h"
#include "platform/host/sdk/SimpleObject2.h"

#include <vector>

class CBaseComponent : public SimpleObject2 {
public:
  // The low byte of GetCreateKind: what a drag makes.
  enum CreateKind { kPoint = 0, kCube = 1, kRectangle = 2, kBox = 3 };
  // Bit 15 of GetCreateKind: creation and the boxes work through the size parameters.
  static constexpr unsigned short kByParameters = 0x8000;
  // The rollout's category in the command panel.
  static constexpr int kRolloutCategory = 4000;

  CBaseComponent();
  ~CBaseComponent() override;

  // What the class adds to SimpleObject2, in this order.
  virtual ClassDesc2* GetDescriptor() { return nullptr; }
  virtual unsigned short GetCreateKind() { return kPoint; }
  virtual void OnCommand(int controlID) {}
  virtual void OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {}
  virtual void OnParamSet(PB2Value& v, ParamID id, int tabIndex, TimeValue t) {}

  virtual const MCHAR* GetObjectName() { return "Object"; }
  const MCHAR* InitNodeName();
  const MCHAR* GetParameterName() { return "Parameter"; }
  void GetClassName(CStr& s) override { s = CStr(GetObjectName()); }
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;

  // The host rebuilds the mesh whenever time changes.
  Interval ObjectValidity(TimeValue t) override { return Interval(t, t + 1); }
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override { return &creation; }
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) override;
  ReferenceTarget* Clone(RemapDir& remap) override;

  // The block and id of the parameter of that name (id -1 and null when no block has it).
  IParamBlock2* FindParam(const char* name, ParamID& id);
  // Number parameters by name; `fallback` for a name no block has.
  float GetFloatParam(const char* name, TimeValue t, float fallback);
  void SetFloatParam(const char* name, TimeValue t, float v);

  // Replaces the mesh: three floats a vertex; five values a face (three
  // vertex indices, smoothing group, edge flags: bit k shows edge k).
  // Faces that name a vertex the table lacks are left out.
  void SetMesh(const std::vector<float>& vertices, const std::vector<DWORD>& faces);

  // The rollout's parameter map while it is open.
  IParamMap2* pmap = nullptr;

  // The creation callback: a click counter and the first point.
  class CMCB : public CreateMouseCallBack {
  public:
    explicit CMCB(CBaseComponent* owner) : owner(owner) {}
    int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;

  private:
    void drag(ViewExp* vpt, IPoint2 m, Matrix3& mat);
    CBaseComponent* owner;
    int clicks = 0;
    Point3 first;
    IPoint2 secondScreen;
    Matrix3 atSecond;
  };

  // The rollout's procedure when the block names none: WM_COMMAND to
  // OnCommand with the control id, then every message to OnMessage; 0.
  class DefaultDlgProc : public ParamMap2UserDlgProc {
  public:
    explicit DefaultDlgProc(CBaseComponent* owner) : owner(owner) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void DeleteThis() override {}  // the component owns it

  private:
    CBaseComponent* owner;
  };

  // Keeps parameters `minID` <= `maxID` (floats or integers): a minimum set
  // above the maximum becomes the maximum, a maximum set below the minimum
  // becomes the minimum.
  class MinMaxConstrain : public PBAccessor {
  public:
    MinMaxConstrain(ParamID minID, ParamID maxID) : minID(minID), maxID(maxID) {}
    void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override;

  private:
    ParamID minID, maxID;
  };

  // Hands every set value to the owner's OnParamSet.
  class NRC : public PBAccessor {
  public:
    void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override;
  };

private:
  CMCB creation{this};
  DefaultDlgProc defaultDlgProc{this};
};
