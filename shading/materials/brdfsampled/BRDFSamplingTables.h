// BRDFSamplingTables: draws light directions roughly in proportion to a
// measured BRDF, after Lawrence et al.'s factored BRDF sampling. The BRDF,
// resampled over the half-vector warp, becomes a matrix with one column per
// view cell (A cells over cos theta by B over the view azimuth) and one row
// per warped half-vector cell (C bins over u by D over v). It is factored
// into J view-dependent terms; the half-vector part of each splits into K
// separable products of a function of u and one of v, whose sums become
// cumulative rows. A sample picks a term by its weight for the view cell,
// draws u and v from the term's rows and unwarps them to a light direction.
//
// Threads: build (frame start, one thread, nothing shading) writes; sample
// and the readers only read and are safe from any number of threads.
#pragma once
#include "framework/base/Vector.h"
#include "shading/materials/brdfsampled/FloatMatrix.h"

#include <memory>

namespace TUtils {

class HalfVectorWarp;
class ProgressCallback;

class BRDFSamplingTables {
public:
  static constexpr float defaultTolerance = 0.001f;
  static constexpr int maxFactorIterations = 150;

  BRDFSamplingTables() = default;
  BRDFSamplingTables(const BRDFSamplingTables&) = delete;
  BRDFSamplingTables& operator=(const BRDFSamplingTables&) = delete;
  ~BRDFSamplingTables() { release(); }

  // Fits the warp's exponent and rebuilds the tables for A x B view cells,
  // C x D half cells, J view terms and K half terms. Counts below 1, tables
  // whose element counts do not fit an int, and data that is zero
  // everywhere leave the tables empty (warp null, so the BSDF is black;
  // normalisation 0) with one warning through `log` (when given) named
  // after `owner`; the result is then false.
  bool build(HalfVectorWarp& warp, int a, int b, int c, int d, int j, int k, ProgressCallback* log = nullptr,
             const char* owner = "BRDFSampled");

  // The most resampled entries a build may read (one bitmap lookup each,
  // every frame) and hold (a float each): 2^24, 64 MB. A resolution R asks
  // for R^3 entries on isotropic data (one view azimuth cell) and R^4 on
  // anisotropic data, so 256 and 64 are the largest resolutions.
  static constexpr double maxResampledEntries = 16777216.0;
  // The largest resolution up to `resolution` whose tables stay within
  // maxResampledEntries (anisotropic: R view azimuth cells, else 1).
  static int boundedResolution(int resolution, bool anisotropic);

  // A local light direction for the local view direction V from three
  // numbers in [0, 1): `a` picks the term, `b` the u and `c` the v
  // coordinate. q is the light's density over directions times 2pi (0
  // where the tables give none). Before a build: L = V and q = 1. L may lie
  // below the surface.
  void sample(const Vector& view, float a, float b, float c, Vector& light, float& q) const;

  // The mixture density over the (u, v) square for the view V, at the half
  // cell that holds (u, v): what sample reports before the warp's factor.
  float density(const Vector& view, float u, float v) const;

  // Frees the factors, the cumulative rows and the term weights; the view
  // factors stay for the next build.
  void release();

  const HalfVectorWarp* getWarp() const { return warp; }
  // 1 / the largest mean resampled value of a view cell; 0 before a build.
  float getNormalization() const { return normalization; }
  int viewCell(const Vector& view) const;
  const FloatMatrix& viewFactors() const { return viewFactorMatrix; }
  const float* thetaCdfRow(int t) const { return thetaCdf.get() + long(t) * (halfThetaCells + 1); }
  const float* phiCdfRow(int t) const { return phiCdf.get() + long(t) * (halfPhiCells + 1); }
  const float* getTermWeights() const { return termWeights.get(); }
  int termCount() const { return terms; }

private:
  // The cumulative term weights s[0..T] of a view cell.
  const float* termCdf(int cell) const { return cellTermCdf.get() + long(cell) * (terms + 1); }
  float mixtureDensity(const float* s, int m, int l) const;
  // Leaves the tables empty: no warp, normalisation 0.
  bool refuse();

  const HalfVectorWarp* warp = nullptr;
  int viewThetaCells = 0, viewPhiCells = 0;  // A, B
  int halfThetaCells = 0, halfPhiCells = 0;  // C, D
  int terms = 0, viewTerms = 0, halfTerms = 0;
  float tolerance = defaultTolerance;
  FloatMatrix viewFactorMatrix;                  // J x (A * B)
  std::unique_ptr<FloatMatrix[]> thetaFactors;  // J of C x K
  std::unique_ptr<FloatMatrix[]> phiFactors;    // J of K x D
  std::unique_ptr<float[]> thetaCdf;            // T rows of C + 1
  std::unique_ptr<float[]> phiCdf;              // T rows of D + 1
  std::unique_ptr<float[]> termWeights;         // T
  // Per view cell, s[t + 1] = s[t] + G[j][cell] * weight[t]: formed once per
  // build, so that a sample needs no scratch of a size the scene chooses.
  std::unique_ptr<float[]> cellTermCdf;  // A * B rows of T + 1
  float normalization = 0;
};

}  // namespace TUtils
