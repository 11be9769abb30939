#include "platform/host/sdk/ReferenceTarget.h"

RefResult ReferenceTarget::NotifyDependents(Interval changeInt, PartID partID, RefMessage message) {
  // A copy: a dependent may drop its reference while it is told.
  std::vector<ReferenceMaker*> told = dependents;
  for (ReferenceMaker* d : told) {
    PartID part = partID;
    RefResult r = d->NotifyRefChanged(changeInt, this, part, message);
    if (r == REF_STOP) continue;
    if (d->IsRefTarget()) static_cast<ReferenceTarget*>(d)->NotifyDependents(changeInt, part, message);
  }
  return REF_SUCCEED;
}
