/*
 * Supplies the values of a shader's built-in variables: a callback writes the bytes of its
 * variable to the destination it is handed. fillBuiltinVariableSlots enters the callbacks in the
 * table under fixed slot numbers, and kBoundBuiltins lists some of the same slots with byte sizes,
 * so the two have to change together. Callbacks that depend on the shading point build a Run from
 * the user pointer and leave the destination untouched when it is false; the others write
 * constants.
 */
#include "cameras/physical/PhysicalCameraSampler.h"
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "glsl/host/engine/GLSLCallbackSupport.h"
#include "platform/host/sdk/ShadeContext.h"

#include <cmath>

namespace TUtils::glslcallback {

namespace {

// --- built-in variables: (destination, count, element index or -1, user data) ---
using VariableFn = void (*)(void* dest, int32_t count, int32_t index, void* user);

// Takes x and y from the sample's image position and z from the hit's camera-space depth over the
// clip range. Without frame data the range is 0..1, which leaves z undivided.
void fragCoord(void* dest, int32_t, int32_t, void* user) {  // slot 2
  Run run(user);
  if (!run) return;
  const TeskFrameData* frame = frameOf(*run.rc);
  const double near = frame ? frame->cameraView.clipNear : 0, far = frame ? frame->cameraView.clipFar : 1;
  const TracePoint& p = run.rc->rayresult.hitPoint;
  const float* m = run.engine->worldToCamera;
  // The matrix is column-major, so elements 2, 6, 10 and 14 are its third row. With near 1 and far
  // 101, a z of -50 goes out as -0.5.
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
// The object's transforms as a mat4: slots 4 and 6 object to world, 8 and
// 10 world to object, 11 and 13, 14 and 16 their transposes.
template <bool ToWorld, bool Transposed>
void objectTransform(void* dest, int32_t, int32_t, void* user) {
  Run run(user);
  if (!run) return;
  float m[16];
  objectMatrix(*run.rc, ToWorld, m);
  if (Transposed) transpose4(m);
  std::memcpy(dest, m, sizeof m);
}
void identity4(void* dest, int32_t, int32_t, void*) { std::memcpy(dest, kIdentity4, sizeof kIdentity4); }
// Writes the transpose of the world-to-object 3x3: the image of world axis r is spread over
// elements r, 3 + r and 6 + r, one in each column. In this form a column-major mat3 carries
// normals from object to world, even under non-uniform scale. Without an object it stays the
// identity.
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
// Writes 16 * Vec4s + 4 * Zeros bytes: opaque blacks, then zero floats. <5, 9> gives 80 + 36 =
// 116, the size kBoundBuiltins lists for slot 31, and the two must stay equal.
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
void identityArray(void* dest, int32_t count, int32_t index, void*) {  // slots 26-29
  writeArray(dest, boundElements(count, 4), index, sizeof kIdentity4,
             [](uint8_t* e, int) { std::memcpy(e, kIdentity4, sizeof kIdentity4); });
}
// Gives six camera-space planes (a, b, c, d) for a view down -z; with 0 < near < far, ax + by + cz
// + d is positive inside. The near rectangle counts as W by H units. The coefficients are not
// normalised, so the value tells a point's side but not its distance.
void frustumPlanes(void* dest, int32_t count, int32_t index, void* user) {  // slot 30
  Run run(user);
  if (!run) return;
  const TeskFrameData* frame = frameOf(*run.rc);
  if (!frame) return;
  // The ratio f / n below would divide by zero for a near clip of 0.
  const float n = frame->cameraView.clipNear == 0 ? 1e-6f : frame->cameraView.clipNear;
  const float f = frame->cameraView.clipFar;
  const float W = float(frame->output.imgWidth), H = float(frame->output.imgHeight);
  const float e = f / n, A = 0.5f * H * W * (1 - e), G = (f - n) * H, B = (f - n) * W, S = H * W;
  // With n = 1, f = 3, W = 4 and H = 2: e = 3, A = -8 and G = 4, so plane 0 is 4x - 8z = 0, which
  // meets z = -1 at x = -2, half the width. The last plane is 72z + 216 = 0, or z = -3.
  const float planes[6][4] = {{G, 0, A, 0},  {-G, 0, A, 0},     {0, B, A, 0},
                              {0, -B, A, 0}, {0, 0, -S, -n * S}, {0, 0, e * S * e, S * f * e * e}};
  writeArray(dest, boundElements(count, 6), index, 16, [&](uint8_t* out, int i) { std::memcpy(out, planes[i], 16); });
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
void texCoords(void* dest, int32_t count, int32_t index, void* user) {  // slot 45
  Run run(user);
  if (!run || !run.call->hostContext) return;
  ShadeContext& sc = *run.call->hostContext;
  writeArray(dest, boundElements(count, 4), index, 16, [&](uint8_t* out, int i) {
    // Element i reads map channel i + 1, so element 0 gets channel 1 and element 3 channel 4.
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
// Adds the absolute x and y derivatives per component, as GLSL's fwidth does: dPdx.x = -0.2 and
// dPdy.x = 0.1 give 0.3, not -0.1.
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
  // Element 4 * c + r is column c, row r. The inputs are still read while out is written, so out
  // must not share storage with either.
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
  // The right-hand matrix acts first: camera to world, then world to object. objectToCamera chains
  // the opposite pair by the same rule.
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
  // A direction goes through rotate, not transformPoint, as the camera's position must not shift
  // it; normalising keeps it unit if the matrix scales.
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
  // This fails for a mapping without an inverse, such as one where u is constant around the hit;
  // the callers then write nothing.
  if (!mapped->getLocalUVWTransform(rc, channel).m.tryInverse(inverse)) return false;
  // The transform takes position steps to uvw steps, so its inverse holds the position step for
  // one unit of u or v. If only u changes along x, by 0.5 per unit, the u step is 2 units along x.
  out = inverse[axis];
  if (ObjectShadeInstance* object = objectOf(rc)) out = object->objectToWorldVector(rc, out);
  return true;
}
constexpr int kTangentChannel = 1;  // the channel of the tangent basis
template <int Axis>
void tangent(void* dest, int32_t, int32_t, void* user) {  // slots 65, 66
  Run run(user);
  Vector b;
  // Normalised, so just the direction in which u or v grows is kept.
  if (run && uvwBasis(*run.rc, kTangentChannel, Axis, b)) writeVec3(dest, normalize(rotate(run.engine->worldToCamera, b)));
}
// The element the shader reads is the channel's: element i for channel i,
// all four for -1.
template <int Axis>
void textureDerivative(void* dest, int32_t count, int32_t index, void* user) {  // slots 73, 74
  Run run(user);
  if (!run) return;
  writeArray(dest, boundElements(count, 4), index, 12, [&](uint8_t* out, int channel) {
    Vector b;
    // Not normalised, unlike tangent: the length tells how far the surface runs per unit of u or
    // v. An element whose channel has no basis is left unwritten.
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

// The bytes behind slot 70: eighteen four-byte fields without padding. frameData copies the record
// whole, so the order and types here are the layout the shader reads.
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
// Stops the build when a field is added or resized, but swapping two fields of equal size gets
// past it.
static_assert(sizeof(FrameDataRecord) == 72);

constexpr float kDefaultFocalLength = 40.0f;

void frameData(void* dest, int32_t, int32_t, void* user) {  // slot 70
  Run run(user);
  if (!run || !run.rc->renderer) return;
  const TeskFrameData& f = run.rc->renderer->getFrameData();
  const FrameOutputFields& o = f.output;
  // Zeroed first, so the image-plane offsets stay 0 when no lens parameters set them.
  FrameDataRecord r{};
  r.frameIndex = f.frameNumber;
  r.frameTime = float(f.t), r.frameStart = float(f.mbIntervalStart), r.frameEnd = float(f.mbIntervalEnd);
  r.isOrthographic = f.orthographic == 1 ? 1 : 0;
  r.focalLength = kDefaultFocalLength;
  // The cast gives null for another kind of camera or none, and the default focal length then
  // stands. Just the first lens entry is read.
  auto* physical = dynamic_cast<PhysicalCameraSampler*>(run.rc->renderer->getSequenceData().camera);
  if (physical && physical->lensParams.count() > 0) {
    const LensParams& lens = physical->lensParams[0];
    r.focalLength = lens.focalLength;
    r.imagePlaneOffset[0] = lens.horizontalOffset, r.imagePlaneOffset[1] = lens.verticalOffset;
  }
  r.aperture = f.aperture, r.aspectRatio = o.pixelAspect;
  r.dofRadius = f.aperture, r.dofFocus = f.focalDist;
  r.imageResolution[0] = o.imgWidth, r.imageResolution[1] = o.imgHeight;
  // The margins are left, right, top and bottom, from the region to the image edge. The integer
  // bitmap region serves when image and bitmap sizes agree: width 1920, left 100 and region width
  // 800 leave 1020 on the right.
  if (o.imgWidth == o.bitmapWidth && o.imgHeight == o.bitmapHeight) {
    r.regionMargin[0] = o.bitmapRegionLeft;
    r.regionMargin[1] = o.imgWidth - o.bitmapRegionLeft - o.bitmapRegionWidth;
    r.regionMargin[2] = o.bitmapRegionTop;
    r.regionMargin[3] = o.imgHeight - o.bitmapRegionTop - o.bitmapRegionHeight;
  } else {
    r.regionMargin[0] = int32_t(o.regionLeft);
    // The fraction is cut after the subtraction: 1920 - 100.5 - 800 = 1019.5 becomes 1019.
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

// The third number is the slot filled below, the fourth the bytes of one element: 68 for slot 20
// (four blacks and one zero), 64 for a matrix of slots 26 to 29. It has to match what the slot's
// function writes.
constexpr BoundBuiltin kBoundBuiltins[] = {
    {306, 28, 70, sizeof(FrameDataRecord)},
    {309, 29, 73, 12}, {310, 30, 74, 12},
    {397, 0, 18, 12}, {399, 1, 19, 28}, {401, 2, 20, 68}, {402, 3, 21, 68},
    {405, 4, 22, 16}, {407, 5, 23, 16}, {408, 6, 24, 16}, {411, 7, 25, 32},
    {436, 8, 30, 16}, {437, 9, 31, 116}, {438, 10, 32, 48}, {439, 11, 33, 48},
    {432, 12, 26, 64}, {433, 13, 27, 64}, {434, 14, 28, 64}, {435, 15, 29, 64},
    {440, 16, 34, 16}, {441, 17, 35, 16}, {442, 18, 36, 16}, {443, 19, 37, 16}, {444, 20, 38, 16},
    {445, 21, 39, 16}, {446, 22, 40, 16}, {447, 23, 41, 16}, {448, 24, 42, 16},
    {450, 25, 45, 16},
};

}  // namespace

BoundBuiltinList boundBuiltins() { return {std::begin(kBoundBuiltins), std::end(kBoundBuiltins)}; }

// Sets slots 2 to 49 and 58 to 74; slots 0, 1 and 50 to 57 keep what the table held. Moving a
// function to another slot also means changing its row in kBoundBuiltins, if it has one.
void fillBuiltinVariableSlots(shadervm::CallbackTable& t) {
  CallbackFn* s = t.slots;
  s[2] = fn(&fragCoord);
  s[3] = fn(&frontFacing);
  s[4] = s[6] = fn(&objectTransform<true, false>);
  s[5] = s[9] = s[12] = s[15] = fn(&identity4);
  s[7] = fn(&worldToObjectRows);
  s[8] = s[10] = fn(&objectTransform<false, false>);
  s[11] = s[13] = fn(&objectTransform<true, true>);
  s[14] = s[16] = fn(&objectTransform<false, true>);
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
  s[58] = fn(&cameraToWorldMatrix);
  s[59] = fn(&worldToCameraMatrix);
  s[60] = fn(&cameraToObject);
  s[61] = fn(&objectToCamera);
  s[62] = fn(&rayDirection);
  s[63] = fn(&hostPosition);
  s[64] = fn(&hostNormal);
  // The template argument is the axis handed to uvwBasis: 0 for u, 1 for v, as in slots 73 and 74.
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
}

}  // namespace TUtils::glslcallback
