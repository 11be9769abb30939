// The image-format and output settings through tesk-render: each scene asks
// the core's image writer for a format's options, and the written file,
// read back by OpenImageIO, holds what was asked (bit depth, compression,
// attributes, element and frame naming) and the picture of the float EXR.
#include "platform/testing/RenderTestSupport.h"

#include <ImathBox.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// A red quad over the lower left of a blue sky: a row flip or a swapped
// channel shows.
std::string scene(const std::string& plugins) {
  return R"({"render": {"width": 16, "height": 16, "samples": 1, "seed": 3,
    "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.1, 0.3, 0.9], "gi_color": [1, 1, 1]}},
    {"type": "BRDFTeskMtl", "name": "red", "params": {"diffuse": [0.8, 0.1, 0.05]}},
    {"type": "GeomStaticMesh", "name": "quad",
     "params": {"vertices": [[-2, -2, 0], [0.3, -2, 0], [0.3, 0.2, 0], [-2, 0.2, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "Node", "name": "n", "params": {"geometry": "@quad", "material": "@red"}})" +
         plugins + "]}";
}

struct ReadBack {
  OIIO::ImageSpec spec;
  std::vector<float> rgb;  // as stored, scaled to [0, 1]
  uintmax_t bytes = 0;
};

bool readBack(const std::string& path, ReadBack& out) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) return false;
  out.spec = in->spec();
  out.rgb.resize(size_t(out.spec.width) * size_t(out.spec.height) * 3);
  const bool ok = in->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, out.rgb.data());
  out.bytes = std::filesystem::file_size(path);
  return ok;
}

struct Case {
  const char* label;
  std::string plugins;  // after the scene's own
  std::string file;     // the output, in the test's folder
  std::string arguments = "";
  OIIO::TypeDesc::BASETYPE stored = OIIO::TypeDesc::UINT8;
  std::function<void(const ReadBack&)> check = nullptr;
  bool linear = false;  // the stored values are linear, not sRGB-encoded
  float tolerance = 0.6f / 255;
  std::string warning = "";  // a message the render must print
};

std::string settings(const std::string& type, const std::string& params) {
  return R"(, {"type": ")" + type + R"(", "name": "s", "params": )" + params + "}";
}

TEST(ImageFormatOutputTest, EachFormatIsWrittenAsItsSettingsAsk) {
  TempFolder dir;
  auto compression = [](const char* kind) {
    return [kind](const ReadBack& r) { EXPECT_EQ(r.spec.get_string_attribute("compression"), kind); };
  };
  const std::vector<Case> cases = {
      {"EXR without settings: float", "", "ref.exr", "", OIIO::TypeDesc::FLOAT, compression("zip"), true, 0},
      {"EXR half, PIZ, attributes", settings("SettingsEXR", R"({"compression": 5, "extra_attributes": "shot=sh010;artist=ann"})"),
       "piz.exr", "", OIIO::TypeDesc::HALF,
       [](const ReadBack& r) {
         EXPECT_EQ(r.spec.get_string_attribute("compression"), "piz");
         EXPECT_EQ(r.spec.get_string_attribute("shot"), "sh010");
         EXPECT_EQ(r.spec.get_string_attribute("artist"), "ann");
         EXPECT_NEAR(r.spec.get_float_attribute("cameraFov"), 40.0f, 1e-3f);
         EXPECT_FLOAT_EQ(r.spec.get_float_attribute("cameraFarClip"), 1e30f);
         EXPECT_FLOAT_EQ(r.spec.get_float_attribute("cameraFilmWidth"), 36.0f);
         // The camera's position in the matrix's last row, its second axis
         // negated in the third (OpenImageIO reads cameraTransform under this name).
         const OIIO::ParamValue* m = r.spec.find_attribute("worldtocamera", OIIO::TypeMatrix44);
         ASSERT_NE(m, nullptr);
         const float want[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 3, 1};  // the third axis looks down -z
         const float* got = static_cast<const float*>(m->data());
         for (int k = 0; k < 16; k++) EXPECT_FLOAT_EQ(got[k], want[k]) << k;
       },
       true, 2e-3f},
      {"EXR float, no compression", settings("SettingsEXR", R"({"compression": 1, "bits_per_channel": 32})"),
       "none.exr", "", OIIO::TypeDesc::FLOAT, compression("none"), true, 0},
      {"EXR RLE", settings("SettingsEXR", R"({"compression": 2})"), "rle.exr", "", OIIO::TypeDesc::HALF,
       compression("rle"), true, 2e-3f},
      {"EXR bad bits", settings("SettingsEXR", R"({"bits_per_channel": 24})"), "bad.exr", "", OIIO::TypeDesc::FLOAT,
       nullptr, true, 0, "image writer: the EXR bits per channel 24 is none of 16, 32; the files are written with 32"},
      {"PNG 16 bits", settings("SettingsPNG", R"({"bits_per_channel": 16})"), "wide.png", "", OIIO::TypeDesc::UINT16,
       nullptr, false, 0.6f / 65535},
      {"PNG level 0", settings("SettingsPNG", R"({"compression": 0})"), "level0.png"},
      {"PNG level 9", settings("SettingsPNG", R"({"compression": 9})"), "level9.png"},
      {"PNG bad bits", settings("SettingsPNG", R"({"bits_per_channel": 12})"), "bad.png", "", OIIO::TypeDesc::UINT8,
       nullptr, false, 0.6f / 255, "image writer: the PNG bits per channel 12 is none of 8, 16; the files are written with 8"},
      {"JPEG quality 100", settings("SettingsJPEG", R"({"quality": 100})"), "q100.jpg", "", OIIO::TypeDesc::UINT8,
       nullptr, false, 0.45f},  // its chroma is halved at the quad's edges; a swapped channel is off by 0.8
      {"JPEG quality 5", settings("SettingsJPEG", R"({"quality": 5})"), "q5.jpg", "", OIIO::TypeDesc::UINT8, nullptr,
       false, 1.0f},
      {"TIFF float", settings("SettingsTIFF", "{}"), "float.tif", "", OIIO::TypeDesc::FLOAT, nullptr, true, 0},
      {"TIFF 16 bits", settings("SettingsTIFF", R"({"bits_per_channel": 16})"), "wide.tif", "", OIIO::TypeDesc::UINT16,
       nullptr, false, 0.6f / 65535},
      {"TIFF 8 bits", settings("SettingsTIFF", R"({"bits_per_channel": 8})"), "narrow.tif"},
      {"SGI 8 bits", settings("SettingsSGI", "{}"), "narrow.sgi"},
      {"SGI 16 bits", settings("SettingsSGI", R"({"bits_per_channel": 16})"), "wide.sgi", "", OIIO::TypeDesc::UINT16,
       nullptr, false, 0.6f / 65535},
      {"TGA uncompressed", settings("SettingsTGA", "{}"), "plain.tga", "", OIIO::TypeDesc::UINT8,
       [](const ReadBack& r) { EXPECT_NE(r.spec.get_string_attribute("compression"), "rle"); }},
      {"TGA run-length", settings("SettingsTGA", R"({"compression": 10})"), "rle.tga", "", OIIO::TypeDesc::UINT8,
       compression("rle")},
  };
  ReadBack reference;
  std::vector<ReadBack> files(cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    const std::string path = dir.write(std::to_string(i) + ".json", scene(c.plugins));
    const RunResult run = runRender("-threads 1 -o " + dir.file(c.file) + " " + c.arguments + path);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("No image writer specified"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("does not support"), std::string::npos) << run.errors;
    if (c.warning.empty()) EXPECT_EQ(run.errors.find("image writer:"), std::string::npos) << run.errors;
    else EXPECT_NE(run.errors.find(c.warning), std::string::npos) << run.errors;
    ReadBack& r = files[i];
    ASSERT_TRUE(readBack(dir.file(c.file), r)) << OIIO::geterror();
    ASSERT_EQ(r.spec.width, 16);
    ASSERT_EQ(r.spec.height, 16);
    EXPECT_EQ(r.spec.format.basetype, c.stored);
    if (c.check) c.check(r);
    if (i == 0) {
      reference = r;
      continue;
    }
    // The same picture as the float EXR, as the format stores it.
    float worst = 0;
    for (size_t k = 0; k < r.rgb.size(); k++) {
      const float want = c.linear ? reference.rgb[k] : linearToSRGB(reference.rgb[k]);
      worst = std::max(worst, std::fabs(r.rgb[k] - want));
    }
    EXPECT_LE(worst, c.tolerance);
  }
  auto bytesOf = [&](const std::string& file) {
    for (size_t i = 0; i < cases.size(); i++)
      if (cases[i].file == file) return files[i].bytes;
    return uintmax_t(0);
  };
  // The compression levels and the quality reach the encoders.
  EXPECT_GT(bytesOf("level0.png"), bytesOf("level9.png"));
  EXPECT_GT(bytesOf("q100.jpg"), bytesOf("q5.jpg"));
  EXPECT_GT(bytesOf("plain.tga"), bytesOf("rle.tga"));
}

// TGA's run-length packets hold at most 128 pixels and stop at a row's
// end: rows of long runs, of no runs and of both read back unchanged.
TEST(ImageFormatOutputTest, RunLengthTGARowsReadBackUnchanged) {
  TempFolder dir;
  const int W = 300, H = 4;
  Image image(W, H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      float* p = image.pixel(x, y);
      const bool run = (y == 0 && x < 200) || y == 2 || (y == 3 && x % 7 < 3);
      const float v = run ? 0.25f : float(x % 2 + x % 5) / 6;
      p[0] = v, p[1] = 1 - v, p[2] = y * 0.2f, p[3] = 1;
    }
  for (int compression : {tgaUncompressed, tgaRunLength}) {
    SCOPED_TRACE(compression);
    const std::string path = dir.file(std::to_string(compression) + ".tga");
    std::string why;
    ASSERT_TRUE(writeTGA(path, image, compression, why)) << why;
    ReadBack r;
    ASSERT_TRUE(readBack(path, r)) << OIIO::geterror();
    ASSERT_EQ(r.spec.width, W);
    ASSERT_EQ(r.spec.height, H);
    int wrong = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        for (int c = 0; c < 3; c++) {
          const float want = std::lround(linearToSRGB(image.pixel(x, y)[c]) * 255) / 255.0f;
          wrong += std::fabs(r.rgb[(size_t(y) * W + size_t(x)) * 3 + size_t(c)] - want) > 1e-6f;
        }
    EXPECT_EQ(wrong, 0);
  }
}

// The output settings' render-element naming and frame padding name the
// files beside the image.
TEST(ImageFormatOutputTest, ElementAndFrameFilesAreNamedAsTheOutputSettingsAsk) {
  TempFolder dir;
  struct Named {
    const char* label;
    std::string params;
    std::string arguments;
    std::vector<std::string> files;
  };
  const std::vector<Named> cases = {
      {"divider", R"({"relements_divider": "_"})", "", {"img.png", "img_131.exr"}},
      {"separate folders", R"({"relements_separateFolders": true})", "", {"img.png", "131/img.131.exr"}},
      {"frame padding", R"({"anim_frame_padding": 2})", "-frames 3-3 ", {"img03.png", "img.13103.exr"}},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    const Named& c = cases[i];
    SCOPED_TRACE(c.label);
    const TempFolder out;
    std::string text = scene(R"(, {"type": "SettingsOutput", "name": "o", "params": )" + c.params + "}");
    text.replace(text.find("\"samples\""), 0, "\"channels\": [131], ");
    const std::string path = dir.write(std::to_string(i) + ".json", text);
    const RunResult run = runRender("-q -o " + out.file("img.png") + " " + c.arguments + path);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const std::string& f : c.files) EXPECT_TRUE(std::filesystem::is_regular_file(out.file(f))) << f;
  }
}

// An OpenEXR file as the OpenEXR library reads it: its windows and its
// stored R, G, B, A, the data window's pixels only, row by row.
struct EXRWindows {
  Imath::Box2i display, data;
  std::vector<float> rgba;
};

EXRWindows readEXRWindows(const std::string& path) {
  Imf::InputFile file(path.c_str());
  EXRWindows out{file.header().displayWindow(), file.header().dataWindow(), {}};
  const int w = out.data.max.x - out.data.min.x + 1, h = out.data.max.y - out.data.min.y + 1;
  out.rgba.assign(size_t(w) * size_t(h) * 4, 0.0f);
  const size_t xs = 4 * sizeof(float), ys = xs * size_t(w);
  char* base = reinterpret_cast<char*>(out.rgba.data()) - size_t(out.data.min.x) * xs - size_t(out.data.min.y) * ys;
  Imf::FrameBuffer fb;
  const char* names[4] = {"R", "G", "B", "A"};
  for (int c = 0; c < 4; c++) fb.insert(names[c], Imf::Slice(Imf::FLOAT, base + size_t(c) * sizeof(float), xs, ys));
  file.setFrameBuffer(fb);
  file.readPixels(out.data.min.y, out.data.max.y);
  return out;
}

// SettingsEXR's auto_data_window: the image's and the render channel's
// EXR files store only the box of the pixels the camera rays' alpha covers
// (a quad on a black background, its box worked out here from the
// camera), the display window stays the whole image, and the stored pixels
// are those of the files written without it.
TEST(ImageFormatOutputTest, AutoDataWindowStoresTheBoxOfTheCoveredPixels) {
  TempFolder dir;
  constexpr int W = 32, H = 24;
  // The quad's edges lie halfway between pixel centres: no centre is near one.
  const float x0 = -0.682f, x1 = 0.341f, y0 = -0.273f, y1 = 0.477f;
  auto sceneWith = [&](bool autoWindow) {
    return R"({"render": {"width": 32, "height": 24, "samples": 1, "seed": 3, "jitter": false, "channels": [131],
      "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "black", "params": {"bg_color": [0, 0, 0], "gi_color": [0.5, 0.5, 0.5]}},
      {"type": "SettingsEXR", "name": "exr", "params": {"bits_per_channel": 32, "auto_data_window": )" +
           std::string(autoWindow ? "true" : "false") + R"(}},
      {"type": "BRDFTeskMtl", "name": "red", "params": {"diffuse": [0.8, 0.1, 0.05]}},
      {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[)" +
           std::to_string(x0) + ", " + std::to_string(y0) + ", 0], [" + std::to_string(x1) + ", " + std::to_string(y0) +
           ", 0], [" + std::to_string(x1) + ", " + std::to_string(y1) + ", 0], [" + std::to_string(x0) + ", " +
           std::to_string(y1) + R"(, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "n", "params": {"geometry": "@quad", "material": "@red"}}]})";
  };
  // The pinhole camera: the ray through a pixel's centre meets the quad's
  // plane 3 units ahead, the horizontal field of view 40 degrees, square pixels.
  const double half = 3 * std::tan(20 * 3.14159265358979 / 180);
  int minX = W, maxX = -1, minY = H, maxY = -1;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const double px = half * ((2 * x + 1.0) / W - 1), py = half * (1 - (2 * y + 1.0) / H) * H / W;
      if (px < x0 || px > x1 || py < y0 || py > y1) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  ASSERT_LT(maxX - minX, W - 2);
  ASSERT_LT(maxY - minY, H - 2);
  for (bool autoWindow : {false, true}) {
    const std::string name = autoWindow ? "window" : "whole";
    const RunResult run =
        runRender("-q -threads 1 -o " + dir.file(name + ".exr") + " " + dir.write(name + ".json", sceneWith(autoWindow)));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
  }
  for (const char* file : {"%s.exr", "%s.131.exr"}) {
    SCOPED_TRACE(file);
    auto path = [&](const char* name) {
      char text[64];
      std::snprintf(text, sizeof text, file, name);
      return dir.file(text);
    };
    const EXRWindows whole = readEXRWindows(path("whole")), window = readEXRWindows(path("window"));
    for (const EXRWindows* f : {&whole, &window}) {
      EXPECT_EQ(f->display.min, Imath::V2i(0, 0));
      EXPECT_EQ(f->display.max, Imath::V2i(W - 1, H - 1));
    }
    EXPECT_EQ(whole.data, whole.display);
    EXPECT_EQ(window.data.min, Imath::V2i(minX, minY));
    EXPECT_EQ(window.data.max, Imath::V2i(maxX, maxY));
    if (window.data.min != Imath::V2i(minX, minY) || window.data.max != Imath::V2i(maxX, maxY)) continue;
    int differ = 0;
    const int w = maxX - minX + 1;
    for (int y = minY; y <= maxY; y++)
      for (int x = minX; x <= maxX; x++)
        for (int c = 0; c < 4; c++)
          differ += window.rgba[(size_t(y - minY) * w + size_t(x - minX)) * 4 + c] !=
                    whole.rgba[(size_t(y) * W + size_t(x)) * 4 + c];
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace
