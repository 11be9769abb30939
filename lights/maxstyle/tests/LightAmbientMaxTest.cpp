// The host-style ambient light at shading points: its modes against the ray
// that reached the point, the GI distance, exposure compensation, the
// sampler (the same sample whatever its shadow ray met) and its pools.
#include "lights/maxstyle/LightAmbientMax.h"
#include "lights/maxstyle/tests/MaxLightRig.h"
#include "platform/core/TeskPhotonContext.h"

#include <memory>

using namespace TUtils;

namespace {

using AmbientRig = MaxLightRig<LightAmbientMax>;
// Every call builds a separate holder, so cases share neither parameters nor frame data.
std::unique_ptr<AmbientRig> newAmbient() { return std::make_unique<AmbientRig>(2010050801, "LightAmbientMax"); }

// Mode 0 lights both kinds of ray, mode 1 leaves out GI rays and mode 2 keeps only them. The
// minimum distance applies to GI rays alone and is strict: a GI ray of length 5 against a minimum
// of 5 stays dark, one of 5.01 is lit.
TEST(LightAmbientMax, ModesAndTheGIDistance) {
  struct Case {
    const char* label;
    int mode;
    float giMin;
    bool giRay;
    float distance;  // from the ray's origin to the point
    bool lit;
  };
  const Case cases[] = {
      {"mode 0, camera ray", 0, 0, false, 3, true},
      {"mode 0, GI ray", 0, 0, true, 3, true},
      {"mode 1, GI ray", 1, 0, true, 3, false},
      {"mode 1, camera ray", 1, 0, false, 3, true},
      {"mode 2, camera ray", 2, 0, false, 3, false},
      {"mode 2, GI ray", 2, 0, true, 3, true},
      {"GI ray at the minimum", 0, 5, true, 5, false},
      {"GI ray past the minimum", 0, 5, true, 5.01f, true},
      {"camera ray at the minimum", 0, 5, false, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto L = newAmbient();
    L->setInt("mode", c.mode);
    L->setFloat("gi_min_distance", c.giMin);
    L->set("color", TeskParamValue::ofColor(Color(0.2f, 0.4f, 0.6f)));
    L->begin();
    LightTestContext rc;
    L->place(rc, Vector(0, 0, 0));
    // The point is the origin, so this makes the ray's length equal to the case's distance.
    rc.rayOrigin = TracePoint(0, 0, c.distance);
    rc.rayFlags = c.giRay ? rayFlagGI : 0;
    CosineBRDF brdf;
    const Color r = L->light->illuminate(rc, brdf, nullptr);
    EXPECT_NEAR(r.b, c.lit ? 0.6f : 0.0f, 1e-6);
    // The BRDF is asked for its diffuse part even where the light adds nothing.
    EXPECT_EQ(brdf.lastFlags, evalFlagDiffuse);
  }
}

// Compensation divides each channel by its exposure, so 0.6 under exposure 4 becomes 0.15. A
// channel of exposure 0 gives 0 in place of a division by zero.
TEST(LightAmbientMax, ExposureIsCompensated) {
  struct Case {
    const char* label;
    bool compensate;
    Color exposure;
    Color expected;
  };
  const Color c(0.2f, 0.4f, 0.6f);
  const Case cases[] = {
      {"exposure 2, compensated", true, Color(2, 2, 2), Color(0.1f, 0.2f, 0.3f)},
      {"a channel of exposure 0 is 0", true, Color(2, 0, 4), Color(0.1f, 0, 0.15f)},
      {"not compensated", false, Color(2, 2, 2), c},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    auto L = newAmbient();
    L->set("color", TeskParamValue::ofColor(c));
    L->setInt("compensate_exposure", k.compensate);
    // Set before begin, like the parameters, so that the light starts its frame with this
    // exposure.
    L->renderer.getFrameData().exposure.exposure = k.exposure;
    L->begin();
    LightTestContext rc;
    L->place(rc, Vector(0, 0, 0));
    const Color a = L->light->ambientColor(rc);
    EXPECT_NEAR(a.r, k.expected.r, 1e-6);
    EXPECT_NEAR(a.g, k.expected.g, 1e-6);
    EXPECT_NEAR(a.b, k.expected.b, 1e-6);
  }
}

TEST(LightAmbientMax, UnsetColourIsTheDefaultGreyAndDisabledIsBlack) {
  auto L = newAmbient();
  L->begin();
  LightTestContext rc;
  L->place(rc, Vector(0, 0, 0));
  EXPECT_NEAR(L->light->ambientColor(rc).g, 0.5f, 1e-6);
  auto D = newAmbient();
  D->setInt("enabled", 0);
  D->begin();
  CosineBRDF brdf;
  LightTestContext rd;
  D->place(rd, Vector(0, 0, 0));
  EXPECT_EQ(D->light->illuminate(rd, brdf, nullptr).g, 0.0f);
  // A disabled light still lends a sampler, so callers get black from it and not a null pointer.
  LightSampler* s = D->light->newSampler(rd);
  ASSERT_NE(s, nullptr);
  // The cast reaches the colour held by the concrete sampler, which the LightSampler interface
  // does not give.
  EXPECT_EQ(static_cast<LightAmbientMax_LightSampler*>(s)->color.g, 0.0f) << "a disabled light lends black samplers";
  D->light->releaseSampler(rd, s);
}

TEST(LightAmbientMax, SamplerIgnoresItsShadowRayAndHasNoPhotons) {
  auto L = newAmbient();
  L->set("color", TeskParamValue::ofColor(Color(0.3f, 0.3f, 0.3f)));
  L->begin();
  EXPECT_EQ(L->light->getDiffusePhotonCount(), 0);
  EXPECT_EQ(L->light->getCausticPhotonCount(), 0);
  TeskPhotonContext pc;
  // A photon is requested although both counts are 0; it must come out with no power.
  L->light->emitPhoton(pc, 0, 1);
  EXPECT_EQ(pc.power.r, 0.0f);
  Color results[2];
  // Runs the same point twice, first with nothing in the shadow ray's way and then with full
  // opacity, and keeps both results to compare after the loop.
  for (int blocked = 0; blocked < 2; blocked++) {
    LightTestContext rc;
    L->place(rc, Vector(1, 2, 0), Vector(0, 0, 1));
    rc.opacity = blocked ? Color(1, 1, 1) : Color(0, 0, 0);
    CosineBRDF brdf;
    LightSampler* s = L->light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    results[blocked] = s->eval(rc, brdf);
    // flags goes in asking for forced shadows and must come back as diffuse alone, so init
    // replaces the value and does not add to it.
    int id = 0, flags = lightFlagForceShadows;
    TeskContext* shadow = s->init(rc, brdf, id, flags);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(flags, lightFlagDiffuse);
    LightSample out;
    s->sample(rc, *shadow, 0.5f);
    s->result(*shadow, out);
    EXPECT_EQ(out.density, 1e18f);
    // The sample follows the +z direction given to place, and its point is the shading point
    // itself, at x = 1.
    EXPECT_NEAR(out.dir.z, 1, 1e-6);
    EXPECT_NEAR(out.point.x, 1, 1e-6);
    L->light->releaseSampler(rc, s);
  }
  EXPECT_NEAR(results[0].r, 0.3f, 1e-6);
  // Compared exactly: opacity must not enter the result at all, not even as rounding.
  EXPECT_EQ(results[0].r, results[1].r);
}

TEST(LightAmbientMax, PoolsGrowByBlocksAndRewindAtFrameEnd) {
  auto L = newAmbient();
  L->begin();
  LightTestContext rc;
  L->place(rc, Vector(0, 0, 0));
  std::vector<LightSampler*> lent;
  // Eleven is one more than a block holds, which forces a second block.
  for (int i = 0; i < 11; i++) lent.push_back(L->light->newSampler(rc));
  auto* pools = L->light->pools;
  EXPECT_EQ(pools->inUse(0), 11);
  EXPECT_EQ(pools->blockCount(0), 2) << "ten to a block";
  for (LightSampler* s : lent) L->light->releaseSampler(rc, s);
  // Releasing lowers the count in use; the blocks stay allocated.
  EXPECT_EQ(pools->inUse(0), 0);
  L->tesk->frameEnd(&L->renderer);
  // Without the rewind these eleven would follow the first eleven, and 22 samplers need three
  // blocks. They are not released one by one before the frame ends.
  for (int i = 0; i < 11; i++) L->light->newSampler(rc);
  EXPECT_EQ(pools->blockCount(0), 2) << "rewound samplers are lent again";
  L->tesk->frameEnd(&L->renderer);
}

}  // namespace
