// The hair bridge kit's strand records on small hand-made records: side
// vectors against their definition (the lobe frame's fixed vectors crossed
// in double precision), the width floor, coincident points; the answers at
// a hit (uvw, generated w, tangent, point, material id) at the segment ends
// and past them; two samples combined into an interval record, and an end
// sample of another layout combined at rest without reading past it.
#include "host/hair/bridge/HairStrandData.h"
#include "shading/brdflib/LobeFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace TUtils {
namespace {

// Strands of the given vertex counts, strand s's vertex j at (s, j, 0) *
// scale, uvw (s, j, 7), width 0.1 (j + 1).
HairStrandData record(const std::vector<int>& counts, float scale = 1) {
  HairStrandData r;
  r.strandCount = int(counts.size());
  r.uniformCounts = 0;
  r.uvwChannels.resize(1);
  for (int s = 0; s < r.strandCount; s++) {
    r.firstVertex.push_back(r.vertexTotal);
    r.vertexCounts.push_back(counts[size_t(s)]);
    for (int j = 0; j < counts[size_t(s)]; j++) {
      r.points.push_back(Vector(float(s), float(j) * scale, 0));
      r.uvwChannels[0].push_back(Vector(float(s), float(j), 7));
      r.widths.push_back(0.1f * float(j + 1));
    }
    r.vertexTotal += counts[size_t(s)];
  }
  computeSideVectors(r);
  return r;
}

struct D3 {
  double x, y, z;
};
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 unit(D3 a) {
  const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / l, a.y / l, a.z / l};
}

void expectNear(const Vector& a, D3 b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(HairBridgeRecord, SideVectorsAreTheTangentFrameScaledByTheWidth) {
  struct Case {
    const char* label;
    D3 direction;
    D3 fixed;  // the fixed vector the first side is crossed from
  };
  const D3 a{0.64378202, 0.98431998, 0.32463199}, b{0.43290201, 0.43223000, 0.90895301};
  for (const Case& c : std::vector<Case>{{"along z", {0, 0, 1}, a},
                                         {"slanted", {1, 2, -0.5}, a},
                                         {"along the first fixed vector", a, b}}) {
    SCOPED_TRACE(c.label);
    const D3 d = unit(c.direction);
    HairStrandData r;
    r.strandCount = 1;
    r.vertexCounts = {2};
    r.vertexTotal = 2;
    r.points = {Vector(0, 0, 0), Vector(float(d.x), float(d.y), float(d.z))};
    r.widths = {0.5f, 0.25f};
    r.strandScale = {2.0f};
    computeSideVectors(r);
    const D3 sa = unit(cross(d, c.fixed)), sb = unit(cross(d, sa));
    for (int j = 0; j < 2; j++) {
      const double w = r.widths[size_t(j)] * 2.0;
      expectNear(r.sideA[size_t(j)], {sa.x * w, sa.y * w, sa.z * w}, 1e-5);
      expectNear(r.sideB[size_t(j)], {sb.x * w, sb.y * w, sb.z * w}, 1e-5);
    }
  }
}

TEST(HairBridgeRecord, ZeroWidthsTakeTheFloorAndCoincidentPointsNoSides) {
  HairStrandData r = record({3, 3});
  r.widths[2] = 0;         // a tip width of 0
  r.strandScale = {1, 0};  // a width map black for the second strand
  r.points[4] = r.points[3];
  r.points[5] = r.points[3];  // the second strand's points all coincide
  computeSideVectors(r);
  EXPECT_NEAR(r.sideA[2].length(), hairSideFloor, 1e-9);
  EXPECT_NEAR(r.sideB[2].length(), hairSideFloor, 1e-9);
  EXPECT_NEAR(r.sideA[0].length(), 0.1f, 1e-6);
  for (int g = 3; g < 6; g++) {
    EXPECT_EQ(r.sideA[size_t(g)].length(), 0.0f);
    EXPECT_EQ(r.sideB[size_t(g)].length(), 0.0f);
  }
  // Coincident points have no tangent either, and nothing fails.
  const Vector t = hairTangentAt(r, {1, 0, 0.5f}, Vector(0, 0, 1));
  EXPECT_EQ(t.length(), 0.0f);
}

TEST(HairBridgeRecord, AnswersAtAHitFollowTheStrand) {
  HairStrandData r = record({4, 1, 3}, 2);
  r.vertexCounts[1] = 0;  // a one-vertex strand is stored with count 0
  r.materialIds = {3, 4, 5};
  struct Case {
    const char* label;
    HairStrandHit hit;
    Vector uvw, point;
  };
  const Vector none(0, 0, 0), hitPoint(9, 9, 9);
  for (const Case& c : std::vector<Case>{
           {"root", {0, 0, 0}, {0, 0, 7}, {0, 0, 0}},
           {"inside", {0, 1, 0.25f}, {0, 1.25f, 7}, {0, 2.5f, 0}},
           {"t 1 on the last segment: the tip", {0, 2, 1}, {0, 3, 7}, {0, 6, 0}},
           {"a segment past the last: the tip", {0, 9, 0.3f}, {0, 3, 7}, {0, 6, 0}},
           {"a segment before the first: the root", {2, -4, 0.6f}, {2, 0, 7}, {2, 0, 0}},
           {"a strand stored with count 0: neutral", {1, 0, 0.5f}, none, hitPoint},
           {"a strand outside the record: neutral", {3, 0, 0.5f}, none, hitPoint}}) {
    SCOPED_TRACE(c.label);
    const Vector uvw = hairUvwAt(r, c.hit), p = hairPointAt(r, c.hit, hitPoint);
    EXPECT_NEAR((uvw - c.uvw).length(), 0, 1e-6);
    EXPECT_NEAR((p - c.point).length(), 0, 1e-6);
  }
  EXPECT_EQ(hairMaterialIdOf(r, 2), 5u);
  EXPECT_EQ(hairMaterialIdOf(r, 3), 0u);
  // W along the strand when generated: (k + t) / (n - 1), whatever is stored.
  r.generateW = 1;
  EXPECT_NEAR(hairUvwAt(r, {0, 0, 0}).z, 0, 1e-7);
  EXPECT_NEAR(hairUvwAt(r, {0, 1, 0.5f}).z, 0.5f, 1e-7);
  EXPECT_NEAR(hairUvwAt(r, {0, 2, 1}).z, 1, 1e-7);
  // The tangent blends the vertex tangents (unit here: a straight strand).
  EXPECT_NEAR((hairTangentAt(r, {0, 1, 0.5f}, none) - Vector(0, 1, 0)).length(), 0, 1e-6);
  EXPECT_NEAR((hairTangentAt(r, {7, 0, 0}, Vector(0, 0, 1)) - Vector(0, 0, 1)).length(), 0, 0);
}

TEST(HairBridgeRecord, CountsNeverReachPastTheVertexTotal) {
  HairStrandData r = record({3, 3});
  r.vertexTotal = 4;  // a hair system that miscounted
  EXPECT_EQ(r.countOf(0), 3);
  EXPECT_EQ(r.countOf(1), 0);
  r.uniformCounts = 1;
  r.vertexCounts = {3};
  r.firstVertex.clear();
  EXPECT_EQ(r.countOf(1), 0);
  EXPECT_EQ(hairPointAt(r, {1, 0, 0}, Vector(5, 5, 5)).x, 5);
}

TEST(HairBridgeRecord, TwoSamplesMakeAnIntervalAtTimeZeroWithVelocities) {
  const HairStrandData a = record({3}), b = record({3}, 3);
  MovingHairStrandData m;
  ASSERT_TRUE(combineHairSamples(a, b, 0.5f, 1.0f, m));
  EXPECT_EQ(m.timeStart, 0.5f);
  EXPECT_EQ(m.timeEnd, 1.0f);
  EXPECT_EQ(m.boxMargin, hairBoxMargin);
  for (int v = 0; v < 3; v++) {
    SCOPED_TRACE(v);
    // At fA the interval is A, at fB it is B.
    const Vector atA = m.points[size_t(v)] + m.velocities[size_t(v)] * 0.5f;
    const Vector atB = m.points[size_t(v)] + m.velocities[size_t(v)] * 1.0f;
    EXPECT_NEAR((atA - a.points[size_t(v)]).length(), 0, 1e-5);
    EXPECT_NEAR((atB - b.points[size_t(v)]).length(), 0, 1e-5);
    const Vector sideAtB = m.sideA[size_t(v)] + m.sideAVelocities[size_t(v)];
    EXPECT_NEAR((sideAtB - b.sideA[size_t(v)]).length(), 0, 1e-5);
  }
}

TEST(HairBridgeRecord, AnEndSampleOfAnotherLayoutMakesTheIntervalAtRest) {
  struct Case {
    const char* label;
    std::vector<int> end;
  };
  for (const Case& c : std::vector<Case>{{"one strand more", {3, 3}}, {"fewer vertices", {2}}, {"none", {}}}) {
    SCOPED_TRACE(c.label);
    const HairStrandData a = record({3}), b = record(c.end, 3);
    MovingHairStrandData m;
    EXPECT_FALSE(combineHairSamples(a, b, 0, 0.5f, m));
    ASSERT_EQ(m.points.size(), 3u);
    for (int v = 0; v < 3; v++) {
      EXPECT_EQ(m.velocities[size_t(v)].length(), 0.0f);
      EXPECT_NEAR((m.points[size_t(v)] - a.points[size_t(v)]).length(), 0, 0);
    }
  }
  // An empty start makes an empty interval, with nothing to warn about.
  MovingHairStrandData m;
  EXPECT_TRUE(combineHairSamples(HairStrandData(), record({3}), 0, 1, m));
  EXPECT_EQ(m.strandCount, 0);
}

TEST(HairBridgeRecord, ClearingKeepsOnlyTheGeneratedW) {
  HairStrandData r = record({3, 2});
  r.generateW = 1;
  r.clear();
  EXPECT_EQ(r.generateW, 1);
  EXPECT_EQ(r.uniformCounts, 1);
  EXPECT_EQ(r.strandCount, 0);
  EXPECT_TRUE(r.points.empty() && r.firstVertex.empty() && r.sideA.empty());
}

}  // namespace
}  // namespace TUtils
