// MeasuredBRDFTable: a measured BRDF read from a bitmap of tiles addressed
// by the half-vector and difference-vector angles of a direction pair.
// Tile column i (of diffThetaCount) holds the difference angle thetaD in
// [i, i + 1) * (pi/2) / diffThetaCount, and inside a tile x runs over the
// half angle thetaH from 0 to pi/2 (halfThetaCells pixels). Tile row j (of
// halfPhiCells) holds the half-vector azimuth phiH in [j, j + 1) * 2pi /
// halfPhiCells, and inside a tile y runs over |phiD| from 0 to pi
// (diffPhiCount pixels). One tile row (halfPhiCells 1) is an isotropic BRDF.
//
// Directions are unit vectors of the local shading frame (z the normal).
// The table does not own the bitmap; its owner fills the fields at frame
// start, and eval then only reads (safe from any number of threads).
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class BitmapBufferInterface;

// atan2(y, x) as a fraction of the full turn, taken to [0, 1) (a tiny
// negative angle may round to 1).
float azimuth01(float y, float x);

struct MeasuredBRDFTable {
  BitmapBufferInterface* bitmap = nullptr;  // null: no data, eval is black
  int width = 0;                            // W = diffThetaCount * halfThetaCells
  int height = 0;                           // H = halfPhiCells * diffPhiCount
  int halfThetaCells = 0;                   // pixels per tile along x
  int halfPhiCells = 0;                     // tile rows
  int diffThetaCount = 0;                   // tile columns
  int diffPhiCount = 0;                     // pixels per tile along y

  // The bitmap's colour for light direction a and view direction b: one
  // unfiltered read.
  Color eval(const Vector& a, const Vector& b) const;
};

}  // namespace TUtils
