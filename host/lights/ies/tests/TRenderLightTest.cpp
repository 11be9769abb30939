// The renderer for the host's light parts the host lights share: the white
// BRDF's light evaluation against its formula, its other operations, the
// render-channel table (growth, writes, freeing) and copyTriple.
#include "platform/core/TeskContext.h"
#include "platform/host/trender/TRenderLight.h"
#include "platform/host/trender/WhiteBRDF.h"

#include <gtest/gtest.h>

#include <map>

namespace TUtils {
namespace {

// A context whose hit normal is +z, under the options given.
struct Lit : TeskContext {
  // options points at the opts inside this same object, so a copied Lit would go on reading the
  // options of the one it was copied from. Make one per case instead of copying.
  explicit Lit(int mis) {
    opts.lightMIS = mis;
    options = &opts;
    rayresult.normal = Vector(0, 0, 1);
  }
  ShadingOptions opts;
};

// What the light writes into the context's channels.
struct Channels : RenderChannelWriter {
  // Overwrites rather than adds, so a sum found here after several writes must have been built by
  // the light's own code, from what readChannel gave it.
  void writeChannel(int channel, const Color& value) override { held[channel] = value; }
  // For a channel not written yet, value is left as the caller had it, so only the false result
  // tells that there is nothing to add to.
  bool readChannel(int channel, Color& value) const override {
    auto it = held.find(channel);
    if (it == held.end()) return false;
    value = it->second;
    return true;
  }
  std::map<int, Color> held;
};

}  // namespace

TEST(WhiteBRDF, EvalWeighsTheCosineAndBlackensTheColoursItIsGiven) {
  struct Case {
    const char* label;
    int mis;
    Vector direction;
    float p;
    int flags;
    float expected;  // times the light colour
  } cases[] = {
      {"diffuse, straight above, no MIS", 0, Vector(0, 0, 1), 0.5f, evalFlagDiffuse, 1},
      {"diffuse at 60 degrees, no MIS", 0, Vector(0.8660254f, 0, 0.5f), 0.5f, evalFlagDiffuse, 0.5f},
      {"below the surface gives nothing", 0, Vector(0, 0, -1), 0.5f, evalFlagDiffuse, 0},
      {"MIS: w p^2 / ((2w)^2 + p^2)", 1, Vector(0.8660254f, 0, 0.5f), 0.5f, evalFlagDiffuse,
       0.5f * 0.25f / (1.0f + 0.25f)},
      {"MIS of a delta light's huge p: the cosine", 1, Vector(0, 0, 1), 1e9f, evalFlagDiffuse, 1},
      {"MIS at a grazing sample of no density: nothing, not 0/0", 1, Vector(1, 0, 0), 0, evalFlagDiffuse, 0},
      {"no diffuse flag: black", 0, Vector(0, 0, 1), 0.5f, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Lit rc(c.mis);
    WhiteBRDF white;
    // eval takes both colours by reference and blackens them. They are made inside the loop
    // because each case after the first would otherwise start from a black light.
    Color light(2, 4, 6), unshadowed(1, 1, 1);
    const Color r = white.eval(rc, c.direction, light, unshadowed, c.p, c.flags);
    // In the MIS case at 60 degrees w is 0.5 and p is 0.5, so the factor is 0.5 * 0.25 / (1 +
    // 0.25) = 0.1, and the light (2, 4, 6) must give (0.2, 0.4, 0.6).
    EXPECT_NEAR(r.r, 2 * c.expected, 1e-6f);
    EXPECT_NEAR(r.g, 4 * c.expected, 1e-6f);
    EXPECT_NEAR(r.b, 6 * c.expected, 1e-6f);
    EXPECT_EQ(light, Color(0.0f));
    EXPECT_EQ(unshadowed, Color(0.0f));
  }
}

TEST(WhiteBRDF, OtherOperations) {
  WhiteBRDF white;
  Color c(1, 2, 3);
  EXPECT_EQ(white.getDiffuseColor(c), Color(1, 2, 3));
  EXPECT_EQ(c, Color(0.0f));
  // The call before left c black, so it needs a fresh value to show what getLightMult returns.
  c = Color(4, 5, 6);
  EXPECT_EQ(white.getLightMult(c), Color(4, 5, 6));
  EXPECT_EQ(c, Color(0.0f));
  EXPECT_EQ(white.getBRDF(bsdfSideFront), static_cast<BRDFSampler*>(&white));
  EXPECT_EQ(white.getBRDF(bsdfSideBack), nullptr);
  Lit rc(0);
  // Starts white so that the black expected below can only come from traceForward writing it.
  rc.mtlresult.transparency = Color(1.0f);
  white.traceForward(rc, 0);
  EXPECT_EQ(rc.mtlresult.color, Color(0.0f));
  EXPECT_EQ(rc.mtlresult.transparency, Color(0.0f));
  EXPECT_EQ(rc.mtlresult.alpha, Color(1.0f));
}

TEST(TRenderLightWithChannels, TheTableGrowsByStepsWritesEachChannelAndFrees) {
  TRenderLightWithChannels light;
  EXPECT_EQ(light.getRenderChannelsCount(), 0);
  EXPECT_EQ(light.getRenderChannel(0), -1);
  EXPECT_EQ(light.channelTable().getStep(), 100);
  // It grows as the framework's table of step 100 grows, entry for entry.
  Table<int> reference(100);
  // 150 entries go past the step of 100, so the table has to grow while it already holds entries.
  // The capacity is compared after each append, which pins the moment of growth and not just the
  // final size.
  for (int i = 0; i < 150; i++) {
    light.addRenderChannel(1000 + i);
    reference.append(1000 + i);
    EXPECT_EQ(light.channelTable().getCapacity(), reference.getCapacity()) << i;
  }
  EXPECT_EQ(light.getRenderChannelsCount(), 150);
  // Reading all entries back shows that those added before a growth survived it.
  for (int i = 0; i < 150; i++) EXPECT_EQ(light.getRenderChannel(i), 1000 + i);
  EXPECT_EQ(light.getRenderChannel(150), -1);
  EXPECT_EQ(light.getRenderChannel(-1), -1);

  TRenderLightWithChannels two;
  two.addRenderChannel(7);
  two.addRenderChannel(9);
  Lit rc(0);
  two.writeRenderChannels(rc, Color(1, 1, 1));  // no channels collected: nothing
  Channels ch;
  rc.channels = &ch;
  two.writeRenderChannels(rc, Color(1, 2, 3));
  // The second write of the same colour must add to the first: 1 + 1, 2 + 2 and 3 + 3 give the (2,
  // 4, 6) expected in both channels.
  two.writeRenderChannels(rc, Color(1, 2, 3));
  EXPECT_EQ(ch.held[7], Color(2, 4, 6));
  EXPECT_EQ(ch.held[9], Color(2, 4, 6));
  EXPECT_EQ(ch.held.size(), 2u);
  // The interface the descriptor answers it for.
  EXPECT_EQ(two.GetID(), Interface_ID(0x0000FFFF, 0x12122005));
}

TEST(TRenderLightWithChannels, CopyTripleCopiesThreeWords) {
  // A negative value and a very large one would show any clamping to the range of a displayable
  // colour.
  const Color c(0.25f, -1, 3e8f);
  Vector v;
  copyTriple(v, c);
  EXPECT_EQ(v, Vector(0.25f, -1, 3e8f));
}

}  // namespace TUtils
