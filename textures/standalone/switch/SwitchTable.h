// The table behind the switch textures: node identifiers paired with the
// value each node's objects get (an interface part, or an integer), sorted
// once per frame and searched on every query by the node of the object
// being shaded; every other object, and every query outside a frame, gets
// the default.
//
// Ownership and threads: owned by its switch plug-in; built at frameBegin
// and cleared at frameEnd while nothing shades; the queries only read it
// and run on every render thread at once.
#pragma once
#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskNode.h"
#include "textures/framework/ListElements.h"

#include <utility>
#include <vector>

namespace TUtils {

template <class Target>
struct SwitchEntry {
  int id;         // the node's identifier
  Target target;  // what its objects get (a null part gives the fixed fallback)
};

// Sorts entries[lo..hi] by identifier: the middle entry becomes the pivot
// at hi, the smaller ones move to the front in order, the pivot goes after
// them; the left part is sorted by recursion, the right one by the loop.
// Equal identifiers keep no particular order, but the same lists always
// give the same order.
template <class Target>
void sortSwitchEntries(SwitchEntry<Target>* entries, int lo, int hi) {
  while (lo < hi) {
    std::swap(entries[(lo + hi) / 2], entries[hi]);
    const int pivot = entries[hi].id;
    int p = lo;
    for (int i = lo; i < hi; i++)
      if (entries[i].id < pivot) std::swap(entries[i], entries[p++]);
    std::swap(entries[p], entries[hi]);
    sortSwitchEntries(entries, lo, p - 1);
    lo = p + 1;
  }
}

template <class Target>
class SwitchTable {
public:
  // The pairs of the frame: node i of `nodes` with targetAt(i) for i below
  // the smaller of the node count and `inputs`; a null node, or one that is
  // no node, is left out with its input. `fallback` serves every object
  // without an entry.
  template <class TargetAt>
  void build(TeskPluginParameter* nodes, int inputs, double t, Target fallback, TargetAt targetAt) {
    entries.clear();
    defaultTarget = fallback;
    const int n = std::min(listCount(nodes, t), inputs);
    if (n <= 0) return;
    entries.reserve(size_t(n));
    for (int i = 0; i < n; i++) {
      int id = 0;
      if (!nodeIdentifierOf(nodes->getPlugin(i, t), id)) continue;
      entries.push_back({id, targetAt(i)});
    }
    if (!entries.empty()) sortSwitchEntries(entries.data(), 0, int(entries.size()) - 1);
  }
  void clear() {
    entries.clear();
    entries.shrink_to_fit();
  }

  // What the object being shaded gets: its node's entry (even a null one),
  // else the default (no object, no node identifier, or no entry).
  Target find(const TeskContext& rc) const {
    TeskShadeData* sd = rc.rayresult.shadeData;
    auto* object = sd ? static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA)) : nullptr;
    if (!object || entries.empty()) return defaultTarget;
    const int id = object->getInstanceID();
    int lo = 0, hi = int(entries.size()) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (entries[size_t(mid)].id < id)
        lo = mid + 1;
      else if (entries[size_t(mid)].id > id)
        hi = mid - 1;
      else
        return entries[size_t(mid)].target;
    }
    return defaultTarget;
  }

  std::vector<SwitchEntry<Target>> entries;
  Target defaultTarget{};
};

}  // namespace TUtils
