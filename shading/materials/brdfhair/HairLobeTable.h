// The lobes of MaxHairBSDF (BRDFHair3) and the tables that sample and
// normalise them. A strand is shaded with a diffuse lobe, a specular lobe
// (used twice, for the primary and the secondary highlight) and a
// transmission lobe, each a function of the light direction L, the incoming
// ray direction D (eye towards hit) and the unit strand direction T:
//   specular      g(theta_h; s) max(0, cos(phi / 2)) c_i / cos^2(theta_d)
//   transmission  g(theta_h; s_l) g(pi - phi; s_w) c_i / cos^2(theta_d)
//   diffuse       c_i / pi
// with theta_i = asin(L.T), theta_r = asin(-D.T), their half sum theta_h and
// half difference theta_d, c_i = cos(theta_i), phi in [0, pi] the azimuth
// between L and the viewer about T, and g the normalised Gaussian (zero
// for a width below 1e-6).
//
// A HairLobeTable holds, per width bucket and view bucket, the cumulative
// distribution of z = L.T over 50 entries (a trapezoid sum of the lobe's
// longitudinal part), used to draw z and to give its probability value
// (2 pi times its density), and a cache of the lobes' normalisations (twice
// the mean of the lobe over 10 000 Halton directions of the sphere),
// filled entry by entry on first use. Probability values of directions are
// 2 pi times their density per solid angle.
//
// Ownership: a table owns its two arrays (framework operator new).
// Threads: the builds run before any render thread reads the table; the
// rows are read-only afterwards; the cache is filled from every thread
// without a lock: each entry is a pure function of its bucket, read and
// written as one relaxed 32-bit atomic, so a reader sees 0 or the value.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class HairLobeTable {
public:
  HairLobeTable() = default;
  ~HairLobeTable();
  HairLobeTable(const HairLobeTable&) = delete;
  HairLobeTable& operator=(const HairLobeTable&) = delete;

  // Each allocates and fills what is still missing; a second call does nothing.
  void buildSpecular();      // 50 widths x 50 views, cache 50 x 50
  void buildTransmission();  // 50 widths x 50 views, cache 50 x 50 x 50 (second width)
  void buildDiffuse();       // one row, one cache entry

  // z drawn for the number u from the row of width s at the view z v
  // (D.T), and its probability value through pz.
  float sample(float u, float s, float v, float& pz) const;
  // The probability value of z for width s at the view v.
  float pdfZ(float s, float v, float z) const;
  // The normalisation of the specular lobe of width sigma for |D.T| = a.
  float specularNormalization(float sigma, float a);
  // The normalisation of the transmission lobe (widths along and across).
  float transmissionNormalization(float sigmaL, float a, float sigmaW);

  // The bucket of a width s among n width buckets.
  static int widthBucket(float s, int n);

  int widthBuckets = 0;
  int viewBuckets = 0;
  int width2Buckets = 0;
  float* cache = nullptr;  // entry (i0, i1, i2) at (i0 nV + i1) nW2 + i2; 0: not yet computed
  int rowEntries = 0;
  float* cdf = nullptr;    // row (i0, i1) at (i0 nV + i1) nZ

  static constexpr int entries = 50;  // per distribution row

private:
  enum class Lobe { specular, transmission, diffuse };
  void build(Lobe lobe, int nW, int nV, int nW2);
  // The row for width s at the view v: one stored row, or the blend of two
  // into `scratch`.
  const float* row(float s, float v, float* scratch) const;
  float probability(const float* r, int k) const;
  int cacheViewBucket(float a) const;
  // Loads the cache entry `i`, computing and storing it when it is 0.
  template <class F>
  float cached(int i, F compute);
};

// x / |x|, or x itself when shorter than 1e-6.
Vector hairNormalize(const Vector& x);
// g(x; sigma); 0 for sigma below 1e-6.
float hairGaussian(float x, float sigma);

float hairSpecularLobe(const Vector& L, const Vector& D, const Vector& T, float sigma);
float hairTransmissionLobe(const Vector& L, const Vector& D, const Vector& T, float sigmaL, float sigmaW);
// One cache entry from its bucket values: the specular width and |D.T|, and
// the transmission widths along and across with |D.T|.
float computeSpecularNormalization(float sigma, float a);
float computeTransmissionNormalization(float sigmaL, float a, float sigmaW);

// The j-th of the normalisation's directions: the Halton points in bases 2
// and 3 mapped to the sphere.
Vector hairHaltonDirection(unsigned j);
constexpr int hairNormalizationDirections = 10000;

// erf and its inverse in single precision (Boost.Math).
float hairErf(float x);
float hairErfInv(float x);

// The transmission azimuth's probability factor at phi in [0, 2 pi]: the
// Gaussian of width sigmaW about pi, truncated to [0, 2 pi], times 2 pi;
// 0 for sigmaW below 1e-6.
float transmissionAzimuthFactor(float phi, float sigmaW);

// A local direction (strand frame, z along T) of the transmission lobe for
// the numbers u1 (z, from `table`) and u2 (azimuth) at the view z v;
// `weightOut` receives pi / F with F the direction's probability value
// times 2 pi, or 0 when F is below 1e-6.
Vector sampleTransmissionDirection(float u1, float u2, float v, float sigmaL, float sigmaW,
                                   const HairLobeTable& table, float& weightOut);

}  // namespace TUtils
