// The real-time texts of the colour-correction, combining, conversion and
// gamma textures, exactly, one fixed setting per writer; the inputs are
// echo textures (tesk_TestEchoRT) that show what each writer asks of them.
#include "framework/base/PluginBase.h"
#include "platform/core/ShaderSource.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace textest;

namespace {

// Three tables of cases run through one loop. For each case runCases builds the echo inputs, makes
// the texture under test with them, calls writeRTSource through its EXT_RTTEX interface, and
// compares the returned number and the whole text. An echo input writes a line naming the output,
// variable and target it was asked for, so the expected text also pins how a writer passes a
// request on. The echo library is a function-local static, loaded on the first call and shared by
// all cases, while the textures belong to a rig that is new for each case.
LoadedLibrary& echoTextures() {
  static LoadedLibrary lib(testPluginPath("TestEchoRT"));
  return lib;
}

// One row of a table, filled by position, so a new field belongs at the end with a default value,
// as second has; anywhere else it would shift the values of the existing rows.
struct Case {
  const char* label;
  const char* type;
  Params params;
  const char* input;  // the parameter an echo texture is given to, or null
  const char* output;
  // May be null: one TexNormalMapFlip case passes no name and expects answer 0 and no text.
  const char* varName;
  const char* target;
  // Compared as an exact number and independent of the text: TexCombineFloat answers 0 in OpenCL
  // for a plain constant and still writes "x=0.25f;".
  int answer;
  std::string text;   // "#" stands for the echo texture's plug-in id
  const char* second = nullptr;  // a parameter a second echo texture is given to
};

// A failed ASSERT returns from this function and so skips the remaining rows of the table, while a
// failed EXPECT lets the loop go on. The asserts guard pointers that the next lines dereference.
void runCases(const std::vector<Case>& cases) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  ASSERT_TRUE(echoTextures().ok()) << dlerror();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    // A copy, because the row is const and the input plug-ins exist only once this case's rig has
    // made them.
    Params params = c.params;
    // Made even when the row names no input, since its id is read below in every case. The
    // reference is used again after further make calls, so the rig must keep its textures in place
    // as it grows.
    TextureRig::Texture& echo = rig.make(echoTextures(), "TestEchoRTTexture");
    ASSERT_NE(echo.plugin, nullptr);
    if (c.input) params.push_back({c.input, P(echo.plugin)});
    if (c.second) params.push_back({c.second, P(rig.make(echoTextures(), "TestEchoRTTexture").plugin)});
    // The inputs have to be made first, because their plug-in pointers are among the parameters
    // handed over here.
    TextureRig::Texture& t = rig.make(texMax(), c.type, params);
    ASSERT_NE(t.plugin, nullptr);
    rig.begin();
    auto* rt = static_cast<RTTexInterface*>(t.plugin->getInterface(EXT_RTTEX));
    ASSERT_NE(rt, nullptr);
    std::string want = c.text;
    // The id is only known at run time, so the tables cannot spell it out and use "#" in its
    // place.
    const std::string id = std::to_string(PluginInterface::getPluginId(echo.color()));
    // Replaces each "#" in turn. The loop ends because the id is a printed number and never brings
    // in a new "#". An expected text therefore cannot contain a literal "#".
    for (size_t at; (at = want.find('#')) != std::string::npos;) want.replace(at, 1, id);
    ShaderSource s;
    // Both checks are EXPECTs, so a wrong answer still shows the text that came with it.
    EXPECT_EQ(rt->writeRTSource(c.output, c.varName, c.target, s, nullptr), c.answer);
    EXPECT_EQ(s.getText(), want);
  }
}

// The echo lines in the expected texts spell this target out in full, so a change here needs the
// same change there.
const char* md = "MaterialDescriptor";

// ColorCorrection packs its settings into uvw_transform lines, whereas ColorCorrect applies its
// gamma to the constant colour itself: with pre_gamma 2, 0.5 becomes 0.25 and 0.25 becomes 0.0625.
TEST(ColourCorrectionRT, Texts) {
  // Nearly every value differs from its neighbours, so two swapped slots in the uvw_transform
  // lines would show up. The pure green hue_tint appears there as its hue, 120 degrees.
  const Params advanced = {{"source_color", AC(0.2f, 0.4f, 0.6f, 1)}, {"lightness_mode", I(1)},
                           {"adv_use_red", B(true)},  {"adv_use_blue", B(true)},
                           {"rewire_red", I(2)},      {"rewire_green", I(1)},
                           {"rewire_blue", I(0)},     {"rewire_alpha", I(9)},
                           {"hue_shift", F(10)},      {"saturation", F(0.5)},
                           {"tint_strength", F(0.25)}, {"hue_tint", AC(0, 1, 0, 1)},
                           {"brightness", F(0.1)},    {"contrast", F(1.5)},
                           {"adv_brightness", F(2)},  {"adv_contrast", F(3)},
                           {"adv_base", F(0.5)},      {"adv_offset", F(0.2)},
                           {"adv_rgb_brightness", C(1, 2, 3)}, {"adv_rgb_contrast", C(4, 5, 6)},
                           {"adv_rgb_base", C(7, 8, 9)}, {"adv_rgb_offset", C(0.1f, 0.2f, 0.3f)}};
  // The last two numbers of the first uvw_transform line are packed. In the advanced case 11 is 1
  // for the mode plus 2 and 8 for the red and blue switches; with lightness_mode 2 and only green
  // switched on it is 4. The rewiring takes four bits per channel with red lowest: 2, 1, 0, 9 give
  // 2 + 1*16 + 0*256 + 9*4096 = 36882, and the defaults 0, 1, 2, 3 give 12816.
  runCases({
      {"ColorCorrection: the parameter list", "ColorCorrection", {}, nullptr, "color", "", "ParamList", 1,
       "texture_map\n"},
      {"ColorCorrection without a texture: the colour alone", "ColorCorrection",
       {{"source_color", AC(0.2f, 0.4f, 0.6f, 1)}}, nullptr, "color", "", md, 1, "color 0.2 0.4 0.6\n"},
      {"ColorCorrection, advanced: bitmap -985 and both uvw_transform lines", "ColorCorrection", advanced,
       "texture_map", "color", "", md, 1,
       "color 0.2 0.4 0.6\necho color - MaterialDescriptor\nsubtex\nbitmap -985\n"
       "uvw_transform 10.000000,0.500000,0.250000,120.000000,0.100000,1.500000,2.000000,3.000000,0.500000,0.200000,"
       "11.000000,36882.000000\n"
       "subtex\nuvw_transform 1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000,"
       "0.100000,0.200000,0.300000\n"},
      {"ColorCorrection, lightness_mode 2: bitmap -986, no advanced flag", "ColorCorrection",
       {{"lightness_mode", I(2)}, {"adv_use_green", B(true)}}, "texture_map", "color", "", md, 1,
       "color 0 0 0\necho color - MaterialDescriptor\nsubtex\nbitmap -986\n"
       "uvw_transform 0.000000,0.000000,0.000000,0.000000,0.000000,1.000000,1.000000,1.000000,1.000000,0.000000,"
       "4.000000,12816.000000\n"},
      {"ColorCorrection: OpenCL is not written", "ColorCorrection", {}, "texture_map", "color", "v", "OCL", 0, ""},
      {"ColorCorrect: the gamma line with the pre-process off", "ColorCorrect",
       {{"source_color", AC(0.5f, 0.25f, 1, 1)}, {"pre_gamma", F(2)}, {"hsl_on", B(true)}}, "texture_map", "color",
       "", md, 1, "color 0.25 0.0625 1\necho color - MaterialDescriptor\ngamma 2\n"},
      {"ColorCorrect, gamma 1: the colour alone", "ColorCorrect", {{"source_color", AC(0.5f, 0.25f, 1, 1)}}, nullptr,
       "color", "", md, 1, "color 0.5 0.25 1\n"},
      {"ColorCorrect: no parameter list", "ColorCorrect", {}, nullptr, "color", "", "ParamList", 0, ""},
  });
}

// The echo lines tell which writers pass the caller's variable name on: TexOutput and
// TexNormalMapFlip hand over "v", while the descriptor of TexCombineFloat is also called with "v"
// but its input's line shows "-".
TEST(OutputAndCombiningRT, Texts) {
  // A missing input is handled differently by each class: TexOutput answers 0, TexCombineFloat
  // leaves out the input's text but keeps the blend, and TexCombineColorLightMtl folds the
  // multiplier into the colour, so 0.1 times 2 is written as 0.2.
  runCases({
      {"TexOutput: texmap's text, then the modifiers", "TexOutput", {{"invert", B(true)}}, "texmap", "color", "v", md,
       1,
       "echo color v MaterialDescriptor\ninvert_color\ninvert_alpha\nsubtex\necho color - MaterialDescriptor\n"
       "subtex\nbitmap -980\n",
       "color_mult"},
      {"TexOutput without texmap writes nothing", "TexOutput", {}, nullptr, "color", "v", md, 0, ""},
      {"TexNormalMapFlip: color", "TexNormalMapFlip", {{"flip_red", B(true)}}, "texmap", "color", "v", md, 1,
       "echo color v MaterialDescriptor\n"},
      {"TexNormalMapFlip: bumpVector asks for normalVector", "TexNormalMapFlip", {}, "texmap", "bumpVector", "v",
       "OCL", 1, "echo normalVector v OCL\n"},
      {"TexNormalMapFlip: another output writes nothing", "TexNormalMapFlip", {}, "texmap", "alpha", "v", md, 1, ""},
      {"TexNormalMapFlip: no variable name", "TexNormalMapFlip", {}, "texmap", "color", nullptr, md, 0, ""},
      {"TexCombineFloat: the descriptor", "TexCombineFloat", {{"value", F(0.2)}, {"texture_multiplier", F(0.5)}},
       "texture", "float", "v", md, 1,
       "echo color - MaterialDescriptor\nsubtex\nbitmap -973\nfloat 0.200000\nbitmap_mult 0.500000\nblendColor\n"},
      {"TexCombineFloat: the descriptor without a texture", "TexCombineFloat", {{"value", F(0.2)}}, nullptr, "float",
       "v", md, 1, "subtex\nbitmap -973\nfloat 0.200000\nbitmap_mult 1.000000\nblendColor\n"},
      {"TexCombineFloat: OpenCL, clamped", "TexCombineFloat",
       {{"value", F(0.2)}, {"texture_multiplier", F(0.5)}, {"texture_clamp", B(true)}}, "texture", "float", "x",
       "OCL", 1,
       "{\n  float4 temp;\necho color temp OCL\n  float intens=(temp.x+temp.y+temp.z)/3.0f;\n"
       "  if (intens<0.0f) intens=0.0f;\n  if (intens>1.0f) intens=1.0f;\n"
       "  x=0.200000f*(1.0f-0.500000f)+intens*0.500000f;\n}\n"},
      {"TexCombineFloat: OpenCL with multiplier 0, answer 0", "TexCombineFloat",
       {{"value", F(0.25)}, {"texture_multiplier", F(0)}}, "texture", "float", "x", "OCL", 0, "x=0.25f;\n"},
      {"TexCombineFloat: OpenCL without a texture, answer 0", "TexCombineFloat", {{"value", F(0.25)}}, nullptr,
       "float", "x", "OCL", 0, "x=0.25f;\n"},
      {"TexCombineColor: COLOR as color", "TexCombineColor",
       {{"color", C(0.1f, 0.2f, 0.3f)}, {"texture_multiplier", F(0.5)}, {"result_invert", B(true)},
        {"result_multiplier", F(2)}},
       "texture", "COLOR", "", md, 1,
       "echo color - MaterialDescriptor\ncolor_value 0.100000 0.200000 0.300000\nbitmap_mult 0.500000\n"
       "invert_color 1\nblendColor\nsubtex\ncolor 2.000000 2.000000 2.000000\nsubtex\nbitmap -998\n"},
      {"TexCombineColor: alpha is not described", "TexCombineColor", {}, "texture", "alpha", "", md, 0, ""},
      {"TexCombineColor: OpenCL with tempColor and the plug-in id", "TexCombineColor",
       {{"color", C(0.1f, 0.2f, 0.3f)}, {"texture_multiplier", F(0.5)}, {"result_invert", B(true)},
        {"result_multiplier", F(2)}},
       "texture", "color", "v", "OCL", 1,
       "float4 tempColor#;\n{\n\techo color tempColor# OCL\n}\n"
       "tempColor#=(float4)(0.100000f, 0.200000f, 0.300000f, 1.0f)*(1.0f-0.500000f*tempColor#.w)+tempColor#*0.500000f;\n"
       "tempColor#=(float4)(1.0f, 1.0f, 1.0f, 1.0f)-tempColor#;\nv=tempColor#;\n"},
      {"TexCombineColor: OpenCL without a texture", "TexCombineColor", {{"color", C(0.1f, 0.2f, 0.3f)}}, nullptr,
       "color", "v", "OCL", 1, "v = (float4)(0.100000, 0.200000, 0.300000, 1.0f);\n"},
      {"TexCombineColor: another target", "TexCombineColor", {}, "texture", "color", "v", "ParamList", 0, ""},
      {"TexCombineColorLightMtl: over a colour", "TexCombineColorLightMtl",
       {{"color", C(0.1f, 0.2f, 0.3f)}, {"result_multiplier", F(2)}}, "texture", "color", "", md, 1,
       "echo color - MaterialDescriptor\nsubtex\ncolor 0.100000 0.200000 0.300000 1.000000\nbitmap_mult 2.000000\n"
       "bitmap -978\ncompatibility_with 1\n"},
      {"TexCombineColorLightMtl: white and 1, the texture alone", "TexCombineColorLightMtl",
       {{"color", C(1, 1, 1)}}, "texture", "color", "", md, 1, "echo color - MaterialDescriptor\n"},
      {"TexCombineColorLightMtl without a texture", "TexCombineColorLightMtl",
       {{"color", C(0.1f, 0.2f, 0.3f)}, {"result_multiplier", F(2)}}, nullptr, "color", "", md, 1,
       "color 0.200000 0.400000 0.600000 1.000000\n"},
      {"TexCombineColorLightMtl: OpenCL", "TexCombineColorLightMtl", {}, "texture", "color", "v", "OCL", 0, ""},
  });
}

// Without an input both classes still answer 1 for the descriptor but write nothing, which differs
// from the 0 they answer for OpenCL.
TEST(ConversionAndGammaRT, Texts) {
  // TexMaxGamma writes the reciprocal of its parameter, so gamma 2 appears as 0.500000, while the
  // multiplier 3 is written unchanged.
  runCases({
      {"TexFloatToColor: the parameter list", "TexFloatToColor", {}, nullptr, "color", "", "ParamList", 1, "input\n"},
      {"TexFloatToColor: the input's float", "TexFloatToColor", {}, "input", "color", "v", md, 1,
       "echo float - MaterialDescriptor\n"},
      {"TexFloatToColor without input", "TexFloatToColor", {}, nullptr, "color", "v", md, 1, ""},
      {"TexFloatToColor: OpenCL", "TexFloatToColor", {}, "input", "color", "v", "OCL", 0, ""},
      {"TexMaxGamma", "TexMaxGamma", {{"gamma", F(2)}, {"color_space", I(1)}, {"multiplier", F(3)}}, "input", "color",
       "v", md, 1, "echo color - MaterialDescriptor\ngamma 0.500000\ncolor_space 1\ncolor_mult 3.000000\n"},
      {"TexMaxGamma without input", "TexMaxGamma", {}, nullptr, "color", "v", md, 1, ""},
      {"TexMaxGamma: OpenCL", "TexMaxGamma", {}, "input", "color", "v", "OCL", 0, ""},
  });
}

}  // namespace
