/*
 * Moves pictures between files and the float RGBA pixels of an Image. writeImage chooses an
 * encoder by the path's lower-cased extension, while readImageFile chooses a decoder by the file's
 * first bytes, so a misnamed file still reads. PNG goes through libpng, which reports errors by
 * longjmp, and OpenEXR through its C++ library, which throws; both are turned into a false return
 * and a message that starts with the path. The readers test the declared size against a pixel
 * limit before they allocate pixel storage, and hand back an empty Image when decoding fails.
 */
#include "platform/imagefile/ImageFile.h"

#include "framework/base/RegularFile.h"

#include <ImfChannelList.h>
#include <half.h>
#include <ImfFloatAttribute.h>
#include <ImfIntAttribute.h>
#include <ImfMatrixAttribute.h>
#include <ImfStringAttribute.h>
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
#include <cstring>
#include <exception>
#include <functional>

namespace TUtils {

float linearToSRGB(float v) {
  // Written as a negated test so that NaN gives 0 too, along with zero and negative values.
  if (!(v > 0)) return 0;
  if (v >= 1) return 1;
  // A straight segment near black, then the power curve: 0.5 gives about 0.7354, which writePNG
  // stores as 188 in 8 bits.
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}

std::string lowerExtension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  // A slash after the last dot means the dot belongs to a directory: "out.d/frame" has no
  // extension, while "out.d/A.PNG" gives ".png", dot included.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string ext = path.substr(dot);
  // std::tolower is undefined for negative values other than EOF, so the bytes of a non-ASCII name
  // go in as unsigned char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

namespace {

bool validSize(const Image& image, const std::string& path, std::string& error) {
  // The buffer must hold exactly four floats a pixel, since the encoders index it by width and
  // height alone. The sides are widened before multiplying, so the product is not computed in int.
  if (image.width <= 0 || image.height <= 0 || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
    error = path + ": the image has no pixels to write";
    return false;
  }
  return true;
}

}  // namespace

bool isWritableImagePath(const std::string& path) {
  const std::string ext = lowerExtension(path);
  // Keep this list in step with writeImage's branches: an extension added here alone would fall
  // through to the SGI writer.
  for (const char* known : {".png", ".exr", ".jpg", ".jpeg", ".tif", ".tiff", ".sgi", ".rgb", ".tga"})
    if (ext == known) return true;
  return false;
}

bool writeImage(const std::string& path, const Image& image, std::string& error, const ImageWriteOptions& options) {
  std::string ext = lowerExtension(path);
  if (!isWritableImagePath(path)) {
    error = path + ": unknown image format (use " + writableImageExtensions + ")";
    return false;
  }
  if (!validSize(image, path, error)) return false;
  if (ext == ".png") return writePNG(path, image, error, options);
  if (ext == ".exr") return writeEXR(path, image, error, options);
  if (ext == ".jpg" || ext == ".jpeg") return writeJPEG(path, image, options.jpegQuality, error);
  if (ext == ".tif" || ext == ".tiff") return writeTIFF(path, image, options.tiffBits, error);
  if (ext == ".tga") return writeTGA(path, image, options.tgaCompression, error);
  // Just .sgi and .rgb get this far, because isWritableImagePath has refused unknown extensions.
  return writeSGI(path, image, options.sgiBits, error);
}

namespace {

// A PNG of `channels` (3: RGB, 4: RGBA) of `depth` bits (8 or 16, the
// samples big-endian) whose row y `fill` writes; `srgb` marks the values as
// sRGB-encoded; `level` is zlib's (0-9; -1 libpng's own).
bool writePNGRows(const std::string& path, int width, int height, int channels, int depth, int level, bool srgb,
                  const std::function<void(int y, unsigned char* row)>& fill, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = path + ": cannot write the file";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Allocated before setjmp, so a longjmp out of libpng cannot skip the vector's construction or
  // its destructor. A 16-bit RGB row 100 pixels wide takes 600 bytes.
  std::vector<unsigned char> row(size_t(width) * size_t(channels) * size_t(depth / 8));
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;  // libpng reports its errors by longjmp
  else if (ok) {
    png_init_io(png, file);
    // A negative level leaves libpng's default in force; one above 9 is lowered to 9.
    if (level >= 0) png_set_compression_level(png, std::min(level, 9));
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Has to come before png_write_info, which writes the header chunks that precede the pixels.
    if (srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
      fill(y, row.data());
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  // Reached after success and after a longjmp alike, so the structs are freed in one place,
  // whichever of them were created.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Closing flushes the stdio buffer, so a full disk may show up only here; it counts as a failed
  // write.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) error = path + ": writing the PNG file failed";
  return ok;
}

}  // namespace

bool writePNG(const std::string& path, const Image& image, std::string& error, const ImageWriteOptions& options) {
  // Tested here as well as in writeImage, because this function can be called directly.
  if (!validSize(image, path, error)) return false;
  // A depth setting other than 16 writes 8 bits. The three channels requested below leave the
  // image's alpha out of the file.
  const bool wide = options.pngBits == 16;
  return writePNGRows(
      path, image.width, image.height, 3, wide ? 16 : 8, options.pngCompression, true,
      [&](int y, unsigned char* row) {
        const float* p = image.pixel(0, y);
        for (int x = 0; x < image.width; x++)
          for (int c = 0; c < 3; c++) {
            const size_t at = size_t(x) * 3 + size_t(c);
            if (!wide) {
              // linearToSRGB limits its result to 0..1, so the rounded value fits a byte: brighter
              // pixels clip to 255 and do not wrap.
              row[at] = (unsigned char)std::lround(linearToSRGB(p[x * 4 + c]) * 255.0f);
              continue;
            }
            // PNG stores 16-bit samples high byte first: 0x1234 becomes 0x12, then 0x34.
            const long v = std::lround(linearToSRGB(p[x * 4 + c]) * 65535.0f);
            row[at * 2] = (unsigned char)(v >> 8);
            row[at * 2 + 1] = (unsigned char)v;
          }
      },
      error);
}

// Writes packed pixels with their alpha and without a transfer curve; the values go out as given,
// with no sRGB mark and at libpng's default compression.
bool writeBitmapPNG(const std::string& path, int width, int height, const uint32_t* argb, std::string& error) {
  if (!argb || width <= 0 || height <= 0) {
    error = path + ": no pixels to write";
    return false;
  }
  return writePNGRows(
      path, width, height, 4, 8, -1, false,
      [&](int y, unsigned char* row) {
        for (int x = 0; x < width; x++) {
          // Alpha sits in the top byte while PNG wants it last: 0x80FF4020 is written as FF 40 20
          // 80.
          const uint32_t p = argb[size_t(y) * size_t(width) + size_t(x)];
          row[size_t(x) * 4 + 0] = (unsigned char)(p >> 16);
          row[size_t(x) * 4 + 1] = (unsigned char)(p >> 8);
          row[size_t(x) * 4 + 2] = (unsigned char)p;
          row[size_t(x) * 4 + 3] = (unsigned char)(p >> 24);
        }
      },
      error);
}

namespace {

// Takes the option as a plain int, so a number that matches none of the cases also ends at ZIP and
// not in an error.
Imf::Compression exrCompression(int kind) {
  switch (EXRCompressionKind(kind)) {
    case EXRCompressionKind::none: return Imf::NO_COMPRESSION;
    case EXRCompressionKind::rle: return Imf::RLE_COMPRESSION;
    case EXRCompressionKind::zips: return Imf::ZIPS_COMPRESSION;
    case EXRCompressionKind::zip: return Imf::ZIP_COMPRESSION;
    case EXRCompressionKind::piz: return Imf::PIZ_COMPRESSION;
    case EXRCompressionKind::pxr24: return Imf::PXR24_COMPRESSION;
    default: return Imf::ZIP_COMPRESSION;  // OpenEXR's own choice
  }
}

// The camera and the extra attributes; an extra one never replaces what
// the header already holds (its channels, compression, camera, ...).
void addEXRAttributes(Imf::Header& header, const ImageWriteOptions& options) {
  const EXRCameraAttributes& c = options.exrCamera;
  if (c.valid) {
    const float* m = c.matrix;
    // The sixteen floats fill the matrix row by row: m[0] to m[3] are its first row.
    header.insert("cameraTransform", Imf::M44fAttribute(Imath::M44f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8],
                                                                     m[9], m[10], m[11], m[12], m[13], m[14], m[15])));
    header.insert("cameraProjection", Imf::IntAttribute(c.projection));
    const std::pair<const char*, float> floats[] = {
        {"cameraFilmWidth", c.filmWidth},     {"cameraFov", c.fov},           {"cameraFocalDistance", c.focalDistance},
        {"cameraAperture", c.aperture},       {"cameraPixelAspect", c.pixelAspect}, {"cameraNearClip", c.clipNear},
        {"cameraFarClip", c.clipFar},         {"cameraFocalLength", c.focalLength}, {"cameraFNumber", c.fNumber}};
    for (const auto& [name, value] : floats) header.insert(name, Imf::FloatAttribute(value));
  }
  // Each insert is visible to the next lookup, so a repeated name keeps its first value. Empty
  // names are passed over because OpenEXR throws on them.
  for (const auto& [name, value] : options.exrAttributes)
    if (!name.empty() && header.find(name) == header.end()) header.insert(name, Imf::StringAttribute(value));
}

}  // namespace

// Finds the smallest box around the pixels whose alpha is not 0, with both corners inclusive:
// alpha at just (5, 2) and (3, 4) gives {3, 2, 5, 4}.
PixelBox alphaDataWindow(const Image& image) {
  PixelBox box;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      if (image.pixel(x, y)[3] == 0) continue;
      if (box.empty()) box = {x, y, x, y};
      box.minX = std::min(box.minX, x);
      box.maxX = std::max(box.maxX, x);
      // Rows are scanned downwards, so the current row is the lowest so far, and minY stays as the
      // first hit set it.
      box.maxY = y;
    }
  // Nothing to keep: OpenEXR has no empty data window; one pixel is the least.
  if (box.empty()) box = {0, 0, 0, 0};
  return box;
}

bool writeEXR(const std::string& path, const Image& image, std::string& error, const ImageWriteOptions& options) {
  if (!validSize(image, path, error)) return false;
  try {
    // OpenEXR boxes include their max corner: a width of 640 ends at x 639.
    const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(image.width - 1, image.height - 1));
    Imath::Box2i data = display;
    if (const PixelBox& w = options.exrDataWindow; !w.empty()) {
      // Within the image; a window wholly outside it keeps the top left pixel.
      data.min = Imath::V2i(std::clamp(w.minX, 0, image.width - 1), std::clamp(w.minY, 0, image.height - 1));
      // Clamping from data.min upwards keeps the box from inverting. In an image 100 wide, a
      // window of x 120 to 150 becomes 99 to 99, a single column.
      data.max = Imath::V2i(std::clamp(w.maxX, data.min.x, image.width - 1), std::clamp(w.maxY, data.min.y, image.height - 1));
    }
    Imf::Header header(display, data);
    header.compression() = exrCompression(options.exrCompression);
    // An exrBits value other than 16 stores 32-bit floats.
    const Imf::PixelType stored = options.exrBits == 16 ? Imf::HALF : Imf::FLOAT;
    const char* names[4] = {"R", "G", "B", "A"};
    for (const char* n : names) header.channels().insert(n, Imf::Channel(stored));
    addEXRAttributes(header, options);
    // The constructor writes the header, so channels, compression and attributes must be set by
    // now.
    Imf::OutputFile file(path.c_str(), header);
    Imf::FrameBuffer fb;
    // The library writes a channel from a buffer of its own type only.
    std::vector<Imath::half> halves;
    // Values beyond half's range, whose largest finite number is 65504, become infinity. The frame
    // buffer only points into this vector, so it must live until writePixels is done.
    if (stored == Imf::HALF) halves.assign(image.rgba.begin(), image.rgba.end());
    const size_t size = stored == Imf::HALF ? sizeof(Imath::half) : sizeof(float);
    char* base = stored == Imf::HALF ? (char*)halves.data() : (char*)image.rgba.data();
    const size_t xStride = size * 4, yStride = xStride * size_t(image.width);
    // The buffer holds the whole display window, which starts at (0, 0): a
    // pixel's window coordinates address it directly.
    for (int c = 0; c < 4; c++) fb.insert(names[c], Imf::Slice(stored, base + size_t(c) * size, xStride, yStride));
    file.setFrameBuffer(fb);
    // Takes a count of scan lines, starting at the data window's top: rows 10 to 19 make 10.
    file.writePixels(data.max.y - data.min.y + 1);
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
  // Takes over the descriptor, which the destructor closes; the caller must not close it as well.
  RegularFileStream(const std::string& path, int fd) : Imf::IStream(path.c_str()), fd(fd) {}
  ~RegularFileStream() override { ::close(fd); }
  bool read(char c[], int n) override {
    std::string why;
    int done = 0;
    while (done < n) {
      // pread may return fewer bytes than asked, hence the loop. It reads at an explicit offset,
      // so position alone tracks where the stream is.
      const ssize_t got = ::pread(fd, c + done, size_t(n - done), off_t(position + uint64_t(done)));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Iex::InputExc(std::string("the file cannot be read (") + std::strerror(errno) + ")");
      if (got == 0) throw Iex::InputExc("the file ends early");
      done += int(got);
    }
    // Moves on only after all n bytes have arrived; a read that throws leaves the position where
    // it was.
    position += uint64_t(n);
    return true;
  }
  uint64_t tellg() override { return position; }
  // Not checked against the file's length: a seek past the end shows as "the file ends early" at
  // the next read.
  void seekg(uint64_t pos) override { position = pos; }

private:
  const int fd;
  uint64_t position = 0;
};

}  // namespace

namespace {

// "W x H pixels, more than the N a bitmap read may hold": the size refused.
std::string tooManyPixels(int64_t w, int64_t h, int64_t maxPixels) {
  return std::to_string(w) + " x " + std::to_string(h) + " pixels, more than the " + std::to_string(maxPixels) +
         " an image read may hold";
}

}  // namespace

bool readEXR(const std::string& path, Image& image, std::string& error, int64_t maxPixels) {
  std::string why;
  uint64_t fileSize = 0;
  const int fd = openRegularFile(path.c_str(), ~uint64_t(0), "an image", why, &fileSize);
  if (fd < 0) {
    error = path + ": cannot read the OpenEXR file: it " + fileReasonPredicate(why);
    return false;
  }
  try {
    // Owns fd from here on, so each return or exception below closes it. Declared before the
    // InputFile, it is destroyed after the object that reads through it.
    RegularFileStream stream(path, fd);
    Imf::InputFile file(stream);
    Imath::Box2i dw = file.header().dataWindow();
    // Widened to 64 bits first, because the corners are arbitrary ints from the file and their
    // difference can overflow an int.
    const int64_t w = int64_t(dw.max.x) - dw.min.x + 1, h = int64_t(dw.max.y) - dw.min.y + 1;
    if (w <= 0 || h <= 0 || w > 65536 || h > 65536) {
      error = path + ": the image size in the file is not usable";
      return false;
    }
    if (w * h > maxPixels) {
      error = path + ": the image is " + tooManyPixels(w, h, maxPixels);
      return false;
    }
    // Uncompressed pixels must all be in the file; compressed ones are
    // bounded by the pixel limit above and by the decoder's own checks.
    if (file.header().compression() == Imf::NO_COMPRESSION) {
      uint64_t bytesPerPixel = 0;
      // Half samples take 2 bytes, float and unsigned int ones 4. Four half channels at 1920 x
      // 1080 need 16588800 bytes.
      for (auto c = file.header().channels().begin(); c != file.header().channels().end(); ++c)
        bytesPerPixel += c.channel().type == Imf::HALF ? 2 : 4;
      if (uint64_t(w) * uint64_t(h) * bytesPerPixel > fileSize) {
        error = path + ": the file is too short for its " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
        return false;
      }
    }
    // A data window inside the display window (an automatic data window's)
    // is read into place in the whole image, the pixels outside it 0; any
    // other is read as the image.
    const Imath::Box2i shown = file.header().displayWindow();
    const int64_t sw = int64_t(shown.max.x) - shown.min.x + 1, sh = int64_t(shown.max.y) - shown.min.y + 1;
    const bool inside = dw.min.x >= shown.min.x && dw.min.y >= shown.min.y && dw.max.x <= shown.max.x &&
                        dw.max.y <= shown.max.y && sw <= 65536 && sh <= 65536 && sw * sh <= maxPixels;
    const Imath::V2i origin = inside ? shown.min : dw.min;
    // With a display window of x 0 to 99 and data in 10 to 19, the image is 100 wide; were the
    // data to reach 120, it would be as wide as the data window.
    image = inside ? Image(int(sw), int(sh)) : Image(int(w), int(h));
    image.hasAlpha = file.header().channels().findChannel("A") != nullptr;
    const char* names[4] = {"R", "G", "B", "A"};
    const size_t xStride = sizeof(float) * 4, yStride = xStride * size_t(image.width);
    // OpenEXR addresses pixels by absolute window coordinates, so the base is moved back by the
    // origin. For origin (10, 20) and width 100 that is 10 x 16 + 20 x 1600 = 32160 bytes, which
    // puts that pixel on the first float.
    char* base = (char*)(image.rgba.data()) - (int64_t(origin.x) * int64_t(xStride) + int64_t(origin.y) * int64_t(yStride));
    Imf::FrameBuffer fb;
    // The last argument fills a channel the file lacks: 0 for colour, 1 for alpha, so a file
    // without A reads as opaque within its data window. Half samples are converted to float by the
    // library.
    for (int c = 0; c < 4; c++) fb.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), xStride, yStride, 1, 1, c == 3 ? 1.0 : 0.0));
    file.setFrameBuffer(fb);
    file.readPixels(dw.min.y, dw.max.y);
  } catch (const std::exception& e) {
    // Drops a partly filled image, so that a failed decode does not pass for a picture.
    image = Image();
    error = path + ": reading the OpenEXR file failed: " + e.what();
    return false;
  }
  return true;
}

namespace {

// What one PNG read keeps where libpng's longjmp cannot disturb it.
struct PNGRead {
  FILE* file = nullptr;
  std::string message;  // libpng's error text
  std::vector<unsigned char> bytes;
  // Pointers into bytes, one a row; resizing bytes after they are set would leave them dangling.
  std::vector<png_bytep> rows;
  png_uint_32 width = 0, height = 0;
  // The form after libpng's conversions, not the one stored in the file.
  int channels = 0, bitDepth = 0;
  bool hasAlpha = false;
};

void pngError(png_structp png, png_const_charp text) {
  auto* r = static_cast<PNGRead*>(png_get_error_ptr(png));
  // Copied before the jump, since the text may not outlive the libpng call that raised it.
  r->message = text ? text : "damaged data";
  // libpng requires that an error handler does not return; this lands at decodePNG's setjmp.
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Deflate's best ratio is a little under 1032:1, so no file holds more raw
// bytes than this many times its length (plus the zlib stream's ends).
constexpr uint64_t deflateMaxRatio = 1032;
// Keeps very small files from being refused: 100 bytes may stand for up to 100 x 1032 + 4096 =
// 107296 stored bytes.
constexpr uint64_t pngSlackBytes = 4096;

// The libpng part of readPNG: false with r.message set. The size check
// sets `sizeError` instead (it is not libpng's).
bool decodePNG(png_structp png, png_infop info, PNGRead& r, uint64_t fileSize, int64_t maxPixels,
               std::string& sizeError) {
  // The jump target is valid only while this function runs. The buffers belong to the caller's
  // PNGRead, so a jump skips no destructor of theirs.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, r.file);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
  if (int64_t(w) * int64_t(h) > maxPixels) {
    sizeError = "the image is " + tooManyPixels(w, h, maxPixels);
    return false;
  }
  // The stored rows (a filter byte each) must fit what the file can hold.
  const uint64_t storedRow = (uint64_t(w) * uint64_t(png_get_channels(png, info)) * uint64_t(depth) + 7) / 8 + 1;
  // 8-bit RGBA at 1000 x 1000 has rows of 4001 bytes, 4001000 in all, so a file under 3873 bytes
  // is refused before anything that size is allocated.
  if (storedRow * uint64_t(h) > fileSize * deflateMaxRatio + pngSlackBytes) {
    sizeError = "the file is too short for its " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    return false;
  }
  // Transparency may also come from a tRNS chunk, in palette, grey or RGB files that have no alpha
  // channel.
  r.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // The added fourth sample is the maximum at either depth, so readPNG turns it into alpha 1.
  if (!r.hasAlpha) png_set_filler(png, depth == 16 ? 0xffff : 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Applies the conversions requested above, so they must all come first; the getters that follow
  // then describe converted rows.
  png_read_update_info(png, info);
  r.width = w;
  r.height = h;
  r.bitDepth = png_get_bit_depth(png, info);
  r.channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // readPNG's conversion loops rely on exactly this layout: four samples a pixel, 8 or 16 bits
  // each, with no row padding.
  if (r.channels != 4 || (r.bitDepth != 8 && r.bitDepth != 16) || rowBytes != size_t(w) * 4 * size_t(r.bitDepth / 8)) {
    sizeError = "the PNG form is not supported";
    return false;
  }
  r.bytes.resize(rowBytes * h);
  r.rows.resize(h);
  for (png_uint_32 y = 0; y < h; y++) r.rows[y] = r.bytes.data() + size_t(y) * rowBytes;
  // Interlaced files revisit rows in several passes, so libpng gets the whole image at once and
  // not a row at a time.
  png_read_image(png, r.rows.data());
  // Reads on to the closing chunk, so a file cut off after its pixels still fails.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool readPNG(const std::string& path, Image& image, std::string& error, int64_t maxPixels) {
  std::string why;
  uint64_t fileSize = 0;
  const int fd = openRegularFile(path.c_str(), ~uint64_t(0), "an image", why, &fileSize);
  if (fd < 0) {
    error = path + ": cannot read the PNG file: it " + fileReasonPredicate(why);
    return false;
  }
  PNGRead r;
  // On success the FILE owns fd, and the single fclose below closes both; on failure fd must be
  // closed by itself.
  r.file = ::fdopen(fd, "rb");
  if (!r.file) {
    ::close(fd);
    error = path + ": cannot read the PNG file";
    return false;
  }
  // &r comes back to pngError as the error pointer, which is how the message reaches this
  // function.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::string sizeError;
  bool ok = png && info;
  if (ok) {
    // Raises libpng's own limits to the format's largest side, leaving the size decision to
    // decodePNG's checks.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    ok = decodePNG(png, info, r, fileSize, maxPixels, sizeError);
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(r.file);
  if (!ok) {
    image = Image();
    // The size check's reason wins, then libpng's text; with neither, creating the libpng structs
    // failed.
    error = path + ": reading the PNG file failed: " +
            (!sizeError.empty() ? sizeError : !r.message.empty() ? r.message : std::string("out of memory"));
    return false;
  }
  image = Image(int(r.width), int(r.height));
  image.hasAlpha = r.hasAlpha;
  const size_t n = size_t(r.width) * size_t(r.height) * 4;
  // Samples are only scaled to 0..1 and not turned back to linear, so what writePNG encoded stays
  // encoded. 16-bit ones are high byte first: 0x80 0x00 is 32768 / 65535, about 0.5.
  if (r.bitDepth == 16)
    for (size_t i = 0; i < n; i++) image.rgba[i] = float((r.bytes[2 * i] << 8) | r.bytes[2 * i + 1]) / 65535.0f;
  else
    for (size_t i = 0; i < n; i++) image.rgba[i] = float(r.bytes[i]) / 255.0f;
  return true;
}

bool readImageFile(const std::string& path, Image& image, std::string& error, int64_t maxPixels) {
  std::string why;
  const int fd = openRegularFile(path.c_str(), ~uint64_t(0), "an image", why);
  if (fd < 0) {
    error = path + ": cannot read the image file: it " + fileReasonPredicate(why);
    return false;
  }
  unsigned char head[8] = {};
  // Eight bytes cover the longer signature; a shorter file gives a smaller count, which the
  // comparisons below take into account.
  const long got = readRegularBytes(fd, reinterpret_cast<char*>(head), sizeof(head), why);
  ::close(fd);
  if (got < 0) {
    error = path + ": the image file " + why;
    return false;
  }
  static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static const unsigned char exrMagic[4] = {0x76, 0x2f, 0x31, 0x01};
  // The chosen reader opens the path anew, so the descriptor used for this look is already closed.
  if (got == 8 && std::memcmp(head, pngSignature, 8) == 0) return readPNG(path, image, error, maxPixels);
  if (got >= 4 && std::memcmp(head, exrMagic, 4) == 0) return readEXR(path, image, error, maxPixels);
  error = path + ": the file is neither a PNG nor an OpenEXR image";
  return false;
}

}  // namespace TUtils
