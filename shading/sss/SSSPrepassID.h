// The registry through which fast SSS2 materials of one render share
// pre-pass maps by their prepass_id: a part of the renderer (identifier
// EXT_SSS_PREPASS) holding {prepass id, map owner} entries in a table that
// grows by 5. Every material embeds one; the first material that needs the
// registry attaches its own to the renderer (not owned), and every other
// one of the render uses that one.
//
// Ownership: entries point at owners the materials own. A material whose
// registry is the attached one detaches it before it goes (detach), and an
// owner that goes takes itself out of the entries (forget), so no entry or
// part outlives what it points at. Threads: used during render begin and
// end, which the core calls for one material after another; no lock.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/Table.h"

#include <cstdint>

namespace TUtils {

class SSSLightMap;

class SSSPrepassID : public PluginInterface {
public:
  static constexpr int tableStep = 5;
  struct Entry {
    int32_t prepassId;
    SSSLightMap* map;
  };

  SSSPrepassID() : entries(tableStep) {}
  ~SSSPrepassID() override;
  PluginInterfaceId getId() override { return EXT_SSS_PREPASS; }
  PluginBase* getPlugin() override { return nullptr; }
  const char* getName() override { return nullptr; }

  // The renderer's registry; without one, `own` is attached and answered.
  static SSSPrepassID* ofRenderer(PluginBase* renderer, SSSPrepassID* own);
  // Takes this registry off `renderer` when it is the one attached there,
  // and then empties its entries.
  void detach(PluginBase* renderer);

  // The owner of the first entry of `prepassId` with an owner, or null.
  SSSLightMap* find(int prepassId) const;
  void add(int prepassId, SSSLightMap* map);
  // Clears the entries that point at `map`.
  void forget(const SSSLightMap* map);
  int count() const { return entries.count(); }
  int capacity() const { return entries.getCapacity(); }

private:
  Table<Entry> entries;
};

}  // namespace TUtils
