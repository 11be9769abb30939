/*
 * Draws bands of colour where a fractal noise value falls inside a narrow range, fading towards
 * the first colour on both sides. colorAt reads the inputs, gets the noise mean from fractal, and
 * measures how far it lies from the band. The noise settings come from the texture's own record,
 * while the noise tables are shared and may be absent.
 */
#include "textures/xsistyle/texVein.h"

#include "textures/framework/TextureInputs.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// NoiseParams fields by their meaning.
float persistence(const NoiseParams& p) { return p.gainDivisor; }
float amplitudeRatio(const NoiseParams& p) { return p.gainMultiplier; }
float frequencyRatio(const NoiseParams& p) { return p.lacunarity; }
int noiseType(const NoiseParams& p) { return p.type; }
int inflection(const NoiseParams& p) { return p.absolute; }
}  // namespace

void texVein::declareParams(ParamBlock<texVein> p) {
  using T = texVein;
  MappedTexture::addMappedTextureParams(p, hasUse3dMapping, 0);
  p.Texture("color1").bind(&T::color1);
  p.Texture("color2").bind(&T::color2);
  p.TextureFloat("complexity", complexityDefault).bind(&T::complexity);
  p.TextureFloat("thickness", thicknessDefault).bind(&T::thickness);
  p.TextureFloat("falloff", falloffDefault).bind(&T::falloff);
  p.TextureFloat("sharpness", sharpnessDefault).bind(&T::sharpness);
  p.TextureFloat("intensity", intensityDefault).bind(&T::intensity);
  p.TextureFloat("time", timeDefault).bind(&T::time);
}

double texVein::fractal(const PerlinNoise& perlin, const NoiseParams& params, double px, double py, double pz,
                        double octaves) {
  const int type = noiseType(params);
  const bool fold = inflection(params) != 0;
  // The cap is applied while the count is still a double, so a huge complexity is cut to 256
  // before the conversion to int.
  const double evaluated = std::min(octaves, double(maxNoiseOctaves));
  double a = 1, f = 1, sum = 0, weight = 0;
  for (int o = 0; o < int(evaluated); o++) {
    double n = perlin.noise(params, px * f, py * f, pz * f);
    if (fold) n = std::fabs(n);
    // A type outside 1 to 3 adds no noise but still adds weight, so its mean is 0.
    if (type >= 1 && type <= 3) sum += n * a;
    weight += a;
    a = a / persistence(params) * amplitudeRatio(params);
    f = f * frequencyRatio(params);
  }
  // The octaves past the evaluated ones add only their weight (a stays
  // what the record makes it, 1 with the defaults).
  weight += (octaves - evaluated) * a;
  // With 300 octaves and a = 1, the loop contributes a weight of 256 and the remainder 44, so the
  // sum is divided by 300.
  double n = sum / weight;
  // Type 2 folds the finished mean, whereas the inflection flag has already folded each octave;
  // noise of 0.4 and -0.2 over two octaves gives 0.1 for the former and 0.3 for the latter.
  if (type == 2 || fold) n = std::fabs(n);
  return n;
}

AColor texVein::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor c1 = colorOr(color1, rc, color1Default);
  const AColor c2 = colorOr(color2, rc, color2Default);
  // Fractions are dropped: 2.9 runs two octaves, and 0.9 runs none and ends at the early return
  // below.
  const double octaves = std::trunc(double(floatOr(complexity, rc, complexityDefault)));
  const float t = floatOr(thickness, rc, thicknessDefault) * bandHalfWidth;
  const float phi = floatOr(falloff, rc, falloffDefault);
  const float k = floatOr(intensity, rc, intensityDefault);
  const float c = floatOr(time, rc, timeDefault) * bandDrift + bandCentre;
  const float s = floatOr(sharpness, rc, sharpnessDefault);
  const AColor band = mixColors(c2, c1, k);
  // No octave: no noise value to compare, the band's colour.
  if (!(octaves >= 1)) return band;
  const PerlinNoise* perlin = getPerlinNoise();
  const double n = perlin ? fractal(*perlin, veinNoise, double(uvw.x / noiseCell), double(uvw.y / noiseCell),
                                    double(uvw.z / noiseCell), octaves)
                          : 0.0;
  const float v = (float(n) + 1) * 0.5f;
  const float lo = c - t, hi = t + c;
  float o;
  if (v < lo) {
    const float d = lo - v;
    // o is the first colour's share: 0 at the band's edge, 1 at v = 0. With lo = 0.4, phi = 0.5
    // and v = 0.2 it is 0.2 / (0.2 + 0.1), about 0.67. A phi of 1 makes the fade linear; a phi of
    // 0 makes o 1 at once.
    o = d / (lo * phi + (1 - phi) * d);
  } else if (v > hi) {
    const float d = v - hi;
    // The distance is scaled by hi here, so o reaches 1 at v = 2 * hi.
    o = d / (hi * phi + (1 - phi) * d);
  } else {
    return band;
  }
  // The band keeps a share of (1 - o) * (1 - s). Because s applies right up to the edge, the
  // default 0.5 leaves a step there, from the full band colour to half of it.
  return mixColors(c1, mixColors(c1, band, o), s);
}

void texVein::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{color1, color1Default}, {color2, color2Default}}, lo, hi);
}

}  // namespace TUtils
