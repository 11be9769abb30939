/*
 * Collects bitmaps, floats and include names into growing lists and hands out positions in them as
 * plain integers. Entries are only ever appended, so an index or offset once given stays valid.
 */
#include "platform/core/OCLData.h"

namespace TUtils {

int OCLData::addBitmapFile(const int* pixels, int width, int height, float gamma, const char* name, int flags) {
  // Widened to 64 bits before multiplying, as 65536 x 65536 would overflow an int. The limit is
  // inclusive: 8192 x 8192 is exactly 2^26 and is accepted.
  if (!pixels || width <= 0 || height <= 0 || int64_t(width) * height > maxBitmapPixels) return -1;
  Bitmap b;
  const size_t n = size_t(width) * size_t(height);
  b.pixels.resize(n);
  for (size_t i = 0; i < n; i++) b.pixels[i] = uint32_t(pixels[i]);
  b.width = width;
  b.height = height;
  b.gamma = gamma;
  b.name = name ? name : "";
  b.flags = flags;
  bitmaps.push_back(std::move(b));
  return int(bitmaps.size()) - 1;
}

int OCLData::addBitmapFile(const char* path, float gamma, int flags) {
  if (!path || !path[0]) return -1;
  // Bitmaps added from pixels have an empty file and so never match a path here.
  for (size_t i = 0; i < bitmaps.size(); i++)
    if (bitmaps[i].file == path && bitmaps[i].gamma == gamma && bitmaps[i].flags == flags) return int(i);
  Bitmap b;
  b.gamma = gamma;
  b.name = path;
  b.file = path;
  b.flags = flags;
  bitmaps.push_back(std::move(b));
  return int(bitmaps.size()) - 1;
}

std::string OCLData::getBitmapIdentifier(int index) const {
  if (index < 0 || size_t(index) >= bitmaps.size()) return std::string();
  return "texBitmap" + std::to_string(index);
}

int OCLData::addFloat(float value) {
  floats.push_back(value);
  return int(floats.size()) - 1;
}

int OCLData::addFloatArray(const char* name, const float* values, int count) {
  if (!name || count < 0 || (!values && count > 0)) return -1;
  const int offset = int(floats.size());
  floats.insert(floats.end(), values, values + count);
  arrays.push_back(FloatArray{name, offset, count});
  return offset;
}

int OCLData::getFloatArrayOffset(const char* name) const {
  if (!name) return -1;
  // Searched from the end, so a name added twice gives its latest array; the older floats stay in
  // the store.
  for (size_t i = arrays.size(); i-- > 0;)
    if (arrays[i].name == name) return arrays[i].offset;
  return -1;
}

void OCLData::addIncludeFile(const char* name) {
  if (!name) return;
  for (const std::string& s : includes)
    if (s == name) return;
  includes.push_back(name);
}

}  // namespace TUtils
