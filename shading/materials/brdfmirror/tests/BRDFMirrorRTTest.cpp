// The mirror's real-time texts through the loaded library: the description
// (constants, a described transparency texture, back_side on without its
// sub-texture block), the colour inputs between their BEGIN and END lines,
// identifiers from the plug-in id only, and every OpenCL fragment built and
// run on pocl's CPU device after the engine's stand-ins.
#include "platform/core/ShaderSource.h"
#include "platform/testing/MtlOCLPrelude.h"
#include "platform/testing/OpenCLProgram.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Names the library and the plug-in in one place, so that a test can default-construct a mirror.
// Loading can fail, which is why the tests assert ok() before they touch it.
struct LoadedMirror : LoadedBRDF {
  LoadedMirror() : LoadedBRDF("tesk_BRDFMirror", "BRDFMirror") {}
};

// The lines that do not depend on a parameter. The depth line that follows them is left out
// because it prints trace_depth. Being a plain char pointer, this has to be joined to a
// std::string, hence the explicit conversion in the last case of the table.
const char* const descriptorTail =
    "reflection_glossiness\nfloat 1.0\nlock_glossiness 1\naffect_shadows 0\ndouble_sided 0\n"
    "reflect_on_backside 1\nclamp_colors 1\n";

TEST(BRDFMirrorRTTest, RealTimePartIsTheObjectsNotTheDescriptors) {
  LoadedMirror m;
  ASSERT_TRUE(m.ok());
  expectBSDFDescriptor(m, true);
}

TEST(BRDFMirrorRTTest, MaterialDescriptor) {
  // The two textures differ in one respect: the first can write real-time text, the second cannot
  // and makes the descriptor fall back to the constant.
  DescribedTexture described(AColor(0.25f, 0.5f, 0.75f, 1));
  TestTexture plain(AColor(Color(0.5f), 1));
  struct Case {
    const char* label;
    std::function<void(LoadedMirror&)> set;
    std::string text;
  };
  // Expected only while back_side is off, since the writer adds its one-sided block under that
  // condition.
  const std::string subtex = "subtex\nbitmap -976\ncompatibility_with 1\n";
  const Case cases[] = {
      {"defaults", [](LoadedMirror&) {},
       "reflection\ncolor 1.000000 1.000000 1.000000\ntransparency\ncolor 0.000000 0.000000 0.000000\n" + subtex +
           descriptorTail + "reflection_maxdepth -1\n"},
      {"a described transparency texture, the colour texture not written",
       [&](LoadedMirror& m) {
         // The colour constant and the colour texture are both set and differ, so the expected 0.2
         // 0.4 0.6 proves that the descriptor reads the constant alone.
         m.set("color", Color(0.2f, 0.4f, 0.6f));
         m.set("color_tex", &described);
         m.set("transparency_tex", &described);
         m.set("transparency_tex_mult", 0.5f);
         m.set("trace_depth", 3);
       },
       "reflection\ncolor 0.200000 0.400000 0.600000\ntransparency\ncolor 0.250000 0.500000 0.750000 1.000000\n"
       "bitmap_mult 0.500000\nblendColor\n" +
           subtex + descriptorTail + "reflection_maxdepth 3\n"},
      {"a transparency texture without a real-time part: the constant",
       [&](LoadedMirror& m) {
         // The texture holds 0.5 and the constant 0.3, so the text shows which of them was
         // written.
         m.set("transparency_tex", &plain);
         m.set("transparency", Color(0.3f));
       },
       "reflection\ncolor 1.000000 1.000000 1.000000\ntransparency\ncolor 0.300000 0.300000 0.300000\n" + subtex +
           descriptorTail + "reflection_maxdepth -1\n"},
      {"back_side on: no sub-texture block", [](LoadedMirror& m) { m.set("back_side", true); },
       "reflection\ncolor 1.000000 1.000000 1.000000\ntransparency\ncolor 0.000000 0.000000 0.000000\n" +
           std::string(descriptorTail) + "reflection_maxdepth -1\n"},
  };
  // Each case loads a new plug-in, so no parameter carries over from the case before. The setters
  // run ahead of frame(), and the text is asked for after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMirror m;
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frame();
    // Starts at 0 so that the 1 checked below must come from the call.
    int answer = 0;
    EXPECT_EQ(m.write("anything", "", "MaterialDescriptor", &answer), c.text);
    EXPECT_EQ(answer, 1);
  }
}

// The colour inputs: a described texture's code then one minus it for the
// reflection, the constant as it is; a texture without a real-time part
// writes nothing and answers 0, as does an unknown fragment.
TEST(BRDFMirrorRTTest, ColorInputs) {
  DescribedTexture described(AColor(0.25f, 0.5f, 0.75f, 1));
  TestTexture plain(AColor(Color(0.5f), 1));
  LoadedMirror m;
  ASSERT_TRUE(m.ok());
  m.set("color", Color(0.2f, 0.4f, 0.6f));
  m.set("transparency_tex", &plain);
  m.frame();
  // Read back from the plug-in, because the expected BEGIN and END lines carry the id in decimal.
  const std::string id = std::to_string(PluginInterface::getPluginId(m.rt()));
  EXPECT_EQ(m.write("getReflectionColor", "out", "OpenCL"),
            "// BRDFMirror " + id + ": BEGIN \"getReflectionColor\"\n"
            "out = (float4)( 0.200000, 0.400000, 0.600000, 0.0f );\n"
            "// BRDFMirror " + id + ": END \"getReflectionColor\"\n");
  // Starts at 1, so the 0 must be an answer and not a leftover.
  int answer = 1;
  EXPECT_EQ(m.write("getTransparencyColor", "out", "OpenCL", &answer), "");
  EXPECT_EQ(answer, 0) << "a texture without a real-time part";
  // No fragment has the name "shade", so the writer runs through its comparisons and answers 0.
  EXPECT_EQ(m.write("shade", "out", "OpenCL", &answer), "");
  EXPECT_EQ(answer, 0);

  // The constant stays set, yet the texture wins once it is there. Only this path gets the "one
  // minus" line; the constant above was written without it.
  m.set("color_tex", &described);
  m.frame();
  EXPECT_EQ(m.write("getReflectionColor", "out", "OpenCL"),
            "// BRDFMirror " + id + ": BEGIN \"getReflectionColor\"\n"
            "\tout = testTexColor((float4)(0.250000f, 0.500000f, 0.750000f, 0.0f));\n"
            "out = (float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - out;\n"
            "// BRDFMirror " + id + ": END \"getReflectionColor\"\n");
}

// Only the id makes identifiers; the name stays inside its comment lines.
TEST(BRDFMirrorRTTest, IdentifiersFromTheIdOnly) {
  LoadedMirror m;
  ASSERT_TRUE(m.ok());
  m.plugin->setPluginName("mirror */ x");
  // 0x80000001 is 2147483649 unsigned. Printed as a signed number it would be -2147483647, and the
  // minus sign would break the identifier.
  m.plugin->instanceId = 0x80000001u;
  m.frame();
  const std::string init = m.write("initBRDF", "", "OpenCL");
  EXPECT_NE(init.find("float4 reflectionColor_2147483649 = (float4)(0.f,0.f,0.f,0.f);\n"), std::string::npos) << init;
  EXPECT_NE(init.find("// Initialize BRDF for plugin mirror */ x\n"), std::string::npos) << init;
  // An underscore joins the id to each variable name, so "_mirror" would turn up here if the
  // plug-in's name were used in the same way.
  EXPECT_EQ(init.find("_mirror"), std::string::npos);
}

// Joins the three fragments into one program. describedTextureOCL goes first because OpenCL C
// needs a function declared before the code that calls it. Call frame() on the mirror beforehand,
// as for any other text.
std::string kernelOf(LoadedMirror& m) {
  return std::string(describedTextureOCL) + mtlOCLKernel(m.write("initBRDF", "", "OpenCL"),
                                                         m.write("evalBRDF", "shaded", "OpenCL"),
                                                         m.write("traceForward", "traced", "OpenCL"));
}

// Every fragment builds, and a run chooses between reflection (1) and
// passing through (2) by the mean transparency against the path chooser 0.5.
TEST(BRDFMirrorRTTest, FragmentsBuildAndRunOnTheDevice) {
  OpenCLProgram device;
  // A machine without a usable OpenCL device skips the test instead of failing it.
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  DescribedTexture color(AColor(0.2f, 0.4f, 0.6f, 1)), clear(AColor(Color(0.75f), 1));
  struct Case {
    const char* label;
    std::function<void(LoadedMirror&)> set;
    float traced;
  };
  // The reflection probability is 1 minus the mean transparency. The defaults give 1 - 0 = 1,
  // above the chooser's 0.5, so the ray reflects; a transparency of 0.75 gives 0.25, below it, so
  // the ray passes through.
  const Case cases[] = {
      {"defaults: reflects", [](LoadedMirror&) {}, 1},
      {"described colour and a transparency of 0.75: passes through",
       [&](LoadedMirror& m) {
         m.set("color_tex", &color);
         m.set("transparency_tex", &clear);
       },
       2},
      {"a name with line breaks, quotes and a comment's end, an id above 2^31",
       [](LoadedMirror& m) {
         // A raw line break would end a // comment and leave the rest of the name as code, and a
         // backslash at the end would pull the next line into the comment. The program builds only
         // if both are dealt with.
         m.plugin->setPluginName("bad\nname\" */ #define x\r\\");
         m.plugin->instanceId = 0x80000001u;
       },
       1},
      {"the largest id", [](LoadedMirror& m) { m.plugin->instanceId = 0xffffffffu; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMirror m;
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frame();
    const std::string program = kernelOf(m);
    ASSERT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << numbered(program);
    const Vector view = normalize(Vector(0.3f, 0.1f, -1));
    std::vector<float> in = {view.x, view.y, view.z, 0, 0, 1, 0, 0, 1, 1, 0};
    // Five results come back, and the last is the value traceForward left in `traced`. It is a
    // small whole number, so the comparison can be exact.
    std::vector<float> out(5, 0.0f);
    ASSERT_TRUE(device.run("shade", {&in, &out}, 1)) << device.error;
    EXPECT_EQ(out[4], c.traced);
  }
}

}  // namespace
