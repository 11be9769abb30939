/*
 * Shades a GLSL material along two routes. Shade hands a closure shader to the renderer, which
 * gets its BSDFs from newBSDF, and runs any other shader directly into the host's output. The two
 * functions meet in a thread-local pointer: Shade sets it around the renderer's shading, and
 * newBSDF reads it to find the host point. renderBegin and frameBegin ready the engine before
 * shading starts, and renderEnd drops the cached results and the machines.
 */
#include "glsl/host/GLSLRenderSetup.h"
#include "glsl/host/TeskGLSLClasses.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/Random.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <cmath>

namespace {

constexpr int kClosureShader = 2;

// The host point being shaded through the renderer on this thread, so that
// the closures' texture lookups see its coordinates.
thread_local ShadeContext* shadingPoint = nullptr;

}  // namespace

// The hue circle is cut into sectors of 60 degrees, k being the sector and f the place within it.
// For h 90, s 1, v 1: k is 1, f is 0.5, q is 0.5 and p is 0, which gives (0.5, 1, 0).
Color colorFromHSV(float h, float s, float v) {
  if (s == 0.0f) return Color(v, v, v);
  const float k = std::floor(h / 60.0f), f = h / 60.0f - k;
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (int(k)) {
    case 0: return Color(v, t, p);
    case 1: return Color(q, v, p);
    case 2: return Color(p, v, t);
    case 3: return Color(p, q, v);
    case 4: return Color(t, p, v);
    default: return Color(v, p, q);
  }
}

Color randomViewportColor() {
  static Random random;  // one sequence for every material of the process
  const auto draw = [](float lo, float hi) {
    const float r = float(random.rand()) / float(Random::s_rand_max + 1);
    return hi - (hi - lo) * r;  // in (lo, hi]
  };
  const float h = draw(0.0f, 360.0f);
  const float s = 0.5f + draw(0.0f, 0.5f);
  const float v = 0.5f + draw(0.0f, 0.5f);
  return colorFromHSV(h, s, v);
}

// The limit is applied before the transparency: with limit 1, a component of 3 at transparency
// 0.25 becomes 1 and then 0.75.
void finishClosureOutput(Color& c, const Color& t, bool clamp, float limit) {
  float* rgb[3] = {&c.r, &c.g, &c.b};
  const float pass[3] = {t.r, t.g, t.b};
  for (int i = 0; i < 3; i++) {
    float& x = *rgb[i];
    if (clamp) x = x > limit ? limit : std::fmax(x, 0.0f);  // fmax takes 0 for a NaN
    x *= 1 - pass[i];
  }
}

TeskGLSLMtl::TeskGLSLMtl() {
  if (mainBlock) mainBlock->SetValue(glsl_viewport_color, 0, randomViewportColor());
}

void* TeskGLSLMtl::GetInterface(ULONG id) {
  // The TRenderMtl base lies at its own offset in the object, so the cast must come before the
  // conversion to void*; a plain this would point at the wrong base.
  if (id == TUtils::I_TRENDERMTL) return static_cast<TUtils::TRenderMtl*>(this);
  return SkeletonTexmap::GetInterface(id);
}

void TeskGLSLMtl::Shade(ShadeContext& sc) {
  if (GetGBufferID()) sc.SetGBufferID(int(GetGBufferID()));
  TUtils::TeskContext* rc = shadablePoint(*this, sc, inMaterialEditor);
  if (!rc) return;
  // Shadow rays run no shader: the material is fully opaque to them, in the host's output and in
  // the renderer's result alike.
  if ((rc->rayFlags & TUtils::rayFlagShadow) || sc.mode == SCMODE_SHADOW) {
    sc.out.c = sc.out.t = Color(0.0f, 0.0f, 0.0f);
    rc->mtlresult.color = rc->mtlresult.transparency = rc->mtlresult.alphaTransparency = TUtils::Color(0.0f);
    rc->mtlresult.alpha = TUtils::Color(1.0f);
    return;
  }
  if (shaderKind == kClosureShader) {
    // The previous point is put back, not null, so that a Shade nested in another on this thread
    // leaves the outer one its own point.
    ShadeContext* outer = shadingPoint;
    shadingPoint = &sc;
    TUtils::TRenderMtl::shade(sc);
    shadingPoint = outer;
    finishClosureOutput(sc.out.c, sc.out.t, clampColour, clampLimit);
    return;
  }
  resetResult(*rc);
  MtlGLSL::shade(*rc, nullptr, &sc);
  applyToShadeContext(*rc, &sc);
}

void TeskGLSLMtl::renderBegin(TimeValue, TUtils::TeskRenderer* renderer) {
  if (sourceKind() == kSourceNone) return;
  setEngineRayDepth(*this, renderer);
  createMachines(renderer);
}

void TeskGLSLMtl::renderEnd(TUtils::TeskRenderer*) {
  {
    // The lock covers the cache and the flag only; it is released before the machines go.
    TUtils::PlainCriticalSectionGuard hold(setupLock);
    resultCache.freeMem();
    prepared = 0;
  }
  releaseMachines();
}

void TeskGLSLMtl::frameBegin(TimeValue, TUtils::TeskRenderer* renderer) { prepareEngineFrame(*this, renderer); }

TUtils::BSDFSampler* TeskGLSLMtl::newBSDF(TUtils::TeskContext& rc, int flags) {
  // Outside Shade's closure branch there is no host point, so a temporary context made from rc
  // stands in. It lives on the stack and ends with this call.
  if (shadingPoint) return MtlGLSL::newBSDF(rc, flags & 1, shadingPoint);
  TUtils::TeskShadeContext host(rc, nullptr, 0);
  return MtlGLSL::newBSDF(rc, flags & 1, &host);
}

void TeskGLSLMtl::deleteBSDF(TUtils::TeskContext& rc, TUtils::BSDFSampler* bsdf) { MtlGLSL::deleteBSDF(rc, bsdf); }
