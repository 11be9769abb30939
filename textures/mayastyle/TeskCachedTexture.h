// TeskCachedTexture: a colour texture that remembers, per render thread and
// ray depth, the last colour it computed for a shading point and answers it
// again when the same point (the context's shade stamp) asks at that depth.
// Derived classes supply the uncached evaluation, evalColor, and the bounds.
// A context that carries rayFlagNoResultCache, or a negative ray depth,
// neither reads nor writes the cache.
//
// Ownership and threads: each object owns its tables, one per render thread,
// made at renderBegin (or the first frameBegin), emptied at every frameBegin
// and freed at renderEnd; those run while no shading does. getTexColor runs
// on every render thread at once, each touching only its own table.
#pragma once
#include "textures/framework/PerThreadCache.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TeskCachedTexture : public TeskTexture {
public:
  explicit TeskCachedTexture(TeskPluginDesc* desc) : TeskTexture(desc) {}

  // The uncached colour at the context.
  virtual AColor evalColor(TeskContext& rc) = 0;

  AColor getTexColor(TeskContext& rc) override;

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;

  const PerThreadCache<TexCacheEntry>& getCache() const { return cache; }

private:
  PerThreadCache<TexCacheEntry> cache;
};

}  // namespace TUtils
