// Rendered images and their files, chosen by the file's extension: PNG, JPEG,
// TIFF, SGI and TGA (sRGB-encoded) and OpenEXR (linear float), each written
// as its ImageWriteOptions ask.
#pragma once
#include "platform/imagefile/ImageWriteOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TUtils {

// Linear RGBA, row by row from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;
  bool hasAlpha = true;  // false: read from a file without an alpha channel (A is 1)

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0.0f) {}
  float* pixel(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  const float* pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// The extensions writeImage knows (any case), for messages.
inline constexpr const char* writableImageExtensions = ".png, .exr, .jpg, .jpeg, .tif, .tiff, .sgi, .rgb or .tga";
bool isWritableImagePath(const std::string& path);
// Writes by extension; false with a message naming the file. The colour
// formats hold R, G and B; OpenEXR also A.
bool writeImage(const std::string& path, const Image& image, std::string& error, const ImageWriteOptions& options = {});
bool writePNG(const std::string& path, const Image& image, std::string& error, const ImageWriteOptions& options = {});
bool writeJPEG(const std::string& path, const Image& image, int quality, std::string& error);
bool writeTIFF(const std::string& path, const Image& image, int bits, std::string& error);
bool writeSGI(const std::string& path, const Image& image, int bits, std::string& error);
bool writeTGA(const std::string& path, const Image& image, int compression, std::string& error);
// 8-bit RGBA of 0xAARRGGBB pixels, row 0 first, the bytes as they are (no
// colour conversion): a real-time bitmap as it was registered.
bool writeBitmapPNG(const std::string& path, int width, int height, const uint32_t* argb, std::string& error);
// The files are scanline OpenEXR files of the image's size (the display
// window); with a data window in the options only its pixels are stored.
bool writeEXR(const std::string& path, const Image& image, std::string& error, const ImageWriteOptions& options = {});
// The bounding box of the pixels whose alpha is not 0, the data window an
// automatic data window gives. An image whose alpha is 0 everywhere gets
// the smallest window a file can have: its top left pixel alone (OpenEXR has
// no empty data window).
PixelBox alphaDataWindow(const Image& image);
// The most pixels a read allocates unless the caller bounds it otherwise.
inline constexpr int64_t maxReadPixels = int64_t(1) << 26;

// Reads an OpenEXR file's R, G, B and A channels (A is 1 when absent). A
// data window inside the display window is read into place in an image of
// the display window, the pixels outside it 0 (alpha too); any other data
// window is read as the image. The file must be a regular one; its data window is checked against
// `maxPixels` and, for an uncompressed file, against the file's length
// before anything is allocated. False with a message naming the file.
bool readEXR(const std::string& path, Image& image, std::string& error, int64_t maxPixels = maxReadPixels);
// Reads a PNG file of any colour type (grey, grey and alpha, palette with
// or without transparency, RGB, RGBA), 1 to 16 bits, interlaced or not, as
// the stored values scaled to [0, 1] (no colour conversion; A is 1 when the
// file has no alpha). The header's size is checked against `maxPixels`
// and against what the file's length can hold at deflate's best ratio
// before anything is allocated. False with a message naming the file.
bool readPNG(const std::string& path, Image& image, std::string& error, int64_t maxPixels = maxReadPixels);
// readPNG or readEXR, chosen by the file's first bytes (its signature); any
// other file is refused naming it.
bool readImageFile(const std::string& path, Image& image, std::string& error, int64_t maxPixels = maxReadPixels);

// The sRGB encoding of a linear value, clamped to [0, 1].
float linearToSRGB(float v);
// The lower-case extension of a path's file name with its dot ("" for none).
std::string lowerExtension(const std::string& path);

}  // namespace TUtils
