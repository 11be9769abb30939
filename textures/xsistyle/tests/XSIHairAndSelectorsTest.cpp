// The hair samplers, the billboard stand-in and the two material-ID
// selectors through the loaded library: paramdump's listings, and a case
// table each over shade data that answers as hair (strand index and
// position) or as a surface with a material ID.
#include "framework/HairInterfaces.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskVolume.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/ShadedObject.h"
#include "textures/standalone/tests/StandaloneRig.h"
#include "textures/xsistyle/tests/XSITestSupport.h"

#include <optional>

using namespace textest;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsihairselectors {

using Texture = TextureRig::Texture;

// Takes the vector by value and moves it on, so a call can pass a braced list directly. `list({})`
// gives a parameter that is set but holds no elements, which the selector tests keep apart from a
// parameter left out altogether.
TeskParamValue list(std::vector<TeskParamValue> items) { return TeskParamValue::ofList(std::move(items)); }
// Wraps each number with `I` because a list parameter is made of parameter values, not raw ints:
// `ids({5, 9})` becomes a list of two integer values in that order. The position matters, since
// the selectors pair the n-th ID with the n-th texture or volume.
TeskParamValue ids(std::initializer_list<int> v) {
  std::vector<TeskParamValue> items;
  for (int i : v) items.push_back(I(i));
  return list(items);
}

// `TexFloat`, the constant float input of the switch tests, is made from this library and not from
// the one under test.
LoadedLibrary& floatLibrary() { return standaloneLibrary("TexMulti"); }

// Shade data of a hit on hair: strand `strand`, `position` along it.
struct HairHit : TeskShadeData, TeskGenericHairSamplingInterface, TeskFurSamplingInterface {
  HairHit(int strand, float position) : strand(strand), position(position) {}
  // The object has several bases, so each cast picks the base that the ID stands for; the caller
  // casts the returned pointer straight to that interface. Other IDs go on to the plain shade
  // data.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TESK_GENERIC_HAIR_SAMPLING) return static_cast<TeskGenericHairSamplingInterface*>(this);
    if (id == EXT_TESK_FUR_SAMPLING) return static_cast<TeskFurSamplingInterface*>(this);
    return TeskShadeData::getInterface(id);
  }
  // The hit is a local object of the test with no plugin behind it.
  PluginBase* getPlugin() override { return nullptr; }
  // The root samplers use this index to pick from `root_values`. It is passed on unchecked, so a
  // test can report -1 or an index past the end of the list.
  void getStrandIndex(const TeskContext&, int& s) override { s = strand; }
  void getVertexIndex(const TeskContext&, int& v) override { v = 0; }
  void getSampleLocation(const TeskContext&, int& v, float& t) override { v = 0, t = 0; }
  // The context is ignored: the position is the one given at construction, so a case fixes p
  // without any strand geometry.
  float getStrandPosition(const TeskContext&) override { return position; }
  int strand;
  float position;
};

// A hit primitive that only reports its type.
struct TypedPrimitive : GenericPrimitive {
  explicit TypedPrimitive(int type) : type(type) {}
  int getRecordSize() const override { return int(sizeof(*this)); }
  Vector getGNormal(const RayRecord&) const override { return Vector(0, 0, 1); }
  // Reports no intersection. The tests put the primitive into the ray result by hand, so no ray
  // has to find it.
  int intersect(RayRecord&) override { return 0; }
  // The type decides whether texRenderHair takes the strand position from the shade data: the
  // triangle cases carry a position of 0.7 and still expect p = 0.
  int getType() const override { return type; }
  int type;
};

// The cases below expect the first two types to use the reported strand position and the third to
// give p = 0, although all of them come with the same kind of hair shade data.
constexpr int staticSegment = 2336, movingSegment = 4128, triangle = 256;

// ---- listings ----

// A list's default element is not printed (paramdump's rule for lists).
TEST(XSIHairAndSelectors, ParamdumpListsTheSix) {
  // The hair texture lists `use_3d_mapping` between the common and the mapping lines, so its
  // expected listing is put together here and its four own parameters are added at the end.
  std::vector<std::string> with3d = commonLines;
  with3d.push_back("use_3d_mapping: bool = true");
  with3d.insert(with3d.end(), mappedLines.begin(), mappedLines.end());
  std::vector<std::string> hair = with3d;
  for (const char* line :
       {"a_color_tex: acolor texture, Defines the main diffuse color of the hair strand\\x92s tips.",
        "b_color_tex: acolor texture, Defines a secondary diffuse color for the hair strand\\x92s tips. This provides "
        "an alternate color that gets added to random hair strands. ",
        "root_color_tex: acolor texture, Defines the diffuse color of the hair roots",
        "root_crossover_tex: float texture, A value of 0 is mostly Tip and 1 is mostly Root"})
    hair.push_back(line);
  // These strings are expected output, so their spelling and punctuation are part of the test. The
  // doubled backslash stands for a printed backslash followed by x92, not for a single byte of
  // that value.
  const std::vector<std::string> billboard = mapped({
      "clr_txt: acolor texture, Color texture, the particles'color",
      "NormalType: integer = 0, Surface Normal Type: Billboard or Spherical",
      "Direction: integer = 0, Face Direction: Camera, Incoming ray, Camera and Lights, Use Rotation",
      "TextureSpace: integer = 0, Planar, Particle\\x92s Local Space, Cloud\\x92s Local Space, World Space",
      "Shape: integer = 0, Shape: Square, Rectangular or Circular",
      "FollowVelocity: integer = 0, Particle billboard rotates in the direction of the velocity. This is disabled if "
      "the billboard Face Direction is set to Use Rotation",
      "SelfShadow: float = 1, Shadows cast by the particles onto themselves are attenuated by this factor",
      "UseShading: integer = 0, Applies a simple shading model to the particles. If not selected, only shadows are "
      "calculated, and the particles are still visible even if no lights are applied to the cloud.",
      "AmbientType: integer = 0, % of Base Color (particle type color), Use Ambient Color (the values of the Color "
      "sliders below), or None.",
      "AmbienceClr: acolor texture, Ambience colour",
      "AmbientClr: acolor texture, Ambient colour",
      "AmbientPart: float = 1, Ambient % of base",
      "SpecularType: integer = 0, Specular type (0 = none, 1 = colour, 2 = % of base ",
      "SpecularClr: acolor texture, Specular colour",
      "SpecularPart: float = 1, Specular % of base",
      "SpecularCoeff: float = 1, Specular coeff",
      "IrradianceType: integer = 0, Irradiance type (0 = none, 1 = colour, 2 = % of base ",
      "IrradianceClr: acolor texture, Irradiance colour",
      "IrradiancePart: float = 1, Irradiance % of base",
      "RadianceType: integer = 0, Radiance type (0 = none, 1 = colour, 2 = % of base ",
      "RadianceClr: acolor texture, Radiance colour",
      "RadiancePart: float = 1, Radiance % of base",
      "ColourBurn: float = 0, Amount of colour burn to apply",
  });
  // Shared by both selectors, whose `ids_list` parameters must have the same description.
  const char* idsLine = "ids_list: integer, unlimited list, A list of material IDs";
  struct Case {
    const char* type;
    std::vector<std::string> lines;
  } cases[] = {
      {"TexHairRootSampler",
       {"root_values: color, unlimited list, The colors at the root of each hair strand."}},
      {"TexScalarHairRootSampler", {"root_values: float, unlimited list, The scalars at the root of each hair strand."}},
      {"volumeXSIMulti", {"volumes: plugin, unlimited list, A list of volume plugins", idsLine}},
      {"TexXSIMulti", {"textures: plugin, unlimited list, A list of float textures", idsLine}},
      {"TexBillboardParticle", billboard},
      {"texRenderHair", hair},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    expectParamdumpListing(c.type, c.lines, xsiPluginFolder());
  }
}

// ---- root samplers ----

// Three colours (or scalars) and a hit on strand 1 give the second; off
// hair, and for strands the list does not hold, opaque black and 0; the
// bounds stay fixed whatever the list holds.
TEST(XSIHairRootSamplers, EntryOfTheHitStrandElseTheNoHairAnswer) {
  // Both lists have three entries, so one strand index tests the colour and the scalar sampler
  // alike: strand 1 gives (0.4, 0.5, 0.6) from one and 0.5 from the other.
  const TeskParamValue colours = list({C(0.1f, 0.2f, 0.3f), C(0.4f, 0.5f, 0.6f), C(0.7f, 0.8f, 0.9f)});
  const TeskParamValue scalars = list({F(0.25), F(0.5), F(0.75)});
  // The cases below store pointers to these hits, so they are declared ahead of the table and
  // outlive the loop that uses it.
  HairHit strand0(0, 0), strand1(1, 0), strand2(2, 0), strand3(3, 0), strand5(5, 0), negative(-1, 0);
  // Has shade data but answers as a surface, which separates "no hair interface" from the case
  // with a null shade data pointer.
  ShadedObject mesh(1, 0, 3);
  struct Case {
    const char* label;
    bool empty;
    TeskShadeData* sd;
    AColor colour;
    float scalar;
  };
  // Alpha is 1 here, unlike the transparent black that texRenderHair gives when nothing is
  // connected.
  const AColor none(0, 0, 0, 1);
  const Case cases[] = {
      {"strand 1: the second entry, alpha 1", false, &strand1, AColor(0.4f, 0.5f, 0.6f, 1), 0.5f},
      {"strand 0: the first", false, &strand0, AColor(0.1f, 0.2f, 0.3f, 1), 0.25f},
      {"strand 2: the last", false, &strand2, AColor(0.7f, 0.8f, 0.9f, 1), 0.75f},
      {"strand 3 of three: past the end", false, &strand3, none, 0},
      {"strand 5 of three", false, &strand5, none, 0},
      {"strand -1", false, &negative, none, 0},
      {"an empty list", true, &strand1, none, 0},
      {"a mesh: no hair interface", false, &mesh, none, 0},
      {"no shade data", false, nullptr, none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    Texture& colour = rig.make(xsiLibrary(), "TexHairRootSampler",
                               {{"root_values", c.empty ? list({}) : colours}});
    Texture& scalar = rig.make(xsiLibrary(), "TexScalarHairRootSampler",
                               {{"root_values", c.empty ? list({}) : scalars}});
    ASSERT_NE(colour.plugin, nullptr);
    ASSERT_NE(scalar.plugin, nullptr);
    rig.begin();
    TeskContext& p = rig.at(0.5f, 0.5f);
    // The shade data has to be in the context before either sampler is evaluated; both read the
    // same hit, and for the last case the pointer is null.
    p.rayresult.shadeData = c.sd;
    expectColor(colour.color()->getTexColor(p), c.colour);
    auto* f = static_cast<TextureFloatInterface*>(scalar.plugin->getInterface(EXT_TEXTURE_FLOAT));
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->getTexFloat(p), c.scalar);
    // Both start at 9, a value neither result may have, so a bounds call that left its arguments
    // untouched would fail the checks.
    AColor lo(9, 9, 9, 9), hi(9, 9, 9, 9);
    colour.color()->getTexColorBounds(lo, hi);
    expectColor(lo, none);
    expectColor(hi, none);
    float l = 9, h = 9;
    f->getTexFloatBounds(l, h);
    // The scalar range is 0 to 1, while the colour sampler collapses both of its bounds to opaque
    // black, even for the list whose entries reach 0.9.
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(h, 1.0f);
    // Each sampler offers one kind of value: the colour one has no float interface and the scalar
    // one no colour interface.
    EXPECT_EQ(colour.plugin->getInterface(EXT_TEXTURE_FLOAT), nullptr);
    EXPECT_EQ(scalar.plugin->getInterface(EXT_TEXTURE), nullptr);
  }
}

// ---- strand colour ----

// texRenderHair over the world generator (w is the point's z): the blend
// R (1 - p) c + P p (1 - c) with p from the hair, 0 off hair.
TEST(texRenderHair, RootToTipBlend) {
  // B has alpha 0.5 where A and R have 1, so a wrong choice between the two tip colours shows in
  // alpha as well as in the colour channels.
  const AColor R(0.2f, 0.1f, 0.05f, 1), A(1, 0.5f, 0, 1), B(0, 0.4f, 1, 0.5f);
  struct Case {
    const char* label;
    int type;
    float position;  // along the strand, as the shade data reports it
    // The sign picks the tip colour: below 0 takes `a_color_tex`, while 0 and above take
    // `b_color_tex`.
    float w;
    bool connected;
    // Left empty, the parameter is not set at all and the plugin's default applies, for which the
    // expected colours use 0.5.
    std::optional<float> crossover;
    AColor expected;
  };
  // The weights do not add up to 1. With p = 0.25 and c = 0.3 the root gets 0.75 * 0.3 = 0.225 and
  // the tip 0.25 * 0.7 = 0.175, so red from R and A is 0.2 * 0.225 + 1 * 0.175 = 0.22, and alpha
  // is 0.4. Alpha is weighted like the colours.
  auto blend = [](const AColor& r, const AColor& t, float p, float c) {
    const float a = (1 - p) * c, b = p * (1 - c);
    return AColor(r.color.r * a + t.color.r * b, r.color.g * a + t.color.g * b, r.color.b * a + t.color.b * b,
                  r.alpha * a + t.alpha * b);
  };
  const Case cases[] = {
      {"a triangle: p 0, R c", triangle, 0.7f, -1, true, 0.3f, blend(R, A, 0, 0.3f)},
      {"a triangle, default crossover: R / 2", triangle, 0.7f, 1, true, std::nullopt, blend(R, B, 0, 0.5f)},
      {"static segment, p 0.25, w < 0: the a colour", staticSegment, 0.25f, -0.5f, true, 0.3f, blend(R, A, 0.25f, 0.3f)},
      {"moving segment, p 0.6, w > 0: the b colour", movingSegment, 0.6f, 0.5f, true, 0.3f, blend(R, B, 0.6f, 0.3f)},
      {"w exactly 0: the b colour", staticSegment, 0.6f, 0, true, 0.3f, blend(R, B, 0.6f, 0.3f)},
      {"the tip, default crossover: P / 2", staticSegment, 1, -1, true, std::nullopt, blend(R, A, 1, 0.5f)},
      {"nothing connected: transparent black", staticSegment, 0.5f, -1, false, std::nullopt, AColor(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    Params params;
    // Otherwise the parameters stay empty, which is how the last case gets a texture with neither
    // root nor tip colours.
    if (c.connected)
      params = {{"root_color_tex", AC(R.color.r, R.color.g, R.color.b, R.alpha)},
                {"a_color_tex", AC(A.color.r, A.color.g, A.color.b, A.alpha)},
                {"b_color_tex", AC(B.color.r, B.color.g, B.color.b, B.alpha)}};
    if (c.crossover) params.push_back({"root_crossover_tex", F(*c.crossover)});
    Texture& t = rig.texture(xsiLibrary(), "texRenderHair", params);
    rig.begin();
    HairHit hit(0, c.position);
    TypedPrimitive primitive(c.type);
    TeskContext& p = rig.at(0.5f, 0.5f);
    // All three points get the same place, so the w seen by the texture is the case's whichever of
    // them the generator reads.
    p.currentPoint = p.referencePoint = p.rayresult.hitPoint = TracePoint(0.5, 0.5, c.w);
    p.rayresult.shadeData = &hit;
    p.rayresult.hitPrimitive = &primitive;
    const AColor got = t.color()->getTexColor(p);
    // Compared with a tolerance because the expected colour comes from this test's own float
    // arithmetic, which may round differently from the plugin's.
    EXPECT_NEAR(got.color.r, c.expected.color.r, 1e-6f);
    EXPECT_NEAR(got.color.g, c.expected.color.g, 1e-6f);
    EXPECT_NEAR(got.color.b, c.expected.color.b, 1e-6f);
    EXPECT_NEAR(got.alpha, c.expected.alpha, 1e-6f);
  }
}

// Bounds start from (0, 0, 0, 1) and (1, 1, 1, 1) and take in each
// connected colour's.
TEST(texRenderHair, BoundsFromTheUnitBoxAndTheColours) {
  StandaloneRig rig;
  Texture& bare = rig.texture(xsiLibrary(), "texRenderHair", {});
  // Each colour has components outside the starting box: red 2 raises the upper bound, green -1
  // and alpha 0.25 lower the lower one. The components of 0.5 lie inside and must leave the box as
  // it is.
  Texture& wide = rig.texture(xsiLibrary(), "texRenderHair",
                              {{"a_color_tex", AC(2, 0.5f, 0.5f, 1)}, {"root_color_tex", AC(0.5f, -1, 0.5f, 0.25f)}});
  rig.begin();
  AColor lo, hi;
  bare.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 1));
  expectColor(hi, AColor(1, 1, 1, 1));
  wide.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, -1, 0, 0.25f));
  expectColor(hi, AColor(2, 1, 1, 1));
}

// ---- billboard ----

// (0.5, 0, 0, 1) whatever the parameters; no connected input is looked up
// (each counts its evaluations); the bounds hold that colour.
TEST(TexBillboardParticle, ConstantDarkRedAndNoInputEvaluated) {
  StandaloneRig rig;
  std::vector<Texture*> inputs;
  // One input for each of the six colour parameters. They are green, so any that leaked into the
  // result would show against the dark red.
  for (int i = 0; i < 6; i++) inputs.push_back(&rig.make("TestCommonTexture", {{"raw_color", C(0, 1, 0)}}));
  Texture& plain = rig.texture(xsiLibrary(), "TexBillboardParticle", {});
  // Every parameter is set, and each number differs from the default in the listing above, so a
  // parameter that had an effect would set this texture apart from `plain`.
  Params all = {{"clr_txt", P(inputs[0]->plugin)},       {"AmbienceClr", P(inputs[1]->plugin)},
                {"AmbientClr", P(inputs[2]->plugin)},    {"SpecularClr", P(inputs[3]->plugin)},
                {"IrradianceClr", P(inputs[4]->plugin)}, {"RadianceClr", P(inputs[5]->plugin)},
                {"NormalType", I(1)},                    {"Direction", I(3)},
                {"TextureSpace", I(2)},                  {"Shape", I(2)},
                {"FollowVelocity", I(1)},                {"SelfShadow", F(0.2)},
                {"UseShading", I(1)},                    {"AmbientType", I(1)},
                {"AmbientPart", F(0.3)},                 {"SpecularType", I(2)},
                {"SpecularPart", F(0.4)},                {"SpecularCoeff", F(9)},
                {"IrradianceType", I(1)},                {"IrradiancePart", F(0.5)},
                {"RadianceType", I(2)},                  {"RadiancePart", F(0.6)},
                {"ColourBurn", F(1)}};
  Texture& set = rig.texture(xsiLibrary(), "TexBillboardParticle", all);
  rig.begin();
  for (Texture* t : {&plain, &set}) {
    for (float u : {0.1f, 0.5f, 0.9f}) expectColor(t->color()->getTexColor(rig.at(u, 1 - u)), AColor(0.5f, 0, 0, 1));
    AColor lo, hi;
    t->color()->getTexColorBounds(lo, hi);
    expectColor(lo, AColor(0.5f, 0, 0, 1));
    expectColor(hi, AColor(0.5f, 0, 0, 1));
  }
  // The counters are read last, after both textures have been evaluated and asked for their
  // bounds, so they cover everything the test did.
  for (Texture* in : inputs)
    EXPECT_EQ(in->output<TextureFloatInterface>("evaluations")->getTexFloat(rig.next()), 0.0f);
}

// ---- ID switch ----

struct SwitchRig : StandaloneRig {
  // TexFloat objects of the values.
  std::vector<PluginBase*> floats(std::initializer_list<float> values) {
    std::vector<PluginBase*> out;
    for (float v : values) out.push_back(make(floatLibrary(), "TexFloat", {{"input", F(v)}}).plugin);
    return out;
  }
  // Stores just the pointer, so the shade data must live until the evaluation is done. Null is a
  // valid argument and stands for a hit without shade data.
  TeskContext& on(TeskShadeData* sd) {
    TeskContext& c = next();
    c.rayresult.shadeData = sd;
    return c;
  }
};

// All switches are made before the one `rig.begin()`, because a switch sets up its ID table when
// the frame begins; after that the cases only vary the hit.
TEST(TexXSIMulti, SelectsTheTextureOfTheHitsMaterialID) {
  SwitchRig rig;
  const std::vector<PluginBase*> f = rig.floats({0.2f, 0.4f, 0.6f});
  // A plugin in the list that is not a float texture. Its place still uses up an ID, so in the
  // case with the null entry the third ID goes on matching the third texture.
  Texture& colour = rig.make("TestCommonTexture");
  const TeskParamValue three = list({P(f[0]), P(f[1]), P(f[2])});
  struct Case {
    const char* label;
    TeskParamValue textures;
    std::optional<TeskParamValue> idsList;
    std::vector<std::pair<int, float>> hits;  // material ID, value
    float noId;  // the value without surface info or shade data
  };
  // In the first case the third texture has no ID of its own and counts as -1. A hit with ID -1
  // finds it and gives 0.6, and so does a hit without surface info; ID 7 matches nothing and gives
  // 0. When the list is missing or holds nothing but -1, the switch counts as unassigned and even
  // ID -1 gives 0.
  const Case cases[] = {
      {"ids (5, 9) over three", three, ids({5, 9}), {{9, 0.4f}, {5, 0.2f}, {7, 0}, {-1, 0.6f}}, 0.6f},
      {"ids (-1, -1): unassigned", three, ids({-1, -1}), {{-1, 0}, {5, 0}}, 0},
      {"no ids_list: unassigned", three, std::nullopt, {{1, 0}, {-1, 0}}, 0},
      {"equal ids: the first wins", three, ids({4, 4, 4}), {{4, 0.2f}}, 0},
      {"more ids than textures: the extra ignored", list({P(f[0])}), ids({3, 8}), {{3, 0.2f}, {8, 0}}, 0},
      {"a colour texture and a null entry give 0", list({P(colour.plugin), P(nullptr), P(f[2])}), ids({1, 2, 3}),
       {{1, 0}, {2, 0}, {3, 0.6f}}, 0},
      {"no textures", list({}), ids({1}), {{1, 0}}, 0},
  };
  std::vector<Texture*> made;
  for (const Case& c : cases) {
    Params params = {{"textures", c.textures}};
    if (c.idsList) params.push_back({"ids_list", *c.idsList});
    // Kept in the order of `cases`, since the loop below reads both by the same index.
    made.push_back(&rig.make(xsiLibrary(), "TexXSIMulti", params));
  }
  rig.begin();
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].label);
    auto* t = static_cast<TextureFloatInterface*>(made[i]->plugin->getInterface(EXT_TEXTURE_FLOAT));
    ASSERT_NE(t, nullptr);
    for (const auto& [id, value] : cases[i].hits) {
      SCOPED_TRACE(id);
      ShadedObject o(1, 0, id);
      EXPECT_FLOAT_EQ(t->getTexFloat(rig.on(&o)), value);
      // A float switch adds no bump, whichever texture the ID selects.
      EXPECT_EQ(t->getTexBump(rig.on(&o)).x, 0.0f);
    }
    ShadedObject noInfo(1, 0, 5);
    // The object keeps its ID 5, which the first case maps to 0.2. The expected 0.6 there shows
    // that the ID is ignored and the hit is treated as -1.
    noInfo.hasInfo = false;
    EXPECT_FLOAT_EQ(t->getTexFloat(rig.on(&noInfo)), cases[i].noId) << "no surface info";
    EXPECT_FLOAT_EQ(t->getTexFloat(rig.on(nullptr)), cases[i].noId) << "no shade data";
  }
  // Bounds: the float entries' together; 0 and 0 without any.
  float lo = 9, hi = 9;
  // These checks depend on the table's order: the first case holds the textures 0.2, 0.4 and 0.6,
  // and the last has an empty texture list. A case added at either end would change what is
  // checked here.
  static_cast<TextureFloatInterface*>(made[0]->plugin->getInterface(EXT_TEXTURE_FLOAT))->getTexFloatBounds(lo, hi);
  EXPECT_FLOAT_EQ(lo, 0.2f);
  EXPECT_FLOAT_EQ(hi, 0.6f);
  static_cast<TextureFloatInterface*>(made.back()->plugin->getInterface(EXT_TEXTURE_FLOAT))->getTexFloatBounds(lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
}

// A frame begun twice without its end, then ended: the second table
// replaces the first (LSan reports what a frame left behind), and after
// frameEnd the switch selects nothing.
TEST(TexXSIMulti, FrameBeganTwiceLeavesNothingAndEndedSelectsNothing) {
  SwitchRig rig;
  const std::vector<PluginBase*> f = rig.floats({0.2f});
  Texture& t = rig.make(xsiLibrary(), "TexXSIMulti", {{"textures", list({P(f[0])})}, {"ids_list", ids({3})}});
  rig.begin();
  rig.frame();
  ShadedObject o(1, 0, 3);
  // Fetched once and used on both sides of `frameEnd`: the object and its interface stay, and just
  // the selection is gone.
  auto* value = static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT));
  EXPECT_FLOAT_EQ(value->getTexFloat(rig.on(&o)), 0.2f);
  t.tesk()->frameEnd(&rig.renderer);
  EXPECT_EQ(value->getTexFloat(rig.on(&o)), 0.0f);
}

// ---- volume selector ----

// A volume that marks the segments it shades with its tag as colour.
struct TaggedVolume : PluginBase, VolumetricInterface {
  TaggedVolume(float tag, float ior, float maxFog) : tag(tag), ior(ior), maxFog(maxFog) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_VOLUMETRIC) return static_cast<VolumetricInterface*>(this);
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  // Returning 1 reports the segment as shaded; `segmentTag` relies on that to tell a volume's
  // result from the neutral one.
  int shadeVolume(TeskContext& c) override {
    c.volresult.color = Color(tag, 0, 0);
    c.volresult.transparency = Color(0.5f);
    return 1;
  }
  float getIOR(const TeskContext&) override { return ior; }
  float getMaxFogColor(const TeskContext&) override { return maxFog; }
  // The tests give each volume its own tag, index and fog maximum, so a result can be told apart
  // from that of another volume.
  float tag, ior, maxFog;
};

// What a segment got: the tag of the volume that shaded it, or -1 for the
// neutral segment (which answers 0).
float segmentTag(VolumetricInterface* v, TeskContext& c) {
  // Filled with values that the neutral segment must not have, so a selector that returned 0
  // without writing colour and transparency would fail the checks below.
  c.volresult.color = Color(7, 7, 7);
  c.volresult.transparency = Color(0.0f);
  if (v->shadeVolume(c)) return c.volresult.color.r;
  const ShadeResult& r = c.volresult;
  // The neutral segment adds nothing and lets everything through: colour and alpha 0, transparency
  // and alpha transparency 1, in every channel.
  for (const auto& [got, expected] : {std::pair{r.color, 0.0f}, {r.transparency, 1.0f}, {r.alpha, 0.0f},
                                      {r.alphaTransparency, 1.0f}}) {
    EXPECT_EQ(got.r, expected);
    EXPECT_EQ(got.g, expected);
    EXPECT_EQ(got.b, expected);
  }
  return -1;
}

TEST(volumeXSIMulti, SegmentsGoToTheVolumeOfTheHitsMaterialID) {
  // The parameters hold pointers to these volumes. Declared before the rig, they are destroyed
  // after it, so the selectors never outlive them.
  TaggedVolume a(1, 1.2f, 0.3f), b(2, 1.6f, 0.9f), c(3, 2.0f, 0.5f);
  const TeskParamValue three = list({P(&a), P(&b), P(&c)});
  struct Case {
    const char* label;
    TeskParamValue volumes, idsList;
    std::vector<std::pair<std::optional<int>, float>> hits;  // material ID (none: no surface info), tag
    // One value for the whole case, because index and fog maximum do not follow the ID: with an
    // empty `ids_list` they are still 1.6 and 0.9, though every segment there is neutral. The 0.9
    // is the largest of 0.3, 0.9 and 0.5.
    float ior, maxFog;
  };
  // With the short list (2), volume a takes ID 2 while b and c get -1. A hit without surface info
  // also looks for -1 and finds b first, hence tag 2, and ID 1 finds nothing. With a full list no
  // volume has -1, so such a hit is neutral; an empty list or one of only -1 matches nothing
  // either.
  const Case cases[] = {
      {"ids (1, 2, 3)", three, ids({1, 2, 3}), {{1, 1}, {2, 2}, {3, 3}, {4, -1}, {std::nullopt, -1}}, 1.6f, 0.9f},
      {"an empty ids_list: neutral", three, list({}), {{1, -1}, {-1, -1}, {std::nullopt, -1}}, 1.6f, 0.9f},
      {"only -1: neutral", three, ids({-1, -1}), {{-1, -1}, {std::nullopt, -1}}, 1.6f, 0.9f},
      {"a short list: the rest -1, matched by a hit without surface info", three, ids({2}),
       {{2, 1}, {std::nullopt, 2}, {-1, 2}, {1, -1}}, 1.6f, 0.9f},
      {"a long list: the extra ids ignored", list({P(&a)}), ids({5, 6, 7}), {{5, 1}, {6, -1}}, 1.2f, 0.3f},
      {"equal ids: the first wins", three, ids({8, 8, 8}), {{8, 1}}, 1.6f, 0.9f},
      {"a null entry: neutral", list({P(nullptr), P(&b)}), ids({1, 2}), {{1, -1}, {2, 2}},
       1.6f, 0.9f},
      {"no volumes: index 1, maximum 0", list({}), ids({1}), {{1, -1}}, 1, 0},
  };
  StandaloneRig rig;
  std::vector<Texture*> made;
  for (const Case& k : cases)
    made.push_back(&rig.make(xsiLibrary(), "volumeXSIMulti", {{"volumes", k.volumes}, {"ids_list", k.idsList}}));
  rig.begin();
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].label);
    ASSERT_NE(made[i]->plugin, nullptr);
    auto* v = static_cast<VolumetricInterface*>(made[i]->plugin->getInterface(EXT_VOLUMETRIC));
    ASSERT_NE(v, nullptr);
    for (const auto& [id, tag] : cases[i].hits) {
      SCOPED_TRACE(id ? std::to_string(*id) : std::string("no surface info"));
      ShadedObject o(1, 0, id.value_or(0));
      // With no ID in the case, the 0 passed above is a mere filler: the hit reports no surface
      // info, so the selector must not match on it.
      o.hasInfo = id.has_value();
      rig.rc.rayresult.shadeData = &o;
      EXPECT_EQ(segmentTag(v, rig.rc), tag);
    }
    EXPECT_FLOAT_EQ(v->getIOR(rig.rc), cases[i].ior);
    EXPECT_FLOAT_EQ(v->getMaxFogColor(rig.rc), cases[i].maxFog);
  }
}

// A frame begun twice without its end (LSan: nothing left behind); after
// frameEnd every segment is neutral and the queries see no volume.
TEST(volumeXSIMulti, FrameBeganTwiceThenEnded) {
  // Declared ahead of the rig for the same reason as above: the selector keeps a pointer to it.
  TaggedVolume a(1, 1.5f, 0.4f);
  StandaloneRig rig;
  Texture& t = rig.make(xsiLibrary(), "volumeXSIMulti", {{"volumes", list({P(&a)})}, {"ids_list", ids({4})}});
  rig.begin();
  rig.frame();
  auto* v = static_cast<VolumetricInterface*>(t.plugin->getInterface(EXT_VOLUMETRIC));
  ShadedObject o(1, 0, 4);
  rig.rc.rayresult.shadeData = &o;
  // The selector still works after the second begin: ID 4 leads to the one volume, whose tag is 1.
  EXPECT_EQ(segmentTag(v, rig.rc), 1);
  t.tesk()->frameEnd(&rig.renderer);
  EXPECT_EQ(segmentTag(v, rig.rc), -1);
  // The same answers as for an empty volume list, index 1 and fog maximum 0, and not the 1.5 and
  // 0.4 of the volume that is still set as a parameter.
  EXPECT_EQ(v->getIOR(rig.rc), 1.0f);
  EXPECT_EQ(v->getMaxFogColor(rig.rc), 0.0f);
  // The volumetric interface leads back to the plugin it came from, and the selector does not pass
  // for a colour texture.
  EXPECT_EQ(v->getPlugin(), static_cast<PluginBase*>(t.plugin));
  EXPECT_EQ(t.plugin->getInterface(EXT_TEXTURE), nullptr);
}

}  // namespace xsihairselectors
