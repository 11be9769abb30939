// The standard material's real-time part: the "MaterialDescriptor" text of
// the default material and of one with every switch set (golden files), the
// fragments' answers for unknown names and undescribed textures, the
// constant look-ups at an empty context, the plug-in's name and id in the
// generated code, and texprobe -rt on a material. TESK_WRITE_LISTINGS=1
// rewrites the golden files.
#include "platform/core/ShaderSource.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"
#include "shading/stdmtl/tests/LoadedMaterial.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

// Loads a material, changes its parameters, runs frame() and then compares the text its real-time
// interface writes with exact strings, fragments of text or golden files. Mode
// "MaterialDescriptor" yields a description of the whole material, while "OCL" yields the one
// fragment asked for by name. An answer of 1 goes with written text and 0 with none. Parameters
// are set before frame(), but the instance id may follow it. The last test takes the same route
// through a separate texprobe process.
RTMtlInterface* rtOf(LoadedMaterial& m) { return static_cast<RTMtlInterface*>(m.plugin->getInterface(EXT_RTMTL)); }

// Each call starts with an empty ShaderSource, so the returned text holds this request alone and
// can be compared whole. The answer is stored only if the caller passes a pointer for it.
std::string written(LoadedMaterial& m, const char* what, const char* result = "r", const char* mode = "OCL",
                    int* answer = nullptr) {
  ShaderSource s;
  const int a = rtOf(m)->writeRTSource(what, result, mode, s, nullptr);
  if (answer) *answer = a;
  return s.getText();
}

void expectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(TESK_SOURCE_DIR) + "/shading/stdmtl/tests/golden/" + name;
  // In rewriting mode the function returns before any comparison, so such a run says nothing about
  // whether the text was right. Only the exact value "1" turns it on.
  if (const char* w = std::getenv("TESK_WRITE_LISTINGS"); w && std::string(w) == "1") {
    std::ofstream(path) << text;
    return;
  }
  std::ifstream in(path);
  // A failed ASSERT leaves this helper only; the calling test goes on, with the failure recorded.
  ASSERT_TRUE(in) << "missing " << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << path;
}

// Every switch of the description set, every texture described.
struct EverySwitch {
  // The parameters hold the addresses of these members, so the object has to outlive the material
  // that uses them; the test declares it first for that reason. The values differ from one
  // another, so two textures swapped in the description would change the golden text.
  DescribedTexture opacity{0.75f}, diffuse{Color(0.1f, 0.2f, 0.3f)}, emission{Color(0.4f, 0.5f, 0.6f)},
      reflect{Color(0.7f, 0.8f, 0.9f)}, refract{Color(0.25f, 0.5f, 0.75f)}, reflectGloss{0.8f}, refractGloss{0.6f},
      hilightGloss{0.7f}, fresnelIor{1.33f}, refractIor{1.5f};
  void apply(LoadedMaterial& m) {
    auto tex = [&](const char* name, DescribedTexture& t) { m.set(name, TeskParamValue::ofPlugin(&t)); };
    tex("opacity", opacity);
    tex("diffuse", diffuse);
    tex("self_illumination", emission);
    tex("reflect", reflect);
    tex("refract", refract);
    tex("reflect_glossiness", reflectGloss);
    tex("refract_glossiness", refractGloss);
    tex("hilight_glossiness", hilightGloss);
    tex("fresnel_ior", fresnelIor);
    tex("refract_ior", refractIor);
    // With the lock on, the highlight glossiness is taken from the reflection glossiness, and the
    // texture set above would not show.
    m.set("hilight_glossiness_lock", 0);
    m.set("fresnel_ior_lock", 0);
    m.set("refract_affect_shadows", 1);
    m.set("option_double_sided", 0);
    m.set("option_reflect_on_back", 1);
    m.set("brdf_type", 2);
    m.set("option_fix_dark_edges", 0);
    m.set("option_glossy_rays_as_gi", 0);
    m.set("self_illumination_gi", 0);
    m.set("fresnel", 1);
    m.set("reflect_depth", 3);
    m.set("refract_depth", 4);
    m.set("refract_exit_color_on", 1);
    m.set("refract_exit_color", Color(0.5f, 0.25f, 0.125f));
    m.set("fog_color", Color(0.5f, 0.6f, 0.7f));
    m.set("fog_unit_scale_on", 0);
  }
};

TEST(StdMtlRTTest, MaterialDescriptorTexts) {
  {
    SCOPED_TRACE("default");
    LoadedMaterial m;
    ASSERT_TRUE(m.ok());
    m.frame();
    // The lines below use the interface without a check, so a null one has to end the test here.
    ASSERT_NE(rtOf(m), nullptr);
    EXPECT_STREQ(rtOf(m)->getName(), "EXT_RTMTL");
    int answer = 0;
    const std::string text = written(m, "anything", "r", "MaterialDescriptor", &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(text.rfind("transparency\ncolor 0.0 0.0 0.0\n", 0), 0u);  // nothing described before it
    expectGolden("descriptor-default.txt", text);
  }
  {
    SCOPED_TRACE("every switch");
    EverySwitch textures;
    LoadedMaterial m;
    ASSERT_TRUE(m.ok());
    textures.apply(m);
    m.frame();
    const std::string text = written(m, "", "r", "MaterialDescriptor");
    // rfind() with position 0 can match only at the start, so this tests how the text begins. The
    // opacity of 0.75 is printed with six decimals.
    EXPECT_EQ(text.rfind("opacity\nfloat 0.750000\nsubtex\nbitmap -973\ndiffuse\n", 0), 0u);
    expectGolden("descriptor-every-switch.txt", text);
  }
}

TEST(StdMtlRTTest, FragmentsThatWriteNothing) {
  LoadedMaterial m;
  ASSERT_TRUE(m.ok());
  m.setTexture("diffuse", Color(0.5f));  // a texture without a real-time part
  m.setTexture("reflect", Color(0.5f));
  m.frame();
  // The two colour names are valid, but the textures set above have nothing to write for them.
  // "initbrdf" shows that names are case-sensitive: "initBRDF" is answered below.
  for (const char* what : {"unknownFragment", "getDiffuseColor", "getReflectionColor", "", "initbrdf"}) {
    SCOPED_TRACE(what);
    // Starting from -1 shows that the 0 came from the call.
    int answer = -1;
    EXPECT_EQ(written(m, what, "r", "OCL", &answer), "");
    EXPECT_EQ(answer, 0);
  }
  int answer = -1;
  ShaderSource s;
  EXPECT_EQ(rtOf(m)->writeRTSource(nullptr, "r", "OCL", s, nullptr), 0);
  EXPECT_EQ(s.getText(), "");
  // initBRDF still builds, with the default diffuse colour.
  const std::string init = written(m, "initBRDF", "r", "OCL", &answer);
  EXPECT_EQ(answer, 1);
  // A described diffuse texture brings a BEGIN line with it, so its absence shows that no texture
  // text was put in.
  EXPECT_EQ(init.find("BEGIN"), std::string::npos);
}

TEST(StdMtlRTTest, ConstantLookUpsAtAnEmptyContext) {
  struct Case {
    const char* label;
    std::function<void(LoadedMaterial&)> given;
    const char* what;
    std::string expected;
  };
  // The strings are compared whole, down to spaces and the final newline, so a mere change of
  // formatting in the generator fails here.
  const Case cases[] = {
      {"no refract texture: black", [](LoadedMaterial&) {}, "getRefractionColor",
       "c = (float4)(0.000000f, 0.000000f, 0.000000f, 0.0f );\n"},
      {"constant refract", [](LoadedMaterial& m) { m.setTexture("refract", Color(0.25f, 0.5f, 1.0f)); },
       "getRefractionColor", "c = (float4)(0.250000f, 0.500000f, 1.000000f, 0.0f );\n"},
      {"no refract_ior texture: constIor", [](LoadedMaterial&) {}, "getRefractionIOR", "c=1.600000f;\n"},
      {"refract_ior dropped by a plain opacity: constIor 1",
       [](LoadedMaterial& m) {
         // The 1.5 must not reach the text: once opacity is set to 0.5, the look-up gives
         // 1.000000, and not the 1.600000 of an untouched material either.
         m.setTexture("refract_ior", 1.5f);
         m.set("opacity", 0.5f);
       },
       "getRefractionIOR", "c=1.000000f;\n"},
      {"constant refract_ior", [](LoadedMaterial& m) { m.setTexture("refract_ior", 1.33f); }, "getRefractionIOR",
       "c=1.330000f;\n"},
      {"transparency without refract_affect_shadows", [](LoadedMaterial&) {}, "getTransparencyColor",
       "c=(float4) (0.0f, 0.0f, 0.0f, 0.0f);\n"},
  };
  // A new material for each case keeps one case's parameters out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMaterial m;
    ASSERT_TRUE(m.ok());
    c.given(m);
    m.frame();
    int answer = 0;
    EXPECT_EQ(written(m, c.what, "c", "OCL", &answer), c.expected);
    EXPECT_EQ(answer, 1);
  }
}

TEST(StdMtlRTTest, DescribedDiffuseAndReflectionFragments) {
  DescribedTexture diffuse(Color(0.1f, 0.2f, 0.3f)), reflect(Color(0.5f));
  LoadedMaterial m;
  ASSERT_TRUE(m.ok());
  m.set("diffuse", TeskParamValue::ofPlugin(&diffuse));
  m.set("reflect", TeskParamValue::ofPlugin(&reflect));
  // This switch turns the transparency fragment from the constant zero of the test above into a
  // reference to the refraction colour variable.
  m.set("refract_affect_shadows", 1);
  m.frame();
  // Set after frame() and still expected in the text, so the id is read when the text is written.
  // It appears in the comment lines and as the suffix of refractionColor_77.
  m.plugin->instanceId = 77;
  EXPECT_EQ(written(m, "getDiffuseColor", "d"),
            "// BRDFTeskMtl 77: BEGIN \"getDiffuseColor\"\n"
            "\td = (float4)(0.100000f, 0.200000f, 0.300000f, 0.0f);\n"
            "// BRDFTeskMtl 77: END \"getDiffuseColor\"\n");
  EXPECT_EQ(written(m, "getReflectionColor", "rc"), "\trc = (float4)(0.500000f, 0.500000f, 0.500000f, 0.0f);\n");
  EXPECT_EQ(written(m, "getTransparencyColor", "t"), "t=refractionColor_77;\n");
}

// The plug-in's name goes into comments only, made harmless; the id is
// printed unsigned.
TEST(StdMtlRTTest, NameAndIdInTheGeneratedCode) {
  LoadedMaterial m;
  ASSERT_TRUE(m.ok());
  // Left as it is, the newline would end the // comment and turn "int x=1;" into live code, and
  // the final backslash would join the next line to the comment. Both must become underscores,
  // giving "glass_int x=1;_".
  m.plugin->setPluginName("glass\nint x=1;\\");
  m.frame();
  // Printed unsigned this is 2147483653. Printed signed it would be -2147483643, and a name ending
  // in "_-2147483643" is no identifier, hence the search for "_-" below.
  m.plugin->instanceId = 0x80000005u;  // above 2^31
  for (const char* what : {"initBRDF", "evalBRDF", "traceForward"}) {
    SCOPED_TRACE(what);
    const std::string text = written(m, what, "res");
    const std::string firstLine = text.substr(0, text.find('\n'));
    // The name has to be the very end of the first line, with nothing after it.
    EXPECT_EQ(firstLine.find("glass_int x=1;_"), firstLine.size() - std::strlen("glass_int x=1;_"));
    EXPECT_EQ(text.find("int x=1;\n"), std::string::npos);
    EXPECT_EQ(text.find('\\'), std::string::npos);
    EXPECT_EQ(text.find("_-"), std::string::npos);
    EXPECT_NE(text.find("_2147483653"), std::string::npos);
  }
}

TEST(StdMtlRTTest, BrdfTypeSelectsTheHighlightAndGlossinessForms) {
  DescribedTexture gloss(0.8f);
  struct Case {
    int type;
    const char* conversion;  // of the glossiness in initBRDF
    const char* highlight;   // in evalBRDF
    const char* sampling;    // in traceForward
  };
  // Types 0 and 1 share the conversion but differ in highlight and sampling; types 2 and 3 share
  // all three texts. For the glossiness 0.8 used here, the first conversion gives 1 / 0.2^3.5 - 1,
  // about 278.5, and the second 0.2 * 0.2 = 0.04. The bracket in "getSpecularDir(uv.x" keeps it
  // from matching getSpecularDirEx.
  const Case cases[] = {
      {0, "reflectGlossiness_5=(1.0f/pow(1.0f-reflectGlossiness_5, 3.5f)-1.0f);", "float4 reflectDir=viewDir-2.0f",
       "getSpecularDirEx"},
      {1, "reflectGlossiness_5=(1.0f/pow(1.0f-reflectGlossiness_5, 3.5f)-1.0f);", "float4 hn=matPostMultVec( &nm, hw );",
       "getSpecularDir(uv.x"},
      {2, "reflectGlossiness_5=(1.0f-reflectGlossiness_5)*(1.0f-reflectGlossiness_5);", "exp(-tanhSqr/",
       "float k=-log(1.0f-uv.x);"},
      {3, "reflectGlossiness_5=(1.0f-reflectGlossiness_5)*(1.0f-reflectGlossiness_5);", "exp(-tanhSqr/",
       "float k=-log(1.0f-uv.x);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    LoadedMaterial m;
    ASSERT_TRUE(m.ok());
    m.set("brdf_type", c.type);
    m.set("reflect_glossiness", TeskParamValue::ofPlugin(&gloss));
    m.frame();
    // The names searched for end in _5, so this id and the table have to change together.
    m.plugin->instanceId = 5;
    const std::string init = written(m, "initBRDF", "r");
    EXPECT_NE(init.find(c.conversion), std::string::npos) << init;
    EXPECT_NE(init.find("if (reflectGlossiness_5>1.0f-1e-6f) reflectGlossiness_5 = -1.0f;"), std::string::npos);
    EXPECT_NE(init.find("hilightGlossiness_5=reflectGlossiness_5;"), std::string::npos);  // locked
    EXPECT_NE(written(m, "evalBRDF", "r").find(c.highlight), std::string::npos);
    EXPECT_NE(written(m, "traceForward", "r").find(c.sampling), std::string::npos);
  }
}

TEST(StdMtlRTTest, TexprobePrintsAMaterialsTextAndFragments) {
  MtlTempFolder dir;
  // The scene gives no refract_ior, so the second run below must print the default of 1.6.
  const std::string scene = dir.write("mtl.json", R"({"render": {"width": 4, "height": 4},
    "plugins": [{"type": "BRDFTeskMtl", "name": "glass", "params": {"refract": [1, 1, 1]}}]})");
  ProgramRun run = runProgram("texprobe", "-plugindir " + pluginDirs() + " -rt MaterialDescriptor text " + scene + " glass");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // Searches the whole output, so other lines printed before the description do no harm.
  EXPECT_NE(run.out.find("transparency\ncolor 0.0 0.0 0.0\n"), std::string::npos) << run.out;
  run = runProgram("texprobe", "-plugindir " + pluginDirs() + " -rt OCL getRefractionIOR ior " + scene + " glass");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.out.find("ior=1.600000f;"), std::string::npos) << run.out;
  // An unknown fragment, answered with 0 inside the process, must become exit code 1 and a message
  // naming the material.
  run = runProgram("texprobe", "-plugindir " + pluginDirs() + " -rt OCL noSuchFragment x " + scene + " glass");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("glass"), std::string::npos) << run.errors;
}

}  // namespace
