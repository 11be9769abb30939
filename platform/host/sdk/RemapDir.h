// The table of one clone operation: each target reached while cloning is
// cloned once, and every later reference to it gets the same copy.
#pragma once
#include "platform/host/sdk/ReferenceTarget.h"

#include <utility>
#include <vector>

class RemapDir {
public:
  // The copy of `from` in this clone (cloning it now when it has none).
  ReferenceTarget* CloneRef(ReferenceTarget* from);
  // The copy already made of `from`, or null.
  ReferenceTarget* FindMapping(ReferenceTarget* from);
  void AddEntry(ReferenceTarget* from, ReferenceTarget* to) { map.emplace_back(from, to); }

private:
  std::vector<std::pair<ReferenceTarget*, ReferenceTarget*>> map;
};
