// The real-time texts of BRDFBlinn and BRDFWard through the loaded library:
// the default descriptions, back_side on, the colour inputs (the reflection
// the complement of the transparency), fragments that cannot be written,
// identifiers from the plug-in id only, every OpenCL fragment built on
// pocl's CPU device after the engine's stand-ins, and one run of Blinn's
// initBRDF + evalBRDF against the CPU BSDF's eval.
#include "platform/core/ShaderSource.h"
#include "platform/testing/MtlOCLPrelude.h"
#include "platform/testing/OpenCLProgram.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Blinn and Ward come from the same library, so only the plug-in type has to be chosen.
struct LoadedGlossyRT : LoadedBRDF {
  explicit LoadedGlossyRT(const char* type) : LoadedBRDF("tesk_BRDFBlinn", type) {}
};

// Compared as a whole, so the order of the entries and the six decimals count as much as the
// values.
const char* const blinnDefault =
    "lock_glossiness 0\naffect_shadows 0\ndouble_sided 0\nreflect_on_backside 0\nclamp_colors 1\nbrdf_type 1\n"
    "hilight_glossiness\nfloat_value 0.800000\nreflection_glossiness\nfloat_value 0.800000\n"
    "reflection\ncolor 1.000000 1.000000 1.000000\ntransparency\ncolor 0.000000 0.000000 0.000000\n"
    "subtex\nbitmap -976\ncompatibility_with 1\nreflection_maxdepth -1\n";

// Each case changes a fresh plug-in, runs one frame and hands the written description to its own
// check. Whole texts are compared where the layout matters, and fragments where only one entry
// does.
TEST(GlossyRTTest, MaterialDescriptors) {
  // Declared ahead of the loop so that it outlives each plug-in that is given its address.
  DescribedTexture glossy(0.4f);
  struct Case {
    const char* label;
    const char* type;
    std::function<void(LoadedGlossyRT&)> set;
    std::function<void(const std::string&)> expect;
  };
  const Case cases[] = {
      {"default Blinn", "BRDFBlinn", [](LoadedGlossyRT&) {},
       [](const std::string& text) { EXPECT_EQ(text, blinnDefault); }},
      {"Blinn with back_side: no sub-texture block", "BRDFBlinn", [](LoadedGlossyRT& m) { m.set("back_side", true); },
       [](const std::string& text) {
         // Cuts the three lines of the sub-texture block out of the middle and keeps
         // reflection_maxdepth after them. If the block were not in the default text, find would
         // answer npos and erase would throw, so the case cannot pass by accident.
         std::string want = blinnDefault;
         want.erase(want.find("subtex\n"), std::string("subtex\nbitmap -976\ncompatibility_with 1\n").size());
         EXPECT_EQ(text, want);
       }},
      {"Blinn with a described glossiness texture: blended, the value always", "BRDFBlinn",
       [&](LoadedGlossyRT& m) {
         m.set("hilightGlossiness_tex", &glossy);
         m.set("hilightGlossiness_tex_mult", 0.5f);
       },
       [](const std::string& text) {
         // The texture's 0.4 and its multiplier 0.5 come first, then the plain value 0.8, which
         // must be written even though a texture is present.
         EXPECT_NE(text.find("hilight_glossiness\nfloat 0.400000\nbitmap_mult 0.500000\nblendColor\n"
                             "float_value 0.800000\n"),
                   std::string::npos)
             << text;
       }},
      {"default Ward", "BRDFWard", [](LoadedGlossyRT&) {},
       [](const std::string& text) {
         // Ward writes its entries in another order than Blinn, with brdf_type 2 and the key
         // "float" where Blinn has "float_value".
         EXPECT_EQ(text,
                   "reflection\ncolor 1.000000 1.000000 1.000000\ntransparency\ncolor 0.000000 0.000000 0.000000\n"
                   "subtex\nbitmap -976\ncompatibility_with 1\nreflection_glossiness\nfloat 0.800000\n"
                   "lock_glossiness 0\naffect_shadows 0\ndouble_sided 0\nreflect_on_backside 0\nclamp_colors 1\n"
                   "reflection_maxdepth -1\nbrdf_type 2\nhilight_glossiness\nfloat 0.800000\n");
       }},
      {"Ward with a described reflection glossiness: no multiplier, no blend", "BRDFWard",
       [&](LoadedGlossyRT& m) { m.set("reflectionGlossiness_tex", &glossy); },
       [](const std::string& text) {
         // lock_glossiness has to follow the texture's value directly, so a bitmap_mult or
         // blendColor line in between would make the search fail.
         EXPECT_NE(text.find("reflection_glossiness\nfloat 0.400000\nlock_glossiness 0\n"), std::string::npos) << text;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedGlossyRT m(c.type);
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frame();
    // Starts at 0, so the 1 expected below can only have come from write.
    int answer = 0;
    c.expect(m.write("anything", "", "MaterialDescriptor", &answer));
    EXPECT_EQ(answer, 1);
  }
}

// The reflection colour is the complement of the transparency; a
// transparency texture without a real-time part writes nothing there and
// answers 0, and initBRDF still writes the rest.
TEST(GlossyRTTest, ColorInputs) {
  LoadedGlossyRT m("BRDFBlinn");
  ASSERT_TRUE(m.ok());
  // Three different channels show a swapped or uncomplemented one: 1 - 0.25 = 0.75, 1 - 0.5 = 0.5
  // and 1 - 1 = 0.
  m.set("transparency", Color(0.25f, 0.5f, 1.0f));
  m.frame();
  const std::string id = std::to_string(PluginInterface::getPluginId(m.rt()));
  EXPECT_EQ(m.write("getReflectionColor", "out", "OpenCL"),
            "// BRDFBlinn " + id + ": BEGIN \"getReflectionColor\"\n"
            "out = (float4)( 0.750000, 0.500000, 0.000000, 0.0f );\n"
            "// BRDFBlinn " + id + ": END \"getReflectionColor\"\n");
  EXPECT_EQ(m.write("getTransparencyColor", "out", "OpenCL"),
            "// BRDFBlinn " + id + ": BEGIN \"getTransparencyColor\"\n"
            "out = (float4)( 0.250000, 0.500000, 1.000000, 0.0f );\n"
            "// BRDFBlinn " + id + ": END \"getTransparencyColor\"\n");
  // Starts at 1 this time, so the expected 0 must be written by the call. "shade" is a name the
  // plug-in does not answer, and the text stays empty.
  int answer = 1;
  EXPECT_EQ(m.write("shade", "out", "OpenCL", &answer), "");
  EXPECT_EQ(answer, 0);

  TestTexture plain(AColor(Color(0.5f), 1));
  m.set("transparency_tex", &plain);
  m.frame();
  EXPECT_EQ(m.write("getReflectionColor", "out", "OpenCL", &answer), "");
  EXPECT_EQ(answer, 0);
  const std::string init = m.write("initBRDF", "", "OpenCL", &answer);
  EXPECT_EQ(answer, 1);
  // The fragment markers must be missing too, so a colour that cannot be written leaves no
  // half-finished block inside initBRDF.
  EXPECT_EQ(init.find("BEGIN"), std::string::npos) << init;
  EXPECT_NE(init.find("float reflectGlossiness_" + id + "=-1.0f;\n"), std::string::npos) << init;
}

TEST(GlossyRTTest, InterfacesAndIdentifiers) {
  for (const char* type : {"BRDFBlinn", "BRDFWard"}) {
    SCOPED_TRACE(type);
    LoadedGlossyRT m(type);
    ASSERT_TRUE(m.ok());
    ASSERT_NE(m.rt(), nullptr);
    m.plugin->setPluginName("glossy */ x");
    // 0x80000001 is 2147483649, beyond a signed 32-bit integer. Printed as signed it would be
    // negative, and the minus sign would break every identifier built from it.
    m.plugin->instanceId = 0x80000001u;
    m.frame();
    const std::string init = m.write("initBRDF", "", "OpenCL");
    EXPECT_NE(init.find("float4 reflectionColor_2147483649 = (float4)(0.f,0.f,0.f,0.f);\n"), std::string::npos)
        << init;
    EXPECT_NE(init.find("// Initialize BRDF for plugin glossy */ x\n"), std::string::npos) << init;
  }
  // Cook-Torrance comes from the same library but offers no real-time interface.
  LoadedBRDF cookTorrance("tesk_BRDFBlinn", "BRDFCookTorrance");
  ASSERT_TRUE(cookTorrance.ok());
  EXPECT_EQ(cookTorrance.rt(), nullptr);
}

// Builds a complete program from the plug-in's three fragments, with the texture helpers in front
// because OpenCL C needs a function declared before its use. The three writes are arguments of one
// call, so C++ leaves their order open and none may rely on another having run.
std::string kernelOf(LoadedGlossyRT& m) {
  return std::string(describedTextureOCL) + mtlOCLKernel(m.write("initBRDF", "", "OpenCL"),
                                                         m.write("evalBRDF", "shaded", "OpenCL"),
                                                         m.write("traceForward", "traced", "OpenCL"));
}

TEST(GlossyRTTest, FragmentsBuildOnTheDevice) {
  OpenCLProgram device;
  // A machine without an OpenCL device skips the test with the reason and does not fail it.
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  DescribedTexture transparency(AColor(Color(0.25f), 1));
  struct Case {
    const char* label;
    std::function<void(LoadedGlossyRT&)> set;
  };
  const Case cases[] = {
      {"defaults", [](LoadedGlossyRT&) {}},
      {"a described transparency texture", [&](LoadedGlossyRT& m) { m.set("transparency_tex", &transparency); }},
      {"mirrors", [](LoadedGlossyRT& m) {
         m.set("reflectionGlossiness", 1.0f);
         m.set("hilightGlossiness", 1.0f);
       }},
      {"a name with line breaks, quotes and a comment's end, an id above 2^31",
       [](LoadedGlossyRT& m) {
         // A raw line break would end a line comment and turn the rest of the name into code, here
         // a #define. A backslash at the end would pull the next line into the comment. The build
         // fails if either gets through.
         m.plugin->setPluginName("bad\nname\" */ #define x\r\\");
         m.plugin->instanceId = 0x80000001u;
       }},
      {"the largest id", [](LoadedGlossyRT& m) { m.plugin->instanceId = 0xffffffffu; }},
  };
  for (const char* type : {"BRDFBlinn", "BRDFWard"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.label);
      LoadedGlossyRT m(type);
      ASSERT_TRUE(m.ok());
      c.set(m);
      m.frame();
      const std::string program = kernelOf(m);
      // On failure the program is printed with line numbers, so the compiler's messages can be
      // matched to it.
      EXPECT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << numbered(program);
    }
}

// Blinn's initBRDF + evalBRDF at a shading point against the BSDF's eval,
// the light's density weighed against the lobe's.
TEST(GlossyRTTest, BlinnEvalMatchesTheBSDF) {
  OpenCLProgram device;
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  LoadedGlossyRT m("BRDFBlinn");
  ASSERT_TRUE(m.ok());
  m.set("hilightGlossiness", 0.6f);
  m.frame();
  // The mirror direction of this view is (0.3, 0.1, 1) before normalising. The light lies well off
  // it, so the lobe's falloff is compared and not just its peak.
  const Vector view = normalize(Vector(0.3f, 0.1f, -1)), light = normalize(Vector(-0.25f, -0.05f, 0.9f));
  // Two light densities, since one alone could agree by chance even if the two sides weighed it
  // differently.
  for (const float pL : {0.8f, 3.0f}) {
    SCOPED_TRACE(pL);
    ShadingTestContext rc;
    rc.lookAlong(view);
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    BRDFSampler* front = bsdf->getBRDF(bsdfSideFront);
    ASSERT_NE(front, nullptr);
    Color lightColor(1.0f), orig(1.0f);
    const Color cpu = front->eval(rc, light, lightColor, orig, pL, evalFlagSpecular);
    // Given back before the device steps, whose ASSERT lines leave the test at once when they
    // fail.
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);

    const std::string program = kernelOf(m);
    ASSERT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << numbered(program);
    // The kernel expects the light's density already squared, 0.64 and 9 for the two runs, whereas
    // eval above takes it unsquared.
    std::vector<float> in = {view.x, view.y, view.z, 0, 0, 1, light.x, light.y, light.z, pL * pL, 0};
    std::vector<float> out(5, 0.0f);
    ASSERT_TRUE(device.run("shade", {&in, &out}, 1)) << device.error;
    EXPECT_NEAR(out[0], cpu.r, 1e-4);
    EXPECT_NEAR(out[1], cpu.g, 1e-4);
    EXPECT_NEAR(out[2], cpu.b, 1e-4);
    // Without this, two black results would agree and the comparison would prove nothing.
    EXPECT_GT(cpu.r, 0.05f);
  }
}

}  // namespace
