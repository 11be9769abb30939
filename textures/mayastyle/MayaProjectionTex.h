// MayaProjectionTex: Maya's projection node. A mapped texture whose UVW
// generator, `wrap` and placement decide only whether a point lies inside
// the projection: inside, the colour is `base_texture`'s at the same
// shading context (the base brings its own mapping; the placed coordinates
// are not handed on), else the `nouvw_color` rule of every mapped texture.
// Without a base the covered points take `nouvw_color` (mid grey when that
// is unconnected too), with one warning a frame naming the instance. The
// common output modifiers apply as for every common texture; no bump, no
// real-time description.
//
// Threads: frameBegin runs while nothing shades; colours and bounds on
// every render thread at once (the mapped texture's per-thread cache).
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class MayaProjectionTex : public MappedTexture {
public:
  explicit MayaProjectionTex(TeskPluginDesc* desc) : MappedTexture(desc, hasWrap) {}
  static void declareParams(ParamBlock<MayaProjectionTex> p);

  void frameBegin(TeskRenderer* renderer) override;

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }
  int writeRTSource(const char*, const char*, const char*, ShaderSource&, OCLData*) override { return 0; }

  TextureInterface* base_texture = nullptr;
};

}  // namespace TUtils
