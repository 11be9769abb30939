// BRDFHair3's lobe tables: the distribution rows against the longitudinal
// lobe integrated numerically, the draw and its probability at the edges
// and by chi-square, the normalisation directions and caches against a
// quadrature of the lobes over the sphere, the transmission azimuth against
// its truncated Gaussian.
#include "shading/brdflib/tests/ChiSquare.h"
#include "shading/materials/brdfhair/HairLobeTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

using std::numbers::pi;
constexpr int nZ = HairLobeTable::entries;

// The tables are built once for the whole file.
struct Tables {
  HairLobeTable specular, transmission, diffuse;
  Tables() {
    specular.buildSpecular();
    transmission.buildTransmission();
    diffuse.buildDiffuse();
  }
};
Tables& tables() {
  static Tables t;
  return t;
}

const float* rowOf(const HairLobeTable& t, int i0, int i1) {
  return t.cdf + (size_t(i0) * t.viewBuckets + i1) * t.rowEntries;
}

// The longitudinal density of z for the view z v, in double precision:
// g(theta_h; s) cos(theta_i) / cos^2(theta_d), the lobe's part in z.
double longitudinal(double z, double v, double s) {
  const double ti = std::asin(z), tr = std::asin(-v), th = (ti + tr) / 2, td = (tr - ti) / 2;
  return std::exp(-th * th / (2 * s * s)) * std::sqrt(std::max(0.0, 1 - z * z)) / (std::cos(td) * std::cos(td));
}

// Simpson's rule of f over [a, b] with n (even) intervals.
template <class F>
double simpson(F f, double a, double b, int n) {
  const double h = (b - a) / n;
  double s = f(a) + f(b);
  for (int i = 1; i < n; i++) s += f(a + i * h) * (i % 2 ? 4 : 2);
  return s * h / 3;
}

TEST(HairLobeTable, SizesAndRowsThatEndAtOne) {
  struct Case {
    const char* what;
    const HairLobeTable& t;
    int nW, nV, nW2;
  };
  Tables& T = tables();
  const Case cases[] = {{"specular", T.specular, 50, 50, 1},
                        {"transmission", T.transmission, 50, 50, 50},
                        {"diffuse", T.diffuse, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.t.widthBuckets, c.nW);
    EXPECT_EQ(c.t.viewBuckets, c.nV);
    EXPECT_EQ(c.t.width2Buckets, c.nW2);
    EXPECT_EQ(c.t.rowEntries, nZ);
    for (int i0 = 0; i0 < c.nW; i0++)
      for (int i1 = 0; i1 < c.nV; i1++) {
        const float* r = rowOf(c.t, i0, i1);
        const bool empty = c.nW > 1 && (i0 == 0 || i1 == 0 || i1 == c.nV - 1);
        EXPECT_EQ(r[0], 0.0f);
        EXPECT_EQ(r[nZ - 1], empty ? 0.0f : 1.0f) << i0 << " " << i1;
        for (int k = 1; k < nZ; k++) ASSERT_GE(r[k], r[k - 1]) << i0 << " " << i1 << " " << k;
      }
  }
  // Building again changes nothing.
  HairLobeTable t;
  t.buildSpecular();
  float* cdf = t.cdf;
  t.buildSpecular();
  EXPECT_EQ(t.cdf, cdf);
}

// Each row is the cumulative integral of its lobe's longitudinal part, within
// what 49 trapezoids of it can resolve for the wider widths (1.5%, at a grazing view).
TEST(HairLobeTable, RowsAreTheIntegratedLongitudinalLobe) {
  struct Case {
    int i0, i1;
  };
  const Case cases[] = {{25, 10}, {25, 30}, {35, 5}, {35, 24}, {49, 40}, {42, 47}};
  for (const HairLobeTable* t : {&tables().specular, &tables().transmission})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "bucket " << c.i0 << ", view " << c.i1);
      const double s = std::pow(c.i0 / 49.0, 2), v = 2.0 * c.i1 / 49 - 1;
      const auto f = [&](double z) { return longitudinal(z, v, s); };
      const double all = simpson(f, -1, 1, 4000);
      const float* r = rowOf(*t, c.i0, c.i1);
      for (int k = 1; k < nZ; k++) EXPECT_NEAR(r[k], simpson(f, -1, 2.0 * k / 49 - 1, 2000) / all, 0.015) << k;
    }
  // The diffuse row: the integral of sqrt(1 - z^2).
  const float* r = tables().diffuse.cdf;
  for (int k = 0; k < nZ; k++) {
    const double z = 2.0 * k / 49 - 1;
    EXPECT_NEAR(r[k], (std::asin(z) + z * std::sqrt(1 - z * z) + pi / 2) / pi, 2e-3) << k;
  }
}

TEST(HairLobeTable, DrawsAtTheEdges) {
  const HairLobeTable& t = tables().specular;
  struct Case {
    const char* what;
    float u, s, v, z, pz;
  };
  // The row used for v = 0.2: x = 29.4 blends the rows of views 29 and 30.
  const float* a = rowOf(t, 20, 29);
  const float* b = rowOf(t, 20, 30);
  const float s20 = std::pow(20 / 49.0f, 2);
  const float pz0 = 49 * float(pi) * (0.6f * (a[1] - a[0]) + 0.4f * (b[1] - b[0]));
  const Case cases[] = {
      {"an empty row (width bucket 0)", 0.5f, 0, 0.2f, 47.0f / 49, 0},
      {"u of 1", 1, s20, 0.2f, 1, 0},
      {"u above 1", 1.5f, s20, 0.2f, 1, 0},
      {"u of 0", 0, s20, 0.2f, -1, pz0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float pz = -1;
    EXPECT_NEAR(t.sample(c.u, c.s, c.v, pz), c.z, 1e-6f);
    EXPECT_NEAR(pz, c.pz, 1e-5f);
  }
  // Below view bucket 1 the row of bucket 1 is used alone; at the last two
  // positions the row at floor(x).
  struct Row {
    const char* what;
    float v;
    int i1;
  };
  const Row rows[] = {{"v = -1", -1, 1}, {"v just above -1", -0.99f, 1}, {"v = 1", 1, 49}, {"x in [48, 49)", 0.975f, 48}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const float* row = rowOf(t, 30, r.i1);
    const float s30 = std::pow(30 / 49.0f, 2);
    for (int k = 0; k + 1 < nZ; k += 7) {
      const float z = (2 * k + 1) / 49.0f - 1;
      EXPECT_NEAR(t.pdfZ(s30, r.v, z), 49 * float(pi) * (row[k + 1] - row[k]), 1e-4f) << k;
    }
  }
}

// z drawn from a row against the row's own probability, by chi-square over
// its 49 bins, for blended and single rows of every table.
TEST(HairLobeTable, DrawsFollowTheirProbability) {
  struct Case {
    const char* what;
    const HairLobeTable& t;
    float s, v;
  };
  Tables& T = tables();
  const Case cases[] = {{"specular, narrow, blended", T.specular, 0.05f, 0.3f},
                        {"specular, wide, grazing view", T.specular, 0.8f, -0.97f},
                        {"transmission, blended", T.transmission, 0.2f, -0.5f},
                        {"transmission, last view rows", T.transmission, 0.5f, 0.99f},
                        {"diffuse", T.diffuse, 0, 0}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> uniform(0, 1);
  constexpr int n = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> counts(nZ - 1);
    for (int i = 0; i < n; i++) {
      float pz = 0;
      const float z = c.t.sample(uniform(rng), c.s, c.v, pz);
      const int k = std::clamp(int((z * 0.5f + 0.5f) * 49), 0, nZ - 2);
      counts[k]++;
      // The draw's probability is the one pdfZ gives its bin.
      const float zMid = (2 * k + 1) / 49.0f - 1;
      ASSERT_NEAR(pz, c.t.pdfZ(c.s, c.v, zMid), 1e-4f * std::max(1.0f, pz));
    }
    double chi2 = 0, mass = 0;
    int cells = 0;
    for (int k = 0; k < nZ - 1; k++) {
      // pdfZ is 2 pi times the density of z over bins 2/49 wide.
      const double p = c.t.pdfZ(c.s, c.v, (2 * k + 1) / 49.0f - 1) / (2 * pi) * (2.0 / 49);
      mass += p;
      if (p * n < 5) {
        EXPECT_LE(counts[k], 10) << k;
        continue;
      }
      chi2 += std::pow(counts[k] - p * n, 2) / (p * n);
      cells++;
    }
    EXPECT_NEAR(mass, 1, 1e-4);
    EXPECT_GT(ChiSquare::gammaQ(0.5 * (cells - 1), 0.5 * chi2), 1e-3) << "chi2 " << chi2 << " cells " << cells;
  }
}

TEST(HairLobeTable, NormalizationDirections) {
  struct Case {
    unsigned j;
    Vector want;
  };
  const Case cases[] = {{0, {0, 0, -1}},
                        {1, {-0.5f, 0.8660254f, 0}},
                        {2, {-0.4330127f, -0.75f, -0.5f}},
                        {3, {0.6634139f, 0.5566704f, 0.5f}},
                        {4, {-0.6215403f, 0.2262211f, -0.75f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.j);
    const Vector d = hairHaltonDirection(c.j);
    EXPECT_NEAR(d.x, c.want.x, 1e-4f);
    EXPECT_NEAR(d.y, c.want.y, 1e-4f);
    EXPECT_NEAR(d.z, c.want.z, 1e-4f);
  }
}

// A cache entry is the lobe's integral over the sphere over 2 pi (twice its
// mean), here by quadrature about the strand; the cache stores it at the
// bucket's values and hands it back.
TEST(HairLobeTable, NormalizationsAreTheLobesIntegrals) {
  struct Case {
    const char* what;
    bool transmission;
    float sigma, a, sigmaW;
  };
  const Case cases[] = {{"specular, wide", false, 0.5f, 0.2f, 0},
                        {"specular, grazing view", false, 0.3f, 0.8f, 0},
                        {"transmission", true, 0.4f, 0.3f, 0.6f},
                        {"transmission, narrow across", true, 0.6f, 0.5f, 0.25f}};
  Tables& T = tables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bucket values the cache computes at.
    const auto bucket = [](float s) { return std::pow(std::floor(std::sqrt(s) * 49) / 49.0f, 2); };
    const float sb = bucket(c.sigma), ab = std::floor(c.a * 49) / 49, swb = bucket(c.sigmaW);
    const Vector D(-std::sqrt(1 - ab * ab), 0, ab), Tz(0, 0, 1);
    const auto lobe = [&](const Vector& L) {
      return c.transmission ? hairTransmissionLobe(L, D, Tz, sb, swb) : hairSpecularLobe(L, D, Tz, sb);
    };
    const double integral = ChiSquare::integrateSphere(lobe, 32, 32);
    const float n = c.transmission ? T.transmission.transmissionNormalization(c.sigma, c.a, c.sigmaW)
                                   : T.specular.specularNormalization(c.sigma, c.a);
    EXPECT_NEAR(n, integral / (2 * pi), 0.01 * integral / (2 * pi));
    EXPECT_EQ(n, c.transmission ? computeTransmissionNormalization(sb, ab, swb) : computeSpecularNormalization(sb, ab));
  }
  // An entry that comes out 0 stays 0 (width bucket 0 has no lobe).
  EXPECT_EQ(T.specular.specularNormalization(0, 0.5f), 0.0f);
  EXPECT_EQ(T.specular.cache[0 * 50 + 24], 0.0f);
}

// The transmission azimuth: a Gaussian of width sigma_w about pi truncated
// to [0, 2 pi], by chi-square against its CDF (std::erf), and the weight
// handed back is pi over the direction's probability value times 2 pi.
TEST(HairLobeTable, TransmissionAzimuthIsATruncatedGaussian) {
  const HairLobeTable& t = tables().transmission;
  struct Case {
    float sigmaL, sigmaW, v;
  };
  const Case cases[] = {{0.3f, 0.5f, 0.2f}, {0.6f, 1.5f, -0.6f}, {0.2f, 0.15f, 0.7f}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> uniform(0, 1);
  constexpr int n = 20000, bins = 36;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sigma_w " << c.sigmaW);
    std::vector<int> counts(bins);
    for (int i = 0; i < n; i++) {
      float w = 0;
      const float u1 = uniform(rng), u2 = uniform(rng);
      const Vector d = sampleTransmissionDirection(u1, u2, c.v, c.sigmaL, c.sigmaW, t, w);
      float phi = std::atan2(d.y, d.x);
      if (phi < 0) phi += 2 * float(pi);
      counts[std::clamp(int(phi / (2 * pi) * bins), 0, bins - 1)]++;
      float pz = 0;
      t.sample(u1, c.sigmaL, c.v, pz);
      const float F = transmissionAzimuthFactor(phi, c.sigmaW) * pz;
      if (F > 1e-3f) ASSERT_NEAR(w, float(pi) / F, 2e-3f * w);
    }
    const auto cdf = [&](double phi) { return std::erf((phi - pi) / (std::sqrt(2.0) * c.sigmaW)); };
    const double all = cdf(2 * pi) - cdf(0);
    double chi2 = 0;
    int cells = 0;
    for (int b = 0; b < bins; b++) {
      const double p = (cdf(2 * pi * (b + 1) / bins) - cdf(2 * pi * b / bins)) / all;
      if (p * n < 5) continue;
      chi2 += std::pow(counts[b] - p * n, 2) / (p * n);
      cells++;
    }
    EXPECT_GT(ChiSquare::gammaQ(0.5 * (cells - 1), 0.5 * chi2), 1e-3) << "chi2 " << chi2;
    // The factor is 2 pi times the truncated density.
    EXPECT_NEAR(transmissionAzimuthFactor(float(pi), c.sigmaW),
                2 * pi / (std::sqrt(2 * pi) * c.sigmaW * all / 2), 1e-3);
  }
  float w = 1;
  EXPECT_EQ(transmissionAzimuthFactor(float(pi), 1e-7f), 0.0f);
  sampleTransmissionDirection(0.5f, 0.5f, 0, 0.3f, 1e-7f, t, w);
  EXPECT_EQ(w, 0.0f);
}

}  // namespace
