// Rendered images and their files: PNG (8-bit, sRGB-encoded) and OpenEXR
// (linear 32-bit float), chosen by the file's extension.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace TUtils {

// Linear RGBA, row by row from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0.0f) {}
  float* pixel(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  const float* pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Writes by extension (".png" or ".exr", any case); false with a message naming the file.
bool writeImage(const std::string& path, const Image& image, std::string& error);
bool writePNG(const std::string& path, const Image& image, std::string& error);
// 8-bit RGBA of 0xAARRGGBB pixels, row 0 first, the bytes as they are (no
// colour conversion): a real-time bitmap as it was registered.
bool writeBitmapPNG(const std::string& path, int width, int height, const uint32_t* argb, std::string& error);
bool writeEXR(const std::string& path, const Image& image, std::string& error);
// Reads an OpenEXR file's R, G, B and A channels (A is 1 when absent).
bool readEXR(const std::string& path, Image& image, std::string& error);

// The sRGB encoding of a linear value, clamped to [0, 1].
float linearToSRGB(float v);

}  // namespace TUtils
