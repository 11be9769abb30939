// The core's LayeredBSDF over the shared library's diffuse BSDFs: the layer
// weights and what passes, stacked and additive, as worked values; the sum
// of weights and passing light never above 1 for random stacks; the forward
// shading (each layer's own, behind its weight, into the result and the
// render channels) and the view of a flagged layer, in forward shading and
// in light samples alike, put back exactly.
#include "platform/core/LayeredBSDF.h"
#include "shading/brdflib/DiffuseBRDF.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

struct Layer {
  Color color;      // the layer's colour
  float diffuse;    // the BSDF's diffuse colour (grey)
  float transparency;  // the BSDF's own
};

// A stack of diffuse BSDFs for the context's hit.
struct Stack {
  explicit Stack(ShadingTestContext& rc, const std::vector<Layer>& ls, int additive, const Color& t = Color(0.0f))
      : bsdfs(ls.size()) {
    layered.setNumBSDFs(rc, int(ls.size()), additive);
    layered.setTransparency(t);
    for (size_t i = 0; i < ls.size(); i++) {
      MyDiffuseBRDF& d = bsdfs[i];
      d.diffuseColor = Color(ls[i].diffuse);
      d.transparency = Color(ls[i].transparency);
      d.initHit(rc);
      layered.setBSDF(int(i), &d, ls[i].color, 0);
    }
  }
  std::vector<MyDiffuseBRDF> bsdfs;
  LayeredBSDF layered;
};

TEST(LayeredBSDFRuleTest, WeightsAndWhatPasses) {
  struct Case {
    const char* label;
    std::vector<Layer> layers;
    int additive;
    Color transparency;
    std::vector<float> weights;
    float passes;
  };
  const Case cases[] = {
      {"zero layers let everything through", {}, 0, Color(0.0f), {}, 1},
      {"a half-weighted layer over a full one", {{Color(0.5f), 1, 0}, {Color(0.0f), 1, 0}}, 0, Color(0.0f), {0.5f, 0.5f}, 0},
      {"a layer's own transparency passes to the next",
       {{Color(0.0f), 1, 0.4f}, {Color(0.0f), 1, 0}}, 0, Color(0.0f), {1, 0.4f}, 0},
      {"the overall transparency first", {{Color(0.5f), 1, 0}}, 0, Color(0.2f), {0.4f}, 0.2f + 0.8f * 0.5f},
      {"colours outside [0, 1] are clamped", {{Color(-1.0f), 1, 0}, {Color(2.0f), 1, 0}}, 0, Color(0.0f), {1, 0}, 0},
      {"additive: each its own weight", {{Color(0.5f), 1, 0}, {Color(0.5f), 1, 0}}, 1, Color(0.0f), {0.5f, 0.5f}, 0},
      {"additive: less than all", {{Color(0.7f), 1, 0}, {Color(0.9f), 1, 0}}, 1, Color(0.0f), {0.3f, 0.1f}, 0.6f},
      {"additive: weights above a sum of 1 are scaled down",
       {{Color(0.2f), 1, 0}, {Color(0.2f), 1, 0}}, 1, Color(0.0f), {0.5f, 0.5f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ShadingTestContext rc;
    Stack s(rc, c.layers, c.additive, c.transparency);
    for (size_t i = 0; i < c.weights.size(); i++) EXPECT_NEAR(s.layered.getLayerWeight(int(i)).g, c.weights[i], 1e-6f) << i;
    EXPECT_NEAR(s.layered.getTransparency(rc).g, c.passes, 1e-6f);
  }
}

// Whatever the colours and the layers' transparencies, what the layers take
// and what passes add up to at most 1, so albedo-1 layers reflect at most 1.
TEST(LayeredBSDFRuleTest, NeverMoreThanTheLight) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> u(-0.5f, 1.5f), t(0, 1);
  for (int trial = 0; trial < 2000; trial++) {
    ShadingTestContext rc;
    std::vector<Layer> layers(size_t(trial % 5));
    for (Layer& l : layers) l = {Color(u(random), u(random), u(random)), 1, t(random)};
    Stack s(rc, layers, trial & 1, Color(t(random) * 1.2f - 0.1f));
    Color sum = s.layered.getTransparency(rc);
    for (size_t i = 0; i < layers.size(); i++)
      sum += s.layered.getLayerWeight(int(i)) * Color(1 - s.bsdfs[i].transparency.r);
    ASSERT_LE(sum.r, 1 + 1e-5f) << trial;
    ASSERT_LE(sum.g, 1 + 1e-5f) << trial;
    ASSERT_LE(sum.b, 1 + 1e-5f) << trial;
  }
}

struct RecordingChannels : RenderChannelWriter {
  void writeChannel(int channel, const Color& value) override { written[channel] = value; }
  std::map<int, Color> written;
};

// Each layer's forward shading behind its weight; the result to the
// channels; a flagged layer sees the hit from the other side while it
// shades, and the hit is put back exactly.
TEST(LayeredBSDFRuleTest, ForwardShading) {
  ShadingTestContext rc;
  rc.rayresult.normal = rc.rayresult.diffuseNormal = normalize(Vector(0.1f, 0.2f, 1));
  RecordingChannels channels;
  rc.channels = &channels;
  Stack s(rc, {{Color(0.5f), 1, 0}, {Color(0.0f), 0.5f, 0}}, 0);
  Table<int> ids(100);
  ids.append(12);
  ids.append(40);
  s.layered.setRenderChannels(&ids);
  // The second layer made for the other side (the flag) answers for it.
  s.bsdfs[1].sideSelect = 1;
  s.layered.setBSDF(1, &s.bsdfs[1], Color(0.0f), 1);
  const TeskHitResult before = rc.rayresult;
  s.layered.traceForward(rc, 1);
  // The test context's diffuse lighting is white: each layer shades its colour.
  EXPECT_NEAR(rc.mtlresult.color.g, 0.5f * 1 + 0.5f * 0.5f, 1e-6f);
  EXPECT_NEAR(rc.mtlresult.transparency.g, 0, 1e-6f);
  EXPECT_NEAR(rc.mtlresult.alpha.g, 1, 1e-6f);
  ASSERT_EQ(channels.written.size(), 2u);
  EXPECT_EQ(channels.written[12], rc.mtlresult.color);
  EXPECT_EQ(channels.written[40], rc.mtlresult.color);
  EXPECT_EQ(rc.rayresult.normal, before.normal);
  EXPECT_EQ(rc.rayresult.gnormal, before.gnormal);
  EXPECT_EQ(rc.rayresult.diffuseNormal, before.diffuseNormal);
  EXPECT_EQ(rc.rayresult.backFace, before.backFace);
  EXPECT_EQ(rc.rayWeight, Color(1.0f));

  // A shadow ray asks only what passes.
  rc.rayFlags = rayFlagShadow;
  channels.written.clear();
  s.layered.traceForward(rc, 1);
  EXPECT_EQ(rc.mtlresult.color, Color(0.0f));
  EXPECT_TRUE(channels.written.empty());
}

// A diffuse BSDF that keeps the hit its light samples saw.
struct SeeingDiffuse final : MyDiffuseBRDF {
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override {
    seenNormal = rc.rayresult.normal;
    seenGNormal = rc.rayresult.gnormal;
    seenBackFace = rc.rayresult.backFace;
    return MyDiffuseBRDF::eval(rc, direction, lightColor, origLightColor, probLight, flags);
  }
  Vector seenNormal, seenGNormal;
  int seenBackFace = -1;
};

// A light sample reaches a flagged layer (one made for the other side, as
// the two-sided material's back) with the hit seen from that side, as its
// forward shading does: a BSDF that reads the context's normal in eval
// gets the reversed one. The other layers and the caller see the hit as it
// was.
TEST(LayeredBSDFRuleTest, LightSamplesSeeAFlaggedLayersSide) {
  ShadingTestContext rc;
  const Vector n = normalize(Vector(0.1f, 0.2f, 1));
  rc.rayresult.normal = rc.rayresult.gnormal = rc.rayresult.diffuseNormal = n;
  SeeingDiffuse front, back;
  for (SeeingDiffuse* d : {&front, &back}) {
    d->diffuseColor = Color(0.5f);
    d->initHit(rc);
  }
  back.sideSelect = 1;
  LayeredBSDF layered;
  layered.setNumBSDFs(rc, 2, 0);
  layered.setBSDF(0, &front, Color(0.5f), 0);
  layered.setBSDF(1, &back, Color(0.0f), 1);
  const TeskHitResult before = rc.rayresult;
  Color light(1.0f), orig(1.0f);
  layered.eval(rc, n, light, orig, 1e18f, evalFlagDiffuse | evalFlagSpecular);
  EXPECT_EQ(front.seenNormal, n);
  EXPECT_EQ(front.seenBackFace, before.backFace);
  EXPECT_EQ(back.seenNormal, -n) << "the flagged layer's light sample sees the other side";
  EXPECT_EQ(back.seenGNormal, -n);
  EXPECT_EQ(back.seenBackFace, before.backFace ? 0 : 1);
  EXPECT_EQ(rc.rayresult.normal, before.normal);
  EXPECT_EQ(rc.rayresult.gnormal, before.gnormal);
  EXPECT_EQ(rc.rayresult.diffuseNormal, before.diffuseNormal);
  EXPECT_EQ(rc.rayresult.backFace, before.backFace);
}

}  // namespace
