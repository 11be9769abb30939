// Class descriptors: what the host knows of a plug-in class before it makes
// an object (ClassDesc, with the function-publishing interfaces of the
// class, which the descriptor points at and does not own), and the descriptor with parameter blocks
// (ClassDesc2), which keeps its block descriptors (each joins it when built)
// and builds and resets the blocks of its objects. Static objects of a
// library, alive until it unloads.
#pragma once
#include "platform/host/sdk/CStr.h"
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/MaxHeapOperators.h"
#include "platform/host/sdk/WindowTypes.h"

#include <vector>

class Animatable;
class ReferenceMaker;
class ParamBlockDesc2;
class FPInterface;
class IObjParam;
class IParamMap2;
class Interface;
class IMtlParams;
class ParamDlg;
class ParamMap2UserDlgProc;
class ReferenceTarget;

class ClassDesc : public MaxHeapOperators {
public:
  virtual ~ClassDesc() = default;
  virtual int IsPublic() = 0;
  // A new object of the class on the host heap, or null.
  virtual Animatable* Create(BOOL loading = FALSE) = 0;
  virtual const MCHAR* ClassName() = 0;
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const MCHAR* Category() = 0;
  virtual const MCHAR* InternalName() { return nullptr; }
  virtual HINSTANCE HInstance() { return nullptr; }
  // Interactive creation: a class with a create mode of its own pushes it
  // and answers 1; 0 leaves the creation to the host.
  virtual int BeginCreate(Interface* i) { return 0; }
  virtual int EndCreate(Interface* i) { return 0; }
  virtual BOOL OkToCreate() { return TRUE; }
  // Whether the host offers the class's creation with the scene as it is
  // (a class that grows on the selected node looks at the selection).
  virtual BOOL OkToCreate(Interface* i) { return OkToCreate(); }
  virtual BOOL HasClassParams() { return FALSE; }
  virtual DWORD InitialRollupPageState() { return 0x7FFFFFFF; }
  virtual void ResetClassParams(BOOL fileReset = FALSE) {}
  virtual int NumParamBlockDescs() { return 0; }
  virtual ParamBlockDesc2* GetParamBlockDesc(int i) { return nullptr; }
  virtual ParamBlockDesc2* GetParamBlockDescByID(BlockID id) { return nullptr; }

  // The class's published interfaces, in the order they joined.
  virtual void AddInterface(FPInterface* fpi);
  virtual int NumInterfaces() { return int(interfaces.size()); }
  virtual FPInterface* GetInterfaceAt(int i) { return i >= 0 && i < NumInterfaces() ? interfaces[size_t(i)] : nullptr; }
  virtual FPInterface* GetInterface(Interface_ID id);
  virtual FPInterface* GetInterface(const MCHAR* name);

private:
  std::vector<FPInterface*> interfaces;
};

class ClassDesc2 : public ClassDesc {
public:
  int NumParamBlockDescs() override { return int(pbDescs.size()); }
  ParamBlockDesc2* GetParamBlockDesc(int i) override;
  ParamBlockDesc2* GetParamBlockDescByID(BlockID id) override;
  virtual void AddParamBlockDesc(ParamBlockDesc2* desc) { pbDescs.push_back(desc); }
  // Builds every P_AUTO_CONSTRUCT block for `owner` and sets it as the
  // owner's reference of the descriptor's reference number.
  virtual void MakeAutoParamBlocks(ReferenceMaker* owner);
  // Back to the defaults: every block of `owner` that a descriptor of this
  // class describes.
  virtual void Reset(ReferenceMaker* owner, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
  // The rollouts showing that parameter redraw it; headless, nothing to redraw.
  virtual void InvalidateUI(ParamBlockDesc2* desc, ParamID id = -1, int tabIndex = -1) {}

  // The object's rollouts in the command panel (ClassDescEditParams.cpp, in
  // the host's user-interface library): one parameter map per rollout of
  // each of its automatic-interface blocks, from the rollout's dialog
  // resource and title string, each rollout's dialog procedure handed the
  // object first (SetThing). EndEditParams closes them again.
  HOSTUI_API void BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev);
  HOSTUI_API void EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* next);
  // The open map of a block's rollout (by map id), or null.
  HOSTUI_API IParamMap2* GetParamMap(ParamBlockDesc2* desc, int mapID = 0);
  // A material's or map's dialog in the material editor
  // (ClassDescParamDlgs.cpp): one parameter map per rollout of each of the
  // object's automatic-interface blocks, as BeginEditParams makes them; null
  // when no rollout opened. The dialog's DeleteThis closes them.
  HOSTUI_API ParamDlg* CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj);

  // One open rollout of a block: its map and its dialog procedure.
  struct RolloutMap {
    ParamBlockDesc2* desc;
    int mapID;
    IParamMap2* map;
    ParamMap2UserDlgProc* proc;
  };
  // The parameter maps of every rollout of the object's automatic-interface
  // blocks, each procedure handed the object first (both editors' road).
  HOSTUI_API std::vector<RolloutMap> OpenRollouts(IMtlParams* ip, ReferenceMaker* obj, HWND parent);

private:
  std::vector<ParamBlockDesc2*> pbDescs;
};
