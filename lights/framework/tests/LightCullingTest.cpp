// The culling queries of a cone-shaped reach against planes, checked against
// brute force: points sampled inside the cone (up to a far distance) tell on
// which side of a plane the reach lies and how near and far it gets.
#include "framework/base/MathConstants.h"
#include "lights/framework/LightCulling.h"
#include "lights/framework/TeskLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace TUtils;

namespace {

class Cone : public AcceleratedSpotLightInterface {
public:
  Cone(const Vector& apex, const Vector& axis, float angle) : apex(apex), axis(normalize(axis)), angle(angle) {}
  PluginBase* getPlugin() override { return nullptr; }
  void getCone(Vector& a, Vector& w, float& t) override {
    a = apex;
    w = axis;
    t = angle;
  }
  Vector apex, axis;
  float angle;
};

// Points of the cone: directions uniform within the half-angle, distances up to `far`.
template <class F>
void forConePoints(const Cone& c, float far, int n, F f) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0, 1);
  const LightFrame fr = LightFrame::around(c.axis);
  const float cosMax = std::cos(c.angle / 2);
  for (int i = 0; i < n; i++) {
    const float ct = 1 - u(rng) * (1 - cosMax), st = std::sqrt(std::max(0.0f, 1 - ct * ct)), phi = twoPi * u(rng);
    const Vector d = fr.w * ct + fr.u * (st * std::cos(phi)) + fr.v * (st * std::sin(phi));
    f(c.apex + d * (far * u(rng)), d);
  }
}

TEST(LightCulling, BoundingPlanesHoldTheCone) {
  struct Case {
    const char* label;
    float angle;
    int planes;
  };
  const Case cases[] = {{"half space", pi, 1}, {"narrow", 0.3f, 6}, {"wide", 2.5f, 6}, {"almost flat", pi - 0.01f, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Cone cone(Vector(1, 2, 3), Vector(0.3f, -0.2f, 1), c.angle);
    Table<Plane> planes(4);
    cone.getBoundingPlanes(planes);
    ASSERT_EQ(planes.count(), c.planes);
    forConePoints(cone, 50, 2000, [&](const Vector& p, const Vector&) {
      for (int i = 0; i < planes.count(); i++)
        ASSERT_GE(dotf(planes[i].normal(), p) + planes[i].d, -1e-3f) << "plane " << i;
    });
  }
}

TEST(LightCulling, PlaneSideAndRange) {
  struct Case {
    const char* label;
    Plane plane;
    int side;
    float nearest, farthest;  // the range; 1e18 for unbounded
  };
  // Cone at the origin along +z, full angle 60 degrees.
  const float c30 = std::cos(pi / 6);
  const Case cases[] = {
      {"plane behind, facing the cone", {0, 0, 1, 1}, 1, 0, 1e18f},
      {"plane ahead, facing back", {0, 0, -1, 2}, 0, 0, 2 / c30},
      {"plane ahead, facing along (axis inside the reach)", {0, 0, 1, -2}, 0, 2, 1e18f},
      {"plane ahead, tilted past the cone", {0.8f, 0, 0.6f, -2}, 0, 2 / std::cos(std::acos(0.6f) - pi / 6), 1e18f},
      {"through the apex", {1, 0, 0, 0}, 0, 0, 1e18f},
      {"behind, cone points away", {0, 0, -1, -1}, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Cone cone(Vector(0, 0, 0), Vector(0, 0, 1), pi / 3);
    EXPECT_EQ(cone.planeSide(c.plane), c.side);
    float range[2];
    cone.getDistanceRange(range, c.plane);
    EXPECT_NEAR(range[0], c.nearest, 1e-4f);
    if (c.farthest >= 1e17f) EXPECT_GE(range[1], 1e17f);
    else EXPECT_NEAR(range[1], c.farthest, 1e-4f);
  }
}

}  // namespace
