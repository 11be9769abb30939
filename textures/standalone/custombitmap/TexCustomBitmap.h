// TexCustomBitmap: a mapped texture whose bitmap is chosen per object: the
// user attribute "bmpname" of the shaded object names an image file in the
// folder `bitmap_folder` (empty: found as the scene's assets are, beside
// the scene file first). On the first look-up of a name in a render the
// texture creates a core "BitmapBuffer" plug-in for that file (through the
// renderer's EXT_PLUGIN_MANAGER_ACCESS), hands it the path as its `file`
// (a DefStringParam), begins it, and keeps it for the render; every object
// then shows its own image, whatever the thread count or shading order.
//
// A name holding '/', '\' or ".." would reach outside the folder: it is
// refused with one message naming the object and the name. An object
// without the attribute, a refused name, a missing plug-in type or a
// bitmap that cannot be read leave that object transparent black for the
// render (the bitmap reports its own file's trouble); the next render
// tries again. At most maxBitmaps names are resolved per render (a
// message names the first one past it).
//
// Owns the bitmap plug-ins it created (deleted at render end). Threads:
// names are resolved under the lock; a resolved entry is published by an
// atomic count (release), which readers load (acquire) before scanning
// the entries without locking.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/CriticalSection.h"
#include "textures/framework/MappedTexture.h"
#include "textures/standalone/custombitmap/DefStringParam.h"

#include <atomic>
#include <string>

namespace TUtils {

class BitmapBufferInterface;

class TexCustomBitmap : public MappedTexture {
public:
  static constexpr int maxBitmaps = 64;

  explicit TexCustomBitmap(TeskPluginDesc* desc) : MappedTexture(desc, hasTile) {}
  ~TexCustomBitmap() override;
  static void declareParams(ParamBlock<TexCustomBitmap> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;

  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  // True when `name` can name a file in the folder: not empty, and no '/',
  // '\' or "..".
  static bool plainFileName(const char* name);

  CharString bitmapFolder;

private:
  struct Entry {
    std::string name;                       // the attribute's value
    Plugin* plugin = nullptr;               // the created "BitmapBuffer", may be null
    BitmapBufferInterface* buffer = nullptr;
  };

  // The bitmap of the shaded object (null: none), resolving its name on
  // first sight.
  BitmapBufferInterface* bitmapFor(TeskContext& rc);
  const Entry* find(const char* name) const;
  // Under the lock: the entry of `name`, made when new.
  const Entry* resolve(TeskContext& rc, const char* name);
  void load(Entry& e, TeskContext& rc);
  void releaseBitmaps();

  CriticalSection lock;
  DefStringParam fileParam{"file", nullptr, false};
  Entry entries[maxBitmaps];
  std::atomic<int> published{0};  // entries[0, published) are complete
  bool toldFull = false;          // under the lock
};

}  // namespace TUtils
