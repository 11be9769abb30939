/*
 * Answers a repeated colour lookup from the calling thread's table and runs evalColor only on a
 * miss, storing its result for the next ask.
 */
#include "textures/mayastyle/TeskCachedTexture.h"

namespace TUtils {

AColor TeskCachedTexture::getTexColor(TeskContext& rc) {
  CacheTable<TexCacheEntry>* table = cache.tableFor(rc);
  if (const TexCacheEntry* e = PerThreadCache<TexCacheEntry>::lookupIn(table, rc))
    return AColor(e->r, e->g, e->b, e->a);
  const AColor c = evalColor(rc);
  PerThreadCache<TexCacheEntry>::storeIn(table, rc, TexCacheEntry{0, c.color.r, c.color.g, c.color.b, c.alpha});
  return c;
}

void TeskCachedTexture::renderBegin(TeskRenderer* renderer) {
  TeskTexture::renderBegin(renderer);
  cache.init(renderer);
}

void TeskCachedTexture::renderEnd(TeskRenderer* renderer) {
  cache.freeMem();
  TeskTexture::renderEnd(renderer);
}

void TeskCachedTexture::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  // A frame begun without renderBegin still gets tables; clearing the stamps then keeps a colour
  // from the last frame from answering in this one.
  if (!cache.hasTables()) cache.init(renderer);
  cache.clearStamps();
}

}  // namespace TUtils
