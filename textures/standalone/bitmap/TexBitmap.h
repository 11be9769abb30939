// TexBitmap: a mapped texture whose colour comes from a bitmap buffer
// plug-in of the core, bound to `bitmap`. The texture decodes no image: it
// asks the bitmap for the colour at the placed (u, v) under its `tile`
// mode, for the mean over the footprint when the context asks for filtered
// look-ups, and, when the bitmap's filter reads a second point of texture
// space, places the context's second point too (TeskContext's
// secondHitPoint swapped in for the hit and shading points while the
// placement runs).
// The bump is the framework's by differences. It writes its own real-time
// description (TexBitmapRT.cpp): its input names and bitmap id for
// "ParamList", the bitmap and generator lines for "MaterialDescriptor",
// and OpenCL colour and bump code reading the bitmap's file as an image.
//
// Without a bitmap, or with one that is no bitmap buffer, each frame start
// warns once and the plain look-ups are transparent black; a filtered
// bitmap alone still serves the filtered look-ups.
//
// Owns nothing: the bitmap plug-in and its interfaces are the core's, taken
// again at every frame start. Threads: look-ups run on every render thread
// at once and only read (the second-point placement writes only the
// calling thread's context, and restores it); frameBegin and writeRTSource
// run while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class BitmapBufferInterface;
class FilteredBitmapInterface;

class TexBitmap : public MappedTexture {
public:
  explicit TexBitmap(TeskPluginDesc* desc) : MappedTexture(desc, hasTile) {}
  static void declareParams(ParamBlock<TexBitmap> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;
  void frameBegin(TeskRenderer* renderer) override;

  // The gamma the real-time description registers a bitmap with: the
  // "ParamList" rule (sRGB as 2.2) or the colour rule (sRGB as 1/2.2); the
  // colour space goes to `colorSpace`.
  static constexpr int gammaRuleParamList = 0;
  static constexpr int gammaRuleColor = 1;
  float rtGamma(int rule, int& colorSpace) const;

  PluginBase* bitmap = nullptr;
  BitmapBufferInterface* bitmapBuffer = nullptr;
  FilteredBitmapInterface* filteredBitmap = nullptr;

private:
  // The bitmap's file registered with `data` (after the asset-path check);
  // its id, or -1 with "No file assigned" said when the bitmap has no file.
  int addBitmapFile(OCLData* data, float gamma, int flags) const;
  int writeOCLColor(const char* var, int id, ShaderSource& source, OCLData* data);
  int writeOCLBump(const char* var, ShaderSource& source, OCLData* data);
};

}  // namespace TUtils
