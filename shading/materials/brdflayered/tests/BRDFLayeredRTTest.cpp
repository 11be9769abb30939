// BRDFLayered for the real-time renderer through the loaded library, over
// the built diffuse BRDFs: nothing without layers, the material tree, the
// description text (coat layers, weights, the escaped name), the
// transparency fragment, the traceForward chain past a layer without a BSDF,
// and nested layered BRDFs whose OpenCL builds on pocl's CPU device with
// names of their own.
#include "platform/core/ShaderSource.h"
#include "platform/testing/MtlOCLPrelude.h"
#include "platform/testing/OpenCLProgram.h"
#include "shading/materials/brdflayered/BRDFLayered.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"
#include "shading/materials/framework/tests/LoadedLayers.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;
using Testing::DescribedTexture;
using Testing::LoadedLayers;

namespace {

// Fills the layered plug-in's parameters, has it write its real-time text and compares that text
// with what is expected. Each test sets the parameters first, then calls frameAll so that the
// plug-in takes them in, then write, which asks for one fragment in one mode, checks the returned
// status and hands the text back. A parameter changed later needs another frameAll before the next
// write. Most tests compare strings; the last one joins three fragments into a kernel and compiles
// it.
struct LayeredRT : LoadedLayers {
  LayeredRT() : LoadedLayers("tesk_BRDFLayered", "BRDFLayered", "layered1") {}
  std::string write(RTMtlInterface* rt, const char* what, const char* result, const char* mode, int expect = 1) {
    ShaderSource s;
    EXPECT_EQ(rt->writeRTSource(what, result, mode, s, nullptr), expect) << what << " " << mode;
    return s.getText();
  }
  std::string write(const char* what, const char* result, const char* mode, int expect = 1) {
    return write(rt(), what, result, mode, expect);
  }
};

// The search goes on one character past the start of the last match, so overlapping matches count
// too: "aa" is found twice in "aaa".
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(BRDFLayeredRTTest, RealTimePartIsTheObjectsNotTheDescriptors) {
  LayeredRT m;
  ASSERT_TRUE(m.ok());
  Testing::expectBSDFDescriptor(m, true);
}

TEST(BRDFLayeredRTTest, NoLayersNoAnswer) {
  LayeredRT m;
  ASSERT_TRUE(m.ok());
  m.set("brdfs", m.list({}));
  m.frameAll();
  for (const char* mode : {"HierarchyDescriptor", "MaterialDescriptor", "OpenCL"})
    for (const char* what : {"initBRDF", "evalBRDF", "traceForward", "getTransparencyColor"}) {
      SCOPED_TRACE(std::string(mode) + " " + what);
      // Both halves matter: the status must be 0 and the source must stay empty, so a caller that
      // appends fragments to one source gets no half-written text from a refusal.
      EXPECT_EQ(m.write(what, "v", mode, 0), "");
    }
}

TEST(BRDFLayeredRTTest, MaterialTree) {
  LayeredRT m;
  ASSERT_TRUE(m.ok());
  Plugin* forSSS = m.add("BRDFDiffuse_forSSS", "notDescribed");
  // Four entries but two children: the null entry and the one named notDescribed are left out of
  // the count as well as of the tree.
  m.set("brdfs", m.list({m.diffuse("a", Color(1.0f)), forSSS, nullptr, m.diffuse("b", Color(1.0f))}));
  m.frameAll();
  // Diffuse BRDFs write nothing for the tree: each is followed by an empty one.
  EXPECT_EQ(m.write("x", "", "HierarchyDescriptor"), "Num_children: 2\nNum_children: 0\nNum_children: 0\n");
}

TEST(BRDFLayeredRTTest, MaterialDescriptor) {
  LayeredRT m;
  ASSERT_TRUE(m.ok());
  DescribedTexture weight(AColor(Color(0.25f), 1)), transparency(AColor(0.5f, 0.6f, 0.7f, 1));
  Plugin* forSSS = m.add("BRDFDiffuse_forSSS", "notDescribed");
  m.set("brdfs", m.list({m.diffuse("a", Color(0.2f, 0.4f, 0.6f)), forSSS, m.diffuse("b", Color(1.0f))}));
  // Weights pair with layers by list position. The single one goes to entry 0, so "b" at entry 2
  // has none and its weight_map is written as -1.0 three times.
  m.set("weights", m.list({&weight}));
  m.set("transparency", Color(0.1f, 0.2f, 0.3f));
  // The name holds a quote, a line break and a backslash. Each must come out as a two-character
  // escape, since a raw quote or line break would end the quoted name early.
  m.plugin->setPluginName("coat \"one\"\nline\\");
  m.frameAll();
  const std::string coatA =
      "<coatlayer_begin>\nweight_map\ncolor 0.250000 0.250000 0.250000 1.000000\n"
      "diffuse\ncolor 0.200000 0.400000 0.600000\ntransparency\ncolor 0.000000 0.000000 0.000000\n<coatlayer_end>\n";
  const std::string coatB =
      "<coatlayer_begin>\nweight_map\ncolor -1.0 -1.0 -1.0\n"
      "diffuse\ncolor 1.000000 1.000000 1.000000\ntransparency\ncolor 0.000000 0.000000 0.000000\n<coatlayer_end>\n";
  EXPECT_EQ(m.write("x", "", "MaterialDescriptor"),
            "dbgmtlname \"coat \\\"one\\\"\\nline\\\\\"\ntransparency\ncolor 0.100000 0.200000 0.300000\n" + coatA + coatB);
  m.set("transparency_tex", &transparency);
  m.frameAll();
  const std::string text = m.write("x", "", "MaterialDescriptor");
  // The search text spans the end of the transparency block and the start of the first coat, which
  // proves that the texture's four components took the place of the plain colour and not that they
  // were added elsewhere.
  EXPECT_NE(text.find("transparency\ncolor 0.500000 0.600000 0.700000 1.000000\n<coatlayer_begin>"), std::string::npos)
      << text;
}

TEST(BRDFLayeredRTTest, TransparencyFragment) {
  DescribedTexture transparency(AColor(0.5f, 0.6f, 0.7f, 1));
  for (const float mult : {0.0f, 0.5f}) {
    SCOPED_TRACE(mult);
    LayeredRT m;
    ASSERT_TRUE(m.ok());
    m.set("brdfs", m.list({m.diffuse("a", Color(1.0f))}));
    m.set("transparency", Color(0.1f, 0.2f, 0.3f));
    m.set("transparency_tex", &transparency);
    m.set("transparency_tex_mult", mult);
    m.frameAll();
    const std::string text = m.write("getTransparencyColor", "t", "OpenCL");
    EXPECT_NE(text.find("float4 transpColor=(float4)(0.100000, 0.200000, 0.300000, 0.0f);\n"), std::string::npos);
    // Comparing two truth values checks both directions: at 0.5 the texture code must be there, at
    // 0 it must be left out entirely, although a texture is set.
    EXPECT_EQ(text.find("transpTex") != std::string::npos, mult != 0) << text;
    EXPECT_NE(text.find("t=transpColor;\n}\n"), std::string::npos) << text;
  }
}

// Three layers, the second without a BSDF: the chain nests layers 0 and 2
// and ends with the variable set to 0.
TEST(BRDFLayeredRTTest, TraceForwardChainSkipsALayerWithoutABSDF) {
  LayeredRT m;
  ASSERT_TRUE(m.ok());
  m.set("brdfs", m.list({m.diffuse("a", Color(1.0f)), nullptr, m.diffuse("b", Color(1.0f))}));
  m.frameAll();
  const std::string text = m.write("traceForward", "traced", "OpenCL");
  // Three list entries give two tests, one per layer that has a BSDF. The null entry must not open
  // a block, or the nesting would no longer match the layers.
  EXPECT_EQ(occurrences(text, "if (traced==2) {"), 2) << text;
  EXPECT_EQ(occurrences(text, "//BRDFDiffuse::traceForward()"), 2) << text;
  EXPECT_EQ(occurrences(text, "traced=0;"), 1) << text;
  // Each nested test is closed only after the last layer, so a miscounted layer shows up here as
  // unequal braces.
  EXPECT_EQ(occurrences(text, "{"), occurrences(text, "}")) << text;
}

// An outer layered BRDF over an inner one and a diffuse layer: distinct
// names per plug-in id (one above 2^31), and the three fragments build.
TEST(BRDFLayeredRTTest, NestedLayeredBRDFsBuildOnTheDevice) {
  OpenCLProgram device;
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  LayeredRT m;
  ASSERT_TRUE(m.ok());
  Plugin* inner = m.add("BRDFLayered", "inner\nname");
  ASSERT_NE(inner, nullptr);
  inner->instanceId = 5;
  // As an unsigned number this id is 2147483649. Printed as a signed int it would be negative, and
  // the minus sign would break every identifier that ends in the id.
  m.plugin->instanceId = 0x80000001u;
  m.setOn(inner, "brdfs", m.list({m.diffuse("a", Color(0.8f)), m.diffuse("b", Color(0.5f), Color(0.3f))}));
  m.set("brdfs", m.list({inner, m.diffuse("c", Color(0.4f))}));
  m.set("transparency", Color(0.2f));
  m.frameAll();
  const std::string init = m.write("initBRDF", "", "OpenCL");
  const std::string eval = m.write("evalBRDF", "shaded", "OpenCL");
  const std::string trace = m.write("traceForward", "traced", "OpenCL");
  for (const char* name : {"lorig_", "borig_", "brdf_transpColor_", "lightAmount_"}) {
    SCOPED_TRACE(name);
    EXPECT_NE((init + eval).find(name + std::to_string(0x80000001u)), std::string::npos);
    EXPECT_NE((init + eval).find(name + std::string("5")), std::string::npos);
  }
  // The name has a line break in it. Copied raw into a line comment, the comment would end there
  // and "name" would be compiled as code.
  EXPECT_EQ((init + eval + trace).find("inner\nname"), std::string::npos) << "the name stays inside comments";
  // The test declares brdfContrib ahead of the eval text and copies it to shaded afterwards,
  // because the fragment is spliced into a kernel body and is not a function of its own.
  const std::string program =
      mtlOCLKernel(init, "float4 brdfContrib=(float4)(0.0f, 0.0f, 0.0f, 0.0f);\n" + eval + "shaded=brdfContrib;\n",
                   trace);
  EXPECT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << numbered(program);
}

}  // namespace
