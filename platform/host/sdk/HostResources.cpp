/*
 * Serves bitmaps and strings from tables that modules fill beforehand, and keeps simple image
 * lists. Resources must be registered before they are loaded; a load looks them up by module and
 * number and hands out a copy. Counters in the same static object track successful bitmap loads,
 * living image lists and control initialisations, which a caller can read through
 * hostResourceCounts.
 */
#include "platform/host/sdk/HostResources.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct HostBitmap {
  int width, height;
  std::vector<uint32_t> pixels;
};

// images and masks run in parallel: entry i of each has cx * cy pixels and belongs to the same
// picture.
struct HostImageList {
  int cx, cy;
  std::vector<std::vector<uint32_t>> images, masks;
};

namespace {

using Key = std::pair<HINSTANCE, int>;

struct Resources {
  std::map<Key, HostBitmap> bitmaps;
  std::map<Key, std::string> strings;
  HostResourceCounts counts{};
};

Resources& resources() {
  static Resources r;
  return r;
}

}  // namespace

void hostRegisterBitmapResource(HINSTANCE module, int id, int width, int height, const uint32_t* pixels) {
  // Unusable input is dropped without a report, so a later load simply finds nothing. `pixels`
  // must hold width * height values, which are copied.
  if (width <= 0 || height <= 0 || !pixels) return;
  resources().bitmaps[{module, id}] = {width, height, std::vector<uint32_t>(pixels, pixels + size_t(width) * height)};
}

void hostRegisterStringResource(HINSTANCE module, int id, const char* text) {
  resources().strings[{module, id}] = text ? text : "";
}

HBITMAP LoadBitmapA(HINSTANCE module, const char* name) {
  // The pointer value itself is the resource number, as with MAKEINTRESOURCE; it is never read as
  // text.
  const auto id = int(reinterpret_cast<uintptr_t>(name));
  auto it = resources().bitmaps.find({module, id});
  if (it == resources().bitmaps.end()) return nullptr;
  resources().counts.bitmapLoads++;
  // The caller owns this copy and frees it with DeleteObject; the registered bitmap stays for
  // further loads.
  return new HostBitmap(it->second);
}

BOOL DeleteObject(HBITMAP bitmap) {
  delete bitmap;
  return TRUE;
}

int LoadStringA(HINSTANCE module, UINT id, char* buffer, int n) {
  if (!buffer || n <= 0) return 0;
  // Emptied first, so a missing string leaves a valid empty text as well as the result 0.
  buffer[0] = 0;
  auto it = resources().strings.find({module, int(id)});
  if (it == resources().strings.end()) return 0;
  // One byte is kept for the terminator: "Hello" with n 4 is stored as "Hel" and returns 3.
  const size_t len = std::min(it->second.size(), size_t(n - 1));
  std::memcpy(buffer, it->second.data(), len);
  buffer[len] = 0;
  return int(len);
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  resources().counts.imageListsAlive++;
  return new HostImageList{cx, cy, {}, {}};
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  // The bitmap must be exactly as high as the list's images, and the mask must match its size,
  // because both are cut at the same offsets.
  if (!list || !image || !mask || image->height != list->cy || mask->width != image->width ||
      mask->height != image->height)
    return -1;
  const int first = int(list->images.size());
  // Cuts the strip into images cx wide and ignores a narrower rest: a width of 40 with cx 16 gives
  // two images, from x 0 and 16.
  for (int x0 = 0; x0 + list->cx <= image->width; x0 += list->cx) {
    std::vector<uint32_t> img, msk;
    for (int y = 0; y < list->cy; y++)
      for (int x = x0; x < x0 + list->cx; x++) {
        img.push_back(image->pixels[size_t(y) * image->width + x]);
        msk.push_back(mask->pixels[size_t(y) * mask->width + x]);
      }
    list->images.push_back(std::move(img));
    list->masks.push_back(std::move(msk));
  }
  // Returns the index of the first new image, or -1 when the strip was narrower than one image.
  return int(list->images.size()) > first ? first : -1;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list ? int(list->images.size()) : 0; }

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!list) return FALSE;
  // Balances the increment in ImageList_Create, so a count above zero means lists that were not
  // destroyed.
  resources().counts.imageListsAlive--;
  delete list;
  return TRUE;
}

void InitCustomControls(HINSTANCE) { resources().counts.customControlInits++; }
void InitCommonControls() { resources().counts.commonControlInits++; }
HostResourceCounts hostResourceCounts() { return resources().counts; }
