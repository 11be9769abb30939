// TexNoiseMax's real-time part: the OpenCL text of each noise type with a
// fixed plug-in id, the function and the noise arrays written once per
// source and data block, the bitmap bake for material descriptions, the
// bump code under any target and the outputs it refuses; then the text run
// on pocl's CPU device through the snippet harness (the core's noise.cl, a
// UVWGenChannel that yields each point as the uvw) against the texture's
// own unfiltered colour at 64 x 64 points, and the bump code built.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/OCLSnippetHarness.h"
#include "textures/maxstyle/tests/ProceduralProbe.h"
#include "textures/maxstyle/tests/RTTextureRig.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

using namespace textest;

namespace {

struct NoiseRig : RTTextureRig {
  // A TexNoiseMax with the fixed id; with `generator`, a UVWGenChannel as
  // its uvwgen (the real-time uvw; the colour stays 3D-mapped).
  Texture& noise(Params params, bool generator = false) { return texture("TexNoiseMax", std::move(params), generator); }
  // The texture's colour at a hit at p (no footprint: unfiltered).
  AColor colorAt(const Vector& p) {
    TeskContext& c = next();
    c.rayresult.hitPoint = TracePoint(p);
    c.hitFlags = hitFlagSurface;
    c.rayDir = Vector(0, 0, -1);
    c.currentPoint = c.referencePoint = c.rayresult.hitPoint;
    return self->color()->getTexColor(c);
  }
};

const char* const paramsBlock = defaultNoiseParamsBlock;

const char* const colourCode =
    "float res = getNoise4711( &noiseParams, hitTexUV, mtlData );\n"
    "float4 resAColor = (float4)(res,res,res,1.0f);\nfloat blend = res;\n"
    "float4 color1_4711 = (float4)(0.0f, 0.0f, 0.0f, 1.0f), color2_4711 = (float4)(1.0f, 1.0f, 1.0f, 1.0f);\n"
    "if( fabs(blend)<1e-6f ) {\n\tresAColor = color1_4711; }\nelse if( blend>(1.0f-1e-6f) ) {\n"
    "\tresAColor = color2_4711; }\nelse {\n\tresAColor = color1_4711*(1.0f-blend)+color2_4711*blend; }\n"
    "result = resAColor;\n";

// The function of each type with size 2, iterations 2.5, phase 1, low 0.1,
// high 0.9 and the noise arrays at 0 and 256; AVG stands for the mean value.
std::string functionText(int type) {
  std::string f =
      "float getNoise4711( NoiseParams *noiseParams, float4 uvw, __global float *mtlData )\n{\n"
      "float4 p = uvw * (1.0f / 2.000000f);\nfloat levels=2.500000f;\nfloat smWidth=0.0f;\nfloat phase=1.000000;\n"
      "int filter = 0;\nif (levels<(1.0f-4.0f)) { return AVGf; }\n"
      "else\n{\nfloat lev=levels;\nif (lev<1.0f) lev=1.0f;\nfloat res=0.0f;\n";
  if (type == 2)
    f += "\t\tfloat sum=0.0f;\n\t\tfloat f=1.0f;\n\t\tfloat ml=2.500000;\n\t\tfloat l;\n"
         "\t\tfor (l=lev; l>=1.0f; l-=1.0f, ml-=1.0f, f*=2.0f) sum+=fabs(noise4(noiseParams, p*f, phase, mtlData, 0, "
         "256))/f;\n\t\tif (l>0.0f) sum+=l*fabs(noise4( noiseParams, p*f, phase, mtlData, 0, 256))/f;\n\t\tres=sum;\n";
  if (type == 0)
    f += "float start=floor(phase);\nfloat end=start+1.0f;\nfloat f=phase-start;\n"
         "float n0=(float) PerlinNoise_noise(noiseParams, p+start*(float4)(9.0f, 17.0f, 51.0f, 0.0f), mtlData, 0, 256 );\n"
         "float n1=(float) PerlinNoise_noise(noiseParams, p+end*(float4)(51.0f, 23.0f, 7.0f, 0.0f), mtlData, 0, 256 );\n"
         "res = n0*(1.0f-f)+n1*f;\nres=0.5f+res*0.5f;\n";
  if (type == 1)
    f += "\t\tfloat sum=0.0f;\n\t\tfloat f=1.0f;\n\t\tfloat l;\n"
         "\t\tfor (l=lev; l >= 1.0f; l-=1.0f, f*=2.0f) sum+=noise4(noiseParams, p*f,phase, mtlData, 0, 256)/f;\n"
         "\t\tif (l>0.0f) sum+=l*noise4( noiseParams, p*f, phase, mtlData, 0, 256)/f;\n\t\tres=0.5f*(sum+1.0f);\n";
  f += "if (0.100000<0.900000)\n\tif (res<0.100000) res = 0.0f;\n\telse if (res>0.900000) res  = 1.0f;\n"
       "\telse res = (res-0.100000)/(0.900000-0.100000);\nres = clamp(res, 0.0f, 1.0f);\nreturn res;\n}\n}\n";
  return f;
}

// The function's text with its mean value replaced by AVG; the mean in `avg`.
std::string withoutMean(const std::string& text, double& avg) {
  const std::string before = "{ return ";
  const size_t at = text.find(before);
  if (at == std::string::npos) return text;
  const size_t start = at + before.size(), end = text.find("f; }", start);
  avg = std::atof(text.substr(start, end - start).c_str());
  return text.substr(0, start) + "AVG" + text.substr(end);
}

TEST(TexNoiseMaxRTTest, OpenCLTextOfEveryType) {
  for (int type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    NoiseRig rig;
    rig.noise({{"type", I(type)}, {"size", F(2)}, {"iterations", F(2.5)}, {"phase", F(1)}, {"low", F(0.1)},
               {"high", F(0.9)}});
    rig.begin();
    ShaderSource s;
    OCLData data;
    ASSERT_EQ(rig.rt()->writeRTSource("color", "result", "OCL", s, &data), 1);
    EXPECT_EQ(s.getText(), std::string("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n") + paramsBlock +
                               colourCode);
    ASSERT_EQ(s.getFunctionCount(), 1);
    EXPECT_STREQ(s.getFunctionName(0), "getNoise4711");
    double avg = -1;
    EXPECT_EQ(withoutMean(s.getFunctionText(0), avg), functionText(type));
    EXPECT_GE(avg, 0.0);
    EXPECT_LE(avg, 1.0);
    ASSERT_EQ(data.getIncludeFiles().size(), 1u);
    EXPECT_EQ(data.getIncludeFiles()[0], "noise.cl");
  }
}

TEST(TexNoiseMaxRTTest, WrittenTwiceTheFunctionAndTablesAreAddedOnce) {
  NoiseRig rig;
  rig.noise({});
  rig.begin();
  ShaderSource s;
  OCLData data;
  ASSERT_EQ(rig.rt()->writeRTSource("color", "a", "OCL", s, &data), 1);
  ASSERT_EQ(rig.rt()->writeRTSource("color", "b", "OCL", s, &data), 1);
  EXPECT_EQ(s.getFunctionCount(), 1);
  ASSERT_EQ(data.getFloatArrays().size(), 2u);
  const OCLData::FloatArray& perm = data.getFloatArrays()[0];
  const OCLData::FloatArray& grad = data.getFloatArrays()[1];
  EXPECT_EQ(perm.name, "noise_perm");
  EXPECT_EQ(perm.count, 256);
  EXPECT_EQ(grad.name, "noise_grad");
  EXPECT_EQ(grad.count, 768);
  const std::vector<float>& f = data.getFloats();
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(f[perm.offset], 160.0f);
  EXPECT_EQ(f[perm.offset + 1], 255.0f);
  EXPECT_EQ(f[perm.offset + 2], 147.0f);
  // The float copy of the framework's tables, entry by entry.
  const TUtils::PerlinNoise tables;
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(f[perm.offset + i], float(tables.permutation[i]));
    EXPECT_EQ(f[grad.offset + 3 * i], tables.gradients[i].x);
    EXPECT_EQ(f[grad.offset + 3 * i + 1], tables.gradients[i].y);
    EXPECT_EQ(f[grad.offset + 3 * i + 2], tables.gradients[i].z);
  }
  // The second description names the same function.
  EXPECT_NE(s.getText().find("a = resAColor;\n"), std::string::npos);
  EXPECT_NE(s.getText().find("b = resAColor;\n"), std::string::npos);
}

TEST(TexNoiseMaxRTTest, TargetsAndOutputs) {
  NoiseRig rig;
  rig.noise({});
  rig.begin();
  {
    SCOPED_TRACE("material description of the colour: the bitmap bake");
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rig.rt()->writeRTSource("color", "c", "MaterialDescriptor", s, &data), 1);
    EXPECT_EQ(s.getText(), "bitmap 0\n");
    ASSERT_EQ(data.getBitmaps().size(), 1u);
    EXPECT_EQ(data.getBitmaps()[0].width, 512);
    EXPECT_TRUE(data.getFloatArrays().empty());
  }
  for (const char* target : {"MaterialDescriptor", "OCL"}) {
    SCOPED_TRACE(std::string("bump code under ") + target);
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rig.rt()->writeRTSource("bumpVector", "bump", target, s, &data), 1);
    EXPECT_EQ(s.getText().rfind("Matrix43 uvwMat;\nfloat4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n", 0), 0u);
    EXPECT_NE(s.getText().find("float4 bumpVec4711 = matPostMultVec43MtxOnly( &uvwMat, (float4)( resTexDX, resTexDY, "
                               "resTexDZ+(1.0f/1.000000f), 0.0f ) * 1.000000f );\nbump = bumpVec4711;\n"),
              std::string::npos);
    EXPECT_EQ(s.getFunctionCount(), 1);
    EXPECT_EQ(data.getFloatArrays().size(), 2u);
  }
  struct Refused {
    const char* label;
    const char* output;
    const char* var;
  } refused[] = {{"no variable", "color", nullptr}, {"no variable, bump", "bumpVector", nullptr},
                 {"another output", "alpha", "v"}, {"no output", nullptr, "v"}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.label);
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rig.rt()->writeRTSource(r.output, r.var, "OCL", s, &data), 0);
    EXPECT_EQ(s.getText(), "");
    EXPECT_TRUE(data.getFloatArrays().empty());
  }
  {
    SCOPED_TRACE("OpenCL without a data block for the tables");
    ShaderSource s;
    EXPECT_EQ(rig.rt()->writeRTSource("color", "v", "OCL", s, nullptr), 0);
    EXPECT_EQ(s.getText(), "");
  }
}

// The device's function against the host's unfiltered blend. The device
// form has no filter, so the host is asked without a footprint; whole
// phases, where the two forms take the same slice.
TEST(TexNoiseMaxRTTest, DeviceEqualsTheHostAtEveryType) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  std::vector<OCLSnippetHarness::Point> points;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++)
      points.push_back({-3.0f + 0.097f * float(i), 1.5f - 0.061f * float(j), 0.3f + 0.013f * float(i + j)});
  struct DCase {
    const char* label;
    Params params;
  } cases[] = {
      {"regular", {{"type", I(0)}}},
      {"regular, phase 3, size 0.7", {{"type", I(0)}, {"phase", F(3)}, {"size", F(0.7)}}},
      {"fractal, iterations 2.5", {{"type", I(1)}, {"iterations", F(2.5)}}},
      {"fractal, phase -2, thresholds", {{"type", I(1)}, {"phase", F(-2)}, {"low", F(0.3)}, {"high", F(0.6)}}},
      {"turbulence", {{"type", I(2)}}},
      {"turbulence, 4.3 octaves, phase 1", {{"type", I(2)}, {"iterations", F(4.3)}, {"phase", F(1)}}},
      {"type 5", {{"type", I(5)}}},
  };
  for (const DCase& c : cases) {
    SCOPED_TRACE(c.label);
    NoiseRig rig;
    rig.noise(c.params, true);
    rig.begin();
    ShaderSource s;
    OCLData data;
    ASSERT_EQ(rig.rt()->writeRTSource("color", "result", "OCL", s, &data), 1);
    ASSERT_TRUE(harness.build(s, data)) << harness.error;
    std::vector<float> out;
    ASSERT_TRUE(harness.run(points, out)) << harness.error;
    int off = 0;
    for (size_t i = 0; i < points.size(); i++) {
      const AColor host = rig.colorAt(Vector(points[i].x, points[i].y, points[i].z));
      if (std::fabs(out[4 * i] - host.color.r) > 1e-5f || std::fabs(out[4 * i + 3] - host.alpha) > 1e-6f) off++;
      if (off == 1 && std::fabs(out[4 * i] - host.color.r) > 1e-5f)
        ADD_FAILURE() << "point " << i << ": device " << out[4 * i] << ", host " << host.color.r;
    }
    EXPECT_EQ(off, 0);
  }
}

TEST(TexNoiseMaxRTTest, BumpCodeBuilds) {
  OCLSnippetHarness harness;
  ASSERT_TRUE(harness.deviceOk()) << harness.error;
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    NoiseRig rig;
    rig.noise({{"type", I(type)}, {"size", F(0.5)}}, true);
    rig.begin();
    ShaderSource s;
    OCLData data;
    ASSERT_EQ(rig.rt()->writeRTSource("bumpVector", "result", "OCL", s, &data), 1);
    ASSERT_TRUE(harness.build(s, data)) << harness.error;
    std::vector<float> out;
    ASSERT_TRUE(harness.run({{0.3f, 0.4f, 0.5f}, {1.7f, -0.2f, 0.9f}}, out, {0.01f, 0, 0}, {0, 0.01f, 0}))
        << harness.error;
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
  }
}

}  // namespace

namespace {

// texprobe -rt prints the generated text, the function, the arrays and the
// include file.
TEST(TexNoiseMaxRTTest, TexprobePrintsTheOpenCL) {
  const std::string out = probeOpenCL(R"({"type": "TexNoiseMax", "name": "t", "params": {"type": 2}})");
  for (const char* line : {"float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n", "result = resAColor;\n",
                           "function getNoise", "sum+=fabs(noise4(noiseParams, p*f, phase, mtlData, 0, 256))/f;\n",
                           "float array noise_perm: 256 floats at 0\n", "float array noise_grad: 768 floats at 256\n",
                           "include noise.cl\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

}  // namespace

namespace {

// A connected colour writes its OpenCL into its variable, in a block of its
// own after the declarations; its functions join the source; an unconnected
// one adds nothing.
TEST(TexNoiseMaxRTTest, ConnectedColourWritesItsOwnCode) {
  NoiseRig rig;
  TextureRig::Texture& c2 =
      rig.TextureRig::make("TestOCLTexture", {{"raw_color", C(0.2f, 0.4f, 0.6f)}, {"raw_alpha", F(0.8)}});
  ASSERT_NE(c2.plugin, nullptr);
  rig.noise({{"color2", P(c2.plugin)}});
  rig.begin();
  ShaderSource s;
  OCLData data;
  ASSERT_EQ(rig.rt()->writeRTSource("color", "result", "OCL", s, &data), 1);
  const std::string declarations =
      "float4 color1_4711 = (float4)(0.0f, 0.0f, 0.0f, 1.0f), color2_4711 = (float4)(1.0f, 1.0f, 1.0f, 1.0f);\n";
  const size_t at = s.getText().find(declarations);
  ASSERT_NE(at, std::string::npos) << s.getText();
  EXPECT_EQ(s.getText().substr(at + declarations.size(), 43), " {\ncolor2_4711 = testOCLColor();\n}\nif( fabs");
  EXPECT_NE(s.findFunctionIndex("testOCLColor"), -1);
  EXPECT_NE(s.findFunctionIndex("getNoise4711"), -1);
  EXPECT_EQ(s.getFunctionCount(), 2);
}

}  // namespace
