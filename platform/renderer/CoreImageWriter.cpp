/*
 * Hands out one interface per image format, plus one for render elements, and records what is set
 * through them. Each interface is a member object holding a reference back to the writer, so its
 * setters store straight into the writer's shared options or element naming. Choices from a fixed
 * list pass through checked, which replaces an unlisted value by a default, while ranges are
 * clamped to their nearest limit. Either way the stored value is one the writer accepts, and a
 * warning is given only when there is a progress callback.
 */
#include "platform/renderer/CoreImageWriter.h"

#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <string>

namespace TUtils {

namespace {

// Frame numbers are written with at most this many digits of padding.
constexpr int maxFramePadding = 9;
constexpr int maxZlibLevel = 9;

}  // namespace

CoreImageWriter::CoreImageWriter(ProgressCallback* progress) : progress(progress) {}

// The pointers lead to members of this writer, so they are valid only as long as it lives. Ids not
// listed here are left to the base class.
PluginInterface* CoreImageWriter::getInterface(PluginInterfaceId id) {
  switch (id) {
    case EXT_IMAGE_WRITER_RENDER_ELEMENTS: return &elements;
    case EXT_IMAGE_WRITER_EXR: return &exr;
    case EXT_IMAGE_WRITER_PNG: return &png;
    case EXT_IMAGE_WRITER_JPEG: return &jpeg;
    case EXT_IMAGE_WRITER_TIFF: return &tiff;
    case EXT_IMAGE_WRITER_SGI: return &sgi;
    case EXT_IMAGE_WRITER_TGA: return &tga;
    default: return PluginBase::getInterface(id);
  }
}

// A listed value comes back silently. Otherwise the fallback is returned even without a progress
// callback: 24 EXR bits against {16, 32} gives 32, and the warning names the list as "16, 32".
int CoreImageWriter::checked(const char* what, int value, std::initializer_list<int> allowed, int fallback) {
  if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) return value;
  if (progress) {
    std::string list;
    for (int a : allowed) list += (list.empty() ? "" : ", ") + std::to_string(a);
    progress->warning("image writer: %s %d is none of %s; the files are written with %d\n", what, value, list.c_str(),
                      fallback);
  }
  return fallback;
}

void CoreImageWriter::Elements::setSeparator(char separator) {
  // A path separator would move the element files into another folder.
  if (separator == '/' || separator == '\0') {
    if (owner.progress)
      owner.progress->warning("image writer: the render-element separator cannot be '/' or empty; the files use '.'\n");
    separator = '.';
  }
  owner.elementNaming.separator = separator;
}

void CoreImageWriter::Elements::setFramePadding(int padding) {
  // A padding of 0 becomes 1 and 12 becomes 9; the warning depends on the value having changed.
  const int used = std::clamp(padding, 1, maxFramePadding);
  if (used != padding && owner.progress)
    owner.progress->warning("image writer: the frame padding %d is not from 1 to %d; the files use %d\n", padding,
                            maxFramePadding, used);
  owner.elementNaming.framePadding = used;
}

void CoreImageWriter::EXR::setCompression(int compression) {
  owner.written.exrCompression = owner.checked("the EXR compression", compression, {0, 1, 2, 3, 4, 5, 6}, 0);
}

void CoreImageWriter::EXR::setBitsPerChannel(int bits) {
  owner.written.exrBits = owner.checked("the EXR bits per channel", bits, {16, 32}, 32);
}

// "name=value" pairs separated by ';', each a string attribute of the header.
void CoreImageWriter::EXR::setExtraAttributes(const CharString* attributes) {
  // Each call replaces the earlier attributes, so null or empty text leaves none.
  owner.written.exrAttributes.clear();
  const char* text = attributes ? attributes->ptr() : nullptr;
  if (!text) return;
  const std::string all = text;
  // With no ';' left, end is the text's size and start moves one past it, which ends the loop.
  // "a=1;b=2" has size 7: the pieces start at 0 and 4, then start is 8.
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    const std::string pair = all.substr(start, end - start);
    start = end + 1;
    // Blank pieces, such as the one after a trailing ';', are skipped without a warning.
    if (pair.find_first_not_of(" \t") == std::string::npos) continue;
    // Only the first '=' splits, so "a=b=c" gives the name "a" and the value "b=c". An empty value
    // is kept, an empty name is not.
    const size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) {
      if (owner.progress)
        owner.progress->warning("image writer: the EXR extra attribute \"%s\" is no name=value pair; it is left out\n",
                                pair.c_str());
      continue;
    }
    owner.written.exrAttributes.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
  }
}

void CoreImageWriter::EXR::setCameraHeader(const EXRCameraHeader* header) {
  EXRCameraAttributes& c = owner.written.exrCamera;
  // A null or invalid header only clears the flag. The other fields keep their former contents, so
  // valid must be checked before they are read.
  c.valid = header && header->valid;
  if (!c.valid) return;
  std::copy(header->matrix, header->matrix + 16, c.matrix);
  c.projection = header->projection;
  c.filmWidth = header->filmWidth;
  c.fov = header->fov;
  c.focalDistance = header->focalDistance;
  c.aperture = header->aperture;
  c.pixelAspect = header->pixelAspect;
  c.clipNear = header->clipNear;
  c.clipFar = header->clipFar;
  c.focalLength = header->focalLength;
  c.fNumber = header->fNumber;
}

void CoreImageWriter::PNG::setCompression(int compression) {
  // Out-of-range levels go to the nearer end: -1 becomes 0 and 12 becomes 9.
  const int used = std::clamp(compression, 0, maxZlibLevel);
  if (used != compression && owner.progress)
    owner.progress->warning("image writer: the PNG compression %d is not from 0 to %d; the files are written with %d\n",
                            compression, maxZlibLevel, used);
  owner.written.pngCompression = used;
}

void CoreImageWriter::PNG::setBitsPerChannel(int bits) {
  owner.written.pngBits = owner.checked("the PNG bits per channel", bits, {8, 16}, 8);
}

void CoreImageWriter::JPEG::setQuality(int quality) {
  const int used = std::clamp(quality, 1, 100);
  if (used != quality && owner.progress)
    owner.progress->warning("image writer: the JPEG quality %d is not from 1 to 100; the files are written with %d\n",
                            quality, used);
  owner.written.jpegQuality = used;
}

void CoreImageWriter::TIFF::setBitsPerChannel(int bits) {
  // 32 bits are accepted here, unlike for PNG and SGI, where 32 falls back to 8.
  owner.written.tiffBits = owner.checked("the TIFF bits per channel", bits, {8, 16, 32}, 8);
}

void CoreImageWriter::SGI::setBitsPerChannel(int bits) {
  owner.written.sgiBits = owner.checked("the SGI bits per channel", bits, {8, 16}, 8);
}

void CoreImageWriter::TGA::setCompression(int compression) {
  owner.written.tgaCompression =
      owner.checked("the TGA compression", compression, {tgaUncompressed, tgaRunLength}, tgaUncompressed);
}

}  // namespace TUtils
