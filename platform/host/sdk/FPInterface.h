// Function publishing: an interface of a class or an object whose functions
// and properties scripts reach by name. FPInterfaceDesc describes one (its
// Interface_ID, internal name, owner class descriptor, flags, functions with
// their parameter types, properties with their getter and setter function
// ids) and joins its owner's interface list when built with one; it is the
// interface itself for a static interface (FPStaticInterface) and the
// description of a mixin (FPMixinInterface), which an object offers
// through GetInterface(Interface_ID). Invoke dispatches a function id:
// FPS_NO_SUCH_FUNCTION (−1) for an id the interface does not know. Built
// by static initialisers; called on the main thread.
#pragma once
#include "platform/host/sdk/Animatable.h"
#include "platform/host/sdk/FPValue.h"

#include <initializer_list>
#include <string>
#include <vector>

class ClassDesc;
class FPInterfaceDesc;

using FunctionID = short;
using FPStatus = int;
constexpr FunctionID FP_NO_FUNCTION = -1;
constexpr FPStatus FPS_OK = 1, FPS_FAIL = 0, FPS_NO_SUCH_FUNCTION = -1;

// Interface flags.
constexpr ULONG FP_ACTIONS = 0x1, FP_MIXIN = 0x2, FP_CORE = 0x4, FP_STATIC_METHODS = 0x8;

struct FPParamDef {
  std::string internal_name;
  ParamType2 type;
};

// Function flags: the function declares no parameters and takes the
// caller's argument list as it is.
constexpr ULONG FP_VAR_ARGS = 0x1;

struct FPFunctionDef {
  FunctionID ID;
  std::string internal_name;
  ParamType2 result_type;
  std::vector<FPParamDef> params;
  ULONG flags = 0;
};

struct FPPropDef {
  std::string internal_name;
  FunctionID getter_ID;
  FunctionID setter_ID;  // FP_NO_FUNCTION: read-only
  ParamType2 prop_type;
};

class FPInterface : public BaseInterface {
public:
  virtual FPInterfaceDesc* GetDesc() = 0;
  Interface_ID GetID() override;
  // The function's answer in `result`; p holds its arguments.
  virtual FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* p = nullptr) {
    return _dispatch_fn(fid, 0, result, p);
  }
  // The function of that name (or FP_NO_FUNCTION).
  FunctionID FindFn(const char* name);

protected:
  // The interface's own dispatch; FPS_NO_SUCH_FUNCTION for an id it does not know.
  virtual FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) {
    return FPS_NO_SUCH_FUNCTION;
  }
  ~FPInterface() = default;
};

class FPInterfaceDesc : public FPInterface {
public:
  FPInterfaceDesc(Interface_ID id, const char* name, ClassDesc* owner, ULONG flags);
  virtual ~FPInterfaceDesc() = default;
  FPInterfaceDesc* GetDesc() override { return this; }
  void AppendFunction(FunctionID id, const char* name, ParamType2 result, std::initializer_list<FPParamDef> params = {},
                      ULONG functionFlags = 0);
  void AppendProperty(FunctionID getter, FunctionID setter, const char* name, ParamType2 type);
  const FPFunctionDef* function(FunctionID id) const;
  const FPFunctionDef* function(const char* name) const;
  const FPPropDef* property(const char* name) const;

  Interface_ID ID;
  std::string internal_name;
  ClassDesc* cd;
  ULONG flags;
  std::vector<FPFunctionDef> functions;
  std::vector<FPPropDef> props;
};

// An interface of the class itself: its description dispatches.
class FPStaticInterface : public FPInterfaceDesc {
public:
  using FPInterfaceDesc::FPInterfaceDesc;
};

// An interface of each object, described once for the class.
class FPMixinInterface : public FPInterface {
protected:
  ~FPMixinInterface() = default;
};
