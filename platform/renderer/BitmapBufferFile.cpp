#include "platform/renderer/BitmapBufferFile.h"

#include "framework/PluginDescList.h"
#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/imagefile/ImageFile.h"

namespace TUtils {

void BitmapBufferFile::declareParams(ParamBlock<BitmapBufferFile> p) {
  p.String("file", "", "The image file (OpenEXR) whose pixels the bitmap holds").bind(&BitmapBufferFile::file);
}

PluginInterface* BitmapBufferFile::getInterface(PluginInterfaceId id) {
  if (id == EXT_BITMAP_BUFFER) return static_cast<BitmapBufferInterface*>(this);
  return TeskPlugin::getInterface(id);
}

void BitmapBufferFile::renderBegin(TeskRenderer* renderer) {
  TeskPlugin::renderBegin(renderer);
  tried = false;
  log = renderer ? renderer->getSequenceData().progress : nullptr;
}

void BitmapBufferFile::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  log = renderer ? renderer->getSequenceData().progress : nullptr;
  load();
}

void BitmapBufferFile::getBitmapSize(int& width, int& height) {
  load();
  width = pixels.width;
  height = pixels.height;
}

void BitmapBufferFile::load() {
  // The parameter itself: a user's frame start may ask for the size before
  // this plug-in's own frame start has refreshed `file`.
  const TeskPluginParameter* param = getParameter("file");
  const char* text = param ? param->getString() : file.ptr();
  const std::string name = text ? text : "";
  if (tried && name == loaded) return;
  tried = true;
  loaded = name;
  pixels = BitmapTexels();
  const char* self = getPluginName() ? getPluginName() : "BitmapBuffer";
  if (name.empty()) {
    if (log) log->error("[BitmapBuffer] %s: no file given\n", self);
    return;
  }
  Image image;
  std::string error;
  if (!readEXR(resolveAssetPath(name.c_str()), image, error)) {
    if (log) log->error("[BitmapBuffer] %s: cannot read the file %s: %s\n", self, name.c_str(), error.c_str());
    return;
  }
  pixels = BitmapTexels(image.width, image.height);
  for (int j = 0; j < image.height; j++)
    for (int i = 0; i < image.width; i++) {
      const float* p = image.pixel(i, j);
      pixels.at(i, j) = AColor(Color(p[0], p[1], p[2]), p[3]);
    }
}

PluginDesc* bitmapBufferDesc() {
  static PluginClassDesc<BitmapBufferFile> desc(2026121903, "BitmapBuffer", {EXT_TESK_PLUGIN, EXT_BITMAP_BUFFER});
  return &desc;
}

}  // namespace TUtils
