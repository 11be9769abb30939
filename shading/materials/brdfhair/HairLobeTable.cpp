/*
 * Evaluates the specular and transmission lobes of a strand, averages them over fixed directions
 * to normalise them, and draws directions by inverting tabulated cumulative sums. A table row
 * belongs to one width and one view cosine; sample inverts it and probability turns its slope into
 * a density, so both have to read the same row. One of the build calls has to come before sampling
 * or normalisation, which use the arrays and bucket counts unchecked. From then on cdf is only
 * read, while cache fills on demand through atomic entries.
 */
#include "shading/materials/brdfhair/HairLobeTable.h"

#include "framework/base/MathConstants.h"

#include <boost/math/special_functions/erf.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace TUtils {

namespace {

// Directions this close to the strand have no azimuth: the lobes vanish.
constexpr float alongStrand = 0.999999f;
constexpr float tiny = 1e-6f;
constexpr float sqrt2 = 1.41421356f;

// Single precision throughout, and no exceptions from the shading path.
using namespace boost::math::policies;
using FloatPolicy = policy<domain_error<ignore_error>, pole_error<ignore_error>, overflow_error<ignore_error>,
                           evaluation_error<ignore_error>, promote_float<false>>;

float clampedAsin(float x) { return std::asin(std::clamp(x, -1.0f, 1.0f)); }
float cosine(float x) { return std::sqrt(std::max(0.0f, 1 - x * x)); }

// The longitudinal weight g(theta_h; sigma) c / cos^2(theta_d) of z = L.T
// for the view z v, shared by the rows and the lobes.
float longitudinal(float z, float v, float sigma) {
  // D runs towards the strand, so the viewer's angle comes from -v and the cone peaks at z = v.
  // For z = v = 0.5 the angles are pi/6 and -pi/6, so theta_h = 0 and cos^2(theta_d) = 0.75.
  // Callers reject directions along the strand first, where cd could reach 0.
  const float thetaI = clampedAsin(z), thetaR = clampedAsin(-v);
  const float thetaH = (thetaI + thetaR) / 2, thetaD = (thetaR - thetaI) / 2;
  const float cd = std::cos(thetaD);
  return hairGaussian(thetaH, sigma) * cosine(z) / (cd * cd);
}

// The azimuth between L and the viewer about T, in [0, pi].
float azimuth(const Vector& L, const Vector& D, const Vector& T, float lt, float dt) {
  // Removing the parts along T leaves the angle about the strand alone: 0 with the light on the
  // viewer's side, pi with it opposite.
  const Vector lp = hairNormalize(L - T * lt), vp = hairNormalize(-(D - T * dt));
  return std::acos(std::clamp(float(dotd(lp, vp)), -1.0f, 1.0f));
}

// Buckets lie at squares, which packs them towards narrow widths: with n = 50, bucket 7 stands for
// (7/49)^2, about 0.02, and bucket 49 for 1. widthBucket goes back through the square root, so the
// two have to change together.
float bucketValue(int i, int n) {
  if (n < 2) return 0;
  const float x = float(i) / float(n - 1);
  return x * x;
}

}  // namespace

Vector hairNormalize(const Vector& x) {
  const float len = x.length();
  // A vector shorter than tiny, zero included, comes back as it is, which avoids a division by 0.
  return len < tiny ? x : x / len;
}

float hairGaussian(float x, float sigma) {
  // The negated test also catches a NaN width, so a degenerate lobe is 0 rather than infinite.
  if (!(sigma >= tiny)) return 0;
  return std::exp(-x * x / (2 * sigma * sigma)) / std::sqrt(2 * pi * sigma * sigma);
}

float hairSpecularLobe(const Vector& L, const Vector& D, const Vector& T, float sigma) {
  const float lt = float(dotd(L, T)), dt = float(dotd(D, T));
  if (std::fabs(lt) > alongStrand || std::fabs(dt) > alongStrand) return 0;
  if (cosine(lt) < tiny) return 0;
  const float phi = azimuth(L, D, T, lt, dt);
  // The azimuthal factor is 1 with light and viewer on the same side, about 0.71 at a right angle
  // and 0 when they are opposite.
  return longitudinal(lt, dt, sigma) * std::max(0.0f, std::cos(phi / 2));
}

float hairTransmissionLobe(const Vector& L, const Vector& D, const Vector& T, float sigmaL, float sigmaW) {
  const float lt = float(dotd(L, T)), dt = float(dotd(D, T));
  if (std::fabs(lt) > alongStrand || std::fabs(dt) > alongStrand) return 0;
  const float phi = azimuth(L, D, T, lt, dt);
  // The azimuth's Gaussian is centred on pi, so this lobe is strongest with the light behind the
  // strand.
  return longitudinal(lt, dt, sigmaL) * hairGaussian(pi - phi, sigmaW);
}

Vector hairHaltonDirection(unsigned j) {
  // Base 2: the bit reversal of j over 2^32.
  unsigned b = j;
  b = (b >> 16) | (b << 16);
  b = ((b & 0xff00ff00u) >> 8) | ((b & 0x00ff00ffu) << 8);
  b = ((b & 0xf0f0f0f0u) >> 4) | ((b & 0x0f0f0f0fu) << 4);
  b = ((b & 0xccccccccu) >> 2) | ((b & 0x33333333u) << 2);
  b = ((b & 0xaaaaaaaau) >> 1) | ((b & 0x55555555u) << 1);
  const float r2 = float(double(b) * 0x1p-32);
  // Base 3, with the weight 1/3 as a float.
  const double w = double(1.0f / 3.0f);
  double r3 = 0, wk = w;
  for (unsigned k = j; k; k /= 3, wk *= w) r3 += double(k % 3) * wk;
  // An even height z and an even phi cover the sphere uniformly. j = 1 gives r2 = 1/2 and r3 =
  // 1/3, hence z = 0 and phi = 2 pi / 3.
  const float z = 2 * r2 - 1, phi = twoPi * float(r3), r = std::sqrt(1 - z * z);
  return Vector(r * std::cos(phi), r * std::sin(phi), z);
}

namespace {

// Twice the mean of a lobe over the normalisation's directions, for the view
// of |D.T| = a about T = z.
template <class F>
float twiceMean(float a, F lobe) {
  // Only |D.T| is needed, because mirroring both directions along T leaves the lobes unchanged.
  // Twice the mean over the sphere equals the integral divided by 2 pi.
  const Vector T(0, 0, 1), D(-std::sqrt(std::max(0.0f, 1 - a * a)), 0, a);
  double sum = 0;
  for (int j = 0; j < hairNormalizationDirections; j++) sum += lobe(hairHaltonDirection(unsigned(j)), D, T);
  return float(2 * (sum / hairNormalizationDirections));
}

}  // namespace

float computeSpecularNormalization(float sigma, float a) {
  return twiceMean(a, [&](const Vector& L, const Vector& D, const Vector& T) {
    return hairSpecularLobe(L, D, T, sigma);
  });
}

float computeTransmissionNormalization(float sigmaL, float a, float sigmaW) {
  return twiceMean(a, [&](const Vector& L, const Vector& D, const Vector& T) {
    return hairTransmissionLobe(L, D, T, sigmaL, sigmaW);
  });
}

float hairErf(float x) {
  const float e = boost::math::erf(std::fabs(x), FloatPolicy());
  return x < 0 ? -e : e;
}

float hairErfInv(float x) { return boost::math::erf_inv(x, FloatPolicy()); }

namespace {

// erf(pi / (sqrt 2 sigmaW)) - erf(-pi / (sqrt 2 sigmaW)): the mass of the
// azimuth's Gaussian inside [0, 2 pi], twice over.
float truncatedMass(float sigmaW, float& ePlus, float& eMinus) {
  const float h = pi / (sqrt2 * sigmaW);
  ePlus = hairErf(h);
  eMinus = hairErf(-h);
  return ePlus - eMinus;
}

}  // namespace

float transmissionAzimuthFactor(float phi, float sigmaW) {
  if (!(sigmaW >= tiny)) return 0;
  float ePlus, eMinus;
  const float mass = truncatedMass(sigmaW, ePlus, eMinus);
  // Half the mass is the Gaussian's share inside [0, 2 pi], so this is the truncated density times
  // 2 pi: a very wide sigmaW tends to 1, the value of a uniform azimuth.
  return hairGaussian(phi - pi, sigmaW) / (mass / 2 / twoPi);
}

Vector sampleTransmissionDirection(float u1, float u2, float v, float sigmaL, float sigmaW,
                                   const HairLobeTable& table, float& weightOut) {
  float ePlus = 0, eMinus = 0;
  truncatedMass(sigmaW, ePlus, eMinus);
  // A runs evenly between the two erf values, so inverting it draws phi from the truncated
  // Gaussian: u2 = 0.5 gives A = 0 and phi = pi. Close to -1 and 1 the inverse grows without
  // bound, hence the fixed ends below.
  const float A = eMinus + u2 * (ePlus - eMinus);
  float q;
  if (A < -alongStrand)
    q = 0;
  else if (A > alongStrand)
    q = 1;
  else
    q = (sqrt2 * sigmaW * hairErfInv(A) + pi) / twoPi;
  const float phi = twoPi * q;
  float pz = 0;
  const float z = table.sample(u1, sigmaL, v, pz);
  const float r = cosine(z);
  const float F = transmissionAzimuthFactor(phi, sigmaW) * pz;
  // The weight is relative to uniform directions, for which F is pi and the weight 1. A vanishing
  // density gives weight 0 instead of a division by 0.
  weightOut = F < tiny ? 0.0f : pi / F;
  return Vector(r * std::cos(phi), r * std::sin(phi), z);
}

// --- HairLobeTable ---

HairLobeTable::~HairLobeTable() {
  delete[] cache;
  delete[] cdf;
  cache = cdf = nullptr;
  widthBuckets = viewBuckets = width2Buckets = rowEntries = 0;
}

void HairLobeTable::buildSpecular() { build(Lobe::specular, 50, 50, 1); }
void HairLobeTable::buildTransmission() { build(Lobe::transmission, 50, 50, 50); }
void HairLobeTable::buildDiffuse() { build(Lobe::diffuse, 1, 1, 1); }

void HairLobeTable::build(Lobe lobe, int nW, int nV, int nW2) {
  widthBuckets = nW;
  viewBuckets = nV;
  width2Buckets = nW2;
  rowEntries = entries;
  // The trailing parentheses zero the array, and cached relies on 0 meaning an entry not yet
  // computed. A repeated build keeps existing arrays but resets the counts, so a table has to stay
  // with one lobe.
  if (!cache) cache = new float[size_t(nW) * nV * nW2]();
  if (cdf) return;
  cdf = new float[size_t(nW) * nV * entries]();
  // The azimuth at phi = 0 for width 1: a constant the normalisation removes.
  const float azimuth0 = hairGaussian(pi, 1);
  for (int i0 = 0; i0 < nW; i0++)
    for (int i1 = 0; i1 < nV; i1++) {
      const float sigma = bucketValue(i0, nW);
      const float v = nV < 2 ? 0.0f : 2 * float(i1) / float(nV - 1) - 1;
      float* r = cdf + (size_t(i0) * nV + i1) * entries;
      const auto weight = [&](int k) -> float {
        if (k == 0) return 0;
        const float z = 2 * float(k) / float(entries - 1) - 1;
        if (lobe == Lobe::diffuse) return cosine(z) * 2 / pi;
        // The first and last view rows have v = -1 and 1, so for these two lobes they stay all
        // zero; row steps around them when it interpolates.
        if (std::fabs(z) > alongStrand || std::fabs(v) > alongStrand) return 0;
        if (lobe == Lobe::specular && cosine(z) < tiny) return 0;
        const float w = longitudinal(z, v, sigma);
        return lobe == Lobe::transmission ? w * azimuth0 : w;
      };
      double sum = 0;
      float previous = 0;
      r[0] = 0;
      for (int k = 1; k < entries; k++) {
        const float w = weight(k);
        // Trapezoid rule over steps of 1 / (entries - 1), summed in double so that small weights
        // are not lost against a large total.
        sum += (double(previous) + w) / (2.0 * (entries - 1));
        r[k] = float(sum);
        previous = w;
      }
      // Dividing by the last sum makes the row end at 1, as the search in sample expects. A row
      // without weight stays zero and later yields density 0.
      if (sum > 0) {
        const float last = r[entries - 1];
        for (int k = 0; k < entries; k++) r[k] /= last;
      }
    }
}

int HairLobeTable::widthBucket(float s, int n) {
  // Rounds down: s = 0.25 with n = 50 gives 24.5 and so bucket 24, whose width is about 0.24.
  // Widths of 1 and more share the last bucket.
  const float x = std::floor(std::sqrt(s) * float(n - 1));
  if (!(x >= 0)) return 0;  // also a negative or NaN width
  return x >= float(n - 1) ? n - 1 : int(x);
}

// The width snaps to its bucket while the view is interpolated: v = 0 with 50 rows gives x = 24.5,
// the mean of rows 24 and 25. The result points into cdf or into scratch, so scratch has to live
// as long as the result is used.
const float* HairLobeTable::row(float s, float v, float* scratch) const {
  const int i0 = widthBucket(s, widthBuckets), nV = viewBuckets;
  const float x = (v * 0.5f + 0.5f) * float(nV - 1);
  const float fl = std::floor(x);
  const int l = !(fl >= 0) ? 0 : (fl >= float(nV - 1) ? nV - 1 : int(fl));
  const int l1 = l < nV - 1 ? l + 1 : l;
  const float f = x - float(l);
  const float* a = cdf + (size_t(i0) * nV + l) * entries;
  const float* b = cdf + (size_t(i0) * nV + l1) * entries;
  // The first view row is never used; the last two positions use one row.
  if (l == 0) return b;
  if (l1 == nV - 1) return a;
  for (int k = 0; k < entries; k++) scratch[k] = (1 - f) * a[k] + f * b[k];
  return scratch;
}

float HairLobeTable::probability(const float* r, int k) const {
  const int k1 = k + 1 < entries ? k + 1 : k;
  // Scaled so that a uniform z gives pi: each step of the row is then 1 / (entries - 1). At the
  // last position k1 equals k and the density is 0.
  return float(entries - 1) * pi * (r[k1] - r[k]);
}

float HairLobeTable::sample(float u, float s, float v, float& pz) const {
  float scratch[entries];
  const float* R = row(s, v, scratch);
  const float r = std::clamp(u, 0.0f, 1.0f);
  float t;
  if (r >= 1) {
    t = 1;
  } else if (!(r > 0)) {
    t = 0;
  } else {
    int lo = 0, hi = entries - 1;
    float b = R[0];
    // For a normalised row the bisection keeps R[lo] <= r < R[hi], with b holding R[lo], until the
    // two are neighbours; the position between them is then linear.
    while (lo + 1 < hi) {
      const int mid = (lo + hi) / 2;
      const float c = R[mid];
      if (r >= b && r < c) {
        hi = mid;
      } else {
        lo = mid;
        b = c;
      }
    }
    const float delta = R[lo + 1] - R[lo];
    const float frac = delta == 0 ? 0.0f : (r - R[lo]) / delta;
    t = (float(lo) + frac) / float(entries - 1);
  }
  const float kf = std::floor(t * float(entries - 1));
  // The density is constant within a cell, and the cell is found from the position by the same
  // rule as in pdfZ, so that both report matching values.
  const int k = std::clamp(int(kf), 0, entries - 1);
  pz = probability(R, k);
  return 2 * t - 1;
}

float HairLobeTable::pdfZ(float s, float v, float z) const {
  float scratch[entries];
  const float* R = row(s, v, scratch);
  const float kf = std::floor((z * 0.5f + 0.5f) * float(entries - 1));
  const int k = !(kf >= 0) ? 0 : (kf >= float(entries - 1) ? entries - 1 : int(kf));
  return probability(R, k);
}

int HairLobeTable::cacheViewBucket(float a) const {
  // Expects a in [0, 1]; a negative or NaN value lands in bucket 0. With 50 buckets a = 0.5 falls
  // in bucket 24, evaluated at 24/49.
  const float x = std::floor(a * float(viewBuckets - 1));
  if (!(x >= 0)) return 0;
  return x >= float(viewBuckets - 1) ? viewBuckets - 1 : int(x);
}

template <class F>
float HairLobeTable::cached(int i, F compute) {
  // Threads may compute the same entry at once, but each stores the same number, since it depends
  // on the bucket alone. Relaxed order is enough because no other data is published through the
  // entry.
  std::atomic_ref<float> entry(cache[i]);
  float n = entry.load(std::memory_order_relaxed);
  if (n == 0) {
    n = compute();
    entry.store(n, std::memory_order_relaxed);
  }
  return n;
}

float HairLobeTable::specularNormalization(float sigma, float a) {
  const int i0 = widthBucket(sigma, widthBuckets), i1 = cacheViewBucket(a);
  const int i = (i0 * viewBuckets + i1) * width2Buckets;
  return cached(i, [&] {
    // Evaluated at the bucket's own width and view, not at the caller's, so the stored value does
    // not depend on who asked first. It divides by viewBuckets - 1 and so needs at least two view
    // buckets.
    return computeSpecularNormalization(bucketValue(i0, widthBuckets), float(i1) / float(viewBuckets - 1));
  });
}

float HairLobeTable::transmissionNormalization(float sigmaL, float a, float sigmaW) {
  const int i0 = widthBucket(sigmaL, widthBuckets), i1 = cacheViewBucket(a);
  const int i2 = width2Buckets < 2 ? 0 : widthBucket(sigmaW, width2Buckets);
  // The second width varies fastest: with 50 buckets each, i0 = 2, i1 = 3 and i2 = 4 give (2 * 50
  // + 3) * 50 + 4 = 5154.
  const int i = (i0 * viewBuckets + i1) * width2Buckets + i2;
  return cached(i, [&] {
    return computeTransmissionNormalization(bucketValue(i0, widthBuckets), float(i1) / float(viewBuckets - 1),
                                            bucketValue(i2, width2Buckets));
  });
}

}  // namespace TUtils
