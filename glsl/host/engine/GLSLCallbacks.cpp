#include "glsl/host/engine/GLSLCallbacks.h"

#include "cameras/physical/PhysicalCameraSampler.h"
#include "framework/MappedSurface.h"
#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeData.h"
#include "framework/TeskShadeInstance.h"
#include "glsl/host/engine/GLSLBRDF.h"
#include "glsl/host/engine/GLSLCallData.h"
#include "glsl/host/engine/GLSLTextureLookups.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/DirtSampler.h"
#include "shading/brdflib/Refraction.h"

#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

using shadervm::CallbackFn;

constexpr float kBlackOpaque[4] = {0, 0, 0, 1};
constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kTinyLengthSqr = 1e-12f;
constexpr double kFarTrace = 1e18;
// Ray flags of the rays a shader traces (the core's values).
constexpr unsigned kTraceSeesEnvironment = rayFlagSeesEnvironment;
constexpr unsigned kTraceReflection = rayFlagSeesEnvironment | rayFlagReflection;
constexpr unsigned kTraceRefraction = rayFlagSeesEnvironment | rayFlagRefraction;
constexpr unsigned kTraceTransparency = rayFlagSeesEnvironment | 0x10000;
constexpr unsigned kTraceGlossyReflection = kTraceReflection | rayFlagGlossy;
constexpr unsigned kTraceGlossyRefraction = kTraceRefraction | rayFlagGlossy;
constexpr unsigned kTraceTransparencyAll = kTraceTransparency | rayFlagGI;  // 0x18000
constexpr uint32_t kTraceDefaultFlags = 22;  // the flag word of tr_trace(kind, normal)
constexpr unsigned kOcclusionSpawnFlags = 24;
constexpr int kOcclusionSamples = 64;
constexpr int kOcclusionPatternId = 16393302;
constexpr float kOcclusionRadius = 10.0f;
constexpr int kShadingKindSkipsOcclusion = 3;
constexpr int kNoShadingKind = 0;
// Ray kinds of TraceRequest::rayKind.
constexpr int kTraceCameraKind = 3, kTraceTransparencyKind = 11, kTraceRefractionKind = 12,
              kTraceReflectionKind = 13;

GLSLCallData* callOf(void* user) { return static_cast<GLSLCallData*>(user); }

// The context and engine of a run, or null.
struct Run {
  TeskContext* rc = nullptr;
  MtlGLSL* engine = nullptr;
  GLSLCallData* call = nullptr;
  explicit Run(void* user) {
    call = callOf(user);
    if (!call) return;
    rc = call->context;
    engine = call->engine;
  }
  explicit operator bool() const { return rc && engine; }
};

// Column-major 4x4 `m` applied to a point (double) or a direction.
Vector transformPoint(const float m[16], const TracePoint& p) {
  double out[3];
  for (int r = 0; r < 3; ++r) out[r] = double(m[r]) * p.x + double(m[4 + r]) * p.y + double(m[8 + r]) * p.z + m[12 + r];
  return Vector(float(out[0]), float(out[1]), float(out[2]));
}
Vector rotate(const float m[16], const Vector& v) {
  return Vector(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z);
}
Vector turnNormal(const MtlGLSL& e, const Vector& v) {
  const float* n = e.normalMatrix;
  return Vector(n[0] * v.x + n[3] * v.y + n[6] * v.z, n[1] * v.x + n[4] * v.y + n[7] * v.z,
                n[2] * v.x + n[5] * v.y + n[8] * v.z);
}
Vector normalizedIfLong(const Vector& v) {
  return v.lengthSqr() > kTinyLengthSqr ? v * (1.0f / v.length()) : v;
}
Vector readVec3(const void* p) {
  float f[3];
  std::memcpy(f, p, sizeof f);
  return Vector(f[0], f[1], f[2]);
}
void writeVec3(void* dest, const Vector& v) {
  const float f[3] = {v.x, v.y, v.z};
  std::memcpy(dest, f, sizeof f);
}
void writeVec4(void* dest, const Vector& v, float w) {
  const float f[4] = {v.x, v.y, v.z, w};
  std::memcpy(dest, f, sizeof f);
}

// An array value: element `index` only, or all `length` elements for -1;
// an index outside the array writes nothing.
template <class Element>
void writeArray(void* dest, int length, int index, size_t elementBytes, Element element) {
  auto* out = static_cast<uint8_t*>(dest);
  if (index == -1) {
    for (int i = 0; i < length; ++i) element(out + size_t(i) * elementBytes, i);
  } else if (index >= 0 && index < length) {
    element(out + size_t(index) * elementBytes, index);
  }
}

ObjectShadeInstance* objectOf(const TeskContext& rc) {
  PluginBase* si = rc.rayresult.shadeInstance;
  return si ? static_cast<ObjectShadeInstance*>(si->getInterface(EXT_OBJECT_SHADE_INSTANCE)) : nullptr;
}

// The object's transforms as a column-major mat4; identity without them.
void objectMatrix(const TeskContext& rc, bool toWorld, float out[16]) {
  std::memcpy(out, kIdentity4, sizeof kIdentity4);
  ObjectShadeInstance* object = objectOf(rc);
  if (!object) return;
  const Vector axes[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
  for (int c = 0; c < 3; ++c) {
    const Vector v = toWorld ? object->objectToWorldVector(rc, axes[c]) : object->worldToObjectVector(rc, axes[c]);
    writeVec4(out + 4 * c, v, 0);
  }
  const Vector o = toWorld ? object->objectToWorldPoint(rc, Vector(0, 0, 0))
                           : object->worldToObjectPoint(rc, Vector(0, 0, 0));
  writeVec4(out + 12, o, 1);
}

void transpose4(float m[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(m[4 * c + r], m[4 * r + c]);
}

const TeskFrameData* frameOf(const TeskContext& rc) { return rc.renderer ? &rc.renderer->getFrameData() : nullptr; }

// --- colour and depth outputs ---
void colourOutput(const void* colour, void* user) {
  Run run(user);
  if (!run) return;
  float rgba[4];
  std::memcpy(rgba, colour, sizeof rgba);
  run.engine->setColour(*run.rc, rgba);
}
void depthOutput(float, void*) {}

// --- built-in variables: (destination, count, element index or -1, user data) ---
using VariableFn = void (*)(void* dest, int32_t count, int32_t index, void* user);

void fragCoord(void* dest, int32_t, int32_t, void* user) {  // slot 2
  Run run(user);
  if (!run) return;
  const TeskFrameData* frame = frameOf(*run.rc);
  const double near = frame ? frame->cameraView.clipNear : 0, far = frame ? frame->cameraView.clipFar : 1;
  const TracePoint& p = run.rc->rayresult.hitPoint;
  const float* m = run.engine->worldToCamera;
  const double z = double(m[2]) * p.x + double(m[6]) * p.y + double(m[10]) * p.z + m[14];
  const float v[4] = {float(run.rc->imageX), float(run.rc->imageY), float(z / (far - near)), 1};
  std::memcpy(dest, v, sizeof v);
}
void frontFacing(void* dest, int32_t, int32_t, void* user) {  // slot 3
  Run run(user);
  if (!run) return;
  const int32_t front = run.rc->rayresult.backFace == 0 ? 1 : 0;
  std::memcpy(dest, &front, sizeof front);
}
void objectToWorld(void* dest, int32_t, int32_t, void* user) {  // slots 4, 6
  Run run(user);
  if (!run) return;
  float m[16];
  objectMatrix(*run.rc, true, m);
  std::memcpy(dest, m, sizeof m);
}
void identity4(void* dest, int32_t, int32_t, void*) { std::memcpy(dest, kIdentity4, sizeof kIdentity4); }
void worldToObjectRows(void* dest, int32_t, int32_t, void* user) {  // slot 7
  Run run(user);
  if (!run) return;
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (ObjectShadeInstance* object = objectOf(*run.rc)) {
    const Vector axes[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
    for (int r = 0; r < 3; ++r) {
      const Vector v = object->worldToObjectVector(*run.rc, axes[r]);
      m[r] = v.x, m[3 + r] = v.y, m[6 + r] = v.z;
    }
  }
  std::memcpy(dest, m, sizeof m);
}
void worldToObject(void* dest, int32_t, int32_t, void* user) {  // slots 8, 10
  Run run(user);
  if (!run) return;
  float m[16];
  objectMatrix(*run.rc, false, m);
  std::memcpy(dest, m, sizeof m);
}
void objectToWorldTransposed(void* dest, int32_t, int32_t, void* user) {  // slots 11, 13
  Run run(user);
  if (!run) return;
  float m[16];
  objectMatrix(*run.rc, true, m);
  transpose4(m);
  std::memcpy(dest, m, sizeof m);
}
void worldToObjectTransposed(void* dest, int32_t, int32_t, void* user) {  // slots 14, 16
  Run run(user);
  if (!run) return;
  float m[16];
  objectMatrix(*run.rc, false, m);
  transpose4(m);
  std::memcpy(dest, m, sizeof m);
}
void one(void* dest, int32_t, int32_t, void*) {  // slot 17
  const float v = 1.0f;
  std::memcpy(dest, &v, sizeof v);
}
void depthRange(void* dest, int32_t, int32_t, void* user) {  // slot 18
  Run run(user);
  if (!run) return;
  const TeskFrameData* frame = frameOf(*run.rc);
  const float near = frame ? frame->cameraView.clipNear : 0, far = frame ? frame->cameraView.clipFar : 1;
  const float v[3] = {near, far, far - near};
  std::memcpy(dest, v, sizeof v);
}
void pointParameters(void* dest, int32_t, int32_t, void*) {  // slot 19
  const float v[7] = {1, 1, 1, 0.5f, 0, 0, 0};
  std::memcpy(dest, v, sizeof v);
}
template <int Vec4s, int Zeros>
void blackOpaques(void* dest, int32_t, int32_t, void*) {  // slots 20-24, 31-33
  auto* out = static_cast<uint8_t*>(dest);
  for (int i = 0; i < Vec4s; ++i) std::memcpy(out + 16 * i, kBlackOpaque, 16);
  std::memset(out + 16 * Vec4s, 0, 4 * Zeros);
}
void lightModelProducts(void* dest, int32_t, int32_t, void*) {  // slot 25
  const float v[8] = {0, 0, 0, 1, 1, 0, 1, 1};
  std::memcpy(dest, v, sizeof v);
}
void identityArray(void* dest, int32_t, int32_t index, void*) {  // slots 26-29
  writeArray(dest, 4, index, sizeof kIdentity4, [](uint8_t* e, int) { std::memcpy(e, kIdentity4, sizeof kIdentity4); });
}
void frustumPlanes(void* dest, int32_t, int32_t index, void* user) {  // slot 30
  Run run(user);
  if (!run) return;
  const TeskFrameData* frame = frameOf(*run.rc);
  if (!frame) return;
  const float n = frame->cameraView.clipNear == 0 ? 1e-6f : frame->cameraView.clipNear;
  const float f = frame->cameraView.clipFar;
  const float W = float(frame->output.imgWidth), H = float(frame->output.imgHeight);
  const float e = f / n, A = 0.5f * H * W * (1 - e), G = (f - n) * H, B = (f - n) * W, S = H * W;
  const float planes[6][4] = {{G, 0, A, 0},  {-G, 0, A, 0},     {0, B, A, 0},
                              {0, -B, A, 0}, {0, 0, -S, -n * S}, {0, 0, e * S * e, S * f * e * e}};
  writeArray(dest, 6, index, 16, [&](uint8_t* out, int i) { std::memcpy(out, planes[i], 16); });
}
template <int X, int Y>
void vec4Array(void* dest, int32_t count, int32_t index, void*) {  // slots 34-42
  const float v[4] = {float(X), float(Y), 0, 0};
  writeArray(dest, count, index, 16, [&](uint8_t* out, int) { std::memcpy(out, v, 16); });
}
void facingColour(void* dest, int32_t, int32_t, void* user) {  // slots 43, 44
  Run run(user);
  if (!run) return;
  std::memcpy(dest, run.rc->rayresult.backFace ? kBlackOpaque : kWhite, 16);
}
void texCoords(void* dest, int32_t, int32_t index, void* user) {  // slot 45
  Run run(user);
  if (!run || !run.call->hostContext) return;
  ShadeContext& sc = *run.call->hostContext;
  writeArray(dest, 4, index, 16, [&](uint8_t* out, int i) {
    const Point3 uvw = sc.UVW(i + 1);
    writeVec4(out, Vector(uvw.x, uvw.y, uvw.z), 0);
  });
}
void zero(void* dest, int32_t, int32_t, void*) {  // slot 46
  const float v = 0;
  std::memcpy(dest, &v, sizeof v);
}
void derivativeX(void* dest, int32_t, int32_t, void* user) {  // slot 47
  Run run(user);
  if (run) writeVec4(dest, run.rc->rayresult.dPdx, 0);
}
void derivativeY(void* dest, int32_t, int32_t, void* user) {  // slot 48
  Run run(user);
  if (run) writeVec4(dest, run.rc->rayresult.dPdy, 0);
}
void derivativeWidth(void* dest, int32_t, int32_t, void* user) {  // slot 49
  Run run(user);
  if (!run) return;
  const Vector& a = run.rc->rayresult.dPdx;
  const Vector& b = run.rc->rayresult.dPdy;
  writeVec4(dest, Vector(std::fabs(a.x) + std::fabs(b.x), std::fabs(a.y) + std::fabs(b.y), std::fabs(a.z) + std::fabs(b.z)), 0);
}
void cameraToWorldMatrix(void* dest, int32_t, int32_t, void* user) {  // slot 58
  Run run(user);
  if (run) std::memcpy(dest, run.engine->cameraToWorld, sizeof run.engine->cameraToWorld);
}
void worldToCameraMatrix(void* dest, int32_t, int32_t, void* user) {  // slot 59
  Run run(user);
  if (run) std::memcpy(dest, run.engine->worldToCamera, sizeof run.engine->worldToCamera);
}
// `inner` after `outer`, both column-major mat4 (out = inner * outer).
void compose(const float inner[16], const float outer[16], float out[16]) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += inner[4 * k + r] * outer[4 * c + k];
      out[4 * c + r] = s;
    }
}
void cameraToObject(void* dest, int32_t, int32_t, void* user) {  // slot 60
  Run run(user);
  if (!run) return;
  float object[16], m[16];
  objectMatrix(*run.rc, false, object);
  compose(object, run.engine->cameraToWorld, m);
  std::memcpy(dest, m, sizeof m);
}
void objectToCamera(void* dest, int32_t, int32_t, void* user) {  // slot 61
  Run run(user);
  if (!run) return;
  float object[16], m[16];
  objectMatrix(*run.rc, true, object);
  compose(run.engine->worldToCamera, object, m);
  std::memcpy(dest, m, sizeof m);
}
void rayDirection(void* dest, int32_t, int32_t, void* user) {  // slot 62
  Run run(user);
  if (run) writeVec3(dest, normalize(rotate(run.engine->worldToCamera, run.rc->rayDir)));
}
void hostPosition(void* dest, int32_t, int32_t, void* user) {  // slot 63
  Run run(user);
  if (!run || !run.call->hostContext) return;
  const Point3 p = run.call->hostContext->P();
  writeVec3(dest, transformPoint(run.engine->worldToCamera, TracePoint(p.x, p.y, p.z)));
}
void hostNormal(void* dest, int32_t, int32_t, void* user) {  // slot 64
  Run run(user);
  if (!run || !run.call->hostContext) return;
  const Point3 n = run.call->hostContext->Normal();
  writeVec3(dest, rotate(run.engine->worldToCamera, Vector(n.x, n.y, n.z)));
}
void hostGeometricNormal(void* dest, int32_t, int32_t, void* user) {  // slot 72
  Run run(user);
  if (!run || !run.call->hostContext) return;
  const Point3 n = run.call->hostContext->GNormal();
  writeVec3(dest, rotate(run.engine->worldToCamera, Vector(n.x, n.y, n.z)));
}
// The directions in which u (axis 0) and v (axis 1) of map channel `channel`
// grow at the hit, in world space: the inverse of the surface's local uvw
// transform, through the object's transforms. False without a mapped surface.
bool uvwBasis(const TeskContext& rc, int channel, int axis, Vector& out) {
  TeskShadeData* sd = rc.rayresult.shadeData;
  auto* mapped = sd ? static_cast<MappedSurface*>(sd->getInterface(EXT_MAPPED_SURFACE)) : nullptr;
  if (!mapped) return false;
  Matrix inverse;
  if (!mapped->getLocalUVWTransform(rc, channel).m.tryInverse(inverse)) return false;
  out = inverse[axis];
  if (ObjectShadeInstance* object = objectOf(rc)) out = object->objectToWorldVector(rc, out);
  return true;
}
constexpr int kTangentChannel = 1;  // the channel of the tangent basis
template <int Axis>
void tangent(void* dest, int32_t, int32_t, void* user) {  // slots 65, 66
  Run run(user);
  Vector b;
  if (run && uvwBasis(*run.rc, kTangentChannel, Axis, b)) writeVec3(dest, normalize(rotate(run.engine->worldToCamera, b)));
}
// The element the shader reads is the channel's: element i for channel i,
// all four for -1.
template <int Axis>
void textureDerivative(void* dest, int32_t, int32_t index, void* user) {  // slots 73, 74
  Run run(user);
  if (!run) return;
  writeArray(dest, 4, index, 12, [&](uint8_t* out, int channel) {
    Vector b;
    if (uvwBasis(*run.rc, channel, Axis, b)) writeVec3(out, rotate(run.engine->worldToCamera, b));
  });
}
void velocity(void* dest, int32_t, int32_t, void* user) {  // slot 67
  Run run(user);
  if (!run) return;
  ObjectShadeInstance* object = objectOf(*run.rc);
  const Vector v = object ? object->getVelocity(*run.rc) : Vector(0, 0, 0);
  writeVec3(dest, rotate(run.engine->worldToCamera, v));
}
void sampleCount(void* dest, int32_t, int32_t, void*) {  // slot 68: one sample per shading point here
  const int32_t v = 1;
  std::memcpy(dest, &v, sizeof v);
}
void sampleIndex(void* dest, int32_t, int32_t, void* user) {  // slot 69
  Run run(user);
  if (!run) return;
  const int32_t v = run.rc->sampleIndex;
  std::memcpy(dest, &v, sizeof v);
}

struct FrameDataRecord {
  int32_t frameIndex;
  float frameTime, frameStart, frameEnd;
  int32_t isOrthographic;
  float focalLength, aperture, aspectRatio;
  float imagePlaneOffset[2];
  float dofRadius, dofFocus;
  int32_t imageResolution[2];
  int32_t regionMargin[4];
};
static_assert(sizeof(FrameDataRecord) == 72);

constexpr float kDefaultFocalLength = 40.0f;

void frameData(void* dest, int32_t, int32_t, void* user) {  // slot 70
  Run run(user);
  if (!run || !run.rc->renderer) return;
  const TeskFrameData& f = run.rc->renderer->getFrameData();
  const FrameOutputFields& o = f.output;
  FrameDataRecord r{};
  r.frameIndex = f.frameNumber;
  r.frameTime = float(f.t), r.frameStart = float(f.mbIntervalStart), r.frameEnd = float(f.mbIntervalEnd);
  r.isOrthographic = f.orthographic == 1 ? 1 : 0;
  r.focalLength = kDefaultFocalLength;
  auto* physical = dynamic_cast<PhysicalCameraSampler*>(run.rc->renderer->getSequenceData().camera);
  if (physical && physical->lensParams.count() > 0) {
    const LensParams& lens = physical->lensParams[0];
    r.focalLength = lens.focalLength;
    r.imagePlaneOffset[0] = lens.horizontalOffset, r.imagePlaneOffset[1] = lens.verticalOffset;
  }
  r.aperture = f.aperture, r.aspectRatio = o.pixelAspect;
  r.dofRadius = f.aperture, r.dofFocus = f.focalDist;
  r.imageResolution[0] = o.imgWidth, r.imageResolution[1] = o.imgHeight;
  if (o.imgWidth == o.bitmapWidth && o.imgHeight == o.bitmapHeight) {
    r.regionMargin[0] = o.bitmapRegionLeft;
    r.regionMargin[1] = o.imgWidth - o.bitmapRegionLeft - o.bitmapRegionWidth;
    r.regionMargin[2] = o.bitmapRegionTop;
    r.regionMargin[3] = o.imgHeight - o.bitmapRegionTop - o.bitmapRegionHeight;
  } else {
    r.regionMargin[0] = int32_t(o.regionLeft);
    r.regionMargin[1] = int32_t(float(o.imgWidth) - o.regionLeft - o.regionWidth);
    r.regionMargin[2] = int32_t(o.regionTop);
    r.regionMargin[3] = int32_t(float(o.imgHeight) - o.regionTop - o.regionHeight);
  }
  std::memcpy(dest, &r, sizeof r);
}
void rayOrigin(void* dest, int32_t, int32_t, void* user) {  // slot 71
  Run run(user);
  if (run) writeVec3(dest, transformPoint(run.engine->worldToCamera, run.rc->rayOrigin));
}

// --- the variable hook (slot 54) ---
constexpr int16_t kFirstSamplerType = -85, kLastSamplerType = -78;
constexpr uint32_t kUniformFlag = 1;

void variableHook(shadervm::VariableHookArgs* a) {
  if (!a || !a->userData) return;
  const GLSLCallData* call = callOf(a->userData);
  if (!call->engine) return;
  const shadervm::ShaderVariable& v = *a->variable;
  const IntHashMap::Node* found = call->engine->uniformMap.find(int32_t(a->globalIndex));
  if (v.type >= kFirstSamplerType && v.type <= kLastSamplerType) {
    uint64_t handle = 0;
    if (found) std::memcpy(&handle, found->value, sizeof handle);
    std::memcpy(a->value, &handle, sizeof handle);
    return;
  }
  if (!(v.flags & kUniformFlag)) return;
  if (!found) {
    if (v.initialValue) std::memcpy(a->value, v.initialValue, v.size);
    return;
  }
  if (a->arrayLength > 0 && a->indexTop != -1) {
    // The index comes from the shader: one outside the array copies nothing.
    if (a->indexTop < 0 || uint32_t(a->indexTop) >= a->arrayLength) return;
    const size_t element = v.size / a->arrayLength, at = size_t(a->indexTop) * element;
    std::memcpy(static_cast<uint8_t*>(a->value) + at, static_cast<const uint8_t*>(found->value) + at, element);
    return;
  }
  std::memcpy(a->value, found->value, v.size);
}

// --- rays (slot 55) ---
float averageWeight(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

void traceCallback(shadervm::TraceRequest* r) {
  if (!r || !r->out) return;
  std::memcpy(r->out, kBlackOpaque, sizeof kBlackOpaque);
  Run run(r->userData);
  if (!run) return;
  TeskContext& rc = *run.rc;
  const ShadingOptions& options = rc.getOptions();
  if (averageWeight(rc.rayWeight) <= kTraceMinWeight) return;
  if (((rc.rayFlags & rayFlagGI) && !options.reflectGI) || !options.reflectionRefraction) return;

  const Vector N = normalizedIfLong(turnNormal(*run.engine, readVec3(r->normal)));
  const Vector V = rc.rayDir;
  const Vector D0 = r->direction ? readVec3(r->direction) : Vector(0, 0, 0);
  TeskVolume* medium = rc.getVolumeStack(nullptr);
  const float eta = r->ior / (medium ? medium->getIOR(rc) : 1.0f);
  Vector dir;
  unsigned flags = 0;
  int spawnKind = rayKindReflection;
  Vector refracted, dRx, dRy;
  int totalReflection = 0;
  const bool explicitDir = D0.lengthSqr() > kTinyLengthSqr;
  const int kind = r->rayKind;
  if (kind == kTraceRefractionKind)
    getRefractDirDerivs(V, N, eta, refracted, totalReflection, rc.rayDirDx, rc.rayDirDy, dRx, dRy);
  if (explicitDir) {
    dir = normalize(turnNormal(*run.engine, D0));
    if (kind == kTraceReflectionKind) flags = rc.rayFlags | kTraceReflection;
    else if (kind == kTraceRefractionKind) flags = rc.rayFlags | (totalReflection ? kTraceReflection : kTraceRefraction);
    else if (kind == kTraceTransparencyKind) flags = rc.rayFlags | kTraceTransparencyAll;
    else flags = rc.rayFlags | kTraceSeesEnvironment;
    if (r->flags != kTraceDefaultFlags) flags |= rayFlagGlossy;
  } else if (kind == kTraceReflectionKind) {
    dir = V - 2 * dotf(N, V) * N;
    const Vector& Ng = rc.rayresult.gnormal;
    if (-dotf(V, Ng) * dotf(Ng, dir) < 0) dir = V - 2 * dotf(V, Ng) * Ng;  // below the surface: mirror about Ng
    flags = kTraceGlossyReflection;
  } else if (kind == kTraceRefractionKind) {
    dir = refracted;
    flags = totalReflection ? kTraceGlossyReflection : kTraceGlossyRefraction;
  } else if (kind == kTraceTransparencyKind || kind == kTraceCameraKind) {
    dir = normalize(V + N - rc.rayresult.normal);
    flags = kind == kTraceCameraKind ? kTraceSeesEnvironment : kTraceTransparencyAll;
    if (kind == kTraceCameraKind) spawnKind = rayKindCamera;
  } else {
    return;
  }
  TeskContext* child = rc.newSpawnContext(spawnKind, Color(1.0f), flags, N);
  if (!child) return;
  child->rayFlags = (child->rayFlags & ~rayFlagAllChannels) | (rc.rayFlags & rayFlagAllChannels);
  if (kind == kTraceReflectionKind) setReflectDerivs(rc, *child, dir, 0, kFarTrace);
  if (kind == kTraceRefractionKind) child->rayDirDx = dRx, child->rayDirDy = dRy;
  if (explicitDir) {
    const Vector m = r->multiplier ? readVec3(r->multiplier) : Vector(1, 1, 1);
    child->rayWeight = child->rayWeight * Color(m.x, m.y, m.z);
  }
  const Color c = child->traceUnitDir(dir, 0, kFarTrace);
  rc.releaseContext(child);
  writeVec4(r->out, Vector(c.r, c.g, c.b), 1);
}

// --- lights (slot 56) ---
struct LightResult {
  float contribution[3];
  float direction[3];
  float dotNL;
};

void lightCallback(shadervm::LightRequest* r) {
  if (!r || !r->result) return;
  LightResult out{{0, 0, 0}, {0, 0, 0}, -1.0f};
  std::memcpy(r->result, &out, sizeof out);
  Run run(r->userData);
  if (!run || !run.rc->renderer) return;
  TeskContext& rc = *run.rc;
  Table<LightInterface*>* lights = rc.renderer->getSceneLights().getLightList();
  if (!lights || r->lightIndex < 0 || r->lightIndex >= lights->count()) return;
  LightInterface* light = (*lights)[r->lightIndex];
  GLSLBRDF brdf;
  DefaultGlobalLightManager* manager = DefaultGlobalLightManager::of(rc.renderer);
  brdf.weightLightSamples = manager && manager->weighsLightSamples(rc);
  const Vector n = readVec3(r->normal);
  const Vector worldNormal = rotate(run.engine->cameraToWorld, n);
  const bool flip = dotd(worldNormal, rc.rayresult.normal) < 0;
  if (flip) rc.rayresult.normalFlipped = !rc.rayresult.normalFlipped;
  const TracePoint savedPoint = rc.rayresult.hitPoint;
  const Vector savedWPoint = rc.rayresult.wpoint;
  const Vector p = transformPoint(run.engine->cameraToWorld, TracePoint(readVec3(r->position)));
  rc.rayresult.hitPoint = TracePoint(p);
  rc.rayresult.wpoint = p;
  const Color c = light->illuminate(rc, brdf, nullptr);
  brdf.lightFinished(1);
  rc.rayresult.hitPoint = savedPoint;
  rc.rayresult.wpoint = savedWPoint;
  if (flip) rc.rayresult.normalFlipped = !rc.rayresult.normalFlipped;
  const Vector d = normalizedIfLong(rotate(run.engine->worldToCamera, brdf.direction));
  out = {{c.r, c.g, c.b}, {d.x, d.y, d.z}, float(dotd(d, n))};
  std::memcpy(r->result, &out, sizeof out);
}

// --- indirect light (slot 57) ---
constexpr float kIndirectMinWeight = 1e-6f;

void indirectCallback(shadervm::IndirectLightRequest* r) {
  if (!r || !r->out) return;
  writeVec3(r->out, Vector(0, 0, 0));
  Run run(r->userData);
  if (!run) return;
  DefaultGlobalLightManager* manager = DefaultGlobalLightManager::of(run.rc->renderer);
  if (!manager) return;
  float w = r->weight;
  if (!(w > 0)) w = 1;
  if (w < kIndirectMinWeight) return;
  TeskContext& rc = *run.rc;
  const Vector saved = rc.rayresult.normal;
  rc.rayresult.normal = normalize(turnNormal(*run.engine, readVec3(r->normal)));
  const Color c = manager->evalIndirect(rc, Color(w)) * (1.0f / w);
  rc.rayresult.normal = saved;
  writeVec3(r->out, Vector(c.r, c.g, c.b));
}

// --- occlusion (slot 82) ---
float occlusionCallback(void* user) {
  Run run(user);
  if (!run) return 0;
  TeskContext& rc = *run.rc;
  const int shadingKind = kNoShadingKind;  // the stand-in core has no shading kind 3
  if (rc.rayDepth >= kOcclusionMaxDepth || shadingKind == kShadingKindSkipsOcclusion ||
      (rc.rayFlags & rayFlagPassThrough))
    return 0;
  const bool back = rc.rayresult.backFace != 0;
  const Vector N = back ? -rc.rayresult.normal : rc.rayresult.normal;
  TeskContext* probe = rc.newSpawnContext(rayKindGlossy, Color(1.0f), kOcclusionSpawnFlags, N);
  if (!probe) return 0;
  probe->rayDirDx = probe->rayDirDy = Vector(0, 0, 0);
  DirtSampler sampler(nullptr, nullptr, 0);
  sampler.init(rc, N, kOcclusionRadius, 0, 0, 0, back ? -1.0f : 1.0f, 0, probe->rayOrigin.toVector(), Color(0.0f),
               Color(1.0f), true, 0, 0, 0);
  Color result;
  rc.adaptiveSample(result, sampler, *probe, kOcclusionSamples, kOcclusionPatternId);
  rc.releaseContext(probe);
  return sampler.occlusionSum;
}

// --- closures (slots 75-81): lists and closures come with the closure road ---
void closure(const void*, void*) {}

template <class F>
CallbackFn fn(F* f) {
  return reinterpret_cast<CallbackFn>(f);
}

}  // namespace

void fillCallbackTable(shadervm::CallbackTable& t) {
  CallbackFn* s = t.slots;
  s[0] = fn(&colourOutput);
  s[1] = fn(&depthOutput);
  s[2] = fn(&fragCoord);
  s[3] = fn(&frontFacing);
  s[4] = s[6] = fn(&objectToWorld);
  s[5] = s[9] = s[12] = s[15] = fn(&identity4);
  s[7] = fn(&worldToObjectRows);
  s[8] = s[10] = fn(&worldToObject);
  s[11] = s[13] = fn(&objectToWorldTransposed);
  s[14] = s[16] = fn(&worldToObjectTransposed);
  s[17] = fn(&one);
  s[18] = fn(&depthRange);
  s[19] = fn(&pointParameters);
  s[20] = s[21] = fn(&blackOpaques<4, 1>);
  s[22] = s[23] = s[24] = fn(&blackOpaques<1, 0>);
  s[25] = fn(&lightModelProducts);
  s[26] = s[27] = s[28] = s[29] = fn(&identityArray);
  s[30] = fn(&frustumPlanes);
  s[31] = fn(&blackOpaques<5, 9>);
  s[32] = s[33] = fn(&blackOpaques<3, 0>);
  s[34] = s[37] = s[38] = s[40] = s[41] = s[42] = fn(&vec4Array<0, 0>);
  s[35] = s[39] = fn(&vec4Array<1, 0>);
  s[36] = fn(&vec4Array<0, 1>);
  s[43] = s[44] = fn(&facingColour);
  s[45] = fn(&texCoords);
  s[46] = fn(&zero);
  s[47] = fn(&derivativeX);
  s[48] = fn(&derivativeY);
  s[49] = fn(&derivativeWidth);
  s[50] = fn(&textureLookup);
  s[51] = fn(&projectiveTextureLookup);
  s[52] = fn(&textureSize);
  s[53] = fn(&cubeTextureLookup);
  s[54] = fn(&variableHook);
  s[55] = fn(&traceCallback);
  s[56] = fn(&lightCallback);
  s[57] = fn(&indirectCallback);
  s[58] = fn(&cameraToWorldMatrix);
  s[59] = fn(&worldToCameraMatrix);
  s[60] = fn(&cameraToObject);
  s[61] = fn(&objectToCamera);
  s[62] = fn(&rayDirection);
  s[63] = fn(&hostPosition);
  s[64] = fn(&hostNormal);
  s[65] = fn(&tangent<0>);
  s[66] = fn(&tangent<1>);
  s[67] = fn(&velocity);
  s[68] = fn(&sampleCount);
  s[69] = fn(&sampleIndex);
  s[70] = fn(&frameData);
  s[71] = fn(&rayOrigin);
  s[72] = fn(&hostGeometricNormal);
  s[73] = fn(&textureDerivative<0>);
  s[74] = fn(&textureDerivative<1>);
  for (int k = 75; k <= 81; ++k) s[k] = fn(&closure);
  s[82] = fn(&occlusionCallback);
}

}  // namespace TUtils
