/*
 * Turns the distance from an origin in the uv plane into a wave height, and that height into the
 * mixing weight of two colours. colorAt gathers the inputs into a Wave and height evaluates it.
 * Both make the same test on time and amplitude, so a flat wave costs no look-up of the other six
 * inputs.
 */
#include "textures/xsistyle/texRipple.h"

#include "textures/framework/TextureInputs.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// The member initialisers of Wave serve both as declared parameter defaults and as fallbacks in
// colorAt, so the two stay equal.
const texRipple::Wave defaults;
constexpr float twoPi = 6.2831855f;
}  // namespace

void texRipple::declareParams(ParamBlock<texRipple> p) {
  using T = texRipple;
  MappedTexture::addMappedTextureParams(p, hasUse3dMapping, 0);
  p.Texture("color1").bind(&T::color1);
  p.Texture("color2").bind(&T::color2);
  p.TextureFloat("Amplitude", defaults.amplitude).bind(&T::amplitude);
  p.Vector("Origin", Vector(-1, -1, 0)).bind(&T::origin);
  p.TextureFloat("Time", defaults.time).bind(&T::time);
  p.TextureFloat("Frequency", defaults.frequency).bind(&T::frequency);
  p.TextureFloat("Decay", defaults.decay).bind(&T::decay);
  p.TextureFloat("Group_Velocity", defaults.groupVelocity).bind(&T::groupVelocity);
  p.TextureFloat("Phase_Velocity", defaults.phaseVelocity).bind(&T::phaseVelocity);
  p.TextureFloat("Spread_Start", defaults.spreadStart).bind(&T::spreadStart);
  p.TextureFloat("Spread_Rate", defaults.spreadRate).bind(&T::spreadRate);
}

float texRipple::height(const Wave& w, float d) {
  const float T = w.time, A = w.amplitude;
  if (!(T > 0 && A != 0)) return 0;
  const float W = w.spreadRate * T + w.spreadStart;
  // W divides twice below, so it must be positive; the negated test also returns 0 for a NaN
  // width.
  if (!(W > 0)) return 0;
  const float R = w.groupVelocity * T;
  // The cosine envelope falls to 0 at half a width from R, so the ring joins the flat part without
  // a step. Without this cut the periodic cosine would repeat the ring.
  if (!(R - 0.5f * W < d && d < R + 0.5f * W)) return 0;
  const float E = std::cos(twoPi / W * (d - R));
  const float C = std::cos(twoPi * (w.frequency * (d - T) + (d - w.phaseVelocity * T)));
  // With the default wave at d = 0, envelope and carrier are both 1 and the height is 1. The
  // factor spreadStart / W lowers the ring as it widens.
  return (0.5f * E + 0.5f) * (C * (A * w.spreadStart / W)) / (R + 1) * std::exp(-w.decay * T);
}

AColor texRipple::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor c1 = colorOr(color1, rc, color1Default);
  const AColor c2 = colorOr(color2, rc, color2Default);
  Wave w;
  w.time = floatOr(time, rc, defaults.time);
  w.amplitude = floatOr(amplitude, rc, defaults.amplitude);
  float h = 0;
  if (w.time > 0 && w.amplitude != 0) {
    // The inputs in the order the wave reads them.
    w.spreadStart = floatOr(spreadStart, rc, defaults.spreadStart);
    w.spreadRate = floatOr(spreadRate, rc, defaults.spreadRate);
    w.groupVelocity = floatOr(groupVelocity, rc, defaults.groupVelocity);
    w.frequency = floatOr(frequency, rc, defaults.frequency);
    w.phaseVelocity = floatOr(phaseVelocity, rc, defaults.phaseVelocity);
    w.decay = floatOr(decay, rc, defaults.decay);
    const float du = uvw.x - origin.x, dv = uvw.y - origin.y;
    h = height(w, std::sqrt(du * du + dv * dv));
  }
  // e is the weight of c2. The clamp turns 0.5 + 1 into 1, which keeps the result between the two
  // colours, as colorBoundsAt relies on.
  const float e = std::clamp(0.5f + h, 0.0f, 1.0f);
  return mixColors(c2, c1, e);
}

void texRipple::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{color1, color1Default}, {color2, color2Default}}, lo, hi);
}

}  // namespace TUtils
