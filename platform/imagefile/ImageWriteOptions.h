// What an image file is written with, per format. The defaults are the
// writers' own, used where no settings asked for anything else.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace TUtils {

// The camera as an EXR header carries it (written as attributes when valid).
struct EXRCameraAttributes {
  bool valid = false;
  float matrix[16] = {};  // camera to world, row by row
  int projection = 0;
  float filmWidth = 0, fov = 0, focalDistance = 0, aperture = 0, pixelAspect = 0;
  float clipNear = 0, clipFar = 0, focalLength = 0, fNumber = 0;
};

// The OpenEXR compressions by the number the EXR settings give them.
enum class EXRCompressionKind { standard = 0, none = 1, rle = 2, zips = 3, zip = 4, piz = 5, pxr24 = 6 };

// The TGA image types written: uncompressed and run-length encoded true colour.
constexpr int tgaUncompressed = 2;
constexpr int tgaRunLength = 10;

// A rectangle of pixels: its first and last column and row, both included.
// Empty (the default) when a last one comes before its first.
struct PixelBox {
  int minX = 0, minY = 0, maxX = -1, maxY = -1;
  bool empty() const { return maxX < minX || maxY < minY; }
  bool operator==(const PixelBox&) const = default;
};

struct ImageWriteOptions {
  int pngCompression = -1;  // zlib level 0-9; -1 libpng's own
  int pngBits = 8;          // 8 or 16
  int jpegQuality = 85;     // 1-100
  int tiffBits = 8;         // 8 or 16 (sRGB-encoded), 32 (linear float)
  int sgiBits = 8;          // 8 or 16
  int tgaCompression = tgaUncompressed;
  int exrCompression = int(EXRCompressionKind::standard);
  int exrBits = 32;  // 16 (half) or 32 (float)
  std::vector<std::pair<std::string, std::string>> exrAttributes;  // extra string attributes, name and value
  EXRCameraAttributes exrCamera;
  // The OpenEXR data window within the image (its display window); empty:
  // the whole image. The render fills it from the image's alpha when the
  // EXR settings ask for an automatic data window (alphaDataWindow).
  PixelBox exrDataWindow;
};

// How the files of render elements and frames are named beside the image
// (image.png, its element "normals": image.normals.exr, or with separate
// folders normals/image.normals.exr; frame 3 of a run: image0003.png).
struct ElementFileNaming {
  char separator = '.';
  int framePadding = 4;
  bool separateFolders = false;
};

}  // namespace TUtils
