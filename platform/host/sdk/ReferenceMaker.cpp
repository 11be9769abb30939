/*
 * Keeps the two ends of a reference in step: the maker's slot and the target's list of dependents.
 * ReplaceReference changes both, and DeleteAllRefs and DeleteMe drop references through it.
 * Dropping a target's last reference may call DeleteMe on that target, so one deletion can run
 * down a whole chain.
 */
#include "platform/host/sdk/ReferenceMaker.h"

#include "platform/host/sdk/ReferenceTarget.h"

#include <algorithm>

namespace {

// Removes one entry of `maker` from `target`'s dependents (a maker that
// references a target twice is listed twice).
void removeDependent(ReferenceTarget* target, std::vector<ReferenceMaker*>& list, ReferenceMaker* maker) {
  auto it = std::find(list.begin(), list.end(), maker);
  if (it != list.end()) list.erase(it);
}

}  // namespace

bool ReferenceMaker::reaches(RefTargetHandle target) {
  if (!target) return false;
  std::vector<ReferenceMaker*> stack{target}, seen;
  while (!stack.empty()) {
    ReferenceMaker* m = stack.back();
    stack.pop_back();
    if (m == this) return true;
    // A target shared by several makers is expanded once.
    if (std::find(seen.begin(), seen.end(), m) != seen.end()) continue;
    seen.push_back(m);
    for (int i = 0, n = m->NumRefs(); i < n; i++)
      if (ReferenceTarget* r = m->GetReference(i)) stack.push_back(r);
  }
  return false;
}

RefResult ReferenceMaker::ReplaceReference(int i, RefTargetHandle target, BOOL deleteOld) {
  if (i < 0 || i >= NumRefs()) return REF_FAIL;
  ReferenceTarget* old = GetReference(i);
  if (old == target) return REF_SUCCEED;
  if (target && reaches(target)) return REF_FAIL;
  SetReference(i, target);
  // SetReference returns nothing, so the slot is read back to learn whether it took the target.
  if (GetReference(i) != target) {
    SetReference(i, old);  // the slot refused it
    return REF_FAIL;
  }
  if (target) {
    // The new target is registered before the old one is released: if the old one also references
    // it, deleting the old one would otherwise remove its last dependent and delete it too.
    target->dependents.push_back(this);
    target->RefAdded(this);
  }
  if (old) {
    removeDependent(old, old->dependents, this);
    old->RefDeleted(this);
    // Scene nodes belong to the scene, which in the host references them all.
    if (deleteOld && old->dependents.empty() && old->SuperClassID() != BASENODE_CLASS_ID) old->DeleteMe();
  }
  return REF_SUCCEED;
}

void ReferenceMaker::DeleteAllRefs() {
  for (int i = 0; i < NumRefs(); i++) ReplaceReference(i, nullptr);
}

void ReferenceMaker::DeleteMe() {
  // Dropping references can lead back here, so a second call returns at once.
  if (beingDeleted) return;
  beingDeleted = true;
  if (IsRefTarget()) {
    // Every dependent forgets this object (without deleting it again).
    auto* self = static_cast<ReferenceTarget*>(this);
    while (!self->dependents.empty()) {
      ReferenceMaker* d = self->dependents.back();
      PartID part = PART_ALL;
      d->NotifyRefChanged(FOREVER, self, part, REFMSG_TARGET_DELETED);
      bool dropped = false;
      for (int i = 0, n = d->NumRefs(); i < n && !dropped; i++)
        if (d->GetReference(i) == self) dropped = d->ReplaceReference(i, nullptr, FALSE) == REF_SUCCEED;
      // Each pass must shorten the list or the loop would not end, so a dependent whose slots did
      // not let go is struck off directly.
      if (!dropped) removeDependent(self, self->dependents, d);
    }
  }
  DeleteAllRefs();
  DeleteThis();
}

void ReferenceMaker::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
  for (int i = 0; i < NumRefs(); i++)
    if (RefTargetHandle t = GetReference(i)) t->EnumAuxFiles(callback, flags);
}
