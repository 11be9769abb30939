// What the bitmap tests share: small PNG files of every form written with
// libpng, a core "BitmapBuffer" begun on a rig's renderer, and the sRGB
// decoding of the standard (written out here, not taken from the code).
#pragma once
#include "platform/renderer/BitmapBufferFile.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace textest {

// A PNG of `colorType` and `depth` whose samples (one per channel, row by
// row, as stored) are `samples`; a palette file takes `palette` (r, g, b
// triples) and `alphas` (its tRNS entries, may be empty); `interlaced`
// writes it in Adam7 passes.
inline bool writeTestPNG(const std::string& path, int w, int h, int colorType, int depth,
                         const std::vector<int>& samples, const std::vector<int>& palette = {},
                         const std::vector<int>& alphas = {}, bool interlaced = false) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  for (size_t i = 0; i + 2 < palette.size(); i += 3)
    plte.push_back(png_color{png_byte(palette[i]), png_byte(palette[i + 1]), png_byte(palette[i + 2])});
  std::vector<png_byte> trns(alphas.begin(), alphas.end());
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), int(plte.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
  png_write_info(png, info);
  const int channels = png_get_channels(png, info);
  const size_t perRow = size_t(w) * size_t(channels);
  const size_t rowBytes = (perRow * size_t(depth) + 7) / 8;
  std::vector<png_byte> image(rowBytes * size_t(h), 0);
  std::vector<png_bytep> rows;
  for (int y = 0; y < h; y++) {
    png_byte* row = image.data() + rowBytes * size_t(y);
    rows.push_back(row);
    for (size_t k = 0; k < perRow; k++) {
      const int v = samples[size_t(y) * perRow + k];
      if (depth == 16) {
        row[2 * k] = png_byte(v >> 8);
        row[2 * k + 1] = png_byte(v);
      } else if (depth == 8) {
        row[k] = png_byte(v);
      } else {  // packed from the high bits
        const size_t bit = k * size_t(depth);
        row[bit / 8] |= png_byte(v << (8 - depth - int(bit % 8)));
      }
    }
  }
  png_write_image(png, rows.data());  // all the passes of an interlaced file
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

inline float srgbDecoded(float s) { return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f); }

// A core "BitmapBuffer" with the values, begun on `rig`'s renderer (its
// messages in rig.log) and ended with the rig's destruction order: make it
// after the rig.
struct CoreBitmap {
  CoreBitmap(StandaloneRig& rig, const Params& params) : rig(rig) {
    plugin = TUtils::bitmapBufferDesc()->newPlugin(nullptr);
    plugin->setPluginName("bmp");
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    for (const auto& [name, value] : params) tesk->setParameter(new TeskPluginParameter(name, value));
    tesk->renderBegin(&rig.renderer);
    tesk->frameBegin(&rig.renderer);
  }
  ~CoreBitmap() {
    tesk->frameEnd(&rig.renderer);
    tesk->renderEnd(&rig.renderer);
    TUtils::bitmapBufferDesc()->deletePlugin(plugin);
  }
  BitmapBufferInterface* buffer() const {
    return static_cast<BitmapBufferInterface*>(plugin->getInterface(EXT_BITMAP_BUFFER));
  }
  StandaloneRig& rig;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
};

// The error lines of a frame.
class ErrorLog : public ProgressCallback {
public:
  void writeLine(LineKind kind, int, const char* text) override {
    if (kind == lineError) errors.push_back(text);
  }
  std::vector<std::string> errors;
};

inline TeskParamValue S(const std::string& s) { return TeskParamValue::ofText(s); }

// A bitmap that records what it is asked, answering the plain interface,
// the filtered one, or both, with colours a test sets (its bounds are
// (0, 0, 0, 0) to (2, 2, 2, 1)).
class RecordingBitmap : public PluginBase, public BitmapBufferInterface {
public:
  RecordingBitmap(bool plain, bool filteredToo, bool secondUV)
      : plain(plain), filteredToo(filteredToo), filtered(*this, secondUV) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_BITMAP_BUFFER && plain) return static_cast<BitmapBufferInterface*>(this);
    if (id == EXT_FILTERED_BITMAP && filteredToo) return &filtered;
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  AColor getColor(float u, float v, int t) override {
    lastU = u, lastV = v, tile = t;
    return plainColor;
  }
  AColor getFilteredColor(float u, float v, float du, float dv, int t) override {
    lastU = u, lastV = v, lastDu = du, lastDv = dv, tile = t;
    return filteredColor;
  }
  int getColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(0, 0, 0, 0);
    hi = AColor(2, 2, 2, 1);
    return 1;
  }
  struct Filtered : FilteredBitmapInterface {
    Filtered(RecordingBitmap& owner, bool second) : owner(owner), second(second) {}
    PluginBase* getPlugin() override { return &owner; }
    bool needsSecondUV() override { return second; }
    AColor getFilteredColor(float u, float v, float, float, float u2, float v2, int t, TeskContext&) override {
      owner.lastU = u, owner.lastV = v, owner.u2 = u2, owner.v2 = v2, owner.tile = t;
      return AColor(0.125f, 0.25f, 0.375f, 1);
    }
    RecordingBitmap& owner;
    bool second;
  };
  bool plain, filteredToo;
  Filtered filtered;
  AColor plainColor{0.25f, 0.5f, 0.75f, 1}, filteredColor{0.5f, 0.5f, 0.5f, 1};
  float lastU = -1, lastV = -1, lastDu = 0, lastDv = 0, u2 = -1, v2 = -1;
  int tile = -1;
};

}  // namespace textest
