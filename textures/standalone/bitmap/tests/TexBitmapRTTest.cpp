// TexBitmap's real-time description: the input names and the bitmap id
// under both gamma rules, the colour-space flags, a path cut to 511
// characters, the material descriptor's lines, the OpenCL colour and bump
// text byte for byte around the generator's code (both built on pocl's CPU
// device), the missing file and the missing bitmap; then the same texts
// through texprobe -rt.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/OCLSnippetHarness.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"
#include "textures/standalone/tests/BitmapFixtures.h"

using namespace textest;

namespace {

// The generated OpenCL puts the instance id into variable names such as uvwMat4711, so the id must
// be known for the expected texts to be written out.
constexpr int fixedId = 4711;

// The static loads the library once, at the first call, and keeps it until the program ends, so it
// outlives every rig that makes a generator from it.
LoadedLibrary& channelLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenChannel.so");
  return lib;
}

// Adds the real-time side to the common rig. bitmapTexture must run first, because rt and
// generatorText go through the self and generator pointers that it sets.
struct BitmapRTRig : StandaloneRig {
  // A TexBitmap of the fixed id over a UVWGenChannel, its bitmap `bitmap`.
  void bitmapTexture(Plugin* bitmap, Params more = {}) {
    generator = &make(channelLibrary(), "UVWGenChannel");
    Params params = {{"uvwgen", P(generator->plugin)}};
    // A null bitmap leaves the parameter out altogether instead of passing a null plug-in. This is
    // how the missing-bitmap cases are made.
    if (bitmap) params.push_back({"bitmap", P(bitmap)});
    params.insert(params.end(), more.begin(), more.end());
    self = &make(standaloneLibrary("TexBitmap"), "TexBitmap", params);
    // Replaces the id given at creation. It has to happen before any writeRTSource call whose text
    // is compared.
    self->plugin->instanceId = fixedId;
  }
  RTTexInterface* rt() const { return static_cast<RTTexInterface*>(self->plugin->getInterface(EXT_RTTEX)); }
  // Asks the generator itself for its code, in a source and data of its own. Expected texts embed
  // the result, so a change in the generator's code does not break them and only TexBitmap's own
  // part is pinned.
  std::string generatorText(const char* output, const char* var, const char* target) const {
    ShaderSource s;
    OCLData data;
    static_cast<RTTexInterface*>(generator->plugin->getInterface(EXT_RTTEX))->writeRTSource(output, var, target, s, &data);
    return s.getText();
  }
  Texture* generator = nullptr;
};

// The sampler is expected as a separate function of the ShaderSource, not inside the main text, so
// the tests compare it on its own.
const std::string samplerLine =
    "const sampler_t texLinearSampler = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_REPEAT | CLK_FILTER_LINEAR;\n";

TEST(TexBitmapRTTest, GammaRulesFlagsAndPaths) {
  const std::string longName(600, 'x');
  // bitmap, target and output are the input of a case. gamma, flags and file are what the one
  // recorded bitmap must then hold.
  struct Case {
    const char* label;
    Params bitmap;
    const char* target;
    const char* output;
    float gamma;
    int flags;
    std::string file;
  };
  // With sRGB the ParamList target gets gamma 2.2 and flags 1, while the other targets get 1 / 2.2
  // = 0.4545 and flags 2, or 6 with maya_compatible. Gamma space passes the given gamma on with
  // flags 1, and linear gives 1 and 0 even when a gamma of 1.8 is set. Without a gamma parameter
  // the sRGB setting has no effect.
  const Case cases[] = {
      {"ParamList, sRGB: gamma 2.2, flags 1", {{"gamma", F(1)}, {"color_space", I(2)}}, "ParamList", "color", 2.2f, 1,
       "a.png"},
      {"colour, sRGB: gamma 1/2.2, flags 2", {{"gamma", F(1)}, {"color_space", I(2)}}, "MaterialDescriptor", "color",
       0.45454544f, 2, "a.png"},
      {"colour, sRGB, maya_compatible: flags 6",
       {{"gamma", F(1)}, {"color_space", I(2)}, {"maya_compatible", B(true)}},
       "OCL",
       "color",
       0.45454544f,
       6,
       "a.png"},
      {"colour, gamma space: the gamma", {{"gamma", F(1.8)}, {"color_space", I(1)}}, "OCL", "color", 1.8f, 1, "a.png"},
      {"ParamList, gamma space: the gamma", {{"gamma", F(1.8)}}, "ParamList", "color", 1.8f, 1, "a.png"},
      {"colour, linear: gamma 1, flags 0", {{"gamma", F(1.8)}, {"color_space", I(0)}}, "OCL", "float", 1.0f, 0, "a.png"},
      {"no gamma given: the colour space is not read", {{"color_space", I(2)}}, "MaterialDescriptor", "color", 1.0f, 1,
       "a.png"},
      {"a path of 600 characters: its first 511", {}, "ParamList", "color", 1.0f, 1, longName.substr(0, 511)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BitmapRTRig rig;
    Params params = c.bitmap;
    // The long case passes all 600 characters, while c.file holds the 511 that must come back. No
    // image is written for these cases, so the description has to come from the parameters alone.
    params.push_back({"file", S(c.file == "a.png" ? "a.png" : longName)});
    CoreBitmap bmp(rig, params);
    rig.bitmapTexture(bmp.plugin);
    rig.begin();
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rig.rt()->writeRTSource(c.output, "v", c.target, s, &data), 1);
    // This stops the test on a wrong count, since the lines below index the first bitmap.
    ASSERT_EQ(data.getBitmaps().size(), 1u);
    EXPECT_EQ(data.getBitmaps()[0].file, c.file);
    EXPECT_FLOAT_EQ(data.getBitmaps()[0].gamma, c.gamma);
    EXPECT_EQ(data.getBitmaps()[0].flags, c.flags);
    // Only ParamList adds a float. It is 0 when the bitmap has a file, against the -1 expected in
    // WithoutAFileOrABitmap.
    if (std::string(c.target) == "ParamList") {
      EXPECT_EQ(s.getText(), "uvwgen\n");
      EXPECT_EQ(data.getFloats(), std::vector<float>{0.0f});
    }
  }
}

TEST(TexBitmapRTTest, TextsByteForByte) {
  TempFolder dir;
  // The 12 samples are 2 x 2 texels of three channels, all 90.
  ASSERT_TRUE(writeTestPNG(dir.file("card.png"), 2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<int>(12, 90)));
  BitmapRTRig rig;
  CoreBitmap bmp(rig, {{"file", S(dir.file("card.png"))}});
  rig.bitmapTexture(bmp.plugin);
  rig.begin();
  OCLSnippetHarness harness;
  // var may be null, which is a case of its own. text is the whole expected output, and build
  // marks the cases that are also compiled, which only complete OpenCL can be.
  struct Case {
    const char* label;
    const char* target;
    const char* output;
    const char* var;
    int result;
    std::string text;
    bool build;  // on pocl
  };
  const std::string n = std::to_string(fixedId);
  // The bump code takes differences one texel apart: it reads the image at the point and one step
  // along u and v, averages each colour to a grey and divides by the step. For an image 101 texels
  // wide the step is 1 / 100, so a grey rise of 0.02 gives fu = 2 and a vector with x = -0.02 and
  // z = 1 before the matrix turns it.
  const std::string bump =
      "float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\nMatrix43 uvwMat" + n +
      ";\nMatrix43 uvwTexTransform;\nmatMakeIdentity43( &uvwTexTransform );\n" +
      rig.generatorText("hitAndMatrixUVW", ("hitTexUV,uvwMat" + n).c_str(), "OCL") +
      "int2 texWH = get_image_dim( texBitmap0 );\n"
      "float texDu = 1.0f / (float)(texWH.x-1);\n"
      "float texDv = 1.0f / (float)(texWH.y-1);\n"
      "float4 tempvecDU = (float4)( texDu, 0.0f, 0.f, 0.f );\n"
      "float4 tempvecDV = (float4)( 0.0f, texDv, 0.f, 0.f );\n"
      "float4 hitUV_DU = (float4)( hitTexUV.x, hitTexUV.y, 0.f, 0.f ) + matPostMultVec43( &uvwTexTransform, tempvecDU );\n"
      "float4 hitUV_DV = (float4)( hitTexUV.x, hitTexUV.y, 0.f, 0.f ) + matPostMultVec43( &uvwTexTransform, tempvecDV );\n"
      "float4 texelCol   = read_imagef( texBitmap0, texLinearSampler, (float2)( hitTexUV.x, hitTexUV.y ) );\n"
      "float4 texelColDU   = read_imagef( texBitmap0, texLinearSampler, (float2)( hitUV_DU.x, hitUV_DU.y ) );\n"
      "float4 texelColDV   = read_imagef( texBitmap0, texLinearSampler, (float2)( hitUV_DV.x, hitUV_DV.y ) );\n"
      "float grayCol   = (texelCol.x + texelCol.y + texelCol.z) / 3.0f;\n"
      "float grayColDU = (texelColDU.x + texelColDU.y + texelColDU.z) / 3.0f;\n"
      "float grayColDV = (texelColDV.x + texelColDV.y + texelColDV.z) / 3.0f;\n"
      "float fu = (grayColDU-grayCol) / texDu;\n"
      "float fv = (grayColDV-grayCol) / texDv;\n"
      "matInvertSelf43( &uvwMat" + n + " );\nuvwMat" + n + ".col1 = normalize( uvwMat" + n + ".col1 );\nuvwMat" + n +
      ".col2 = normalize( uvwMat" + n + ".col2 );\nuvwMat" + n + ".col3 = rayState->rayHitNormal;\n"
      "float4 bumpVec" + n + " = matPostMultVec43MtxOnly( &uvwMat" + n +
      ", (float4)( -fu, -fv, 100.0f, 0.0f ) * 0.01f );\nresult = bumpVec" + n + ";\n";
  // The generator's part differs by target: OCL names the variable hitTexUV to fill, while the
  // material descriptor gets an empty name. A null variable is accepted for ParamList_SubtexPairs
  // but gives 0 and no text for OCL. The bump text is the same for every target tried, with the
  // generator's code asked for as OCL.
  const Case cases[] = {
      {"ParamList_SubtexPairs", "ParamList_SubtexPairs", "color", nullptr, 1, "out_intensity 1\n", false},
      {"MaterialDescriptor colour", "MaterialDescriptor", "color", "v", 1,
       rig.generatorText("color", "", "MaterialDescriptor") + "bitmap 0\ninvert_alpha\n", false},
      {"MaterialDescriptor parameters", "MaterialDescriptor", "parameters", "v", 1,
       rig.generatorText("parameters", "", "MaterialDescriptor") + "invert_alpha\n", false},
      {"OCL colour", "OCL", "color", "result", 1,
       "// TexBitmap " + n + ": BEGIN \"color\"\nfloat4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n" +
           rig.generatorText("hitUVW", "hitTexUV", "OCL") +
           "result = read_imagef( texBitmap0, texLinearSampler, (float2)( hitTexUV.x, hitTexUV.y ) );\n"
           "// TexBitmap " + n + ": END \"color\"\n",
       true},
      {"OCL bump", "OCL", "bumpVector", "result", 1, bump, true},
      {"the bump for another target too", "MaterialDescriptor", "bumpVector", "result", 1, bump, false},
      {"another output: nothing", "OCL", "out_alpha", "result", 0, "", false},
      {"a null variable: nothing past ParamList", "OCL", "color", nullptr, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh source and data, so no text or bitmap from the case before can reach
    // the comparison.
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rig.rt()->writeRTSource(c.output, c.var, c.target, s, &data), c.result);
    EXPECT_EQ(s.getText(), c.text);
    if (c.build) {
      // Exactly one function, the sampler, must have been added. The assertion also guards the
      // index 0 below.
      ASSERT_EQ(s.getFunctionCount(), 1);
      EXPECT_EQ(std::string(s.getFunctionText(0)), samplerLine);
      // A missing OpenCL device fails the test here and does not skip it.
      ASSERT_TRUE(harness.deviceOk()) << harness.error;
      EXPECT_TRUE(harness.build(s, data)) << harness.error;
    }
  }
}

TEST(TexBitmapRTTest, WithoutAFileOrABitmap) {
  // bitmap tells whether the texture is given a buffer at all. When it is, that buffer has no
  // file. said is the exact text expected on standard output.
  struct Case {
    const char* label;
    bool bitmap;
    const char* target;
    const char* output;
    int result;
    const char* said;
    std::vector<float> floats;
  };
  // ParamList still succeeds and adds -1 in both situations, so a reader of the floats finds an
  // entry either way. Colour returns 1 and adds nothing, while bump without a file returns 0. The
  // missing file is reported each time, the missing bitmap only in the last case.
  const Case cases[] = {
      {"ParamList without a file: -1 all the same", true, "ParamList", "color", 1,
       "No file assigned for TexBitmap plugin\n", {-1.0f}},
      {"colour without a file: nothing more", true, "MaterialDescriptor", "color", 1,
       "No file assigned for TexBitmap plugin\n", {}},
      {"bump without a file: 0", true, "OCL", "bumpVector", 0, "No file assigned for TexBitmap plugin\n", {}},
      {"ParamList without a bitmap: -1", false, "ParamList", "color", 1, "", {-1.0f}},
      {"colour without a bitmap: nothing, 1", false, "OCL", "color", 1, "", {}},
      {"float of another target without a bitmap", false, "ParamList_Other", "float", 0,
       "<TexBitmap::getFloat()>: bmpPlugin is NULL;\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BitmapRTRig rig;
    // Takes the messages of the bitmap made without a file, keeping them out of the rig's own log.
    ErrorLog quiet;
    rig.renderer.getSequenceData().progress = &quiet;
    CoreBitmap bmp(rig, {});
    rig.bitmapTexture(c.bitmap ? bmp.plugin : nullptr);
    rig.begin();
    ShaderSource s;
    OCLData data;
    // Capture starts after rig.begin, so only what writeRTSource prints is compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(rig.rt()->writeRTSource(c.output, "v", c.target, s, &data), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
    EXPECT_TRUE(data.getBitmaps().empty());
    EXPECT_EQ(data.getFloats(), c.floats);
    // quiet is destroyed before rig, so the renderer must stop pointing at it before the end of
    // the loop body.
    rig.renderer.getSequenceData().progress = &rig.log;
  }
}

TEST(TexBitmapRTTest, ThroughTexprobe) {
  TempFolder dir;
  ASSERT_TRUE(writeTestPNG(dir.file("card.png"), 2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<int>(12, 90)));
  // The plug-ins refer to each other by name with an @. The file is given as a bare name and must
  // come back with the folder of the scene, where card.png was written. Gamma 1 with colour space
  // 2 selects the sRGB rule of the first test.
  const std::string path = dir.write("scene.json", R"({"render": {"width": 4, "height": 4}, "plugins": [
    {"type": "UVWGenChannel", "name": "gen", "params": {}},
    {"type": "BitmapBuffer", "name": "bmp", "params": {"file": "card.png", "gamma": 1, "color_space": 2}},
    {"type": "TexBitmap", "name": "t", "params": {"uvwgen": "@gen", "bitmap": "@bmp"}}]})");
  // args holds the target, the output and, where one is needed, the variable. The scene path and
  // the name t of the texture to describe follow them.
  auto texprobe = [&](const std::string& args, std::string& out) {
    return runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + "\" -rt " + args +
                          " " + path + " t",
                      &out);
  };
  std::string out;
  RunResult r = texprobe("ParamList color", out);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  // The whole output is compared here. 2.20000005 is 2.2 held as a float and printed with nine
  // digits.
  EXPECT_EQ(out, "uvwgen\nbitmap 0: file " + dir.file("card.png") + ", gamma 2.20000005, flags 1\n");
  r = texprobe("OCL color result", out);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  // Pieces are enough here, because TextsByteForByte already pins the full OpenCL text.
  EXPECT_NE(out.find("result = read_imagef( texBitmap0, texLinearSampler"), std::string::npos) << out;
  EXPECT_NE(out.find("function texLinearSampler:\n" + samplerLine), std::string::npos) << out;
  EXPECT_NE(out.find("bitmap 0: file " + dir.file("card.png") + ", gamma 0.454545438, flags 2\n"), std::string::npos)
      << out;
}

}  // namespace
