// What TexMulti and TexMultiFloat share: sub-textures keyed by an integer of
// the shaded surface (mode 0: the face material id; any other mode: the
// object id, 0 for an object without one), a default for every other id,
// and a per-thread cache of the last value per ray depth.
//
// The entries are rebuilt at every frameBegin from `textures_list` and
// `ids_list` at the frame time (as many pairs as the shorter list holds)
// and sorted by id, keeping list order among equal ids, so that the first
// listed of equal ids wins. Ids outside the listed range take the default
// without a search.
//
// Ownership and threads: owned by its plug-in; renderBegin, frameBegin and
// renderEnd run while nothing shades; the queries read the entries and use
// only their own thread's cache table.
#pragma once
#include "framework/DefaultTeskShadeData.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/ListElements.h"
#include "textures/framework/PerThreadCache.h"

#include <algorithm>
#include <vector>

namespace TUtils {

// The value of a sub-texture at a context; zero for a null one.
inline AColor evalSub(TextureInterface* t, TeskContext& rc) { return t ? t->getTexColor(rc) : AColor(0, 0, 0, 0); }
inline float evalSub(TextureFloatInterface* t, TeskContext& rc) { return t ? t->getTexFloat(rc) : 0.0f; }
// Its bounds; zeros for a null one.
inline void boundsSub(TextureInterface* t, AColor& lo, AColor& hi) {
  if (t)
    t->getTexColorBounds(lo, hi);
  else
    lo = hi = AColor(0, 0, 0, 0);
}
inline void boundsSub(TextureFloatInterface* t, float& lo, float& hi) {
  if (t)
    t->getTexFloatBounds(lo, hi);
  else
    lo = hi = 0;
}
template <class Interface>
Vector bumpSub(Interface* t, TeskContext& rc) {
  return t ? t->getTexBump(rc) : Vector(0, 0, 0);
}

// A cached float: the stamp of the shading point (0: empty) and the value.
struct TexFloatCacheEntry {
  int stamp;
  float value;
};

// Which integer of the surface keys the sub-textures.
enum TexMultiMode { multiByFaceMaterial = 0, multiByObjectID = 1 };

template <class Interface>
class TexMultiBase {
public:
  struct Entry {
    int id;
    Interface* sub;  // null when the list element is no texture of the kind
  };
  // Before the first entry is read, no id lies in the range.
  static constexpr int emptyMin = 10000000, emptyMax = -10000000;

  // The entries of the frame (step 3 on of the frame set-up).
  void buildEntries(TeskPlugin& self, TeskRenderer* renderer, PluginInterfaceId id) {
    entries.clear();
    minID = emptyMin;
    maxID = emptyMax;
    TeskPluginParameter* textures = self.paramList ? self.paramList->getParam("textures_list") : nullptr;
    TeskPluginParameter* ids = self.paramList ? self.paramList->getParam("ids_list") : nullptr;
    if (!textures || !ids) return;
    const double t = renderer->getFrameData().t;
    const int n = std::min(listCount(textures, t), listCount(ids, t));
    entries.reserve(size_t(n));
    for (int i = 0; i < n; i++) {
      const Entry e{ids->getInt(i, t), static_cast<Interface*>(listElementPart(textures, i, t, &self, id))};
      entries.push_back(e);
      minID = std::min(minID, e.id);
      maxID = std::max(maxID, e.id);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  }

  // The integer of the shaded surface that keys the selection.
  int surfaceID(const TeskContext& rc) const {
    TeskShadeData* sd = rc.rayresult.shadeData;
    if (!sd) return 0;
    if (mode == multiByFaceMaterial) {
      auto* info = static_cast<SurfaceInfoInterface*>(sd->getInterface(EXT_SURFACE_INFO));
      return info ? info->getMaterialID(rc) : 0;
    }
    auto* object = static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA));
    // A node without an object id reports 0.
    return object ? object->getObjectID() : 0;
  }

  // The sub-texture of an id: the first listed entry of that id (even a
  // null one), else the default.
  Interface* select(int id) const {
    if (id < minID || id > maxID) return defaultTexture;
    auto it = std::lower_bound(entries.begin(), entries.end(), id, [](const Entry& e, int v) { return e.id < v; });
    return it != entries.end() && it->id == id ? it->sub : defaultTexture;
  }
  Interface* select(const TeskContext& rc) const { return select(surfaceID(rc)); }

  int mode = multiByFaceMaterial;
  Interface* defaultTexture = nullptr;
  std::vector<Entry> entries;
  int minID = emptyMin, maxID = emptyMax;
};

}  // namespace TUtils
