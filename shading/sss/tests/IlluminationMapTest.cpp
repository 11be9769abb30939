// The SSS2 sample tree: its build over a map's samples (one sample, samples
// at one point, a sphere's worth) and its dipole look-up against the sum
// over every sample.
#include "platform/core/IrradianceMapFile.h"
#include "platform/testing/TempFolder.h"
#include "shading/sss/IlluminationMap.h"
#include "shading/sss/tests/DipoleSum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

IrradianceMapSample sampleAt(const Vector& p, float e) {
  IrradianceMapSample s;
  s.position[0] = p.x, s.position[1] = p.y, s.position[2] = p.z;
  packSharedExponent(Color(e), s.rgbe);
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

float term(const SSS2Dipole& d, double r2) { return float(dipoleTerm(d.alphaPrime.r, d.sigmaTr.r, d.zr.r, d.zv.r, r2)); }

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
  const std::vector<IrradianceMapSample> samples = sphereSamples(10000, 3.0f);
  DefaultIrradianceMap map;
  fill(map, samples);
  const Vector points[] = {Vector(0, 0, 3), Vector(3, 0, 0), Vector(0, 2.1f, -2.1f), Vector(0.3f, 0.2f, 2.98f)};
  // The worst relative error over the points and channels of the grouped
  // sums, raw and normalised (sum / normaliser, what the BSDF uses).
  struct Errors {
    double raw = 0, normalised = 0;
  };
  auto errorsAt = [&](float accuracy) {
    IlluminationMap tree;
    tree.build(map, accuracy);
    Errors worst;
    for (const Vector& p : points) {
      const DipoleSums want = dipoleSum(samples, p, d);
      Color e, n;
      tree.query(p, e, n, d);
      const float got[3] = {e.r, e.g, e.b}, norm[3] = {n.r, n.g, n.b};
      for (int k = 0; k < 3; k++) {
        worst.raw = std::max(worst.raw, std::fabs(got[k] - want.irradiance[k]) / want.irradiance[k]);
        const double ratio = want.irradiance[k] / want.normaliser[k];
        worst.normalised = std::max(worst.normalised, std::fabs(got[k] / norm[k] - ratio) / ratio);
      }
    }
    return worst;
  };
  // Every node opened (threshold 1e-30): the tree's sum is the sum over every sample.
  IlluminationMap open;
  open.build(map, 1e30f);
  for (const Vector& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
    const DipoleSums want = dipoleSum(samples, p, d);
    Color all, n;
    open.query(p, all, n, d);
    EXPECT_NEAR(all.r, want.irradiance[0], 1e-5 * want.irradiance[0]);
    EXPECT_NEAR(all.g, want.irradiance[1], 1e-5 * want.irradiance[1]);
    EXPECT_NEAR(all.b, want.irradiance[2], 1e-5 * want.irradiance[2]);
    EXPECT_NEAR(n.r, want.normaliser[0], 1e-5 * want.normaliser[0]);
  }
  const Errors atDefault = errorsAt(1.0f), atFour = errorsAt(4.0f), atSixteen = errorsAt(16.0f);
  std::printf("IlluminationMap over 10^4 samples on a sphere, worst relative error (raw sum / normalised): "
              "accuracy 1 %.4f / %.4f, 4 %.4f / %.4f, 16 %.4f / %.4f\n",
              atDefault.raw, atDefault.normalised, atFour.raw, atFour.normalised, atSixteen.raw, atSixteen.normalised);
  EXPECT_LT(atDefault.normalised, 0.01);
  EXPECT_LT(atDefault.raw, 0.05);
  EXPECT_LT(atFour.raw, 0.01);
  EXPECT_LT(atSixteen.raw, atFour.raw);
}

TEST(IlluminationMapTest, WhichNodesAPointOpens) {
  const SSS2Dipole d = skinDipole();
  struct Case {
    const char* label;
    float second;  // x of the second sample (the first is at the origin)
    float want;    // the sum of the terms of the query at (1, 0, 0), per unit of irradiance
  } cases[] = {
      // The root's centroid: each sample's term at r = 1, not the root's at r = 0.
      {"at a node's centroid", 2, 2 * term(d, 1)},
      // In the left leaf's cell: its term at r = 1, plus the right leaf's at r = 3.
      {"inside a leaf's cell", 4, term(d, 1) + term(d, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DefaultIrradianceMap map;
    fill(map, {sampleAt(Vector(0, 0, 0), 0.5f), sampleAt(Vector(c.second, 0, 0), 0.5f)});
    IlluminationMap tree;
    tree.build(map, 1.0f);
    ASSERT_NE(tree.getRoot()->left, nullptr);
    Color e, n;
    tree.query(Vector(1, 0, 0), e, n, d);
    EXPECT_NEAR(e.r, 0.5f * c.want, 1e-5f * c.want);
    EXPECT_NEAR(n.r, c.want, 1e-5f * c.want);
  }
}

}  // namespace
