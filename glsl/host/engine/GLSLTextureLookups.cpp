/*
 * Answers the texture callbacks of a running shader. Each lookup turns the shader's coordinates
 * into one map coordinate and passes it to evaluate, which resolves the sampler through
 * samplerTexture and evaluates the host map on an adapted shade context. The size query resolves
 * its sampler the same way. The sequence branch of textureLookup touches no texture and draws from
 * the sampler state held in the run's call data, so its successive lookups within one run share
 * that state.
 */
#include "glsl/host/engine/GLSLTextureLookups.h"

#include "glsl/host/engine/GLSLCallData.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/sdk/Texmap.h"

#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

constexpr float noTextureRGBA[4] = {0, 0, 0, 1};
constexpr float kThird = 0.33333334f;

void evaluate(const shadervm::TextureLookupArgs* args, const Point3& uvw) {
  const auto* call = static_cast<const GLSLCallData*>(args->userData);
  Texmap* map = static_cast<Texmap*>(samplerTexture(args->sampler, args->userData));
  if (!map || !call || !call->hostContext) {
    std::memcpy(args->out, noTextureRGBA, sizeof noTextureRGBA);
    return;
  }
  UVWAdjustableShadeContext adapted(*call->hostContext, uvw);
  const ::AColor c = map->EvalColor(adapted);
  const float rgba[4] = {c.r, c.g, c.b, c.a};
  std::memcpy(args->out, rgba, sizeof rgba);
}

}  // namespace

// The engine counts the null sampler as issued, so an unbound texture returns null silently and
// only a foreign value is reported. The report needs a shading context; without one the lookup
// still gets null.
void* samplerTexture(uint64_t sampler, void* userData) {
  auto* call = static_cast<GLSLCallData*>(userData);
  if (!call || !call->engine) return nullptr;
  bool issued = false;
  void* texture = call->engine->textureOfHandle(sampler, issued);
  if (!issued && call->context)
    call->engine->reportShaderFault(*call->context, ShaderFault::ForgedHandle,
                                    "a texture lookup got a sampler value the engine did not hand out; it answers black");
  return texture;
}

// Keeps a reference to the wrapped context, which must outlive this object; evaluate holds it on
// the stack for one EvalColor call. Setters are forwarded, so a map that sets the normal changes
// the host's context.
UVWAdjustableShadeContext::UVWAdjustableShadeContext(ShadeContext& wrapped, const Point3& uvw)
    : ShadeContext(wrapped), uvw(uvw), wrapped(wrapped) {}

// Kind 3 divides by the third component but passes that component on undivided, so (2, 4, 2) gives
// (1, 2, 2). Kind 4 divides all three by the fourth.
Point3 projectiveUVW(const float p[4], uint32_t kind) {
  if (kind == 3) return Point3(p[0] / p[2], p[1] / p[2], p[2]);
  if (kind == 4) return Point3(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
  return Point3(p[0], p[1], p[2]);
}

// Picks the face by the component of largest magnitude; strict comparisons let the earlier axis
// win a tie. For (1, 0, 0) the face is 0, u = 0.5 * 0.25 + 0.5 = 0.625 and v = 0.5 / 3 + 1 / 3 =
// 0.5, giving (0.625, 0.5, 0).
Point3 cubeMapUVW(const float d[3]) {
  int axis = 0;
  if (std::fabs(d[1]) > std::fabs(d[0])) axis = 1;
  if (std::fabs(d[2]) > std::fabs(d[axis])) axis = 2;
  const int face = 2 * axis + (d[axis] < 0 ? 1 : 0);
  const float x = d[0], y = d[1], z = d[2];
  // (s, t, m) per face, then the face's place in a cross of 4 x 3 cells.
  const float stm[6][3] = {{-z, -y, x}, {z, -y, -x}, {x, z, y}, {x, -z, -y}, {x, -y, z}, {-x, -y, -z}};
  const float shift[6][2] = {{0.5f, kThird}, {0, kThird}, {0.25f, 0}, {0.25f, 0.6666667f}, {0.25f, kThird},
                             {0.75f, kThird}};
  const float* f = stm[face];
  // The divisor is the major component's magnitude, so the quotient lies in -1..1 and maps to 0..1
  // within the cell. For a zero direction 0 / 0 is NaN, which fmax turns into 0, the cell's edge.
  const float u = std::fmax(0.0f, 0.5f * f[0] / f[2] + 0.5f) * 0.25f + shift[face][0];
  const float v = std::fmax(0.0f, 0.5f * f[1] / f[2] + 0.5f) * kThird + shift[face][1];
  return Point3(u, 1 - v, 0);
}

// Has this meaning in textureLookup only; projectiveUVW reads kind 3 as a division by the third
// component.
constexpr uint32_t kSequenceKind = 3;
constexpr uint32_t kBaseSampleCount = 1;  // the stand-in core takes one sample per shading point

void textureLookup(shadervm::TextureLookupArgs* args) {
  const float* c = static_cast<const float*>(args->coordinates);
  auto* call = static_cast<GLSLCallData*>(args->userData);
  if (args->kind == kSequenceKind) {
    if (!call || !call->context) {
      std::memcpy(args->out, noTextureRGBA, sizeof noTextureRGBA);
      return;
    }
    SequenceSampler& s = call->sampler;
    // The sampler belongs to the run's call data, so it is started at the first such lookup of a
    // run and later ones reuse it.
    if (!s.active) s.start(*call->context, SequenceSampler::kGLSLPattern, args->multiplier * kBaseSampleCount);
    // Goes through a signed integer because converting a negative float straight to unsigned is
    // undefined; 2.7 selects sample 2 and -1 wraps to 4294967295.
    s.sampleIndex = uint32_t(int32_t(c[2]));
    const float v[4] = {float(s.value(0)), float(s.value(1)), float(s.value(2)), 1};
    std::memcpy(args->out, v, sizeof v);
    return;
  }
  evaluate(args, Point3(c[0], c[1], c[2]));
}

void projectiveTextureLookup(shadervm::TextureLookupArgs* args) {
  evaluate(args, projectiveUVW(static_cast<const float*>(args->coordinates), args->kind));
}

void cubeTextureLookup(shadervm::TextureLookupArgs* args) {
  evaluate(args, cubeMapUVW(static_cast<const float*>(args->coordinates)));
}

void textureSize(shadervm::TextureSizeArgs* args) {
  float* out = static_cast<float*>(args->out);
  // Zeroed first so that every early return below answers size 0, including a map that is not a
  // bitmap texture.
  out[0] = out[1] = out[2] = out[3] = 0;
  Texmap* map = static_cast<Texmap*>(samplerTexture(args->sampler, args->userData));
  if (!map) return;
  auto* bitmapTex = static_cast<IBitmapTex*>(map->GetInterface(BITMAPTEX_INTERFACE));
  const auto* call = static_cast<const GLSLCallData*>(args->userData);
  if (!bitmapTex || !call || !call->hostContext) return;
  Bitmap* bitmap = bitmapTex->GetBitmap(call->hostContext->CurTime());
  if (!bitmap) return;
  out[0] = float(bitmap->Width());
  if (args->dimensions == 2) out[1] = float(bitmap->Height());
}

}  // namespace TUtils
