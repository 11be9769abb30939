/*
 * Finds a class's interfaces and block descriptors by linear search, where the first match wins,
 * and walks the descriptors to build or reset the parameter blocks of one object.
 */
#include "platform/host/sdk/ClassDesc2.h"

#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/IParamBlock2.h"

#include <cstring>

void ClassDesc::AddInterface(FPInterface* fpi) {
  if (fpi) interfaces.push_back(fpi);
}

FPInterface* ClassDesc::GetInterface(Interface_ID id) {
  for (FPInterface* f : interfaces)
    if (f->GetID() == id) return f;
  return nullptr;
}

// A null name matches nothing.
FPInterface* ClassDesc::GetInterface(const MCHAR* name) {
  for (FPInterface* f : interfaces)
    if (name && f->GetDesc()->internal_name == name) return f;
  return nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) {
  return i >= 0 && i < NumParamBlockDescs() ? pbDescs[size_t(i)] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) {
  for (ParamBlockDesc2* d : pbDescs)
    if (d->ID == id) return d;
  return nullptr;
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
  for (ParamBlockDesc2* d : pbDescs) {
    if (!(d->flags & P_AUTO_CONSTRUCT)) continue;
    IParamBlock2* block = CreateParameterBlock2(d, owner);
    // If the owner refuses the reference, nothing holds the new block, so it is deleted here.
    if (block && owner->ReplaceReference(d->ref_no, block) != REF_SUCCEED) block->DeleteMe();
  }
}

// Descriptors whose block the owner lacks are skipped, so this also works on a partly built
// object.
void ClassDesc2::Reset(ReferenceMaker* owner, BOOL updateUI, BOOL callSetHandlers) {
  for (ParamBlockDesc2* d : pbDescs)
    if (IParamBlock2* block = owner->GetParamBlockByID(d->ID)) block->ResetAll(updateUI, callSetHandlers);
}
