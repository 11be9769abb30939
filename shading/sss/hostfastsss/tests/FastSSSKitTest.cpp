// The TeskFastSSS kit in process: the layer arithmetic (compositing, maps,
// the colour exponent, the radial exponent and warp, the Naive layer choice
// and its bounded sample count), the secondary-shading rule and the BSDF's
// direct light on stand-in contexts, and the Fast estimator's look-ups of
// the two pre-pass maps on a bare renderer.
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/sss/hostfastsss/FastSSSBSDF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using FColor = TUtils::Color;
using TUtils::ShadingTestContext;
using TUtils::Vector;

namespace {

// The tolerance is absolute and per channel, so it suits colours of about 0 to 1.
void expectColor(const FColor& c, float r, float g, float b) {
  EXPECT_NEAR(c.r, r, 1e-6f);
  EXPECT_NEAR(c.g, g, 1e-6f);
  EXPECT_NEAR(c.b, b, 1e-6f);
}

TEST(FastSSSKit, LayerColoursAndCompositing) {
  // Each layer gets what those above it leave. Red: shallow takes 0.5, deep 0.5 x 1 = 0.5, and
  // nothing is left for back. Green: deep takes 0, so back gets the whole remaining 0.5. With a
  // white back layer the total is 1 in red but 0.5 in green and blue, as the shallow layer and the
  // back one never overlap.
  const FColor shallow(0.5f, 0.5f, 0.5f), deep(1, 0, 0), back(1, 1, 1);
  const fastsss::FastSSSLayers l = fastsss::compositeLayers(shallow, deep, back);
  expectColor(l.shallow, 0.5f, 0.5f, 0.5f);
  expectColor(l.deep, 0.5f, 0, 0);
  expectColor(l.back, 0, 0.5f, 0.5f);
  expectColor(l.total(), 1, 0.5f, 0.5f);

  // Every row starts from the colour (0.2, 0.4, 0.6). The expected values fit colour x (1 - alpha
  // x amount) + map x amount, then the exponent: at alpha 1 and amount 0.5 red is 0.2 x 0.5 + 1 x
  // 0.5 = 0.6, at alpha 0 and amount 1 it is 0.2 + 0.1 = 0.3.
  struct Case {
    const char* label;
    bool map;
    FColor mapColour;
    float alpha, amount, exponent;
    FColor want;
  } cases[] = {
      {"no map", false, FColor(0.0f), 1, 1, 1, FColor(0.2f, 0.4f, 0.6f)},
      {"amount 1, alpha 1: the map's colour (negative as 0)", true, FColor(-1, 0.9f, 0.1f), 1, 1, 1, FColor(0, 0.9f, 0.1f)},
      {"amount 0.5, alpha 1: the average", true, FColor(1, 0, 0), 1, 0.5f, 1, FColor(0.6f, 0.2f, 0.3f)},
      {"alpha 0 adds the map over the colour", true, FColor(0.1f, 0.1f, 0.1f), 0, 1, 1, FColor(0.3f, 0.5f, 0.7f)},
      {"colour multiplier 2 squares", false, FColor(0.0f), 1, 1, 2, FColor(0.04f, 0.16f, 0.36f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const FColor got = fastsss::blendLayer(FColor(0.2f, 0.4f, 0.6f), c.map, c.mapColour, c.alpha, c.amount, c.exponent);
    expectColor(got, c.want.r, c.want.g, c.want.b);
  }
}

TEST(FastSSSKit, RadialExponentWarpAndNaiveLayers) {
  // A bias of 0 or more gives bias + 1, a negative one the reciprocal 1 / (1 - bias), so opposite
  // biases give inverse exponents: 3 gives 4 and -3 gives 1/4.
  struct Bias {
    float bias, exponent;
  } biases[] = {{1, 2}, {-1, 0.5f}, {0, 1}, {3, 4}, {-3, 0.25f}};
  for (const Bias& b : biases) EXPECT_FLOAT_EQ(fastsss::radialExponentOfBias(b.bias), b.exponent) << b.bias;
  // The radius is warped as a fraction of the deep radius: 10 x (5 / 10)^2 = 2.5.
  EXPECT_FLOAT_EQ(fastsss::warpRadius(5, 10, 2), 2.5f) << "half the deep radius lands at a quarter";
  EXPECT_FLOAT_EQ(fastsss::warpRadius(5, 10, 1), 5) << "exponent 1 leaves the radius";
  EXPECT_FLOAT_EQ(fastsss::warpRadius(5, 0, 2), 5) << "no deep radius: nothing to warp by";

  const FColor grey(0.5f, 0.5f, 0.5f), black(0.0f);
  // With one layer black the other is picked for every u, so the weight stays 1 and the whole of u
  // is left to place the radius. Shallow samples fill the disc out to 2, the square root spreading
  // them evenly over its area; deep ones fill the ring from 2 to 4. At u = 0.3 the radii are about
  // 1.095 and 3.095.
  for (float u : {0.0f, 0.3f, 0.99f}) {
    SCOPED_TRACE(u);
    const fastsss::NaivePick s = fastsss::pickNaiveLayer(u, grey, black, 2, 4);
    EXPECT_FALSE(s.deep);
    EXPECT_FLOAT_EQ(s.weight, 1);
    EXPECT_FLOAT_EQ(s.radius, 2 * std::sqrt(u));
    const fastsss::NaivePick d = fastsss::pickNaiveLayer(u, black, grey, 2, 4);
    EXPECT_TRUE(d.deep);
    EXPECT_FLOAT_EQ(d.weight, 1);
    EXPECT_FLOAT_EQ(d.radius, 2 + 2 * std::sqrt(u));
    const fastsss::NaivePick none = fastsss::pickNaiveLayer(u, black, black, 2, 4);
    EXPECT_EQ(none.weight, 0) << "both layers black: no weight, no NaN";
  }
  // Equal layers: half the numbers are deep samples of weight 2.
  const fastsss::NaivePick half = fastsss::pickNaiveLayer(0.25f, grey, grey, 2, 4);
  EXPECT_TRUE(half.deep);
  EXPECT_FLOAT_EQ(half.weight, 2);

  // 46341 is the first integer whose square passes 2147483647, so a product taken in 32 bits would
  // fail here.
  EXPECT_EQ(fastsss::naiveSamplesWanted(46341), 2147488281LL) << "squared past a 32-bit int";
  EXPECT_EQ(fastsss::naiveSampleCount(1000000), fastsss::kMaxNaiveSamples);
  EXPECT_EQ(fastsss::naiveSampleCount(8), 64);
}

// A context the material reads as a camera hit of the image.
ShadingTestContext cameraHit() {
  ShadingTestContext rc;
  // Without this flag secondaryShading takes the hit for a secondary one, and the tests below
  // would leave the camera path.
  rc.rayFlags = TUtils::rayFlagAllChannels;
  return rc;
}

TEST(FastSSSKit, SecondaryShadingAndTheDirectLight) {
  // The seven rows after the camera hit each change one condition, and each alone is enough to
  // make the shading secondary. The last two show the exception: a GI flag on a ray of the
  // glossy-map kind still counts as primary at depth 0, but not from depth 1 on.
  struct Case {
    const char* label;
    unsigned flags;
    int giDepth, rayType, rayDepth;
    bool frame, secondary;
  } cases[] = {
      {"a camera hit", TUtils::rayFlagAllChannels, 0, 0, 0, false, false},
      {"a GI ray", TUtils::rayFlagAllChannels | TUtils::rayFlagGI, 0, 0, 0, false, true},
      {"a pass-through ray", TUtils::rayFlagAllChannels | TUtils::rayFlagPassThrough, 0, 0, 0, false, true},
      {"a glossy ray", TUtils::rayFlagAllChannels | TUtils::rayFlagGlossy, 0, 0, 0, false, true},
      {"off the camera path", TUtils::rayFlagAllChannels | TUtils::rayFlagNonCameraPath, 0, 0, 0, false, true},
      {"after a diffuse bounce", TUtils::rayFlagAllChannels, 1, 0, 0, false, true},
      {"without the all-channels flag", 0, 0, 0, 0, false, true},
      {"the frame's secondary switch", TUtils::rayFlagAllChannels, 0, 0, 0, true, true},
      {"a pre-pass camera ray", TUtils::rayFlagGI, 0, TUtils::rayKindGlossyMap, 0, false, false},
      {"a deeper ray of a pre-pass path", TUtils::rayFlagGI, 0, TUtils::rayKindGlossyMap, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ShadingTestContext rc;
    rc.rayFlags = c.flags;
    rc.giDepth = c.giDepth;
    rc.rayType = c.rayType;
    rc.rayDepth = c.rayDepth;
    EXPECT_EQ(fastsss::secondaryShading(rc, c.frame), c.secondary);
  }

  fastsss::FastSSSBSDF b;
  b.colour = FColor(1, 0.5f, 0.25f);
  b.normal = Vector(0, 0, 1);
  const ShadingTestContext rc = cameraHit();
  const Vector L = TUtils::normalize(Vector(0.6f, 0, 0.8f));
  FColor light(2, 2, 2), orig(2, 2, 2);
  // On primary shading eval must return black and leave the light as it came; zeroing it here
  // would lose the light before the later step that uses it.
  b.secondary = 0;
  expectColor(b.eval(rc, L, light, orig, 1, fastsss::kEvalDiffuse), 0, 0, 0);
  expectColor(light, 2, 2, 2);  // left to traceForward: untouched
  b.secondary = 1;
  // L makes a cosine of 0.8 with the normal, so at roughness 0 red is 2 x 0.8 = 1.6 and green,
  // with colour 0.5, is 0.8. Roughness 0.999, the top of the block's range, lowers the factor to
  // about 0.5.
  struct Rough {
    float roughness, f;
  } rough[] = {{0, 0.8f}, {0.999f, 0.5f}};
  for (const Rough& r : rough) {
    SCOPED_TRACE(r.roughness);
    b.roughness = r.roughness;
    // Secondary eval zeroes both colours to mark the light as used, so they must be refilled
    // before each call.
    light = orig = FColor(2, 2, 2);
    const FColor e = b.eval(rc, L, light, orig, 1, fastsss::kEvalDiffuse);
    EXPECT_NEAR(e.r, 2 * r.f, 2e-3f);
    EXPECT_NEAR(e.g, 1 * r.f, 2e-3f);
    expectColor(light, 0, 0, 0);
    expectColor(orig, 0, 0, 0);
  }
  // Without the diffuse flag eval returns black even on secondary shading.
  light = orig = FColor(2, 2, 2);
  expectColor(b.eval(rc, L, light, orig, 1, 0), 0, 0, 0);
}

// The Fast estimator's look-ups, counted as the samples a pre-pass keeps.
struct FastFrame {
  TUtils::TeskRenderer renderer;  // goes after the material, whose owners leave it
  fastsss::FastSSSMaterial material;
  std::vector<int> maps;
  // The order matters: begin reads the algorithm to decide whether to register map owners, and the
  // renderer can only create maps for owners already registered. Each map is then opened for a
  // pre-pass so that look-ups add samples to it.
  explicit FastFrame(int algorithm, float backDepth = 0) {
    material.v.algorithm = algorithm;
    material.v.backscatterDepth = backDepth;
    material.begin(&renderer, -1, 128);
    maps = renderer.beginFrameIrradianceMaps();
    for (int i : maps) static_cast<TUtils::DefaultIrradianceMap*>(renderer.getIrradianceMap(i, 0))->beginPrepass();
  }
  ~FastFrame() {
    renderer.endFrameIrradianceMaps();
    material.end(&renderer);
  }
  // Finishes the map before counting, so call it once the look-ups are done. Owner 0 holds the
  // shallow and deep light, owner 1 the back light. A missing map gives -1, which cannot be
  // mistaken for an empty one.
  int samples(int owner) {
    const int index = material.lightMaps[owner].mapIndex;
    auto* map = static_cast<TUtils::DefaultIrradianceMap*>(renderer.getIrradianceMap(index, 0));
    if (!map) return -1;
    map->finish(TUtils::irradianceMapAllParts);
    return map->enumerate(nullptr);
  }
};

TEST(FastSSSKit, FastRegistersTwoMapsAndNaiveNone) {
  FastFrame fast(fsssFast);
  EXPECT_EQ(fast.maps.size(), 2u);
  EXPECT_GE(fast.material.lightMaps[0].mapIndex, 0);
  EXPECT_NE(fast.material.lightMaps[0].mapIndex, fast.material.lightMaps[1].mapIndex);
  FastFrame naive(fsssNaive);
  EXPECT_TRUE(naive.maps.empty());
  EXPECT_EQ(naive.material.lightMaps[0].mapIndex, -1);
  EXPECT_EQ(naive.material.lightMaps[1].mapIndex, -1);
  // Render end takes the owners out of the renderer.
  fast.material.end(&fast.renderer);
  // The frame's destructor calls end once more, so a second end on the same renderer has to be
  // harmless.
  EXPECT_EQ(fast.material.lightMaps[0].mapIndex, -1);
}

TEST(FastSSSKit, FastLooksUpItsMapsByTheKindOfRay) {
  // map1 and map2 are the samples expected in owners 0 and 1. A camera hit makes one look-up per
  // disc that is not black, a pre-pass ray merges the two into one. The back map needs a depth
  // above 0, and with shallow and deep both black it stays empty even under a white back layer.
  struct Case {
    const char* label;
    FColor shallow, deep, back;
    float backDepth;
    bool prepassRay;
    int map1, map2;
  } cases[] = {
      {"a camera hit: the shallow and the deep disc", FColor(0.5f), FColor(0.8f, 0, 0), FColor(1, 0, 0), 0, false, 2, 0},
      {"back-scatter depth 0: no back look-up", FColor(0.5f), FColor(0.8f, 0, 0), FColor(1, 1, 1), 0, false, 2, 0},
      {"a back layer with a depth", FColor(0.5f), FColor(0.8f, 0, 0), FColor(1, 1, 1), 1, false, 2, 1},
      {"a black deep layer: the shallow disc alone", FColor(0.5f), FColor(0.0f), FColor(0.0f), 0, false, 1, 0},
      {"both layers black: no look-up", FColor(0.0f), FColor(0.0f), FColor(1, 1, 1), 1, false, 0, 0},
      {"a pre-pass ray: one combined look-up", FColor(0.5f), FColor(0.8f, 0, 0), FColor(1, 1, 1), 1, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh frame for each row, since samples would otherwise pile up in the same maps from one
    // row to the next.
    FastFrame frame(fsssFast, c.backDepth);
    ASSERT_EQ(frame.maps.size(), 2u);
    // Written straight into the copies, which the material's Update fills in a real render; lend
    // then works from them.
    frame.material.v.shallowColor = c.shallow;
    frame.material.v.deepColor = c.deep;
    frame.material.v.backColor = c.back;
    ShadingTestContext rc = cameraHit();
    rc.renderer = &frame.renderer;
    if (c.prepassRay) {
      // The same kind and flags as the pre-pass camera ray in the secondary-shading test, so the
      // hit stays primary.
      rc.rayType = TUtils::rayKindGlossyMap;
      rc.rayFlags = TUtils::rayFlagGI;
    }
    TUtils::BSDFSampler* bsdf = frame.material.lend(rc, nullptr);
    ASSERT_NE(bsdf, nullptr);
    auto* b = static_cast<fastsss::FastSSSBSDF*>(bsdf);
    // Confirms that the row is primary shading, the case the expected counts are written for.
    EXPECT_EQ(b->secondary, 0);
    const FColor e = b->fastEstimate(rc, 1);
    EXPECT_TRUE(std::isfinite(e.r) && std::isfinite(e.g) && std::isfinite(e.b));
    frame.material.giveBack(rc, bsdf);
    EXPECT_EQ(frame.samples(0), c.map1);
    EXPECT_EQ(frame.samples(1), c.map2);
  }
}

TEST(FastSSSKit, BSDFsComeFromTheCallingThreadsPool) {
  TUtils::TeskRenderer renderer;
  fastsss::FastSSSMaterial material;
  ShadingTestContext rc = cameraHit();
  EXPECT_EQ(material.lend(rc, nullptr), nullptr) << "no pools before render begin";
  material.v.algorithm = fsssNaive;
  material.begin(&renderer, -1, 128);
  TUtils::BSDFSampler* a = material.lend(rc, nullptr);
  TUtils::BSDFSampler* b = material.lend(rc, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(material.pools.inUse(0), 2);
  material.giveBack(rc, a);
  // Giving back null must change nothing: the count falls from 2 to 1 because of a alone.
  material.giveBack(rc, nullptr);
  EXPECT_EQ(material.pools.inUse(0), 1);
  EXPECT_EQ(material.lend(rc, nullptr), a) << "the free list's front first";
  // The back side has no BRDF.
  EXPECT_EQ(a->getBRDF(TUtils::bsdfSideBack), nullptr);
  EXPECT_NE(a->getBRDF(TUtils::bsdfSideFront), nullptr);
  // Two BSDFs are still lent here, and end drops the pools all the same, so a and b must not be
  // used after it.
  material.end(&renderer);
  EXPECT_FALSE(material.pools.allocated());
}

}  // namespace
