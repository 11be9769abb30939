// The core type "BitmapBuffer": the pixels of an image file (PNG or
// OpenEXR, told apart by the file's first bytes) as a bitmap buffer
// (EXT_BITMAP_BUFFER) and a filtered bitmap (EXT_FILTERED_BITMAP, which
// needs no second point) for the textures and the plug-ins that read
// bitmaps texel by texel.
//
// The file (`file`, found as the scene's assets are) is read once per render
// at the first frame start or size query (whichever comes first), and again
// when the name changes; every render thread then reads the one copy. The
// stored values become linear by `color_space`: 0 as they are, 1 raised to
// `gamma`, 2 decoded from sRGB (any other value: as they are). With
// `maya_compatible` a file without alpha takes its alpha from the linear
// colour's intensity (the mean of r, g and b). Look-ups, tile modes and
// filters are TexelSampler's.
//
// The file is outside input: only a regular file is opened, and its
// header's size is checked against the file's length and against
// maxBitmapPixels before anything is allocated. A missing, damaged,
// truncated or unsupported file, or a folder, FIFO or device named as
// `file`, is one error naming the plug-in and the file; the bitmap is then
// empty (0 by 0, every look-up transparent black).
//
// Threads: frame starts and size queries (which run while nothing shades)
// may read the file; look-ups only read and are safe from any thread.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TexelSampler.h"
#include "platform/core/TeskTexture.h"

#include <string>

namespace TUtils {

class ProgressCallback;

class BitmapBufferFile : public TeskPlugin, public BitmapBufferInterface {
public:
  // color_space values.
  static constexpr int colorSpaceLinear = 0;
  static constexpr int colorSpaceGamma = 1;
  static constexpr int colorSpaceSRGB = 2;
  // The most texels one bitmap holds: its texels and filter tables take
  // at most 1 GiB.
  static constexpr int64_t maxBitmapPixels = (int64_t(1) << 30) / TexelSampler::bytesPerTexel;

  explicit BitmapBufferFile(TeskPluginDesc* desc) : TeskPlugin(desc), filtered(*this) {}
  static void declareParams(ParamBlock<BitmapBufferFile> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;

  void getBitmapSize(int& width, int& height) override;
  AColor getPixel(float x, float y, int filter) override { return sampler.texels().read(x, y); }
  AColor getColor(float u, float v, int tile) override { return sampler.colorAt(u, v, tile); }
  AColor getFilteredColor(float u, float v, float du, float dv, int tile) override {
    return sampler.boxMean(u, v, du, dv, tile);
  }
  int getColorBounds(AColor& lo, AColor& hi) override { return sampler.colorBounds(lo, hi) ? 1 : 0; }

  // The linear value of a stored one under a colour space and gamma.
  static float toLinear(float stored, int colorSpace, float gamma);

  CharString file;
  float gamma = 1;
  int colorSpace = colorSpaceGamma;
  int mayaCompatible = 0;

private:
  // The filtered look-up with a second point, which this bitmap does not read.
  struct Filtered : FilteredBitmapInterface {
    explicit Filtered(BitmapBufferFile& owner) : owner(owner) {}
    PluginBase* getPlugin() override { return owner.getPlugin(); }
    AColor getFilteredColor(float u, float v, float du, float dv, float, float, int tile, TeskContext&) override {
      return owner.getFilteredColor(u, v, du, dv, tile);
    }
    BitmapBufferFile& owner;
  };

  void load();

  Filtered filtered;
  ProgressCallback* log = nullptr;  // the render's, for the messages
  TexelSampler sampler;
  std::string loaded;  // the name and settings the pixels were read for
  bool tried = false;
};

PluginDesc* bitmapBufferDesc();

}  // namespace TUtils
