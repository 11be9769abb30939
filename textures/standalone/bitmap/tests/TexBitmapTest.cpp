// TexBitmap through the built library over core bitmap buffers: the
// descriptors and paramdump's listing; every PNG form and an EXR give each
// texel at its centre, and the whole image's mean under a footprint
// covering it; what the texture passes to a bitmap (tile modes, the second
// point, a filtered bitmap alone) and its warning without one; bad files.
#include "textures/standalone/tests/BitmapFixtures.h"

#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>

#include <fstream>
#include <iterator>

using namespace textest;

namespace {

TEST(TexBitmapLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexBitmap", "Bitmap Texture plugin for Tesk", 2004120521);
  StandaloneRig rig;
  // The tests of the real-time description cast this interface without checking it, so its
  // presence is checked here.
  EXPECT_NE(rig.texture("TexBitmap").plugin->getInterface(EXT_RTTEX), nullptr);
}

TEST(TexBitmapLibrary, ParamdumpListsTheMappedBlockWithTileThenTheBitmap) {
  // The expected lines are joined in the order of the parameter blocks: the common ones, tile, the
  // mapped ones, then the bitmap.
  std::vector<std::string> lines = commonLines;
  lines.push_back("tile: integer = 1, 0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V");
  lines.insert(lines.end(), mappedLines.begin(), mappedLines.end());
  lines.push_back("bitmap: plugin");
  expectParamdumpListing("TexBitmap", lines);
}

// One file's texels read back through TexBitmap at their centres.
struct TexelCase {
  const char* label;
  std::string file;
  // Parameters beyond the file, which expectTexels adds itself.
  Params bitmapParams;
  int w, h;
  std::vector<AColor> texels;  // expected, row by row from the top
  // Largest difference allowed per channel. Values used as stored get 1e-5, while the sRGB and
  // gamma cases get one 8-bit step, 1 / 255.
  float tol;
};

// Loads the file into a core bitmap and reads every texel back through the texture with no
// footprint, adding up the expected mean on the way for one last look-up over a wide footprint.
void expectTexels(const TexelCase& c) {
  SCOPED_TRACE(c.label);
  StandaloneRig rig;
  Params params = c.bitmapParams;
  params.push_back({"file", S(c.file)});
  CoreBitmap bmp(rig, params);
  int w = 0, h = 0;
  bmp.buffer()->getBitmapSize(w, h);
  // A wrong size ends this case, because the loops below index c.texels by the expected width and
  // height. The caller still goes on to its next case.
  ASSERT_EQ(w, c.w);
  ASSERT_EQ(h, c.h);
  rig.texture("TexBitmap", {{"bitmap", P(bmp.plugin)}});
  rig.begin();
  AColor mean(0, 0, 0, 0);
  for (int j = 0; j < c.h; j++)
    for (int i = 0; i < c.w; i++) {
      SCOPED_TRACE("texel " + std::to_string(i) + ", " + std::to_string(j));
      const AColor& e = c.texels[size_t(j * c.w + i)];
      // Texel rows count from the top while v rises from the bottom, hence 1 - v. In a 2 x 2 image
      // the top left texel is read at u = 0.25, v = 0.75.
      expectColor(rig.color((i + 0.5f) / c.w, 1 - (j + 0.5f) / c.h), e, c.tol);
      // Each texel weighs the same, a quarter in a 2 x 2 image, and alpha is averaged like the
      // colours.
      const float k = 1.0f / float(c.w * c.h);
      mean = AColor(mean.color.r + e.color.r * k, mean.color.g + e.color.g * k, mean.color.b + e.color.b * k,
                    mean.alpha + e.alpha * k);
    }
  // Three whole periods each way (tile 1): the image's mean.
  expectColor(rig.color(0.5f, 0.5f, 1.5f, 1.5f), mean, 1e-3f);
  EXPECT_TRUE(rig.log.warnings.empty());
}

TEST(TexBitmapTest, EveryPNGFormAndAnEXRGiveTheirTexelsAtTheCentres) {
  TempFolder dir;
  // Scale factors that bring the largest 8-bit and 16-bit sample to 1.
  const float k8 = 1 / 255.0f, k16 = 1 / 65535.0f;
  // 2 x 2 RGBA, 8 bits.
  const std::vector<int> rgba8 = {255, 0, 0, 255, 0, 128, 0, 200, 10, 20, 30, 0, 250, 251, 252, 253};
  ASSERT_TRUE(writeTestPNG(dir.file("rgba8.png"), 2, 2, PNG_COLOR_TYPE_RGBA, 8, rgba8));
  // Builds the expected colours from raw samples: 1 channel is grey, 2 grey and alpha, 3 RGB and 4
  // RGBA. Grey is copied to all three colours, and alpha is 1 where the file has none, so an 8-bit
  // grey of 64 gives 0.251 three times with alpha 1. The sample count must be a multiple of
  // channels.
  auto rgbaOf = [](const std::vector<int>& s, int channels, float k, bool srgb) {
    std::vector<AColor> out;
    for (size_t i = 0; i < s.size(); i += size_t(channels)) {
      // Only colours pass through the sRGB curve. Alpha is scaled and nothing more.
      auto lin = [&](int v) { return srgb ? srgbDecoded(v * k) : v * k; };
      out.push_back(channels >= 3 ? AColor(lin(s[i]), lin(s[i + 1]), lin(s[i + 2]), channels == 4 ? s[i + 3] * k : 1)
                                  : AColor(lin(s[i]), lin(s[i]), lin(s[i]), channels == 2 ? s[i + 1] * k : 1));
    }
    return out;
  };
  // 2 x 2 RGB, 16 bits; grey, grey and alpha; a palette with and without transparency; 2-bit grey; 3 x 2 EXR.
  const std::vector<int> rgb16 = {65535, 0, 1, 256, 32768, 65534, 12345, 54321, 999, 0, 0, 0};
  ASSERT_TRUE(writeTestPNG(dir.file("rgb16.png"), 2, 2, PNG_COLOR_TYPE_RGB, 16, rgb16));
  const std::vector<int> grey8 = {0, 64, 128, 255};
  ASSERT_TRUE(writeTestPNG(dir.file("grey8.png"), 2, 2, PNG_COLOR_TYPE_GRAY, 8, grey8));
  const std::vector<int> greyA16 = {0, 65535, 40000, 20000, 65535, 0, 1, 2};
  ASSERT_TRUE(writeTestPNG(dir.file("greya16.png"), 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 16, greyA16));
  const std::vector<int> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // The transparency list has two entries for three colours, and PNG treats the rest as opaque.
  // Indices 0, 1, 2, 1 thus give red with alpha 128 / 255, then green, blue and green at alpha 1.
  ASSERT_TRUE(writeTestPNG(dir.file("plte.png"), 2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 1}, palette, {128, 255}));
  ASSERT_TRUE(writeTestPNG(dir.file("plte-opaque.png"), 2, 2, PNG_COLOR_TYPE_PALETTE, 2, {2, 0, 1, 2}, palette));
  // Two-bit samples run from 0 to 3, so the expected greys are 0, 1/3, 2/3 and 1.
  ASSERT_TRUE(writeTestPNG(dir.file("grey2.png"), 2, 2, PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3}));
  std::vector<int> rgb9;
  // 27 samples fill 3 x 3 RGB texels. The step of 37 modulo 256 makes them all differ, so a texel
  // put in the wrong place by the interlacing shows up.
  for (int i = 0; i < 27; i++) rgb9.push_back((i * 37) % 256);
  ASSERT_TRUE(writeTestPNG(dir.file("adam7.png"), 3, 3, PNG_COLOR_TYPE_RGB, 8, rgb9, {}, {}, true));
  Image exr(3, 2);
  // The 24 values run from -1.5 to 7.01, alpha included, so any clamping to the 0 to 1 range would
  // fail the comparison.
  for (size_t i = 0; i < exr.rgba.size(); i++) exr.rgba[i] = float(i) * 0.37f - 1.5f;  // negative and over 1 too
  std::string error;
  ASSERT_TRUE(writeEXR(dir.file("texels.exr"), exr, error)) << error;
  std::vector<AColor> exrTexels;
  for (size_t i = 0; i < exr.rgba.size(); i += 4)
    exrTexels.push_back(AColor(exr.rgba[i], exr.rgba[i + 1], exr.rgba[i + 2], exr.rgba[i + 3]));
  // Colours are raised to the power 2.2 and alpha is left alone: a stored 128 becomes about 0.22
  // as a colour.
  std::vector<AColor> gamma22;
  for (size_t i = 0; i < rgba8.size(); i += 4)
    gamma22.push_back(AColor(std::pow(rgba8[i] * k8, 2.2f), std::pow(rgba8[i + 1] * k8, 2.2f),
                             std::pow(rgba8[i + 2] * k8, 2.2f), rgba8[i + 3] * k8));
  std::vector<AColor> greyMaya = rgbaOf(grey8, 1, k8, false);
  // With maya_compatible a grey file without alpha takes its grey as alpha, so a stored 64 gives
  // 0.251 in all four channels.
  for (AColor& c : greyMaya) c.alpha = c.color.r;
  const float third = 1 / 3.0f;
  // The first four cases read the same file, so their differences come only from the colour space
  // and gamma. Linear with a gamma of 2.2 must equal the plain case.
  const TexelCase cases[] = {
      {"8-bit RGBA, as stored", dir.file("rgba8.png"), {}, 2, 2, rgbaOf(rgba8, 4, k8, false), 1e-5f},
      {"8-bit RGBA, sRGB", dir.file("rgba8.png"), {{"color_space", I(2)}}, 2, 2, rgbaOf(rgba8, 4, k8, true), k8},
      {"8-bit RGBA, gamma 2.2", dir.file("rgba8.png"), {{"color_space", I(1)}, {"gamma", F(2.2)}}, 2, 2, gamma22, k8},
      {"8-bit RGBA, linear ignores the gamma", dir.file("rgba8.png"), {{"color_space", I(0)}, {"gamma", F(2.2)}}, 2, 2,
       rgbaOf(rgba8, 4, k8, false), 1e-5f},
      {"16-bit RGB, alpha 1", dir.file("rgb16.png"), {}, 2, 2, rgbaOf(rgb16, 3, k16, false), 1e-5f},
      {"8-bit grey", dir.file("grey8.png"), {}, 2, 2, rgbaOf(grey8, 1, k8, false), 1e-5f},
      {"8-bit grey, maya_compatible: alpha from intensity", dir.file("grey8.png"), {{"maya_compatible", B(true)}}, 2,
       2, greyMaya, 1e-5f},
      {"16-bit grey and alpha", dir.file("greya16.png"), {}, 2, 2, rgbaOf(greyA16, 2, k16, false), 1e-5f},
      {"palette with tRNS",
       dir.file("plte.png"),
       {},
       2,
       2,
       {AColor(1, 0, 0, 128 * k8), AColor(0, 1, 0, 1), AColor(0, 0, 1, 1), AColor(0, 1, 0, 1)},
       1e-5f},
      {"2-bit palette, opaque",
       dir.file("plte-opaque.png"),
       {},
       2,
       2,
       {AColor(0, 0, 1, 1), AColor(1, 0, 0, 1), AColor(0, 1, 0, 1), AColor(0, 0, 1, 1)},
       1e-5f},
      {"2-bit grey",
       dir.file("grey2.png"),
       {},
       2,
       2,
       {AColor(0, 0, 0, 1), AColor(third, third, third, 1), AColor(2 * third, 2 * third, 2 * third, 1),
        AColor(1, 1, 1, 1)},
       1e-5f},
      {"3 x 3 RGB, interlaced", dir.file("adam7.png"), {}, 3, 3, rgbaOf(rgb9, 3, k8, false), 1e-5f},
      {"3 x 2 OpenEXR, linear floats", dir.file("texels.exr"), {}, 3, 2, exrTexels, 1e-5f},
  };
  for (const TexelCase& c : cases) expectTexels(c);
}

TEST(TexBitmapTest, PassesTheTileModeAndUVsAndWarnsWithoutABitmapBuffer) {
  for (int tile = 0; tile <= 3; tile++) {
    SCOPED_TRACE("tile " + std::to_string(tile));
    // The flags select, in order, a plain buffer, a filtered bitmap and the need for a second
    // point. The recorder answers with a different fixed colour for each kind of look-up, so the
    // colour that comes back tells which one the texture used.
    RecordingBitmap bmp(true, false, false);
    StandaloneRig rig;
    rig.texture("TexBitmap", {{"bitmap", P(&bmp)}, {"tile", I(tile)}});
    rig.begin();
    expectColor(rig.color(0.3f, 0.6f), AColor(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(bmp.tile, tile);
    EXPECT_FLOAT_EQ(bmp.lastU, 0.3f);
    EXPECT_FLOAT_EQ(bmp.lastV, 0.6f);
    // With a footprint the recorder's other plain colour must come back, and the tile mode must
    // arrive on that path too.
    expectColor(rig.color(0.2f, 0.4f, 0.01f, 0.01f), AColor(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(bmp.tile, tile);
  }
  {
    SCOPED_TRACE("the default tile mode is 1");
    RecordingBitmap bmp(true, false, false);
    StandaloneRig rig;
    rig.texture("TexBitmap", {{"bitmap", P(&bmp)}});
    rig.begin();
    rig.color(0.5f, 0.5f);
    EXPECT_EQ(bmp.tile, 1);
  }
  {
    SCOPED_TRACE("a filtered bitmap that needs no second point gets the first again");
    RecordingBitmap bmp(true, true, false);
    StandaloneRig rig;
    rig.texture("TexBitmap", {{"bitmap", P(&bmp)}, {"tile", I(2)}});
    rig.begin();
    // The recorder offers both kinds here, and the filtered one must serve a look-up that has a
    // footprint.
    expectColor(rig.color(0.2f, 0.7f, 0.01f, 0.01f), AColor(0.125f, 0.25f, 0.375f, 1));
    EXPECT_FLOAT_EQ(bmp.u2, 0.2f);
    EXPECT_FLOAT_EQ(bmp.v2, 0.7f);
    EXPECT_EQ(bmp.tile, 2);
  }
  {
    SCOPED_TRACE("one that needs it gets the placed second point; the hit point is restored");
    RecordingBitmap bmp(true, true, true);
    StandaloneRig rig;
    rig.texture("TexBitmap", {{"bitmap", P(&bmp)}});
    rig.begin();
    TeskContext& c = rig.at(0.2f, 0.7f, 0.01f, 0.01f);
    // The second point is set by hand on the context, so the texture is called directly with that
    // same context.
    c.rayresult.secondHitPoint = TracePoint(0.6, 0.1, 0);
    rig.self->color()->getTexColor(c);
    EXPECT_FLOAT_EQ(bmp.lastU, 0.2f);
    EXPECT_NEAR(bmp.u2, 0.6f, 1e-6f);
    EXPECT_NEAR(bmp.v2, 0.1f, 1e-6f);
    // The texture must leave the shading point exactly as it found it. The comparison is exact,
    // and 0.2f widened to double is not the double 0.2, hence the casts.
    EXPECT_EQ(c.rayresult.hitPoint.x, double(0.2f));
    EXPECT_EQ(c.rayresult.hitPoint.y, double(0.7f));
    EXPECT_EQ(c.currentPoint.x, double(0.2f));
  }
  {
    SCOPED_TRACE("a filtered bitmap alone: the warning, black plain look-ups, filtered ones served");
    RecordingBitmap bmp(false, true, false);
    StandaloneRig rig;
    rig.texture("TexBitmap", {{"bitmap", P(&bmp)}});
    rig.begin();
    // A filtered bitmap alone does not count as a bitmap buffer, so the warning comes although
    // look-ups with a footprint still work.
    EXPECT_EQ(rig.log.warnings, std::vector<std::string>{"[TexBitmap] No bitmap buffer specified.\n"});
    expectColor(rig.color(0.5f, 0.5f), AColor(0, 0, 0, 0));
    expectColor(rig.color(0.5f, 0.5f, 0.01f, 0.01f), AColor(0.125f, 0.25f, 0.375f, 1));
    // The bounds start at 1, so a call that leaves them untouched fails the check for 0.
    AColor lo(1, 1, 1, 1), hi(1, 1, 1, 1);
    rig.bounds(lo, hi);
    expectColor(lo, AColor(0, 0, 0, 0));
    expectColor(hi, AColor(0, 0, 0, 0));
  }
  {
    SCOPED_TRACE("no bitmap: the warning once per frame, black");
    StandaloneRig rig;
    rig.texture("TexBitmap");
    rig.begin();
    rig.frame();
    // rig.begin gives the first warning and rig.frame the second.
    EXPECT_EQ(rig.log.warnings.size(), 2u);
    expectColor(rig.color(0.5f, 0.5f), AColor(0, 0, 0, 0));
    expectColor(rig.color(0.5f, 0.5f, 0.1f, 0.1f), AColor(0, 0, 0, 0));
  }
}

// The one error a bad `file` gives, naming the plug-in and the file; the
// bitmap is then empty and the texture transparent black.
void expectRefused(const std::string& file, const std::string& why) {
  SCOPED_TRACE(why);
  StandaloneRig rig;
  ErrorLog errors;
  // The log must be in place before the bitmap is made, because its size is already checked right
  // after construction.
  rig.renderer.getSequenceData().progress = &errors;
  CoreBitmap bmp(rig, {{"file", S(file)}});
  // Starting from -1 shows whether the size is really written as 0.
  int w = -1, h = -1;
  bmp.buffer()->getBitmapSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // A second message would fail as well as none, and the next lines need the first entry to exist.
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_NE(errors.errors[0].find("bmp"), std::string::npos) << errors.errors[0];
  EXPECT_NE(errors.errors[0].find(file), std::string::npos) << errors.errors[0];
  rig.texture("TexBitmap", {{"bitmap", P(bmp.plugin)}});
  rig.begin();
  expectColor(rig.color(0.5f, 0.5f), AColor(0, 0, 0, 0));
  // errors is destroyed before rig, so the renderer goes back to the rig's own log first.
  rig.renderer.getSequenceData().progress = &rig.log;
}

// Reads the file byte for byte. The tests below cut and patch the result, so binary mode matters.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BitmapBufferFileTest, EveryPrefixAHugeHeaderAFolderAndAFIFOAreOneErrorEach) {
  TempFolder dir;
  ASSERT_TRUE(writeTestPNG(dir.file("ok.png"), 2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<int>(12, 7)));
  Image small(3, 2);
  std::string error;
  ASSERT_TRUE(writeEXR(dir.file("ok.exr"), small, error));
  for (const char* name : {"ok.png", "ok.exr"}) {
    const std::string whole = bytesOf(dir.file(name));
    // The lengths run from 0, an empty file, to one byte short of the whole. Each cut gets its own
    // name, so the error must name that very file.
    for (size_t n = 0; n < whole.size(); n++) {
      const std::string cut = dir.write("cut-" + std::to_string(n) + "-" + name, whole.substr(0, n));
      expectRefused(cut, std::string(name) + " cut to " + std::to_string(n) + " bytes");
      // An assertion inside expectRefused only leaves that function. This check stops the loop, so
      // one fault is not repeated for every remaining length.
      if (HasFatalFailure()) return;
    }
  }
  // A PNG header claiming 10^6 x 10^6 pixels (its CRC mended), and an EXR
  // whose data window claims as much.
  std::string png = bytesOf(dir.file("ok.png"));
  // Writes the highest byte first, as PNG stores numbers: 1000000 is 0x000F4240 and becomes 00 0F
  // 42 40.
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) s[at + size_t(k)] = char(v >> (24 - 8 * k));
  };
  // After the 8-byte signature, 4 bytes of length and 4 of chunk type, the width lies at 16 and
  // the height at 20. The CRC at 29 covers the 17 bytes from 12, type and header data. With it
  // mended, the file must be refused for its size and not for a bad checksum.
  put32(png, 16, 1000000);
  put32(png, 20, 1000000);
  put32(png, 29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
  expectRefused(dir.write("huge.png", png), "a PNG of 10^6 x 10^6");
  std::string exr = bytesOf(dir.file("ok.exr"));
  // An EXR header stores an attribute's name and type, each ended by a zero byte, then a 4-byte
  // size and the value. The zeros are appended one by one because a string literal would end at
  // the first, and the size is why the write below skips 4 more bytes.
  const std::string key = std::string("dataWindow") + '\0' + "box2i" + '\0';
  const size_t at = exr.find(key);
  ASSERT_NE(at, std::string::npos);
  // The window holds the smallest x and y, then the largest, both inclusive, so 999999 means
  // 1000000 pixels each way.
  const int32_t window[4] = {0, 0, 999999, 999999};
  std::memcpy(&exr[at + key.size() + 4], window, sizeof(window));
  expectRefused(dir.write("huge.exr", exr), "an EXR of 10^6 x 10^6");
  expectRefused(dir.write("text.png", "neither image"), "a text file");
  expectRefused(dir.file("missing.png"), "a missing file");
  std::filesystem::create_directory(dir.file("folder.png"));
  expectRefused(dir.file("folder.png"), "a folder");
  // Opening a FIFO for reading normally waits for a writer, and none comes here. A loader that did
  // so would hang the test, so it has to refuse the path without waiting.
  ASSERT_EQ(::mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
  expectRefused(dir.file("fifo.png"), "a FIFO");
}

}  // namespace
