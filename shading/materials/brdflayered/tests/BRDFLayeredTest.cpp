// BRDFLayered through the loaded library, stacking the built diffuse and
// glossy BRDFs: the layers it hands the core (colours from the weights,
// empty layers, zero layers), the overall transparency's texture rule, the
// pools (every loan back after many shading points), the channel-id table,
// and the scene's bad values reported once each.
#include "platform/testing/TestTexture.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdflayered/BRDFLayered.h"
#include "shading/materials/framework/tests/LoadedLayers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace TUtils;
using Testing::LoadedLayers;
using Testing::NotATexture;
using Testing::TestTexture;

namespace {

// Plays the renderer's part for one plug-in and looks at what comes back. A test sets parameters,
// calls frameAll, borrows a BSDF with newBSDF for a shading context, inspects it as a LayeredBSDF
// and returns it with deleteBSDF. The pool counts only come back to 0 if each newBSDF is paired
// with a deleteBSDF. The tables of cases build a fresh fixture per row, so no parameter or warning
// carries over from one row to the next.
struct Layered : LoadedLayers {
  Layered() : LoadedLayers("tesk_BRDFLayered", "BRDFLayered", "layered1") {}
  // The casts are not checked at run time. They hold because the constructor asks for a
  // "BRDFLayered", and the pointer is usable only once ok() has been asserted.
  BRDFLayered* object() const { return static_cast<BRDFLayered*>(static_cast<TeskBSDF*>(bsdfs)); }
};

void expectColor(const Color& got, const Color& want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 1e-6f) << what;
  EXPECT_NEAR(got.g, want.g, 1e-6f) << what;
  EXPECT_NEAR(got.b, want.b, 1e-6f) << what;
}

// What one newBSDF hands the core, layer by layer.
TEST(BRDFLayeredTest, TheLayersItHandsTheCore) {
  // Declared ahead of the fixtures, as are the other textures here, so they outlive the plug-in
  // that is given their addresses.
  TestTexture weight(AColor(Color(0.3f), 1));
  NotATexture notABSDF;
  struct Case {
    const char* label;
    std::function<void(Layered&)> set;
    int layers;
    std::vector<Color> colors;
    std::vector<bool> withBSDF;
  };
  const Color white(1.0f), black(0.0f);
  // A layer's colour is what it lets by, the complement of its weight: 0.3 gives 1 - 0.3 = 0.7. A
  // missing weight counts as full and gives black, while an entry without a BSDF gives white and
  // so hides nothing below it.
  const Case cases[] = {
      {"three diffuse layers, one weight texture 0.3",
       [&](Layered& m) {
         m.set("brdfs", m.list({m.diffuse("a", white), m.diffuse("b", white), m.diffuse("c", white)}));
         m.set("weights", m.list({&weight}));
       },
       3, {Color(0.7f), black, black}, {true, true, true}},
      {"a none item and an item that is no BSDF: transparent empty layers",
       [&](Layered& m) { m.set("brdfs", m.list({nullptr, m.diffuse("a", white), &notABSDF})); },
       3, {white, black, white}, {false, true, false}},
      {"an empty list: zero layers", [&](Layered& m) { m.set("brdfs", m.list({})); }, 0, {}, {}},
      {"no brdfs parameter: zero layers", [](Layered&) {}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Layered m;
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frameAll();
    ShadingTestContext rc;
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr) << "a BSDF even without layers";
    LayeredBSDF* l = m.layered(bsdf);
    // Fatal on purpose: the loop below indexes the layers and must not run past the number the
    // BSDF really has.
    ASSERT_EQ(l->getNumBSDFs(), c.layers);
    for (int i = 0; i < c.layers; i++) {
      SCOPED_TRACE(i);
      expectColor(l->getLayerColor(i), c.colors[size_t(i)], "layer colour");
      EXPECT_EQ(l->getBSDF(i) != nullptr, c.withBSDF[size_t(i)]);
      EXPECT_EQ(l->getLayerFlag(i), 0);
    }
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
    // Runs for the rows with zero layers too, since those also borrow a layered element that has
    // to be returned.
    EXPECT_EQ(m.object()->pools.inUse(0), 0);
  }
}

// The overall transparency: the texture laid over the colour by the
// multiplier, seen through one opaque layer (which lets nothing else by).
TEST(BRDFLayeredTest, OverallTransparencyTexture) {
  TestTexture opaque(AColor(0.2f, 0.4f, 0.6f, 1)), negative(AColor(-0.5f, 0.4f, 0.6f, 1)),
      halfAlpha(AColor(0.8f, 0.8f, 0.8f, 0.5f));
  struct Case {
    const char* label;
    TestTexture* tex;
    float mult;
    Color want;
  };
  const Color base(0.1f, 0.2f, 0.3f);
  // The texture's colour is scaled by the multiplier alone, and the base by 1 - alpha *
  // multiplier. In the last row that is 0.8 * 0.5 = 0.4 plus the base times 1 - 0.5 * 0.5 = 0.75,
  // so red ends at 0.4 + 0.1 * 0.75 = 0.475.
  const Case cases[] = {
      {"no texture", nullptr, 1, base},
      {"multiplier 0: the colour alone", &opaque, 0, base},
      {"multiplier 1, opaque: the texture alone", &opaque, 1, Color(0.2f, 0.4f, 0.6f)},
      {"negative components count as 0", &negative, 1, Color(0, 0.4f, 0.6f)},
      {"alpha 0.5 at multiplier 0.5", &halfAlpha, 0.5f, Color(0.4f, 0.4f, 0.4f) + base * 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Layered m;
    ASSERT_TRUE(m.ok());
    m.set("brdfs", m.list({m.diffuse("a", Color(1.0f))}));
    m.set("transparency", base);
    if (c.tex) m.set("transparency_tex", c.tex);
    m.set("transparency_tex_mult", c.mult);
    m.frameAll();
    ShadingTestContext rc;
    // With a ray weight of 1, the weight the texture sees is the multiplier itself, 0.5 in the
    // last row. The context is shared by whatever is shaded next, so the scaled weight must not
    // remain in it.
    rc.rayWeight = Color(1.0f);
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    expectColor(m.layered(bsdf)->getTransparency(rc), c.want, "transparency");
    expectColor(rc.rayWeight, Color(1.0f), "the ray weight is put back");
    if (c.tex && c.mult > 0) expectColor(c.tex->weightSeen, Color(c.mult), "the texture is read at the multiplied weight");
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  }
}

// Many shading points, with the layers lit, shaded forward and given back:
// every sub-plug-in's pool and the layered one end with no loans, and the
// element given back last is the next one handed out.
TEST(BRDFLayeredTest, EveryLoanComesBack) {
  Layered m;
  ASSERT_TRUE(m.ok());
  TestTexture weight(AColor(Color(0.5f), 1));
  Plugin* a = m.diffuse("a", Color(0.5f));
  Plugin* b = m.diffuse("b", Color(1.0f), Color(0.2f));
  Plugin* coat = m.add("BRDFBlinn", "coat");
  // The two weights cover the coat and "a"; the null entry and "b" go without. The stack so mixes
  // weighted, empty and unweighted layers, and the empty one must not upset the returning of the
  // others.
  m.set("brdfs", m.list({coat, a, nullptr, b}));
  m.set("weights", m.list({&weight, &weight}));
  m.frameAll();
  ShadingTestContext rc;
  for (int i = 0; i < 10000; i++) {
    rc.lookAlong(normalize(Vector(0.3f * std::sin(float(i)), 0.2f, -1)));
    // Every seventh point is a shadow ray while the newBSDF flag alternates with each point. As 7
    // is odd, the two patterns drift and all four combinations occur: points 0 and 7 are both
    // shadow rays, with flags 0 and 1.
    rc.rayFlags = (i % 7 == 0) ? rayFlagShadow : 0;
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, i & 1, nullptr);
    ASSERT_NE(bsdf, nullptr);
    // This pointer belongs to the borrowed BSDF and is not returned by itself; it must not be used
    // after deleteBSDF.
    BRDFSampler* brdf = bsdf->sideBRDF(rc);
    ASSERT_NE(brdf, nullptr);
    // Made anew for each point because eval takes both by reference and may change them.
    Color light(1.0f), orig(1.0f);
    brdf->eval(rc, normalize(Vector(0.1f, 0.3f, 1)), light, orig, 1, evalFlagDiffuse | evalFlagSpecular);
    brdf->getTransparency(rc);
    bsdf->traceBSDFForward(rc, 1);
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  }
  // The layers' own elements are borrowed from the sub-plug-ins' pools, so deleteBSDF on the outer
  // one has to return those as well. One missed per point would leave thousands here.
  EXPECT_EQ(m.diffuseLoans(a), 0);
  EXPECT_EQ(m.diffuseLoans(b), 0);
  EXPECT_EQ(m.object()->pools.inUse(0), 0);
  BSDFSampler* first = m.bsdfs->newBSDF(rc, 0, nullptr);
  m.bsdfs->deleteBSDF(rc, first, nullptr);
  // This call takes a loan without keeping the pointer. It equals first, so the next line returns
  // it through first.
  EXPECT_EQ(m.bsdfs->newBSDF(rc, 0, nullptr), first) << "the element given back is handed out first";
  m.bsdfs->deleteBSDF(rc, first, nullptr);
  m.bsdfs->deleteBSDF(rc, nullptr, nullptr);  // nothing
  EXPECT_EQ(m.object()->pools.inUse(0), 0);
}

// The channels list: only items with the render-channel part give ids, in
// list order; the table empties at renderEnd.
TEST(BRDFLayeredTest, ChannelIdTable) {
  Layered m;
  ASSERT_TRUE(m.ok());
  // The channel plug-ins live in a library of their own, which must be loaded before add can
  // create them.
  loadPluginLibraries(m.manager, TESK_TEST_PLUGIN_DIR, "/tesk_TestLightTex.so", nullptr, nullptr);
  Plugin* c1 = m.add("TestRenderChannel", "c1");
  Plugin* c2 = m.add("TestRenderChannel", "c2");
  ASSERT_TRUE(c1 && c2);
  m.setOn(c1, "channel_id", TeskParamValue::ofInt(7));
  m.setOn(c2, "channel_id", TeskParamValue::ofInt(9));
  TestTexture notAChannel(0.5f);
  // c2 comes before c1, so the expected order 9, 7 can come neither from the order of creation nor
  // from sorting the ids. The texture and the null entry leave no gap in the table.
  m.set("channels", m.list({c2, &notAChannel, nullptr, c1}));
  m.set("brdfs", m.list({m.diffuse("a", Color(1.0f))}));
  m.frameAll();
  const Table<int>& ids = m.object()->channelIds;
  ASSERT_EQ(ids.count(), 2);
  EXPECT_EQ(ids[0], 9);
  EXPECT_EQ(ids[1], 7);
  EXPECT_EQ(ids.getStep(), 100);
  m.endRender();
  EXPECT_EQ(m.object()->channelIds.count(), 0);
}

// Bad values from the scene: one warning each, naming the plug-in and the
// parameter, the fallback used, and newBSDF still answers.
TEST(BRDFLayeredTest, BadValuesAreReportedOnce) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestTexture weight(AColor(Color(0.3f), 1));
  struct Case {
    const char* label;
    std::function<void(Layered&)> set;
    const char* warning;
    Color layer0;
  };
  // In the first two rows the shared part of the lists still works: layer 0 takes the 0.3 weight
  // and lets 0.7 by. In the NaN weight row only red is bad, yet the whole weight falls back to
  // full; keeping green and blue at weight 0 would leave those components of the layer colour at
  // 1, not 0.
  const Case cases[] = {
      {"weights longer than brdfs",
       [&](Layered& m) {
         m.set("brdfs", m.list({m.diffuse("a", Color(1.0f))}));
         m.set("weights", m.list({&weight, &weight}));
       },
       "[BRDFLayered] layered1: weights has 2 entries for 1 brdfs", Color(0.7f)},
      {"weights shorter than brdfs",
       [&](Layered& m) {
         m.set("brdfs", m.list({m.diffuse("a", Color(1.0f)), m.diffuse("b", Color(1.0f))}));
         m.set("weights", m.list({&weight}));
       },
       "[BRDFLayered] layered1: weights has 1 entries for 2 brdfs", Color(0.7f)},
      {"a NaN weight: fully weighted",
       [&](Layered& m) {
         m.set("brdfs", m.list({m.diffuse("a", Color(1.0f))}));
         m.set("weights", TeskParamValue::ofList({TeskParamValue::ofColor(Color(nan, 0, 0))}));
       },
       "[BRDFLayered] layered1: weights holds a value that is not finite", Color(0.0f)},
      {"a NaN transparency",
       [&](Layered& m) {
         m.set("brdfs", m.list({m.diffuse("a", Color(1.0f))}));
         m.set("transparency", Color(nan, 0, 0));
       },
       "[BRDFLayered] layered1: transparency is not finite", Color(0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Layered m;
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frameAll();
    m.frameAll();  // a second frame reports nothing new
    const std::vector<std::string> messages = m.messages();
    // Fatal, since the next line reads the first message. A count of exactly 1 also rules out a
    // second warning about the same lists.
    ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages[0]);
    EXPECT_NE(messages[0].find(c.warning), std::string::npos) << messages[0];
    ShadingTestContext rc;
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    expectColor(m.layered(bsdf)->getLayerColor(0), c.layer0, "layer 0");
    const Color t = m.layered(bsdf)->getTransparency(rc);
    // Checked in each row, because a NaN let through here would spread through every product and
    // sum of the path's colour.
    EXPECT_TRUE(std::isfinite(t.r) && std::isfinite(t.g) && std::isfinite(t.b));
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  }
}

// A layered BRDF that lists itself ends its recursion instead of crashing.
TEST(BRDFLayeredTest, ALayerThatIsTheLayeredBRDFItself) {
  Layered m;
  ASSERT_TRUE(m.ok());
  // newBSDF asks each entry for its BSDF, so the entry that is the plug-in leads straight back
  // into the same call.
  m.set("brdfs", m.list({m.plugin, m.diffuse("a", Color(1.0f))}));
  m.frameAll();
  ShadingTestContext rc;
  BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
  ASSERT_NE(bsdf, nullptr);
  m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  // Any nested elements come from the same pool as the outer one, so a single count shows whether
  // deleteBSDF unwound as many levels as newBSDF built.
  EXPECT_EQ(m.object()->pools.inUse(0), 0);
  ShaderSource s;
  // The text writer walks the list on a path of its own, so its recursion has to end separately
  // from that of newBSDF.
  EXPECT_EQ(m.rt()->writeRTSource("x", "", "HierarchyDescriptor", s, nullptr), 1);
}

}  // namespace
