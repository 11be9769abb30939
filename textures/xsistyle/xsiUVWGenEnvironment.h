// xsiUVWGenEnvironment: uvw from the direction of the ray being shaded, for
// environment textures exported from Softimage XSI. The direction d is
// turned by `uvw_matrix` (d' = (n0.d, n1.d, n2.d), n the matrix's columns)
// and mapped by `mapping_type`: 0 spherical (latitude and longitude), 1
// cylindrical (the unit cylinder around the vertical axis, |height| <= 1),
// 2 a horizontal strip of the six cube faces, 3 a sideways cross, 4 an
// upright cross. `uvw_transform` places the sphere's centre and the
// cylinder's and cube's origin (its columns c0, c1, c2 and offset o). A
// direction the mapping misses, a zero direction and an unknown type give
// (0, 0, 0), flagged invalid. A plain generator: no wrap, crop, cache or
// motion samples; its uvw transform is always the identity.
//
// The spherical latitude asin((c1.P)/|d'|) with P = o + d' has its argument
// clamped to [-1, 1]: an offset o makes |c1.P| exceed |d'|.
//
// Fields (bound to the parameters of the same names):
//   uvw_matrix     turns the ray direction
//   uvw_transform  the mapping's frame (offset used in single precision)
//   mapping_type   0 .. 4; frameBegin turns a value below 0 or above 5
//                  into -1 and logs it once; 5 maps silently to (0, 0, 0)
// Threads: the uvw operations run on every render thread at once and write
// only locals; frameBegin runs on one thread while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskUVWGen.h"

namespace TUtils {

class xsiUVWGenEnvironment : public TeskUVWGen {
public:
  enum MappingType { spherical = 0, cylindrical = 1, cubicStrip = 2, cubicCrossSideways = 3, cubicCross = 4 };
  // The highest value that frameBegin lets pass (it maps nothing).
  static constexpr int lastAcceptedType = 5;

  explicit xsiUVWGenEnvironment(TeskPluginDesc* desc) : TeskUVWGen(desc) {}
  static void declareParams(ParamBlock<xsiUVWGenEnvironment> p);

  void frameBegin(TeskRenderer* renderer) override;
  Vector getUVW(TeskContext& rc, bool* valid) override;
  Vector getUVWFootprint(TeskContext& rc, bool* valid) override;
  Transform getUVWTransform(TeskContext& rc, bool* valid) override;

  // The uvw of a world direction, with its validity.
  Vector mapDirection(const Vector& d, bool* valid) const;

  Matrix uvw_matrix = Matrix::identity();
  TraceTransform uvw_transform{Matrix::identity(), TracePoint()};
  int mapping_type = cylindrical;

private:
  Vector mapTurned(const Vector& d, bool* valid) const;
};

}  // namespace TUtils
