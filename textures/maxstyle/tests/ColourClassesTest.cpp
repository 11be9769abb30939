// The thirteen colour-processing classes of tesk_TexMax as the core and
// paramdump see them: each descriptor's identifier and support kind, the
// parts each object answers, deletion through each part, and the
// parameter listings against the classes' tables.
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace textest;

namespace {

// The descriptor's kind and the object's parts are kept apart because they need not agree:
// ColorTextureToMono has a descriptor of the colour kind and objects that answer only as a float
// texture, besides the plug-in part.
struct ClassRow {
  const char* name;
  int id;
  PluginInterfaceId kind;  // EXT_TEXTURE or EXT_TEXTURE_FLOAT: what the descriptor supports
  // The list is exact, not a minimum: a part that is probed but not listed here must come back
  // null.
  std::vector<PluginInterfaceId> parts;  // what the objects answer besides the plug-in part
};

// A row without EXT_RTTEX therefore asserts that the class does not answer it. A class added here
// also needs its parameter table in the paramdump test below, which keeps a list of its own.
const ClassRow classes[] = {
    {"ColorCorrection", 200808011, EXT_TEXTURE, {EXT_TEXTURE, EXT_RTTEX}},
    // A float texture with a descriptor of the texture kind.
    {"ColorTextureToMono", 2009072801, EXT_TEXTURE, {EXT_TEXTURE_FLOAT}},
    {"ColorCorrect", 200905201, EXT_TEXTURE, {EXT_TEXTURE, EXT_RTTEX}},
    {"TexOutput", 2007110401, EXT_TEXTURE, {EXT_TEXTURE, EXT_RTTEX}},
    {"TexNormalMapFlip", 2009021701, EXT_TEXTURE, {EXT_TEXTURE, EXT_RTTEX}},
    {"TexCombineFloat", 2008113001, EXT_TEXTURE_FLOAT, {EXT_TEXTURE_FLOAT, EXT_RTTEX}},
    {"TexCombineColor", 2009031702, EXT_TEXTURE, {EXT_TEXTURE, EXT_RTTEX}},
    {"TexCombineColorLightMtl", 2009052002, EXT_TEXTURE, {EXT_TEXTURE, EXT_RTTEX}},
    {"TexRGBTintMax", 2009032301, EXT_TEXTURE, {EXT_TEXTURE}},
    {"TexRGBMultiplyMax", 2009032302, EXT_TEXTURE, {EXT_TEXTURE}},
    {"TexFloatToColor", 2009041701, EXT_TEXTURE, {EXT_TEXTURE, EXT_RTTEX}},
    {"TexColorToFloat", 2009042401, EXT_TEXTURE_FLOAT, {EXT_TEXTURE_FLOAT}},
    {"TexMaxGamma", 2012112601, EXT_TEXTURE, {EXT_TEXTURE, EXT_RTTEX}},
};

TEST(ColourClasses, DescriptorsPartsAndDeletion) {
  // Nothing below can run without the library, so a failed load stops the test and prints the
  // loader's message.
  ASSERT_TRUE(texMax().ok()) << dlerror();
  // No row lists EXT_UVWGEN or EXT_MATERIAL; they are probed to make sure that an object answers
  // null for a part it does not have.
  const PluginInterfaceId all[] = {EXT_TEXTURE, EXT_TEXTURE_FLOAT, EXT_RTTEX, EXT_UVWGEN, EXT_MATERIAL};
  for (const ClassRow& c : classes) {
    SCOPED_TRACE(c.name);
    PluginDesc* d = texMax().find(c.name);
    // A fatal check inside the loop leaves the whole test, so the rows after a missing class are
    // not looked at in that run.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getPluginID(), c.id);
    EXPECT_EQ(d->supportsInterface(EXT_TESK_PLUGIN), 1);
    EXPECT_EQ(d->supportsInterface(c.kind), 1);
    // The descriptor must claim one of the two texture kinds and deny the other. For
    // ColorTextureToMono this means 0 for EXT_TEXTURE_FLOAT, although its objects do answer that
    // part.
    EXPECT_EQ(d->supportsInterface(c.kind == EXT_TEXTURE ? EXT_TEXTURE_FLOAT : EXT_TEXTURE), 0);
    Plugin* p = d->newPlugin(nullptr);
    ASSERT_NE(p, nullptr);
    for (PluginInterfaceId id : all) {
      const bool answers = std::find(c.parts.begin(), c.parts.end(), id) != c.parts.end();
      PluginInterface* part = p->getInterface(id);
      // The identifier is printed in hexadecimal, and only when the check fails, to tell which
      // part of the class was wrong.
      EXPECT_EQ(part != nullptr, answers) << std::hex << id;
      if (part) {
        EXPECT_EQ(part->getId(), id);
        // A part has to lead back to the object it came from. Both sides are compared as
        // PluginBase pointers, since a pointer to a part may hold another address than the object
        // itself.
        EXPECT_EQ(part->getPlugin(), static_cast<PluginBase*>(p));
      }
    }
    // The first object goes back through its descriptor, the usual way; the objects made after it
    // are deleted directly through one of their parts.
    d->deletePlugin(p);
    // Deleting through each part frees the object once (ASan checks).
    for (PluginInterfaceId id : c.parts) {
      // Each part needs a new object, because deleting through a part destroys the whole object
      // and leaves its other parts dangling. In C++ this works only if the part's destructor is
      // virtual.
      Plugin* q = d->newPlugin(nullptr);
      delete q->getInterface(id);
    }
    // The plug-in part is not among the listed parts, so deletion through it gets an object of its
    // own.
    delete d->newPlugin(nullptr)->getInterface(EXT_TESK_PLUGIN);
  }
}

// Runs the paramdump program for one type and returns what it prints after the heading, one
// parameter per element, with the leading indent kept.
std::vector<std::string> listing(const char* type) {
  std::string out;
  const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " " + type, &out);
  // The function returns a value, so the fatal ASSERT macros cannot be used here. After a bad exit
  // code it goes on with whatever was printed, and the caller's comparison of sizes reports the
  // rest.
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  std::istringstream lines(out);
  std::vector<std::string> printed;
  std::string line;
  // The first line is taken off as the heading before the parameters are collected. Empty output
  // skips this check and returns an empty list, which fails in the caller because each table there
  // has at least one line.
  if (std::getline(lines, line)) {
    EXPECT_EQ(line, std::string("Parameters for plugin '") + type + "'");
  }
  while (std::getline(lines, line)) printed.push_back(line);
  return printed;
}

// The shared lines come first, as the comparison goes by position. Only TexOutput and
// TexNormalMapFlip use this; the other classes list just their own parameters.
std::vector<std::string> withCommon(std::vector<std::string> own) {
  std::vector<std::string> all = commonLines;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

std::vector<std::string> colorCorrectionLines() {
  // The four rewire parameters share one help text and differ in their defaults, 0 to 3, so that
  // each channel starts out taking itself. The texts are compared character for character,
  // spelling and spacing included.
  const std::string rewire = "0-red, 1-green, 2-blue, 3-alpha, 4-redinv, 5-greeninv, 6-blueinv, 7-alphainv, "
                             "8-monochrome, 9-One, 10-Zero";
  return {"source_color: acolor = AColor(0, 0, 0, 0), Source color",
          "texture_map: acolor texture, The texture being color corrected",
          "rewire_red: integer = 0, " + rewire,
          "rewire_green: integer = 1, " + rewire,
          "rewire_blue: integer = 2, " + rewire,
          "rewire_alpha: integer = 3, " + rewire,
          "hue_shift: float = 0, added to the color hue",
          "saturation: float = 0, added to the color saturation",
          "hue_tint: acolor = AColor(0, 0, 0, 0), Hue tint",
          "tint_strength: float = 0, default = 0",
          "brightness: float = 0, default = 0.0 - value is added to the texture brightness",
          "contrast: float = 1, default = 1.0f",
          "lightness_mode: integer = 0, Lightness mode (0 - standard, 1 - advanced)",
          "adv_brightness: float = 1, Color multiplier",
          "adv_contrast: float = 1, Color contrast",
          "adv_base: float = 1, Contrast base",
          "adv_offset: float = 0, Color offset",
          "adv_use_red: bool = false, true to use the red component ov the adv_rgb_* parameters",
          "adv_use_green: bool = false, true to use the green component ov the adv_rgb_* parameters",
          "adv_use_blue: bool = false, true to use the blue component ov the adv_rgb_* parameters",
          "adv_rgb_brightness: color = Color(1, 1, 1), Color multiplier rgb",
          "adv_rgb_contrast: color = Color(1, 1, 1), Color contrast rgb",
          "adv_rgb_base: color = Color(1, 1, 1), Contrast base rgb",
          "adv_rgb_offset: color = Color(0, 0, 0), Color offset rgb"};
}

// Builds the 48 lines in the order of declaration: 13 written out, 7 for each of the two colour
// models, rgba_on, 3 for each of the four channels and 8 at the end.
std::vector<std::string> colorCorrectLines() {
  std::vector<std::string> l = {
      "source_color: acolor = AColor(0, 0, 0, 0), Source color",
      "texture_map: acolor texture, The texture being color corrected",
      "preprocess: bool = false, true to enable preprocessing",
      "pre_brightness: float = 0, Added to the texture brightness",
      "pre_contrast: float = 1, Contrast",
      "pre_gamma: float = 1, Gamma",
      "pre_mono: bool = false, true to convert to grayscale",
      "pre_invert: bool = false, true to invert the input color",
      "pre_unmult_alpha: bool = false, true to unmultiply alpha",
      "pre_clamp: bool = false, true to clamp the input color",
      "pre_clamp_min: float = 0, low clamp value",
      "pre_clamp_max: float = 1, high clamp value",
      "pre_clamp_normalize: bool = false, true to normalize the clamped input to 0.0-1.0",
  };
  for (const char* model : {"hsl", "hsv"}) {
    // The models differ only in the name of their third component: hsl_lightness_offset against
    // hsv_value_offset.
    const std::string m = model, third = m == "hsl" ? "lightness" : "value";
    l.push_back(m + "_on: bool = false");
    // The hue offset is a plain float, while the other offsets and the gains accept a texture. The
    // hue gain defaults to 0 and not to 1, which fits a gain that is added to the hue.
    l.push_back(m + "_hue_offset: float = 0");
    l.push_back(m + "_hue_gain: float texture = 0");
    l.push_back(m + "_saturation_offset: float texture = 0");
    l.push_back(m + "_saturation_gain: float texture = 1");
    l.push_back(m + "_" + third + "_offset: float texture = 0");
    l.push_back(m + "_" + third + "_gain: float texture = 1");
  }
  l.push_back("rgba_on: bool = false");
  for (const char* channel : {"red", "green", "blue", "alpha"}) {
    const std::string c = channel;
    // The default is 0 for each of the four channels, unlike the rewire parameters of
    // ColorCorrection. Switching rgba_on alone therefore copies red into green, blue and alpha.
    l.push_back(c + "_channel: integer = 0, 0-red, 1-green, 2-blue, 3-alpha, 4-intensity, 5-in_red, 6-in_green, "
                    "7-in_blue, 8-in_alpha, 9-in_intensity, 10-hsl_hue, 11-hsl_saturation, 12-hsl_lightness, "
                    "13-hsv_hue, 14-hsv_saturation, 15-hsv_value");
    l.push_back(c + "_offset: float texture = 0");
    l.push_back(c + "_gain: float texture = 1");
  }
  // These lines have no help text, so nothing follows the default value. The loop adds them in the
  // order in which they must be printed.
  for (const char* line : {"premultiply_new_alpha: bool = false", "postprocess: bool = false",
                           "post_mono: bool = false", "post_invert: bool = false", "post_clamp: bool = false",
                           "post_clamp_min: float = 0", "post_clamp_max: float = 1",
                           "post_clamp_normalize: bool = false"})
    l.push_back(line);
  return l;
}

TEST(ColourClasses, ParamdumpPrintsEachClassAsItsTable) {
  struct Case {
    const char* type;
    std::vector<std::string> lines;
  };
  // The expected lines are written without the indent, which the comparison below adds. A
  // parameter that is added, moved or reworded in a class has to be changed here in the same
  // place.
  const Case cases[] = {
      {"ColorCorrection", colorCorrectionLines()},
      {"ColorTextureToMono", {"value: float = 0", "color_texture: acolor texture = AColor(0, 0, 0, 0)"}},
      {"ColorCorrect", colorCorrectLines()},
      {"TexOutput", withCommon({"texmap: acolor texture = AColor(1, 1, 1, 1), The texture",
                                "bump_amount: float = 1, Bump amount if the texture is used for bump mapping"})},
      {"TexNormalMapFlip", withCommon({"texmap: acolor texture = AColor(0.5, 0.5, 1, 1), The texture",
                                       "flip_red: bool = false, true to flip the texture red channel",
                                       "flip_green: bool = false, true to flip the texture green channel",
                                       "swap_redgreen: bool = false, true to swap the red and green channels"})},
      {"TexCombineFloat",
       {"value: float = 0, The scalar value", "texture: acolor texture = AColor(0, 0, 0, 1), The texture",
        "texture_multiplier: float = 1, The texture multiplier (blends between the value and the texture)",
        "texture_clamp: bool = false, true if the texture should be clamped to 1 from above (it is always clamped to "
        "0 from below)"}},
      {"TexCombineColor",
       {"color: color = Color(0, 0, 0), The color value", "texture: acolor texture = AColor(1, 1, 1, 1), The texture",
        "texture_multiplier: float = 1, The texture multiplier (blends between the value and the texture)",
        "result_invert: bool = false, true to invert the result",
        "result_multiplier: float = 1, A multiplier for the resulit (after inversion, if result_invert is true)"}},
      {"TexCombineColorLightMtl",
       {"color: color = Color(0, 0, 0), The color value", "texture: acolor texture = AColor(1, 1, 1, 1), The texture",
        "result_multiplier: float = 1, A multiplier for the final result"}},
      {"TexRGBTintMax",
       {"texture: acolor texture = AColor(1, 1, 1, 1), The texture", "red: color = Color(1, 0, 0), The red color",
        "green: color = Color(0, 1, 0), The green color", "blue: color = Color(0, 0, 1), The blue color"}},
      {"TexRGBMultiplyMax",
       {"color_a: acolor texture = AColor(1, 1, 1, 1), The first texture",
        "color_b: acolor texture = AColor(1, 1, 1, 1), The second texture",
        "alpha_mode: integer = 2, Alpha mode (0 - from color_a, 1 - from color_b, 2 - multiply"}},
      {"TexFloatToColor", {"input: float texture = 0, The float value"}},
      {"TexColorToFloat", {"input: float texture = 0, The color value"}},
      {"TexMaxGamma",
       {"input: acolor texture = AColor(0.5, 0.5, 0.5, 1), The input texture",
        "multiplier: float = 1, The texture multiplier",
        "color_space: integer = 0, The color space (0 - linear; 1 - inverse gamma; 2 - sRGB)",
        "gamma: float = 1, The gamma value of the texture"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::vector<std::string> printed = listing(c.type);
    // The sizes must agree before the loop, which uses the index of the printed line on the
    // expected ones. A mismatch ends the test for the types that follow too.
    ASSERT_EQ(printed.size(), c.lines.size());
    // The position in the message counts from 1.
    for (size_t i = 0; i < printed.size(); i++) EXPECT_EQ(printed[i], "  " + c.lines[i]) << "parameter " << i + 1;
  }
}

}  // namespace
