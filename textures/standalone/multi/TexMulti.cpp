/*
 * Sets up and answers queries for textures that hand each shading point on to one of several
 * sub-textures. Every frame start empties the cache and then rebuilds the sorted entries from the
 * parameter lists. A value query first looks in its own thread's table; only on a miss does it
 * select by surface id, evaluate and store. Bounds queries skip the cache and merge the default
 * with all entries, since any of them may be picked.
 */
#include "textures/standalone/multi/TexMulti.h"

#include "framework/PluginDescList.h"
#include "textures/framework/ColorBounds.h"

namespace TUtils {

namespace {

const char* const modeText = "The mode for the texture (0 - use face material ID, 1 - use object ID)";

// The cache tables made once, their entries emptied at every frame.
template <class Cache>
void freshCache(Cache& cache, TeskRenderer* renderer) {
  // Also serves a frame that starts with no tables. Without the clearing, values from the last
  // frame could be returned after the scene has changed.
  if (!cache.hasTables())
    cache.init(renderer);
  else
    cache.clearStamps();
}

}  // namespace

void TexMulti::declareParams(ParamBlock<TexMulti> p) {
  // Neither list is bound to a member: buildEntries fetches both by these names, so a rename must
  // be made there as well.
  p.Plugin("textures_list", EXT_TEXTURE, "A list of the sub-textures.").list();
  p.Int("ids_list", 0, "A list of material/object IDs").list();
  p.Int("mode", multiByFaceMaterial, modeText).bind(&TexMulti::mode);
  p.Texture("default_texture", AColor(0.5f, 0.5f, 0.5f, 1), "The default texture color")
      .bind(&TexMulti::defaultTexture);
}

void TexMulti::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  freshCache(cache, renderer);
  buildEntries(*this, renderer, EXT_TEXTURE);
}

AColor TexMulti::getTexColor(TeskContext& rc) {
  CacheTable<TexCacheEntry>* table = cache.tableFor(rc);
  // The table is fetched once and serves both this look-up and the store after a miss.
  if (const TexCacheEntry* e = cache.lookupIn(table, rc)) return AColor(e->r, e->g, e->b, e->a);
  const AColor c = evalSub(select(rc), rc);
  cache.storeIn(table, rc, TexCacheEntry{0, c.color.r, c.color.g, c.color.b, c.alpha});
  return c;
}

void TexMulti::getTexColorBounds(AColor& lo, AColor& hi) {
  // The default goes first because it gives lo and hi their starting values; the loop can only
  // widen them.
  boundsSub(defaultTexture, lo, hi);
  for (const Entry& e : entries) {
    AColor l, h;
    boundsSub(e.sub, l, h);
    widenColorBounds(lo, hi, l, h);
  }
}

void TexMultiFloat::declareParams(ParamBlock<TexMultiFloat> p) {
  p.Plugin("textures_list", EXT_TEXTURE_FLOAT, "A list of the sub-float-textures.").list();
  p.Int("ids_list", 0, "A list of material/object IDs").list();
  p.Int("mode", multiByFaceMaterial, modeText).bind(&TexMultiFloat::mode);
  p.TextureFloat("default_texture", 0.0f, "The default float texture color").bind(&TexMultiFloat::defaultTexture);
}

void TexMultiFloat::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  freshCache(cache, renderer);
  buildEntries(*this, renderer, EXT_TEXTURE_FLOAT);
}

float TexMultiFloat::getTexFloat(TeskContext& rc) {
  CacheTable<TexFloatCacheEntry>* table = cache.tableFor(rc);
  if (const TexFloatCacheEntry* e = cache.lookupIn(table, rc)) return e->value;
  const float v = evalSub(select(rc), rc);
  cache.storeIn(table, rc, TexFloatCacheEntry{0, v});
  return v;
}

void TexMultiFloat::getTexFloatBounds(float& lo, float& hi) {
  boundsSub(defaultTexture, lo, hi);
  for (const Entry& e : entries) {
    float l, h;
    boundsSub(e.sub, l, h);
    // Entries of 0.2 and 0.8 around a default of 0.5 give 0.2 to 0.8.
    lo = std::min(lo, l);
    hi = std::max(hi, h);
  }
}

void TexFloat::declareParams(ParamBlock<TexFloat> p) {
  p.TextureFloat("input", 0.0f, "input").bind(&TexFloat::input);
}

namespace {
// The library's test expects enumeration in the reverse of this order, TexFloat first.
PluginClassDesc<TexMulti> texMultiDesc(2010110201, "TexMulti", {EXT_TEXTURE, EXT_TESK_PLUGIN}, true);
PluginClassDesc<TexMultiFloat> texMultiFloatDesc(2011010501, "TexMultiFloat", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN},
                                                 true);
PluginClassDesc<TexFloat> texFloatDesc(2011010601, "TexFloat", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("MultiTextures", "Multi/sub texture for Tesk");
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
