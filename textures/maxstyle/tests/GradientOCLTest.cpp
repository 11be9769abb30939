// TexGradient's OpenCL: the colour code and its three functions byte for
// byte with a fixed plug-in id, the functions and the noise arrays written
// once per source, the outputs it refuses; then on pocl's CPU device
// through the snippet harness (a UVWGenChannel that yields each point as
// the uvw, colours given by TestOCLConstant, which writes its colour as an
// OpenCL constant) against texprobe's colour of the same gradient at 64 x 64
// uv points, and the bump code built and run.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/OCLSnippetHarness.h"
#include "textures/maxstyle/tests/RTTextureRig.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"
#include "textures/framework/tests/TexProbeRun.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace textest;

namespace {

// Fixes the class name so each test gives only its parameters. Without `generator` the code starts
// from a zero hitTexUV, which keeps the expected texts short. The device comparisons pass true so
// that each point arrives as the uvw.
struct GradientRig : RTTextureRig {
  Texture& gradient(Params params, bool generator = false) {
    return texture("TexGradient", std::move(params), generator);
  }
};

const char* const paramsBlock = defaultNoiseParamsBlock;

// The two offsets index one shared float buffer: noise_perm fills floats 0 to 255 and noise_grad
// the 768 from 256 on. They hold as long as the gradient's tables are the first ones added to the
// data block.
const char* const regularNoise =
    "int noisePermOffset = 0;\nint noiseGradOffset = 256;\n"
    "res=(float) PerlinNoise_noise( &noiseParams, p, mtlData, noisePermOffset, noiseGradOffset );\n";

// Wraps a noise form in the frame that all forms share. `res` starts at 0, so an empty body gives
// a function that returns 0, which is what an unknown noise type is expected to write.
std::string noiseFunction(const std::string& body) {
  return std::string("float gradientNoise4711( float4 p, __global float *mtlData )\n{\nfloat res = 0.0f;\n") +
         paramsBlock + body + "return res;\n}\n";
}

std::string thresholds(const char* low, const char* high, const char* smooth) {
  return std::string("float noiseLow = ") + low + ";\nfloat noiseHigh = " + high + ";\nfloat noiseSmooth = " + smooth +
         ";\nres=2.0f*sramp( (res+1.0f)/2.0f, noiseLow, noiseHigh, noiseSmooth)-1.0f;\n";
}

std::string positionFunction(const std::string& body) {
  return "float getFunc4711( float4 uvw, __global float *mtlData )\n{\nfloat f=0.0f;\n" + body + "return f;\n}\n";
}

const char* const radialPosition = "float u=uvw.x-0.5f;\nfloat v=uvw.y-0.5f;\nf=sqrt(u*u+v*v)*2.0f;\nif (f>1.0f) f=1.0f;\n";

// `middle` is the number's text without its suffix, since the "f" is added here. The colours run
// backwards: color3 at position 0, color2 at the middle, color1 at 1. With middle 0.3, position
// 0.15 becomes 0.15 / 0.3 = 0.5, halfway from color3 to color2. The end tests come before the mix
// because a middle of 0 or 1 makes a divisor zero for positions outside the range: middle 1 and
// position 1.5 give infinity, which then picks color1 instead of entering the arithmetic.
std::string colourFunction(const char* middle) {
  return std::string("float4 getColor4711( float f, float4 color1, float4 color2, float4 color3 )\n{\n"
                     "\tfloat4 c0 = (float4)(0.0f,0.0f,0.0f,0.0f);\n\tfloat4 c1 = (float4)(1.0f,1.0f,1.0f,1.0f);\n"
                     "\tfloat middle = ") +
         middle +
         "f;\n\tif( f < middle )\n\t{\n\t\tf *= 1.0f / middle;\n\t\tc0 = color3;\n\t\tc1 = color2;\n\t}\n"
         "\telse if( f>middle)\n\t{\n\t\tf = (f-middle)/(1.0f-middle);\n\t\tc0 = color2;\n\t\tc1 = color1;\n\t}\n"
         "\telse\n\t{\n\t\treturn color2;\n\t}\n\tfloat4 resColor;\n\tif( f < 1e-6f ) { resColor = c0;\n }\n"
         "\telse if( f > (1.0f-1e-6f) ) { resColor = c1;\n }\n\telse { resColor = c0*(1.0f-f) + c1*f; }\n"
         "\treturn resColor;\n}\n";
}

// The declarations stand outside the colours' blocks, because each colour assigns from within
// braces of its own and the final getColor call must still see the value. A colour that writes no
// code leaves its variable at zero, alpha included.
const char* const zeroColours =
    "float4 color1_4711 = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 color2_4711 = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
    "float4 color3_4711 = (float4)(0.0f,0.0f,0.0f,0.0f);\n";

TEST(TexGradientRTTest, TheFunctionsOfEachForm) {
  struct Case {
    const char* label;
    Params params;
    // The expected texts: `noise` and `position` are whole functions, `middle` only the number
    // that goes into the colour function.
    std::string noise, position, middle;
  };
  // In the second row the thresholds 0.75 and 0.25 come out in rising order, and noise size 4
  // becomes the scale 20 / 4 = 5; size 0 gives scale 0 rather than a division by zero. Rows with
  // equal thresholds expect no threshold code. Where the noise amount is 0 the position function
  // makes no noise call, yet the noise function is still expected in the source.
  const Case cases[] = {
      {"defaults: regular noise, thresholds 0 and 1, linear, no noise amount",
       {},
       noiseFunction(regularNoise + thresholds("0.000000", "1.000000", "0.000000")),
       positionFunction("f=uvw.y;\n"),
       "0.500000"},
      {"turbulence, swapped and smoothed thresholds, radial with noise",
       {{"noise_type", I(2)}, {"noise_iterations", F(2.5)}, {"noise_low", F(0.75)}, {"noise_high", F(0.25)},
        {"noise_smooth", F(0.5)}, {"type", I(1)}, {"noise_amount", F(0.25)}, {"noise_size", F(4)},
        {"noise_phase", F(0.5)}, {"middle", F(0.3)}},
       noiseFunction("float noiseIterations = 2.500000;\nint noisePermOffset = 0;\nint noiseGradOffset = 256;\n"
                     "float l, f=1.0f;\nfor (l=noiseIterations; l>=1.0f; l-=1.0f, f*=2.0f)\n"
                     "\tres+=fabs((float) PerlinNoise_noise( &noiseParams, p*f, mtlData, noisePermOffset, "
                     "noiseGradOffset ) )/f;\nif (l>0.0f) res+=l*fabs((float) PerlinNoise_noise( &noiseParams, p*f, "
                     "mtlData, noisePermOffset, noiseGradOffset ))/f;\n" +
                     thresholds("0.250000", "0.750000", "0.125000")),
       positionFunction(std::string(radialPosition) +
                        "float noiseSize = 5.000000;\nfloat noiseAmount = 0.250000;\nfloat noisePhase = 0.500000;\n"
                        "f+=noiseAmount * gradientNoise4711( (float4)(uvw.x*noiseSize+1.0f, uvw.y*noiseSize+1.0f, "
                        "noisePhase, 0.0f), mtlData );\nf=clamp(f, 0.0f, 1.0f);\n"),
       "0.300000"},
      {"fractal with 3 octaves, no thresholds; noise size 0",
       {{"noise_type", I(1)}, {"noise_iterations", F(3)}, {"noise_low", F(0.5)}, {"noise_high", F(0.5)},
        {"noise_amount", F(1)}, {"noise_size", F(0)}},
       noiseFunction("float noiseIterations = 3.000000;\nint noisePermOffset = 0;\nint noiseGradOffset = 256;\n"
                     "float l,f = 1.0f;\nfor (l=noiseIterations; l>=1.0f; l-=1.0f, f*=2.0f) res+=(float) "
                     "PerlinNoise_noise( &noiseParams, p*f, mtlData, noisePermOffset, noiseGradOffset )/f;\n"
                     "if (l>0.0f) res+=l*(float) PerlinNoise_noise( &noiseParams, p*f, mtlData, noisePermOffset, "
                     "noiseGradOffset )/f;\n"),
       positionFunction("f=uvw.y;\nfloat noiseSize = 0.000000;\nfloat noiseAmount = 1.000000;\n"
                        "float noisePhase = 0.000000;\nf+=noiseAmount * gradientNoise4711( (float4)(uvw.x*noiseSize+1.0f, "
                        "uvw.y*noiseSize+1.0f, noisePhase, 0.0f), mtlData );\nf=clamp(f, 0.0f, 1.0f);\n"),
       "0.500000"},
      {"fractal with exactly one octave: the regular form",
       {{"noise_type", I(1)}, {"noise_iterations", F(1)}, {"noise_low", F(1)}, {"noise_high", F(0)}},
       noiseFunction(regularNoise + thresholds("0.000000", "1.000000", "0.000000")),
       positionFunction("f=uvw.y;\n"),
       "0.500000"},
      {"type 4 writes no noise",
       {{"noise_type", I(4)}, {"noise_low", F(0.2)}, {"noise_high", F(0.2)}},
       noiseFunction(""),
       positionFunction("f=uvw.y;\n"),
       "0.500000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new rig, source and data block for each row: functions and tables are written once per
    // source, so a shared one would hide what the later rows write.
    GradientRig rig;
    rig.gradient(c.params);
    rig.begin();
    ShaderSource s;
    OCLData data;
    ASSERT_EQ(rig.rt()->writeRTSource("color", "result", "OCL", s, &data), 1);
    // An ASSERT, since the lines below index functions 0 to 2. The order matters as well: getFunc
    // calls gradientNoise, and OpenCL C needs a function declared before its first use.
    ASSERT_EQ(s.getFunctionCount(), 3);
    EXPECT_STREQ(s.getFunctionName(0), "gradientNoise4711");
    EXPECT_STREQ(s.getFunctionName(1), "getFunc4711");
    EXPECT_STREQ(s.getFunctionName(2), "getColor4711");
    EXPECT_EQ(s.getFunctionText(0), c.noise);
    EXPECT_EQ(s.getFunctionText(1), c.position);
    EXPECT_EQ(s.getFunctionText(2), colourFunction(c.middle.c_str()));
    // No generator and no colours: the code around the calls alone.
    EXPECT_EQ(s.getText(), std::string("{\nfloat4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n"
                                       "float f = getFunc4711( hitTexUV, mtlData );\n") +
                               zeroColours + "{\n}\n{\n}\n{\n}\n" +
                               "result = getColor4711( f, color1_4711, color2_4711, color3_4711 );\n}\n");
    // The sizes are asserted before the elements are read. The order of the two arrays is part of
    // the check, because the noise code's offsets 0 and 256 assume the permutation table comes
    // first.
    ASSERT_EQ(data.getIncludeFiles().size(), 1u);
    EXPECT_EQ(data.getIncludeFiles()[0], "noise.cl");
    ASSERT_EQ(data.getFloatArrays().size(), 2u);
    EXPECT_EQ(data.getFloatArrays()[0].name, "noise_perm");
    EXPECT_EQ(data.getFloatArrays()[1].name, "noise_grad");
  }
}

// Each colour writes into its own variable in a block of its own, after the
// zero declarations; a core constant (a plain value) writes nothing.
TEST(TexGradientRTTest, ColoursWriteIntoTheirVariables) {
  GradientRig rig;
  // The three colours take three different routes: color1 writes its value inline, color2 is a
  // plain value and leaves an empty block, and color3 calls a function that it adds to the source
  // itself.
  TextureRig::Texture& c1 = rig.make("TestOCLConstant", {{"raw_color", C(0.25f, 0.5f, 0.75f)}, {"raw_alpha", F(1)}});
  TextureRig::Texture& c3 = rig.make("TestOCLTexture", {{"raw_color", C(1, 0, 0)}});
  rig.gradient({{"color1", P(c1.plugin)}, {"color2", C(0.5f, 0.5f, 0.5f)}, {"color3", P(c3.plugin)}});
  rig.begin();
  ShaderSource s;
  OCLData data;
  ASSERT_EQ(rig.rt()->writeRTSource("color", "out", "OCL", s, &data), 1);
  EXPECT_EQ(s.getText(), std::string("{\nfloat4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n"
                                     "float f = getFunc4711( hitTexUV, mtlData );\n") +
                             zeroColours +
                             "{\ncolor1_4711 = (float4)(2.500000000e-01f, 5.000000000e-01f, 7.500000000e-01f, "
                             "1.000000000e+00f);\n}\n{\n}\n{\ncolor3_4711 = testOCLColor();\n}\n"
                             "out = getColor4711( f, color1_4711, color2_4711, color3_4711 );\n}\n");
  // The colour's function joins the source after the gradient's own.
  ASSERT_EQ(s.getFunctionCount(), 4);
  EXPECT_STREQ(s.getFunctionName(3), "testOCLColor");
}

// The bump code: the colour and result variables, the generator's uvw and
// matrix, three evaluations (at the point and a footprint step along u and
// v), their intensities' slopes and the bump through the inverted matrix.
TEST(TexGradientRTTest, BumpCodeText) {
  GradientRig rig;
  TextureRig::Texture& c1 = rig.make("TestOCLConstant", {{"raw_color", C(0.5f, 0.25f, 1)}});
  rig.gradient({{"color1", P(c1.plugin)}});
  rig.begin();
  ShaderSource s;
  OCLData data;
  ASSERT_EQ(rig.rt()->writeRTSource("bumpVector", "bump", "OCL", s, &data), 1);
  const std::string& text = s.getText();
  // Compared as a prefix, because the footprint code that follows it is checked only in part.
  // uvwMat and hitTexUV_base are declared once here and shared by the three evaluations.
  const std::string head = std::string(zeroColours) +
                           "float4 colorTex_4711 = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
                           "float4 colorDX_4711 = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
                           "float4 colorDY_4711 = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
                           "Matrix43 uvwMat;\nfloat4 hitTexUV_base = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // No raw_alpha was given, so the 1 in the fourth place is the test texture's default. color2 and
  // color3 are not connected and leave empty blocks.
  const std::string colours = "{\ncolor1_4711 = (float4)(5.000000000e-01f, 2.500000000e-01f, 1.000000000e+00f, "
                              "1.000000000e+00f);\n}\n{\n}\n{\n}\n";
  // One evaluation in braces of its own, so that `hitTexUV` and `f` can be declared again in the
  // next. `moved` is the line that declares the shifted uvw, and `result` names the outer variable
  // that takes the colour. The colours' code is repeated in each block, after the shift, so it
  // runs with that block's hitTexUV in scope.
  auto block = [&](const char* moved, const char* result) {
    return std::string("{\n") + moved + "float f = getFunc4711( hitTexUV, mtlData );\n" + colours + result +
           " = getColor4711( f, color1_4711, color2_4711, color3_4711 );\n}\n";
  };
  const std::string blocks =
      block("float4 hitTexUV = hitTexUV_base;\n", "colorTex_4711") +
      block("float4 hitTexUV = hitTexUV_base+(float4)(duvw.x,0.0f,0.0f,0.0f);\n", "colorDX_4711") +
      block("float4 hitTexUV = hitTexUV_base+(float4)(0.0f,duvw.y,0.0f,0.0f);\n", "colorDY_4711");
  // The intensity is the plain mean of red, green and blue, so (0.5, 0.25, 1) counts as 0.5833;
  // alpha has no part. A zero step skips its division: both evaluations then used the same uvw, so
  // the difference is already 0. The slopes enter `df` negated, with 1 along the normal, which
  // replaces the matrix's third column before the final product.
  const std::string tail =
      "float resTex = (colorTex_4711.x+colorTex_4711.y+colorTex_4711.z) / 3.0f;\n"
      "float resTexDX = (colorDX_4711.x+colorDX_4711.y+colorDX_4711.z) / 3.0f;\n"
      "float resTexDY = (colorDY_4711.x+colorDY_4711.y+colorDY_4711.z) / 3.0f;\n"
      "resTexDX -= resTex;\nresTexDY -= resTex;\nif( duvw.x ) resTexDX *= 1.0f / duvw.x;\n"
      "if( duvw.y ) resTexDY *= 1.0f / duvw.y;\n"
      "matInvertSelf43( &uvwMat );\nuvwMat.col1 = normalize( uvwMat.col1 );\nuvwMat.col2 = normalize( uvwMat.col2 );\n"
      "uvwMat.col3 = rayState->rayHitNormal;\nfloat4 df=(float4)( -resTexDX, -resTexDY, 1.0f, 0.0f );\n"
      "bump = matPostMultVec43MtxOnly( &uvwMat, df );\n";
  const size_t at = text.find(blocks);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at + blocks.size()), tail);
  // Keeps the unsigned subtraction below from wrapping round if the blocks were found inside the
  // head.
  ASSERT_GE(at, head.size());
  const std::string footprint = text.substr(head.size(), at - head.size());
  // Only these lines of the footprint code are pinned; the text between them may change without
  // failing the test.
  for (const char* line : {"float4 dTDdx = matPostMultVec43MtxOnly( &uvwMat, rayState->dPdx );\n",
                           "float4 dTDdy = matPostMultVec43MtxOnly( &uvwMat, rayState->dPdy );\n",
                           "float4 duvw = pmax - pmin;\n", "float f0, f1;\n"})
    EXPECT_NE(footprint.find(line), std::string::npos) << line;
  // Three evaluations still share one copy of each function, and the constant colour adds none.
  EXPECT_EQ(s.getFunctionCount(), 3);
}

TEST(TexGradientRTTest, FunctionsAndTablesOncePerSource) {
  GradientRig rig;
  rig.gradient({{"noise_amount", F(0.5)}});
  rig.begin();
  ShaderSource s;
  OCLData data;
  // Three pieces of code go into one source, each with its own result variable. Both the colour
  // and the bump code need the same functions and tables, so the second and third calls must find
  // them already there.
  ASSERT_EQ(rig.rt()->writeRTSource("color", "a", "OCL", s, &data), 1);
  ASSERT_EQ(rig.rt()->writeRTSource("bumpVector", "b", "OCL", s, &data), 1);
  ASSERT_EQ(rig.rt()->writeRTSource("color", "c", "OCL", s, &data), 1);
  EXPECT_EQ(s.getFunctionCount(), 3);
  ASSERT_EQ(data.getFloatArrays().size(), 2u);
  // 256 floats of noise_perm and 768 of noise_grad. A second copy of the tables would make it
  // 2048, even if the array names were still listed once.
  EXPECT_EQ(data.getFloats().size(), 1024u);
  EXPECT_EQ(data.getIncludeFiles().size(), 1u);
  for (const char* line : {"a = getColor4711(", "c = getColor4711(", "b = matPostMultVec43MtxOnly( &uvwMat, df );\n"})
    EXPECT_NE(s.getText().find(line), std::string::npos) << line;
  // A second gradient on the same source and data block adds its own
  // functions and shares the tables.
  GradientRig other;
  other.gradient({});
  // The id is part of every function name and must be changed before the code is written. With the
  // rig's usual id both gradients would use the same names, and a second set of functions could
  // not be told from the first.
  other.self->plugin->instanceId = 815;
  other.begin();
  ASSERT_EQ(other.rt()->writeRTSource("color", "d", "OCL", s, &data), 1);
  // Three functions for each id, while the arrays stay at two: the tables do not depend on the
  // gradient's parameters, so their names carry no id.
  EXPECT_EQ(s.getFunctionCount(), 6);
  EXPECT_NE(s.findFunctionIndex("getColor815"), -1);
  EXPECT_EQ(data.getFloatArrays().size(), 2u);
}

TEST(TexGradientRTTest, RefusedOutputs) {
  GradientRig rig;
  rig.gradient({});
  rig.begin();
  struct Refused {
    const char* label;
    const char* output;
    const char* var;
    const char* target;
    // False passes a null data block to the call.
    bool data;
  } refused[] = {{"another output", "alpha", "v", "OCL", true},
                 {"no output", nullptr, "v", "OCL", true},
                 {"no variable", "color", nullptr, "OCL", true},
                 {"no data block for the tables", "color", "v", "OCL", false},
                 {"material description of the bump", "bumpVector", "v", "MaterialDescriptor", true}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.label);
    ShaderSource s;
    OCLData data;
    // A refusal returns 0 and must leave nothing behind, neither text nor functions nor tables, so
    // the checks have to come before the first write to the source or the data block.
    EXPECT_EQ(rig.rt()->writeRTSource(r.output, r.var, r.target, s, r.data ? &data : nullptr), 0);
    EXPECT_EQ(s.getText(), "");
    EXPECT_EQ(s.getFunctionCount(), 0);
    EXPECT_TRUE(data.getFloatArrays().empty());
  }
}

// texprobe -rt prints the code, the three functions and the tables.
TEST(TexGradientRTTest, TexprobePrintsTheOpenCL) {
  // The names searched for below stop before the id, because texprobe's plug-in does not get its
  // id from this test.
  const std::string out = probeOpenCL(R"({"type": "TexGradient", "name": "t", "params": {"type": 1}})");
  for (const char* line : {"result = getColor", "function gradientNoise", "function getFunc", "function getColor",
                           "f=sqrt(u*u+v*v)*2.0f;\n", "float array noise_perm: 256 floats at 0\n",
                           "float array noise_grad: 768 floats at 256\n", "include noise.cl\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// --- on the device ---

std::string json(const AColor& c) {
  char text[96];
  // Nine significant digits are enough to bring a float back unchanged: 0.1f prints as 0.100000001
  // and reads as the same float. With fewer, the host and the device would start from slightly
  // different colours.
  std::snprintf(text, sizeof text, "[%.9g, %.9g, %.9g, %.9g]", c.color.r, c.color.g, c.color.b, c.alpha);
  return text;
}

std::vector<OCLSnippetHarness::Point> gridPoints() {
  std::vector<OCLSnippetHarness::Point> points;
  // x runs from -0.1 to 1.097 and y from 1.1 down to about -0.103, so the grid passes all four
  // edges of the unit square. That brings in linear positions below 0 and above 1, which are not
  // clamped when there is no noise. y changes fastest.
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) points.push_back({-0.1f + 0.019f * float(i), 1.1f - 0.0191f * float(j), 0});
  return points;
}

// The gradient's colour for texprobe at the points, through a UVWGenObjectBBox.
std::vector<std::vector<double>> hostColours(const std::string& params, const AColor colours[3],
                                             const std::vector<OCLSnippetHarness::Point>& points) {
  std::string scene = R"({"type": "UVWGenObjectBBox", "name": "gen", "params": {}},
    {"type": "TexGradient", "name": "t", "params": {"uvwgen": "@gen", "color1": )" +
                      json(colours[0]) + ", \"color2\": " + json(colours[1]) + ", \"color3\": " + json(colours[2]);
  // The comma goes in only with something after it, since an empty `params` would otherwise leave
  // a trailing comma in the JSON.
  if (!params.empty()) scene += ", " + params;
  scene += "}}";
  std::vector<std::string> lines;
  // One line of input per point, in order, so that answer i belongs to point i. The coordinates
  // are printed with nine digits for the same reason as the colours.
  for (const OCLSnippetHarness::Point& p : points) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g %.9g 0", p.x, p.y);
    lines.push_back(text);
  }
  return probeScene(scene, "t", "", lines).answers;
}

// The device's four floats a point against the host's colour (1e-5), the
// first few points that differ named.
void expectDeviceEqualsHost(const std::vector<OCLSnippetHarness::Point>& points, const std::vector<float>& out,
                            const std::vector<std::vector<double>>& host) {
  ASSERT_EQ(host.size(), points.size());
  // The output is one flat array with four floats a point, so point i starts at 4 * i.
  ASSERT_EQ(out.size(), 4 * points.size());
  int off = 0;
  for (size_t i = 0; i < points.size(); i++) {
    ASSERT_EQ(host[i].size(), 4u);
    bool bad = false;
    for (int k = 0; k < 4; k++) bad |= std::fabs(out[4 * i + k] - host[i][k]) > 1e-5;
    // `off` goes up only for a point that differs, because && does not reach the increment
    // otherwise. The first three are described and the rest are only counted, which keeps a wholly
    // wrong image from printing 4096 messages.
    if (bad && off++ < 3)
      ADD_FAILURE() << "point (" << points[i].x << ", " << points[i].y << "): device " << out[4 * i] << " "
                    << out[4 * i + 1] << " " << out[4 * i + 2] << " " << out[4 * i + 3] << ", host " << host[i][0]
                    << " " << host[i][1] << " " << host[i][2] << " " << host[i][3];
  }
  EXPECT_EQ(off, 0);
}

// The rig's code for `output` ("color" or "bumpVector") built and run at
// the points, with the position derivatives dPdx and dPdy.
void runCode(RTTextureRig& rig, OCLSnippetHarness& harness, const char* output,
             const std::vector<OCLSnippetHarness::Point>& points, std::vector<float>& out,
             OCLSnippetHarness::Point dPdx = {0, 0, 0}, OCLSnippetHarness::Point dPdy = {0, 0, 0}) {
  ShaderSource s;
  OCLData data;
  // A failed ASSERT leaves only this helper, not the test that called it. The caller goes on with
  // whatever `out` holds, which is why the comparisons check its size first.
  ASSERT_EQ(rig.rt()->writeRTSource(output, "result", "OCL", s, &data), 1);
  ASSERT_TRUE(harness.build(s, data)) << harness.error;
  ASSERT_TRUE(harness.run(points, out, dPdx, dPdy)) << harness.error;
}

// The bump code with the footprint 0.01 along x and along y.
void runBumpCode(RTTextureRig& rig, OCLSnippetHarness& harness, const std::vector<OCLSnippetHarness::Point>& points,
                 std::vector<float>& out) {
  // The same footprint as the "-dp 0.01 0 0 0 0.01 0" given to texprobe. The two must change
  // together, because a slope taken over another step differs wherever the gradient is not a
  // straight line.
  runCode(rig, harness, "bumpVector", points, out, {0.01f, 0, 0}, {0, 0.01f, 0});
}

TEST(TexGradientRTTest, DeviceEqualsTheHost) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  const std::vector<OCLSnippetHarness::Point> points = gridPoints();
  // In the order color1, color2, color3. The alphas differ, so a mistake in mixing alpha shows up
  // as well.
  const AColor colours[3] = {AColor(0.1f, 0.2f, 0.9f, 1), AColor(0.8f, 0.6f, 0.1f, 0.5f), AColor(1, 0.3f, 0.4f, 0.75f)};
  // `json` and `params` describe the same gradient twice, once for each side. A change to one
  // needs the same change in the other, or the test compares two different gradients.
  struct DCase {
    const char* label;
    std::string json;  // for texprobe
    Params params;     // for the rig
  };
  const DCase cases[] = {
      {"linear", "", {}},
      {"radial, middle 0.3", R"("type": 1, "middle": 0.3)", {{"type", I(1)}, {"middle", F(0.3)}}},
      {"linear, regular noise", R"("noise_amount": 0.4, "noise_size": 2)",
       {{"noise_amount", F(0.4)}, {"noise_size", F(2)}}},
      {"radial, fractal 2.5 octaves, thresholds, phase 0.25",
       R"("type": 1, "noise_amount": 0.6, "noise_type": 1, "noise_iterations": 2.5, "noise_low": 0.3,
          "noise_high": 0.7, "noise_phase": 0.25)",
       {{"type", I(1)}, {"noise_amount", F(0.6)}, {"noise_type", I(1)}, {"noise_iterations", F(2.5)},
        {"noise_low", F(0.3)}, {"noise_high", F(0.7)}, {"noise_phase", F(0.25)}}},
      {"turbulence, swapped smoothed thresholds, middle 0.625",
       R"("noise_amount": 0.5, "noise_type": 2, "noise_iterations": 3, "noise_low": 0.8, "noise_high": 0.2,
          "noise_smooth": 0.5, "noise_size": 4, "middle": 0.625)",
       {{"noise_amount", F(0.5)}, {"noise_type", I(2)}, {"noise_iterations", F(3)}, {"noise_low", F(0.8)},
        {"noise_high", F(0.2)}, {"noise_smooth", F(0.5)}, {"noise_size", F(4)}, {"middle", F(0.625)}}},
  };
  for (const DCase& c : cases) {
    SCOPED_TRACE(c.label);
    GradientRig rig;
    // A copy, because the three colours are appended to it and the table is const.
    Params params = c.params;
    const char* slots[3] = {"color1", "color2", "color3"};
    for (int k = 0; k < 3; k++) {
      const AColor& col = colours[k];
      // The colours are connected as textures here, while the host's scene gives them as plain
      // values: a plain value writes no OpenCL and would leave the device's colour at zero.
      TextureRig::Texture& t = rig.make("TestOCLConstant", {{"raw_color", C(col.color.r, col.color.g, col.color.b)},
                                                            {"raw_alpha", F(col.alpha)}});
      ASSERT_NE(t.plugin, nullptr);
      params.push_back({slots[k], P(t.plugin)});
    }
    rig.gradient(params, true);
    rig.begin();
    std::vector<float> out;
    runCode(rig, harness, "color", points, out);
    expectDeviceEqualsHost(points, out, hostColours(c.json, colours, points));
  }
}

// A colour given as a plain value is the core's constant, which writes no
// OpenCL: on the device it reads as transparent black, as a host gradient
// whose colour is (0, 0, 0, 0) shows.
TEST(TexGradientRTTest, CoreConstantReadsAsTransparentBlackOnTheDevice) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  const std::vector<OCLSnippetHarness::Point> points = gridPoints();
  GradientRig rig;
  TextureRig::Texture& c2 = rig.make("TestOCLConstant", {{"raw_color", C(0.8f, 0.6f, 0.1f)}, {"raw_alpha", F(0.5)}});
  TextureRig::Texture& c3 = rig.make("TestOCLConstant", {{"raw_color", C(1, 0.3f, 0.4f)}, {"raw_alpha", F(0.75)}});
  rig.gradient({{"color1", AC(0.1f, 0.2f, 0.9f, 1)}, {"color2", P(c2.plugin)}, {"color3", P(c3.plugin)}}, true);
  rig.begin();
  std::vector<float> out;
  runCode(rig, harness, "color", points, out);
  // What the device sees: color1 is replaced by zeros, although the rig was given an opaque blue,
  // and the other two are unchanged.
  const AColor asRead[3] = {AColor(0, 0, 0, 0), AColor(0.8f, 0.6f, 0.1f, 0.5f), AColor(1, 0.3f, 0.4f, 0.75f)};
  expectDeviceEqualsHost(points, out, hostColours("", asRead, points));
  int black = 0;
  // Alpha is exactly 0 only where color1 is taken whole, since color2 and color3 have alphas 0.5
  // and 0.75. In the grid that is y from 1.1 down to 1.0045, six rows of 64 points.
  for (size_t i = 0; i < points.size(); i++) black += out[4 * i + 3] == 0.0f;
  EXPECT_GT(black, 0);  // the points at position 1 and above
}

// The device's bump is the normal moved by the intensity's slopes: with the
// harness's frame (uvw axes along x and y, normal +z) its x and y are the
// host's bump without has_textures (100 times the difference bump, -slope)
// and its z is 1. has_textures plays no part in it: "The real-time bump is
// always the intensity-gradient bump of the gradient itself; has_textures
// plays no part in it."
TEST(TexGradientRTTest, DeviceBumpIsTheHostsGradientBump) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  // The intensities are 0.4, 0.5 and about 0.5667. In the linear case at v 0.2 the intensity falls
  // by 0.0667 over half a unit of v, a slope of -0.1333, so the bump is about (0, 0.1333).
  const AColor colours[3] = {AColor(0.1f, 0.2f, 0.9f, 1), AColor(0.8f, 0.6f, 0.1f, 1), AColor(1, 0.3f, 0.4f, 1)};
  const std::vector<OCLSnippetHarness::Point> points = {{0.3f, 0.2f, 0}, {0.6f, 0.71f, 0}, {0.35f, 0.45f, 0}};
  struct BCase {
    const char* label;
    std::string json;  // the host's gradient, has_textures off
    Params params;     // the device's
    // Each case has its own points, since the last one has to start exactly on its middle.
    std::vector<OCLSnippetHarness::Point> points;
  };
  // In the last row v = 1 is the middle itself and gives color2, while the step along v goes past
  // it and gives color1, although 1 - middle is 0. The intensity drops from 0.5 to 0.4 over 0.01,
  // so the bump along v is about 10.
  const BCase cases[] = {
      {"linear", "", {}, points},
      {"radial, middle 0.3", R"("type": 1, "middle": 0.3)", {{"type", I(1)}, {"middle", F(0.3)}}, points},
      {"has_textures on: the device's bump is the same", "", {{"has_textures", I(1)}}, points},
      {"middle 1, at position 1 and below", R"("middle": 1)", {{"middle", F(1)}, {"has_textures", I(1)}},
       {{0.3f, 1, 0}, {0.3f, 0.5f, 0}}},
  };
  for (const BCase& c : cases) {
    SCOPED_TRACE(c.label);
    GradientRig rig;
    Params params = c.params;
    const char* slots[3] = {"color1", "color2", "color3"};
    std::string scene = R"({"type": "UVWGenObjectBBox", "name": "gen", "params": {}},
      {"type": "TexGradient", "name": "t", "params": {"uvwgen": "@gen")";
    for (int k = 0; k < 3; k++) {
      const Color& col = colours[k].color;
      TextureRig::Texture& t = rig.make("TestOCLConstant", {{"raw_color", C(col.r, col.g, col.b)}});
      ASSERT_NE(t.plugin, nullptr);
      params.push_back({slots[k], P(t.plugin)});
      // The opening text ends inside the params object, so each colour brings its own leading
      // comma and the braces are closed after the loop.
      scene += std::string(", \"") + slots[k] + "\": " + json(colours[k]);
    }
    if (!c.json.empty()) scene += ", " + c.json;
    scene += "}}";
    rig.gradient(params, true);
    rig.begin();
    std::vector<float> out;
    runBumpCode(rig, harness, c.points, out);
    std::vector<std::string> lines;
    for (const OCLSnippetHarness::Point& p : c.points) {
      char text[64];
      std::snprintf(text, sizeof text, "%.9g %.9g 0", p.x, p.y);
      lines.push_back(text);
    }
    const std::vector<std::vector<double>> host = probeScene(scene, "t", "-bump -dp 0.01 0 0 0 0.01 0", lines).answers;
    ASSERT_EQ(host.size(), c.points.size());
    ASSERT_EQ(out.size(), 4 * c.points.size());
    for (size_t i = 0; i < c.points.size(); i++) {
      SCOPED_TRACE(lines[i]);
      // texprobe answers a bump with three numbers, while the device writes four floats a point,
      // hence the different strides below.
      ASSERT_EQ(host[i].size(), 3u);
      // The tolerance is wider than for colours because the slope divides a small difference by
      // 0.01, which makes rounding errors a hundred times larger.
      EXPECT_NEAR(out[4 * i], host[i][0], 2e-3);
      EXPECT_NEAR(out[4 * i + 1], host[i][1], 2e-3);
      // Compared with 1 and not with the host: the device's vector includes the normal itself,
      // while the host's bump is only the change to it.
      EXPECT_NEAR(out[4 * i + 2], 1, 1e-6);
    }
  }
}

TEST(TexGradientRTTest, BumpCodeBuildsAndRuns) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    GradientRig rig;
    TextureRig::Texture& c1 = rig.make("TestOCLConstant", {{"raw_color", C(0, 0, 0)}});
    TextureRig::Texture& c3 = rig.make("TestOCLConstant", {{"raw_color", C(1, 1, 1)}});
    // The noise amount is not 0, so the position function really calls the noise on the device, in
    // both the linear and the radial form. color2 is left out and reads as zero there.
    rig.gradient({{"type", I(type)}, {"noise_amount", F(0.2)}, {"color1", P(c1.plugin)}, {"color3", P(c3.plugin)}},
                 true);
    rig.begin();
    std::vector<float> out;
    runBumpCode(rig, harness, {{0.3f, 0.4f, 0}, {0.7f, 0.2f, 0}}, out);
    // No reference values here: the test asks only that the noisy bump code compiles, runs and
    // yields no infinity or NaN.
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
  }
}

}  // namespace
