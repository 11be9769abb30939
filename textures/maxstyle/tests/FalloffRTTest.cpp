// TexFalloff's real-time part: the "MaterialDescriptor" lines after the
// colours' descriptions and the bitwise OR of their answers (the echo
// texture of tesk_TestEchoRT shows what is passed on), the OpenCL colour
// and bump code byte for byte for every direction and type, a connected
// colour's code and functions, the requests it refuses; texprobe -rt
// prints the same text; then the colour code run on pocl's CPU device
// through the snippet harness against the amount texprobe gives on the
// host, over a table of normals and view directions.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/OCLSnippetHarness.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"
#include "textures/framework/tests/TexProbeRun.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace textest;

namespace {

constexpr int fixedId = 4712;

LoadedLibrary& echoLibrary() {
  static LoadedLibrary lib(testPluginPath("TestEchoRT"));
  return lib;
}

struct FalloffRig : TextureRig {
  // A TexFalloff with the fixed id.
  Texture& falloff(const Params& params) {
    Texture& t = TextureRig::make(texMax(), "TexFalloff", params);
    t.plugin->instanceId = fixedId;
    self = &t;
    return t;
  }
  // An echo texture that answers `answer`.
  PluginBase* echo(int answer) { return TextureRig::make(echoLibrary(), "TestEchoRTTexture", {{"answer", I(answer)}}).plugin; }
  RTTexInterface* rt() { return static_cast<RTTexInterface*>(self->plugin->getInterface(EXT_RTTEX)); }
  // The texture's colour code run on the device at the points, with their
  // rays and the camera; false (a test failure) when it does not run.
  bool runColour(OCLSnippetHarness& harness, const std::vector<OCLSnippetHarness::Point>& points,
                 const std::vector<OCLSnippetHarness::Ray>& rays, OCLSnippetHarness::Point camPos,
                 std::vector<float>& out) {
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rt()->writeRTSource("color", "result", "OCL", s, &data), 1);
    const bool ran = harness.build(s, data) && harness.run(points, out, {0, 0, 0}, {0, 0, 0}, rays, camPos);
    EXPECT_TRUE(ran) << harness.error;
    return ran;
  }
  Texture* self = nullptr;
};

const char* const blendLines =
    "bitmap -996\nblend_globaltype 1\nblend_dir 3\nblend_type 2\nblend_fresnel_ior 1.250000\n"
    "blend_explicit_dir 0.500000 -1.000000 2.000000\nblend_near_dist 3.000000\nblend_far_dist 40.000000\n";

TEST(TexFalloffRTTest, MaterialDescriptorAnswersTheColoursOr) {
  struct MCase {
    const char* label;
    int first, second;  // an echo texture's answer; -1: no colour texture
    int expected;
  } cases[] = {{"no colour texture", -1, -1, 0}, {"color1 writes", 1, -1, 1},    {"color2 writes", -1, 1, 1},
               {"neither writes", 0, 0, 0},      {"one of two writes", 0, 1, 1}, {"bitwise: 3 | 1", 3, 1, 3}};
  for (const MCase& c : cases) {
    SCOPED_TRACE(c.label);
    FalloffRig rig;
    Params params = {{"type", I(2)},        {"direction_type", I(3)},       {"fresnel_ior", F(1.25)},
                     {"dist_near", F(3)},   {"dist_far", F(40)},            {"explicit_dir", V(0.5f, -1, 2)}};
    if (c.first >= 0) params.push_back({"color1", P(rig.echo(c.first))});
    if (c.second >= 0) params.push_back({"color2", P(rig.echo(c.second))});
    rig.falloff(params);
    rig.begin();
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rig.rt()->writeRTSource("color", "v", "MaterialDescriptor", s, &data), c.expected);
    const std::string echo = "echo color v MaterialDescriptor\n";
    EXPECT_EQ(s.getText(), (c.first >= 0 ? echo : "") + "subtex\n" + (c.second >= 0 ? echo : "") + "subtex\n" +
                               blendLines);
  }
}

// The amount lines of each direction and type, as the device sees them.
const char* const dirLine[] = {"dir = -rayState->rayViewDir;\n",
                               "dir = normalize( rayState->dDdx );\n",
                               "dir = normalize( rayState->dDdy );\n",
                               "",
                               "",
                               "",
                               "",
                               "dir = (float4)(1.0f, 0.0f, 0.0f, 0.0f);\n",
                               "dir = (float4)(0.0f, 1.0f, 0.0f, 0.0f);\n",
                               "dir = (float4)(0.0f, 0.0f, 1.0f, 0.0f);\n",
                               ""};
const char* const typeLines[] = {
    "res=0.5f-0.5f*dot(dir,rayState->rayHitNormal);\n",
    "res=1.0f-fabs( dot(dir,rayState->rayHitNormal) );\n",
    "float fresnel_ior = 1.250000f;\nif( dot(dir,rayState->rayHitNormal) < 0.0f ) { dir=-dir; }\n"
    "int internal=false;\nfloat4 refractDir=getRefractDir( -dir, rayState->rayHitNormal, fresnel_ior, &internal );\n"
    "res = getFresnelCoeff(-dir, rayState->rayHitNormal, refractDir, fresnel_ior, fresnel_ior);\n",
    "",
    "float nearDist = 3.000000;\nfloat farDist = 40.000000;\n"
    "float4 camPos = (float4)( renderData->camPos[0], renderData->camPos[1], renderData->camPos[2], 0.0f );\n"
    "res = length( rayState->rayHitPoint - camPos );\nres=(res-farDist)/(nearDist-farDist);\n",
    ""};

std::string amountLines(int direction, int type) {
  return std::string("float4 dir = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n") + dirLine[direction] +
         "float res=0.0f;\n" + typeLines[type];
}

std::string colourCode(int direction, int type, const char* clamp, const std::string& inputs = "") {
  return "{\n" + amountLines(direction, type) + "float4 resAColor;\nfloat blend = res;\nint doClamp = (" + clamp +
         ");\nif (doClamp) blend=clamp(blend, 0.0f, 1.0f);\n"
         "float4 color1_4712 = (float4)(0.0f, 0.0f, 0.0f, 1.0f), color2_4712 = (float4)(1.0f, 1.0f, 1.0f, 1.0f);\n" +
         inputs +
         "if( fabs(blend)<1e-6f ) {\n\tresAColor = color1_4712; }\nelse if( fabs(blend-1.0f)<1e-6f ) {\n"
         "\tresAColor = color2_4712; }\nelse {\n\tresAColor = color1_4712*(1.0f-blend)+color2_4712*blend; }\n"
         "result = resAColor;\n}\n";
}

Params rtParams(int direction, int type, bool extrapolate = false) {
  return {{"type", I(type)},          {"direction_type", I(direction)}, {"fresnel_ior", F(1.25)},
          {"dist_near", F(3)},        {"dist_far", F(40)},              {"explicit_dir", V(0.5f, -1, 2)},
          {"dist_extrapolate", B(extrapolate)}};
}

TEST(TexFalloffRTTest, ColourCodeOfEveryDirectionAndType) {
  for (int direction = 0; direction <= 10; direction++)
    for (int type = 0; type <= 5; type++) {
      SCOPED_TRACE("direction " + std::to_string(direction) + ", type " + std::to_string(type));
      FalloffRig rig;
      rig.falloff(rtParams(direction, type));
      rig.begin();
      ShaderSource s;
      EXPECT_EQ(rig.rt()->writeRTSource("color", "result", "OCL", s, nullptr), 1);
      EXPECT_EQ(s.getText(), colourCode(direction, type, type == 4 ? "0 || 1" : "1 || 1"));
      EXPECT_EQ(s.getFunctionCount(), 0);
    }
  struct CCase {
    const char* label;
    int type;
    bool extrapolate;
    const char* clamp;
  } cases[] = {{"distance, extrapolated", 4, true, "0 || 0"}, {"towards/away, extrapolate set", 0, true, "1 || 0"}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.label);
    FalloffRig rig;
    rig.falloff(rtParams(0, c.type, c.extrapolate));
    rig.begin();
    ShaderSource s;
    EXPECT_EQ(rig.rt()->writeRTSource("color", "result", "OCL", s, nullptr), 1);
    EXPECT_EQ(s.getText(), colourCode(0, c.type, c.clamp));
  }
}

// A connected colour writes its OpenCL in a block of its own after the
// declarations and its function joins the source; one without OpenCL (the
// echo texture answers for any target) writes what it writes.
TEST(TexFalloffRTTest, ConnectedColourWritesItsOwnCode) {
  FalloffRig rig;
  PluginBase* ocl = rig.TextureRig::make("TestOCLTexture", {{"raw_color", C(0.2f, 0.4f, 0.6f)}}).plugin;
  ASSERT_NE(ocl, nullptr);
  Params params = rtParams(0, 0);
  params.push_back({"color1", P(rig.echo(1))});
  params.push_back({"color2", P(ocl)});
  rig.falloff(params);
  rig.begin();
  ShaderSource s;
  OCLData data;
  ASSERT_EQ(rig.rt()->writeRTSource("color", "result", "OCL", s, &data), 1);
  EXPECT_EQ(s.getText(),
            colourCode(0, 0, "1 || 1", " {\necho color color1_4712 OCL\n}\n {\ncolor2_4712 = testOCLColor();\n}\n"));
  ASSERT_EQ(s.getFunctionCount(), 1);
  EXPECT_STREQ(s.getFunctionName(0), "testOCLColor");
  EXPECT_EQ(data.getIncludeFiles().size(), 1u);
}

// The connected test texture's code builds and runs on the device with the
// include file it names (found beside the test plug-in).
TEST(TexFalloffRTTest, ConnectedOpenCLTextureRunsWithItsIncludeFile) {
  FalloffRig rig;
  TextureRig::Texture& ocl = rig.TextureRig::make("TestOCLTexture", {{"raw_color", C(0.2f, 0.4f, 0.6f)}});
  ASSERT_NE(ocl.plugin, nullptr);
  rig.self = &ocl;
  rig.begin();
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  harness.addIncludeFolder(TESK_SOURCE_DIR "/textures/framework/tests/plugins/ocl");
  std::vector<float> out;
  ASSERT_TRUE(rig.runColour(harness, {{0, 0, 0}}, {}, {0, 0, 0}, out));
  const float expected[4] = {0.2f, 0.4f, 0.6f, 1};
  for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(out[k], expected[k]) << "channel " << k;
}

TEST(TexFalloffRTTest, BumpCode) {
  struct BCase {
    const char* label;
    int type;
    bool withColours;
    std::string first, second;  // what the colours write
    const char* clamp;
  } cases[] = {
      {"no colour textures", 0, false, "", "", "1 || 1"},
      {"both colours write their bump", 0, true, " echo bumpVector bumpvec1_4712 OCL\n",
       " echo bumpVector bumpvec2_4712 OCL\n", "1 || 1"},
      {"Fresnel", 2, false, "", "", "1 || 1"},
      {"distance blend", 4, false, "", "", "0 || 1"},
  };
  for (const BCase& c : cases) {
    SCOPED_TRACE(c.label);
    FalloffRig rig;
    Params params = rtParams(0, c.type);
    if (c.withColours) {
      params.push_back({"color1", P(rig.echo(1))});
      params.push_back({"color2", P(rig.echo(1))});
    }
    rig.falloff(params);
    rig.begin();
    for (const char* target : {"OCL", "anything but MaterialDescriptor"}) {
      SCOPED_TRACE(target);
      ShaderSource s;
      EXPECT_EQ(rig.rt()->writeRTSource("bumpVector", "v", target, s, nullptr), 1);
      EXPECT_EQ(s.getText(), "{\n" + amountLines(0, c.type) +
                                 "float4 bumpvec_4712 = rayState->rayHitNormal;\n"
                                 "float4 bumpvec1_4712 = rayState->rayHitNormal;\n"
                                 "float4 bumpvec2_4712 = rayState->rayHitNormal;\n"
                                 "{\n" + c.first + "}\n{\n" + c.second + "}\n"
                                 "float blend = res;\nint doClamp = (" + c.clamp +
                                 ");\nif (doClamp) blend=clamp(blend, 0.0f, 1.0f);\n"
                                 "if( fabs(blend)<1e-6f ) {\n\tbumpvec_4712 = bumpvec1_4712; }\n"
                                 "else if( fabs(blend-1.0f)<1e-6f ) {\n\tbumpvec_4712 = bumpvec2_4712; }\n"
                                 "else {\n\tbumpvec_4712 = bumpvec1_4712*(1.0f-blend)+bumpvec2_4712*blend; }\n"
                                 "v = bumpvec_4712;\n}\n");
    }
  }
}

TEST(TexFalloffRTTest, RefusedRequests) {
  struct RCase {
    const char* label;
    const char* output;
    const char* var;
    const char* target;
  } cases[] = {{"no variable", "color", nullptr, "OCL"},
               {"no variable, material description", "color", nullptr, "MaterialDescriptor"},
               {"another output", "alpha", "v", "OCL"},
               {"no output", nullptr, "v", "OCL"}};
  for (const RCase& c : cases) {
    SCOPED_TRACE(c.label);
    FalloffRig rig;
    rig.falloff({});
    rig.begin();
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rig.rt()->writeRTSource(c.output, c.var, c.target, s, &data), 0);
    EXPECT_EQ(s.getText(), "");
  }
}

// texprobe -rt on the built library: the plug-in's id is its place in the
// scene (1 for the first).
TEST(TexFalloffRTTest, TexprobePrintsTheTexts) {
  TUtils::TempFolder dir;
  const std::string scene = dir.write("scene.json", R"({"render": {"width": 4, "height": 4}, "plugins": [
    {"type": "TexFalloff", "name": "t", "params": {"type": 1, "direction_type": 8, "color2": "@e"}},
    {"type": "TestEchoRTTexture", "name": "e", "params": {}}]})");
  struct TCase {
    const char* label;
    std::string arguments;
    std::string expected;
  } cases[] = {
      {"material description", "MaterialDescriptor color out",
       "subtex\necho color out MaterialDescriptor\nsubtex\nbitmap -996\nblend_globaltype 1\nblend_dir 8\n"
       "blend_type 1\nblend_fresnel_ior 1.600000\nblend_explicit_dir 0.000000 0.000000 1.000000\n"
       "blend_near_dist 0.000000\nblend_far_dist 100.000000\n"},
      {"colour code", "OCL color out",
       "{\nfloat4 dir = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\ndir = (float4)(0.0f, 1.0f, 0.0f, 0.0f);\n"
       "float res=0.0f;\nres=1.0f-fabs( dot(dir,rayState->rayHitNormal) );\nfloat4 resAColor;\nfloat blend = res;\n"
       "int doClamp = (1 || 1);\nif (doClamp) blend=clamp(blend, 0.0f, 1.0f);\n"
       "float4 color1_1 = (float4)(0.0f, 0.0f, 0.0f, 1.0f), color2_1 = (float4)(1.0f, 1.0f, 1.0f, 1.0f);\n"
       " {\necho color color2_1 OCL\n}\n"
       "if( fabs(blend)<1e-6f ) {\n\tresAColor = color1_1; }\nelse if( fabs(blend-1.0f)<1e-6f ) {\n"
       "\tresAColor = color2_1; }\nelse {\n\tresAColor = color1_1*(1.0f-blend)+color2_1*blend; }\nout = resAColor;\n}\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out;
    const TUtils::RunResult r =
        TUtils::runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                               TESK_TEST_PLUGIN_DIR + "\" -rt " + c.arguments + " " + scene + " t",
                           &out);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(out, c.expected);
  }
}

// The device's amount against the host's (blend_output through texprobe)
// at hits of a table of normals seen along a table of directions. The
// colour code's red channel is the amount: unset colours are black and
// white, and these amounts lie in [0, 1].
TEST(TexFalloffRTTest, DeviceEqualsTheHost) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  const Vector normals[] = {Vector(0, 0, 1),      Vector(0, 1, 0),         Vector(-1, 0, 0),
                            Vector(0.6f, 0, 0.8f), Vector(0.36f, -0.48f, 0.8f), Vector(-0.5f, 0.5f, -0.7071068f)};
  const Vector directions[] = {Vector(0, 0, -1),          Vector(0.6f, 0, -0.8f),       Vector(0, -1, 0),
                               Vector(0.8f, 0.36f, -0.48f), Vector(-0.2672612f, 0.5345225f, -0.8017837f),
                               Vector(0.7071068f, -0.5f, 0.5f)};
  std::vector<OCLSnippetHarness::Point> points;
  std::vector<OCLSnippetHarness::Ray> rays;
  std::vector<std::string> lines;
  const Vector dDdx(0.3f, -0.4f, 1.2f);
  for (const Vector& n : normals)
    for (const Vector& d : directions) {
      // Grazing hits are left out: there the amount turns on the last bit.
      if (std::fabs(dotf(n, d)) < 0.05f) continue;
      const Vector p(0.1f * float(points.size()), 1.0f, -2.0f);
      points.push_back({p.x, p.y, p.z});
      OCLSnippetHarness::Ray r;
      r.normal = {n.x, n.y, n.z};
      r.viewDir = {d.x, d.y, d.z};
      r.dDdx = {dDdx.x, dDdx.y, dDdx.z};
      rays.push_back(r);
      char line[200];
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", p.x, p.y, p.z, n.x, n.y, n.z,
                    d.x, d.y, d.z);
      lines.push_back(line);
    }
  struct DCase {
    const char* label;
    int type, direction;
    float ior;
  } cases[] = {{"towards/away, viewZ", 0, 0, 1.6f},       {"towards/away, viewX", 0, 1, 1.6f},
               {"towards/away, worldY", 0, 8, 1.6f},      {"perpendicular/parallel, viewZ", 1, 0, 1.6f},
               {"perpendicular/parallel, worldX", 1, 7, 1.6f}, {"Fresnel 1.6, viewZ", 2, 0, 1.6f},
               {"Fresnel 1.33, viewZ", 2, 0, 1.33f},      {"Fresnel 2.4, worldZ", 2, 9, 2.4f},
               {"Fresnel 1, viewZ", 2, 0, 1.0f}};
  for (const DCase& c : cases) {
    SCOPED_TRACE(c.label);
    char params[160];
    std::snprintf(params, sizeof params, R"("type": %d, "direction_type": %d, "fresnel_ior": %.9g)", c.type,
                  c.direction, c.ior);
    const ProbeRun host =
        probeScene(R"({"type": "TexFalloff", "name": "t", "params": {)" + std::string(params) + "}}",
                   "t::blend_output", "-dd 0.3 -0.4 1.2 0 0 0", lines);
    ASSERT_EQ(host.answers.size(), points.size());
    FalloffRig rig;
    rig.falloff({{"type", I(c.type)}, {"direction_type", I(c.direction)}, {"fresnel_ior", F(c.ior)}});
    rig.begin();
    std::vector<float> out;
    ASSERT_TRUE(rig.runColour(harness, points, rays, {0, 0, 0}, out));
    for (size_t i = 0; i < points.size(); i++) {
      SCOPED_TRACE(lines[i]);
      ASSERT_EQ(host.answers[i].size(), 1u);
      EXPECT_NEAR(out[4 * i], host.answers[i][0], 1e-5);
      EXPECT_EQ(out[4 * i + 3], 1.0f);
    }
  }
}

// At exact grazing with fresnel_ior below 1 the two differ, each as its
// part of the system makes it: the host's amount is 0 (the falloff's own
// Fresnel: "If g equals -c the amount is 0"), the device's is the core's
// getFresnelCoeff, which counts the grazing ray as totally reflected: 1.
TEST(TexFalloffRTTest, ExactGrazingBelowIndexOne) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  const char* line = "0 1 -2 0 0 1 1 0 0";  // the point, the normal, the view direction along the surface
  const ProbeRun host = probeScene(
      R"({"type": "TexFalloff", "name": "t", "params": {"type": 2, "direction_type": 0, "fresnel_ior": 0.8}})",
      "t::blend_output", "-dd 0.3 -0.4 1.2 0 0 0", {line});
  ASSERT_EQ(host.answers.size(), 1u);
  ASSERT_EQ(host.answers[0].size(), 1u);
  EXPECT_EQ(host.answers[0][0], 0);
  FalloffRig rig;
  rig.falloff({{"type", I(2)}, {"direction_type", I(0)}, {"fresnel_ior", F(0.8f)}});
  rig.begin();
  OCLSnippetHarness::Ray r;
  r.normal = {0, 0, 1};
  r.viewDir = {1, 0, 0};
  r.dDdx = {0.3f, -0.4f, 1.2f};
  std::vector<float> out;
  ASSERT_TRUE(rig.runColour(harness, {{0, 1, -2}}, {r}, {0, 0, 0}, out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 1.0f);
}

// The distance blend on the device reads the hit point and the camera; with
// equal distances it is the host's step (1 nearer than the distance, else
// 0), not 0 / 0.
TEST(TexFalloffRTTest, DeviceDistanceBlend) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  struct DCase {
    const char* label;
    float nearDist, farDist;
    float expected[4];
  } cases[] = {{"near 2, far 10", 2, 10, {1, 0, 0.5f, -1}}, {"near = far = 6", 6, 6, {1, 0, 0, 0}}};
  for (const DCase& c : cases) {
    SCOPED_TRACE(c.label);
    FalloffRig rig;
    rig.falloff({{"type", I(4)}, {"dist_near", F(c.nearDist)}, {"dist_far", F(c.farDist)},
                 {"dist_extrapolate", B(true)}});
    rig.begin();
    std::vector<float> out;
    // The camera at (1, 2, 3): distances 2, 10, 6 and 18.
    ASSERT_TRUE(rig.runColour(harness, {{1, 2, 1}, {1, -8, 3}, {7, 2, 3}, {1, 2, 21}}, {}, {1, 2, 3}, out));
    for (int i = 0; i < 4; i++) EXPECT_NEAR(out[4 * i], c.expected[i], 1e-6) << i;
  }
}

}  // namespace
