// The real-time description of UVWGenEnvironment: the material-descriptor
// lines, the device text of every mapping byte for byte, the unknown and
// the screen mapping, distinct names for two generators; and every mapping
// run on the OpenCL CPU device for random directions against the host's
// own mapping.
#include "cameras/uvwgenenvironment/tests/EnvironmentRig.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/OpenCLProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace envtest;

namespace {

TeskParamValue textValue(const char* s) { return TeskParamValue::ofText(s); }

// The mapping texts as the real-time engine expects them.
const struct {
  // A keyword and the text expected between the matrix lines and the closing uvw lines. The text
  // is written out in full here, so a change to appendMapping has to be repeated in this table.
  const char* keyword;
  const char* text;
} mappingTexts[] = {
    {"angular", "float4 dir = matPostMultVec( &tm, rayState->rayDir );\nfloat u,v;\nfloat len=sqrt(dir.x*dir.x+dir.z*dir.z);\nif (len<1e-6f) { u = 0.5f; v = 0.5f; }\nelse {\n\tfloat r=0.159154943f*acos(clamp(dir.y, -1.0f, 1.0f))/len;\n\tu = 0.5f+dir.x*r;\n\tv = 0.5f-dir.z*r;\n}\n"},
    {"cubic", "float u,v;\nfloat4 dir = matPostMultVec( &tm, rayState->rayDir );\n// Cube map\nint j=(fabs(dir.x) > fabs(dir.y)) ? ((fabs(dir.x) > fabs(dir.z)) ? 0 : 2) : ((fabs(dir.y) > fabs(dir.z)) ? 1 : 2);\nfloat dirArr[3] = { dir.x, dir.y, dir.z };\nint side=(dirArr[j]<0.0f) ? 2*j+1 : 2*j;\nfloat4 ndir;\n// mapDir( side, dir )\nswitch (side) {\n\tcase 0: ndir = (float4)(-dir.y, -dir.z, dir.x, 0.0f); break; // +X\n\tcase 1: ndir = (float4)(dir.y, -dir.z, -dir.x, 0.0f); break; // -X\n\tcase 2: ndir = (float4)(dir.x, -dir.z, dir.y, 0.0f); break; // +Y\n\tcase 3:\tndir = (float4)(dir.x, dir.z, -dir.y, 0.0f); break; // -Y\n\tcase 4: ndir = (float4)(dir.x, dir.y, dir.z, 0.0f); break; // +Z\n\tcase 5: ndir = (float4)(dir.x, -dir.y, -dir.z, 0.0f); break; // -Z\n}\nfloat k=1.0f/ndir.z;\nfloat uc=ndir.x*k*0.5f+0.5f;\nfloat vc=ndir.y*k*0.5f+0.5f;\nif (uc<0.0f) uc=0.0f;\nif (vc<0.0f) vc=0.0f;\nfloat squareSizeX=1.0f/3.0f;\nfloat squareSizeY=1.0f/4.0f;\nuc*=squareSizeX;\nvc*=squareSizeY;\nswitch (side) {\n\tcase 0: u=uc+2.0f*squareSizeX; v=vc+1.0f*squareSizeY; break; // Right\n\tcase 1: u=uc; v=vc+1.0f*squareSizeY; break; // Left\n\tcase 2: u=uc+1.0f*squareSizeX; v=vc+1.0f*squareSizeY; break; // Forward\n\tcase 3: u=uc+1.0f*squareSizeX; v=vc+3.0f*squareSizeY; break; // Back\n\tcase 4: u=uc+1.0f*squareSizeX; v=vc; break; // Top\n\tcase 5: u=uc+1.0f*squareSizeX; v=vc+2.0f*squareSizeY; break; // Bottom\n}\n"},
    {"spherical", "float u,v;\nfloat4 dir = matPostMultVec( &tm, rayState->rayDir );\n// Spherical map\nfloat alpha, beta;\nif (dir.y*dir.y+dir.x*dir.x<1e-12f) { alpha=0.0f; beta=(dir.z>0.0f)? 0.0f : 1.0f; }\nelse {\n\talpha=atan2pi(dir.y, dir.x)*0.5f;\n\tif (alpha<0.0f) alpha+=1.0f;\n\tif (dir.z<-1.0f) dir.z=-1.0f;\n\tif (dir.z>1.0f) dir.z=1.0f;\n\tbeta=acos(dir.z)/pi();\n}\nu=1.0f-alpha;\nv=beta;\n"},
    {"mirror_ball", "float4 dir = matPostMultVec( &tm, rayState->rayDir );\nfloat u,v;\ndir.x=-dir.x;\ndir.y=-dir.y;\nfloat4 bisector=normalize((dir+(float4)(0.f,-1.f,0.f,0.f))*0.5f);\nu=bisector.x*0.5f+0.5f;\nv=-bisector.z*0.5f+0.5f;\n"},
    {"max_spherical", "float u,v;\nfloat4 dir = matPostMultVec( &tm, rayState->rayDir );\nfloat temp = dir.x; dir.x = dir.y; dir.y = temp;\ndir.x=-dir.x;\n// Spherical Tesk\nfloat alpha, beta;\nif (dir.y*dir.y+dir.x*dir.x<1e-12f) { alpha=0.0f; beta=(dir.z>0.0f)? 0.0f : 1.0f; }\nelse {\n\talpha=atan2pi(dir.y, dir.x);\n\tif (dir.z<-1.0f) dir.z=-1.0f;\n\tif (dir.z>1.0f) dir.z=1.0f;\n\tbeta=acos(dir.z)/pi();\n}\nu=alpha*0.5f+0.5f;\nv=beta;\n"},
    {"spherical_tesk", "float u,v;\nfloat4 dir = matPostMultVec( &tm, rayState->rayDir );\n// Spherical Tesk\nfloat alpha, beta;\nif (dir.y*dir.y+dir.x*dir.x<1e-12f) { alpha=0.0f; beta=(dir.z>0.0f)? 0.0f : 1.0f; }\nelse {\n\talpha=atan2pi(dir.y, dir.x);\n\tif (dir.z<-1.0f) dir.z=-1.0f;\n\tif (dir.z>1.0f) dir.z=1.0f;\n\tbeta=acos(dir.z)/pi();\n}\nu=alpha*0.5f+0.5f;\nv=beta;\n"},
    {"max_cylindrical", "float4 dir = matPostMultVec( &tm, rayState->rayDir );\nfloat u,v;\nfloat alpha, beta;\nfloat res;\nfloat temp = dir.x; dir.x = dir.y; dir.y = temp;\ndir.x=-dir.x;\nif (dir.y*dir.y+dir.x*dir.x<1e-12f) { alpha=0.0f; beta=(dir.z>0.0f)? 0.0f : pi(); }\nelse {\n\talpha=atan2pi(dir.y, dir.x);\n\tif (dir.z<-1.0f) dir.z=-1.0f;\n\tif (dir.z>1.0f) dir.z=1.0f;\n\tbeta=acos(dir.z);\n}\nif(beta < (pi()/4.0f)) {\n\tres = 0.25f*tan(beta);\n}\nelse if(beta < (pi()/2.0f)) {\n\tres = 0.5f - 0.25f*tan(pi()/2.0f - beta);\n}\nelse if(beta < (3.0f*pi()/4.0f)) {\n\tres = 0.5f + 0.25f*tan(beta - pi()/2.0f);\n}\nelse {\n\tres = 1.0f - 0.25f*tan(pi() - beta);\n}\nu=alpha*0.5f + 0.5f;\nv=res;\n"},
    {"max_shrink_wrap", "float u,v;\nfloat4 dir = matPostMultVec( &tm, rayState->rayDir );\nfloat temp = dir.x; dir.x = dir.y; dir.y = temp;\ndir.x=-dir.x;\nfloat alpha, beta;\nif (dir.y*dir.y+dir.x*dir.x<1e-12f) { alpha=0.0f; beta=(dir.z>0.0f)? 0.0f : pi(); }\nelse {\n\talpha=atan2pi(dir.y, dir.x);\n\tif (dir.z<-1.0f) dir.z=-1.0f;\n\tif (dir.z>1.0f) dir.z=1.0f;\n\tbeta=acos(dir.z);\n}\nalpha = (alpha + 1.0f)*pi();\nfloat fraction = beta/pi();\nu = 0.5f - 0.5f*fraction*cos(alpha);\nv = 0.5f + 0.5f*fraction*sin(alpha);\n"},
};

// Holds its own list of the keyword order, so that a reordering of the library's table, which
// would change the numbers handed to the device, fails the tests. An unlisted keyword gives -1.
int findIndex(const std::string& keyword) {
  const char* const order[] = {"angular",        "cubic",          "spherical",       "mirror_ball",    "screen",
                               "max_spherical", "spherical_tesk", "max_cylindrical", "max_shrink_wrap"};
  for (int i = 0; i < 9; i++)
    if (keyword == order[i]) return i;
  return -1;
}

// The matrix lines for default parameters: tm from uvw_matrix, ttm from uvw_transform, both
// identity and with a zero offset. The numbers have six decimals because the generator prints them
// with %f.
const char* const identityLines =
    "Matrix33 tm;\nMatrix43 ttm;\ntm.col1 = (float4)( 1.000000, 0.000000, 0.000000, 0.0f );\n"
    "tm.col2 = (float4)( 0.000000, 1.000000, 0.000000, 0.0f );\ntm.col3 = (float4)( 0.000000, 0.000000, 1.000000, 0.0f );\n"
    "ttm.col1 = (float4)( 1.000000, 0.000000, 0.000000, 0.0f );\nttm.col2 = (float4)( 0.000000, 1.000000, 0.000000, 0.0f );\n"
    "ttm.col3 = (float4)( 0.000000, 0.000000, 1.000000, 0.0f );\nttm.offset = (float4)( 0.000000, 0.000000, 0.000000, 0.0f );\n";

struct SourceRig : EnvRig {
  // Makes a generator and returns its real-time interface, or null when it could not be made. The
  // id is set straight away because writeRTSource prints it and because the next make moves last
  // on to another plug-in.
  RTTexInterface* rt(const Params& params, uint64_t id = 7) {
    if (!make(params)) return nullptr;
    last->plugin->instanceId = id;
    // Goes through getInterface, as a caller that knows nothing of the class would, so the
    // EXT_RTTEX branch is tested too.
    return static_cast<RTTexInterface*>(last->plugin->getInterface(EXT_RTTEX));
  }
};

TEST(EnvironmentSource, MaterialDescriptorLines) {
  // The default case expects 2, the index of "spherical". The mirrored cases show that the flips
  // carry signs alone: the offset of 1 leaves no trace and -2 is written as -1. An unknown keyword
  // still succeeds with -1, and an output other than "parameters" gives 0 and no text.
  struct Case {
    const char* label;
    Params params;
    const char* output;
    int result;
    std::string text;
  } cases[] = {
      {"defaults", {}, "parameters", 1,
       "env_mapping 2\nenv_tex_transform 1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
       "1.000000\nenv_hvflips 1.000000,1.000000\n"},
      {"mirrored u, turned directions",
       {{"mapping_type", textValue("cubic")},
        {"uvw_matrix", TeskParamValue::ofMatrix(Matrix(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 2)))},
        {"uvw_transform", XF(Transform(Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1, 0, 0)))}},
       "parameters", 1,
       "env_mapping 1\nenv_tex_transform 0.000000,1.000000,0.000000,-1.000000,0.000000,0.000000,0.000000,0.000000,"
       "2.000000\nenv_hvflips -1.000000,1.000000\n"},
      {"mirrored v", {{"uvw_transform", XF(Transform(Matrix(Vector(1, 0, 0), Vector(0, -2, 0), Vector(0, 0, 1)), Vector()))}},
       "parameters", 1,
       "env_mapping 2\nenv_tex_transform 1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
       "1.000000\nenv_hvflips 1.000000,-1.000000\n"},
      {"unknown keyword", {{"mapping_type", textValue("sphere")}}, "parameters", 1,
       "env_mapping -1\nenv_tex_transform 1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
       "1.000000\nenv_hvflips 1.000000,1.000000\n"},
      {"another output", {}, "hitUVW", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh rig for each case, so neither a plug-in nor frame state carries over from the one
    // before.
    SourceRig rig;
    RTTexInterface* rt = rig.rt(c.params);
    ASSERT_NE(rt, nullptr);
    // The frame has to begin before the source is written, since that is when the keyword becomes
    // an index; without it the mapping would be -1.
    rig.begin();
    ShaderSource s;
    EXPECT_EQ(rt->writeRTSource(c.output, "uvw", "MaterialDescriptor", s, nullptr), c.result);
    EXPECT_EQ(s.getText(), c.text);
  }
}

TEST(EnvironmentSource, DeviceTextOfEveryMapping) {
  for (const auto& m : mappingTexts) {
    SCOPED_TRACE(m.keyword);
    SourceRig rig;
    // The id does not fit in 32 bits. Only its low half reaches the variable name, which is why
    // the expected text says uvw42.
    RTTexInterface* rt = rig.rt({{"mapping_type", textValue(m.keyword)}}, 0x500000000ull + 42);
    ASSERT_NE(rt, nullptr);
    rig.begin();
    ShaderSource s;
    EXPECT_EQ(rt->writeRTSource("hitUVW", "result", "OCL", s, nullptr), 1);
    const int index = findIndex(m.keyword);
    // Assembled in the order writeRTSource appends: the two notes, the matrices, the formula, then
    // the lines that negate v and apply the result transform.
    const std::string expected = std::string("// NOTE: mapping = ") + m.keyword + "\n// NOTE: mappingType = " +
                                 std::to_string(index) + "\n" + identityLines + m.text +
                                 "float4 uvw42 = (float4)( u, -v, 0.0f, 0.0f );\nresult = matPostMultVec43( &ttm, uvw42 );\n";
    EXPECT_EQ(s.getText(), expected);
    // A new source, so text from the first call cannot hide something written for an output the
    // device target does not answer.
    ShaderSource other;
    EXPECT_EQ(rt->writeRTSource("parameters", "result", "OCL", other, nullptr), 0);
    EXPECT_EQ(other.getText(), "");
  }
}

// The screen mapping has no device formula: the lines are written, the
// result is 0.
TEST(EnvironmentSource, ScreenWritesItsLinesAndAnswersZero) {
  SourceRig rig;
  RTTexInterface* rt = rig.rt({{"mapping_type", textValue("screen")}});
  ASSERT_NE(rt, nullptr);
  rig.begin();
  ShaderSource s;
  // The return value and the text are checked separately, because this is the one mapping that
  // answers 0 after it has written lines.
  EXPECT_EQ(rt->writeRTSource("hitUVW", "result", "OCL", s, nullptr), 0);
  EXPECT_EQ(s.getText(), std::string("// NOTE: mapping = screen\n// NOTE: mappingType = 4\n") + identityLines);
}

// An unknown keyword gets a warning comment; scene text with line breaks
// stays inside it (control characters shown as '?').
TEST(EnvironmentSource, UnknownKeywordIsACommentOnly) {
  // The first keyword fails by its capital letter alone. The second would end the comment and put
  // an assignment on a line of its own if its line breaks survived; the third covers a tab and a
  // carriage return.
  struct Case {
    const char* keyword;
    const char* line;
  } cases[] = {
      {"Spherical", "//WARNING: [UVWGenEnvironment] Unknown mapping type \"Spherical\"\n"},
      {"x\nresult = (float4)(1.0f);\n//", "//WARNING: [UVWGenEnvironment] Unknown mapping type \"x?result = (float4)(1.0f);?//\"\n"},
      {"tab\there\r", "//WARNING: [UVWGenEnvironment] Unknown mapping type \"tab?here?\"\n"},
  };
  OpenCLProgram device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    SourceRig rig;
    RTTexInterface* rt = rig.rt({{"mapping_type", textValue(c.keyword)}});
    ASSERT_NE(rt, nullptr);
    rig.begin();
    ShaderSource s;
    EXPECT_EQ(rt->writeRTSource("hitUVW", "result", "OCL", s, nullptr), 1);
    EXPECT_EQ(s.getText(), c.line);
    ASSERT_TRUE(device.deviceOk()) << device.error;
    // Building the text inside a kernel shows that it holds no code: an assignment that escaped
    // the comment would name result, which this kernel does not declare, and the build would fail.
    // The text ends with a line break, so the statement after it is not commented out.
    EXPECT_TRUE(device.build("__kernel void run(__global float* out) {\n" + s.getText() + "out[0] = 1.0f;\n}\n"))
        << device.error;
  }
}

TEST(EnvironmentSource, TwoGeneratorsWriteDistinctNames) {
  SourceRig rig;
  // The two generators have equal parameters, so their ids and the result names passed in are all
  // that can tell the texts apart.
  RTTexInterface* a = rig.rt({{"mapping_type", textValue("angular")}}, 11);
  RTTexInterface* b = rig.rt({{"mapping_type", textValue("angular")}}, 12);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  rig.begin();
  ShaderSource sa, sb;
  ASSERT_EQ(a->writeRTSource("hitUVW", "first", "OCL", sa, nullptr), 1);
  ASSERT_EQ(b->writeRTSource("hitUVW", "second", "OCL", sb, nullptr), 1);
  // Both the declaration and its use are searched for, since a name changed in one place alone
  // would not compile.
  EXPECT_NE(sa.getText().find("float4 uvw11 = "), std::string::npos);
  EXPECT_NE(sa.getText().find("first = matPostMultVec43( &ttm, uvw11 );"), std::string::npos);
  EXPECT_NE(sb.getText().find("float4 uvw12 = "), std::string::npos);
  EXPECT_NE(sb.getText().find("second = matPostMultVec43( &ttm, uvw12 );"), std::string::npos);
}

// Stand-ins of the core's device library; each work item maps one
// direction of `dirs` (three floats) into `out` (three floats).
const char* const prelude = R"(
typedef struct { float4 col1, col2, col3; } Matrix33;
typedef struct { float4 col1, col2, col3, offset; } Matrix43;
typedef struct { float4 rayDir; } RayState;
float pi() { return M_PI_F; }
float4 matPostMultVec(const Matrix33* m, float4 v) { return m->col1*v.x + m->col2*v.y + m->col3*v.z; }
float4 matPostMultVec43(const Matrix43* m, float4 v) { return m->col1*v.x + m->col2*v.y + m->col3*v.z + m->offset; }
__kernel void run(__global float* dirs, __global float* out) {
  const int i = get_global_id(0);
  RayState state;
  state.rayDir = (float4)(dirs[3*i], dirs[3*i+1], dirs[3*i+2], 0.0f);
  RayState* rayState = &state;
  float4 result;
  {
)";
// Ends the inner block that the prelude opens around the generated text. result is declared
// outside that block, so it is still in reach here, while tm, dir, u and v are not.
const char* const closing = R"(
  }
  out[3*i] = result.x;
  out[3*i+1] = result.y;
  out[3*i+2] = result.z;
}
)";

// The device text of each mapping, with a turned direction matrix, against
// the host's uvw of the same generator for 1,000 directions: the device's
// u and -t through the identity result transform (the host's v is 1 - t).
// The cubic's face choice breaks ties its own way, so directions near a
// tie are left out.
TEST(EnvironmentSource, DeviceMappingsMatchTheHost) {
  OpenCLProgram device;
  ASSERT_TRUE(device.deviceOk()) << device.error;
  const Matrix turn(Vector(0.36f, 0.48f, -0.8f), Vector(-0.8f, 0.6f, 0), Vector(0.48f, 0.64f, 0.6f));
  // A fixed seed gives the same directions on each run, so a failure can be repeated with the
  // index it reports.
  std::mt19937 random(4711);
  std::normal_distribution<double> gauss;
  std::vector<float> dirs;
  for (int i = 0; i < 1000; i++) {
    Vector d(float(gauss(random)), float(gauss(random)), float(gauss(random)));
    // Three normal deviates scaled to unit length spread evenly over the sphere, without the
    // crowding towards corners that points from a cube would have.
    d = d / d.length();
    dirs.insert(dirs.end(), {d.x, d.y, d.z});
  }
  for (const auto& m : mappingTexts) {
    SCOPED_TRACE(m.keyword);
    SourceRig rig;
    // One generator gives both sides of the comparison, so the matrix and the mapping are the same
    // for host and device. Wrap and crop keep their default of 0, so getUVW returns the unaltered
    // mapping.
    UVWGenInterface* gen = rig.make({{"mapping_type", textValue(m.keyword)}, {"uvw_matrix", TeskParamValue::ofMatrix(turn)}});
    ASSERT_NE(gen, nullptr);
    auto* rt = static_cast<RTTexInterface*>(rig.last->plugin->getInterface(EXT_RTTEX));
    rig.begin();
    ShaderSource s;
    ASSERT_EQ(rt->writeRTSource("hitUVW", "result", "OCL", s, nullptr), 1);
    // The program is built anew for each mapping, with the generated text placed where the prelude
    // has rayState and result in scope.
    ASSERT_TRUE(device.build(prelude + s.getText() + closing)) << device.error;
    // A copy, because run takes pointers to vectors it may write to, and dirs must stay unchanged
    // for the next mapping and the host loop.
    std::vector<float> in = dirs, out(dirs.size(), 0.0f);
    ASSERT_TRUE(device.run("run", {&in, &out}, 1000)) << device.error;
    const std::string keyword = m.keyword;
    int compared = 0;
    for (int i = 0; i < 1000; i++) {
      const Vector d(dirs[3 * i], dirs[3 * i + 1], dirs[3 * i + 2]);
      if (keyword == "cubic") {
        // The face is chosen after the matrix has turned the direction, so the distance from a tie
        // has to be measured on the turned vector and not on d.
        const Vector e = turn * d;
        const float ax = std::fabs(e.x), ay = std::fabs(e.y), az = std::fabs(e.z);
        if (std::fabs(ax - ay) < 1e-4f || std::fabs(ax - az) < 1e-4f || std::fabs(ay - az) < 1e-4f) continue;
      }
      bool valid = false;
      const Vector host = rig.along(gen, d, valid);
      // Undoes the host's v = 1 - t. A host v of 0.25 gives t = 0.75, and the device is expected
      // to hold -0.75.
      const double t = 1 - host.y;
      double du = std::fabs(out[3 * i] - host.x);
      // Within a rounding of an azimuth seam the two ends are one turn apart.
      if (keyword != "angular" && keyword != "cubic" && keyword != "mirror_ball" && keyword != "max_shrink_wrap")
        du = std::fmin(du, std::fabs(du - 1));
      ASSERT_LT(du, 1e-5) << "direction " << i;
      ASSERT_NEAR(out[3 * i + 1], -t, 1e-5) << "direction " << i;
      // Exact, because the third coordinate is passed as 0 and the identity transform adds
      // products with 0 alone.
      ASSERT_EQ(out[3 * i + 2], 0.0f);
      compared++;
    }
    // Only the cubic mapping skips directions, and it may lose fewer than 50 of the 1000; more
    // would mean that the tie test discards real comparisons.
    EXPECT_GT(compared, 950);
  }
}

}  // namespace
