// The sphere light of the loaded library at shading points: the light
// samples' densities against the cone's closed form, the far-away limit,
// shadows off, storeWithIrradianceMap, photons (chi-square against the
// uniform sphere and the cosine lobe), the stamp tables they set, the
// real-time record, the visible sphere in a ray server and a moving sphere.
#include "lights/framework/tests/LightTestFixture.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "lights/framework/PackedColor.h"
#include "lights/plugins/arealight/PhotoAreaLightSampler.h"
#include "lights/sphere/SphereLight.h"
#include "platform/core/TeskPhotonContext.h"
#include "raycast/rayserver/DefaultRayServer.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <cmath>
#include <cstdint>
#include <vector>

using namespace TUtils;

namespace {

// The density of a uniform cone that a sphere of radius r subtends at
// distance d, relative to 1 / (2 pi).
double coneDensity(double r, double d) { return 1 / (1 - std::sqrt(1 - r * r / (d * d))); }

// Sets the parameters that place the light but does not begin the render: a test adds its own
// set() calls and then calls L.begin(). When the plugin did not load, the constructor returns
// before touching it, and the test's ASSERT_TRUE on L.ok() reports the failure.
struct SphereAt {
  LoadedLight L{"LightSphere", "tesk_LightSphere"};
  SphereAt(float radius, const Vector& centre) {
    if (!L.ok()) return;
    // The radius goes in as a parameter while the centre goes in through at(), so a test can
    // combine any size and position.
    L.set("radius", TeskParamValue::ofFloat(radius));
    // Far and small spheres give little light: the cut-off stays out of the way.
    L.set("cutoffThreshold", TeskParamValue::ofFloat(0));
    L.at(centre);
  }
  // Two static casts with no run-time check: they hold only as long as the member above loads
  // LightSphere.
  SphereLight& sphere() { return *static_cast<SphereLight*>(static_cast<TeskPlugin*>(L.plugin)); }
};

// The three cases run from a wide cone to a very narrow one, where 1 - cos is small and rounding
// would show first.
TEST(LightSphere, SampleDensitiesFollowTheCone) {
  struct Case {
    const char* label;
    float r, d;
  } cases[] = {{"close", 1, 1.5f}, {"middle", 0.5f, 4}, {"far", 0.1f, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SphereAt s(c.r, Vector(0, 0, c.d));
    ASSERT_TRUE(s.L.ok());
    s.L.begin();
    LightTestContext rc;
    rc.renderer = &s.L.renderer;
    CosineBRDF brdf;
    LightSampler* sampler = s.L.light->newSampler(rc);
    ASSERT_NE(sampler, nullptr);
    int id = 0, flags = 0;
    TeskContext* shadow = sampler->init(rc, brdf, id, flags);
    ASSERT_NE(shadow, nullptr);
    // With r = 1 and d = 1.5 the cone's edge has cosine sqrt(1 - 4/9) = 0.745, so the density is 1
    // / 0.255 = 3.93. The middle case gives about 127.5 and the far one about 80000, which is why
    // the tolerances below are relative.
    const double expected = coneDensity(c.r, c.d);
    for (int i = 0; i < 16; i++) {
      // The midpoints of 16 equal steps, 0.03125 to 0.96875, so neither end of the random range is
      // hit.
      ASSERT_EQ(sampler->sample(rc, *shadow, (i + 0.5f) / 16), 1);
      LightSample out;
      sampler->result(*shadow, out);
      EXPECT_NEAR(out.density, expected, 1e-4 * expected);
      // The density stored with the sample and the one the sampler gives on request must be the
      // same number.
      EXPECT_NEAR(out.density, sampler->getLightPdf(rc), 1e-4 * expected);
      // The sample lies on the sphere (to the single precision of a point
      // near the cone's rim), its normal points out there.
      EXPECT_NEAR((out.point - Vector(0, 0, c.d)).length(), c.r, 1e-3 * c.r);
      EXPECT_NEAR(out.normal.length(), 1, 1e-3);
      EXPECT_GT(dotf(normalize(out.normal), normalize(out.point - Vector(0, 0, c.d))), 0.99999f);
      // The expected weight is 2 / density and does not contain the sample's direction, so all 16
      // samples must carry the same value: 0.509 in the close case.
      EXPECT_NEAR(out.unshadowed.r, 2 * (1 - std::sqrt(1 - c.r * c.r / (c.d * c.d))), 1e-5);
    }
    s.L.light->releaseSampler(rc, sampler);
  }
}

TEST(LightSphere, FarAwayTheDensityIsInfiniteAndTheWeightStays) {
  SphereAt s(1, Vector(0, 0, 1e4f));
  ASSERT_TRUE(s.L.ok());
  s.L.begin();
  LightTestContext rc;
  rc.renderer = &s.L.renderer;
  CosineBRDF brdf;
  LightSampler* sampler = s.L.light->newSampler(rc);
  ASSERT_NE(sampler, nullptr);
  int id = 0, flags = 0;
  TeskContext* shadow = sampler->init(rc, brdf, id, flags);
  ASSERT_NE(shadow, nullptr);
  ASSERT_EQ(sampler->sample(rc, *shadow, 0.3f), 1);
  LightSample out;
  sampler->result(*shadow, out);
  EXPECT_EQ(out.density, 1e18f);
  // Worked out in double precision, where the difference survives: w is about 1e-8. A weight
  // derived from the density above would be 2e-18, so the light must get it another way.
  const double w = 2 * (1 - std::sqrt(1 - 1e-8));
  EXPECT_NEAR(out.unshadowed.r, w, 1e-3 * w);
  s.L.light->releaseSampler(rc, sampler);
}

// The pooled sampler of an area light answers 0 subdivisions whatever its
// `subdivs`: in the samplers' mode the core chooses the light's sample count
// (the light's own `subdivs` squared counts for its illuminate path only).
TEST(LightSphere, ThePooledSamplerAnswersNoSubdivisions) {
  for (int subdivs : {1, 8}) {
    SCOPED_TRACE(subdivs);
    SphereAt s(0.5f, Vector(0, 0, 2));
    ASSERT_TRUE(s.L.ok());
    s.L.set("subdivs", TeskParamValue::ofInt(subdivs));
    s.L.begin();
    LightTestContext rc;
    rc.renderer = &s.L.renderer;
    LightSampler* sampler = s.L.light->newSampler(rc);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->getSubdivs(), 0);
    s.L.light->releaseSampler(rc, sampler);
  }
}

TEST(LightSphere, WithShadowsOffASampleCountsUnshadowedWithoutARay) {
  SphereAt s(0.5f, Vector(0, 0, 2));
  ASSERT_TRUE(s.L.ok());
  s.L.set("shadows", TeskParamValue::ofBool(false));
  s.L.begin();
  LightTestContext rc;
  rc.renderer = &s.L.renderer;
  CosineBRDF brdf;
  LightSampler* sampler = s.L.light->newSampler(rc);
  ASSERT_NE(sampler, nullptr);
  int id = 0, flags = 0;
  TeskContext* shadow = sampler->init(rc, brdf, id, flags);
  ASSERT_NE(shadow, nullptr);
  // Cleared after init, so that the check after sample() tells what sample() did and not what was
  // left from before.
  shadow->shadowRayPrepared = false;
  EXPECT_EQ(sampler->sample(rc, *shadow, 0.5f), 1);
  EXPECT_FALSE(shadow->shadowRayPrepared);
  LightSample out;
  sampler->result(*shadow, out);
  // Checked first, since the equality below would also hold for two black results.
  EXPECT_GT(out.color.r, 0);
  EXPECT_FLOAT_EQ(out.color.r, out.unshadowed.r);
  s.L.light->releaseSampler(rc, sampler);
}

TEST(LightSphere, StoredWithTheIrradianceMapItLightsOnlyPointsAfterADiffuseBounce) {
  struct Case {
    const char* label;
    int store, giDepth;
    bool lit;
  } cases[] = {{"not stored, camera point", 0, 0, true},
               {"stored, camera point", 1, 0, false},
               {"stored, after a diffuse bounce", 1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SphereAt s(0.5f, Vector(0, 0, 2));
    ASSERT_TRUE(s.L.ok());
    s.L.set("storeWithIrradianceMap", TeskParamValue::ofBool(c.store != 0));
    s.L.begin();
    LightTestContext rc;
    rc.renderer = &s.L.renderer;
    // The depth stands for the diffuse bounces before this point; with the option on, it alone
    // decides between the last two cases.
    rc.giDepth = c.giDepth;
    CosineBRDF brdf;
    const Color got = s.L.light->illuminate(rc, brdf, nullptr);
    // The lit value is (r / d)^2 = 0.25 / 4 = 0.0625, within 2 percent. An unlit point must be
    // exactly 0, so even a small leak of direct light fails.
    if (c.lit) EXPECT_NEAR(got.r, 0.25 / 4, 0.02 * 0.25 / 4);
    else EXPECT_EQ(got.r, 0);
  }
}

// A packed shared-exponent component back as a float.
float unpacked(const uint8_t bytes[4], int k) {
  // The exponent byte is biased by 128, and adding 128 again wraps it back: 129 gives 257, which
  // is 1 in eight bits, and 127 gives 255, which is -1 as a signed byte. With mantissa 64 the byte
  // 129 therefore reads 64 / 128 * 2 = 1.
  const int e = int(int8_t(uint8_t(bytes[3] + 128)));
  return float(int8_t(bytes[k])) / 128.0f * std::ldexp(1.0f, e);
}

TEST(LightSphere, AnIrradianceSampleReceivesThePackedContribution) {
  SphereAt s(0.5f, Vector(0.3f, 0, 2));
  ASSERT_TRUE(s.L.ok());
  s.L.set("storeWithIrradianceMap", TeskParamValue::ofBool(true));
  s.L.set("color", TeskParamValue::ofColor(Color(1, 0.5f, 0.25f)));
  s.L.begin();
  LightTestContext rc;
  rc.renderer = &s.L.renderer;
  // At depth 0 the stored light would give nothing (see the test above), and the result would be
  // black.
  rc.giDepth = 1;
  CosineBRDF brdf;
  IrradSample sample;
  const Color got = s.L.light->illuminate(rc, brdf, &sample);
  ASSERT_GT(got.r, 0);
  // All three channels are held to red's tolerance because they share red's exponent, red being
  // the largest. Red is at least half of 2^e, and a mantissa step is 2^e / 128, so one step is at
  // most red / 64, whatever the size of green or blue.
  EXPECT_NEAR(unpacked(sample.raw, 0), got.r, got.r / 64);
  EXPECT_NEAR(unpacked(sample.raw, 1), got.g, got.r / 64);
  EXPECT_NEAR(unpacked(sample.raw, 2), got.b, got.r / 64);
  uint8_t exact[4];
  packSharedExponent(got.r, got.g, got.b, exact);
  for (int i = 0; i < 4; i++) EXPECT_EQ(sample.raw[i], exact[i]) << "the result's own bytes, byte " << i;
  // The light stands off to +x: the gradients are not all zero.
  int nonzero = 0;
  for (const auto& g : sample.gradient) nonzero += g[0] != 0 || g[1] != 0 || g[2] != 0;
  EXPECT_GT(nonzero, 0);
}

TEST(LightSphere, IrradiancePackingBytes) {
  // The area lights' packing of a result and its three gradients: a shared
  // exponent byte (e + 128) after three signed mantissas of 128 f, each
  // colour or vector on its own exponent.
  struct Case {
    const char* label;
    Color result;
    Vector gradient[3];
    // For (1, 0.5, 0.25) the largest component is 0.5 * 2^1, so the exponent byte is 129 and the
    // mantissas are 64, 32 and 16. The gradient (-2, 1, 0) has 2 = 0.5 * 2^2, hence 130, with -64
    // stored as 192 and 32 for the 1. Black has no exponent and packs to four zero bytes, not to a
    // biased 128.
    uint8_t raw[4];
    uint8_t packedGradient[3][4];
  } cases[] = {
      {"halves", Color(1, 0.5f, 0.25f), {}, {64, 32, 16, 129}, {}},
      {"black", Color(0, 0, 0), {}, {0, 0, 0, 0}, {}},
      {"gradients each on its own exponent, in order", Color(1, 0.5f, 0.25f),
       {Vector(-2, 1, 0), Vector(0, 0, 0.25f), Vector(0, 0, 0)},
       {64, 32, 16, 129},
       {{192, 32, 0, 130}, {0, 0, 64, 127}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IrradSample out;
    // Bytes of an earlier sample are all overwritten.
    for (uint8_t& b : out.raw) b = 0xAB;
    for (auto& g : out.gradient)
      for (uint8_t& b : g) b = 0xAB;
    packIrradiance(c.result, c.gradient, out);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out.raw[i], c.raw[i]) << "byte " << i;
    for (int k = 0; k < 3; k++)
      for (int i = 0; i < 4; i++) EXPECT_EQ(out.gradient[k][i], c.packedGradient[k][i]) << "gradient " << k << " byte " << i;
  }
}

// A frame around the unit vector n (any, for the local angles of a photon).
void frameAround(const Vector& n, Vector& t1, Vector& t2) {
  // The helper axis is x unless n leans towards x, when y takes over. The cross product then has a
  // length of at least about 0.7, so normalizing it does not divide by a value near zero. t2 needs
  // no normalizing, being the product of two perpendicular unit vectors.
  const Vector a = std::fabs(n.x) < 0.7f ? Vector(1, 0, 0) : Vector(0, 1, 0);
  t1 = normalize(crossf(n, a));
  t2 = crossf(n, t1);
}

TEST(LightSphere, PhotonsLeaveUniformPointsInCosineDirections) {
  const float r = 0.5f, energy = 0.25f;
  // A centre away from the origin, so that a photon start which ignores the light's position fails
  // the distance check below.
  const Vector centre(1, 2, 3);
  SphereAt s(r, centre);
  ASSERT_TRUE(s.L.ok());
  s.L.set("color", TeskParamValue::ofColor(Color(1, 0.5f, 2)));
  s.L.set("diffuseMult", TeskParamValue::ofFloat(3));
  s.L.begin();
  ChiSquare::SphereHistogram points(16, 32), directions(16, 32);
  for (int i = 0; i < 100000; i++) {
    TeskPhotonContext pc(uint64_t(i) + 1);
    // The flag selects diffuseMult, which is why the expected power below carries the factor 3.
    pc.rayFlags = rayFlagDiffusePhoton;
    s.L.light->emitPhoton(pc, 0, energy);
    const Vector o(float(pc.rayOrigin.x), float(pc.rayOrigin.y), float(pc.rayOrigin.z));
    const Vector n = (o - centre) / r;
    ASSERT_NEAR(n.length(), 1, 1e-4);
    points.add(n);
    Vector t1, t2;
    frameAround(n, t1, t2);
    // Each direction is written in the frame of its own starting point, with the normal as z. Only
    // so can photons from all over the sphere share one histogram and be held against a single
    // cosine lobe.
    directions.add(Vector(dotf(pc.rayDir, t1), dotf(pc.rayDir, t2), dotf(pc.rayDir, n)));
    if (i == 0) {
      // k = 2 * 0.25 * 0.25 * 3 = 0.375, so the power is 0.375, 0.1875 and 0.75 in red, green and
      // blue.
      const float k = 2 * r * r * energy * 3;
      EXPECT_NEAR(pc.power.r, 1 * k, 1e-5);
      EXPECT_NEAR(pc.power.g, 0.5f * k, 1e-5);
      EXPECT_NEAR(pc.power.b, 2 * k, 1e-5);
    }
  }
  // The expected densities are per unit of solid angle and integrate to 1 over the sphere: 1 / (4
  // pi) everywhere for the points, z / pi on the outer half for the directions.
  const ChiSquare::Result p = points.test([](const Vector&) { return 1 / (4 * 3.14159265358979); });
  EXPECT_GT(p.pValue, 1e-3) << p.details;
  const ChiSquare::Result d =
      directions.test([](const Vector& v) { return v.z > 0 ? v.z / 3.14159265358979 : 0.0; });
  EXPECT_GT(d.pValue, 1e-3) << d.details;
}

TEST(LightSphere, APhotonStampsItsLevelAndTheTableGrowsInStepsOfThirty) {
  // A fresh table written at a level grows to the first multiple of 30
  // above the level + 1 entries it needs, the entries below zero-filled.
  struct Case {
    int level, capacity;
  } cases[] = {{3, 30}, {28, 30}, {29, 60}, {60, 90}};
  // The growth goes strictly above the need: level 28 needs 29 entries and gets 30, but level 29
  // needs exactly 30 and already gets 60. Level 60 needs 61 and gets 90.
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    SphereAt s(0.5f, Vector(0, 0, 0));
    ASSERT_TRUE(s.L.ok());
    s.L.begin();
    TeskPhotonContext pc(5);
    pc.rayDepth = c.level;
    // An offset of 100 keeps the stamp apart from the zero of a filled-in entry and from the level
    // itself.
    pc.shadeStamp = 100 + c.level;
    s.L.light->emitPhoton(pc, 0, 1);
    CacheTable<LightStampEntry>* t = s.sphere().stampTable(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count(), c.level + 1);
    EXPECT_EQ(t->getCapacity(), c.capacity);
    EXPECT_EQ((*t)[c.level].stamp, 100 + c.level);
    EXPECT_EQ((*t)[c.level].active, 1);
    for (int i = 0; i < c.level; i++) EXPECT_EQ((*t)[i].stamp, 0) << "level " << i << " is zero-filled";
    // A context that keeps no stamps leaves the table alone.
    TeskPhotonContext other(6);
    // A level the table does not reach: had it been stamped, the count would have grown by 40.
    other.rayDepth = c.level + 40;
    other.shadeStamp = 9;
    other.rayFlags = rayFlagNoResultCache;
    s.L.light->emitPhoton(other, 0, 1);
    EXPECT_EQ(t->count(), c.level + 1);
  }
}

TEST(LightSphere, TheRealTimeRecordOfOneMotionSample) {
  SphereAt s(0.75f, Vector(1, 2, 3));
  ASSERT_TRUE(s.L.ok());
  s.L.set("color", TeskParamValue::ofColor(Color(0.5f, 0.25f, 1)));
  s.L.begin();
  auto* rt = static_cast<RTLightInterface*>(s.L.plugin->getInterface(EXT_RTLIGHT));
  ASSERT_NE(rt, nullptr);
  RTLightData* d = rt->getRTLightData();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, 6);
  ASSERT_EQ(d->size, 26 * int(sizeof(float)));
  const float* f = static_cast<const float*>(d->data);
  // The colour is at floats 2 to 4, the radius at 6 and again at 18, the centre at 15 to 17. The
  // values set above are exact in binary, so the comparison can be exact too.
  const float expected[26] = {6, 19, 0.5f, 0.25f, 1, 0, 0.75f, 0, 1, 15, 1, 1, 1, 1, 1,
                              1, 2, 3, 0.75f, 1, 0, -1, 0, 0, 0, -1};
  for (int i = 0; i < 26; i++) EXPECT_EQ(f[i], expected[i]) << "float " << i;
  // The record goes back through the interface that made it, not through delete.
  rt->freeRTLightData(d);
}

TEST(LightSphere, TheVisibleSphereInARayServer) {
  struct Case {
    // The tessellation has 2 n^2 triangles: 2 * 20 * 20 = 800 and 2 * 3 * 3 = 18.
    int segments, triangles;
  } cases[] = {{20, 800}, {3, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.segments) + " segments");
    // Declared before the light, so it is destroyed after it: the light's renderer holds a plain
    // pointer to this server.
    TeskRaycast::DefaultRayServer server;
    SphereAt s(1, Vector(0, 0, 5));
    ASSERT_TRUE(s.L.ok());
    s.L.set("sphere_segments", TeskParamValue::ofInt(c.segments));
    s.L.set("objectID", TeskParamValue::ofInt(12));
    // The server has to be in the sequence data before begin(), because the identifier is read
    // right after it.
    s.L.renderer.getSequenceData().rayServer = &server;
    s.L.begin();
    auto* geometry = static_cast<GeomGenInterface*>(s.L.plugin->getInterface(EXT_GEOM_GEN));
    ASSERT_NE(geometry, nullptr);
    const int renderId = geometry->getGeometryFlags();
    EXPECT_EQ(renderId, 1) << "the first identifier the server hands out";
    geometry->addGeometry(&s.L.renderer);
    // With renderId 1 and 800 triangles the light holds 2 to 802, so the next free identifier is
    // 803. The call itself uses that one up.
    EXPECT_EQ(server.newId(), renderId + 1 + c.triangles + 1) << "2 n^2 + 1 identifiers reserved";
    ASSERT_EQ(server.getGenerators().count(), 1);
    EXPECT_EQ(server.getGenerators()[0].renderId, renderId);
    EXPECT_EQ(server.openGeometryUpdates(), 0);
    ASSERT_EQ(server.getRTMeshes().count(), 1);
    EXPECT_EQ(server.getRTMeshes()[0].mesh->getNumFaces(), c.triangles);
    ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);

    // A ray down the axis meets the top of the tessellated sphere.
    RayRecord ray;
    // The ray starts above the sphere and a little off its axis. The true sphere's top is at z = 5
    // + 1 = 6, and the 0.15 allowed below has to cover the flat facets of the 3-segment sphere as
    // well.
    const double origin[3] = {0.01, 0.02, 10};
    ray.setRay(origin, Vector(0, 0, -1), 0, 1e18);
    NearestHitRecorder hit;
    ASSERT_GT(server.intersect(ray, 0, &hit, 0), 0);
    ASSERT_EQ(hit.filled, 1);
    EXPECT_NEAR(hit.data.hitPoint.z, 6, 0.15);
    EXPECT_GT(hit.data.normal.z, 0.99f);
    ASSERT_NE(hit.data.shadeData, nullptr);
    EXPECT_NE(hit.data.shadeData->getShadeable(), nullptr) << "the light shades its own hits";
    auto* d = static_cast<DefaultTeskShadeData*>(hit.data.shadeData->getInterface(EXT_DEFAULT_SHADE_DATA));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getInstanceID(), renderId);
    EXPECT_EQ(d->getObjectID(), 12);
    EXPECT_EQ(d->getPrimaryVisibility(), 1);
    server.freeMem();
    EXPECT_EQ(server.getPrimitiveCount(1), c.triangles);
    geometry->removeGeometry(&s.L.renderer);
  }
}

TEST(LightSphere, DeletedWithoutRenderEndItGivesItsPoolsBack) {
  // The leak checker of the sanitizer build sees what the destructor leaves.
  LoadedLight L("LightSphere", "tesk_LightSphere");
  ASSERT_TRUE(L.ok());
  L.tesk->renderBegin(&L.renderer);
  L.tesk->frameBegin(&L.renderer);
  LightTestContext rc;
  rc.renderer = &L.renderer;
  rc.shadeStamp = 4;
  LightSampler* sampler = L.light->newSampler(rc);
  ASSERT_NE(sampler, nullptr);
  L.light->releaseSampler(rc, sampler);
  L.desc->deletePlugin(L.plugin);
  // The fixture must not be left with a pointer to the deleted plugin when it goes out of scope.
  L.plugin = nullptr;
}

TEST(LightSphere, AMovingSphereFollowsItsMotionSamples) {
  // From (0, 0, 5) with radius 1 at the shutter's start to (2, 0, 5) with
  // radius 0.5 at its end: halfway the sphere is at (1, 0, 5), radius 0.75.
  TeskRaycast::DefaultRayServer server;
  LoadedLight L("LightSphere", "tesk_LightSphere");
  ASSERT_TRUE(L.ok());
  TeskSequenceData& sdata = L.renderer.getSequenceData();
  sdata.motionBlur.on = 1;
  sdata.rayServer = &server;
  L.renderer.getFrameData().mbIntervalStart = 0;
  L.renderer.getFrameData().mbIntervalEnd = 1;
  L.set("nsamples", TeskParamValue::ofInt(2));
  L.set("cutoffThreshold", TeskParamValue::ofFloat(0));
  L.set("sphere_segments", TeskParamValue::ofInt(10));
  // Built by hand as a list of time and value pairs, since the motion needs one value at each end
  // of the shutter interval 0 to 1.
  L.tesk->setParameter(new TeskPluginParameter(
      "transform", {{0, TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0, 0, 5)))},
                    {1, TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(2, 0, 5)))}}));
  L.tesk->setParameter(
      new TeskPluginParameter("radius", {{0, TeskParamValue::ofFloat(1)}, {1, TeskParamValue::ofFloat(0.5)}}));
  L.begin();

  LightTestContext rc;
  rc.renderer = &L.renderer;
  rc.rayTime = 0.5;
  // The shading point is moved under the halfway centre, which makes the distance exactly 5. The
  // cone then follows from r / d = 0.15, a density of about 88.4; at either end of the motion it
  // would be different.
  rc.at(TracePoint(1, 0, 0), Vector(0, 0, 1));
  CosineBRDF brdf;
  LightSampler* sampler = L.light->newSampler(rc);
  ASSERT_NE(sampler, nullptr);
  int id = 0, flags = 0;
  TeskContext* shadow = sampler->init(rc, brdf, id, flags);
  ASSERT_NE(shadow, nullptr);
  ASSERT_EQ(sampler->sample(rc, *shadow, 0.4f), 1);
  LightSample out;
  sampler->result(*shadow, out);
  EXPECT_NEAR((out.point - Vector(1, 0, 5)).length(), 0.75f, 1e-3);
  EXPECT_NEAR(out.density, coneDensity(0.75, 5), 1e-3 * coneDensity(0.75, 5));
  L.light->releaseSampler(rc, sampler);

  // Two motion samples: one moving segment of 2 n^2 triangles, 2 n^2 m + 1
  // identifiers.
  auto* geometry = static_cast<GeomGenInterface*>(L.plugin->getInterface(EXT_GEOM_GEN));
  geometry->addGeometry(&L.renderer);
  const int renderId = geometry->getGeometryFlags();
  // Here n = 10 and m = 2, so 2 * 100 * 2 + 1 = 401 identifiers follow renderId, though the one
  // moving mesh has just 200 triangles.
  EXPECT_EQ(server.newId(), renderId + 1 + 2 * 100 * 2 + 1);
  ASSERT_EQ(server.getGenerators().count(), 1);
  EXPECT_EQ(server.getGenerators()[0].moving, 1);
  ASSERT_EQ(server.getRTMeshes().count(), 1);
  EXPECT_EQ(server.getRTMeshes()[0].firstId, renderId + 2);
  ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
  RayRecord ray;
  // At x = 1.01 the ray misses the sphere of the start (centre 0, radius 1) and that of the end
  // (centre 2, radius 0.5). It can hit only if the geometry is moved to the ray's own time, where
  // the top is at 5 + 0.75 = 5.75.
  const double origin[3] = {1.01, 0.02, 10};
  ray.setRay(origin, Vector(0, 0, -1), 0, 1e18);
  ray.time = 0.5f;
  NearestHitRecorder hit;
  ASSERT_GT(server.intersect(ray, 0, &hit, 0), 0);
  ASSERT_EQ(hit.filled, 1);
  EXPECT_NEAR(hit.data.hitPoint.z, 5.75, 0.05);
  EXPECT_GT(hit.data.normal.z, 0.99f);
  server.freeMem();
  geometry->removeGeometry(&L.renderer);
}

}  // namespace
