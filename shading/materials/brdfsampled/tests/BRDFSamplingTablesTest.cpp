// BRDFSamplingTables over a synthetic Phong lobe written into a bitmap:
// the state before a build, directions drawn from the tables against the
// mixture density they report (chi-square), the view cells, terms cut to
// the ranks, and the refused counts and zero data, each with its warning
// and empty tables.
#include "shading/materials/brdfsampled/BRDFSamplingTables.h"

#include "platform/core/RecordingProgress.h"
#include "shading/brdflib/tests/ChiSquare.h"
#include "shading/materials/brdfsampled/HalfVectorWarp.h"
#include "shading/materials/brdfsampled/tests/SampledTestTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace TUtils;

namespace {

std::vector<std::string> warnings(const RecordingProgress& log) {
  std::vector<std::string> out;
  for (const RecordingProgress::Entry& e : log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) out.push_back(e.text);
  return out;
}

// A Phong lobe cos^m(thetaH) over 4 difference-theta columns of 64 pixels
// and 8 pixels of |phiD|, isotropic.
struct PhongData {
  explicit PhongData(float m, float scale = 1) : bitmap(4 * 64, 8) {
    fillPhong(bitmap, 64, m, scale);
    table = tableOver(bitmap, 4, 8);
  }
  TexelBitmap bitmap;
  MeasuredBRDFTable table;
  HalfVectorWarp warp{&table};
};

TEST(BRDFSamplingTablesTest, BeforeTheFirstBuild) {
  BRDFSamplingTables tables;
  EXPECT_EQ(tables.getWarp(), nullptr);
  EXPECT_EQ(tables.getNormalization(), 0);
  const Vector view = normalize(Vector(0.2f, 0.3f, 0.9f));
  Vector light;
  float q = 0;
  tables.sample(view, 0.3f, 0.6f, 0.1f, light, q);
  EXPECT_EQ(light, view);
  EXPECT_EQ(q, 1);
}

TEST(BRDFSamplingTablesTest, SamplesFollowTheReportedDensity) {
  std::srand(86);
  PhongData data(20, 2);
  BRDFSamplingTables tables;
  RecordingProgress log;
  ASSERT_TRUE(tables.build(data.warp, 8, 1, 8, 8, 2, 2, &log));
  EXPECT_TRUE(warnings(log).empty());
  ASSERT_EQ(tables.getWarp(), &data.warp);
  EXPECT_GT(tables.getNormalization(), 0);
  EXPECT_TRUE(std::isfinite(tables.getNormalization()));

  std::mt19937 rng(86);
  std::uniform_real_distribution<float> uni(0, 1);
  const int draws = 200000;
  for (const Vector& view : {normalize(Vector(0.5f, 0.2f, 0.7f)), normalize(Vector(-0.1f, 0.05f, 1.0f)),
                             normalize(Vector(0.9f, -0.3f, 0.3f))}) {
    SCOPED_TRACE("view " + std::to_string(view.x) + " " + std::to_string(view.y) + " " + std::to_string(view.z));
    ChiSquare::SphereHistogram histogram(32, 32);
    for (int i = 0; i < draws; i++) {
      Vector light;
      float q = 0;
      tables.sample(view, uni(rng), uni(rng), uni(rng), light, q);
      ASSERT_TRUE(std::isfinite(q));
      // The reported value is the density of the direction drawn.
      if (i % 997 == 0 && q > 0) {
        WarpedCoords w;
        const float j = data.warp.warp(view, light, w);
        ASSERT_NEAR(q, j * tables.density(view, w.u, w.v), 2e-3f * q);
      }
      // Only directions above the surface count, as for the BSDF; below
      // it lies -V, where the density's 1 / |V + L| is beyond quadrature.
      if (light.z > 0) histogram.add(light);
    }
    // The histogram scales the density by the samples it holds: the
    // density of the directions kept is the density over the fraction kept.
    const double kept = double(histogram.samples()) / draws;
    const auto densityPerSr = [&](const Vector& light) -> double {
      const Vector sum = view + light;
      if (light.z <= 0 || normalize(sum).z <= 0) return 0;
      WarpedCoords w;
      const float j = data.warp.warp(view, light, w);
      return double(j) * tables.density(view, w.u, w.v) / (2 * M_PI) / kept;
    };
    const ChiSquare::Result r = histogram.test(densityPerSr, 8);
    EXPECT_NEAR(r.expectedMass, 1, 0.01);
    EXPECT_GT(r.pValue, 1e-4) << r.details;
  }
}

TEST(BRDFSamplingTablesTest, ViewCells) {
  std::srand(86);
  PhongData data(10);
  BRDFSamplingTables tables;
  ASSERT_TRUE(tables.build(data.warp, 32, 1, 4, 4, 1, 1));
  EXPECT_EQ(tables.viewCell(Vector(0, 0, 1)), 31);
  EXPECT_EQ(tables.viewCell(normalize(Vector(0.001f, 0, 1))), 31);
  // One azimuth cell: the azimuth changes the light, not the term weights.
  const float c = 0.6f, s = 0.8f;
  const Vector v1(s, 0, c), v2(0, s, c);
  EXPECT_EQ(tables.viewCell(v1), tables.viewCell(v2));
  Vector l1, l2;
  float q1, q2;
  tables.sample(v1, 0.5f, 0.5f, 0.5f, l1, q1);
  tables.sample(v2, 0.5f, 0.5f, 0.5f, l2, q2);
  EXPECT_GT((l1 - l2).length(), 0.1f);
  EXPECT_NEAR(q1, q2, 1e-4f * q1);
}

// Terms past a factorisation's rank add nothing but time (10,000 view terms
// of a 64-row matrix took 47 s): they are cut to the rank, with a warning.
TEST(BRDFSamplingTablesTest, TermsPastTheRankAreCut) {
  const struct {
    const char* label;
    int a, b, c, d, j, k, terms;
    const char* warning;
  } cases[] = {
      {"within the ranks", 4, 1, 4, 4, 4, 4, 16, ""},
      {"more terms than cells", 1, 1, 1, 1, 3, 2, 1,
       "[BRDFSampled] 3 view terms and 2 half terms are more than the tables' ranks (1 and 1) can use; 1 and 1 are "
       "used\n"},
      {"10000 view terms of 64 half cells", 4, 8, 8, 8, 10000, 2, 64,
       "[BRDFSampled] 10000 view terms and 2 half terms are more than the tables' ranks (32 and 8) can use; 32 and 2 "
       "are used\n"},
  };
  std::srand(86);
  PhongData data(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BRDFSamplingTables tables;
    RecordingProgress log;
    ASSERT_TRUE(tables.build(data.warp, c.a, c.b, c.c, c.d, c.j, c.k, &log));
    EXPECT_EQ(tables.termCount(), c.terms);
    const std::vector<std::string> w = warnings(log);
    if (!*c.warning) {
      EXPECT_TRUE(w.empty());
      continue;
    }
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], c.warning);
  }
}

TEST(BRDFSamplingTablesTest, RefusedCountsAndZeroDataLeaveEmptyTables) {
  const struct Case {
    const char* label;
    int a, b, c, d, j, k;
    const char* warning;  // "" for a valid build
  } cases[] = {
      {"valid", 4, 1, 4, 4, 2, 1, ""},
      {"resolution 0",
       0, 1, 0, 0, 4, 2,
       "[BRDFSampled] Importance sampling needs at least one cell and one term of each kind, not 0 x 1 view cells, "
       "0 x 0 half cells, 4 view terms and 2 half terms; the BRDF is black\n"},
      {"view terms 0", 4, 1, 4, 4, 0, 2,
       "[BRDFSampled] Importance sampling needs at least one cell and one term of each kind, not 4 x 1 view cells, "
       "4 x 4 half cells, 0 view terms and 2 half terms; the BRDF is black\n"},
      {"half terms -3", 4, 4, 4, 4, 2, -3,
       "[BRDFSampled] Importance sampling needs at least one cell and one term of each kind, not 4 x 4 view cells, "
       "4 x 4 half cells, 2 view terms and -3 half terms; the BRDF is black\n"},
      {"resolution 70000", 70000, 1, 70000, 70000, 4, 2,
       "[BRDFSampled] Importance sampling tables of 70000 x 1 view cells, 70000 x 70000 half cells, 4 view terms "
       "and 2 half terms are too large; the BRDF is black\n"},
      {"2^40 terms", 1, 1, 1, 1, 1 << 20, 1 << 20,
       "[BRDFSampled] Importance sampling tables of 1 x 1 view cells, 1 x 1 half cells, 1048576 view terms and "
       "1048576 half terms are too large; the BRDF is black\n"},
  };
  std::srand(86);
  PhongData data(10);
  // Every case after a valid build: a refusal also drops the last tables.
  BRDFSamplingTables tables;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(tables.build(data.warp, 4, 1, 4, 4, 1, 1));
    RecordingProgress log;
    const bool built = tables.build(data.warp, c.a, c.b, c.c, c.d, c.j, c.k, &log);
    const std::vector<std::string> w = warnings(log);
    if (!*c.warning) {
      EXPECT_TRUE(built);
      EXPECT_TRUE(w.empty());
      continue;
    }
    EXPECT_FALSE(built);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], c.warning);
    EXPECT_EQ(tables.getWarp(), nullptr);
    EXPECT_EQ(tables.getNormalization(), 0);
    Vector light;
    float q;
    tables.sample(Vector(0, 0, 1), 0.5f, 0.5f, 0.5f, light, q);
    EXPECT_EQ(q, 1);
  }

  // Zero everywhere: no infinite normalisation.
  TexelBitmap zero(4 * 8, 8);
  const MeasuredBRDFTable table = tableOver(zero, 4, 8);
  HalfVectorWarp warp(&table);
  RecordingProgress log;
  EXPECT_FALSE(tables.build(warp, 4, 1, 4, 4, 2, 2, &log, "measured"));
  const std::vector<std::string> w = warnings(log);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], "[measured] The measured BRDF is zero everywhere; the BRDF is black\n");
  EXPECT_EQ(tables.getWarp(), nullptr);
  EXPECT_EQ(tables.getNormalization(), 0);
}

}  // namespace
