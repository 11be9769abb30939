/*
 * Finds copies by a linear scan of the recorded pairs, cloning on a miss.
 */
#include "platform/host/sdk/RemapDir.h"

ReferenceTarget* RemapDir::FindMapping(ReferenceTarget* from) {
  for (auto& [a, b] : map)
    if (a == from) return b;
  return nullptr;
}

ReferenceTarget* RemapDir::CloneRef(ReferenceTarget* from) {
  if (!from) return nullptr;
  if (ReferenceTarget* done = FindMapping(from)) return done;
  ReferenceTarget* copy = from->Clone(*this);
  // A null clone is not recorded, so a later call tries again.
  if (copy) AddEntry(from, copy);
  return copy;
}
