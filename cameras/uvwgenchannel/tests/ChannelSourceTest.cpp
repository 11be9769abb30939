// The real-time description of UVWGenChannel: the material-descriptor
// lines and the OpenCL text of each output, byte for byte, and every
// OpenCL text built on the CPU device against stand-ins of the core's
// device names (a syntax error fails).
#include "platform/core/ShaderSource.h"
#include "platform/testing/OpenCLProgram.h"
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

#include <string>

using namespace textest;

namespace {

// The static local is built on the first call, so every test in the process shares one loaded
// library.
LoadedLibrary& sourceChannelLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenChannel.so");
  return lib;
}

// The uvw transform of the tests: columns (1, 2, 3), (4, 5, 6), (7, 8, 9.5),
// offset (10, 11, -12.25).
Transform testTransform() {
  // The twelve values all differ, so a swapped column or component shows in the text. With 9 in
  // place of 9.5 the columns would be linearly dependent; as it stands the determinant is -1.5.
  return Transform(Matrix(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9.5f)), Vector(10, 11, -12.25f));
}

// The channel is written into the text as a literal in four places, so this string fits only a
// generator whose uvw_channel is 2. A face takes three consecutive indices, for example 12, 13 and
// 14 for face 4, and each index leads to three floats.
const std::string fetch2 =
    "int mapChannelIndex = 2;\n"
    "int channelOffset = mesh->mapChannelOffset[2]; // offset in ints\n"
    "int inmeshFaceID = (int)rayState->rayMiscParams3.w;\n"
    "int uvwIndexOffset = uvwIndicesPtrs[2];\n"
    "int uvwIndex1 = uvwIndices[ uvwIndexOffset + channelOffset + inmeshFaceID*3 + 0 ];\n"
    "int uvwIndex2 = uvwIndices[ uvwIndexOffset + channelOffset + inmeshFaceID*3 + 1 ];\n"
    "int uvwIndex3 = uvwIndices[ uvwIndexOffset + channelOffset + inmeshFaceID*3 + 2 ];\n"
    "int uvwVertexOffset = uvwVerticesPtrs[2];\n"
    "float4 UV0 = (float4)( uvwVertices[uvwIndex1*3+uvwVertexOffset+0], uvwVertices[uvwIndex1*3+uvwVertexOffset+1], "
    "uvwVertices[uvwIndex1*3+uvwVertexOffset+2], 0.0f );\n"
    "float4 UV1 = (float4)( uvwVertices[uvwIndex2*3+uvwVertexOffset+0], uvwVertices[uvwIndex2*3+uvwVertexOffset+1], "
    "uvwVertices[uvwIndex2*3+uvwVertexOffset+2], 0.0f );\n"
    "float4 UV2 = (float4)( uvwVertices[uvwIndex3*3+uvwVertexOffset+0], uvwVertices[uvwIndex3*3+uvwVertexOffset+1], "
    "uvwVertices[uvwIndex3*3+uvwVertexOffset+2], 0.0f );\n";
const std::string interpolate =
    "float4 tempUV_local = UV0*(1.0f-rayState->rayHit_bary_u - rayState->rayHit_bary_v) + UV1*rayState->rayHit_bary_v + "
    "UV2*rayState->rayHit_bary_u;\n";
// Needs UV0 to UV2 declared before it, so it follows fetch2 wherever it is used; only the texts
// that compute a uvw matrix from the mesh contain it.
const std::string edges = "float4 texedge1 = UV1 - UV0;\nfloat4 texedge2 = UV2 - UV0;\n";
// The three columns and then the offset of testTransform(), printed with six decimals. Change both
// together, or the comparisons of every text holding a transform fail.
const std::string numbers[4] = {"1.000000, 2.000000, 3.000000", "4.000000, 5.000000, 6.000000",
                                "7.000000, 8.000000, 9.500000", "10.000000, 11.000000, -12.250000"};
// The variable's name is a parameter because the texts that write uvw call it ttm, while those
// that write only a matrix call it ttm_local.
std::string transformText(const std::string& name) {
  return "Matrix43 " + name + ";\n" + name + ".col1   = (float4)( " + numbers[0] + ", 0.0f );\n" + name +
         ".col2   = (float4)( " + numbers[1] + ", 0.0f );\n" + name + ".col3   = (float4)( " + numbers[2] +
         ", 0.0f );\n" + name + ".offset = (float4)( " + numbers[3] + ", 0.0f );\n";
}

// This text has no braces of its own, so its declarations land in the scope it is pasted into. The
// strings here are initialized in the order of their definitions, so this one must stay below
// fetch2, interpolate and numbers.
const std::string hitUVW = fetch2 + interpolate + transformText("ttm") + "uvw = matPostMultVec43( &ttm, tempUV_local );\n";
// The offset is added before the transform is applied, so it counts in the mesh's own uvw units.
// The third column of the matrix is the shading record's rayHitNormal and not the computed
// uvwmat.col3, unlike in uvwMat below.
std::string hitAndMatrix(bool offset) {
  return "{\n" + fetch2 + edges + interpolate + (offset ? "tempUV_local += UVWOffset;\n" : "") + transformText("ttm") +
         "uvw = matPostMultVec43( &ttm, tempUV_local );\n"
         "Matrix33 uvwmat;\n"
         "computeUVWMatrixM( &uvwmat, rayState->rayHitEdge1, rayState->rayHitEdge2, rayState->rayHitGeomNormal, texedge1, "
         "texedge2 );\n"
         "Matrix43 tempTransform;tempTransform.col1   = (uvwmat.col1);tempTransform.col2   = (uvwmat.col2);"
         "tempTransform.col3   = rayState->rayHitNormal;tempTransform.offset = (float4)( 0.f,0.f,0.f,0.f );"
         "matMultMat43( &tempTransform, &ttm, &mat );\n"
         "}\n";
}
// The matrix depends on the triangle's edges and not on where it was hit, so interpolate is left
// out. All three columns come from computeUVWMatrixM here.
const std::string uvwMat = "{ // UVWGenChannel - get uvwMat\nMatrix33 tempUVWMat;\n" + fetch2 + edges +
                           "computeUVWMatrixM( &tempUVWMat, rayState->rayHitEdge1, rayState->rayHitEdge2, "
                           "rayState->rayHitGeomNormal, texedge1, texedge2 );\n" +
                           transformText("ttm_local") +
                           "Matrix43 tempTransform;tempTransform.col1   = (tempUVWMat.col1);\n"
                           "tempTransform.col2   = (tempUVWMat.col2);\n"
                           "tempTransform.col3   = (tempUVWMat.col3);\n"
                           "tempTransform.offset = (float4)( 0.f,0.f,0.f,0.f );\n"
                           "matMultMat43( &tempTransform, &ttm_local, &mat );\n"
                           "}\n";
// The transform is constant, so this text reads neither the mesh nor the ray state.
const std::string uvwTransform = "{\n" + transformText("ttm_local") + "mat = ttm_local;\n}\n";

// Stand-ins of the core's device library and mesh export, enough to build
// the texts inside a kernel.
const char* const prelude = R"(
typedef struct { float4 col1, col2, col3; } Matrix33;
typedef struct { float4 col1, col2, col3, offset; } Matrix43;
typedef struct { int mapChannelOffset[8]; } MeshData;
typedef struct {
  float4 rayMiscParams3, rayHitEdge1, rayHitEdge2, rayHitGeomNormal, rayHitNormal, rayDir;
  float rayHit_bary_u, rayHit_bary_v;
} RayState;
float4 matPostMultVec43(const Matrix43* m, float4 v) { return m->col1*v.x + m->col2*v.y + m->col3*v.z + m->offset; }
void matMultMat43(const Matrix43* a, const Matrix43* b, Matrix43* out) {
  out->col1 = b->col1*a->col1.x + b->col2*a->col1.y + b->col3*a->col1.z;
  out->col2 = b->col1*a->col2.x + b->col2*a->col2.y + b->col3*a->col2.z;
  out->col3 = b->col1*a->col3.x + b->col2*a->col3.y + b->col3*a->col3.z;
  out->offset = matPostMultVec43(b, a->offset);
}
void computeUVWMatrixM(Matrix33* m, float4 e1, float4 e2, float4 n, float4 t1, float4 t2) {
  m->col1 = e1; m->col2 = e2; m->col3 = n + t1 + t2;
}
__kernel void run(__global float* out) {
  const MeshData meshData = {{0, 0, 0, 0, 0, 0, 0, 0}};
  const MeshData* mesh = &meshData;
  const int uvwIndicesPtrs[4] = {0, 0, 0, 0}, uvwVerticesPtrs[4] = {0, 0, 0, 0};
  const int uvwIndices[3] = {0, 1, 2};
  const float uvwVertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  RayState state = {0};
  RayState* rayState = &state;
  float4 UVWOffset = (float4)(0.0f);
  float4 uvw = (float4)(0.0f);
  Matrix43 mat;
  {
)";
// The first brace ends the block that prelude leaves open, and with it the names declared by the
// pasted text. The outputs uvw and mat are declared outside that block, so they can still be read
// here.
const char* const closing = R"(
  }
  out[0] = uvw.x + mat.col1.x;
}
)";

struct SourceRig : TextureRig {
  // Hides the base class's make, hence the qualified call. It gives null when no plug-in was made,
  // so each test asserts on the result before using it.
  RTTexInterface* make(const Params& params) {
    Texture& t = TextureRig::make(sourceChannelLibrary(), "UVWGenChannel", params);
    return t.plugin ? static_cast<RTTexInterface*>(t.plugin->getInterface(EXT_RTTEX)) : nullptr;
  }
};

// For this target the output name is not looked at, so even an empty one succeeds. Values print in
// the order u, v, w and unset ones as 0: wrap_u 1 and wrap_w 2 give "1,0,2", crop_v alone gives
// "0,1,0".
TEST(UVWGenChannelSource, MaterialDescriptorWhateverTheOutput) {
  for (const char* output : {"hitUVW", "anything", ""}) {
    SCOPED_TRACE(output);
    SourceRig rig;
    RTTexInterface* rt = rig.make({{"uvw_channel", I(3)}, {"wrap_u", I(1)}, {"wrap_w", I(2)}, {"crop_v", I(1)}});
    ASSERT_NE(rt, nullptr);
    rig.begin();
    ShaderSource s;
    EXPECT_EQ(rt->writeRTSource(output, "uvw", "MaterialDescriptor", s, nullptr), 1);
    EXPECT_EQ(s.getText(),
              "uvw_transform 1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,"
              "0.000000,0.000000,0.000000\nwrap 1,0,2\ncrop 0,1,0\nmap_channel 3\n");
  }
}

// The cases also fix how names are split: runs of commas count as one separator, leading ones are
// skipped and a third name is ignored. Output names are case-sensitive, and hitAndMatrixUVW with a
// single name is refused. A refusal is result 0 together with empty text.
TEST(UVWGenChannelSource, DeviceTextOfEveryOutput) {
  struct Case {
    const char* output;
    const char* names;
    bool offsetKnown;
    int result;
    std::string text;
  } cases[] = {
      {"hitUVW", "uvw", false, 1, hitUVW},
      {"hitUVW", "uvw", true, 1, hitUVW},
      {"hitAndMatrixUVW", "uvw,mat", false, 1, hitAndMatrix(false)},
      {"hitAndMatrixUVW", "uvw,mat", true, 1, hitAndMatrix(true)},
      {"hitAndMatrixUVW", ",,uvw,,mat,ignored", false, 1, hitAndMatrix(false)},
      {"hitAndMatrixUVW", "uvw", false, 0, ""},
      {"hitAndMatrixUVW", "uvw,,,", false, 0, ""},
      {"uvwMat", "mat", false, 1, uvwMat},
      {"uvwTransform", "mat", false, 1, uvwTransform},
      {"parameters", "uvw", false, 0, ""},
      {"HitUVW", "uvw", false, 0, ""},
  };
  OpenCLProgram device;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " \"" + c.names + "\"" + (c.offsetKnown ? " with uvwOffset" : ""));
    SourceRig rig;
    RTTexInterface* rt = rig.make({{"uvw_channel", I(2)}, {"uvw_transform", XF(testTransform())}});
    ASSERT_NE(rt, nullptr);
    rig.begin();
    ShaderSource s;
    // UVWOffset is the variable that prelude declares in the kernel. Only hitAndMatrixUVW picks it
    // up; the text of hitUVW is expected to stay the same with or without it.
    if (c.offsetKnown) s.setScopeParamIdent("uvwOffset", "UVWOffset");
    EXPECT_EQ(rt->writeRTSource(c.output, c.names, "OCL", s, nullptr), c.result);
    EXPECT_EQ(s.getText(), c.text);
    // Refused cases have nothing to build.
    if (c.text.empty()) continue;
    // The device is asserted only after the text comparison, so on a machine without one the first
    // case's text is still checked before the test stops.
    ASSERT_TRUE(device.deviceOk()) << device.error;
    EXPECT_TRUE(device.build(prelude + s.getText() + closing)) << device.error;
  }
}

// Names past what the writer takes are refused, nothing written (the
// sanitizer build shows any write past a buffer).
TEST(UVWGenChannelSource, OverlongNamesAreRefused) {
  const std::string longName(2000, 'n');
  // The last entry has two short, valid names behind 1500 commas, so the length of the whole
  // string matters too, not just that of one name. The first two entries are both 2004 characters
  // long and share the same trace label.
  for (const std::string& names :
       {longName + ",mat", "uvw," + longName, std::string(200, 'a') + ",mat", std::string(1500, ',') + "uvw,mat"}) {
    SCOPED_TRACE(names.size());
    SourceRig rig;
    RTTexInterface* rt = rig.make({});
    ASSERT_NE(rt, nullptr);
    rig.begin();
    // A new object for each entry, so empty text proves that nothing was written before the
    // refusal.
    ShaderSource s;
    EXPECT_EQ(rt->writeRTSource("hitAndMatrixUVW", names.c_str(), "OCL", s, nullptr), 0);
    EXPECT_EQ(s.getText(), "");
  }
}

}  // namespace
