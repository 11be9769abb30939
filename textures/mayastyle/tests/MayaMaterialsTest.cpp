// MayaMtlMatte and MtlStreakFade of the loaded library over a base
// material of the test's own (a set result; the flags it was shaded with),
// and MayaProjectionTex over the test's generator and sources: a table of
// cases each, worked from the nodes' rules; the warnings once a frame
// naming the instance; the BSDF calls forwarded to the base.
#include "framework/MappedSurface.h"
#include "framework/Shadeable.h"
#include "framework/TeskShadeData.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskShading.h"
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace textest;

namespace mayamaterialtests {

// Fed to the fade parameter to check the path where every ordered comparison is false.
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// A base material answering a result the test sets, recording the ray
// flags it was shaded under.
class BaseMtl : public PluginBase, public MaterialInterface, public BSDFInterface {
public:
  // Each interface is a separate base subobject, so the casts choose which one the caller
  // receives. A caller casts the result back to the interface it asked for, which works only if
  // the id and the subobject match.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
    if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  // The flags are taken at the moment of the call, so a flag that a wrapper sets just for its base
  // and restores afterwards still shows up here.
  void shade(TeskContext& rc, Shadeable&) override {
    flagsSeen = rc.rayFlags;
    rc.mtlresult = result;
  }
  // 7 is an arbitrary nonzero mark: seeing it in a wrapper's answer proves that the query reached
  // this object.
  int queryMaterial(TeskContext&, void*, void*) override { return 7; }
  // The address of lent serves as a token for a sampler. It is only compared, never dereferenced,
  // and deleteBSDF counts a return only if the very same pointer comes back.
  BSDFSampler* newBSDF(TeskContext&, int, void*) override { return reinterpret_cast<BSDFSampler*>(&lent); }
  void deleteBSDF(TeskContext&, BSDFSampler* b, void*) override { returned += b == reinterpret_cast<BSDFSampler*>(&lent); }
  ShadeResult result;
  unsigned flagsSeen = 0;
  int lent = 0, returned = 0;
};

class NoShade : public Shadeable {
public:
  void shade(TeskContext&) override {}
};

// Channels that record what the materials ask of them.
class Channels : public RenderChannelWriter {
public:
  // The optionals tell "never called" apart from a call with 0 or with black.
  int clear(int flag) override {
    cleared = flag;
    return 0;
  }
  void scaleColor(const Color& c) override { scaled = c; }
  std::optional<int> cleared;
  std::optional<Color> scaled;
};

ShadeResult result(const Color& c, const Color& t, const Color& a, const Color& at) {
  ShadeResult r;
  r.color = c, r.transparency = t, r.alpha = a, r.alphaTransparency = at;
  return r;
}

void expectResult(const ShadeResult& r, const ShadeResult& e) {
  const Color got[4] = {r.color, r.transparency, r.alpha, r.alphaTransparency};
  const Color want[4] = {e.color, e.transparency, e.alpha, e.alphaTransparency};
  const char* names[4] = {"colour", "transparency", "alpha", "alpha transparency"};
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE(names[k]);
    EXPECT_NEAR(got[k].r, want[k].r, 1e-6f);
    EXPECT_NEAR(got[k].g, want[k].g, 1e-6f);
    EXPECT_NEAR(got[k].b, want[k].b, 1e-6f);
  }
}

// Counts log lines, not occurrences: an entry must be a line, be of the warning kind and contain
// the text, and it adds one even if the text appears in it twice.
int warningsNaming(const RecordingProgress& log, const std::string& text) {
  int n = 0;
  for (const RecordingProgress::Entry& e : log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning &&
        e.text.find(text) != std::string::npos)
      n++;
  return n;
}

// Constants at namespace scope in one file are initialised in the order written, so grey has to
// stay above baseResult, which is built from it.
const Color grey(0.2f, 0.4f, 0.6f);
const ShadeResult baseResult = result(grey, Color(0.1f), Color(0.9f), Color(0.1f));
const ShadeResult opaqueWhite = result(Color(1.0f), Color(0.0f), Color(1.0f), Color(0.0f));
const ShadeResult opaqueBlack = result(Color(0.0f), Color(0.0f), Color(1.0f), Color(0.0f));

// The rows fill the fields by position, so a new field in the middle shifts every row;
// baseSeesShadow comes last so that most rows can leave it out.
struct MatteCase {
  const char* label;
  int mode;
  float opacity = -1, alphaTransparency = -1;  // -1: unconnected
  bool base = true;
  unsigned flags = rayFlagAllChannels;
  int depth = 0;
  ShadeResult expected;
  bool baseSeesShadow = false;
};

TEST(MayaMtlMatte, ModesTable) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  // Gain multiplies the base's alpha: 0.9 * 0.5 = 0.45, and the alpha transparency becomes 1 -
  // 0.45 = 0.55. Solid alpha takes the opacity as it is and turns the alpha transparency into 0 or
  // 1 around a threshold of 0.1; 0.1f is slightly more than the double 0.1, so it lands on 1, as
  // does an unconnected input.
  const MatteCase cases[] = {
      {"opacity gain, no opacity: the base unchanged", 2, -1, -1, true, rayFlagAllChannels, 0, baseResult},
      {"opacity gain 0: alpha 0, alpha transparency 1", 2, 0, -1, true, rayFlagAllChannels, 0,
       result(grey, Color(0.1f), Color(0.0f), Color(1.0f))},
      {"opacity gain 0.5", 2, 0.5f, -1, true, rayFlagAllChannels, 0,
       result(grey, Color(0.1f), Color(0.45f), Color(0.55f))},
      {"solid matte 0.25: alpha 0.25, alpha transparency 0", 1, 0.25f, -1, true, rayFlagAllChannels, 0,
       result(grey, Color(0.1f), Color(0.25f), Color(0.0f))},
      {"solid alpha, alpha_transparency 0.05: 0", 3, 0.5f, 0.05f, true, rayFlagAllChannels, 0,
       result(grey, Color(0.1f), Color(0.5f), Color(0.0f))},
      {"solid alpha, alpha_transparency 0.2: 1", 3, 0.5f, 0.2f, true, rayFlagAllChannels, 0,
       result(grey, Color(0.1f), Color(0.5f), Color(1.0f))},
      {"solid alpha, a 32-bit 0.1 is above 0.1", 3, 0.5f, 0.1f, true, rayFlagAllChannels, 0,
       result(grey, Color(0.1f), Color(0.5f), Color(1.0f))},
      {"an unknown mode is solid alpha", 9, 0.5f, -1, true, rayFlagAllChannels, 0,
       result(grey, Color(0.1f), Color(0.5f), Color(1.0f))},
      {"black hole: black, alpha 0, the base's transparency", 0, -1, -1, true, rayFlagAllChannels, 0,
       result(Color(0.0f), Color(0.1f), Color(0.0f), Color(0.0f)), true},
      {"black hole at depth 1: the base", 0, -1, -1, true, rayFlagAllChannels, 1, baseResult},
      {"solid matte on a ray without rayFlagAllChannels: the base", 1, 0.25f, -1, true, rayFlagGI, 0, baseResult},
      {"black hole without a base: all 0", 0, -1, -1, false, rayFlagAllChannels, 0,
       result(Color(0.0f), Color(0.0f), Color(0.0f), Color(0.0f))},
      {"opacity gain without a base: opaque black", 2, -1, -1, false, rayFlagAllChannels, 0, opaqueBlack},
      {"depth 1 without a base: opaque black", 1, -1, -1, false, rayFlagAllChannels, 1, opaqueBlack},
  };
  for (const MatteCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The base and the sources are declared before the rig, so they are destroyed after it and the
    // plugin's pointers to them stay valid for its whole life.
    BaseMtl base;
    base.result = baseResult;
    Source opacity, alphaT;
    opacity.set(c.opacity);
    alphaT.set(c.alphaTransparency);
    Params p = {{"mode", I(c.mode)}};
    if (c.base) p.push_back({"base_mtl", P(&base)});
    // A value of -1 never reaches the material: the source holds it but is not connected, which is
    // how the unconnected cases are made.
    if (c.opacity >= 0) p.push_back({"matte_opacity", P(&opacity)});
    if (c.alphaTransparency >= 0) p.push_back({"alpha_transparency", P(&alphaT)});
    TextureRig rig;
    TextureRig::Texture& m = rig.make(texMaya(), "MayaMtlMatte", p);
    ASSERT_NE(m.plugin, nullptr);
    rig.begin();
    Channels channels;
    TeskContext& rc = rig.next();
    // Set on the context that next() returned, after the call, so that these values are the ones
    // the shading sees.
    rc.rayFlags = c.flags;
    rc.rayDepth = c.depth;
    rc.channels = &channels;
    NoShade sd;
    static_cast<MaterialInterface*>(m.plugin->getInterface(EXT_MATERIAL))->shade(rc, sd);
    expectResult(rc.mtlresult, c.expected);
    // The black hole shades its base with the shadow flag added; the caller's flags must not keep
    // it once shade has returned.
    EXPECT_EQ(rc.rayFlags, c.flags) << "the flags as they were";
    if (c.base) EXPECT_EQ((base.flagsSeen & rayFlagShadow) != 0, c.baseSeesShadow);
    // The channels are cleared in one situation only: a black hole at depth 0 that has no base to
    // shade.
    EXPECT_EQ(channels.cleared.has_value(), !c.base && c.mode == 0 && c.depth == 0);
  }
}

struct FadeCase {
  const char* label;
  float fade;
  float s;  // the hit's streakPosition
  bool base = true;
  ShadeResult expected;
  float g = 1;  // the channels' scale (1: untouched)
};

TEST(MtlStreakFade, FadeTable) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  // The fade amount is k = (1 - fade) * s with fade held to 0 .. 1, so fade 0.5 and s 0.5 give
  // 0.25. Colour and alpha are scaled by 1 - k, and both transparencies move towards 1 by k: 0
  // becomes 0.25, while the 1 of the case without a base stays 1.
  const FadeCase cases[] = {
      {"fade 1.5 is 1: no fade", 1.5f, 0.25f, true, opaqueWhite},
      {"fade 0, s 0.25", 0, 0.25f, true, result(Color(0.75f), Color(0.25f), Color(0.75f), Color(0.25f)), 0.75f},
      {"fade 0, s 1: gone", 0, 1, true, result(Color(0.0f), Color(1.0f), Color(0.0f), Color(1.0f)), 0},
      {"fade 0.5, s 0.5: k 0.25", 0.5f, 0.5f, true,
       result(Color(0.75f), Color(0.25f), Color(0.75f), Color(0.25f)), 0.75f},
      {"a NaN fade is 0", notANumber, 0.25f, true, result(Color(0.75f), Color(0.25f), Color(0.75f), Color(0.25f)),
       0.75f},
      {"a negative fade is 0", -2, 0.25f, true, result(Color(0.75f), Color(0.25f), Color(0.75f), Color(0.25f)),
       0.75f},
      {"s 0 (no streak): unchanged", 0, 0, true, opaqueWhite, 1},
      {"without a base: the transparent result it writes, faded", 0, 0.25f, false,
       result(Color(0.0f), Color(1.0f), Color(0.0f), Color(1.0f)), 0.75f},
  };
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(c.label);
    BaseMtl base;
    base.result = opaqueWhite;
    Params p = {{"fade", F(c.fade)}};
    if (c.base) p.push_back({"base_mtl", P(&base)});
    TextureRig rig;
    TextureRig::Texture& m = rig.make(texMaya(), "MtlStreakFade", p);
    ASSERT_NE(m.plugin, nullptr);
    rig.begin();
    Channels channels;
    TeskContext& rc = rig.next();
    rc.rayresult.streakPosition = c.s;
    rc.channels = &channels;
    NoShade sd;
    static_cast<MaterialInterface*>(m.plugin->getInterface(EXT_MATERIAL))->shade(rc, sd);
    expectResult(rc.mtlresult, c.expected);
    // Written as a negation because a NaN fade has to count as fading; c.fade < 1 would be false
    // for it.
    const bool fades = !(c.fade >= 1);
    // The scale is also sent when s is 0, with the factor 1; only a fade of 1 or more leaves the
    // channels untouched.
    EXPECT_EQ(channels.scaled.has_value(), fades);
    if (channels.scaled) EXPECT_NEAR(channels.scaled->r, c.g, 1e-6f);
  }
}

// Both wrappers hand BSDFs to their base and back; the fade passes the
// material query on; the matte keeps the default answer.
TEST(MayaWrappers, ForwardToTheBase) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  for (const char* type : {"MayaMtlMatte", "MtlStreakFade"}) {
    SCOPED_TRACE(type);
    BaseMtl base;
    TextureRig rig;
    TextureRig::Texture& m = rig.make(texMaya(), type, {{"base_mtl", P(&base)}});
    // The second instance has no base: it must hand out no sampler, and must accept a null one in
    // deleteBSDF.
    TextureRig::Texture& bare = rig.make(texMaya(), type);
    rig.begin();
    auto* bsdf = static_cast<BSDFInterface*>(m.plugin->getInterface(EXT_BSDF));
    ASSERT_NE(bsdf, nullptr);
    BSDFSampler* b = bsdf->newBSDF(rig.next(), 0, nullptr);
    EXPECT_EQ(b, reinterpret_cast<BSDFSampler*>(&base.lent));
    bsdf->deleteBSDF(rig.rc, b, nullptr);
    EXPECT_EQ(base.returned, 1);
    auto* none = static_cast<BSDFInterface*>(bare.plugin->getInterface(EXT_BSDF));
    EXPECT_EQ(none->newBSDF(rig.rc, 0, nullptr), nullptr);
    none->deleteBSDF(rig.rc, nullptr, nullptr);
    auto* mtl = static_cast<MaterialInterface*>(m.plugin->getInterface(EXT_MATERIAL));
    // The fade returns the base's 7; the matte answers 0 although its base would have said 7.
    EXPECT_EQ(mtl->queryMaterial(rig.rc, nullptr, nullptr), std::string(type) == "MtlStreakFade" ? 7 : 0);
  }
}

// A base_mtl that is no material: opaque black, one warning a frame
// naming the wrapper; a wrapper that is its own base ends.
TEST(MayaWrappers, ABaseThatIsNoMaterial) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  for (const char* type : {"MayaMtlMatte", "MtlStreakFade"}) {
    SCOPED_TRACE(type);
    Source notAMaterial;
    TextureRig rig;
    RecordingProgress log;
    // The log is declared after the rig and so is destroyed first; the renderer's pointer to it is
    // therefore reset at the end of each pass.
    rig.renderer.getSequenceData().progress = &log;
    TextureRig::Texture& m = rig.make(texMaya(), type, {{"base_mtl", P(&notAMaterial)}});
    m.plugin->setPluginName("wrapper1");
    const bool matte = std::string(type) == "MayaMtlMatte";
    // The matte gets mode 1 because in black hole mode a missing base gives an all-zero result
    // instead of the opaque black expected here.
    TextureRig::Texture& self = rig.make(texMaya(), type, matte ? Params{{"mode", I(1)}} : Params{});
    // Connected in a second step, since the plugin's own address exists only once it has been
    // made.
    self.set("base_mtl", P(self.plugin));
    // begin() opens the first frame and frame() a second one, which is why two warnings are
    // expected.
    rig.begin();
    rig.frame();
    EXPECT_EQ(warningsNaming(log, "\"wrapper1\""), 2) << "once in each of two frames";
    NoShade sd;
    TeskContext& rc = rig.next();
    // On such a ray the matte passes its base's result through whatever its mode, so both types
    // can share one expected value.
    rc.rayFlags = rayFlagGI;
    static_cast<MaterialInterface*>(m.plugin->getInterface(EXT_MATERIAL))->shade(rc, sd);
    expectResult(rc.mtlresult, opaqueBlack);
    static_cast<MaterialInterface*>(self.plugin->getInterface(EXT_MATERIAL))->shade(rig.next(), sd);
    expectResult(rig.rc.mtlresult, opaqueBlack);
    // The self-reference has to end for BSDFs as well: null comes back instead of a call that goes
    // round without end.
    EXPECT_EQ(static_cast<BSDFInterface*>(self.plugin->getInterface(EXT_BSDF))->newBSDF(rig.rc, 0, nullptr), nullptr);
    rig.end();
    rig.renderer.getSequenceData().progress = nullptr;
  }
}

// --- MayaProjectionTex ---

struct ProjectionCase {
  const char* label;
  Vector uvw;
  bool wrap = true, base = true, nouvw = true, generator = true, generatorValid = true;
  // Besides adding parameters, a non-empty list makes the test use a white base texture.
  Params extra;
  AColor expected;
};

TEST(MayaProjectionTex, CoverageTable) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  const AColor baseColor(0.2f, 0.5f, 0.8f, 1), nouvwColor(0.9f, 0.1f, 0.3f, 1);
  // Without wrap, u = 3 lies outside while (1, -1) is still covered, so the limits -1 and 1
  // themselves count as inside. Inverting the white base takes alpha along, 1 - 1 = 0, hence the
  // expected (0, 0, 0, 0).
  const std::vector<ProjectionCase> cases = {
      {"wrap on at (3, 0.5, 0): the base", Vector(3, 0.5f, 0), true, true, true, true, true, {}, baseColor},
      {"wrap off at (3, 0.5, 0): nouvw_color", Vector(3, 0.5f, 0), false, true, true, true, true, {}, nouvwColor},
      {"wrap off at (1, -1, 0): the base", Vector(1, -1, 0), false, true, true, true, true, {}, baseColor},
      {"a generator without coordinates: nouvw_color", Vector(0.5f, 0.5f, 0), true, true, true, true, false, {},
       nouvwColor},
      {"no generator: nouvw_color", Vector(0.5f, 0.5f, 0), true, true, true, false, true, {}, nouvwColor},
      {"no base: a covered point shows nouvw_color", Vector(0.5f, 0.5f, 0), true, false, true, true, true, {},
       nouvwColor},
      {"no base, no nouvw_color: mid grey", Vector(0.5f, 0.5f, 0), true, false, false, true, true, {},
       AColor(0.5f, 0.5f, 0.5f, 1)},
      {"invert in Maya's order over a white base: black", Vector(0.5f, 0.5f, 0), true, true, true, true, true,
       {{"invert", B(true)}, {"compatibility_with", I(1)}}, AColor(0, 0, 0, 0)},
  };
  for (const ProjectionCase& c : cases) {
    SCOPED_TRACE(c.label);
    Generator gen;
    gen.uvw = c.uvw;
    gen.valid = c.generatorValid;
    Source base, nouvw;
    base.set(c.extra.empty() ? baseColor : AColor(1, 1, 1, 1));
    nouvw.set(nouvwColor);
    Params p = c.extra;
    p.push_back({"wrap", B(c.wrap)});
    if (c.base) p.push_back({"base_texture", P(&base)});
    if (c.nouvw) p.push_back({"nouvw_color", P(&nouvw)});
    if (c.generator) p.push_back({"uvwgen", P(&gen)});
    NodeRig rig;
    TextureRig::Texture& t = rig.node("MayaProjectionTex", p);
    rig.begin();
    const AColor got = t.color()->getTexColor(rig.next());
    expectColor(got, c.expected);
    // The bump is zero in every case, covered or not.
    EXPECT_EQ(t.color()->getTexBump(rig.next()), Vector(0, 0, 0));
  }
}

// Without a base texture, one warning a frame naming the instance; the
// bounds are the base's, else nouvw_color's, else mid grey.
TEST(MayaProjectionTex, MissingBaseAndBounds) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  Generator gen;
  Source base;
  // Bounds that differ from each other and from mid grey, so the checks at the end can tell that
  // they came from this source.
  base.lo = AColor(0.1f, 0.2f, 0.3f, 1);
  base.hi = AColor(0.4f, 0.5f, 0.6f, 1);
  NodeRig rig;
  RecordingProgress log;
  rig.renderer.getSequenceData().progress = &log;
  TextureRig::Texture& bare = rig.node("MayaProjectionTex", {{"uvwgen", P(&gen)}});
  bare.plugin->setPluginName("proj1");
  TextureRig::Texture& withBase = rig.node("MayaProjectionTex", {{"uvwgen", P(&gen)}, {"base_texture", P(&base)}});
  rig.begin();
  rig.frame();
  // The whole message is matched with the instance's name in it, so a warning about the other node
  // would not be counted.
  EXPECT_EQ(warningsNaming(log, "MayaProjectionTex proj1 is missing its base texture parameter !"), 2);
  AColor lo, hi;
  bare.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0.5f, 0.5f, 0.5f, 1));
  expectColor(hi, AColor(0.5f, 0.5f, 0.5f, 1));
  withBase.color()->getTexColorBounds(lo, hi);
  expectColor(lo, base.lo);
  expectColor(hi, base.hi);
  rig.end();
  rig.renderer.getSequenceData().progress = nullptr;
}

// The projection through the placement: outside the placement's coverage
// (wrap off) the projection shows nouvw_color.
TEST(MayaProjectionTex, ThroughThePlacement) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  struct Surface : TeskShadeData, MappedSurface {
    PluginInterface* getInterface(PluginInterfaceId id) override {
      return id == EXT_MAPPED_SURFACE ? static_cast<MappedSurface*>(this) : nullptr;
    }
    PluginBase* getPlugin() override { return this; }
    // The offset is read at each call, so changing uvw between two lookups moves the hit without
    // rebuilding or restarting anything.
    Transform getLocalUVWTransform(const TeskContext&, int) override { return Transform(Matrix::identity(), uvw); }
    Vector uvw;
  } surface;
  Source base, nouvw;
  base.set(AColor(0, 1, 0, 1));
  nouvw.set(AColor(1, 0, 0, 1));
  NodeRig rig;
  // Set once for both lookups, which rely on next() leaving the shade data in place.
  rig.rc.rayresult.shadeData = &surface;
  // A coverage of 0.5 divides u by 0.5: 0.3 becomes 0.6 and 0.7 becomes 1.4.
  TextureRig::Texture& place = rig.node("UVWGenMayaPlace2dTexture", {{"coverage_u", F(0.5)}});
  TextureRig::Texture& proj = rig.node("MayaProjectionTex", {{"uvwgen", P(place.plugin)}, {"base_texture", P(&base)},
                                                             {"nouvw_color", P(&nouvw)}});
  rig.begin();
  surface.uvw = Vector(0.3f, 0.5f, 0);  // 0.6 of the coverage: inside
  expectColor(proj.color()->getTexColor(rig.next()), AColor(0, 1, 0, 1));
  surface.uvw = Vector(0.7f, 0.5f, 0);  // 1.4: outside
  expectColor(proj.color()->getTexColor(rig.next()), AColor(1, 0, 0, 1));
}

}  // namespace mayamaterialtests
