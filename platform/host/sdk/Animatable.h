// The root of every host object: identity (class and super class), the
// sub-animatables, the parameter blocks and interfaces found by numeric id,
// its command-panel rollouts and the files it uses.
// Objects live on the host heap and go through DeleteThis. Single-threaded,
// as the host's scene is.
#pragma once
#include "platform/host/sdk/CStr.h"
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/MaxHeapOperators.h"

class IParamBlock2;
class IObjParam;
class AssetEnumCallback;
class Interface;

// An interface an object offers by Interface_ID.
class BaseInterface {
public:
  virtual Interface_ID GetID() = 0;

protected:
  ~BaseInterface() = default;
};

class Animatable : public MaxHeapOperators {
public:
  virtual ~Animatable() = default;
  virtual Class_ID ClassID() { return Class_ID(); }
  virtual SClass_ID SuperClassID() { return 0; }
  // Whether the object is of the class `id` (or one derived from it).
  virtual BOOL IsSubClassOf(Class_ID id) { return id == ClassID(); }
  virtual void GetClassName(CStr& s) { s = CStr(""); }
  virtual void DeleteThis() { delete this; }
  virtual BOOL IsRefMaker() { return FALSE; }
  virtual BOOL IsRefTarget() { return FALSE; }

  virtual int NumSubs() { return 0; }
  virtual Animatable* SubAnim(int i) { return nullptr; }
  virtual CStr SubAnimName(int i) { return CStr(""); }

  virtual int NumParamBlocks() { return 0; }
  virtual IParamBlock2* GetParamBlock(int i) { return nullptr; }
  virtual IParamBlock2* GetParamBlockByID(BlockID id) { return nullptr; }

  // The part of the object that implements interface `id`, or null.
  virtual void* GetInterface(ULONG id) { return nullptr; }
  // Hands back a part GetInterface(id) gave.
  virtual void ReleaseInterface(ULONG id, void* i) {}
  virtual BaseInterface* GetInterface(Interface_ID id) { return nullptr; }

  // The object's rollouts in the host's command panel, opened and closed
  // (flags: BEGIN_EDIT_...); `prev`/`next` the object edited before/after.
  virtual void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) {}
  virtual void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) {}
  // The files the object uses, handed to the callback (AssetManagement.h);
  // a reference maker goes on to its references.
  virtual void EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {}
};

// BeginEditParams: the object is being created; EndEditParams: its rollouts
// leave the panel with it.
constexpr ULONG BEGIN_EDIT_CREATE = 1 << 0;
constexpr ULONG END_EDIT_REMOVEUI = 1 << 0;
