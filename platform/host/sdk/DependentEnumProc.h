// The host's walk over everything that depends on a reference target
// (ReferenceTarget::DoEnumDependents): the procedure's proc is called for
// each dependent, then for that dependent's own dependents (dependents of
// dependents), each maker once per walk. proc answers how to go on:
// DEP_ENUM_CONTINUE, DEP_ENUM_SKIP (not past this dependent) or
// DEP_ENUM_HALT (the walk ends). One thread; the walk changes nothing.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <unordered_set>

class ReferenceMaker;

constexpr int DEP_ENUM_CONTINUE = 0;
constexpr int DEP_ENUM_HALT = 1;
constexpr int DEP_ENUM_SKIP = 2;

class DependentEnumProc {
public:
  virtual ~DependentEnumProc() = default;
  virtual int proc(ReferenceMaker* rmaker) = 0;
  // Whether the walk reached `rmaker` before (marks it otherwise).
  bool Visited(ReferenceMaker* rmaker) { return !seen.insert(rmaker).second; }

private:
  std::unordered_set<ReferenceMaker*> seen;
};
