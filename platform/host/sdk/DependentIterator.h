// Walks a reference target's dependents in the host's order (the order in
// which they began to reference it). Plain; the target must not change its
// dependents during the walk.
#pragma once
#include "platform/host/sdk/ReferenceTarget.h"

class DependentIterator {
public:
  explicit DependentIterator(ReferenceTarget* target) : target(target) {}
  // The next dependent, or null after the last.
  ReferenceMaker* Next() { return target ? target->GetDependent(next++) : nullptr; }
  void Reset() { next = 0; }

private:
  ReferenceTarget* target;
  int next = 0;
};
