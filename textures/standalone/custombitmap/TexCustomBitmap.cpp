/*
 * Shades each object with the image its attribute names, keeping a table of loaded bitmaps for the
 * render. A colour look-up reads the name and scans the table without a lock; on a miss it takes
 * the lock, checks again, loads the file and publishes the new entry. Frame calls are passed on to
 * the loaded bitmaps, and the table is emptied at both ends of a render.
 */
#include "textures/standalone/custombitmap/TexCustomBitmap.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/PluginDescList.h"
#include "framework/Shadeable.h"
#include "framework/TeskShadeData.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/PluginManagerAccess.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <cstring>

namespace TUtils {

namespace {

constexpr const char* bmpNameAttribute = "bmpname";
constexpr const char* bitmapType = "BitmapBuffer";
const AColor noBitmap(0, 0, 0, 0);

// The shaded object's name for a message.
std::string objectName(TeskContext& rc) {
  TeskShadeData* sd = rc.rayresult.shadeData;
  Shadeable* s = sd ? sd->getShadeable() : nullptr;
  const char* name = s ? s->getSourcePluginName() : nullptr;
  return name ? name : "(unnamed)";
}

}  // namespace

TexCustomBitmap::~TexCustomBitmap() { releaseBitmaps(); }

void TexCustomBitmap::declareParams(ParamBlock<TexCustomBitmap> p) {
  MappedTexture::addMappedTextureParams(p, hasTile);
  p.String("bitmap_folder", "", "The folder of the files \"bmpname\" names (empty: the scene's folder)")
      .bind(&TexCustomBitmap::bitmapFolder);
}

bool TexCustomBitmap::plainFileName(const char* name) {
  // ".." is refused anywhere in the name, so "a..b.png" fails too; the null and empty tests come
  // first because the searches need a string.
  return name && name[0] && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

// Names are compared by text, not by pointer, so objects holding separate copies of one name share
// an entry. The scan stops at the count loaded first; a slot still being filled lies beyond it.
const TexCustomBitmap::Entry* TexCustomBitmap::find(const char* name) const {
  const int n = published.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++)
    if (entries[i].name == name) return &entries[i];
  return nullptr;
}

BitmapBufferInterface* TexCustomBitmap::bitmapFor(TeskContext& rc) {
  TeskShadeData* sd = rc.rayresult.shadeData;
  auto* dsd = sd ? static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA)) : nullptr;
  const char* name = dsd ? dsd->getUserAttribute(bmpNameAttribute) : nullptr;
  if (!name) return nullptr;
  // A name already recorded, even one that failed, is answered here without the lock.
  const Entry* e = find(name);
  if (!e) {
    CriticalSectionGuardOf<CriticalSection> guard(lock);
    e = resolve(rc, name);
  }
  return e ? e->buffer : nullptr;
}

const TexCustomBitmap::Entry* TexCustomBitmap::resolve(TeskContext& rc, const char* name) {
  // Another thread may have made it while this one waited.
  if (const Entry* e = find(name)) return e;
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  // Relaxed is enough: the count rises only in this method, under the lock this thread holds.
  const int n = published.load(std::memory_order_relaxed);
  // Past the limit nothing is recorded, so such a name comes back here on each look-up; toldFull
  // keeps the message from repeating.
  if (n >= maxBitmaps) {
    if (!toldFull && log)
      log->error("[TexCustomBitmap] %s: object \"%s\": more than %d \"bmpname\" values in one render; \"%s\" and "
                 "later ones stay black\n",
                 getPluginName() ? getPluginName() : "", objectName(rc).c_str(), maxBitmaps, name);
    toldFull = true;
    return nullptr;
  }
  Entry& e = entries[n];
  e = Entry();
  e.name = name;
  if (plainFileName(name))
    load(e, rc);
  else if (log)
    log->error("[TexCustomBitmap] %s: object \"%s\": the \"bmpname\" value \"%s\" is refused: a file name in the "
               "bitmap folder holds no '/', '\\' or \"..\"\n",
               getPluginName() ? getPluginName() : "", objectName(rc).c_str(), name);
  // Refused and failed names are published too, with a null buffer, so later look-ups neither
  // retry nor repeat the message.
  published.store(n + 1, std::memory_order_release);
  return &e;
}

void TexCustomBitmap::load(Entry& e, TeskContext&) {
  CharString path;
  // Folder "maps" and name "a.png" give "maps/a.png"; with no folder the path is the bare "a.png".
  if (!bitmapFolder.isEmpty()) {
    path = bitmapFolder;
    path.append("/");
  }
  path.append(e.name.c_str());
  // One fileParam serves every bitmap: load runs under the lock, and toParameter makes a new
  // parameter each time.
  if (auto* set = static_cast<TeskSettableParamInterface*>(fileParam.getInterface(EXT_SETTABLE_PARAM)))
    set->setString(path.ptr(), 0, 0);
  auto* access = renderer ? static_cast<PluginManagerAccess*>(renderer->getInterface(EXT_PLUGIN_MANAGER_ACCESS)) : nullptr;
  PluginDesc* desc = access ? access->findPluginDescByName(bitmapType) : nullptr;
  if (!desc) return;
  // Stored in the entry at once, so releaseBitmaps deletes the plug-in even when the next check
  // returns early.
  e.plugin = desc->newPlugin(nullptr);
  auto* tesk = e.plugin ? static_cast<TeskPluginInterface*>(e.plugin->getInterface(EXT_TESK_PLUGIN)) : nullptr;
  if (!tesk) return;
  // The path goes in before renderBegin, so the bitmap has it when it begins. Made during shading,
  // the bitmap has missed this texture's own begin calls and gets both here.
  tesk->setParameter(fileParam.toParameter());
  tesk->renderBegin(renderer);
  tesk->frameBegin(renderer);
  e.buffer = static_cast<BitmapBufferInterface*>(e.plugin->getInterface(EXT_BITMAP_BUFFER));
}

// Each plug-in gets its renderEnd before its own description deletes it. No look-up may run
// meanwhile: entries are cleared without the lock and before the count drops to 0.
void TexCustomBitmap::releaseBitmaps() {
  const int n = published.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++) {
    Entry& e = entries[i];
    if (e.plugin) {
      if (auto* tesk = static_cast<TeskPluginInterface*>(e.plugin->getInterface(EXT_TESK_PLUGIN)))
        tesk->renderEnd(renderer);
      e.plugin->getPluginDesc()->deletePlugin(e.plugin);
    }
    e = Entry();
  }
  published.store(0, std::memory_order_release);
  toldFull = false;
}

void TexCustomBitmap::renderBegin(TeskRenderer* r) {
  MappedTexture::renderBegin(r);
  // After a regular renderEnd the count is already 0 and this does nothing; otherwise it drops
  // what an earlier render left.
  releaseBitmaps();
}

// Reaches the bitmaps already in the table; one made later in the frame gets its frameBegin in
// load.
void TexCustomBitmap::frameBegin(TeskRenderer* r) {
  MappedTexture::frameBegin(r);
  const int n = published.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++)
    if (auto* tesk = entries[i].plugin ? static_cast<TeskPluginInterface*>(entries[i].plugin->getInterface(EXT_TESK_PLUGIN)) : nullptr)
      tesk->frameBegin(r);
}

void TexCustomBitmap::frameEnd(TeskRenderer* r) {
  MappedTexture::frameEnd(r);
  const int n = published.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++)
    if (auto* tesk = entries[i].plugin ? static_cast<TeskPluginInterface*>(entries[i].plugin->getInterface(EXT_TESK_PLUGIN)) : nullptr)
      tesk->frameEnd(r);
}

void TexCustomBitmap::renderEnd(TeskRenderer* r) {
  // The bitmaps end with the renderer of this render, before the base lets it go.
  releaseBitmaps();
  MappedTexture::renderEnd(r);
}

AColor TexCustomBitmap::colorAt(TeskContext& rc, const Vector& uvw) {
  BitmapBufferInterface* b = bitmapFor(rc);
  return b ? b->getColor(uvw.x, uvw.y, tile) : noBitmap;
}

AColor TexCustomBitmap::colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& fp) {
  BitmapBufferInterface* b = bitmapFor(rc);
  return b ? b->getFilteredColor(uvw.x, uvw.y, fp.x, fp.y, tile) : noBitmap;
}

void TexCustomBitmap::colorBoundsAt(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 0);
  hi = AColor(1, 1, 1, 1);
}

Vector TexCustomBitmap::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& fp) {
  return getBumpByDifferences2D(rc, uvw, fp);
}

namespace {
PluginClassDesc<TexCustomBitmap> customDesc(2010091501, "TexCustomBitmap", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexCustomBitmap", "Custom bitmap Texture plugin for Tesk", &customDesc);
}  // namespace

}  // namespace TUtils

// Hands out a static object, so the caller must not delete it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
