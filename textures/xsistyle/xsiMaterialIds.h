// What the two material-ID selectors (TexXSIMulti, volumeXSIMulti) share:
// the material ID of a hit, and the per-frame table that pairs each entry of
// a plug-in list with an ID of `ids_list`.
//
// MaterialIdTable::read (frame set-up, one thread) replaces the table of the
// frame before, so a frameBegin without a frameEnd between leaves nothing
// behind; find only reads and runs on every render thread at once.
#pragma once
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPluginParameter.h"

#include <algorithm>
#include <vector>

namespace TUtils {

// The ID of an entry that no `ids_list` element names, and of a hit that
// has no material ID.
constexpr int noMaterialId = -1;

// The face material ID of the hit (through the shade data's EXT_SURFACE_INFO),
// or noMaterialId without shade data or the interface.
inline int hitMaterialId(const TeskContext& rc) {
  TeskShadeData* sd = rc.rayresult.shadeData;
  auto* info = sd ? static_cast<SurfaceInfoInterface*>(sd->getInterface(EXT_SURFACE_INFO)) : nullptr;
  return info ? info->getMaterialID(rc) : noMaterialId;
}

struct MaterialIdTable {
  std::vector<int> ids;     // one per list entry
  bool unassigned = true;   // no entry can ever be selected

  // Entry i gets element i of `idsList` at time t; entries past the list's
  // end get noMaterialId, elements past the entries are ignored. Unassigned
  // when every element read is noMaterialId (so also with none read).
  void read(TeskPluginParameter* idsList, int entries, double t) {
    const int m = std::clamp(idsList ? idsList->getCount(t) : 0, 0, std::max(entries, 0));
    ids.assign(size_t(std::max(entries, 0)), noMaterialId);
    int unnamed = 0;
    for (int i = 0; i < m; i++) {
      ids[size_t(i)] = idsList->getInt(i, t);
      unnamed += ids[size_t(i)] == noMaterialId;
    }
    unassigned = unnamed == m;
  }
  void clear() {
    ids.clear();
    ids.shrink_to_fit();
    unassigned = true;
  }
  // The first entry whose ID is `id`, or -1.
  int find(int id) const {
    for (size_t i = 0; i < ids.size(); i++)
      if (ids[i] == id) return int(i);
    return -1;
  }
};

}  // namespace TUtils
