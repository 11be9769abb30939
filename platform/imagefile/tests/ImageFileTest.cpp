/*
 * Checks the image writers and readers by passing small images through real files and comparing
 * what comes back. OpenEXR output is read again with the library's own readEXR, while PNG output
 * is decoded by libpng itself, so a mistake in the writer cannot be hidden by a matching one in a
 * reader. The refusal tests look at the message as well as the result, since callers rely on it to
 * name the file. The tests share no state but the file system.
 */
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/FileBytes.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TUtils;

namespace {

TEST(ImageFile, ExrRoundTripKeepsLinearFloats) {
  Image image(5, 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) {
      float* p = image.pixel(x, y);
      p[0] = x * 0.5f;
      // Multiples of 0.001 have no exact 16-bit half, so the exact comparison below holds only if
      // the default options store 32-bit floats.
      p[1] = y * 1e-3f;
      p[2] = 123.25f;
      p[3] = 1;
    }
  std::string path = std::filesystem::temp_directory_path() / "imagefile-test.exr";
  std::string error;
  ASSERT_TRUE(writeImage(path, image, error)) << error;
  Image back;
  ASSERT_TRUE(readEXR(path, back, error)) << error;
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.rgba, image.rgba);
  std::remove(path.c_str());
}

// The automatic data window is the box of the pixels whose alpha is not 0
// (an image with none keeps one pixel, the top left); the file stores
// those pixels alone, unchanged, and reads back in place in the whole
// image, 0 around them.
TEST(ImageFile, AlphaDataWindowIsTheBoxOfTheCoveredPixels) {
  struct Case {
    const char* label;
    std::vector<std::pair<int, int>> covered;  // pixels of alpha 0.5
    PixelBox box;
  };
  // Both ends of a box are included, so {0, 0, 0, 0} is one pixel and not an empty box, which as a
  // write option would mean the whole image. In "two corners" neither pixel is a corner of the box
  // by itself: columns 1 and 6 and rows 0 and 3 come from different pixels.
  const Case cases[] = {
      {"nothing covered", {}, {0, 0, 0, 0}},
      {"one pixel", {{4, 2}}, {4, 2, 4, 2}},
      {"two corners", {{6, 0}, {1, 3}}, {1, 0, 6, 3}},
      {"the whole image", {{0, 0}, {6, 3}}, {0, 0, 6, 3}},
  };
  // The process id keeps test processes running at the same time off each other's file.
  const std::string path = std::filesystem::temp_directory_path() / ("imagefile-window-" + std::to_string(getpid()) + ".exr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image image(7, 4);
    // Red differs in each pixel (column 4 of row 2 holds 24), so a window read back at the wrong
    // offset shows. Pixels outside the box keep their red too, which must come back as 0.
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 7; x++) image.pixel(x, y)[0] = float(10 * y + x);
    for (auto [x, y] : c.covered) image.pixel(x, y)[3] = 0.5f;
    const PixelBox box = alphaDataWindow(image);
    EXPECT_EQ(box, c.box);
    ImageWriteOptions options;
    options.exrDataWindow = box;
    std::string error;
    ASSERT_TRUE(writeEXR(path, image, error, options)) << error;
    Image back;
    ASSERT_TRUE(readEXR(path, back, error)) << error;
    ASSERT_EQ(back.width, 7);
    ASSERT_EQ(back.height, 4);
    // Counted over the image so that a misplaced window gives one failure per case, not one per
    // channel.
    int wrong = 0;
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 7; x++) {
        const bool in = x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
        for (int k = 0; k < 4; k++) wrong += back.pixel(x, y)[k] != (in ? image.pixel(x, y)[k] : 0.0f);
      }
    EXPECT_EQ(wrong, 0);
  }
  std::remove(path.c_str());
}

TEST(ImageFile, PngIsSrgbEncoded) {
  Image image(2, 1);
  image.pixel(0, 0)[0] = 0.5f;  // 0.5 linear is about 188 in sRGB
  image.pixel(1, 0)[1] = 7.0f;  // clamped
  std::string path = std::filesystem::temp_directory_path() / "imagefile-test.png";
  std::string error;
  ASSERT_TRUE(writeImage(path, image, error)) << error;
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
  read.format = PNG_FORMAT_RGB;
  // The size macro works from the format, which therefore has to be set first: 2 pixels of 3 bytes
  // here.
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(pixels[0], 188);
  // Byte 4 is the second pixel's green (1 * 3 + 1).
  EXPECT_EQ(pixels[4], 255);
  std::remove(path.c_str());
}

TEST(ImageFile, BitmapPngKeepsTheBytesAndAlpha) {
  // The second pixel has alpha 0x40 (64) under full red and blue, which would come back smaller if
  // the writer premultiplied them.
  const uint32_t argb[3] = {0xFFFF8000u, 0x40FF00FFu, 0x00000000u};
  const std::string path = std::filesystem::temp_directory_path() / "imagefile-bitmap-test.png";
  std::string error;
  ASSERT_TRUE(writeBitmapPNG(path, 3, 1, argb, error)) << error;
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
  EXPECT_EQ(read.width, 3u);
  read.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
  const std::vector<unsigned char> want = {255, 128, 0, 255, 255, 0, 255, 64, 0, 0, 0, 0};
  EXPECT_EQ(pixels, want);
  std::remove(path.c_str());
  EXPECT_FALSE(writeBitmapPNG(path, 0, 1, argb, error));
  EXPECT_NE(error.find(path), std::string::npos);
}

TEST(ImageFile, ErrorsNameTheFile) {
  Image image(1, 1);
  std::string error;
  EXPECT_FALSE(writeImage("/tmp/x.bmp", image, error));
  EXPECT_EQ(error, "/tmp/x.bmp: unknown image format (use .png, .exr, .jpg, .jpeg, .tif, .tiff, .sgi, .rgb or .tga)");
  EXPECT_FALSE(writeImage("/nonexistent-dir/x.png", image, error));
  EXPECT_EQ(error, "/nonexistent-dir/x.png: cannot write the file");
  EXPECT_FALSE(writeImage("/nonexistent-dir/x.exr", image, error));
  // Only the start is compared, as the rest of the message is left open.
  EXPECT_EQ(error.rfind("/nonexistent-dir/x.exr: writing the OpenEXR file failed", 0), 0u);
  Image back;
  EXPECT_FALSE(readEXR("/nonexistent.exr", back, error));
  EXPECT_EQ(error, "/nonexistent.exr: cannot read the OpenEXR file: it cannot be opened (No such file or directory)");
}

// Files that never end or fail after the open: each refused at once by name.
TEST(ImageFile, AnEXRThatIsNoRegularFileOrDoesNotReadIsRefusedByName) {
  // A writable array, because mkdtemp puts the folder's name in place of the X's.
  char pattern[] = "/tmp/imagefile-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string fifo = dir + "/pipe.exr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  ASSERT_TRUE(writeImage(dir + "/whole.exr", Image(4, 4), error)) << error;
  {
    const std::string bytes = readFileBytes(dir + "/whole.exr");
    std::ofstream(dir + "/cut.exr", std::ios::binary) << bytes.substr(0, bytes.size() - 20);
  }
  // Opening a FIFO that has no writer normally blocks, and /dev/zero never ends, so both must be
  // refused by their type. /proc/self/mem passes for a regular file and opens, but reading at
  // address 0 fails, which reaches the error path after the open.
  const struct {
    const char* what;
    std::string path, message;
  } cases[] = {
      {"FIFO", fifo, fifo + ": cannot read the OpenEXR file: it is not a regular file"},
      {"endless device", "/dev/zero", "/dev/zero: cannot read the OpenEXR file: it is not a regular file"},
      {"read error after the open", "/proc/self/mem", "the file cannot be read (Input/output error)"},
      {"file cut short", dir + "/cut.exr", "the file ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image back;
    EXPECT_FALSE(readEXR(c.path, back, error));
    EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(writeImage("/tmp/empty.exr", Image(), error));
}

}  // namespace
