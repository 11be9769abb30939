// Fuzz target of the image readers: any bytes are read or refused with a
// message naming the file, and what is read has the pixels its size says.
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TUtils::Image image;
  std::string error;
  const std::string path = TUtils::writeFuzzInput(data, size, "image.bin");
  // A small bound keeps each run cheap; the bound itself is what is tested.
  const bool ok = TUtils::readImageFile(path, image, error, int64_t(1) << 16);
  if (!ok && error.find(path) == std::string::npos) std::abort();  // a refusal names the file
  if (ok && (image.width <= 0 || image.height <= 0 ||
             image.rgba.size() != size_t(image.width) * size_t(image.height) * 4))
    std::abort();
  return 0;
}
