#include "platform/imagefile/ImageFile.h"

#include "framework/base/RegularFile.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <Iex.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>

namespace TUtils {

float linearToSRGB(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 1;
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}

namespace {

std::string lowerExtension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

bool validSize(const Image& image, const std::string& path, std::string& error) {
  if (image.width <= 0 || image.height <= 0 || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
    error = path + ": the image has no pixels to write";
    return false;
  }
  return true;
}

}  // namespace

bool writeImage(const std::string& path, const Image& image, std::string& error) {
  std::string ext = lowerExtension(path);
  if (ext == ".png") return writePNG(path, image, error);
  if (ext == ".exr") return writeEXR(path, image, error);
  error = path + ": unknown image format (use .png or .exr)";
  return false;
}

namespace {

// An 8-bit PNG of `channels` (3: RGB, 4: RGBA) whose row y `fill` writes;
// `srgb` marks the values as sRGB-encoded.
bool writePNGRows(const std::string& path, int width, int height, int channels, bool srgb,
                  const std::function<void(int y, unsigned char* row)>& fill, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = path + ": cannot write the file";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<unsigned char> row(size_t(width) * size_t(channels));
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;  // libpng reports its errors by longjmp
  else if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
      fill(y, row.data());
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (std::fclose(file) != 0) ok = false;
  if (!ok) error = path + ": writing the PNG file failed";
  return ok;
}

}  // namespace

bool writePNG(const std::string& path, const Image& image, std::string& error) {
  if (!validSize(image, path, error)) return false;
  return writePNGRows(
      path, image.width, image.height, 3, true,
      [&](int y, unsigned char* row) {
        const float* p = image.pixel(0, y);
        for (int x = 0; x < image.width; x++)
          for (int c = 0; c < 3; c++)
            row[size_t(x) * 3 + size_t(c)] = (unsigned char)std::lround(linearToSRGB(p[x * 4 + c]) * 255.0f);
      },
      error);
}

bool writeBitmapPNG(const std::string& path, int width, int height, const uint32_t* argb, std::string& error) {
  if (!argb || width <= 0 || height <= 0) {
    error = path + ": no pixels to write";
    return false;
  }
  return writePNGRows(
      path, width, height, 4, false,
      [&](int y, unsigned char* row) {
        for (int x = 0; x < width; x++) {
          const uint32_t p = argb[size_t(y) * size_t(width) + size_t(x)];
          row[size_t(x) * 4 + 0] = (unsigned char)(p >> 16);
          row[size_t(x) * 4 + 1] = (unsigned char)(p >> 8);
          row[size_t(x) * 4 + 2] = (unsigned char)p;
          row[size_t(x) * 4 + 3] = (unsigned char)(p >> 24);
        }
      },
      error);
}

bool writeEXR(const std::string& path, const Image& image, std::string& error) {
  if (!validSize(image, path, error)) return false;
  try {
    Imf::Header header(image.width, image.height);
    const char* names[4] = {"R", "G", "B", "A"};
    for (const char* n : names) header.channels().insert(n, Imf::Channel(Imf::FLOAT));
    Imf::OutputFile file(path.c_str(), header);
    Imf::FrameBuffer fb;
    const size_t xStride = sizeof(float) * 4, yStride = xStride * size_t(image.width);
    for (int c = 0; c < 4; c++)
      fb.insert(names[c], Imf::Slice(Imf::FLOAT, (char*)(image.rgba.data() + c), xStride, yStride));
    file.setFrameBuffer(fb);
    file.writePixels(image.height);
  } catch (const std::exception& e) {
    error = path + ": writing the OpenEXR file failed: " + e.what();
    return false;
  }
  return true;
}

namespace {

// An OpenEXR input over a descriptor the regular-file check opened: a read
// error (EIO) or a file cut short throws with the reason, which readEXR
// reports with the file's name.
class RegularFileStream final : public Imf::IStream {
public:
  RegularFileStream(const std::string& path, int fd) : Imf::IStream(path.c_str()), fd(fd) {}
  ~RegularFileStream() override { ::close(fd); }
  bool read(char c[], int n) override {
    std::string why;
    int done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd, c + done, size_t(n - done), off_t(position + uint64_t(done)));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Iex::InputExc(std::string("the file cannot be read (") + std::strerror(errno) + ")");
      if (got == 0) throw Iex::InputExc("the file ends early");
      done += int(got);
    }
    position += uint64_t(n);
    return true;
  }
  uint64_t tellg() override { return position; }
  void seekg(uint64_t pos) override { position = pos; }

private:
  const int fd;
  uint64_t position = 0;
};

}  // namespace

bool readEXR(const std::string& path, Image& image, std::string& error) {
  std::string why;
  const int fd = openRegularFile(path.c_str(), ~uint64_t(0), "an image", why);
  if (fd < 0) {
    error = path + ": cannot read the OpenEXR file: it " + fileReasonPredicate(why);
    return false;
  }
  try {
    RegularFileStream stream(path, fd);
    Imf::InputFile file(stream);
    Imath::Box2i dw = file.header().dataWindow();
    int w = dw.max.x - dw.min.x + 1, h = dw.max.y - dw.min.y + 1;
    if (w <= 0 || h <= 0 || w > 65536 || h > 65536) {
      error = path + ": the image size in the file is not usable";
      return false;
    }
    image = Image(w, h);
    const char* names[4] = {"R", "G", "B", "A"};
    const size_t xStride = sizeof(float) * 4, yStride = xStride * size_t(w);
    char* base = (char*)(image.rgba.data()) - (size_t(dw.min.x) * xStride + size_t(dw.min.y) * yStride);
    Imf::FrameBuffer fb;
    for (int c = 0; c < 4; c++) fb.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), xStride, yStride, 1, 1, c == 3 ? 1.0 : 0.0));
    file.setFrameBuffer(fb);
    file.readPixels(dw.min.y, dw.max.y);
  } catch (const std::exception& e) {
    error = path + ": reading the OpenEXR file failed: " + e.what();
    return false;
  }
  return true;
}

}  // namespace TUtils
