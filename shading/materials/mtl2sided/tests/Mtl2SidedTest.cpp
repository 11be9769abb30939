// Mtl2Sided through the loaded library over the built diffuse BRDFs: which
// side's BSDF is the top layer for front and back hits (with its flag, the
// translucency and the reversed normal of the back side), the sub-flags of
// force_1sided, a context entering with its normals flipped, the random pick
// of a side for GI rays, the shadow ray's answer, every loan back, bad
// values reported once, and the real-time texts.
#include "framework/Shadeable.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/TestTexture.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"
#include "shading/materials/framework/tests/LoadedLayers.h"
#include "shading/materials/mtl2sided/Mtl2Sided.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

using namespace TUtils;
using Testing::DescribedTexture;
using Testing::LoadedLayers;
using Testing::TestTexture;

namespace {

const Color red(1, 0, 0), blue(0, 0, 1);

struct TwoSided : LoadedLayers {
  TwoSided() : LoadedLayers("tesk_Mtl2Sided", "Mtl2Sided", "twoSided1") {}
  Mtl2Sided* object() const { return static_cast<Mtl2Sided*>(static_cast<TeskMaterial*>(material)); }
  // A red front and a blue back.
  void sides() {
    front = diffuse("front", red);
    back = diffuse("back", blue);
    set("front", front);
    set("back", back);
  }
  std::string write(const char* what, const char* mode, int expect = 1) {
    ShaderSource s;
    EXPECT_EQ(rt()->writeRTSource(what, "", mode, s, nullptr), expect) << mode;
    return s.getText();
  }
  Plugin* front = nullptr;
  Plugin* back = nullptr;
};

Mtl2SidedLayeredBSDF* element(BSDFSampler* s) { return static_cast<Mtl2SidedLayeredBSDF*>(s); }
MyDiffuseBRDF* diffuseOf(BSDFSampler* s) { return static_cast<MyDiffuseBRDF*>(s); }

struct NoShadeData : Shadeable {
  void shade(TeskContext&) override {}
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

TEST(Mtl2SidedTest, TheSideTheRayArrivesOnIsOnTop) {
  struct Case {
    const char* label;
    bool backHit;
    bool force1Sided;
    int flags;
    Color top;
    int sideSelect;  // of the sub-BSDFs: 0 one-sided
  };
  const Case cases[] = {
      {"a front hit", false, true, 0, red, 0},
      {"a back hit: the back material on top, swapped", true, true, 0, blue, 0},
      {"force_1sided 0 passes the caller's flags", false, false, 0, red, 1},
      {"force_1sided 0 with a one-sided caller", true, false, bsdfFlagOneSided, blue, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TwoSided m;
    ASSERT_TRUE(m.ok());
    m.sides();
    m.set("translucency", Color(0.25f));
    m.set("force_1sided", c.force1Sided);
    m.frameAll();
    ShadingTestContext rc;
    const Vector n = normalize(Vector(0.2f, 0.1f, 1));
    rc.rayresult.normal = rc.rayresult.diffuseNormal = n;
    rc.lookAlong(c.backHit ? Vector(0, 0, 1) : Vector(0, 0, -1));
    const TeskHitResult before = rc.rayresult;
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, c.flags, nullptr);
    ASSERT_NE(bsdf, nullptr);
    Mtl2SidedLayeredBSDF* e = element(bsdf);
    ASSERT_EQ(e->getNumBSDFs(), 2);
    EXPECT_EQ(e->swapped, c.backHit ? 1 : 0);
    MyDiffuseBRDF* top = diffuseOf(e->getBSDF(0));
    MyDiffuseBRDF* bottom = diffuseOf(e->getBSDF(1));
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->diffuseColor, c.top);
    EXPECT_EQ(e->getLayerColor(0), Color(0.25f));
    EXPECT_EQ(e->getLayerColor(1), Color(0.0f));
    EXPECT_EQ(e->getLayerFlag(0), c.backHit ? 1 : 0) << "the layer made from the other side is flagged";
    EXPECT_EQ(e->getLayerFlag(1), c.backHit ? 0 : 1);
    MyDiffuseBRDF* backSide = c.backHit ? top : bottom;
    MyDiffuseBRDF* frontSide = c.backHit ? bottom : top;
    EXPECT_EQ(frontSide->storedNormal, n);
    EXPECT_EQ(backSide->storedNormal, -n) << "the back material sees the reversed normal as its front";
    EXPECT_EQ(top->sideSelect, c.sideSelect);
    EXPECT_EQ(bottom->sideSelect, c.sideSelect);
    EXPECT_EQ(m.diffuseLoans(m.front), 1);
    EXPECT_EQ(m.diffuseLoans(m.back), 1);
    EXPECT_EQ(rc.rayresult.normal, before.normal);
    EXPECT_EQ(rc.rayresult.gnormal, before.gnormal);
    EXPECT_EQ(rc.rayresult.backFace, before.backFace);
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
    EXPECT_EQ(m.diffuseLoans(m.front), 0) << "each layer back to the material it came from";
    EXPECT_EQ(m.diffuseLoans(m.back), 0);
    EXPECT_EQ(m.object()->pools.inUse(0), 0);
  }
}

// A context entering with its normals flipped: both sides are made from the
// surface's own normal, and the flag and normals leave as they came.
TEST(Mtl2SidedTest, AFlippedNormalIsFlippedBackForBothSides) {
  TwoSided m;
  ASSERT_TRUE(m.ok());
  m.sides();
  m.frameAll();
  ShadingTestContext rc;
  rc.rayresult.normalFlipped = 1;
  const Vector n = rc.rayresult.normal;
  BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
  ASSERT_NE(bsdf, nullptr);
  EXPECT_EQ(rc.rayresult.normalFlipped, 1) << "the flag has its entry value";
  EXPECT_EQ(rc.rayresult.normal, n);
  EXPECT_EQ(diffuseOf(element(bsdf)->getBSDF(0))->storedNormal, n);
  EXPECT_EQ(diffuseOf(element(bsdf)->getBSDF(1))->storedNormal, -n);
  m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
}

// On GI rays a grey translucency picks the far side with its probability:
// white (the far side seen) or black; other rays and other colours keep it.
TEST(Mtl2SidedTest, GIRaysPickOneSide) {
  struct Case {
    const char* label;
    Color translucency;
    unsigned flags;
    double farShare;  // of the draws whose top layer colour is white
    bool unchanged;
  };
  const Case cases[] = {
      {"grey 0.3 on a GI ray", Color(0.3f), rayFlagGI, 0.3, false},
      {"grey 0.3 on a camera ray", Color(0.3f), 0, 0, true},
      {"not grey on a GI ray", Color(0.2f, 0.5f, 0.5f), rayFlagGI, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TwoSided m;
    ASSERT_TRUE(m.ok());
    m.sides();
    m.set("translucency", c.translucency);
    m.frameAll();
    ShadingTestContext rc(11);
    rc.rayFlags = c.flags;
    int far = 0, near = 0, kept = 0;
    const int draws = 10000;
    for (int i = 0; i < draws; i++) {
      BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
      ASSERT_NE(bsdf, nullptr);
      const Color t = element(bsdf)->getLayerColor(0);
      far += t == Color(1.0f);
      near += t == Color(0.0f);
      kept += t == c.translucency;
      m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
    }
    if (c.unchanged) {
      EXPECT_EQ(kept, draws);
    } else {
      EXPECT_EQ(far + near, draws);
      EXPECT_NEAR(double(far) / draws, c.farShare, 0.02);
    }
    EXPECT_EQ(m.diffuseLoans(m.front), 0);
    EXPECT_EQ(m.diffuseLoans(m.back), 0);
  }
}

// A shadow ray through the material: what the two layers let through, and
// the alpha 1 - that, clamped at 0.
TEST(Mtl2SidedTest, ShadowRay) {
  TwoSided m;
  ASSERT_TRUE(m.ok());
  Plugin* front = m.diffuse("front", red, Color(0.4f));
  Plugin* back = m.diffuse("back", blue, Color(0.5f));
  m.set("front", front);
  m.set("back", back);
  m.frameAll();
  ShadingTestContext rc;
  rc.rayFlags = rayFlagShadow;
  NoShadeData data;
  m.material->shade(rc, data);
  // The front passes 0.4 of the light to the back, which passes half of it.
  EXPECT_NEAR(rc.mtlresult.transparency.g, 0.2f, 1e-6f);
  EXPECT_NEAR(rc.mtlresult.alpha.g, 0.8f, 1e-6f);
  EXPECT_EQ(rc.mtlresult.color, Color(0.0f));
  EXPECT_EQ(m.diffuseLoans(front), 0);
}

TEST(Mtl2SidedTest, BadValuesAreReportedOnce) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestTexture texture(0.5f);
  struct Case {
    const char* label;
    std::function<void(TwoSided&)> set;
    const char* warning;
    bool topLayer;
  };
  const Case cases[] = {
      {"a front that names a texture",
       [&](TwoSided& m) {
         m.set("front", &texture);
         m.set("back", m.diffuse("back", blue));
       },
       "[Mtl2Sided] twoSided1: front names no material with BSDFs", false},
      {"no front and no back", [](TwoSided&) {}, "[Mtl2Sided] twoSided1: front names no material with BSDFs", false},
      {"a NaN translucency",
       [&](TwoSided& m) {
         m.sides();
         m.set("translucency", Color(0, nan, 0));
       },
       "[Mtl2Sided] twoSided1: translucency is not finite", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TwoSided m;
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frameAll();
    m.frameAll();
    const std::vector<std::string> messages = m.messages();
    ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages[0]);
    EXPECT_NE(messages[0].find(c.warning), std::string::npos) << messages[0];
    ShadingTestContext rc;
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    EXPECT_EQ(element(bsdf)->getBSDF(0) != nullptr, c.topLayer);
    EXPECT_EQ(element(bsdf)->getLayerColor(0), Color(0.0f)) << "the fallback translucency";
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  }
}

TEST(Mtl2SidedTest, RealTimeTexts) {
  TwoSided m;
  ASSERT_TRUE(m.ok());
  Plugin* front = m.diffuse("front", red);
  m.set("front", front);
  m.set("translucency", Color(0.3f, 0.2f, 0.1f));
  m.plugin->setPluginName("leaf\n\"two\"");
  m.frameAll();
  const std::string side = "diffuse\ncolor 1.000000 0.000000 0.000000\ntransparency\ncolor 0.000000 0.000000 0.000000\n";
  // Without a back the front is described twice, the second time under white.
  EXPECT_EQ(m.write("x", "MaterialDescriptor"),
            "dbgmtlname \"leaf\\n\\\"two\\\"\"\ntwo_sided\n<coatlayer_begin>\nweight_map\ncolor 0.300000 0.200000 0.100000\n" +
                side + "<coatlayer_end>\n<coatlayer_begin>\nweight_map\ncolor 1.0 1.0 1.0\n" + side + "<coatlayer_end>\n");
  EXPECT_EQ(m.write("x", "HierarchyDescriptor"), "Num_children: 2\nNum_children: 0\nNum_children: 0\n");
  for (const char* mode : {"OpenCL", "OCL", ""}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(m.write("initBRDF", mode, 0), "") << "no OpenCL form";
  }

  // A test texture is no plug-in object with an id: the reference names 0.
  DescribedTexture translucency(AColor(Color(0.5f), 1));
  m.set("translucency_tex", &translucency);
  m.frameAll();
  const std::string text = m.write("x", "MaterialDescriptor");
  EXPECT_NE(text.find("two_sided\n<coatlayer_begin>\nweight_map\ncolor 0.500000 0.500000 0.500000 1.000000\n"
                      "weight_map\nexplicit_reference 0 weight_map\ndiffuse\n"),
            std::string::npos)
      << text;
}

}  // namespace
