// BRDFDiffuse for the real-time renderer through the loaded library: the
// "MaterialDescriptor" text for constants and described textures, the
// OpenCL fragments built on pocl's CPU device after the engine's stand-ins
// (defaults, a described texture, names that try to break out of their
// comment, ids from 2^31 on, two plug-ins in one kernel), one run of
// initBRDF + evalBRDF against the BSDF's eval, and the answers for modes and
// fragments it does not serve.
#include "platform/core/ShaderSource.h"
#include "platform/testing/MtlOCLPrelude.h"
#include "platform/testing/OpenCLProgram.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfdiffuse/tests/LoadedDiffuse.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace TUtils;
using namespace TUtils::DiffuseTest;

namespace {

// Asks the plug-in for one fragment and returns the text it wrote. A new ShaderSource per call
// keeps the answers apart, and the return code is checked here: callers that expect a refusal pass
// 0 and compare the returned text with the empty string.
std::string write(LoadedDiffuse& m, const char* what, const char* result, const char* mode, int expect = 1) {
  ShaderSource s;
  EXPECT_EQ(m.rt()->writeRTSource(what, result, mode, s, nullptr), expect) << what << " " << mode;
  return s.getText();
}

TEST(BRDFDiffuseRTTest, MaterialDescriptor) {
  // The cases hand these textures over by address, so they are declared outside the loop and
  // outlive each plug-in that uses them.
  DescribedTexture described(AColor(0.25f, 0.5f, 0.75f, 1));
  TestTexture plain(AColor(Color(0.5f), 1));
  struct Case {
    const char* label;
    std::function<void(LoadedDiffuse&)> set;
    const char* text;
  };
  // A described texture takes the place of the constant line, with its multiplier and blendColor
  // after it. It prints four components where a constant prints three. A texture that cannot
  // describe itself leaves the constant in place, so its block reads as if no texture were set.
  const Case cases[] = {
      {"constants", [](LoadedDiffuse& m) { m.set("color", Color(0.2f, 0.4f, 0.6f)); },
       "diffuse\ncolor 0.200000 0.400000 0.600000\ntransparency\ncolor 0.000000 0.000000 0.000000\n"},
      {"a described colour texture",
       [&](LoadedDiffuse& m) {
         m.set("color_tex", &described);
         m.set("color_tex_mult", 0.5f);
         m.set("transparency", Color(0.1f));
       },
       "diffuse\ncolor 0.250000 0.500000 0.750000 1.000000\nbitmap_mult 0.500000\nblendColor\n"
       "transparency\ncolor 0.100000 0.100000 0.100000\n"},
      {"a texture without a real-time part: the constant",
       [&](LoadedDiffuse& m) {
         m.set("transparency_tex", &plain);
         m.set("transparency", Color(0.3f));
       },
       "diffuse\ncolor 1.000000 1.000000 1.000000\ntransparency\ncolor 0.300000 0.300000 0.300000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedDiffuse m;
    ASSERT_TRUE(m.ok());
    c.set(m);
    // The frame comes after the values are set, so the text written below reflects this case's
    // parameters.
    m.frame();
    // The fragment name is arbitrary and the result name empty because the description is expected
    // to depend on the mode alone.
    EXPECT_EQ(write(m, "anything", "", "MaterialDescriptor"), c.text);
  }
}

TEST(BRDFDiffuseRTTest, UnservedModesAndFragmentsWriteNothing) {
  LoadedDiffuse m;
  ASSERT_TRUE(m.ok());
  TestTexture plain(AColor(Color(0.5f), 1));
  m.set("color_tex", &plain);
  m.frame();
  // Mode names have to match exactly: these differ from the served ones in letter case, are
  // shortened, or are empty. The fragment asked for is one that "OpenCL" does serve, so only the
  // mode can cause the refusal.
  for (const char* mode : {"opencl", "OPENCL", "OCL", "materialdescriptor", ""}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(write(m, "initBRDF", "", mode, 0), "");
  }
  EXPECT_EQ(write(m, "shade", "x", "OpenCL", 0), "");
  EXPECT_EQ(write(m, "getDiffuseColor", "x", "OpenCL", 0), "") << "a texture without a real-time part";
  EXPECT_NE(write(m, "initBRDF", "", "OpenCL", 1), "") << "initBRDF still answers";
}

// Only BRDFDiffuse describes itself; both are BSDF plug-ins.
TEST(BRDFDiffuseRTTest, InterfacesOfBothPlugins) {
  for (const char* type : {"BRDFDiffuse", "BRDFDiffuse_forSSS"}) {
    SCOPED_TRACE(type);
    LoadedDiffuse m(type);
    ASSERT_TRUE(m.ok());
    // The object is asked here and the descriptor below. The two answers differ for BRDFDiffuse,
    // so a caller has to query the object to find the real-time part.
    EXPECT_EQ(m.plugin->getInterface(EXT_RTMTL) != nullptr, std::string(type) == "BRDFDiffuse");
    PluginDesc* desc = m.plugin->getPluginDesc();
    EXPECT_TRUE(desc->supportsInterface(EXT_BSDF));
    EXPECT_TRUE(desc->supportsInterface(EXT_TESK_PLUGIN));
    EXPECT_FALSE(desc->supportsInterface(EXT_RTMTL)) << "the real-time part is the object's";
    EXPECT_EQ(desc->getPluginID(), std::string(type) == "BRDFDiffuse" ? 2004101901 : 2007010103);
  }
}

// Names and ids: only the id makes identifiers; the name, whatever it holds,
// stays inside its comment lines.
TEST(BRDFDiffuseRTTest, IdentifiersFromTheIdOnly) {
  LoadedDiffuse m;
  ASSERT_TRUE(m.ok());
  m.plugin->setPluginName("BRDFDiffuse1");
  m.frame();
  // The id is read from the object and kept unsigned, the form in which the generated identifiers
  // print it.
  const unsigned id = PluginInterface::getPluginId(m.rt());
  const std::string init = write(m, "initBRDF", "", "OpenCL");
  // 0.5 is the start value in the declaration, not the material's colour. The white default is
  // assigned by the getDiffuseColor fragment checked below.
  EXPECT_NE(init.find("float4 diffuseColor__" + std::to_string(id) + "=(float4)(0.5f, 0.5f, 0.5f, 0.0f);\n"),
            std::string::npos)
      << init;
  EXPECT_NE(init.find("// Initialize BRDF for plugin BRDFDiffuse1\n"), std::string::npos);
  // In the comment line the name follows a space, so this search finds it only if it was joined to
  // an identifier as a suffix.
  EXPECT_EQ(init.find("__BRDFDiffuse1"), std::string::npos);
  const std::string color = write(m, "getDiffuseColor", "out", "OpenCL");
  // Comparing the whole text also proves that the fragment holds a single assignment to the
  // requested result between its two comment lines.
  EXPECT_EQ(color, "// BRDFDiffuse " + std::to_string(id) + ": BEGIN \"getDiffuseColor\"\n"
                   "out = (float4)( 1.000000, 1.000000, 1.000000, 0.0f );\n"
                   "// BRDFDiffuse " + std::to_string(id) + ": END \"getDiffuseColor\"\n");
}

// Builds a complete program: the described textures' OpenCL source first, since the fragments may
// call it, then the kernel around them. `init` is passed in so that a caller can join the initBRDF
// text of several plug-ins, while evalBRDF and traceForward come from `m` alone.
std::string kernelOf(const std::string& init, LoadedDiffuse& m) {
  return std::string(describedTextureOCL) +
         mtlOCLKernel(init, write(m, "evalBRDF", "shaded", "OpenCL"), write(m, "traceForward", "traced", "OpenCL"));
}

TEST(BRDFDiffuseRTTest, FragmentsBuildOnTheDevice) {
  OpenCLProgram device;
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  DescribedTexture color(AColor(0.2f, 0.4f, 0.6f, 1)), transparency(AColor(Color(0.25f), 1));
  struct Case {
    const char* label;
    std::function<void(LoadedDiffuse&)> set;
  };
  const Case cases[] = {
      {"defaults", [](LoadedDiffuse&) {}},
      {"described colour and transparency textures",
       [&](LoadedDiffuse& m) {
         m.set("color_tex", &color);
         m.set("transparency_tex", &transparency);
       }},
      {"a name with line breaks, quotes and a comment's end, an id above 2^31",
       [](LoadedDiffuse& m) {
         // Either line break would end a line comment and turn the rest of the name into code, and
         // a backslash at the end of the line would pull the following line into the comment.
         m.plugin->setPluginName("bad\nname\" */ #define x\r\\");
         // Printed as signed, 0x80000001 would give -2147483647, and the minus sign would break
         // every identifier built from it. Unsigned it is 2147483649.
         m.plugin->instanceId = 0x80000001u;
       }},
      {"the largest id", [](LoadedDiffuse& m) { m.plugin->instanceId = 0xffffffffu; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedDiffuse m;
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frame();
    const std::string program = kernelOf(write(m, "initBRDF", "", "OpenCL"), m);
    EXPECT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << numbered(program);
  }
}

// Two plug-ins whose names agree in their first 31 characters and whose ids
// differ write into one kernel without a clash.
TEST(BRDFDiffuseRTTest, TwoPluginsInOneKernel) {
  OpenCLProgram device;
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  LoadedDiffuse a, b;
  ASSERT_TRUE(a.ok() && b.ok());
  a.plugin->setPluginName("BRDFDiffuse10");
  b.plugin->setPluginName("BRDFDiffuse11");
  a.plugin->instanceId = 10;
  b.plugin->instanceId = 11;
  a.frame();
  b.frame();
  // Both initBRDF texts land in the same kernel, so their variables share a scope and only the ids
  // 10 and 11 keep the declarations apart.
  const std::string program = kernelOf(write(a, "initBRDF", "", "OpenCL") + write(b, "initBRDF", "", "OpenCL"), a);
  EXPECT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << numbered(program);
}

// initBRDF + evalBRDF at a shading point against the BSDF's eval, with the
// light's density weighed against the diffuse sampling.
TEST(BRDFDiffuseRTTest, EvalMatchesTheBSDF) {
  OpenCLProgram device;
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  DescribedTexture color(AColor(0.6f, 0.4f, 0.2f, 1)), transparency(AColor(Color(0.25f), 1));
  LoadedDiffuse m;
  ASSERT_TRUE(m.ok());
  m.set("color_tex", &color);
  m.set("transparency_tex", &transparency);
  m.frame();
  const Vector view = normalize(Vector(0.3f, 0.1f, -1)), light = normalize(Vector(-0.4f, 0.1f, 0.9f));
  // Each density gets its own context and BSDF, while the plug-in and its single frame serve both
  // passes.
  for (const float pL : {0.8f, 3.0f}) {
    SCOPED_TRACE(pL);
    ShadingTestContext rc;
    rc.lookAlong(view);
    BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(bsdf, nullptr);
    BRDFSampler* front = bsdf->getBRDF(bsdfSideFront);
    ASSERT_NE(front, nullptr);
    Color lightColor(1.0f), orig(1.0f);
    // Light and original colour are white, so the result carries no tint but the material's own.
    // It is held by value because the sampler belongs to the BSDF that is given back on the next
    // line.
    const Color cpu = front->eval(rc, light, lightColor, orig, pL, evalFlagDiffuse);
    m.bsdfs->deleteBSDF(rc, bsdf, nullptr);

    const std::string program = kernelOf(write(m, "initBRDF", "", "OpenCL"), m);
    ASSERT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << numbered(program);
    // The order of these eleven floats is a contract with the kernel that mtlOCLKernel builds. The
    // BSDF above received pL itself, but the kernel gets its square: 0.64 for 0.8 and 9 for 3.
    std::vector<float> in = {view.x, view.y, view.z, 0, 0, 1, light.x, light.y, light.z, pL * pL, 0};
    std::vector<float> out(5, 0.0f);
    ASSERT_TRUE(device.run("shade", {&in, &out}, 1)) << device.error;
    EXPECT_NEAR(out[0], cpu.r, 1e-4);
    EXPECT_NEAR(out[1], cpu.g, 1e-4);
    EXPECT_NEAR(out[2], cpu.b, 1e-4);
    // Guards against an empty success: two black results would agree within the tolerance as well.
    EXPECT_GT(cpu.r, 0.05f);
  }
}

}  // namespace
