// ReferenceTarget::DoEnumDependents: depth first, each maker once.
#include "platform/host/sdk/DependentEnumProc.h"
#include "platform/host/sdk/ReferenceTarget.h"

int ReferenceTarget::DoEnumDependents(DependentEnumProc* dep) {
  if (!dep) return 0;
  // A copy: a procedure may change references while it walks.
  const std::vector<ReferenceMaker*> these = dependents;
  for (ReferenceMaker* d : these) {
    if (dep->Visited(d)) continue;
    const int r = dep->proc(d);
    if (r == DEP_ENUM_HALT) return 1;
    if (r == DEP_ENUM_SKIP || !d->IsRefTarget()) continue;
    if (static_cast<ReferenceTarget*>(d)->DoEnumDependents(dep)) return 1;
  }
  return 0;
}
