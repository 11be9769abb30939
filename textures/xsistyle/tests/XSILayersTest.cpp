// The three compositing classes of tesk_TexXSI through the built library:
// paramdump's listings; case tables of TexColor8Mix, TexXSILayered and
// TexXSIGradient over the test's own constant inputs (Source); the
// layered texture's blend 0 against the Porter-Duff over operator on the
// operands premultiplied as the blend forms them; and each one's bounds
// holding a sweep of random input colours inside their inputs' bounds.
#include "textures/framework/tests/LayerStack.h"
#include "textures/standalone/tests/StandaloneRig.h"
#include "textures/xsistyle/tests/XSITestSupport.h"

#include <optional>
#include <string>
#include <vector>

using namespace textest;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsilayers {

// Builds nodes of three compositing textures over inputs owned by the test, then compares their
// colours with case tables or with the bounds they report. Inputs are handed to a node by address,
// so the rigs keep them in containers whose elements do not move, and a sweep can change them
// after the node has begun. The sweeps share one pattern: build and begin the node, give the
// inputs random bounds, read the node's bounds, then draw colours inside the input bounds and
// require each result to stay within. Seeds are fixed, so a failing trial number can be run again.
TeskParamValue list(std::vector<TeskParamValue> items) { return TeskParamValue::ofList(std::move(items)); }
// Turns a plain vector into a list parameter, with integer values for int and float values for
// other types. Both arms of the conditional are compiled for each T, which is why each one casts.
// An empty vector gives an empty list, not a missing parameter.
template <class T>
TeskParamValue listOf(const std::vector<T>& values) {
  std::vector<TeskParamValue> items;
  for (T v : values) items.push_back(std::is_same_v<T, int> ? I(int(v)) : F(double(v)));
  return list(items);
}

// Constant inputs the test owns, handed to one node of the library.
struct InputsRig : TextureRig {
  Source& input(const AColor& c) {
    Source& s = inputs.emplace_back();
    s.set(c);
    return s;
  }
  Source& scalar(float v) {
    Source& s = inputs.emplace_back();
    s.set(v);
    return s;
  }
  Texture& node(const char* type, const Params& params) {
    Texture& t = make(xsiLibrary(), type, params);
    // A missing plugin is reported here but does not stop the test, so the type name appears in
    // the output ahead of any later failure.
    EXPECT_NE(t.plugin, nullptr) << type;
    self = &t;
    return t;
  }
  AColor color() { return self->color()->getTexColor(next()); }
  void bounds(AColor& lo, AColor& hi) { self->color()->getTexColorBounds(lo, hi); }
  // A deque keeps the addresses of its elements when more are appended at the end. The parameters
  // hold pointers to these inputs, and a vector could move them while it grows.
  std::deque<Source> inputs;
  Texture* self = nullptr;
};

// Puts the shared lines in front of the class's own, so a listing is compared with the common
// parameters first.
std::vector<std::string> common(std::vector<std::string> own) {
  std::vector<std::string> all = commonLines;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

TEST(XSILayers, ParamdumpListsEachInItsOrder) {
  // Slot 1 carries descriptions, while slots 2 to 7 repeat the same five parameters without them,
  // so the loop below can generate their lines. The doubled backslash in a description stands for
  // a literal backslash followed by x92 in the listing, not for a single byte.
  std::vector<std::string> mix = {
      "base_color: acolor texture, Defines the base (ambient) color to use while mixing",
      "color1: acolor texture, Defines the compositing color. When using a texture, this parameter is used to define "
      "the image.",
      "mode1: integer = 0, Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), "
      "5(Add Bound), 6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue Offset), 12(Screen)",
      "weight1: acolor texture, Defines the mix layer\\x92s intensity in relation to the base color.",
      "alpha1: bool = false, Multiply weight by Alpha",
      "inuse1: bool = false, Computes this color, weight, and mixing mode."};
  for (int k = 2; k <= 7; k++) {
    const std::string d = std::to_string(k);
    for (const std::string& l : {"color" + d + ": acolor texture", "mode" + d + ": integer = 0",
                                 "weight" + d + ": acolor texture", "alpha" + d + ": bool = false",
                                 "inuse" + d + ": bool = false"})
      mix.push_back(l);
  }
  // The layered texture's descriptions contain this run of tabs and two spaces inside one line. It
  // is part of the expected text, so it must not be tidied.
  const std::string tabs = "\t\t\t\t\t\t\t\t\t\t  ";
  const std::vector<std::string> layered = {
      "textures: plugin, unlimited list",
      "mask_textures: plugin, unlimited list",
      "mask_modes: integer, unlimited list, Combination of following 0:NoMask, 1:InvertMask, 2:MaskConnectionPoint," +
          tabs + "4:InputAlphaMask, 8:IntensityMask, 16:ThresholdMask",
      "blend_modes: integer, unlimited list, 0:Over, 1:In, 2:Out, 3:Plus, 4:BoundedPlus, 5:Hide-Reveal(Multiply)," +
          tabs + "6:Hide-Reveal Bonded, 7:Difference, 8:Darken, 9:Lighten, 10:Hard Light," + tabs +
          "11:Soft Light, 12:Screen, 13:Overlay, 14:Blend",
      "alpha: float texture",
      "weights: float, unlimited list, Weight list",
      "maskthresholds: float, unlimited list, Layer threshold list"};
  std::vector<std::string> gradient;
  for (int k = 1; k <= 8; k++) gradient.push_back("color" + std::to_string(k) + ": acolor texture");
  // Only the first two positions default to usable keys, 0 and 1. The others default to -1, the
  // value that switches a key off in the gradient cases below, so an untouched gradient is a
  // two-colour ramp.
  for (int k = 1; k <= 8; k++)
    gradient.push_back("pos_color" + std::to_string(k) + ": float = " + (k == 1 ? "0" : k == 2 ? "1" : "-1"));
  for (const char* l :
       {"gradient_type: integer = 0, Gradient type: 0 (Vertical), 1(Horizontal), 2(Radial Wave), 3(RadialRainbow), "
        "4(DiagonalDown), 5(DiagonalUp)",
        "invert_direction: bool, list of 1 elements, Inverts gradient directions if true",
        "clip: bool = false, If true, the gradient ends at the edge of the outermost color. Otherwise the outermost "
        "color bleeds over the untextured portion of the object",
        "alpha_output: bool = false, If true, copies the gradient\\x92s alpha channel into the RGB channels, creating a "
        "grayscale image.",
        "alpha_factor: float texture, Determines the factor by which the Alpha is multiplied when it is copied into the "
        "RGB channels",
        "input: float = -1, Especially for XSI Gradient Mixer, when input type is scalar"})
    gradient.push_back(l);
  expectParamdumpListing("TexColor8Mix", common(mix), xsiPluginFolder());
  expectParamdumpListing("TexXSILayered", common(layered), xsiPluginFolder());
  expectParamdumpListing("TexXSIGradient", mapped(gradient), xsiPluginFolder());
}

// ---- TexColor8Mix ----

struct Slot {
  int k;  // 1 to 7
  AColor color;
  int mode;
  // Left empty, the weight is not connected and the slot works with the weight already in the
  // register, which an earlier slot may have set.
  std::optional<AColor> weight;
  bool alpha = false;
};

// Evaluates one mix and returns the colour by value, so the rig and its inputs can go away on
// return. An empty base leaves base_color unconnected. With allOff the slots are still fully
// described but have inuse false, which shows that the switch alone disables them.
AColor mixOf(std::optional<AColor> base, const std::vector<Slot>& slots, bool allOff = false) {
  InputsRig rig;
  Params params;
  if (base) params.push_back({"base_color", P(&rig.input(*base))});
  for (const Slot& s : slots) {
    const std::string d = std::to_string(s.k);
    static std::deque<std::string> names;  // the parameter names outlive the rig's use of them
    // The parameters take a bare character pointer, so the joined name needs storage that stays
    // put. Appending to a deque leaves the earlier strings where they are, so pointers already
    // handed out remain valid.
    auto name = [&](const char* what) { return names.emplace_back(what + d).c_str(); };
    params.push_back({name("color"), P(&rig.input(s.color))});
    params.push_back({name("mode"), I(s.mode)});
    if (s.weight) params.push_back({name("weight"), P(&rig.input(*s.weight))});
    params.push_back({name("alpha"), B(s.alpha)});
    params.push_back({name("inuse"), B(!allOff)});
  }
  rig.node("TexColor8Mix", params);
  rig.begin();
  return rig.color();
}

TEST(XSILayers, ColourMixCases) {
  const AColor grey(0.6f, 0.6f, 0.6f, 1), one(1, 1, 1, 1);
  // The mixes are evaluated while this table is being initialised, before the loop sets its trace
  // label. A failure inside mixOf therefore appears without the label of its case.
  struct Case {
    const char* label;
    AColor got, expected;
  } cases[] = {
      {"all slots off: the base", mixOf(grey, {{1, AColor(1, 0, 0, 1), 2, one}}, true), grey},
      {"no base: transparent black", mixOf({}, {{1, AColor(1, 0, 0, 1), 2, one}}), AColor(0, 0, 0, 0)},
      // A X then A + X: 0.6 0.5 + 0.2, not (0.6 + 0.2) 0.5; the register's zero alpha weight.
      {"slots 2 and 5, in that order",
       mixOf(grey, {{5, AColor(0.2f, 0.2f, 0.2f, 1), 2, {}}, {2, AColor(0.5f, 0.5f, 0.5f, 1), 4, {}}}),
       AColor(0.5f, 0.5f, 0.5f, 0)},
      {"mode 3 of 0.8 and 0.5: 1", mixOf(AColor(0.8f, 0.8f, 0.8f, 1), {{1, AColor(0.5f, 0.5f, 0.5f, 1), 3, one}}),
       AColor(1, 1, 1, 1)},
      {"mode 2 of 0.8 and 0.5: 1.3", mixOf(AColor(0.8f, 0.8f, 0.8f, 1), {{1, AColor(0.5f, 0.5f, 0.5f, 1), 2, one}}),
       AColor(1.3f, 1.3f, 1.3f, 2)},
      {"mode 13 at X = 0.5: the second branch",
       mixOf(AColor(0.5f, 0.5f, 0.5f, 0.5f), {{1, AColor(0.5f, 0.5f, 0.5f, 0.5f), 13, one}}),
       AColor(-0.5f, -0.5f, -0.5f, -0.5f)},
      {"mode 13 just below X = 0.5: almost 0.5",
       mixOf(AColor(0.5f, 0.5f, 0.5f, 0.5f), {{1, AColor(0.4999f, 0.4999f, 0.4999f, 0.4999f), 13, one}}),
       AColor(0.4999f, 0.4999f, 0.4999f, 0.4999f)},
      {"a weight on the first of two layers only: the second uses it",
       mixOf(AColor(0, 0, 0, 1), {{1, AColor(1, 0, 0, 1), 1, AColor(0.5f, 0.5f, 0.5f, 0.5f)},
                                  {2, AColor(0, 0, 1, 1), 1, {}}}),
       AColor(0.25f, 0, 0.5f, 1)},
      {"the alpha flag scales the register by the layer's alpha",
       mixOf(AColor(0, 0, 0, 1), {{1, AColor(1, 1, 1, 0.5f), 1, one, true}}), AColor(0.5f, 0.5f, 0.5f, 0.75f)},
      {"mode 17, outside the table: the slot is off", mixOf(grey, {{1, AColor(1, 0, 0, 1), 17, one}}), grey},
      {"mode 14 with a black transparent layer: A",
       mixOf(grey, {{1, AColor(0, 0, 0, 0), 14, AColor(0.5f, 0.5f, 0.5f, 0.5f)}}), grey},
  };
  // The register cases can be followed by hand. Red at weight 0.5 over black gives (0.5, 0, 0);
  // blue then reuses 0.5 and gives (0.25, 0, 0.5). With the alpha flag, a layer alpha of 0.5 turns
  // weight 1 into 0.5, so colour becomes 0.5 and alpha 1 * 0.5 + 0.5 * 0.5 = 0.75. Without any
  // weight so far, colour counts with 1 and alpha with 0, as the case of slots 2 and 5 shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(c.got, c.expected, 1e-5f);
  }
}

// 200 random mixes of up to seven slots, 50 colours each.
TEST(XSILayers, ColourMixBoundsHoldASweep) {
  LayerStack stack(105);
  for (int trial = 0; trial < 200; trial++) {
    SCOPED_TRACE(trial);
    InputsRig rig;
    Params params;
    static std::deque<std::string> names;
    std::vector<Source*> sources;
    // Connects an input and also records it, so that the loops below can vary exactly the inputs
    // this trial uses. The name is stored in the static deque for the same reason as in mixOf.
    auto add = [&](const std::string& name, Source& s) {
      params.push_back({names.emplace_back(name).c_str(), P(&s)});
      sources.push_back(&s);
    };
    add("base_color", rig.input(AColor(0, 0, 0, 0)));
    for (int k = 1; k <= 7; k++) {
      const std::string d = std::to_string(k);
      // About three slots in ten are left out entirely, so gaps between slots are covered. Half of
      // the remaining ones get no weight and depend on what earlier slots left in the register.
      if (stack.uniform(0, 1) < 0.3f) continue;
      add("color" + d, rig.input(AColor(0, 0, 0, 0)));
      if (stack.uniform(0, 1) < 0.5f) add("weight" + d, rig.input(AColor(0, 0, 0, 0)));
      // The range takes in 13, whose result jumps where the layer reaches 0.5, and ends at 16,
      // since 17 is already outside the table.
      params.push_back({names.emplace_back("mode" + d).c_str(), I(std::uniform_int_distribution<int>(0, 16)(stack.rng))});
      params.push_back({names.emplace_back("alpha" + d).c_str(), B(stack.uniform(0, 1) < 0.5f)});
      params.push_back({names.emplace_back("inuse" + d).c_str(), B(true)});
    }
    rig.node("TexColor8Mix", params);
    rig.begin();
    // The inputs were constant black when the node began and get their ranges only now. The bounds
    // can hold the sweep only if the node asks its inputs when bounds() is called and does not
    // rely on what it saw in begin().
    for (Source* s : sources) stack.randomBounds(*s, -0.5f, 1.5f, 0, 1);
    AColor lo, hi;
    rig.bounds(lo, hi);
    for (int p = 0; p < 50; p++) {
      for (Source* s : sources) stack.randomColorInside(*s);
      ASSERT_TRUE(withinBounds(rig.color(), lo, hi)) << "point " << p;
    }
  }
}

// ---- TexXSILayered ----

struct LayeredCase {
  const char* label;
  std::vector<AColor> layers;
  std::vector<int> blends, masks;
  std::vector<float> weights, thresholds;
  std::optional<float> maskTexture;  // on the second layer
  std::optional<float> alpha;
  AColor expected;
};

AColor layeredOf(const LayeredCase& c) {
  InputsRig rig;
  std::vector<TeskParamValue> layers;
  for (const AColor& l : c.layers) layers.push_back(P(&rig.input(l)));
  Params params = {{"textures", list(layers)}, {"blend_modes", listOf(c.blends)}, {"mask_modes", listOf(c.masks)},
                   {"weights", listOf(c.weights)}, {"maskthresholds", listOf(c.thresholds)}};
  // The plain 0 holds the first layer's place in the list, so that the mask texture lines up with
  // the second layer.
  if (c.maskTexture) params.push_back({"mask_textures", list({F(0), P(&rig.scalar(*c.maskTexture))})});
  if (c.alpha) params.push_back({"alpha", P(&rig.scalar(*c.alpha))});
  rig.node("TexXSILayered", params);
  rig.begin();
  // A second frame begun without an end leaves nothing behind (LSan).
  rig.frame();
  return rig.color();
}

// Each layer is multiplied by its own alpha before compositing, alpha included. For two layers at
// alpha 0.5 the top contributes 0.5 L with alpha 0.25, and the lower keeps 0.75 of 0.5 A, which
// gives 0.375 A and alpha 0.25 + 0.1875 = 0.4375. A mask scales all four channels first and so
// counts twice: a mask of 0.2 on white over black gives 0.2 * 0.2 = 0.04.
TEST(XSILayers, LayeredCases) {
  const AColor white(1, 1, 1, 1), black(0, 0, 0, 1), base(0.3f, 0.6f, 0.9f, 1), dark(0.2f, 0.2f, 0.2f, 1);
  const AColor L(0.8f, 0.4f, 0.2f, 0.5f), A(0.2f, 0.6f, 1, 0.5f);
  const LayeredCase cases[] = {
      {"one layer: its colour", {L}, {}, {}, {}, {}, {}, {}, L},
      {"no layers: opaque black", {}, {}, {}, {}, {}, {}, {}, AColor(0, 0, 0, 1)},
      {"two opaque layers, weight 1: the top", {base, white}, {0, 0}, {}, {1, 1}, {}, {}, {}, white},
      {"two opaque layers, weight 0.5: their mean", {base, white}, {0, 0}, {}, {1, 0.5f}, {}, {}, {},
       AColor(0.65f, 0.8f, 0.95f, 1)},
      {"two at alpha 0.5: 0.5 L + 0.375 A, alpha 0.4375", {A, L}, {}, {}, {}, {}, {}, {},
       AColor(0.5f * 0.8f + 0.375f * 0.2f, 0.5f * 0.4f + 0.375f * 0.6f, 0.5f * 0.2f + 0.375f * 1, 0.4375f)},
      {"Plus of two whites: 2", {white, white}, {0, 3}, {}, {}, {}, {}, {}, AColor(2, 2, 2, 2)},
      {"BoundedPlus of two whites: 1", {white, white}, {0, 4}, {}, {}, {}, {}, {}, AColor(1, 1, 1, 1)},
      {"mask 2 without a mask texture: the threshold as the mask", {black, white}, {}, {0, 2}, {}, {0, 0.5f}, {}, {},
       AColor(0.25f, 0.25f, 0.25f, 1)},
      {"mask 2 with a mask texture: its value", {black, white}, {}, {0, 2}, {}, {0, 0.5f}, 0.2f, {},
       AColor(0.04f, 0.04f, 0.04f, 1)},
      {"mask 16, bright layer: shown", {base, white}, {}, {0, 16}, {}, {0, 0.5f}, {}, {}, white},
      {"mask 16, dark layer: gone", {base, dark}, {}, {0, 16}, {}, {0, 0.5f}, {}, {}, base},
      {"mask 17, bright layer: gone", {base, white}, {}, {0, 17}, {}, {0, 0.5f}, {}, {}, base},
      {"mask 17, dark layer: shown", {base, dark}, {}, {0, 17}, {}, {0, 0.5f}, {}, {}, dark},
      // Bit 4: t = 0.5, so L = (0.2, 0.2, 0.2, 0.25), l = 0.05 (bit 8 would give 0.008).
      {"masks 4 and 8 together: the alpha wins", {black, AColor(0.4f, 0.4f, 0.4f, 0.5f)}, {}, {0, 12}, {}, {}, {}, {},
       AColor(0.05f, 0.05f, 0.05f, 1)},
      {"weights shorter than the layers: 1 for the rest", {black, white, AColor(1, 0, 0, 1)}, {}, {}, {1, 0.5f}, {}, {},
       {}, AColor(1, 0, 0, 1)},
      {"blend 15, outside the table: the layer is off", {base, white}, {0, 15}, {}, {}, {}, {}, {}, base},
      {"alpha 0: transparent black", {base, white}, {}, {}, {}, {}, {}, 0.0f, AColor(0, 0, 0, 0)},
      {"alpha 0.5: colour and alpha halved", {base}, {}, {}, {}, {}, {}, 0.5f, AColor(0.15f, 0.3f, 0.45f, 0.5f)},
  };
  // In the threshold cases mask 16 keeps a layer brighter than 0.5, and 17 adds the invert bit,
  // which swaps the two outcomes. Blend 15 leaves the running colour as it was, while a texture
  // alpha of 0.5 scales colour and alpha alike, turning 0.3 into 0.15.
  for (const LayeredCase& c : cases) {
    SCOPED_TRACE(c.label);
    expectColor(layeredOf(c), c.expected, 1e-6f);
  }
}

// Blend 0 at random weights: the running colour and the layer are each
// premultiplied by their alpha on all four channels, the layer scaled by
// its weight, then composited with the over operator.
TEST(XSILayers, LayeredOverIsPorterDuffOnTheFormedOperands) {
  LayerStack stack(122);
  for (int trial = 0; trial < 50; trial++) {
    SCOPED_TRACE(trial);
    InputsRig rig;
    // Cycles through one to five layers, so the single-layer case and longer chains both come up
    // in ten of the fifty trials.
    const int n = 1 + trial % 5;
    std::vector<TeskParamValue> layers;
    std::vector<float> weights;
    // Kept in double, so that rounding in the reference stays far below that of the float result
    // it is compared with. The starting value is overwritten by the first layer.
    double running[4] = {0, 0, 0, 1};
    for (int i = 0; i < n; i++) {
      const AColor c(stack.uniform(0, 1), stack.uniform(0, 1), stack.uniform(0, 1), stack.uniform(0, 1));
      const float w = stack.uniform(0, 1);
      layers.push_back(P(&rig.input(c)));
      weights.push_back(w);
      const double layer[4] = {c.color.r, c.color.g, c.color.b, c.alpha};
      // The first layer becomes the running colour as it stands. Its weight is still passed to the
      // texture but has no part in the expected result, so the texture must ignore it too.
      if (i == 0) {
        std::copy(layer, layer + 4, running);
        continue;
      }
      // A fresh compositor for each pair: the result goes back into running and is multiplied by
      // its alpha again in the next round, as an unpremultiplied colour would be. Carrying one
      // compositor through all layers would miss that step.
      PremultipliedOver over;
      double dest[4], source[4];
      // Alpha goes through the same products as colour. A running alpha of 0.5 enters as 0.25, and
      // a layer of alpha 0.5 at weight 0.4 enters with 0.4 * 0.5 * 0.5 = 0.1. The weight scales
      // the layer only once.
      for (int k = 0; k < 4; k++) dest[k] = running[k] * running[3], source[k] = w * layer[k] * layer[3];
      // The order matters: the running colour goes in first and the new layer is then placed over
      // it.
      over.add(dest);
      over.add(source);
      std::copy(over.c, over.c + 4, running);
    }
    // blend_modes and mask_modes are left out, so the test also relies on the defaults being blend
    // 0 and no mask.
    rig.node("TexXSILayered", {{"textures", list(layers)}, {"weights", listOf(weights)}});
    rig.begin();
    expectColor(rig.color(), AColor(float(running[0]), float(running[1]), float(running[2]), float(running[3])));
  }
}

// 200 random stacks over every blend and mask mode, a mask texture on some
// layers and an alpha on some stacks; 50 colours each.
TEST(XSILayers, LayeredBoundsHoldASweep) {
  LayerStack stack(1122);
  for (int trial = 0; trial < 200; trial++) {
    SCOPED_TRACE(trial);
    InputsRig rig;
    const int n = 1 + trial % 4;
    std::vector<TeskParamValue> layers, masks;
    std::vector<int> blends, maskModes;
    std::vector<float> weights, thresholds;
    std::vector<Source*> colours, scalars;
    for (int i = 0; i < n; i++) {
      Source& s = rig.input(AColor(0, 0, 0, 0));
      colours.push_back(&s);
      layers.push_back(P(&s));
      // Each layer gets an entry in the mask list, with a plain 0 where there is no texture.
      // Skipping the entry would shift later masks onto the wrong layers.
      if (stack.uniform(0, 1) < 0.5f) {
        Source& m = rig.scalar(0);
        scalars.push_back(&m);
        masks.push_back(P(&m));
      } else {
        masks.push_back(F(0));
      }
      // 15 lies outside the blend table, so some layers are switched off. The mask modes on the
      // next line cover every combination of the five bits 1, 2, 4, 8 and 16.
      blends.push_back(std::uniform_int_distribution<int>(0, 15)(stack.rng));
      maskModes.push_back(std::uniform_int_distribution<int>(0, 31)(stack.rng));
      // Weights go up to 1.2, so the bounds are also tested with layers scaled beyond their full
      // strength.
      weights.push_back(stack.uniform(0, 1.2f));
      thresholds.push_back(stack.uniform(0, 1));
    }
    Params params = {{"textures", list(layers)}, {"mask_textures", list(masks)}, {"blend_modes", listOf(blends)},
                     {"mask_modes", listOf(maskModes)}, {"weights", listOf(weights)},
                     {"maskthresholds", listOf(thresholds)}};
    if (trial % 3 == 0) {
      Source& a = rig.scalar(0);
      scalars.push_back(&a);
      params.push_back({"alpha", P(&a)});
    }
    rig.node("TexXSILayered", params);
    rig.begin();
    for (Source* s : colours) stack.randomBounds(*s, -0.5f, 1.5f, 0, 1);
    for (Source* s : scalars) {
      // Mask and alpha values may fall below 0 or rise above 1: the lower end starts at -0.2 and
      // the upper end can reach 1.2. The upper end is built from the lower one, so the range is
      // never reversed.
      s->valueLo = stack.uniform(-0.2f, 0.6f), s->valueHi = s->valueLo + stack.uniform(0, 0.6f);
    }
    AColor lo, hi;
    rig.bounds(lo, hi);
    for (int p = 0; p < 50; p++) {
      for (Source* s : colours) stack.randomColorInside(*s);
      for (Source* s : scalars) s->value = stack.uniform(s->valueLo, s->valueHi);
      ASSERT_TRUE(withinBounds(rig.color(), lo, hi)) << "point " << p;
    }
  }
}

// ---- TexXSIGradient ----

struct GradientRig : StandaloneRig {
  // Keys (position, colour) for slots 1, 2, ...; the rest as `extra` gives them.
  GradientRig(const std::vector<std::pair<float, AColor>>& keys, Params extra = {}) {
    static const char* const colourNames[] = {"color1", "color2", "color3", "color4",
                                              "color5", "color6", "color7", "color8"};
    static const char* const positionNames[] = {"pos_color1", "pos_color2", "pos_color3", "pos_color4",
                                                "pos_color5", "pos_color6", "pos_color7", "pos_color8"};
    for (size_t k = 0; k < keys.size(); k++) {
      // The node keeps the address of this source, and the deque leaves it in place when further
      // keys are added.
      Source& s = sources.emplace_back();
      s.set(keys[k].second);
      extra.push_back({colourNames[k], P(&s)});
      extra.push_back({positionNames[k], F(keys[k].first)});
    }
    texture(xsiLibrary(), "TexXSIGradient", extra);
    begin();
  }
  std::deque<Source> sources;
};

TEST(XSILayers, GradientCases) {
  const AColor black(0, 0, 0, 1), white(1, 1, 1, 1), red(1, 0, 0, 1), blue(0, 0, 1, 1), green(0, 1, 0, 1);
  const std::vector<std::pair<float, AColor>> ramp = {{0, black}, {1, white}};
  // Expected values follow from the ramp from black at 0 to white at 1, where the colour equals
  // the ramp position. Inverting v = 0.25 gives 0.75. For the wave at (0.8, 0.5), 0.3 squared and
  // doubled is 0.18, whose root is 0.424. Red at 1 and blue at 0 mix to 0.25 red and 0.75 blue at
  // v = 0.25, whichever is given first.
  struct Case {
    const char* label;
    std::vector<std::pair<float, AColor>> keys;
    Params params;
    float u, v;
    AColor expected;
  } cases[] = {
      {"defaults: (v, v, v, 1)", ramp, {}, 0.3f, 0.25f, AColor(0.25f, 0.25f, 0.25f, 1)},
      {"defaults: (v, v, v, 1) again", ramp, {}, 0.9f, 0.7f, AColor(0.7f, 0.7f, 0.7f, 1)},
      {"defaults: the last key beyond", ramp, {}, 0.5f, 1.5f, white},
      {"defaults: the first key below", ramp, {}, 0.5f, -0.5f, black},
      {"invert_direction", ramp, {{"invert_direction", B(true)}}, 0.5f, 0.25f, AColor(0.75f, 0.75f, 0.75f, 1)},
      {"input 0.25: a quarter of the way", ramp, {{"input", F(0.25)}}, 0.9f, 0.9f, AColor(0.25f, 0.25f, 0.25f, 1)},
      {"input 2: the last key", ramp, {{"input", F(2)}}, 0.1f, 0.1f, white},
      {"clip below the keys", {{0.2f, black}, {0.8f, white}}, {{"clip", B(true)}}, 0.5f, 0.1f, AColor(0, 0, 0, 0)},
      {"clip above the keys", {{0.2f, black}, {0.8f, white}}, {{"clip", B(true)}}, 0.5f, 0.9f, AColor(0, 0, 0, 0)},
      {"clip between the keys", {{0.2f, black}, {0.8f, white}}, {{"clip", B(true)}}, 0.5f, 0.5f,
       AColor(0.5f, 0.5f, 0.5f, 1)},
      {"type 3 at v = 0.5, u = 0.1: 0.5", ramp, {{"gradient_type", I(3)}}, 0.1f, 0.5f, AColor(0.5f, 0.5f, 0.5f, 1)},
      {"type 3 at v = 0.5, u = 0.9: 0.5", ramp, {{"gradient_type", I(3)}}, 0.9f, 0.5f, AColor(0.5f, 0.5f, 0.5f, 1)},
      {"type 2 at (0.8, 0.5): sqrt(0.18)", ramp, {{"gradient_type", I(2)}}, 0.8f, 0.5f,
       AColor(0.42426407f, 0.42426407f, 0.42426407f, 1)},
      {"type 9, outside 0 to 5: vertical", ramp, {{"gradient_type", I(9)}}, 0.9f, 0.25f,
       AColor(0.25f, 0.25f, 0.25f, 1)},
      {"keys out of order: sorted", {{1, red}, {0, blue}}, {}, 0.5f, 0.25f, AColor(0.25f, 0, 0.75f, 1)},
      {"no key: transparent black", {{-1, red}, {-1, blue}}, {}, 0.5f, 0.5f, AColor(0, 0, 0, 0)},
      {"no key in input mode: transparent black", {{-1, red}, {-1, blue}}, {{"input", F(0.5)}}, 0.5f, 0.5f,
       AColor(0, 0, 0, 0)},
      {"alpha_output, no factor: the alphas, factor 1", {{0, AColor(1, 0, 0, 0.2f)}, {1, AColor(0, 1, 0, 0.6f)}},
       {{"alpha_output", B(true)}}, 0.5f, 0.5f, AColor(0.4f, 0.4f, 0.4f, 0.4f)},
      {"a single key exactly at the value: that key", {{0.5f, red}, {-1, blue}}, {}, 0.2f, 0.5f, red},
      {"a zero-width segment: the later key", {{0, red}, {1, blue}, {1, green}}, {}, 0.2f, 1, green},
  };
  // The edge cases protect the segment search. Two keys at the same position leave a segment of
  // width 0, where the later key must win without a division by that width, and with every key at
  // -1 there is no segment at all, so the result is transparent black. An input of 2 lies past the
  // last key and takes its colour.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GradientRig rig(c.keys, c.params);
    expectColor(rig.color(c.u, c.v), c.expected, 1e-6f);
  }
}

// 300 random ramps (keys switched off, every type, clip, alpha output with
// a factor, input mode), 40 uv points and key colours each.
TEST(XSILayers, GradientBoundsHoldASweep) {
  LayerStack stack(110);
  for (int trial = 0; trial < 300; trial++) {
    SCOPED_TRACE(trial);
    std::vector<std::pair<float, AColor>> keys;
    const int n = 1 + trial % 8;
    // Exactly -1 switches a key off, while the other positions start at -0.2, so negative
    // positions that still count as keys are tested too. The colour is a placeholder that the
    // sweep replaces.
    for (int k = 0; k < n; k++) keys.push_back({stack.uniform(0, 1) < 0.2f ? -1 : stack.uniform(-0.2f, 1.2f), {}});
    // -1 and 6 lie just outside the valid types 0 to 5, so the fallback for unknown types is part
    // of the sweep.
    Params params = {{"gradient_type", I(std::uniform_int_distribution<int>(-1, 6)(stack.rng))},
                     {"clip", B(trial % 2 == 0)},
                     {"alpha_output", B(trial % 3 == 0)}};
    // Declared before the rig, and so destroyed after it, because the node holds its address.
    Source factor;
    // Every sixth trial is also a third one, so a connected factor always comes with alpha_output
    // on. The trials in between, such as 3 and 9, test alpha_output without a factor.
    if (trial % 6 == 0) params.push_back({"alpha_factor", P(&factor)});
    if (trial % 5 == 0) params.push_back({"input", F(stack.uniform(-0.5f, 1.5f))});
    GradientRig rig(keys, params);
    // The rig has already begun at this point, so the ranges must be in place before bounds() is
    // called, not before the node is built.
    for (Source& s : rig.sources) stack.randomBounds(s, -0.5f, 1.5f, 0, 1);
    // Drawn even when the factor is not connected, so the random sequence does not depend on that
    // choice.
    factor.valueLo = stack.uniform(-0.5f, 1), factor.valueHi = factor.valueLo + stack.uniform(0, 1);
    AColor lo, hi;
    rig.bounds(lo, hi);
    for (int p = 0; p < 40; p++) {
      for (Source& s : rig.sources) stack.randomColorInside(s);
      factor.value = stack.uniform(factor.valueLo, factor.valueHi);
      // The uv points reach half a unit beyond the square on each side, which covers the colours
      // before the first key and after the last, and the clipped areas.
      ASSERT_TRUE(withinBounds(rig.color(stack.uniform(-0.5f, 1.5f), stack.uniform(-0.5f, 1.5f)), lo, hi))
          << "point " << p;
    }
  }
}

}  // namespace xsilayers
