/*
 * Shades a uv point as woven threads over a gap colour. colorAt reads the inputs, displaces the
 * scaled coordinates by noise and waves, and finds the half-unit cell they fall in. The thread
 * widths and the cell's parity then decide between gap, u thread and v thread, and the distance
 * across and along the chosen thread fades it towards the gap colour.
 */
#include "textures/xsistyle/texFabric.h"

#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiValueNoise.h"

#include <cmath>

namespace TUtils {


void texFabric::declareParams(ParamBlock<texFabric> p) {
  using T = texFabric;
  MappedTexture::addMappedTextureParams(p, hasUse3dMapping, 0);
  p.Texture("uthread_color").bind(&T::uthreadColor);
  p.Texture("vthread_color").bind(&T::vthreadColor);
  p.Texture("gap_color").bind(&T::gapColor);
  // The fallback here is the same constant that colorAt hands to floatOr, so the two must change
  // together.
  p.TextureFloat("uthread_width", inputFallback).bind(&T::uthreadWidth);
  p.TextureFloat("vthread_width", inputFallback).bind(&T::vthreadWidth);
  p.TextureFloat("u_wave", inputFallback).bind(&T::uWave);
  p.TextureFloat("v_wave", inputFallback).bind(&T::vWave);
  p.TextureFloat("randomness", inputFallback).bind(&T::randomness);
  p.TextureFloat("width_variation", inputFallback).bind(&T::widthVariation);
  p.TextureFloat("bright_variation", inputFallback).bind(&T::brightVariation);
}

AColor texFabric::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor threadU = colorOr(uthreadColor, rc, uthreadFallback);
  const AColor threadV = colorOr(vthreadColor, rc, vthreadFallback);
  const AColor gap = colorOr(gapColor, rc, gapFallback);
  const float U = threadsPerUnit * uvw.x, V = threadsPerUnit * uvw.y;
  const float rho = floatOr(randomness, rc, inputFallback);
  const float beta = floatOr(brightVariation, rc, inputFallback);
  const float omega = floatOr(widthVariation, rc, inputFallback);
  const float waveU = floatOr(uWave, rc, inputFallback), waveV = floatOr(vWave, rc, inputFallback);
  const float Wu = floatOr(uthreadWidth, rc, inputFallback), Wv = floatOr(vthreadWidth, rc, inputFallback);
  // Not-a-number fails every ordered comparison and would slip past the gap test below, so such
  // input is turned away first.
  for (float v : {U, V, rho, beta, omega, waveU, waveV, Wu, Wv})
    if (!std::isfinite(v)) return gap;

  // Jitter (the noise's arguments swapped between the two), then waves
  // driven by the unjittered coordinates.
  float u1 = U, v1 = V;
  if (rho != 0) {
    u1 = U + rho * (2 * N(V, U) - 1);
    v1 = V + rho * (2 * N(U, V) - 1);
  }
  if (waveU != 0) u1 += std::sin(V * pi * 2) * waveU;
  if (waveV != 0) v1 += std::sin(U * pi * 2) * waveV;

  // The half-unit cell and the position in it.
  const float Fu = std::floor(2 * u1), Fv = std::floor(2 * v1);
  const float cu = Fu * 0.5f, cv = Fv * 0.5f;
  const float su = (2 * u1 - Fu) * 0.5f, sv = (2 * v1 - Fv) * 0.5f;
  // Cells are 0.5 wide, so a width of 1 gives 0.5 and the thread fills its cell; a width of 0.5
  // covers half of it.
  const float hu = Wu * 0.5f, hv = Wv * 0.5f;
  // The half-widths of this cell's threads, and of a neighbour's.
  auto uWidth = [&](float c) { return omega != 0 ? hu * (1 - N(0.9f * c + 21, 0.1f * v1 - 17) * omega) : hu; };
  auto vWidth = [&](float c) { return omega != 0 ? hv * (1 - N(0.1f * u1 - 13, 1.03f * c + 5) * omega) : hv; };
  const float hv1 = vWidth(cv), hu1 = uWidth(cu);
  if (su >= hu1 && sv >= hv1) return gap;

  // Which family is on top: the parity of Fu - Fv (taken in double
  // precision, whole for every float).
  const double P = std::trunc(double(2 * cu - cv - cv));
  const bool odd = std::fmod(P, 2.0) != 0;
  // Where both threads cover the point, the u thread wins in an odd cell and the v thread in an
  // even one. Where only one covers it, either branch yields that one, since the uncovered case
  // has already returned.
  const bool vThread = odd ? !(su < hu1) : sv < hv1;
  AColor C;
  float d, e;
  if (!odd && sv < hv1) {
    d = u1 - (cu + uWidth(cu - 0.5f) * 0.5f);
  } else if (!odd) {
    d = v1 - (cv + 0.5f + hv1 * 0.5f);
  } else if (su < hu1) {
    d = v1 - (cv + vWidth(cv - 0.5f) * 0.5f);
  } else {
    d = u1 - (cu + 0.5f + hu1 * 0.5f);
  }
  float nb = 0;
  if (vThread) {
    C = threadV;
    e = across(v1, cv, hv1);
    if (beta != 0) nb = N(0.11f * u1 + 11, cv + 77);
  } else {
    C = threadU;
    e = across(u1, cu, hu1);
    if (beta != 0) nb = N(cu + 17, 0.1f * v1 + 13);
  }
  if (d < -maxAlong || d > maxAlong) e += (std::fabs(d) - maxAlong) * 2;
  // Finite inputs can still overflow on the way here, and a not-a-number would pass through the
  // clamp below unchanged.
  if (!std::isfinite(e)) return gap;
  e = e < 0 ? 0 : (e > 1 ? 1 : e);
  // e is the gap's share and 1 - e the thread's, which nb darkens further: e = 0.25 and nb = 0.2
  // give k = 0.6.
  const float k = (1 - nb) * (1 - e);
  return AColor(gap.color.r * e + C.color.r * k, gap.color.g * e + C.color.g * k, gap.color.b * e + C.color.b * k,
                gap.alpha * e + C.alpha * k);
}

void texFabric::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{uthreadColor, uthreadFallback}, {vthreadColor, vthreadFallback}, {gapColor, gapFallback}}, lo,
                   hi);
}

}  // namespace TUtils
