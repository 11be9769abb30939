/*
 * Describes published interfaces and finds their functions and properties by linear search, so the
 * first entry wins when two share an id or name. FPInterface answers its id and name lookups
 * through GetDesc, which for a descriptor is the descriptor itself.
 */
#include "platform/host/sdk/FPInterface.h"

#include "platform/host/sdk/ClassDesc2.h"

Interface_ID FPInterface::GetID() { return GetDesc()->ID; }

FunctionID FPInterface::FindFn(const char* name) {
  const FPFunctionDef* f = GetDesc()->function(name);
  return f ? f->ID : FP_NO_FUNCTION;
}

FPInterfaceDesc::FPInterfaceDesc(Interface_ID id, const char* name, ClassDesc* owner, ULONG flags)
    : ID(id), internal_name(name ? name : ""), cd(owner), flags(flags) {
  // The owner receives the pointer while functions and props are still empty; they are appended
  // later.
  if (owner) owner->AddInterface(this);
}

void FPInterfaceDesc::AppendFunction(FunctionID id, const char* name, ParamType2 result,
                                     std::initializer_list<FPParamDef> params, ULONG functionFlags) {
  functions.push_back({id, name, result, params, functionFlags});
}

void FPInterfaceDesc::AppendProperty(FunctionID getter, FunctionID setter, const char* name, ParamType2 type) {
  props.push_back({name, getter, setter, type});
}

// The result points into the functions vector, so a later AppendFunction can invalidate it.
const FPFunctionDef* FPInterfaceDesc::function(FunctionID id) const {
  for (const FPFunctionDef& f : functions)
    if (f.ID == id) return &f;
  return nullptr;
}

const FPFunctionDef* FPInterfaceDesc::function(const char* name) const {
  for (const FPFunctionDef& f : functions)
    if (name && f.internal_name == name) return &f;
  return nullptr;
}

const FPPropDef* FPInterfaceDesc::property(const char* name) const {
  for (const FPPropDef& p : props)
    if (name && p.internal_name == name) return &p;
  return nullptr;
}
