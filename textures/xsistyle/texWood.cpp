/*
 * Colours a point of the uv plane as wood, in one pass from inputs to blended colour. The inputs
 * are read first, with built-in values for those not connected, and a number that is not finite
 * ends the evaluation with the filler colour. The point, moved by the turbulence if that is on,
 * then gives a position in its unit tile, the distance from the centre gives a ring coordinate,
 * and the grain is laid over the ring colour last. Nothing is kept between calls, so look-ups do
 * not affect each other.
 */
#include "textures/xsistyle/texWood.h"

#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiValueNoise.h"
#include "textures/xsistyle/xsiWoodGrain.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace TUtils {


void texWood::declareParams(ParamBlock<texWood> p) {
  using T = texWood;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("filler_color_tex").bind(&T::fillerColorTex);
  p.Texture("vein_color_tex").bind(&T::veinColorTex);
  p.TextureFloat("vein_spread", veinSpreadFallback).bind(&T::veinSpread);
  p.Texture("grain_color_tex").bind(&T::grainColorTex);
  p.TextureFloat("grain_bias", grainBiasFallback).bind(&T::grainBias);
  p.TextureFloat("grain_size", grainSizeFallback).bind(&T::grainSize);
  p.TextureFloat("grain_density", grainDensityFallback).bind(&T::grainDensity);
  p.Bool("wobbly_struct", true).bind(&T::wobblyStruct);
  p.TextureFloat("age", ageFallback).bind(&T::age);
  p.TextureFloat("layer_size", layerSizeFallback).bind(&T::layerSize);
  p.TextureFloat("randomness", randomnessFallback).bind(&T::randomness);
  p.TextureFloat("center_u", centerUFallback).bind(&T::centerU);
  p.TextureFloat("center_v", centerVFallback).bind(&T::centerV);
  p.TextureFloat("ratio", ratioFallback).bind(&T::ratio);
  p.TextureFloat("complexity", complexityFallback).bind(&T::complexity);
  p.TextureFloat("u_amp", 0.0f).bind(&T::uAmp);
  p.TextureFloat("v_amp", 0.0f).bind(&T::vAmp);
  p.Vector("frequency", Vector(1, 1, 1)).bind(&T::frequency);
  p.Bool("absolute", false).bind(&T::absolute);
}

Vector texWood::turbulence(const Turbulence& t, const Vector& p) {
  if (t.uAmp == 0 && t.vAmp == 0) return Vector(0, 0, 0);
  // Capping before the conversion to int keeps the loop bounded. A complexity of 2.5 gives two
  // full octaves and a third at weight 0.5; the built-in 0.35 gives a single octave at weight
  // 0.35.
  const float c = std::min(t.complexity, float(maxOctaves));
  const float whole = std::trunc(c), fraction = c - whole;
  const int octaves = whole > 0 ? int(whole) : 0;
  const Vector& f = t.frequency;
  Vector a(f.x * p.x, f.y * p.y, f.z * p.z);
  // The second component reads the same noise at permuted, shifted coordinates, so that du and dv
  // do not simply repeat each other.
  Vector b(f.x * p.y + 111, f.y * p.z - 17, f.z * p.x - 31);
  float ampU = 2 * t.uAmp, ampV = 2 * t.vAmp;
  float du = 0, dv = 0, sumU = 0, sumV = 0;
  auto add = [&](float weight) {
    const float n1 = xsiValueNoise(a.x, a.y, a.z) - 0.5f, n2 = xsiValueNoise(b.x, b.y, b.z) - 0.5f;
    if (t.absolute) {
      du += std::fabs(n1) * ampU * weight;
      dv += std::fabs(n2) * ampV * weight;
      sumU += ampU * weight;
      sumV += ampV * weight;
    } else {
      du += n1 * ampU * weight;
      dv += n2 * ampV * weight;
    }
  };
  for (int k = 0; k < octaves; k++) {
    add(1);
    a = a * 2.0f;
    b = b * 2.0f;
    ampU *= t.ratio;
    ampV *= t.ratio;
  }
  if (fraction != 0) add(fraction);
  if (t.absolute) {
    // Absolute values are not negative, so their expected mean, 0.25 of the summed amplitudes, is
    // taken off to keep the pattern from drifting to one side.
    du -= absoluteMean * sumU;
    dv -= absoluteMean * sumV;
  }
  return Vector(du, dv, 0);
}

AColor texWood::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor filler = colorOr(fillerColorTex, rc, fillerFallback);
  const AColor vein = colorOr(veinColorTex, rc, veinFallback);
  const AColor grain = colorOr(grainColorTex, rc, grainFallback);
  Turbulence turb;
  turb.uAmp = floatOr(uAmp, rc, 0);
  turb.vAmp = floatOr(vAmp, rc, 0);
  turb.ratio = floatOr(ratio, rc, ratioFallback);
  turb.complexity = floatOr(complexity, rc, complexityFallback);
  turb.frequency = frequency;
  turb.absolute = absolute != 0;
  const float cu = floatOr(centerU, rc, centerUFallback), cv = floatOr(centerV, rc, centerVFallback);
  const float layer = floatOr(layerSize, rc, layerSizeFallback), a = floatOr(age, rc, ageFallback);
  const float n = floatOr(randomness, rc, randomnessFallback);
  const float spread = floatOr(veinSpread, rc, veinSpreadFallback);
  const float bias = floatOr(grainBias, rc, grainBiasFallback);
  const float density = floatOr(grainDensity, rc, grainDensityFallback);
  const float size = floatOr(grainSize, rc, grainSizeFallback);
  // This must come before the noise and floor steps, which would carry a NaN or infinity on into
  // the colour.
  if (!allFinite({turb.uAmp, turb.vAmp, turb.ratio, turb.complexity, frequency.x, frequency.y, frequency.z, cu, cv,
                  layer, a, n, spread, bias, density, size}))
    return filler;

  // The tile and the position in it.
  float x = uvw.x, y = uvw.y, s, t;
  if (wobblyStruct) {
    if (uAmp || vAmp) {
      // Moving the point before the tile is taken lets the tile number follow the distortion and
      // keeps s and t within the tile.
      const Vector d = turbulence(turb, uvw);
      x += d.x;
      y += d.y;
    }
    s = x - std::floor(x);
    t = y - std::floor(y);
  } else {
    s = x - std::floor(x);
    t = y - std::floor(y);
    if (turb.uAmp != 0 || turb.vAmp != 0) {
      // Here the tile is already fixed: s and t may leave the unit range, while tileX, tileY and
      // the grain keep using the undistorted x and y.
      const Vector d = turbulence(turb, uvw);
      s += d.x;
      t += d.y;
    }
  }
  const float tileX = std::floor(x), tileY = std::floor(y);

  // Rings: a square-root core of radius a L / 2, then rings L apart.
  const float d = std::sqrt((s - cu) * (s - cu) + (t - cv) * (t - cv));
  const float L = std::max(layer, smallestLayer);
  const float core = a * L * 0.5f;
  // The two branches meet at the core's edge. With age 50 and layer 0.05 the core is 1.25, and at
  // d = 1.25 both sqrt(50 * 1.25 * 2 / 0.05) and 2.5 / 0.05 give 50.
  float R = d < core ? std::sqrt(a * d * 2 / L) : (d + core) / L;
  if (!(randomness && n == 0)) R += xsiValueNoise(tileX, tileY, R) * n;

  const float e = R - std::floor(R);
  // The vein's weight is 1 at a ring's start and decays outwards: with spread 0.25 it is about
  // 0.37 at e = 0.25. A connected spread of 0 is caught first because it would divide by zero.
  const float h = veinSpread && spread == 0 ? 1.0f : std::exp(-e / spread);
  AColor c = mixColors(vein, filler, h);

  if (bias != 0 && density != 0) {
    // A connected size of 0 takes fixed scales, since the other formulas divide by it.
    const bool finest = grainSize && size == 0;
    const float gx = finest ? finestGrain * x : grainPerSize * x / size;
    const float gy = finest ? finestGrain * y : grainPerSize * y / size;
    const float gz = finest ? finestGrainDepth * uvw.z : grainDepthPerSize * uvw.z / size;
    const float q = xsiValueNoise(gx, gy + grainWaveAmplitude * std::sin(grainWaveFrequency * gz), gz);
    const float K = woodGrainK(double(q - grainCentre) * grainScale);
    if (K > 1 - density) {
      // Rescales the part of K above the threshold to start at 0: with density 0.5, K = 0.75 gives
      // w = 0.5.
      float w = (K - (1 - density)) / density;
      // The exponent maps a weight of 0.5 to the bias itself: bias 0.25 gives exponent 2, and 0.5
      // becomes 0.25. At bias 0.5 the exponent is 1, so the step is skipped.
      if (bias != 0.5f) w = std::pow(w, std::log(bias) / std::log(0.5f));
      c = mixColors(grain, c, w);
    }
  }
  return finiteColor(c) ? c : filler;
}

void texWood::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{fillerColorTex, fillerFallback}, {veinColorTex, veinFallback}, {grainColorTex, grainFallback}},
                   lo, hi);
}

}  // namespace TUtils
