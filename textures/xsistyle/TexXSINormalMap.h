// TexXSINormalMap: a tangent-space normal map turned into a direction of
// shading space, as the colour's r, g, b (alpha 0), for a material that
// takes a colour as its normal (BRDFBump's map_type 6). At the shading
// point: N' = the decoded `xsi_color`, T' = the decoded `tangents` (a
// vertex-colour map), k = the decoded red of `dir_tex` (1 unconnected);
// decoding is (c - 0.5) 2, or c itself with `TangentsAreUnbiased`. The
// frame is X = k T / |T|, Y = k (n x T) / |n x T|, Z = n / |n| (n the
// shading normal, T = T' carried world-to-object by the shade instance's
// EXT_OBJECT_SHADE_INSTANCE when it has one), and the result N'.x X +
// N'.y Y + N'.z Z, carried object-to-world by the same interface. A
// MappedTexture for the framework's services; the uvw is not used, so a
// point without one (no `uvwgen`) is looked up all the same, at uvw 0,
// rather than answered with `nouvw_color`. No bump.
//
// A tangent of zero length, or one along the normal (so `tangents`
// unconnected too), has no frame: the tangent is then the normal crossed
// with the world axis least aligned with it (x unless the normal is within
// 0.9 of it, then y), normalised, so a unit N' still gives a unit direction.
//
// Owns nothing: the inputs are the core's. Threads: look-ups run on every
// render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexXSINormalMap : public MappedTexture {
public:
  explicit TexXSINormalMap(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSINormalMap> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }
  void getMappedUVW(TeskContext& rc, Vector& uvw, bool* valid) override;

  // A unit vector perpendicular to the unit vector n, chosen from n alone.
  static Vector perpendicularTo(const Vector& n);

  TextureInterface* xsiColor = nullptr;
  TextureInterface* tangents = nullptr;
  TextureInterface* dirTex = nullptr;
  int tangentsAreUnbiased = 0;
};

}  // namespace TUtils
