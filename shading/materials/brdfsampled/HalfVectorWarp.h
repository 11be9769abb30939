// HalfVectorWarp: maps a (view V, light L) pair of the local shading frame
// onto warped coordinates and back. The view gives (cv, av): the cosine of
// its angle and its azimuth as a fraction of the turn. The unit half vector
// H gives u = H.z^(n+1), which the exponent n concentrates around the
// normal, and v, the azimuth of H relative to that of V (the azimuth of H
// itself when V is the normal), as a fraction of the turn. The Jacobian
// factor J is 2pi times the density over light directions of a uniform
// density over (u, v): a value of the table divided by J is the BRDF's
// value over the (u, v) square.
//
// The warp does not own its table. fitExponent writes the exponent (frame
// start, one thread); everything else only reads and is safe from any
// number of threads.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

struct MeasuredBRDFTable;

struct WarpedCoords {
  float cv = 0, av = 0;  // the view
  float u = 0, v = 0;    // the half vector
};

// A pair rebuilt from warped coordinates, with its Jacobian factor (0 when
// L . H < 1e-8, the view and light nearly opposite).
struct WarpedPair {
  Vector view, light, half;
  float jacobian = 0;
};

// The table's value over the (u, v) square at a rebuilt pair: black and
// invalid below the surface, for a zero Jacobian or a value that is not
// finite.
struct WarpedValue {
  WarpedPair pair;
  Color value;
  bool valid = false;
};

class HalfVectorWarp {
public:
  static constexpr float initialExponent = 10;

  explicit HalfVectorWarp(const MeasuredBRDFTable* table = nullptr) : table(table) {}

  // The forward warp of V and L (both with z > 0): the coordinates in
  // `out`, the Jacobian factor as the result.
  float warp(const Vector& view, const Vector& light, WarpedCoords& out) const;
  // The inverse warp: V', L' (the reflection of V' about H') and J'.
  WarpedPair unwarp(const WarpedCoords& w) const;
  // The table at the rebuilt pair divided by J'. A table without a bitmap
  // gives black, which is valid.
  WarpedValue value(const WarpedCoords& w) const;
  // The value the sampling tables resample: the same as value().
  WarpedValue resample(const WarpedCoords& w) const { return value(w); }

  // Fits the exponent to the table's falloff from the normal, by Newton
  // steps on the squared error of c^(n-1) against the normalised data of
  // 200 half angles seen from the normal.
  void fitExponent();

  const MeasuredBRDFTable* table;
  float exponent = initialExponent;
};

}  // namespace TUtils
