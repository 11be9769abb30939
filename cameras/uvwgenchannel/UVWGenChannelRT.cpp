// The real-time description of UVWGenChannel: the material-descriptor lines
// of its placement, and OpenCL text that fetches the channel's three face
// uvws from the core's mesh export, interpolates them at the hit and
// applies the frame's uvw transform.
#include "cameras/uvwgenchannel/UVWGenChannel.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"

#include <cstring>
#include <string>

namespace TUtils {

namespace {

constexpr const char* materialDescriptor = "MaterialDescriptor";

// The frame's uvw transform as the texts print it: the matrix column by
// column, then the offset.
struct TwelveNumbers {
  explicit TwelveNumbers(const TraceTransform& t) {
    // Element [c][k] goes to slot 3c + k, so column 1 fills slots 3 to 5.
    for (int c = 0; c < 3; c++)
      for (int k = 0; k < 3; k++) v[3 * c + k] = t.m[c][k];
    v[9] = t.offs.x;
    v[10] = t.offs.y;
    v[11] = t.offs.z;
  }
  double v[12];
};

// Emits declarations, among them UV0, UV1 and UV2, that the interpolation and edge texts read, so
// it has to come before them. The names are fixed, so emitting it twice in one scope would declare
// them twice.
void channelFetch(ShaderSource& s, int channel) {
  s.printf("int mapChannelIndex = %d;\n", channel);
  s.printf("int channelOffset = mesh->mapChannelOffset[%d]; // offset in ints\n", channel);
  s.append("int inmeshFaceID = (int)rayState->rayMiscParams3.w;\n");
  s.printf("int uvwIndexOffset = uvwIndicesPtrs[%d];\n", channel);
  // Three indices per face: face 5 reads entries 15, 16 and 17 past the two offsets. Each index
  // then selects three floats, so index 4 reads floats 12 to 14 past uvwVertexOffset.
  s.append("int uvwIndex1 = uvwIndices[ uvwIndexOffset + channelOffset + inmeshFaceID*3 + 0 ];\n");
  s.append("int uvwIndex2 = uvwIndices[ uvwIndexOffset + channelOffset + inmeshFaceID*3 + 1 ];\n");
  s.append("int uvwIndex3 = uvwIndices[ uvwIndexOffset + channelOffset + inmeshFaceID*3 + 2 ];\n");
  s.printf("int uvwVertexOffset = uvwVerticesPtrs[%d];\n", channel);
  s.append("float4 UV0 = (float4)( uvwVertices[uvwIndex1*3+uvwVertexOffset+0], uvwVertices[uvwIndex1*3+uvwVertexOffset+1], "
           "uvwVertices[uvwIndex1*3+uvwVertexOffset+2], 0.0f );\n");
  s.append("float4 UV1 = (float4)( uvwVertices[uvwIndex2*3+uvwVertexOffset+0], uvwVertices[uvwIndex2*3+uvwVertexOffset+1], "
           "uvwVertices[uvwIndex2*3+uvwVertexOffset+2], 0.0f );\n");
  s.append("float4 UV2 = (float4)( uvwVertices[uvwIndex3*3+uvwVertexOffset+0], uvwVertices[uvwIndex3*3+uvwVertexOffset+1], "
           "uvwVertices[uvwIndex3*3+uvwVertexOffset+2], 0.0f );\n");
}

void interpolation(ShaderSource& s) {
  // The v coordinate weights UV1 and u weights UV2, not the other way round. With u = 0.2 and v =
  // 0.3 the result is 0.5 UV0 + 0.3 UV1 + 0.2 UV2; the weights add up to 1.
  s.append("float4 tempUV_local = UV0*(1.0f-rayState->rayHit_bary_u - rayState->rayHit_bary_v) + "
           "UV1*rayState->rayHit_bary_v + UV2*rayState->rayHit_bary_u;\n");
}

void texEdges(ShaderSource& s) { s.append("float4 texedge1 = UV1 - UV0;\nfloat4 texedge2 = UV2 - UV0;\n"); }

// The transform as a Matrix43 named `name` ("ttm", "ttm_local").
void matrix43(ShaderSource& s, const char* name, const TwelveNumbers& n) {
  const double* v = n.v;
  s.printf("Matrix43 %s;\n%s.col1   = (float4)( %f, %f, %f, 0.0f );\n%s.col2   = (float4)( %f, %f, %f, 0.0f );\n"
           "%s.col3   = (float4)( %f, %f, %f, 0.0f );\n%s.offset = (float4)( %f, %f, %f, 0.0f );\n",
           name, name, v[0], v[1], v[2], name, v[3], v[4], v[5], name, v[6], v[7], v[8], name, v[9], v[10], v[11]);
}

// The first two names of a comma-separated list (runs of commas are one
// separator, leading ones skipped); false for fewer than two, and for a
// list or a name longer than the writer takes.
bool twoNames(const char* list, std::string& first, std::string& second) {
  // A null list is refused here. Otherwise ",,a,,b,c" gives "a" and "b" and ignores the rest,
  // while "a," ends with one name and fails. Spaces are kept as part of a name. The outputs are
  // assigned on success alone.
  if (!list || std::strlen(list) > size_t(UVWGenChannel::maxNamesText)) return false;
  std::string names[2];
  int found = 0;
  for (const char* p = list; *p && found < 2;) {
    while (*p == ',') p++;
    if (!*p) break;
    const char* end = std::strchr(p, ',');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n > size_t(UVWGenChannel::maxName)) return false;
    names[found++].assign(p, n);
    p += n;
  }
  if (found < 2) return false;
  first = names[0];
  second = names[1];
  return true;
}

}  // namespace

// Returns 1 after writing a text and 0 for a request it does not serve. Each return of 0 comes
// before the first append, so a refusal leaves the source untouched. The descriptor target is
// tested first and wins over whatever `output` asks for.
int UVWGenChannel::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& s,
                                 OCLData*) {
  const TwelveNumbers n(uvwTex.baseTransform);
  const double* v = n.v;
  const char* var = varName ? varName : "";
  if (target && std::strcmp(target, materialDescriptor) == 0) {
    if (!paramList) return 0;
    s.append("uvw_transform ");
    s.printf("%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
             v[10], v[11]);
    const int wrap[3] = {uvwTex.wrapU, uvwTex.wrapV, uvwTex.wrapW}, crop[3] = {uvwTex.cropU, uvwTex.cropV, uvwTex.cropW};
    writeRTPlacementLines(s, wrap, crop, uvw_channel);
    return 1;
  }
  const std::string out = output ? output : "";
  // Written without braces of its own, unlike the other OpenCL texts, so the names it declares,
  // such as UV0 and ttm, stay in the scope that receives it.
  if (out == "hitUVW") {
    channelFetch(s, uvw_channel);
    interpolation(s);
    matrix43(s, "ttm", n);
    s.printf("%s = matPostMultVec43( &ttm, tempUV_local );\n", var);
    return 1;
  }
  if (out == "hitAndMatrixUVW") {
    std::string uvwName, matrixName;
    // Parses the raw varName, not `var`, so a null is refused instead of being read as an empty
    // list. It must stay ahead of the opening brace, or a refusal would leave an unclosed block.
    if (!twoNames(varName, uvwName, matrixName)) return 0;
    s.append("{\n");
    channelFetch(s, uvw_channel);
    texEdges(s);
    interpolation(s);
    // The offset is added before the transform, so the matrix scales and rotates it along with the
    // uvw.
    if (s.getScopeParamIdent("uvwOffset")) s.append("tempUV_local += UVWOffset;\n");
    matrix43(s, "ttm", n);
    s.printf("%s = matPostMultVec43( &ttm, tempUV_local );\n", uvwName.c_str());
    s.append("Matrix33 uvwmat;\n");
    s.append("computeUVWMatrixM( &uvwmat, rayState->rayHitEdge1, rayState->rayHitEdge2, rayState->rayHitGeomNormal, "
             "texedge1, texedge2 );\n");
    // The third column is the hit's rayHitNormal here, whereas the "uvwMat" text takes the third
    // column computed by computeUVWMatrixM. The two matrices can therefore differ for the same
    // hit.
    s.printf("Matrix43 tempTransform;tempTransform.col1   = (uvwmat.col1);tempTransform.col2   = (uvwmat.col2);"
             "tempTransform.col3   = rayState->rayHitNormal;tempTransform.offset = (float4)( 0.f,0.f,0.f,0.f );"
             "matMultMat43( &tempTransform, &ttm, &%s );\n",
             matrixName.c_str());
    s.append("}\n");
    return 1;
  }
  if (out == "uvwMat") {
    s.append("{ // UVWGenChannel - get uvwMat\n");
    s.append("Matrix33 tempUVWMat;\n");
    channelFetch(s, uvw_channel);
    texEdges(s);
    // Reads texedge1 and texedge2, so texEdges has to be emitted first, and channelFetch before
    // that.
    s.append("computeUVWMatrixM( &tempUVWMat, rayState->rayHitEdge1, rayState->rayHitEdge2, "
             "rayState->rayHitGeomNormal, texedge1, texedge2 );\n");
    matrix43(s, "ttm_local", n);
    s.printf("Matrix43 tempTransform;tempTransform.col1   = (tempUVWMat.col1);\ntempTransform.col2   = "
             "(tempUVWMat.col2);\ntempTransform.col3   = (tempUVWMat.col3);\ntempTransform.offset = (float4)( "
             "0.f,0.f,0.f,0.f );\nmatMultMat43( &tempTransform, &ttm_local, &%s );\n",
             var);
    s.append("}\n");
    return 1;
  }
  // Needs no mesh data: the text copies the frame's transform alone, and the braces keep ttm_local
  // from clashing with the caller's names.
  if (out == "uvwTransform") {
    s.append("{\n");
    matrix43(s, "ttm_local", n);
    s.printf("%s = ttm_local;\n}\n", var);
    return 1;
  }
  return 0;
}

}  // namespace TUtils
