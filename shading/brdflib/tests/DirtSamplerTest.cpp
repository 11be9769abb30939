/*
 * Tests the occlusion probes of DirtSampler against a made-up scene. The fixture's rc holds the
 * shading point, and a ProbeContext answers the sampler's ray queries from a list of surfaces
 * while counting the calls. A test fills that list, calls init for the shading point and then
 * sample, and compares occlusionSum, the returned colour and the recorded ray values with
 * hand-worked numbers. The object tests vary the identifiers that decide whether a hit counts at
 * all.
 */
#include "shading/brdflib/DirtSampler.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace TUtils {
namespace {

// A scene object as the probe meets it: its shade data answers the default
// shade-data part (object and instance identifiers) unless it has none.
struct TestObject : TeskShadeData {
  struct Part : DefaultTeskShadeData {
    int objectID = 0, instanceID = 0;
    int getInstanceID() override { return instanceID; }
    int queryMaterial(TeskContext&, void*, void*) override { return 0; }
    int getObjectID() override { return objectID; }
    PluginBase* getPlugin() override { return nullptr; }
  } part;
  bool hasID = true;
  TestObject(int objectID, int instanceID, bool hasID = true) : hasID(hasID) {
    part.objectID = objectID;
    part.instanceID = instanceID;
  }
  // Without an identifier the request goes on to the base class, which is how the tests model a
  // hit that cannot be matched against the object lists.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_DEFAULT_SHADE_DATA && hasID) return &part;
    return TeskShadeData::getInterface(id);
  }
};

// A probe whose ray server knows a list of surfaces at distances along any
// probe ray: the nearest one at or past the ray's minimum distance and
// within its maximum, skipping the surface the ray leaves from.
struct ProbeContext : ShadingTestContext {
  struct Surface {
    double distance;
    // Not owned. The object must outlive the probe calls that can hit it.
    TestObject* object;
    std::optional<float> transparency;  // the material's; none: no material
    int64_t tag;
  };
  std::vector<Surface> surfaces;
  // Points into surfaces, so the list must not change between findNearestHit and the material
  // calls that follow it. Null after a miss.
  const Surface* current = nullptr;
  int queries = 0, shaded = 0, rayValues = 0;
  // The ray's minimum distance at each query, in order; it shows how the sampler moves along the
  // ray.
  std::vector<double> minDistances;

  // Both limits are inclusive, so a surface exactly at rayMin is found again unless skipTag names
  // it. A walk that continues from a hit therefore has to set the skip tag too. On equal distances
  // the surface listed first wins.
  int findNearestHit() override {
    queries++;
    minDistances.push_back(rayMin);
    current = nullptr;
    for (const Surface& s : surfaces)
      if (s.distance >= rayMin && s.distance <= rayMax && s.tag != skipTag &&
          (!current || s.distance < current->distance))
        current = &s;
    if (!current) return 0;
    // Starts from a fresh result so that nothing from the hit before it remains.
    rayresult = TeskHitResult();
    rayresult.distance = current->distance;
    rayresult.shadeData = current->object;
    rayresult.surfaceTag = current->tag;
    return 1;
  }
  int hitHasMaterial() override { return current && current->transparency ? 1 : 0; }
  void shadeHit() override {
    shaded++;
    // Reads the optional without a check, so it may be called only after hitHasMaterial has
    // answered 1.
    mtlresult.transparency = Color(*current->transparency);
  }
  // A constant value is enough, because the tests look at how often it is asked for.
  double newRayValue() override {
    rayValues++;
    return 0.25;
  }
};

class DirtSamplerTest : public ::testing::Test {
protected:
  // The shading point lies on object 1, instance 100, with surface tag 7. The options are linked
  // by pointer, so a test can change them later and the sampler sees the new values.
  DirtSamplerTest() : self(1, 100), other(2, 200) {
    rc.rayresult.shadeData = &self;
    rc.rayresult.surfaceTag = 7;
    options.rayOffset = 0.01;
    options.transparencyLevels = 8;
    rc.options = &options;
  }
  // Radius 10, spread 0, no fall-off, ambient occlusion around +z.
  void init(DirtSampler& d, float falloff = 0, int transparency = 0, bool multipleHits = false, int mode = 0,
            float spread = 0, int environment = 0, int sameObjectOnly = 0, int ignoreSelf = 0) {
    // Fixes the shading point at (1, 2, 3), the occluded colour at (0.1, 0.2, 0.3) and the
    // unoccluded one at white. A result is then a blend of the two by the occlusion.
    d.init(rc, Vector(0, 0, 1), 10, spread, sameObjectOnly, falloff, 1, transparency, Vector(1, 2, 3),
           Color(0.1f, 0.2f, 0.3f), Color(1, 1, 1), multipleHits, ignoreSelf, mode, environment);
  }
  // The weight is input and output: weightOut supplies the starting value and receives what sample
  // left in it. Without it the weight starts at 1 and is dropped.
  Color sampleOnce(DirtSampler& d, float u = 0.5f, float* weightOut = nullptr) {
    float weight = weightOut ? *weightOut : 1;
    const Color c = d.sample(rc, probe, u, weight);
    if (weightOut) *weightOut = weight;
    return c;
  }

  ShadingOptions options;
  ShadingTestContext rc;
  ProbeContext probe;
  TestObject self, other;
};

TEST_F(DirtSamplerTest, NoHitGivesTheUnoccludedColour) {
  for (int environment : {0, 1}) {
    DirtSampler d(nullptr, nullptr, 0);
    init(d, 0, 0, false, 0, 0, environment);
    probe.environment = Color(0.5f, 0.25f, 1);
    const Color c = sampleOnce(d);
    EXPECT_EQ(d.occlusionSum, 0);
    // An unblocked probe gives the environment's colour if it is switched on, and otherwise the
    // plain unoccluded colour.
    const Color expected = environment ? probe.environment : Color(1.0f);
    EXPECT_FLOAT_EQ(c.r, expected.r);
    EXPECT_FLOAT_EQ(c.g, expected.g);
    EXPECT_FLOAT_EQ(c.b, expected.b);
    EXPECT_EQ(probe.rayValues, environment) << "a fresh ray value only for the environment";
  }
}

TEST_F(DirtSamplerTest, ProbeStartsOffTheSurfaceAndEndsAtTheRadius) {
  DirtSampler d(nullptr, nullptr, 0);
  init(d);
  sampleOnce(d, 0.3f);
  EXPECT_NEAR(probe.rayOrigin.x, 1, 1e-6);
  // The start is moved 0.01 along the normal, from z = 3 to 3.01, and the tag of the surface it
  // leaves is skipped as well.
  EXPECT_NEAR(probe.rayOrigin.z, 3.01, 1e-6);
  EXPECT_EQ(probe.rayMin, 0);
  EXPECT_EQ(probe.rayMax, 10);
  EXPECT_EQ(probe.skipTag, 7);
  // Spread 0: the cosine about the normal is u itself.
  EXPECT_NEAR(probe.rayDir.z, 0.3f, 1e-6);
  EXPECT_NEAR(probe.rayDir.length(), 1, 1e-6);
}

TEST_F(DirtSamplerTest, OpaqueHitOccludesByTheFallOff) {
  struct Case {
    double distance;
    float falloff;
    float s;
  };
  // The occlusion is (1 - distance / 10) to the power of the fall-off. Distance 2 with fall-off 2
  // gives 0.8 * 0.8 = 0.64, and a fall-off of 0 gives 1 at distance 5.
  const Case cases[] = {{5, 2, 0.25f}, {5, 1, 0.5f}, {5, 0, 1}, {2, 2, 0.64f}, {9, 0.5f, std::sqrt(0.1f)}};
  for (const Case& c : cases) {
    probe.surfaces = {{c.distance, &other, std::nullopt, 1}};
    DirtSampler d(nullptr, nullptr, 0);
    init(d, c.falloff);
    const Color got = sampleOnce(d);
    EXPECT_NEAR(d.occlusionSum, c.s, 1e-5) << c.distance << " " << c.falloff;
    // A blend: occluded colour times s plus white times 1 - s. For s = 0.25 red is 0.025 + 0.75 =
    // 0.775.
    EXPECT_NEAR(got.r, 0.1f * c.s + (1 - c.s), 1e-5);
    EXPECT_NEAR(got.b, 0.3f * c.s + (1 - c.s), 1e-5);
  }
}

TEST_F(DirtSamplerTest, TransparentHitsLetThePartThatPassesOn) {
  TestObject glass(3, 300);
  // The first surface blocks half at fall-off 0.8, and the second blocks the half that is left at
  // 0.4, so the sum is 0.4 + 0.2 = 0.6.
  probe.surfaces = {{2, &glass, 0.5f, 1}, {6, &other, 0.0f, 2}};
  DirtSampler d(nullptr, nullptr, 0);
  init(d, 1, 1, true);
  sampleOnce(d);
  // 0.5 f1 + 0.5 f2, each fall-off taken from the shading point.
  EXPECT_NEAR(d.occlusionSum, 0.5f * 0.8f + 0.5f * 0.4f, 1e-5);
  EXPECT_EQ(probe.shaded, 2);
  ASSERT_EQ(probe.minDistances.size(), 2u);
  // The second query starts at the distance of the first hit, not at 0.
  EXPECT_EQ(probe.minDistances[1], 2) << "the walk goes on past the first hit";

  // Without multiple hits the probe stops at the first surface.
  DirtSampler single(nullptr, nullptr, 0);
  init(single, 1, 1, false);
  sampleOnce(single);
  EXPECT_NEAR(single.occlusionSum, 0.5f * 0.8f, 1e-5);
  // Without the transparency switch the first surface is opaque.
  DirtSampler opaque(nullptr, nullptr, 0);
  init(opaque, 1, 0, true);
  sampleOnce(opaque);
  // Taken as opaque, the first surface adds its whole fall-off of 0.8 and leaves nothing for the
  // second.
  EXPECT_NEAR(opaque.occlusionSum, 0.8f, 1e-5);
}

TEST_F(DirtSamplerTest, SurfaceWithoutMaterialIsOpaque) {
  probe.surfaces = {{5, &other, std::nullopt, 1}, {6, &other, 0.0f, 2}};
  DirtSampler d(nullptr, nullptr, 0);
  init(d, 1, 1, true);
  sampleOnce(d);
  EXPECT_NEAR(d.occlusionSum, 0.5f, 1e-5);
  // A hit without a material must not be shaded; there is no transparency to read.
  EXPECT_EQ(probe.shaded, 0);
}

TEST_F(DirtSamplerTest, HitAtTheStartIsNudgedPastAndCountsAsARound) {
  TestObject touching(4, 400);
  // A surface at distance 0 touches the start point. It must not count as an occluder, so the
  // probe steps 1e-6 past it and asks again.
  probe.surfaces = {{0, &touching, std::nullopt, 1}, {5, &other, std::nullopt, 2}};
  // Two rounds are just enough: one for the nudge and one for the real hit at distance 5, which
  // gives 0.5.
  options.transparencyLevels = 2;
  DirtSampler d(nullptr, nullptr, 0);
  init(d, 1, 0, true);
  sampleOnce(d);
  EXPECT_NEAR(d.occlusionSum, 0.5f, 1e-5);
  ASSERT_EQ(probe.minDistances.size(), 2u);
  EXPECT_NEAR(probe.minDistances[1], 1e-6, 1e-12);

  options.transparencyLevels = 1;
  DirtSampler once(nullptr, nullptr, 0);
  init(once, 1, 0, true);
  sampleOnce(once);
  EXPECT_EQ(once.occlusionSum, 0) << "the nudge used the only round";
}

TEST_F(DirtSamplerTest, DirectionsBelowTheSurfaceAreRejected) {
  probe.surfaces = {{5, &other, std::nullopt, 1}};
  DirtSampler d(nullptr, nullptr, 0);
  // Called directly because the helper fixes this argument to 1. With -1 the directions tried here
  // are all rejected.
  d.init(rc, Vector(0, 0, 1), 10, 0, 0, 0, -1, 0, Vector(), Color(0.5f), Color(1.0f), false, 0, 0, 0);
  for (float u : {0.1f, 0.5f, 0.9f}) {
    float weight = 1;
    const Color c = sampleOnce(d, u, &weight);
    // Rejection is reported through a weight of 0 and a black colour. It happens before any ray is
    // traced, as the query count below shows.
    EXPECT_EQ(weight, 0);
    EXPECT_EQ(c, Color(0.0f));
  }
  EXPECT_EQ(probe.queries, 0);
  EXPECT_EQ(d.occlusionSum, 0);

  DirtSampler front(nullptr, nullptr, 0);
  init(front);
  // A value other than 0 and 1 shows that the weight is neither cleared nor reset.
  float weight = 0.75f;
  sampleOnce(front, 0.5f, &weight);
  EXPECT_EQ(weight, 0.75f) << "an accepted sample leaves the weight alone";
}

TEST_F(DirtSamplerTest, ObjectListsDecideWhichHitsCount) {
  TestObject noID(9, 900, false);
  const ObjectIDList empty;
  // The lists hold node identifiers (instance ids), never object ids.
  const ObjectIDList occluders{{200, 500, 1100}, 0};
  const ObjectIDList occludersInverted{{200, 500, 1100}, 1};
  const ObjectIDList receiversWithSelf{{100, 400}, 0};
  const ObjectIDList receiversWithoutSelf{{0, 400}, 0};
  const ObjectIDList receiversByObjectID{{1, 4}, 0};
  struct Case {
    const char* what;
    TestObject* hit;
    TestObject* shadingPoint;
    const ObjectIDList* occluders;
    int occluderMode;
    const ObjectIDList* receivers;
    int sameObjectOnly, ignoreSelf;
    bool counts;
  };
  // A different object with the same identifiers, so a test of pointers instead of identifiers
  // would fail the self-occlusion rows.
  TestObject selfAgain(1, 100);  // another shade data of the same render instance
  // The last one has object id 500 but instance id 600, so it must not match the 500 in the
  // occluder list.
  TestObject otherID5(5, 500), otherID6(6, 600), otherID1(1, 150), objectID500(500, 600);
  // In mode 1 a hit counts if the list matches it, and in mode 0 a non-member counts. An empty
  // list in mode 1 would shut out every hit, so it is treated as mode 0. A shading point that
  // matches the receiver list gets no occlusion.
  const Case cases[] = {
      {"empty occluder list forces mode 0", &other, &self, &empty, 1, nullptr, 0, 0, true},
      {"member in mode 1", &otherID5, &self, &occluders, 1, nullptr, 0, 0, true},
      {"non-member in mode 1", &otherID6, &self, &occluders, 1, nullptr, 0, 0, false},
      {"non-member in mode 0", &otherID6, &self, &occluders, 0, nullptr, 0, 0, true},
      {"inverted list, member", &otherID5, &self, &occludersInverted, 1, nullptr, 0, 0, false},
      {"inverted list, non-member", &otherID6, &self, &occludersInverted, 1, nullptr, 0, 0, true},
      {"below the first entry", &otherID1, &self, &occluders, 1, nullptr, 0, 0, false},
      {"an object id equal to a listed node id", &objectID500, &self, &occluders, 1, nullptr, 0, 0, false},
      {"receivers by object id name no node", &other, &self, nullptr, 0, &receiversByObjectID, 0, 0, true},
      {"hit without identifier", &noID, &self, nullptr, 0, nullptr, 0, 0, false},
      {"shading point without identifier", &other, &noID, nullptr, 0, nullptr, 0, 0, false},
      {"shading point is an excluded receiver", &other, &self, nullptr, 0, &receiversWithSelf, 0, 0, false},
      {"shading point is not in the receiver list", &other, &self, nullptr, 0, &receiversWithoutSelf, 0, 0, true},
      {"self occlusion", &selfAgain, &self, nullptr, 0, nullptr, 0, 0, true},
      {"self occlusion ignored", &selfAgain, &self, nullptr, 0, nullptr, 0, 1, false},
      {"same object only, other object", &other, &self, nullptr, 0, nullptr, 1, 0, false},
      {"same object only, same object", &selfAgain, &self, nullptr, 0, nullptr, 1, 0, true},
      {"same object only ignores the lists", &selfAgain, &noID, &occluders, 1, &receiversWithSelf, 1, 0, false},
  };
  for (const Case& c : cases) {
    probe.surfaces = {{5, c.hit, std::nullopt, 1}};
    // Replaced before init and sample, so both see the shading point of this row.
    rc.rayresult.shadeData = c.shadingPoint;
    DirtSampler d(c.receivers, c.occluders, c.occluderMode);
    init(d, 0, 0, false, 0, 0, 0, c.sameObjectOnly, c.ignoreSelf);
    sampleOnce(d);
    // With a fall-off of 0 an opaque hit adds exactly 1, so the sum is either 0 or 1 and can be
    // compared without a tolerance.
    EXPECT_EQ(d.occlusionSum, c.counts ? 1.0f : 0.0f) << c.what;
  }
}

TEST_F(DirtSamplerTest, ReflectionModesProbeAboutTheMirrorDirection) {
  // The view ray must be set before init, which builds the reflected direction from it. Here the
  // mirror direction is about (0.707, 0, 0.707).
  rc.lookAlong(normalize(Vector(1, 0, -1)));
  const Vector mirror = normalize(Vector(1, 0, 1));
  struct Case {
    int mode;
    float spread;
    float tolerance;
  };
  // A negative spread gives the exact mirror direction; a very narrow lobe
  // stays close to it.
  const Case cases[] = {{1, -1, 1e-6f}, {2, -1, 1e-6f}, {3, -1, 1e-6f},
                        {1, 1e6f, 0.01f}, {2, 1e6f, 0.01f}, {3, 1e6f, 0.01f}};
  for (const Case& c : cases) {
    DirtSampler d(nullptr, nullptr, 0);
    init(d, 0, 0, false, c.mode, c.spread);
    // Two values of u show that the direction hardly depends on the random number for these
    // spreads.
    for (float u : {0.2f, 0.7f}) {
      sampleOnce(d, u);
      EXPECT_NEAR(probe.rayDir.x, mirror.x, c.tolerance) << "mode " << c.mode << " spread " << c.spread;
      EXPECT_NEAR(probe.rayDir.z, mirror.z, c.tolerance) << "mode " << c.mode << " spread " << c.spread;
    }
  }
  // Mode 1 builds its frame about the reflected direction.
  DirtSampler d(nullptr, nullptr, 0);
  init(d, 0, 0, false, 1, 0);
  EXPECT_NEAR(d.wAxis.x, mirror.x, 1e-6);
  EXPECT_NEAR(d.wAxis.z, mirror.z, 1e-6);
  // In mode 1 the start is offset along the reflected direction, not the normal: x is 1 + 0.01 *
  // 0.707, about 1.0071.
  EXPECT_NEAR(d.startPoint.x, 1 + 0.01 * mirror.x, 1e-6);
}

TEST_F(DirtSamplerTest, AdaptiveSamplerAveragesTheOcclusion) {
  probe.surfaces = {{5, &other, std::nullopt, 1}};
  DirtSampler d(nullptr, nullptr, 0);
  init(d, 2);
  Color result;
  // All 16 probes hit at distance 5 with fall-off 2, so each adds 0.25. The sampler must turn the
  // sum of 4 back into the average of 0.25.
  rc.adaptiveSample(result, d, probe, 16, 0);
  EXPECT_NEAR(d.occlusionSum, 0.25f, 1e-5);
  // Green is 0.2 * 0.25 + 0.75 = 0.8, the same blend as for a single probe.
  EXPECT_NEAR(result.g, 0.2f * 0.25f + 0.75f, 1e-5);
  // Scaling the result also scales the stored occlusion, from 0.25 to 0.5.
  d.scaleResult(2);
  EXPECT_NEAR(d.occlusionSum, 0.5f, 1e-5);
}

}  // namespace
}  // namespace TUtils
