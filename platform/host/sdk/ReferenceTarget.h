// An object that others reference: it keeps its dependents in the order
// they referenced it, tells them of changes (NotifyDependents, which spreads
// up through targets that are dependents themselves) and clones itself
// through a RemapDir. Single-threaded.
#pragma once
#include "platform/host/sdk/ReferenceMaker.h"

#include <vector>

class RemapDir;
class DependentEnumProc;

class ReferenceTarget : public ReferenceMaker {
public:
  BOOL IsRefTarget() override { return TRUE; }
  // A copy of the object with its references cloned through `remap`; null
  // when the class cannot be cloned.
  virtual ReferenceTarget* Clone(RemapDir& remap) { return nullptr; }
  // The host's part of every clone (after the class has copied its own).
  virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {}
  // Told when a maker starts or stops referencing this object.
  virtual void RefAdded(ReferenceMaker* maker) {}
  virtual void RefDeleted(ReferenceMaker* maker) {}

  RefResult NotifyDependents(Interval changeInt, PartID partID, RefMessage message);
  // Runs `dep` over the dependents and theirs (DependentEnumProc.h); 1
  // when the procedure halted the walk.
  int DoEnumDependents(DependentEnumProc* dep);
  int NumDependents() const { return int(dependents.size()); }
  ReferenceMaker* GetDependent(int i) const { return i >= 0 && i < NumDependents() ? dependents[i] : nullptr; }

  ReferenceTarget() = default;
  // Copies keep their own dependents.
  ReferenceTarget(const ReferenceTarget&) : ReferenceMaker() {}
  ReferenceTarget& operator=(const ReferenceTarget&) { return *this; }

private:
  friend class ReferenceMaker;
  std::vector<ReferenceMaker*> dependents;
};
