/*
 * Turns an image file into linear texels held in one sampler, which the look-ups of the class
 * read. Frame starts and size queries both go through load(), which returns at once while the file
 * name and settings match those of its last attempt. The look-ups themselves never load, so one of
 * those calls has to come first or they find an empty bitmap. A load replaces the sampler, so it
 * must not overlap with look-ups.
 */
#include "platform/renderer/BitmapBufferFile.h"

#include "framework/PluginDescList.h"
#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/imagefile/ImageFile.h"

#include <cmath>

namespace TUtils {

// load() asks for these parameters by the same names, so a renamed one has to change there too.
void BitmapBufferFile::declareParams(ParamBlock<BitmapBufferFile> p) {
  p.String("file", "", "The image file (PNG or OpenEXR) whose pixels the bitmap holds").bind(&BitmapBufferFile::file);
  p.Float("gamma", 1.0f, "The power that makes the stored values linear (color_space 1)").bind(&BitmapBufferFile::gamma);
  p.Int("color_space", colorSpaceGamma, "0: linear, 1: gamma corrected, 2: sRGB").bind(&BitmapBufferFile::colorSpace);
  p.Bool("maya_compatible", false, "A file without alpha takes its alpha from the intensity")
      .bind(&BitmapBufferFile::mayaCompatible);
}

// The bitmap interface is a base of this object, while the filtered one is a member that forwards
// to its owner.
PluginInterface* BitmapBufferFile::getInterface(PluginInterfaceId id) {
  if (id == EXT_BITMAP_BUFFER) return static_cast<BitmapBufferInterface*>(this);
  if (id == EXT_FILTERED_BITMAP) return &filtered;
  return TeskPlugin::getInterface(id);
}

void BitmapBufferFile::renderBegin(TeskRenderer* renderer) {
  TeskPlugin::renderBegin(renderer);
  // Forces the next load() to read the file again even under an unchanged name, so new contents on
  // disk are picked up between renders.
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
  width = sampler.texels().width;
  height = sampler.texels().height;
}

float BitmapBufferFile::toLinear(float s, int colorSpace, float gamma) {
  // The power is taken of the magnitude and the sign put back, since a negative base with a
  // fractional exponent gives NaN: -0.5 at gamma 2 becomes -0.25.
  if (colorSpace == colorSpaceGamma && gamma != 1.0f) return std::copysign(std::pow(std::fabs(s), gamma), s);
  // Negative values fall into the linear part and so never reach the power; a stored 0.5 becomes
  // about 0.214.
  if (colorSpace == colorSpaceSRGB)
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
  return s;
}

void BitmapBufferFile::load() {
  // The parameters themselves: a user's frame start may ask for the size
  // before this plug-in's own frame start has refreshed the members.
  const TeskPluginParameter* param = getParameter("file");
  const char* text = param ? param->getString() : file.ptr();
  const std::string name = text ? text : "";
  const TeskPluginParameter* g = getParameter("gamma");
  const TeskPluginParameter* cs = getParameter("color_space");
  const TeskPluginParameter* mc = getParameter("maya_compatible");
  const float gam = g ? g->getFloat() : gamma;
  const int space = cs ? cs->getInt() : colorSpace;
  const bool maya = mc ? mc->getBool() != 0 : mayaCompatible != 0;
  // The settings belong to the key because the conversion is baked into the texels: a.png with the
  // defaults gives "a.png", a newline, then "1.000000 1 0".
  const std::string key = name + '\n' + std::to_string(gam) + ' ' + std::to_string(space) + ' ' + (maya ? "1" : "0");
  if (tried && key == loaded) return;
  // Set before the attempt, so that a file that fails is reported once and not again at every
  // frame.
  tried = true;
  loaded = key;
  // Emptied first, so the early returns below leave no pixels of an earlier file behind.
  sampler = TexelSampler();
  const char* self = getPluginName() ? getPluginName() : "BitmapBuffer";
  if (name.empty()) {
    if (log) log->error("[BitmapBuffer] %s: no file given\n", self);
    return;
  }
  Image image;
  std::string error;
  if (!readImageFile(resolveAssetPath(name.c_str()), image, error, maxBitmapPixels)) {
    if (log) log->error("[BitmapBuffer] %s: cannot read the file %s: %s\n", self, name.c_str(), error.c_str());
    return;
  }
  BitmapTexels texels(image.width, image.height);
  for (int j = 0; j < image.height; j++)
    for (int i = 0; i < image.width; i++) {
      const float* p = image.pixel(i, j);
      const Color c(toLinear(p[0], space, gam), toLinear(p[1], space, gam), toLinear(p[2], space, gam));
      // The mean is of the converted colour: a stored grey of 0.5 at gamma 2 gets alpha 0.25. An
      // alpha from the file is kept as stored, without gamma.
      const float alpha = maya && !image.hasAlpha ? (c.r + c.g + c.b) / 3.0f : p[3];
      texels.at(i, j) = AColor(c, alpha);
    }
  sampler = TexelSampler(std::move(texels));
}

// One description, built at the first call and shared by all callers, who must not delete it. Its
// interface list has to agree with what getInterface() answers.
PluginDesc* bitmapBufferDesc() {
  static PluginClassDesc<BitmapBufferFile> desc(2026121903, "BitmapBuffer",
                                                {EXT_TESK_PLUGIN, EXT_BITMAP_BUFFER, EXT_FILTERED_BITMAP});
  return &desc;
}

}  // namespace TUtils
