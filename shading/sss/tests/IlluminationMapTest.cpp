// The SSS2 sample tree: its build over a map's samples (one sample, samples
// at one point, a sphere's worth) and its dipole look-up against the sum
// over every sample.
#include "platform/core/IrradianceMapFile.h"
#include "platform/testing/TempFolder.h"
#include "shading/sss/IlluminationMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace TUtils;

namespace {

IrradianceMapSample sampleAt(const Vector& p, float e) {
  IrradianceMapSample s;
  s.position[0] = p.x, s.position[1] = p.y, s.position[2] = p.z;
  int x = 0;
  const float f = std::frexp(e, &x);
  const uint8_t m = uint8_t(int(f * 128));
  s.rgbe[0] = s.rgbe[1] = s.rgbe[2] = m;
  s.rgbe[3] = uint8_t(x + 128);
  return s;
}

// A stored map holding `samples` (through a .trsssmap file).
void fill(DefaultIrradianceMap& map, const std::vector<IrradianceMapSample>& samples) {
  TempFolder dir;
  const std::string path = dir.file("map.trsssmap");
  std::string why;
  ASSERT_TRUE(writeIrradianceMapFile(path.c_str(), samples, why)) << why;
  ASSERT_EQ(map.load(path.c_str(), 1, 0.0f), 0) << map.lastError();
}

SSS2Dipole skinDipole() {
  SSS2Params p;
  p.ior = 1.3f;
  p.update(nullptr, "skin");
  // Mean free paths of a tenth of the sphere's radius and below, as skin on a head.
  return p.computeDipole(Color(0.6f, 0.4f, 0.3f), Color(0.3f, 0.2f, 0.1f), 1.0f, 0.0f);
}

float term(float ap, float tr, float zr, float zv, double r2) {
  const double dr = std::sqrt(zr * zr + r2), dv = std::sqrt(zv * zv + r2);
  const double v = ap * 0.25 * (zr * (tr * dr + 1) * std::exp(-tr * dr) / (dr * dr * dr) +
                                zv * (tr * dv + 1) * std::exp(-tr * dv) / (dv * dv * dv));
  return float(std::max(0.0, v));
}

// The dipole sum over every sample, in double.
Color bruteForce(const std::vector<IrradianceMapSample>& samples, const Vector& p, const SSS2Dipole& d) {
  double sum[3] = {0, 0, 0};
  for (const IrradianceMapSample& s : samples) {
    const Vector o = p - Vector(s.position[0], s.position[1], s.position[2]);
    const double r2 = double(o.x) * o.x + double(o.y) * o.y + double(o.z) * o.z;
    const Color e = unpackSharedExponent(s.rgbe);
    sum[0] += e.r * term(d.alphaPrime.r, d.sigmaTr.r, d.zr.r, d.zv.r, r2);
    sum[1] += e.g * term(d.alphaPrime.g, d.sigmaTr.g, d.zr.g, d.zv.g, r2);
    sum[2] += e.b * term(d.alphaPrime.b, d.sigmaTr.b, d.zr.b, d.zv.b, r2);
  }
  return Color(float(sum[0]), float(sum[1]), float(sum[2]));
}

std::vector<IrradianceMapSample> sphereSamples(int n) {
  std::vector<IrradianceMapSample> out;
  uint32_t seed = 7;
  auto next = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
  for (int i = 0; i < n; i++) {
    const float z = 2 * next() - 1, phi = 2 * float(M_PI) * next(), r = std::sqrt(std::max(0.0f, 1 - z * z));
    const Vector p(r * std::cos(phi), r * std::sin(phi), z);
    out.push_back(sampleAt(p * 3.0f, 0.25f + std::max(0.0f, p.z)));
  }
  return out;
}

TEST(IlluminationMapTest, OneSampleIsALeafWithAPointBox) {
  DefaultIrradianceMap map;
  fill(map, {sampleAt(Vector(1, 2, 3), 0.5f)});
  IlluminationMap tree;
  tree.build(map, 1.0f);
  const IlluminationNode* root = tree.getRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->left, nullptr);
  EXPECT_EQ(root->right, nullptr);
  EXPECT_EQ(root->boxMin.x, 1.0f);
  EXPECT_EQ(root->boxMax.z, 3.0f);
  EXPECT_EQ(root->count, 1);
  EXPECT_FLOAT_EQ(root->weight, 0.5f + 0.001f);
  EXPECT_FLOAT_EQ(root->weightedPosition.y, 2 * root->weight);
}

TEST(IlluminationMapTest, SamplesAtOnePointBuildOneLeaf) {
  // 10^5 coincident samples beside two others: the coincident ones end as
  // one leaf instead of a chain of 10^5 nodes.
  std::vector<IrradianceMapSample> samples(100000, sampleAt(Vector(0.5f, 0.5f, 0.5f), 0.25f));
  samples.push_back(sampleAt(Vector(0, 0, 0), 0.25f));
  samples.push_back(sampleAt(Vector(1, 1, 1), 0.25f));
  DefaultIrradianceMap map;
  fill(map, samples);
  IlluminationMap tree;
  tree.build(map, 1.0f);
  ASSERT_NE(tree.getRoot(), nullptr);
  EXPECT_EQ(tree.getRoot()->count, 100002);
  EXPECT_FLOAT_EQ(tree.getRoot()->irradiance.r, 100002 * 0.25f);
  // The whole tree is a handful of nodes: walk it.
  int nodes = 0, leafSamples = 0;
  std::vector<const IlluminationNode*> todo{tree.getRoot()};
  while (!todo.empty()) {
    const IlluminationNode* n = todo.back();
    todo.pop_back();
    nodes++;
    if (!n->left) leafSamples += n->count;
    else todo.insert(todo.end(), {n->left, n->right});
  }
  EXPECT_LT(nodes, 40);
  EXPECT_EQ(leafSamples, 100002);
}

TEST(IlluminationMapTest, QueriesAgainstTheSumOverEverySample) {
  const SSS2Dipole d = skinDipole();
  const std::vector<IrradianceMapSample> samples = sphereSamples(10000);
  DefaultIrradianceMap map;
  fill(map, samples);
  IlluminationMap open;
  open.build(map, 1e30f);  // threshold 1e-30: every node opened
  // The worst relative error of the grouped terms at an accuracy.
  auto worstAt = [&](float accuracy) {
    IlluminationMap tree;
    tree.build(map, accuracy);
    double worst = 0;
    for (const Vector& p : {Vector(0, 0, 3), Vector(3, 0, 0), Vector(0, 2.1f, -2.1f), Vector(0.3f, 0.2f, 2.98f)}) {
      const Color want = bruteForce(samples, p, d);
      Color approx, n;
      tree.query(p, approx, n, d);
      for (float e : {(approx.r - want.r) / want.r, (approx.g - want.g) / want.g, (approx.b - want.b) / want.b})
        worst = std::max(worst, double(std::fabs(e)));
    }
    return worst;
  };
  for (const Vector& p : {Vector(0, 0, 3), Vector(3, 0, 0), Vector(0, 2.1f, -2.1f), Vector(0.3f, 0.2f, 2.98f)}) {
    SCOPED_TRACE(p.z);
    const Color want = bruteForce(samples, p, d);
    Color all, n;
    open.query(p, all, n, d);
    EXPECT_NEAR(all.r, want.r, 1e-4f * want.r);
    EXPECT_NEAR(all.g, want.g, 1e-4f * want.g);
    EXPECT_NEAR(all.b, want.b, 1e-4f * want.b);
  }
  // Grouping distant samples at their centroid underestimates a convex
  // falloff: a few percent at the default accuracy, less as it grows.
  const double atDefault = worstAt(1.0f), atFour = worstAt(4.0f), atSixteen = worstAt(16.0f);
  std::printf("IlluminationMap over 10^4 samples on a sphere, worst relative error: accuracy 1 %.4f, 4 %.4f, 16 %.4f\n",
              atDefault, atFour, atSixteen);
  EXPECT_LT(atDefault, 0.05);
  EXPECT_LT(atFour, 0.01);
  EXPECT_LT(atSixteen, atFour);
}

TEST(IlluminationMapTest, APointInsideALeafUsesIt) {
  const SSS2Dipole d = skinDipole();
  DefaultIrradianceMap map;
  fill(map, {sampleAt(Vector(0, 0, 0), 0.5f), sampleAt(Vector(4, 0, 0), 0.5f)});
  IlluminationMap tree;
  tree.build(map, 1.0f);
  // (1, 0, 0) lies in the left leaf's cell: its term at r = 1, plus the right leaf's at r = 3.
  Color e, n;
  tree.query(Vector(1, 0, 0), e, n, d);
  const float want = 0.5f * (term(d.alphaPrime.r, d.sigmaTr.r, d.zr.r, d.zv.r, 1) +
                             term(d.alphaPrime.r, d.sigmaTr.r, d.zr.r, d.zv.r, 9));
  EXPECT_NEAR(e.r, want, 1e-5f * want);
  EXPECT_NEAR(n.r, want / 0.5f, 1e-5f * want / 0.5f);
}

}  // namespace
