// The SH projection of a disk light: a disk of angular radius r and unit
// total weight centred on a direction has the coefficients
// c(l, m) = q[l] Y(l, m)(direction), q[l] the mean of the Legendre polynomial
// P_l over the cap (zonal factors, by their recurrence in cos r). Radii below
// 0.017 are taken as 0.017. Owns its work tables (output, basis values,
// recurrence factors, zonal factors), built by prepare and kept; project
// overwrites the output the previous call returned. One thread at a time.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class ShDiskProjector {
public:
  // The smallest angular radius projected; smaller ones are taken as this.
  static constexpr float minRadius = 0.017f;

  ShDiskProjector() = default;
  ShDiskProjector(const ShDiskProjector&) = delete;
  ShDiskProjector& operator=(const ShDiskProjector&) = delete;
  ~ShDiskProjector() { freeMem(); }

  // Builds the tables for the highest band L and the radius on first use;
  // a projector already prepared for L keeps them. Another L builds them
  // anew, so the output always holds (L+1)^2 coefficients of the L asked
  // for. False (the projector empty) for L outside 0..maxShHighestBand or
  // when allocation fails.
  bool prepare(int highestBand, float radius);
  // The (L+1)^2 coefficients of a disk of `radius` centred on the unit
  // `direction`; null before a successful prepare.
  const float* project(const Vector& direction, float radius);
  void freeMem();

  int highestBand() const { return bands; }
  float radius() const { return currentRadius; }
  const float* zonalFactors() const { return zonal; }

private:
  void setRadius(float radius);

  int bands = -1;
  float currentRadius = minRadius;
  float* zonal = nullptr;    // q[0..L+1]
  float* output = nullptr;   // (L+1)^2 coefficients
  float* basis = nullptr;    // (L+1)^2 basis values
  float* factors = nullptr;  // (L+1)^2 recurrence factors
};

}  // namespace TUtils
