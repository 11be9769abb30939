/*
 * Builds tables that draw light directions roughly in proportion to a measured BRDF, and draws
 * from them. build resamples the BRDF into a matrix of half-angle cells by view cells, factors it
 * into view terms, and factors each view term's plane into products of a theta and a phi profile.
 * sample picks a term for the view's cell, then a theta and a phi position from that term's
 * cumulative rows, and unwarps them to a direction. density and sample share mixtureDensity, so
 * both weigh a cell alike. A null warp marks empty tables, and a kept warp must outlive them.
 */
#include "shading/materials/brdfsampled/BRDFSamplingTables.h"

#include "platform/core/ProgressCallback.h"
#include "shading/materials/brdfsampled/HalfVectorWarp.h"
#include "shading/materials/brdfsampled/MeasuredBRDFTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TUtils {

namespace {

constexpr float emptyTotal = 1e-6f;

// The cell of t in [0, 1) among n, the last for t >= 1.
int cellOf(float t, int n) {
  // Compared as a float before the cast, because converting an out-of-range float to int is
  // undefined. With n = 32, t = 0.5 gives cell 16 and t = 1 gives 31.
  const float f = std::floor(t * float(n));
  if (!(f > 0)) return 0;  // also a non-number
  return f >= float(n) ? n - 1 : int(f);
}

struct Choice {
  int bin;
  float x;  // the continuous position in [0, n]
};

// The bin of cumulative row e[0..n] that holds r * e[n], and where in it.
Choice choose(const float* e, int n, float r) {
  // The row must start at 0 and never fall; it need not end at 1. For the row 0, 1, 1, 4 and r =
  // 0.5 the target is 2, which lies in bin 2 at (2 - 1) / 3, so x is 2.33. The empty bin 1 is
  // never hit by the search.
  const float total = e[n];
  const float target = r * total;
  auto inside = [&](int bin) {
    const float width = e[bin + 1] - e[bin];
    return Choice{bin, width > 0 ? float(bin) + (target - e[bin]) / width : float(bin + 1)};
  };
  // Reached when r is 1, and also for a row whose total is 0, where the target equals the total.
  if (target >= total) {
    // A row without mass has no preferred bin, so the choice is uniform.
    if (total < emptyTotal) {
      const float x = r * float(n);
      return {cellOf(r, n), x};
    }
    return inside(n - 1);
  }
  // The target is below e[n] here, so lo stops at n - 1 and e[mid + 1] stays inside the row
  // although hi starts at n.
  int lo = 0, hi = n;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (target >= e[mid + 1])
      lo = mid + 1;
    else if (target < e[mid])
      hi = mid - 1;
    else
      return inside(mid);
  }
  return {n - 1, 0};
}

// fmax passes over a NaN when its other argument is a number, so the result is NaN only if all
// three channels are.
float largestComponent(const Color& c) { return std::fmax(c.r, std::fmax(c.g, c.b)); }

}  // namespace

void BRDFSamplingTables::release() {
  thetaFactors.reset();
  phiFactors.reset();
  thetaCdf.reset();
  phiCdf.reset();
  termWeights.reset();
  cellTermCdf.reset();
}

// Leaves a state the readers can handle: density answers 0, sample returns the view direction, and
// the zero normalization makes the BRDF black. Returns false so that build can end with it.
bool BRDFSamplingTables::refuse() {
  release();
  warp = nullptr;
  normalization = 0;
  return false;
}

// A value below 1 is returned as it is; build refuses it with its own warning.
int BRDFSamplingTables::boundedResolution(int resolution, bool anisotropic) {
  const double power = anisotropic ? 4 : 3;
  if (resolution < 1 || std::pow(double(resolution), power) <= maxResampledEntries) return resolution;
  // The root can land just under a whole number: for a limit of 1000 a cube root of 9.999 would be
  // floored to 9 although 10 fits.
  int r = int(std::floor(std::pow(maxResampledEntries, 1 / power)));
  // pow's last bit: step to the exact largest R.
  while (std::pow(double(r + 1), power) <= maxResampledEntries) r++;
  while (r > 1 && std::pow(double(r), power) > maxResampledEntries) r--;
  return r;
}

bool BRDFSamplingTables::build(HalfVectorWarp& halfWarp, int a, int b, int c, int d, int j, int k,
                               ProgressCallback* log, const char* owner) {
  // The old tables go first, so that a refusal further down cannot leave the previous frame's rows
  // in use.
  release();
  if (a < 1 || b < 1 || c < 1 || d < 1 || j < 1 || k < 1) {
    if (log)
      log->warning("[%s] Importance sampling needs at least one cell and one term of each kind, not %i x %i view "
                   "cells, %i x %i half cells, %i view terms and %i half terms; the BRDF is black\n",
                   owner, a, b, c, d, j, k);
    return refuse();
  }
  // Every table's element count must fit an int (the matrices' sizes and
  // the index arithmetic); products in double cannot overflow.
  const double viewCellCount = double(a) * b, halfCellCount = double(c) * d, termCount = double(j) * k;
  // In order: the resampled matrix, the longer of the theta and phi cumulative rows, the term rows
  // per view cell, and the half-angle factors.
  const double largest = std::fmax(std::fmax(viewCellCount * halfCellCount, termCount * (std::fmax(c, d) + 1.0)),
                                   std::fmax(viewCellCount * (termCount + 1), halfCellCount * j));
  if (largest > double(std::numeric_limits<int>::max())) {
    if (log)
      log->warning("[%s] Importance sampling tables of %i x %i view cells, %i x %i half cells, %i view terms and %i "
                   "half terms are too large; the BRDF is black\n",
                   owner, a, b, c, d, j, k);
    return refuse();
  }
  // A factorisation has no use for more terms than its matrix has rank: the
  // view terms factor a (C D) x (A B) matrix, the half terms C x D planes.
  const int viewRank = int(std::fmin(viewCellCount, halfCellCount)), halfRank = std::min(c, d);
  // At resolution 2 with isotropic data there are 2 x 1 view cells, so the default 4 view terms
  // come down to 2.
  if (j > viewRank || k > halfRank) {
    if (log)
      log->warning("[%s] %i view terms and %i half terms are more than the tables' ranks (%i and %i) can use; "
                   "%i and %i are used\n",
                   owner, j, k, viewRank, halfRank, std::min(j, viewRank), std::min(k, halfRank));
    j = std::min(j, viewRank);
    k = std::min(k, halfRank);
  }
  halfWarp.fitExponent();
  // Stored after the terms were reduced, because the readers use these counts to step through the
  // arrays allocated below.
  viewThetaCells = a;
  viewPhiCells = b;
  halfThetaCells = c;
  halfPhiCells = d;
  viewTerms = j;
  halfTerms = k;
  terms = j * k;
  warp = &halfWarp;

  const int viewCells = a * b, halfCells = c * d;
  FloatMatrix resampled(halfCells, viewCells);
  double largestMean = 0;
  for (int i = 0; i < a; i++)
    for (int r = 0; r < b; r++) {
      const int cell = i * b + r;
      // Samples at cell centres: with 32 cells the first lies at 1/64, which keeps clear of the
      // edges 0 and 1.
      WarpedCoords w;
      w.cv = (float(i) + 0.5f) / float(a);
      w.av = (float(r) + 0.5f) / float(b);
      double sum = 0;
      int count = 0;
      for (int l = 0; l < d; l++)
        for (int m = 0; m < c; m++) {
          w.u = (float(m) + 0.5f) / float(c);
          w.v = (float(l) + 0.5f) / float(d);
          const WarpedValue value = halfWarp.resample(w);
          const float f = largestComponent(value.value);
          // One infinite or undefined entry would spread through the whole factorisation.
          const float entry = std::isfinite(f) ? f : 0;
          resampled.at(l * c + m, cell) = entry;
          // An invalid pair still fills its matrix entry but is left out of the mean, which would
          // otherwise come out too low.
          if (value.valid) {
            sum += entry;
            count++;
          }
        }
      // A cell without valid entries has no mean and is passed over.
      if (count > 0 && sum / count > largestMean) largestMean = sum / count;
    }
  // Written as a negation so that a NaN is refused too; it also guards the division by largestMean
  // at the end.
  if (!(largestMean > 0)) {
    if (log) log->warning("[%s] The measured BRDF is zero everywhere; the BRDF is black\n", owner);
    return refuse();
  }

  FloatMatrix halfFactors;
  // Afterwards halfFactors has a row per half-angle cell and a column per view term, and
  // viewFactorMatrix has a row per view term and a column per view cell.
  resampled.factorizeNonNegative(j, tolerance, maxFactorIterations, halfFactors, viewFactorMatrix);
  resampled.release();

  thetaFactors = std::make_unique<FloatMatrix[]>(size_t(j));
  phiFactors = std::make_unique<FloatMatrix[]>(size_t(j));
  // One element more than there are cells, for the leading 0 of the cumulative row.
  thetaCdf = std::make_unique<float[]>(size_t(terms) * size_t(c + 1));
  phiCdf = std::make_unique<float[]>(size_t(terms) * size_t(d + 1));
  termWeights = std::make_unique<float[]>(size_t(terms));
  for (int vj = 0; vj < j; vj++) {
    // Turns column vj back into a theta by phi plane; the index l * c + m must match the one used
    // when resampling.
    FloatMatrix plane(c, d);
    for (int m = 0; m < c; m++)
      for (int l = 0; l < d; l++) plane.at(m, l) = halfFactors.at(l * c + m, vj);
    FloatMatrix& u = thetaFactors[size_t(vj)];
    FloatMatrix& v = phiFactors[size_t(vj)];
    plane.factorizeNonNegative(k, tolerance, maxFactorIterations, u, v);
    for (int hk = 0; hk < k; hk++) {
      // This numbering is shared with the term rows and mixtureDensity: with 2 half terms, vj = 3
      // and hk = 1 give term 7.
      const int t = vj * k + hk;
      float* et = thetaCdf.get() + long(t) * (c + 1);
      float* ep = phiCdf.get() + long(t) * (d + 1);
      et[0] = 0;
      for (int m = 0; m < c; m++) et[m + 1] = et[m] + u.at(m, hk);
      ep[0] = 0;
      for (int l = 0; l < d; l++) ep[l + 1] = ep[l] + v.at(hk, l);
      // The sum of the term's product over all cells. It restores the term's share, which is lost
      // when its theta and phi rows are sampled relative to their own totals.
      float mass = 0;
      for (int m = 0; m < c; m++)
        for (int l = 0; l < d; l++) mass += u.at(m, hk) * v.at(hk, l);
      termWeights[size_t(t)] = mass;
    }
  }

  cellTermCdf = std::make_unique<float[]>(size_t(viewCells) * size_t(terms + 1));
  for (int cell = 0; cell < viewCells; cell++) {
    // The rows are left unnormalized; choose and mixtureDensity divide by the last element.
    float* s = cellTermCdf.get() + long(cell) * (terms + 1);
    s[0] = 0;
    for (int vj = 0; vj < j; vj++)
      for (int hk = 0; hk < k; hk++) {
        const int t = vj * k + hk;
        s[t + 1] = s[t] + viewFactorMatrix.at(vj, cell) * termWeights[size_t(t)];
      }
  }
  // Scales the view cell with the highest mean to 1: a largest mean of 0.25 gives a factor of 4.
  normalization = float(1.0 / largestMean);
  return true;
}

// Expects the view in the local frame, with z along the normal. The index matches i * b + r in
// build.
int BRDFSamplingTables::viewCell(const Vector& view) const {
  const int i = cellOf(view.z, viewThetaCells);
  const int r = cellOf(azimuth01(view.y, view.x), viewPhiCells);
  return i * viewPhiCells + r;
}

// Density over the unit square of u and v. A term adds its chance times the chance of each cell
// times the number of cells, so a flat profile over 32 cells gives 1/32 x 32 = 1.
float BRDFSamplingTables::mixtureDensity(const float* s, int m, int l) const {
  if (viewTerms < 1 || !(s[terms] > 0)) return 0;
  float rho = 0;
  for (int vj = 0; vj < viewTerms; vj++) {
    const FloatMatrix& u = thetaFactors[size_t(vj)];
    const FloatMatrix& v = phiFactors[size_t(vj)];
    for (int hk = 0; hk < halfTerms; hk++) {
      const int t = vj * halfTerms + hk;
      const float thetaTotal = thetaCdfRow(t)[halfThetaCells];
      const float phiTotal = phiCdfRow(t)[halfPhiCells];
      // A term without mass is never drawn and adds nothing (not 0 / 0).
      if (!(thetaTotal > 0) || !(phiTotal > 0)) continue;
      rho += (s[t + 1] - s[t]) / s[terms] * (u.at(m, hk) / thetaTotal) * float(halfThetaCells) *
             (v.at(hk, l) / phiTotal) * float(halfPhiCells);
    }
  }
  return rho;
}

// In warped coordinates, without the Jacobian that sample multiplies into q.
float BRDFSamplingTables::density(const Vector& view, float u, float v) const {
  if (!warp) return 0;
  return mixtureDensity(termCdf(viewCell(view)), cellOf(u, halfThetaCells), cellOf(v, halfPhiCells));
}

// The first random number picks the term, the second the theta position and the third the phi
// position.
void BRDFSamplingTables::sample(const Vector& view, float a, float b, float c, Vector& light, float& q) const {
  if (!warp) {
    light = view;
    q = 1;
    return;
  }
  // The unwarping uses the exact view, while the choice of the term goes by its cell.
  WarpedCoords w;
  w.cv = view.z;
  w.av = azimuth01(view.y, view.x);
  const float* s = termCdf(viewCell(view));
  const int t = choose(s, terms, a).bin;
  const Choice cu = choose(thetaCdfRow(t), halfThetaCells, b);
  const Choice cv = choose(phiCdfRow(t), halfPhiCells, c);
  w.u = cu.x / float(halfThetaCells);
  w.v = cv.x / float(halfPhiCells);
  // Takes the whole mixture and not just the drawn term, since other terms can lead to the same
  // cell. Passing the drawn bins on avoids rounding u or v into a neighbouring cell.
  const float rho = mixtureDensity(s, cu.bin, cv.bin);
  const WarpedPair pair = warp->unwarp(w);
  light = pair.light;
  q = pair.jacobian * rho;
}

}  // namespace TUtils
