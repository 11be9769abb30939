// What the real-time engine's shading kernel gives a material's OpenCL
// fragments, as this project's own small stand-ins: the ray-state macros and
// flags, the ray state and render data records, and the library functions
// the fragments call (real functions, so that a run computes something), and
// a kernel around initBRDF + evalBRDF + traceForward at one shading point.
//
// The kernel `shade` reads, from its first buffer: the view direction (3),
// the shading normal (3), the light direction (3), the light's squared
// sampling density and the back-side switch; it writes the evalBRDF result
// (4 floats) and the traceForward answer into its second buffer.
#pragma once
#include <string>

namespace TUtils {

// Assembles OpenCL C source as plain text, so the C++ compiler checks none of it and mistakes show
// only when the program is built for a device. The prelude goes first, then mtlOCLKernel pastes
// the three fragments into one function body. The RAY_STATE macros expand to a variable called
// rayState, so they work only where a pointer of that name is in scope, as in shadePoint. Matrix43
// must keep its three columns first, in Matrix33's order, because matInvertSelf43 casts one to the
// other. A closing parenthesis directly followed by a double quote would end the raw string early.
inline constexpr const char* mtlOCLPrelude = R"(// The engine's environment, as the material's fragments see it.
#define RT_GI 0x1
#define RT_PATH_GI 0x2
#define RT_PATH_NOSPECULAR 0x4
#define RT_TRANSP_SHADOW 0x8
#define RT_INACTIVE 0x10
#define RT_REFLECTION 0x20
#define RT_PATH_REFLECTION 0x40
#define RT_REFRACTION 0x80
#define RT_PATH_REFRACTION 0x100
#define RT_SHADED_PER_ITER 0x200
typedef struct { float4 col1, col2, col3; } Matrix33;
typedef struct { int linearWorkflow, numBounces, numGIBounces; } RenderData;
typedef struct {
  int flags;
  float depth, giDepth, pathChooser, seed, traceIndex, rayMin, rayMax;
  float4 rayDir, rayHitGeomNormal, rayHitEdge1, rayMiscParams2, rayMiscParams3, rayMultResult;
  float4 rayHitNormal;  // the shading normal
} RayState;
#define RAY_STATE_GET_FLAG(f) (rayState->flags & (f))
#define RAY_STATE_SET_FLAG(f) (rayState->flags |= (f))
#define RAY_STATE_DEPTH (rayState->depth)
#define RAY_STATE_GI_DEPTH (rayState->giDepth)
#define RAY_STATE_PATH_CHOOSER (rayState->pathChooser)
#define RAY_STATE_SEED (rayState->seed)
#define RAY_STATE_TRACE_INDEX (rayState->traceIndex)
int checkRayFlag(RayState* rs, int f) { return (rs->flags & f) != 0; }
void pow_color(float4* c, float g) { *c = (float4)(pow(c->x, g), pow(c->y, g), pow(c->z, g), c->w); }
void clamp_color(float4* c, float m) { *c = (float4)(min(c->x, m), min(c->y, m), min(c->z, m), c->w); }
float4 matPostMultVec(const Matrix33* m, float4 v) { return m->col1*v.x + m->col2*v.y + m->col3*v.z; }
void matInvertSelf(Matrix33* m) {
  const float4 a = m->col1, b = m->col2, c = m->col3;
  const float4 r0 = cross(b, c), r1 = cross(c, a), r2 = cross(a, b);
  const float d = dot(a, r0);
  if (d == 0.0f) return;
  const float k = 1.0f / d;
  m->col1 = (float4)(r0.x, r1.x, r2.x, 0.0f) * k;
  m->col2 = (float4)(r0.y, r1.y, r2.y, 0.0f) * k;
  m->col3 = (float4)(r0.z, r1.z, r2.z, 0.0f) * k;
}
// A frame with z along n and x along the edge's part across n.
void makeNormalMatrixM(float4 n, Matrix33* m, float4 edge) {
  float4 u = edge - n * dot(edge, n);
  if (dot(u, u) < 1e-12f) u = cross(n, fabs(n.x) < 0.9f ? (float4)(1.0f, 0.0f, 0.0f, 0.0f) : (float4)(0.0f, 1.0f, 0.0f, 0.0f));
  u = normalize(u);
  m->col1 = u;
  m->col2 = cross(n, u);
  m->col3 = n;
}
float4 getReflectDir(float4 v, float4 n) { return v - n * (2.0f * dot(v, n)); }
// Snell's law from outside into index ior; total internal reflection reported.
float4 getRefractDir(float4 v, float4 n, float ior, int* tir) {
  float cosi = -dot(v, n), eta = 1.0f / ior;
  float4 nn = n;
  if (cosi < 0.0f) { cosi = -cosi; eta = ior; nn = -n; }
  const float k = 1.0f - eta * eta * (1.0f - cosi * cosi);
  if (k < 0.0f) { *tir = 1; return getReflectDir(v, nn); }
  *tir = 0;
  return v * eta + nn * (eta * cosi - sqrt(k));
}
float getFresnel(float4 v, float4 n, float4 t, float ior) {
  const float ci = fabs(dot(v, n)), ct = fabs(dot(t, n));
  const float rs = (ci - ior * ct) / (ci + ior * ct), rp = (ior * ci - ct) / (ior * ci + ct);
  return 0.5f * (rs * rs + rp * rp);
}
float4 getSphereDir(float cosT, float u) {
  const float s = sqrt(max(0.0f, 1.0f - cosT * cosT)), phi = 6.2831853f * u;
  return (float4)(cos(phi) * s, sin(phi) * s, cosT, 0.0f);
}
float4 getSpecularDir(float u, float v, float n) { return getSphereDir(pow(u, 1.0f / (n + 1.0f)), v); }
float4 getSpecularDirEx(float u, float v, float n, float* prob) {
  const float4 d = getSpecularDir(u, v, n);
  *prob = pow(d.z, n) * (n + 1.0f);
  return d;
}
float4 getDiffuseDir(float u, float v) { return getSphereDir(sqrt(u), v); }
void makeSpawnedRay(RayState* rs, int flags, float4 dir, float lo, float hi) {
  rs->flags = flags;
  rs->rayDir = dir;
  rs->rayMin = lo;
  rs->rayMax = hi;
}
// A 3x4 transform: three columns and the offset.
typedef struct { float4 col1, col2, col3, offs; } Matrix43;
void matMakeIdentity43(Matrix43* m) {
  m->col1 = (float4)(1.0f, 0.0f, 0.0f, 0.0f);
  m->col2 = (float4)(0.0f, 1.0f, 0.0f, 0.0f);
  m->col3 = (float4)(0.0f, 0.0f, 1.0f, 0.0f);
  m->offs = (float4)(0.0f, 0.0f, 0.0f, 0.0f);
}
// The 3x3 part inverted (a singular one stays), the offset with it.
void matInvertSelf43(Matrix43* m) {
  matInvertSelf((Matrix33*)m);
  const float4 o = m->offs;
  m->offs = -(m->col1 * o.x + m->col2 * o.y + m->col3 * o.z);
}
float4 matPostMultVec43MtxOnly(const Matrix43* m, float4 v) { return m->col1*v.x + m->col2*v.y + m->col3*v.z; }
float2 nmcFast2_cl(int seed, int index, int depth, int dim, float p0, float p1) {
  const uint h = (uint)(seed * 73856093) ^ (uint)(index * 19349663) ^ (uint)(depth * 83492791) ^ (uint)dim;
  return (float2)((h & 0xffff) / 65536.0f, ((h >> 16) & 0xffff) / 65536.0f);
}
)";

// The kernel around the three fragments (their texts in order).
inline std::string mtlOCLKernel(const std::string& init, const std::string& eval, const std::string& trace) {
  // The fragments share one scope: locals declared by init are visible to eval and trace, and the
  // names declared here (shaded, traced, lightAmount and so on) are their interface, so renaming
  // one breaks the fragments that use it. The input needs 11 floats and the output 5. The colour
  // is stored and out[4] set to -1 before trace runs, so a trace fragment that returns early
  // leaves the colour intact and -1 as its answer; one that runs through leaves the value of
  // traced, 0 if untouched. Directions carry w = 0 because dot on a float4 sums w too.
  return std::string(mtlOCLPrelude) + R"(
void shadePoint(__global const float* in, __global float* out) {
  RayState state = {0};
  state.rayHitGeomNormal = (float4)(in[3], in[4], in[5], 0.0f);
  state.rayHitEdge1 = (float4)(1.0f, 0.0f, 0.0f, 0.0f);
  state.rayMultResult = (float4)(1.0f, 1.0f, 1.0f, 0.0f);
  state.pathChooser = 0.5f;
  RayState* rayState = &state;
  RenderData render = {0, 8, 4};
  RenderData* renderData = &render;
  const float4 viewDir = (float4)(in[0], in[1], in[2], 0.0f);
  const float4 normal = (float4)(in[3], in[4], in[5], 0.0f);
  const float4 lightDir = (float4)(in[6], in[7], in[8], 0.0f);
  const float probLightSqr = in[9];
  const int backSide = in[10] != 0.0f;
  float4 lightAmount = (float4)(1.0f, 1.0f, 1.0f, 0.0f);
  int reflectCaustics = 0;  // fragments may switch reflective caustics on
  int refractCaustics = 1;  // fragments may switch refractive caustics on
  const float prms0 = 0.0f, prms1 = 0.0f;
  float4 shaded = (float4)(0.0f, 0.0f, 0.0f, 0.0f);
  int traced = 0;
)" + init + eval + R"(
  vstore4(shaded, 0, out);
  out[4] = -1.0f;
)" + trace + R"(
  out[4] = traced;
}
__kernel void shade(__global const float* in, __global float* out) { shadePoint(in, out); }
)";
}

}  // namespace TUtils
