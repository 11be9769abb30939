// Fur in the default ray server beside the same hairs as Embree 3 flat
// curves (each knot's radius its side vector's length): rays across the
// fur from the side, clear of the hairs' tips, see the same hits within a
// hair's width, but for a few rays grazing a ribbon's edge.
#include "geometry/hair/tests/FurTestKit.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/testing/EmbreeCurves.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace TUtils;
using namespace FurTest;

// Whether the point lies nearest to a hair past one of its ends.
bool onEndCap(const std::vector<EmbreeStrand>& strands, const Vector& H) {
  double best = 1e30;
  bool cap = false;
  for (const EmbreeStrand& s : strands) {
    const size_t n = s.points.size();
    for (size_t k = 0; k + 1 < n; k++) {
      const Vector a = s.points[k], b = s.points[k + 1];
      const float t = dotf(H - a, b - a) / dotf(b - a, b - a);
      const float c = std::clamp(t, 0.0f, 1.0f);
      const double q = (H - (a + (b - a) * c)).length() / (s.radii[k] * (1 - c) + s.radii[k + 1] * c);
      if (q < best) {
        best = q;
        cap = (k == 0 && t < 0) || (k + 2 == n && t > 1);
      }
    }
  }
  return cap;
}

TEST(FurEmbree, RaysAcrossTheFurSeeWhatEmbreeCurvesSee) {
  FurFixture fx;
  ASSERT_TRUE(fx.ok());
  fx.set("perFace", 30);
  fx.set("length_base", 0.5f);
  fx.set("thickness_base", 0.008f);
  fx.set("taper", 0.6f);
  fx.set("bend", 0.3f);
  fx.set("dir_var", 0.8f);
  fx.set("hair_knots", 6);
  TeskRaycast::DefaultRayServer server;
  DynamicMemoryManager manager;
  fx.renderer.getSequenceData().rayServer = &server;
  fx.frame();
  BaseInstance* instance =
      fx.hair->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform::identity(), 1, nullptr, 1);
  ASSERT_NE(instance, nullptr);
  const TraceTransform rest{Transform::identity()};
  const double time = 0;
  instance->compileGeometry(&fx.renderer, &rest, &time, 1);
  server.build(1, &manager, nullptr, nullptr);

  MeshHairMapper mapper = fx.mapper();
  std::vector<EmbreeStrand> strands;
  for (int f = 0; f < 2; f++)
    for (int h = 0; h < 30; h++) {
      const Hair hair = generate(fx, mapper, f, h);
      if (!hair.kept) continue;
      EmbreeStrand s;
      s.points = hair.knots;
      for (const Vector& a : hair.side1) s.radii.push_back(a.length());
      strands.push_back(s);
    }
  RTCDevice device = rtcNewDevice("threads=1");
  {
    EmbreeCurves curves(device, strands);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    int hits = 0, differ = 0, caps = 0;
    const int rays = 4000;
    for (int r = 0; r < rays; r++) {
      // Across the fur from -y, tilted a little, below the shortest tip.
      const Vector o(u(rng) * 1.2f - 0.1f, -1, 0.02f + 0.25f * u(rng));
      const Vector d = normalize(Vector(0.2f * (u(rng) - 0.5f), 1, 0.1f * (u(rng) - 0.5f)));
      RayRecord ray;
      const double origin[3] = {o.x, o.y, o.z};
      ray.setRay(origin, d, 0, 1e18);
      struct Nearest : IntersectCallback {
        double distance = -1;
        int hit(RayRecord& rec, int result, int) override {
          distance = result ? rec.hit.distance : -1;
          return 0;
        }
      } nearest;
      server.intersect(ray, 0, &nearest, 0.0);
      const EmbreeScene::Hit e = curves.nearest(o, d);
      const bool ours = nearest.distance >= 0;
      if (ours || e.hit) hits++;
      // Embree's round caps past a hair's ends are its own.
      if (e.hit && !ours && onEndCap(strands, o + d * e.distance)) {
        caps++;
        continue;
      }
      if (ours != e.hit || (ours && std::fabs(nearest.distance - e.distance) > 0.02)) differ++;
    }
    EXPECT_GT(hits, rays / 10);
    EXPECT_LT(differ, hits / 200) << hits;
    EXPECT_LT(caps, hits / 20) << hits;
  }
  rtcReleaseDevice(device);
  server.freeMem();
  server.clear();
  instance->clearGeometry();
  fx.hair->deleteInstance(instance);
  fx.renderer.getSequenceData().rayServer = nullptr;
}

}  // namespace
