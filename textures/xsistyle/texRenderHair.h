// texRenderHair: hair coloured from root to tip. p is where the hit lies
// along its strand (0 at the root, 1 at the tip; 0 off hair), c the
// crossover `root_crossover_tex` (0.5 unconnected), R the root colour and P
// the tip colour: `a_color_tex` where the mapped w is negative, else
// `b_color_tex` (only the chosen one is looked up). The colour is
// R (1 - p) c + P p (1 - c) on all four channels, an unconnected colour
// (0, 0, 0, 0). Bounds: from (0, 0, 0, 1) and (1, 1, 1, 1), widened by each
// connected colour's. No bump; the real-time description is the
// framework's bake.
//
// `use_3d_mapping` is listed (scenes set it) but not bound: the uvw always
// comes from the generator. Owns nothing. Threads: look-ups run on every
// render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class texRenderHair : public MappedTexture {
public:
  explicit texRenderHair(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<texRenderHair> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* a_color_tex = nullptr;
  TextureInterface* b_color_tex = nullptr;
  TextureInterface* root_color_tex = nullptr;
  TextureFloatInterface* root_crossover_tex = nullptr;
};

}  // namespace TUtils
