// TexChecker's real-time description: the input names, the material
// descriptor's lines with and without sub-textures, the OpenCL colour and
// bump text byte for byte around the generator's own code, and the targets,
// outputs and sub-textures it refuses (also through texprobe -rt); then the
// colour code run on pocl's CPU device (a UVWGenChannel that yields each
// point as the uvw, constant colours) against the texture's C++ colour at
// 1000 uv points, and the bump code against the host's difference bump.
#include "platform/testing/RenderTestSupport.h"
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/OCLSnippetHarness.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace textest;

namespace {

// Fixes the name of the generated temporary, which is built from the plugin's id: the expected
// texts below can then spell out tempColor4711.
constexpr int fixedId = 4711;

// Loaded on first use and shared by the tests that follow.
inline LoadedLibrary& channelLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenChannel.so");
  return lib;
}

// Holds the checker under test and its generator. `self` must be set before rt() and `generator`
// before generatorText(); checker() sets both, and tests that build their own checker assign them
// by hand.
struct CheckerRTRig : StandaloneRig {
  // A TexChecker of the fixed id over a UVWGenChannel; white and black are
  // TestOCLConstants of the two colours unless `constants` is false.
  Texture& checker(bool constants = true, const AColor& w = AColor(1, 1, 1, 1), const AColor& b = AColor(0, 0, 0, 1)) {
    generator = &make(channelLibrary(), "UVWGenChannel");
    Params params = {{"uvwgen", P(generator->plugin)}};
    if (constants) {
      // The colour and the alpha are separate parameters of the constant, so an alpha other than 1
      // has to be passed on its own.
      Texture& white = make(rtTestTextures(), "TestOCLConstant",
                            {{"raw_color", C(w.color.r, w.color.g, w.color.b)}, {"raw_alpha", F(w.alpha)}});
      Texture& black = make(rtTestTextures(), "TestOCLConstant",
                            {{"raw_color", C(b.color.r, b.color.g, b.color.b)}, {"raw_alpha", F(b.alpha)}});
      params.push_back({"white_color", P(white.plugin)});
      params.push_back({"black_color", P(black.plugin)});
    }
    Texture& t = make(standaloneLibrary("TexChecker"), "TexChecker", params);
    // Must be set before any source is written, because the id is read each time the temporary's
    // name is made.
    t.plugin->instanceId = fixedId;
    self = &t;
    return t;
  }
  RTTexInterface* rt() const { return static_cast<RTTexInterface*>(self->plugin->getInterface(EXT_RTTEX)); }
  // The generator's own text for `output` into `var` under `target`.
  std::string generatorText(const char* output, const char* var, const char* target) const {
    // Runs the real generator into an empty source, so the expected texts take in whatever it
    // writes and the tests pin down only the checker's own lines. The text comes out without
    // indentation; where the checker writes it inside a block, indented() has to be applied.
    ShaderSource s;
    OCLData data;
    auto* part = static_cast<RTTexInterface*>(generator->plugin->getInterface(EXT_RTTEX));
    part->writeRTSource(output, var, target, s, &data);
    return s.getText();
  }
  Texture* generator = nullptr;
};

// The channels differ within each colour and between the two, and the dark alpha is neither 0 nor
// 1, so a swapped channel, a swapped colour or an alpha left at its default shows up.
const AColor lightColour(0.9f, 0.8f, 0.7f, 1), darkColour(0.1f, 0.2f, 0.3f, 0.5f);

// TestOCLConstant's code for the temporary, in its block.
std::string constantBlock(const AColor& c) {
  // Nine decimals in exponent form are ten significant digits, enough to identify a float: 0.9f
  // prints as 8.999999762e-01. The whole text is about a hundred characters, so it fits the
  // buffer.
  char text[160];
  std::snprintf(text, sizeof text, "{\n\ttempColor4711 = (float4)(%.9ef, %.9ef, %.9ef, %.9ef);\n}\n", c.color.r,
                c.color.g, c.color.b, c.alpha);
  return text;
}

// What follows the generator's code for both "color" and "colorForBump". It is built from the two
// colours when the program starts, so it has to stay below them: globals of one file are
// initialised in the order of their definitions.
const std::string colourTail =
    std::string("float2 _uv = (float2)( hitTexUV.x, hitTexUV.y ) * 2.0f;\n"
    "float f = 1.0f-(float)((int)(floor(_uv.x)+floor(_uv.y))&1);\n"
    "float4 whiteCol = (float4)( 1.0f, 1.0f, 1.0f, 1.0f );\n"
    "float4 blackCol = (float4)( 0.0f, 0.0f, 0.0f, 1.0f );\n"
    "float4 tempColor4711;\n") +
    constantBlock(lightColour) + "whiteCol = tempColor4711;\n" + constantBlock(darkColour) +
    "blackCol = tempColor4711;\n"
    "result = whiteCol*f + blackCol*(1.0f-f);\n";

// Each line of `text` indented by a tab.
std::string indented(const std::string& text) {
  // An empty line gets no tab, and a line that already has one gets a second: "a\n\n\tb\n" becomes
  // "\ta\n\n\t\tb\n".
  std::string out;
  bool start = true;
  for (char ch : text) {
    if (start && ch != '\n') out += '\t';
    out += ch;
    start = ch == '\n';
  }
  return out;
}

TEST(TexCheckerRTTest, TargetsAndOutputs) {
  CheckerRTRig rig;
  // Without colour textures both pointers stay null, which the fallback case in the table relies
  // on.
  rig.checker(false);
  rig.begin();
  struct Case {
    const char* label;
    const char* target;
    const char* output;
    const char* var;
    int result;
    std::string text;
  };
  // Built after begin(), because one expected text already runs the generator while the table is
  // being filled.
  const Case cases[] = {
      {"ParamList with a null variable still lists the three", "ParamList", "anything", nullptr, 1,
       "white_color\nblack_color\nuvwgen\n"},
      {"MaterialDescriptor with a null variable: nothing", "MaterialDescriptor", "color", nullptr, 0, ""},
      {"OCL with a null variable: nothing", "OCL", "color", nullptr, 0, ""},
      {"MaterialDescriptor of bumpVector: nothing", "MaterialDescriptor", "bumpVector", "v", 0, ""},
      {"MaterialDescriptor without sub-textures: the fallback lines, 0", "MaterialDescriptor", "color", "v", 0,
       "color 1.0 1.0 1.0\nsubtex\ncolor 0.0 0.0 0.0\nsubtex\nbitmap -993\n" +
           rig.generatorText("color", "", "MaterialDescriptor") + "invert_alpha\n"},
      {"OCL of another output: nothing", "OCL", "out_alpha", "v", 0, ""},
  };
  // A fresh source for each case, so the text compared is that case's alone. Text and result are
  // checked separately, since the fallback case writes a full description and still answers 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rig.rt()->writeRTSource(c.output, c.var, c.target, s, &data), c.result);
    EXPECT_EQ(s.getText(), c.text);
  }
}

TEST(TexCheckerRTTest, MaterialDescriptorOfSubTextures) {
  // TestRTTexture describes itself as "color r g b a" and its modifiers.
  CheckerRTRig rig;
  // Only white is given. One described colour is enough for the answer 1, while black falls back
  // to its fixed line.
  TextureRig::Texture& white = rig.make(rtTestTextures(), "TestRTTexture", {{"raw_color", C(0.9f, 0.8f, 0.7f)}});
  TextureRig::Texture& gen = rig.make(channelLibrary(), "UVWGenChannel");
  rig.generator = &gen;
  // The inversion belongs to the checker, so invert_color is expected once, after the generator's
  // text, and not among the white texture's modifiers ahead of the first subtex.
  TextureRig::Texture& t = rig.make(standaloneLibrary("TexChecker"), "TexChecker",
                                    {{"uvwgen", P(gen.plugin)}, {"white_color", P(white.plugin)}, {"invert", B(true)}});
  rig.self = &t;
  rig.begin();
  ShaderSource s;
  OCLData data;
  EXPECT_EQ(rig.rt()->writeRTSource("color", "v", "MaterialDescriptor", s, &data), 1);
  // Each description ends with its modifiers (invert_alpha is on by default).
  EXPECT_EQ(s.getText(), "color 0.9 0.8 0.7 1.0\ninvert_alpha\nsubtex\ncolor 0.0 0.0 0.0\nsubtex\nbitmap -993\n" +
                             rig.generatorText("color", "", "MaterialDescriptor") + "invert_color\ninvert_alpha\n");
}

TEST(TexCheckerRTTest, OpenCLTextByteForByte) {
  CheckerRTRig rig;
  // Both colours need real-time parts here, as any OpenCL output that gets past its first lines
  // returns 0 without them.
  rig.checker(true, lightColour, darkColour);
  rig.begin();
  {
    SCOPED_TRACE("color");
    ShaderSource s;
    OCLData data;
    ASSERT_EQ(rig.rt()->writeRTSource("color", "result", "OCL", s, &data), 1);
    // The start with hitP and a zero hitTexUV is peculiar to "color"; the rest is the shared tail.
    EXPECT_EQ(s.getText(), "float4 hitP = rayState->rayHitPoint * 0.3f;\n"
                           "float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n" +
                               rig.generatorText("hitUVW", "hitTexUV", "OCL") + colourTail);
  }
  {
    SCOPED_TRACE("colorForBump");
    ShaderSource s;
    OCLData data;
    ASSERT_EQ(rig.rt()->writeRTSource("colorForBump", "result", "OCL", s, &data), 1);
    // Here hitTexUV begins as the caller's hitUV and no hitP is written.
    EXPECT_EQ(s.getText(), "float4 hitTexUV = hitUV;\n" + rig.generatorText("hitUVW", "hitTexUV", "OCL") + colourTail);
  }
  {
    SCOPED_TRACE("bumpVector");
    ShaderSource s;
    OCLData data;
    ASSERT_EQ(rig.rt()->writeRTSource("bumpVector", "result", "OCL", s, &data), 1);
    // Written without the outer indent to stay readable. Each sub-texture contributes two blocks,
    // the bump first (zero for a constant) and then the colour. The three cell lines differ in
    // their padding, which counts because the comparison is exact.
    const std::string body =
        "Matrix43 uvwMat;\nfloat4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n" +
        rig.generatorText("hitAndMatrixUVW", "hitTexUV,uvwMat", "OCL") +
        "float4 dTDdx = matPostMultVec( &uvwMat, rayState->dPdx );\n"
        "float4 dTDdy = matPostMultVec( &uvwMat, rayState->dPdy );\n"
        "float4 pmin = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
        "float4 pmax = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
        "pmin.x = min( dTDdx.x, pmin.x ); pmin.y = min( dTDdx.y, pmin.y ); pmin.z = min( dTDdx.z, pmin.z );\n"
        "pmax.x = max( dTDdx.x, pmax.x ); pmax.y = max( dTDdx.y, pmax.y ); pmax.z = max( dTDdx.z, pmax.z );\n"
        "pmin.x = min( dTDdy.x, pmin.x ); pmin.y = min( dTDdy.y, pmin.y ); pmin.z = min( dTDdy.z, pmin.z );\n"
        "pmax.x = max( dTDdy.x, pmax.x ); pmax.y = max( dTDdy.y, pmax.y ); pmax.z = max( dTDdy.z, pmax.z );\n"
        "float4 duvw = pmax - pmin;\n"
        "float2 _uv = (float2)( hitTexUV.x, hitTexUV.y ) * 2.0f;\n"
        "float2 _uvDX = (float2)( hitTexUV.x + duvw.x, hitTexUV.y ) * 2.0f;\n"
        "float2 _uvDY = (float2)( hitTexUV.x, hitTexUV.y + duvw.y ) * 2.0f;\n"
        "float f =   1.0f-(float)((int)(floor(_uv.x)+floor(_uv.y))&1);\n"
        "float fDX = 1.0f-(float)((int)(floor(_uvDX.x)+floor(_uvDX.y))&1);\n"
        "float fDY = 1.0f-(float)((int)(floor(_uvDY.x)+floor(_uvDY.y))&1);\n"
        "float whiteIntens = 0.f;\nfloat blackIntens = 0.f;\n"
        "float4 whiteCol = (float4)( 1.0f, 1.0f, 1.0f, 1.0f );\n"
        "float4 blackCol = (float4)( 0.0f, 0.0f, 0.0f, 1.0f );\n"
        "float4 whiteBump = (float4)( 1.0f, 1.0f, 1.0f, 1.0f );\n"
        "float4 blackBump = (float4)( 0.0f, 0.0f, 0.0f, 1.0f );\n"
        "float4 tempColor4711;\n"
        "{\n\ttempColor4711 = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n}\nwhiteBump = tempColor4711;\n" +
        constantBlock(lightColour) +
        "whiteCol = tempColor4711;\n"
        "{\n\ttempColor4711 = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n}\nblackBump = tempColor4711;\n" +
        constantBlock(darkColour) +
        "blackCol = tempColor4711;\n"
        "whiteIntens = (whiteCol.x+whiteCol.y+whiteCol.z) / 3.0f;\n"
        "blackIntens = (blackCol.x+blackCol.y+blackCol.z) / 3.0f;\n"
        "float difIntens = whiteIntens - blackIntens;\n"
        "fDX -= f;\nfDY -= f;\n"
        "if( duvw.x ) { fDX *= 1.0f / duvw.x; }\n"
        "if( duvw.y ) { fDY *= 1.0f / duvw.y; }\n"
        "matInvertSelf43( &uvwMat );\n"
        "result = matPostMultVec43MtxOnly( &uvwMat, (float4)( -fDX, -fDY, 0.0f, 0.0f ) ) + whiteBump*f + "
        "blackBump*(1.0f-f);\n}\n";
    // The opening brace is outside the indent, while the closing one is part of the body and so
    // gets a tab like the lines before it.
    EXPECT_EQ(s.getText(), "{\n" + indented(body));
  }
}

TEST(TexCheckerRTTest, OpenCLNeedsRealTimeSubTextures) {
  struct Case {
    const char* label;
    bool white, black;
  };
  // The first two cases leave one input unset. In the third both are set, and the flags together
  // select the plain texture for white.
  for (const Case& c : {Case{"no white texture", false, true}, Case{"no black texture", true, false},
                        Case{"a sub-texture without EXT_RTTEX", true, true}}) {
    SCOPED_TRACE(c.label);
    CheckerRTRig rig;
    TextureRig::Texture& gen = rig.make(channelLibrary(), "UVWGenChannel");
    Params params = {{"uvwgen", P(gen.plugin)}};
    TextureRig::Texture& constant = rig.make(rtTestTextures(), "TestOCLConstant");
    // TestCommonTexture has no real-time part at all.
    TextureRig::Texture& plain = rig.make(testTextures(), "TestCommonTexture");
    // True in the third case alone. Black stays a proper OpenCL constant there, so the refusal can
    // only come from white.
    const bool plainWhite = c.white && c.black;
    if (c.white) params.push_back({"white_color", P(plainWhite ? plain.plugin : constant.plugin)});
    if (c.black) params.push_back({"black_color", P(constant.plugin)});
    rig.self = &rig.make(standaloneLibrary("TexChecker"), "TexChecker", params);
    rig.begin();
    // Both writers look up the parts themselves, so each is tested. Only the answer is checked,
    // since the lines written before the refusal remain in the source.
    for (const char* output : {"color", "bumpVector"}) {
      ShaderSource s;
      OCLData data;
      EXPECT_EQ(rig.rt()->writeRTSource(output, "result", "OCL", s, &data), 0) << output;
    }
  }
}

TEST(TexCheckerRTTest, ThroughTexprobe) {
  // White is deliberately a texture without a real-time part: the list of names does not depend on
  // the sub-textures, whereas the OpenCL colour has to be refused.
  const std::string scene =
      R"({"type": "UVWGenChannel", "name": "gen", "params": {}},
         {"type": "TestCommonTexture", "name": "plain", "params": {}},
         {"type": "TestOCLConstant", "name": "constant", "params": {}},
         {"type": "TexChecker", "name": "t", "params": {"uvwgen": "@gen", "white_color": "@plain",
          "black_color": "@constant"}})";
  TempFolder dir;
  const std::string path =
      dir.write("scene.json", R"({"render": {"width": 4, "height": 4}, "plugins": [)" + scene + "]}");
  // Puts the target, output and variable before the scene's path and the name of the checker in
  // it, "t". The quotes keep the semicolon between the two plugin folders from ending the command
  // in a shell.
  auto texprobe = [&](const std::string& args, std::string& out) {
    return runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                          TESK_TEST_PLUGIN_DIR + "\" -rt " + args + " " + path + " t",
                      &out);
  };
  std::string out;
  // No variable is named here, which is enough for this target.
  RunResult r = texprobe("ParamList color", out);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(out, "white_color\nblack_color\nuvwgen\n");
  r = texprobe("MaterialDescriptor bumpVector v", out);
  // The descriptor knows only the output "color", so the checker answers 0 before writing, and the
  // program must report that as an error.
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.errors.find("writes nothing"), std::string::npos) << r.errors;
  r = texprobe("OCL color result", out);
  EXPECT_NE(r.exitCode, 0) << "the white texture has no real-time part";
}

std::vector<OCLSnippetHarness::Point> randomPoints(int n) {
  // A constant seed repeats the same points in each run, so a failure can be reproduced. The range
  // reaches 6 cells to either side of 0, so negative coordinates are covered: u = -0.2 lies at
  // -0.4 in cells, whose floor is -1, not 0.
  std::mt19937 rng(1000);
  std::uniform_real_distribution<float> d(-3, 3);
  std::vector<OCLSnippetHarness::Point> points;
  for (int i = 0; i < n; i++) points.push_back({d(rng), d(rng), 0});
  return points;
}

TEST(TexCheckerOCLTest, DeviceColourIsTheHostColour) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  const std::vector<OCLSnippetHarness::Point> points = randomPoints(1000);
  CheckerRTRig device;
  // The device needs constants with OpenCL code; the host below takes the same colours as plain
  // parameter values.
  device.checker(true, lightColour, darkColour);
  device.begin();
  ShaderSource s;
  OCLData data;
  // Source and data are filled together by this call and both go to the build, so neither may be
  // reused from another output.
  ASSERT_EQ(device.rt()->writeRTSource("color", "result", "OCL", s, &data), 1);
  ASSERT_TRUE(harness.build(s, data)) << harness.error;
  std::vector<float> out;
  ASSERT_TRUE(harness.run(points, out)) << harness.error;

  StandaloneRig host;
  host.texture("TexChecker", {{"white_color", colorValue(lightColour)}, {"black_color", colorValue(darkColour)}});
  host.begin();
  // Counts each differing point but reports only the first three in detail: off++ runs whenever
  // `bad` holds, whatever the comparison with 3 gives.
  int off = 0;
  for (size_t i = 0; i < points.size(); i++) {
    const AColor c = host.color(points[i].x, points[i].y);
    const float want[4] = {c.color.r, c.color.g, c.color.b, c.alpha};
    bool bad = false;
    // The tolerance only absorbs rounding. A point in the wrong cell would be off by 0.8 in red
    // (0.9 against 0.1). Doubling a float is exact, so points near an edge do not need a wider
    // one.
    for (int k = 0; k < 4; k++) bad |= std::fabs(out[4 * i + k] - want[k]) > 1e-5f;
    if (bad && off++ < 3)
      ADD_FAILURE() << "point (" << points[i].x << ", " << points[i].y << "): device " << out[4 * i] << " "
                    << out[4 * i + 1] << " " << out[4 * i + 2] << " " << out[4 * i + 3] << ", host " << want[0] << " "
                    << want[1] << " " << want[2] << " " << want[3];
  }
  EXPECT_EQ(off, 0);
}

// The device's bump is the cell value's difference over the footprint
// (the harness's uvw frame is x, y and the normal +z): with white 1 and
// black 0 it is the host's unit-strength difference bump with unfiltered
// look-ups, 0 inside a cell and -1 / 0.01 across an edge into black.
TEST(TexCheckerOCLTest, DeviceBumpIsTheHostsDifferenceBump) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  CheckerRTRig device;
  // The default constants are white 1 and black 0, the host's own fallback colours in r, g and b.
  // Their bumps are zero, so what the device returns is the board's gradient alone.
  device.checker();
  device.begin();
  ShaderSource s;
  OCLData data;
  ASSERT_EQ(device.rt()->writeRTSource("bumpVector", "result", "OCL", s, &data), 1);
  ASSERT_TRUE(harness.build(s, data)) << harness.error;
  const std::vector<OCLSnippetHarness::Point> points = randomPoints(1000);
  std::vector<float> out;
  // Both differentials are 0.01 long, one along each axis, so the generated code finds an extent
  // of 0.01 in u and in v. The host's context below must be given the same two.
  ASSERT_TRUE(harness.run(points, out, {0.01f, 0, 0}, {0, 0.01f, 0})) << harness.error;

  StandaloneRig host;
  host.texture("TexChecker");
  host.begin();
  ShadingOptions unfiltered;
  // With filtering on, the host would average the board over the footprint and get values between
  // 0 and 1, while the device's cell values are only 0 or 1. The context keeps a pointer to these
  // options, so they have to live as long as the loop.
  unfiltered.filterTextures = false;
  int off = 0, edges = 0;
  for (size_t i = 0; i < points.size(); i++) {
    TeskContext& c = host.at(points[i].x, points[i].y);
    c.options = &unfiltered;
    c.rayresult.dPdx = Vector(0.01f, 0, 0);
    c.rayresult.dPdy = Vector(0, 0.01f, 0);
    const Vector b = host.self->color()->getTexBump(c);
    // Counts the points whose shifted look-up lands in another cell; elsewhere the host's bump is
    // zero in x and y.
    edges += b.x != 0 || b.y != 0;
    // A missed or an extra edge changes a component by 1 / 0.01 = 100, far above this tolerance.
    const bool bad = std::fabs(out[4 * i] - b.x) > 1e-3f || std::fabs(out[4 * i + 1] - b.y) > 1e-3f ||
                     std::fabs(out[4 * i + 2] - b.z) > 1e-3f;
    if (bad && off++ < 3)
      ADD_FAILURE() << "point (" << points[i].x << ", " << points[i].y << "): device " << out[4 * i] << " "
                    << out[4 * i + 1] << " " << out[4 * i + 2] << ", host " << b.x << " " << b.y << " " << b.z;
  }
  EXPECT_EQ(off, 0);
  // Keeps the comparison from passing on zeros alone. A cell is 0.5 wide in uv, so a shift of 0.01
  // crosses an edge for about 2% of the points on each axis, or some 40 of the 1000; 10 leaves a
  // wide margin.
  EXPECT_GT(edges, 10) << "some points lie a footprint from an edge";
}

}  // namespace
