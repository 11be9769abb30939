// The JPEG (through libjpeg), TIFF, SGI and TGA writers: R, G and B,
// sRGB-encoded (a 32-bit TIFF holds linear floats). The three simple
// formats are laid out here directly, uncompressed but for TGA's run-length
// encoding.
#include "platform/imagefile/ImageFile.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace TUtils {

namespace {

unsigned srgb8(float v) { return unsigned(std::lround(linearToSRGB(v) * 255.0f)); }
unsigned srgb16(float v) { return unsigned(std::lround(linearToSRGB(v) * 65535.0f)); }

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes, const char* format,
                std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = path + ": cannot write the file";
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !ok) {
    error = path + ": writing the " + format + " file failed";
    return false;
  }
  return true;
}

// The 16-bit sizes of the SGI and TGA headers.
bool fitsShortSize(const std::string& path, const Image& image, const char* format, std::string& error) {
  if (image.width <= 65535 && image.height <= 65535) return true;
  error = path + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
          " pixels do not fit a " + format + " file (at most 65535 a side)";
  return false;
}

void putLE(std::vector<unsigned char>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back((unsigned char)(v >> (8 * i)));
}
void putBE(std::vector<unsigned char>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) out.push_back((unsigned char)(v >> (8 * i)));
}

struct JPEGErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX] = {};
};

void jpegFailed(j_common_ptr info) {
  auto* errors = reinterpret_cast<JPEGErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->back, 1);
}

}  // namespace

bool writeJPEG(const std::string& path, const Image& image, int quality, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = path + ": cannot write the file";
    return false;
  }
  jpeg_compress_struct info{};
  JPEGErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFailed;
  std::vector<unsigned char> row(size_t(image.width) * 3);
  bool ok = true;
  if (setjmp(errors.back)) {  // libjpeg reports its errors by longjmp
    ok = false;
  } else {
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < image.height; y++) {
      const float* p = image.pixel(0, y);
      for (size_t i = 0; i < row.size(); i++) row[i] = (unsigned char)srgb8(p[i / 3 * 4 + i % 3]);
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
  }
  jpeg_destroy_compress(&info);
  if (std::fclose(file) != 0) ok = false;
  if (!ok) error = path + ": writing the JPEG file failed" + (errors.message[0] ? std::string(": ") + errors.message : "");
  return ok;
}

bool writeTIFF(const std::string& path, const Image& image, int bits, std::string& error) {
  if (bits != 16 && bits != 32) bits = 8;
  const uint64_t dataBytes = uint64_t(image.width) * uint64_t(image.height) * 3 * uint64_t(bits / 8);
  // One strip after the header, the directory and its two arrays.
  constexpr uint32_t entries = 11, directory = 8, arrays = directory + 2 + entries * 12 + 4, data = arrays + 12;
  if (dataBytes > 0xFFFFFFFFull - data) {
    error = path + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
            " pixels do not fit a TIFF file (at most 4 GiB)";
    return false;
  }
  std::vector<unsigned char> out;
  out.reserve(data + size_t(dataBytes));
  out.insert(out.end(), {'I', 'I', 42, 0});
  putLE(out, directory, 4);
  putLE(out, entries, 2);
  enum { SHORT = 3, LONG = 4 };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    putLE(out, tag, 2);
    putLE(out, type, 2);
    putLE(out, count, 4);
    putLE(out, value, 4);  // a SHORT value sits in the first two bytes (little-endian)
  };
  entry(256, LONG, 1, uint32_t(image.width));
  entry(257, LONG, 1, uint32_t(image.height));
  entry(258, SHORT, 3, arrays);      // bits per sample
  entry(259, SHORT, 1, 1);           // no compression
  entry(262, SHORT, 1, 2);           // RGB
  entry(273, LONG, 1, data);         // the strip's offset
  entry(277, SHORT, 1, 3);           // samples per pixel
  entry(278, LONG, 1, uint32_t(image.height));
  entry(279, LONG, 1, uint32_t(dataBytes));
  entry(284, SHORT, 1, 1);           // interleaved
  entry(339, SHORT, 3, arrays + 6);  // sample format
  putLE(out, 0, 4);                  // no further directory
  for (int i = 0; i < 3; i++) putLE(out, uint32_t(bits), 2);
  for (int i = 0; i < 3; i++) putLE(out, bits == 32 ? 3 : 1, 2);  // IEEE float, else unsigned
  for (int y = 0; y < image.height; y++) {
    const float* p = image.pixel(0, y);
    for (int x = 0; x < image.width; x++)
      for (int c = 0; c < 3; c++) {
        const float v = p[x * 4 + c];
        if (bits == 8) out.push_back((unsigned char)srgb8(v));
        if (bits == 16) putLE(out, srgb16(v), 2);
        if (bits == 32) {
          uint32_t word;
          std::memcpy(&word, &v, 4);
          putLE(out, word, 4);
        }
      }
  }
  return writeBytes(path, out, "TIFF", error);
}

bool writeSGI(const std::string& path, const Image& image, int bits, std::string& error) {
  if (!fitsShortSize(path, image, "SGI", error)) return false;
  const int bytes = bits == 16 ? 2 : 1;
  std::vector<unsigned char> out;
  out.reserve(512 + size_t(image.width) * size_t(image.height) * 3 * size_t(bytes));
  putBE(out, 474, 2);  // the magic number
  out.push_back(0);    // uncompressed
  out.push_back((unsigned char)bytes);
  putBE(out, 3, 2);  // dimensions: width, height and channels
  putBE(out, uint32_t(image.width), 2);
  putBE(out, uint32_t(image.height), 2);
  putBE(out, 3, 2);
  putBE(out, 0, 4);  // smallest and largest value
  putBE(out, bytes == 2 ? 65535 : 255, 4);
  out.resize(512, 0);  // name, colour map 0 (normal) and padding
  // Planar, each channel's rows from the bottom.
  for (int c = 0; c < 3; c++)
    for (int y = image.height - 1; y >= 0; y--) {
      const float* p = image.pixel(0, y);
      for (int x = 0; x < image.width; x++) putBE(out, bytes == 2 ? srgb16(p[x * 4 + c]) : srgb8(p[x * 4 + c]), bytes);
    }
  return writeBytes(path, out, "SGI", error);
}

bool writeTGA(const std::string& path, const Image& image, int compression, std::string& error) {
  if (!fitsShortSize(path, image, "TGA", error)) return false;
  const bool runLength = compression == tgaRunLength;
  std::vector<unsigned char> out;
  out.insert(out.end(), {0, 0, (unsigned char)(runLength ? tgaRunLength : tgaUncompressed), 0, 0, 0, 0, 0, 0, 0, 0, 0});
  putLE(out, uint32_t(image.width), 2);
  putLE(out, uint32_t(image.height), 2);
  out.push_back(24);
  out.push_back(0x20);  // rows from the top
  std::vector<uint32_t> row(size_t(image.width));
  for (int y = 0; y < image.height; y++) {
    const float* p = image.pixel(0, y);
    for (int x = 0; x < image.width; x++)
      row[size_t(x)] = srgb8(p[x * 4 + 2]) | srgb8(p[x * 4 + 1]) << 8 | srgb8(p[x * 4]) << 16;  // B, G, R
    // Packets of at most 128 pixels that stay within the row: a run of
    // one colour, or the literal pixels up to the next run of two.
    for (size_t x = 0; x < row.size();) {
      size_t n = 1;
      if (runLength) {
        while (x + n < row.size() && n < 128 && row[x + n] == row[x]) n++;
        if (n > 1) {
          out.push_back((unsigned char)(0x80 | (n - 1)));
          putLE(out, row[x], 3);
          x += n;
          continue;
        }
        while (x + n < row.size() && n < 128 && row[x + n] != row[x + n - 1]) n++;
        if (x + n < row.size() && n > 1) n--;  // the last one starts the run that follows
        out.push_back((unsigned char)(n - 1));
      } else {
        n = row.size();
      }
      for (size_t i = 0; i < n; i++) putLE(out, row[x + i], 3);
      x += n;
    }
  }
  return writeBytes(path, out, "TGA", error);
}

}  // namespace TUtils
