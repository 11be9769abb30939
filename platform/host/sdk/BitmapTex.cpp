/*
 * Loads an OpenEXR file on first use and shades by nearest-pixel lookup with wrapped coordinates.
 * RenderBegin and EvalColor both go through GetBitmap, which tries a name once and keeps the
 * result, failure included, until SetMapName resets it under the same lock.
 */
#include "platform/host/sdk/BitmapTex.h"

#include "platform/host/sdk/ShadeContext.h"
#include "platform/imagefile/ImageFile.h"

#include <cctype>
#include <cmath>
#include <iostream>

namespace {

bool endsWithExr(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".exr";
}

// The pixel index of wrapped coordinate t over n pixels.
int wrapped(float t, int n) {
  // With n = 4, t = -0.25 gives f = 0.75 and index 3. A tiny negative t can round f up to 1, hence
  // the clamp to n - 1.
  const float f = t - std::floor(t);
  const int i = int(f * float(n));
  return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

}  // namespace

BitmapTex::BitmapTex() = default;
BitmapTex::~BitmapTex() = default;

BaseInterface* BitmapTex::GetInterface(Interface_ID id) {
  return id == BITMAPTEX_INTERFACE ? static_cast<IBitmapTex*>(this) : Texmap::GetInterface(id);
}

void BitmapTex::SetMapName(const MCHAR* name) {
  std::lock_guard<std::mutex> hold(loadLock);
  mapName = name ? name : "";
  // Frees the old bitmap, so pointers GetBitmap returned earlier dangle from here on.
  bitmap.reset();
  tried = false;
}

Bitmap* BitmapTex::GetBitmap(TimeValue) {
  std::lock_guard<std::mutex> hold(loadLock);
  if (tried) return bitmap.get();
  tried = true;
  if (mapName.empty()) return nullptr;
  std::string why;
  TUtils::Image image;
  if (!endsWithExr(mapName)) {
    why = mapName + ": not an OpenEXR file (the stand-in's bitmaps are OpenEXR files only)";
  } else if (TUtils::readEXR(mapName, image, why)) {
    // BitmapStorage reports its sides as USHORT, which would cut off a larger size.
    if (image.width > 65535 || image.height > 65535) why = mapName + ": larger than 65535 pixels";
    else bitmap = std::make_unique<Bitmap>(new BitmapStorage(image.width, image.height, std::move(image.rgba)));
  }
  if (!bitmap) std::cerr << "Bitmap: " << why << "\n";
  return bitmap.get();
}

int BitmapTex::RenderBegin(TimeValue t, ULONG) {
  GetBitmap(t);
  return 1;
}

AColor BitmapTex::EvalColor(ShadeContext& sc) {
  Bitmap* b = GetBitmap(sc.CurTime());
  BitmapStorage* s = b ? b->Storage() : nullptr;
  if (!s || s->Width() == 0 || s->Height() == 0) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
  const Point3 uvw = sc.UVW(1);
  // Row 0 is the top, so v is flipped: v = 0 reads the last row.
  return s->Pixel(wrapped(uvw.x, s->Width()), s->Height() - 1 - wrapped(uvw.y, s->Height()));
}

BitmapTex* NewDefaultBitmapTex() { return new BitmapTex; }
