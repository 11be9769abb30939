// The core type "BitmapBuffer": the pixels of an image file (OpenEXR) as a
// bitmap buffer (EXT_BITMAP_BUFFER) for the plug-ins that read bitmaps
// texel by texel. The file (`file`, found as the scene's assets are) is read
// once per render at the first frame start or size query (whichever comes
// first), and again when the name changes; a missing or unreadable file is
// one error naming the plug-in and the file, and the bitmap is then empty
// (0 by 0, black).
//
// Threads: frame starts and size queries (which run while nothing shades)
// may read the file; pixel reads only read and are safe from any thread.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/BitmapTexels.h"
#include "platform/core/TeskTexture.h"

#include <string>

namespace TUtils {

class ProgressCallback;

class BitmapBufferFile : public TeskPlugin, public BitmapBufferInterface {
public:
  explicit BitmapBufferFile(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<BitmapBufferFile> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;

  void getBitmapSize(int& width, int& height) override;
  AColor getPixel(float x, float y, int filter) override { return pixels.read(x, y); }

  CharString file;

private:
  void load();

  ProgressCallback* log = nullptr;  // the render's, for the messages
  BitmapTexels pixels;
  std::string loaded;  // the name the pixels were read for
  bool tried = false;
};

PluginDesc* bitmapBufferDesc();

}  // namespace TUtils
