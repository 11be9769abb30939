// The data blocks that go with a real-time description: bitmaps (32-bit
// 0xAARRGGBB pixels, row 0 first, or an image file the real-time renderer
// reads itself), one store of floats in which named
// arrays lie at offsets that generated code receives as plain integers, and
// the engine's include files the code needs. Everything handed in is copied.
//
// Owned by whoever builds the real-time scene; one thread at a time.
#pragma once
#include "framework/base/TeskCoreApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TUtils {

class TESK_CORE_API OCLData {
public:
  struct Bitmap {
    std::vector<uint32_t> pixels;  // width x height, row by row
    int width = 0, height = 0;
    float gamma = 1;
    std::string name;
    int flags = 0;
    std::string file;  // a bitmap registered by file: its path (no pixels here)
  };
  struct FloatArray {
    std::string name;
    int offset = 0;  // into getFloats()
    int count = 0;
  };

  // Copies the pixels and answers the bitmap's index, or -1 (nothing added)
  // for null pixels or a size that is not positive or too large.
  int addBitmapFile(const int* pixels, int width, int height, float gamma, const char* name, int flags);
  // A bitmap the real-time renderer reads from the file `path` with `gamma`
  // and `flags` (the bitmap textures' colour-space flags); the same three
  // again answer the index first given them. -1 (nothing added) for a null
  // or empty path.
  int addBitmapFile(const char* path, float gamma, int flags);
  // The name generated code reads bitmap `index` by ("texBitmap<index>"),
  // empty for an index that names no bitmap.
  std::string getBitmapIdentifier(int index) const;
  // Appends one float to the store; answers its offset.
  int addFloat(float value);
  // Appends `count` floats as the array `name`; answers its offset (-1,
  // nothing added, for a null name, null values or a negative count).
  int addFloatArray(const char* name, const float* values, int count);
  // The offset of the array last added as `name`, or -1.
  int getFloatArrayOffset(const char* name) const;
  // Names an include file the code needs; each name is kept once.
  void addIncludeFile(const char* name);

  // Largest bitmap accepted, in pixels.
  static constexpr int64_t maxBitmapPixels = int64_t(1) << 26;

  const std::vector<Bitmap>& getBitmaps() const { return bitmaps; }
  const std::vector<float>& getFloats() const { return floats; }
  const std::vector<FloatArray>& getFloatArrays() const { return arrays; }
  const std::vector<std::string>& getIncludeFiles() const { return includes; }

private:
  std::vector<Bitmap> bitmaps;
  std::vector<float> floats;
  std::vector<FloatArray> arrays;
  std::vector<std::string> includes;
};

}  // namespace TUtils
