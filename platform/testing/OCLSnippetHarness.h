// Generated OpenCL run the way the core's real-time renderer runs it, on
// pocl's CPU device: the statements a writer put into a ShaderSource
// (a texture's colour or bump code, a generator's uvw code) wrapped in a
// kernel that declares the names such code uses, compiled with the source's
// functions and the data block's include files (from the core's OpenCL
// library, platform/core/ocl, then the folders a test adds for its test
// plug-ins' own include files), and run over a list of points, one work
// item each. For each point the kernel sets up a hit whose mesh uvws are
// all that point (so UVWGenChannel code yields it as the uvw), with the
// ray's position derivatives dPdx, dPdy and the normal (0, 0, 1); the
// snippet assigns the float4 named by `result`, which the run hands back.
//
// Declared for the snippet: rayState (a RayState*: rayDir, rayHitNormal,
// rayHitGeomNormal, rayHitEdge1/2, rayMiscParams3, rayHit_bary_u/v, dPdx,
// dPdy), renderData (a RenderData*: frame time and number), mtlData (the
// data block's float store, __global float*), mesh, uvwIndices,
// uvwVertices, uvwIndicesPtrs, uvwVerticesPtrs, UVWOffset, and the types
// Matrix33 and Matrix43 with matPostMultVec, matPostMultVec43,
// matPostMultVec43MtxOnly, matMultMat43, matInvertSelf43 and
// computeUVWMatrixM.
//
// For view-dependent code each point may also carry a ray (run's `rays`):
// the hit's normal (rayHitNormal), the ray direction (rayViewDir, also
// rayDir) and its screen derivatives (dDdx, dDdy); rayHitPoint is the
// point and renderData->camPos the camera position given to run. The
// stand-ins getRefractDir and getFresnelCoeff are the textbook refraction
// and unpolarised Fresnel reflectance.
//
// The data block's bitmaps become image arguments of the kernel, named as
// OCLData::getBitmapIdentifier names them, so that code reading them
// builds; such a kernel is only built, never run.
//
// A failed build keeps the compiler's log in `error`.
// One thread at a time; a test links OpenCL::OpenCL.
#pragma once
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/OpenCLProgram.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TUtils {

class OCLSnippetHarness {
public:
  struct Point {
    float x, y, z;
  };
  // The ray of a point: the hit's normal, the ray's direction and its
  // derivatives across the pixel.
  struct Ray {
    Point normal{0, 0, 1}, viewDir{0, 0, -1}, dDdx{0, 0, 0}, dDdy{0, 0, 0};
  };

  // The folder of the core's include files.
  static std::string includeFolder() { return std::string(TESK_SOURCE_DIR) + "/platform/core/ocl"; }
  // A further folder searched for include files after the core's.
  void addIncludeFolder(const std::string& folder) { folders.push_back(folder); }

  bool deviceOk() const { return device.deviceOk(); }

  // Wraps the text of `source` in the kernel, after the include files of
  // `data` and the functions of `source`; keeps the data block's floats
  // for the runs. False with the reason (or the build log) in `error`.
  bool build(const ShaderSource& source, const OCLData& data, const std::string& result = "result") {
    if (!device.deviceOk()) {
      error = device.error;
      return false;
    }
    std::string text = prelude;
    for (const std::string& name : data.getIncludeFiles()) {
      std::ifstream in;
      std::string searched;
      for (const std::string& folder : folders) {
        in.open(folder + "/" + name);
        if (in) break;
        in.clear();
        searched += (searched.empty() ? "" : ", ") + folder;
      }
      if (!in.is_open()) {
        error = "no include file " + name + " in " + searched;
        return false;
      }
      std::stringstream all;
      all << in.rdbuf();
      text += "// " + name + "\n" + all.str() + "\n";
    }
    for (int i = 0; i < source.getFunctionCount(); i++) text += std::string(source.getFunctionText(i)) + "\n";
    // Bitmaps are image arguments named as the data block names them; such
    // a kernel is built to check its text, never run.
    std::string opening = kernelOpening;
    std::string images;
    for (size_t i = 0; i < data.getBitmaps().size(); i++)
      images += ", __read_only image2d_t " + data.getBitmapIdentifier(int(i));
    const std::string last = "__global float* out)";
    opening.replace(opening.find(last), last.size(), "__global float* out" + images + ")");
    hasImages = !images.empty();
    text += opening;
    text += "float4 " + result + " = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n{\n" + source.getText() + "\n}\n";
    text += "vstore4(" + result + ", i, out);\n}\n";
    program = text;
    floats = data.getFloats();
    if (floats.empty()) floats.push_back(0.0f);  // no buffer of size 0
    if (!device.build(text)) {
      error = device.error + "\n--- the program:\n" + numbered(text);
      return false;
    }
    return true;
  }

  // Runs the built kernel at `points` with the position derivatives dPdx
  // and dPdy, one ray per point (none: the default ray for every point) and
  // the camera at camPos; `out` receives four floats per point.
  bool run(const std::vector<Point>& points, std::vector<float>& out, Point dPdx = {0, 0, 0},
           Point dPdy = {0, 0, 0}, const std::vector<Ray>& rays = {}, Point camPos = {0, 0, 0}) {
    if (hasImages) {
      error = "a kernel that reads bitmaps is built, not run";
      return false;
    }
    if (!rays.empty() && rays.size() != points.size()) {
      error = "one ray per point";
      return false;
    }
    std::vector<float> in;
    for (const Point& p : points) in.insert(in.end(), {p.x, p.y, p.z});
    in.insert(in.end(), {dPdx.x, dPdx.y, dPdx.z, dPdy.x, dPdy.y, dPdy.z});
    // The rays and the camera follow the derivatives (see the kernel).
    for (size_t i = 0; i < points.size(); i++) {
      const Ray r = rays.empty() ? Ray() : rays[i];
      for (const Point& v : {r.normal, r.viewDir, r.dDdx, r.dDdy}) in.insert(in.end(), {v.x, v.y, v.z});
    }
    in.insert(in.end(), {camPos.x, camPos.y, camPos.z});
    std::vector<float> store = floats;
    out.assign(4 * points.size(), 0.0f);
    if (points.empty()) return true;
    if (!device.run("run", {&in, &store, &out}, points.size())) {
      error = device.error;
      return false;
    }
    return true;
  }

  // The last program built, for a failure message.
  const std::string& programText() const { return program; }

  std::string error;

private:
  bool hasImages = false;
  static constexpr const char* prelude = R"(// The core's real-time environment, as generated code sees it.
typedef struct { float4 col1, col2, col3; } Matrix33;
typedef struct { float4 col1, col2, col3, offset; } Matrix43;
typedef struct { int mapChannelOffset[8]; } MeshData;
typedef struct {
  float time; int frame;
  float camPos[3];  // the camera position (view-dependent code)
} RenderData;
typedef struct {
  float4 rayDir, rayHitNormal, rayHitGeomNormal, rayHitEdge1, rayHitEdge2, rayMiscParams3;
  float4 dPdx, dPdy;
  float4 rayViewDir, dDdx, dDdy, rayHitPoint;  // the view and the hit (view-dependent code)
  float rayHit_bary_u, rayHit_bary_v;
} RayState;
float4 matPostMultVec(const Matrix33* m, float4 v) { return m->col1*v.x + m->col2*v.y + m->col3*v.z; }
float4 matPostMultVec43(const Matrix43* m, float4 v) { return m->col1*v.x + m->col2*v.y + m->col3*v.z + m->offset; }
float4 matPostMultVec43MtxOnly(const Matrix43* m, float4 v) { return m->col1*v.x + m->col2*v.y + m->col3*v.z; }
void matMakeIdentity43(Matrix43* m) {
  m->col1 = (float4)(1.0f, 0.0f, 0.0f, 0.0f);
  m->col2 = (float4)(0.0f, 1.0f, 0.0f, 0.0f);
  m->col3 = (float4)(0.0f, 0.0f, 1.0f, 0.0f);
  m->offset = (float4)(0.0f);
}
void matMultMat43(const Matrix43* a, const Matrix43* b, Matrix43* out) {
  out->col1 = b->col1*a->col1.x + b->col2*a->col1.y + b->col3*a->col1.z;
  out->col2 = b->col1*a->col2.x + b->col2*a->col2.y + b->col3*a->col2.z;
  out->col3 = b->col1*a->col3.x + b->col2*a->col3.y + b->col3*a->col3.z;
  out->offset = matPostMultVec43(b, a->offset);
}
// The inverse of the affine map (identity for a singular one).
void matInvertSelf43(Matrix43* m) {
  const float4 a = m->col1, b = m->col2, c = m->col3;
  const float4 r0 = cross(b, c), r1 = cross(c, a), r2 = cross(a, b);
  const float d = dot(a, r0);
  if (d == 0.0f) {
    m->col1 = (float4)(1.0f, 0.0f, 0.0f, 0.0f);
    m->col2 = (float4)(0.0f, 1.0f, 0.0f, 0.0f);
    m->col3 = (float4)(0.0f, 0.0f, 1.0f, 0.0f);
    m->offset = (float4)(0.0f);
    return;
  }
  const float k = 1.0f / d;
  Matrix43 inv;
  inv.col1 = (float4)(r0.x, r1.x, r2.x, 0.0f) * k;
  inv.col2 = (float4)(r0.y, r1.y, r2.y, 0.0f) * k;
  inv.col3 = (float4)(r0.z, r1.z, r2.z, 0.0f) * k;
  inv.offset = -(inv.col1*m->offset.x + inv.col2*m->offset.y + inv.col3*m->offset.z);
  *m = inv;
}
// The surface's uvw axes from its edges and their uvw edges.
void computeUVWMatrixM(Matrix33* m, float4 e1, float4 e2, float4 n, float4 t1, float4 t2) {
  m->col1 = e1; m->col2 = e2; m->col3 = n;
}
// --- refraction and Fresnel (view-dependent code) ---
// d refracted at the surface of normal n and index ior (inverted from the
// back side); on total internal reflection *internal is set and the
// mirror direction answered.
float4 getRefractDir(float4 d, float4 n, float ior, int* internal) {
  float c = -dot(d, n);
  float eta = 1.0f / ior;
  if (c < 0.0f) { n = -n; c = -c; eta = ior; }
  const float k = 1.0f - eta * eta * (1.0f - c * c);
  if (k < 0.0f) { *internal = 1; return d + 2.0f * c * n; }
  *internal = 0;
  return eta * d + (eta * c - sqrt(k)) * n;
}
// The unpolarised reflectance of the ray along d at the surface of normal
// n, refracted along t: relative index ior from the front, 1/iorBack from
// the back; 1 on total internal reflection.
float getFresnelCoeff(float4 d, float4 n, float4 t, float ior, float iorBack) {
  float ci = -dot(d, n);
  float eta = ior;
  if (ci < 0.0f) { ci = -ci; eta = 1.0f / iorBack; }
  if ((1.0f - ci * ci) >= eta * eta) return 1.0f;
  const float ct = fabs(dot(t, n));
  const float rs = (ci - eta * ct) / (ci + eta * ct);
  const float rp = (eta * ci - ct) / (eta * ci + ct);
  return 0.5f * (rs * rs + rp * rp);
}
)";

  static constexpr const char* kernelOpening = R"(
__kernel void run(__global const float* points, __global float* mtlData, __global float* out) {
const int i = get_global_id(0);
const int n = get_global_size(0);
const float4 point = (float4)(points[3*i], points[3*i+1], points[3*i+2], 0.0f);
RayState state = {0};
state.rayDir = (float4)(0.0f, 0.0f, -1.0f, 0.0f);
state.rayHitNormal = state.rayHitGeomNormal = (float4)(0.0f, 0.0f, 1.0f, 0.0f);
state.rayHitEdge1 = (float4)(1.0f, 0.0f, 0.0f, 0.0f);
state.rayHitEdge2 = (float4)(0.0f, 1.0f, 0.0f, 0.0f);
state.dPdx = (float4)(points[3*n], points[3*n+1], points[3*n+2], 0.0f);
state.dPdy = (float4)(points[3*n+3], points[3*n+4], points[3*n+5], 0.0f);
RayState* rayState = &state;
RenderData render = {0.0f, 0};
RenderData* renderData = &render;
// The point's ray and the camera (after the points and the derivatives).
__global const float* ray = points + 3*n + 6 + 12*i;
state.rayHitNormal = state.rayHitGeomNormal = (float4)(ray[0], ray[1], ray[2], 0.0f);
state.rayViewDir = state.rayDir = (float4)(ray[3], ray[4], ray[5], 0.0f);
state.dDdx = (float4)(ray[6], ray[7], ray[8], 0.0f);
state.dDdy = (float4)(ray[9], ray[10], ray[11], 0.0f);
state.rayHitPoint = point;
__global const float* cam = points + 3*n + 6 + 12*n;
render.camPos[0] = cam[0]; render.camPos[1] = cam[1]; render.camPos[2] = cam[2];
const MeshData meshData = {{0, 0, 0, 0, 0, 0, 0, 0}};
const MeshData* mesh = &meshData;
const int uvwIndicesPtrs[8] = {0, 0, 0, 0, 0, 0, 0, 0}, uvwVerticesPtrs[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const int uvwIndices[3] = {0, 1, 2};
const float uvwVertices[9] = {point.x, point.y, point.z, point.x, point.y, point.z, point.x, point.y, point.z};
float4 UVWOffset = (float4)(0.0f);
)";

  OpenCLProgram device;
  std::string program;
  std::vector<float> floats;
  std::vector<std::string> folders{includeFolder()};
};

}  // namespace TUtils
