// The glass BRDFs' real-time texts through the loaded library: both
// descriptions (the complemented then the plain transparency, described
// textures, the exit colour only with exit_color_on), frosted glass writing
// no OpenCL, clear glass's fragments and their answers, and its OpenCL
// built and run on pocl's CPU device after the engine's stand-ins.
#include "platform/core/ShaderSource.h"
#include "platform/testing/MtlOCLPrelude.h"
#include "platform/testing/OpenCLProgram.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Loads either glass type from the library and compares the text it writes with literal strings,
// or runs that text on a device. A test sets parameters, calls frame(), then asks write() for a
// named part in the MaterialDescriptor or OpenCL language and checks both the text and the integer
// answer. kernelOf() joins three OpenCL parts into one program for the device test. Identifiers in
// the OpenCL text carry the plug-in's instance id, so tests that compare whole lines fix the id
// first.
struct LoadedGlass : LoadedBRDF {
  explicit LoadedGlass(const char* type = "BRDFGlass") : LoadedBRDF("tesk_BRDFGlass", type) {}
};

// These are the lines for default parameters. A case that turns affect_shadows on has to spell the
// block out itself, as the second one does.
const std::string switchLines = "lock_glossiness 1\naffect_shadows 0\ndouble_sided 0\nreflect_on_backside 0\nclamp_colors 1\n";

TEST(BRDFGlassRTTest, RealTimePartIsTheObjectsNotTheDescriptors) {
  for (const char* type : {"BRDFGlass", "BRDFGlassGlossy"}) {
    SCOPED_TRACE(type);
    LoadedGlass m(type);
    ASSERT_TRUE(m.ok());
    expectBSDFDescriptor(m, true);
  }
}

TEST(BRDFGlassRTTest, MaterialDescriptor) {
  // The set functions capture these by reference and the materials hold pointers to them, so they
  // are declared outside the loop and outlive each material.
  DescribedTexture described(AColor(0.25f, 0.5f, 0.75f, 1)), exit(AColor(0.1f, 0.2f, 0.3f, 1)), gloss(0.4f);
  TestTexture plain(AColor(Color(0.5f), 1));
  struct Case {
    const char* label;
    const char* type;
    std::function<void(LoadedGlass&)> set;
    std::string text;
  };
  // The first colour is 1 minus the transparency per channel: 1 - 0.25 = 0.75, 1 - 0.5 = 0.5 and 1
  // - 1 = 0.
  const std::string colors = "refraction\ncolor_value 0.750000 0.500000 0.000000\n"
                             "transparency\ncolor_value 0.250000 0.500000 1.000000\n";
  const auto transparent = [](LoadedGlass& m) { m.set("transparency", Color(0.25f, 0.5f, 1)); };
  const Case cases[] = {
      {"transparency (0.25, 0.5, 1): the complemented, then the plain colour", "BRDFGlass", transparent,
       colors + switchLines + "refraction_maxdepth -1\nrefraction_ior\nfloat 1.550000\n"},
      {"described textures, a plain exit colour with exit_color_on", "BRDFGlass",
       [&](LoadedGlass& m) {
         // With a texture the block holds the texture's own text, its multiplier and the plain
         // colour to blend with. That plain colour is still complemented (1 - 0 = 1), whereas the
         // texture's values appear unchanged under both headings.
         m.set("color_tex", &described);
         m.set("color_tex_mult", 0.5f);
         m.set("transparency_tex", &described);
         m.set("affect_shadows", true);
         m.set("trace_depth", 4);
         m.set("ior", 1.3f);
         m.set("exit_color_on", true);
         // A texture without a description adds no text of its own, so the refraction_exitcolor
         // heading ends the output with nothing after it.
         m.set("refract_exit_color", &plain);
       },
       "refraction\ncolor 0.250000 0.500000 0.750000 1.000000\nbitmap_mult 0.500000\nblendColor\n"
       "color_value 1.000000 1.000000 1.000000\n"
       "transparency\ncolor 0.250000 0.500000 0.750000 1.000000\nbitmap_mult 1.000000\nblendColor\n"
       "color_value 0.000000 0.000000 0.000000\n"
       "lock_glossiness 1\naffect_shadows 1\ndouble_sided 0\nreflect_on_backside 0\nclamp_colors 1\n"
       "refraction_maxdepth 4\nrefraction_ior\nfloat 1.300000\nrefraction_exitcolor\n"},
      {"a described exit colour", "BRDFGlass",
       [&](LoadedGlass& m) {
         m.set("exit_color_on", true);
         m.set("refract_exit_color", &exit);
       },
       "refraction\ncolor_value 1.000000 1.000000 1.000000\ntransparency\ncolor_value 0.000000 0.000000 0.000000\n" +
           switchLines + "refraction_maxdepth -1\nrefraction_ior\nfloat 1.550000\nrefraction_exitcolor\n"
           "color 0.100000 0.200000 0.300000 1.000000\n"},
      {"exit_color_on off: no exit colour", "BRDFGlass", [&](LoadedGlass& m) { m.set("refract_exit_color", &exit); },
       "refraction\ncolor_value 1.000000 1.000000 1.000000\ntransparency\ncolor_value 0.000000 0.000000 0.000000\n" +
           switchLines + "refraction_maxdepth -1\nrefraction_ior\nfloat 1.550000\n"},
      {"frosted: the glossiness, no depth", "BRDFGlassGlossy", transparent,
       colors + "refraction_glossiness\nfloat_value 0.800000\n" + switchLines + "refraction_ior\nfloat 1.550000\n"},
      {"frosted with a described glossiness texture", "BRDFGlassGlossy",
       [&](LoadedGlass& m) {
         // Three different numbers, 0.4, 0.25 and 0.6, so that a mix-up of texture value,
         // multiplier and blend value shows in the text.
         m.set("glossiness_tex", &gloss);
         m.set("glossiness_tex_mult", 0.25f);
         m.set("glossiness", 0.6f);
       },
       "refraction\ncolor_value 1.000000 1.000000 1.000000\ntransparency\ncolor_value 0.000000 0.000000 0.000000\n"
       "refraction_glossiness\nfloat 0.400000\nbitmap_mult 0.250000\nblendColor\nfloat_value 0.600000\n" +
           switchLines + "refraction_ior\nfloat 1.550000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedGlass m(c.type);
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frame();
    // Starts at the opposite of the expected answer, so an answer that is never written fails.
    int answer = 0;
    // The part name is arbitrary here: for this language the whole description comes back whatever
    // name is asked for.
    EXPECT_EQ(m.write("anything", "", "MaterialDescriptor", &answer), c.text);
    EXPECT_EQ(answer, 1);
  }
}

// Frosted glass has no OpenCL form; clear glass's unknown fragments answer
// 0, and a colour texture without a real-time part makes its request fail.
TEST(BRDFGlassRTTest, FragmentsThatWriteNothing) {
  LoadedGlass frosted("BRDFGlassGlossy");
  ASSERT_TRUE(frosted.ok());
  frosted.frame();
  for (const char* what : {"initBRDF", "traceForward", "evalBRDF"}) {
    // Set to 1 beforehand, so the 0 must come from the call itself.
    int answer = 1;
    EXPECT_EQ(frosted.write(what, "out", "OpenCL", &answer), "") << what;
    EXPECT_EQ(answer, 0) << what;
  }
  TestTexture plain(AColor(Color(0.5f), 1));
  LoadedGlass clear;
  ASSERT_TRUE(clear.ok());
  clear.set("color_tex", &plain);
  clear.frame();
  // The two requests fail for different reasons: the first because its texture cannot be written,
  // the second because the name is unknown.
  for (const char* what : {"getRefractionColor", "shade"}) {
    int answer = 1;
    EXPECT_EQ(clear.write(what, "out", "OpenCL", &answer), "") << what;
    EXPECT_EQ(answer, 0) << what;
  }
}

// The fragments' own lines: identifiers from the id, the inputs between
// BEGIN and END, the ior, and the shadow line only while affect_shadows is
// off in the parameter list.
TEST(BRDFGlassRTTest, FragmentLines) {
  DescribedTexture described(AColor(0.25f, 0.5f, 0.75f, 1));
  LoadedGlass m;
  ASSERT_TRUE(m.ok());
  // Every identifier below ends in _12 because of this; it has to be set before the first write().
  m.plugin->instanceId = 12;
  m.set("transparency", Color(0.2f, 0.4f, 0.6f));
  m.set("color_tex", &described);
  m.set("ior", 1.4f);
  m.frame();
  // The second argument is the name assigned to, which the caller chooses; this part comes without
  // BEGIN and END lines.
  EXPECT_EQ(m.write("getRefractionIOR", "ior_12", "OpenCL"), "ior_12=1.400000f;\n");
  EXPECT_EQ(m.write("getTransparencyColor", "out", "OpenCL"),
            "// BRDFGlass 12: BEGIN \"getTransparencyColor\"\n"
            "out = (float4)( 0.200000, 0.400000, 0.600000, 0.0f );\n"
            "// BRDFGlass 12: END \"getTransparencyColor\"\n");
  EXPECT_EQ(m.write("getRefractionColor", "out", "OpenCL"),
            "// BRDFGlass 12: BEGIN \"getRefractionColor\"\n"
            "\tout = testTexColor((float4)(0.250000f, 0.500000f, 0.750000f, 0.0f));\n"
            "// BRDFGlass 12: END \"getRefractionColor\"\n");
  // Light passing through is tinted by the transparency, so this relies on transparencyColor_12
  // having been filled by the initBRDF part.
  EXPECT_EQ(m.write("evalBRDF", "shaded", "OpenCL"),
            "//BRDFGlass::evalBRDF()\nlightAmount = transparencyColor_12*lightAmount;\n");
  const std::string init = m.write("initBRDF", "", "OpenCL");
  // The variables are declared as zero, or 1.6 for the ior, then filled, and the refraction colour
  // is scaled last. With the texture's red of 0.25 and a transparency of 0.2 that scaling gives
  // 0.25 * 0.8 = 0.2. The search proves only that each line is present, not the order.
  for (const char* line : {"float4 refractionColor_12 = (float4)(0.f,0.f,0.f,0.f);\n",
                           "float4 transparencyColor_12 = (float4)(0.f,0.f,0.f,0.f);\n", "float ior_12=1.6f;\n",
                           "ior_12=1.400000f;\n",
                           "refractionColor_12 = refractionColor_12 * ((float4)(1.f,1.f,1.f,0.f) - transparencyColor_12);\n",
                           "  refractDir_12=getRefractDir(viewDir, normal_12, ior_12, &internalReflection_12);\n",
                           "refractCaustics=1;\n"})
    EXPECT_NE(init.find(line), std::string::npos) << line << "\n" << init;
  const std::string shadowLine = "rayState->rayMiscParams3.y=1e18f;";
  // affect_shadows is still at its default of off here, so the line must be present before the
  // switch is turned on.
  EXPECT_NE(m.write("traceForward", "traced", "OpenCL").find(shadowLine), std::string::npos);
  m.set("affect_shadows", true);
  EXPECT_EQ(m.write("traceForward", "traced", "OpenCL").find(shadowLine), std::string::npos)
      << "read from the list, before any frame";
}

std::string kernelOf(LoadedGlass& m) {
  // The shared texture text goes first because OpenCL C needs a function declared before its use.
  // The names shaded and traced end up inside the fragments and must match the variables of the
  // surrounding kernel.
  return std::string(describedTextureOCL) + mtlOCLKernel(m.write("initBRDF", "", "OpenCL"),
                                                         m.write("evalBRDF", "shaded", "OpenCL"),
                                                         m.write("traceForward", "traced", "OpenCL"));
}

// Every fragment builds; a run refracts (1) or passes through (2) by the
// mean transparency against the path chooser 0.5.
TEST(BRDFGlassRTTest, FragmentsBuildAndRunOnTheDevice) {
  OpenCLProgram device;
  // A machine without a usable device skips the test instead of failing it.
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  DescribedTexture color(AColor(0.2f, 0.4f, 0.6f, 1)), clear(AColor(Color(0.75f), 1));
  TestTexture ior(1.33f);
  struct Case {
    const char* label;
    std::function<void(LoadedGlass&)> set;
    float traced;
  };
  const Case cases[] = {
      {"defaults: refracts", [](LoadedGlass&) {}, 1},
      {"described colour and a transparency of 0.75: passes through",
       [&](LoadedGlass& m) {
         // The mean transparency is 0.75, above the chooser's 0.5, so the run passes through; the
         // default transparency of 0 lies below it and refracts.
         m.set("color_tex", &color);
         m.set("transparency_tex", &clear);
       },
       2},
      {"an ior texture", [&](LoadedGlass& m) { m.set("ior_tex", &ior); }, 1},
      {"a name with line breaks, quotes and a comment's end, an id above 2^31",
       [](LoadedGlass& m) {
         // Copied raw into a // comment, the line break would end the comment and turn the rest
         // into code, and the final backslash would join the next line to it. Either would upset
         // the build.
         m.plugin->setPluginName("bad\nname\" */ #define x\r\\");
         // Printed as a signed number this id would be -2147483647, and a minus sign inside an
         // identifier does not compile.
         m.plugin->instanceId = 0x80000001u;
       },
       1},
      {"the largest id, affect_shadows on", [](LoadedGlass& m) {
         // As a signed number this would be -1. The case also builds the program without the
         // shadow line, which the other cases keep.
         m.plugin->instanceId = 0xffffffffu;
         m.set("affect_shadows", true);
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedGlass m;
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frame();
    const std::string program = kernelOf(m);
    ASSERT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << program;
    const Vector view = normalize(Vector(0.3f, 0.1f, -1));
    std::vector<float> in = {view.x, view.y, view.z, 0, 0, 1, 0, 0, 1, 1, 0};
    // Starts at zero, which is neither 1 nor 2, so a kernel that leaves out[4] unwritten fails the
    // comparison below.
    std::vector<float> out(5, 0.0f);
    ASSERT_TRUE(device.run("shade", {&in, &out}, 1)) << device.error;
    EXPECT_EQ(out[4], c.traced);
  }
}

}  // namespace
