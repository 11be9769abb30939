/*
 * Colours a point by where it falls between two growth rings, then lays grain dots over the
 * result. frameBegin turns the given numbers into finite ones, derives the grain radius and octave
 * count and fills the ring table. colorAt then shifts the coordinate by the noise, keeps its
 * fraction, looks up the distance to the centre in that table and blends vein, filler and grain.
 * Look-ups belong between frameBegin and frameEnd, which drops the table and leaves a ring
 * position of 1 everywhere.
 */
#include "textures/standalone/wood/TexWood.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/framework/TextureInputs.h"
#include "textures/standalone/cellnoise/CellNoise.h"
#include "textures/standalone/wood/WoodRingTable.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
const AColor fillerFallback(0.82f, 0.62f, 0.47f, 1);
const AColor veinFallback(0.15f, 0.07f, 0.03f, 1);
const AColor grainFallback(0.11f, 0.03f, 0, 1);
// Amplitudes and grain contrasts at or below this count as 0; a ratio this
// near 1 leaves no displacement.
constexpr float tiny = 1e-5f;
constexpr float fullRatio = 0.99999f;
// The grain lattice is never finer than this, and the dots' radius is this
// in uv.
constexpr float grainDot = 0.004f;
// The rings span this much of the radius: 10 / layer_size of them.
constexpr float ringSpan = 10.0f;
// What the grain search's nearest distance starts at.
constexpr float noGrain = 1e10f;

const char* nameOf(const Plugin* p) { return p->getPluginName() ? p->getPluginName() : ""; }
}  // namespace

TexWood::TexWood(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) { woodNoise.octaveCount = 1; }

void TexWood::declareParams(ParamBlock<TexWood> p) {
  using T = TexWood;
  using N = Numbers;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  // The numbers bind to fields of given, while the look-ups read used, which frameBegin fills. The
  // defaults come from the same constant as the FiniteInput fallbacks, so a listed default and a
  // replaced bad value agree.
  auto n = p.record(&T::given);
  p.Texture("filler_color_tex").bind(&T::fillerColorTex);
  p.Texture("vein_color_tex").bind(&T::veinColorTex);
  n.Float("vein_spread", defaults.veinSpread).bind(&N::veinSpread);
  n.Float("layer_size", defaults.layerSize).bind(&N::layerSize);
  n.Float("randomness", defaults.randomness).bind(&N::randomness);
  n.Float("age", defaults.age).bind(&N::age);
  p.Texture("grain_color_tex").bind(&T::grainColorTex);
  n.Float("grain_contr", defaults.grainContr).bind(&N::grainContr);
  n.Float("grain_spacing", defaults.grainSpacing).bind(&N::grainSpacing);
  n.Float("center_u", defaults.centerU).bind(&N::centerU);
  n.Float("center_v", defaults.centerV).bind(&N::centerV);
  n.Float("amplitude_x", defaults.amplitudeX).bind(&N::amplitudeX);
  n.Float("amplitude_y", defaults.amplitudeY).bind(&N::amplitudeY);
  n.Float("ratio", defaults.ratio).bind(&N::ratio);
  n.Float("ripples_x", defaults.ripplesX).bind(&N::ripplesX);
  n.Float("ripples_y", defaults.ripplesY).bind(&N::ripplesY);
  n.Float("ripples_z", defaults.ripplesZ).bind(&N::ripplesZ);
  n.Float("depth_min", defaults.depthMin).bind(&N::depthMin);
  n.Float("depth_max", defaults.depthMax).bind(&N::depthMax);
}

void TexWood::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  struct Check {
    FiniteInput& input;
    float Numbers::*member;
  };
  const Check checks[] = {
      {veinSpreadInput, &Numbers::veinSpread}, {layerSizeInput, &Numbers::layerSize},
      {randomnessInput, &Numbers::randomness}, {ageInput, &Numbers::age},
      {grainContrInput, &Numbers::grainContr}, {grainSpacingInput, &Numbers::grainSpacing},
      {centerUInput, &Numbers::centerU},       {centerVInput, &Numbers::centerV},
      {amplitudeXInput, &Numbers::amplitudeX}, {amplitudeYInput, &Numbers::amplitudeY},
      {ratioInput, &Numbers::ratio},           {ripplesXInput, &Numbers::ripplesX},
      {ripplesYInput, &Numbers::ripplesY},     {ripplesZInput, &Numbers::ripplesZ},
      {depthMinInput, &Numbers::depthMin},     {depthMaxInput, &Numbers::depthMax},
  };
  // A new number needs a row in the table above; without one its field in used keeps the default
  // whatever the user gives.
  for (const Check& c : checks) {
    c.input.frameBegin(renderer, "TexWood", this);
    used.*c.member = c.input.value(given.*c.member);
  }
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;

  grainSpacingUsed = std::max(grainDot, used.grainSpacing);
  // The squared radius in grain cells, the unit grainWeight measures in: spacing 0.01 gives 0.4
  // squared, 0.16. The floor on the spacing keeps the ratio at 1 or below and rules out a division
  // by zero.
  grainRadius2 = (grainDot / grainSpacingUsed) * (grainDot / grainSpacingUsed);

  // The octave count, in double precision so that no sum of depths overflows.
  const double octaves = std::trunc((double(used.depthMin) + double(used.depthMax)) * 0.5);
  if (octaves > maxOctaves && log)
    log->warning("TexWood \"%s\": the octave count (depth_min + depth_max) / 2 = %g is more than %d; %d is used\n",
                 nameOf(this), octaves, maxOctaves, maxOctaves);
  // Clamped before the cast, because a double outside int's range has no defined conversion. A
  // count below 1 means no displacement, so -1 is low enough; depths 0 and 1 give 0.5, cut to 0.
  woodNoise.octaveCount = int(std::clamp(octaves, -1.0, double(maxOctaves)));

  // The ring table: 10 / layer_size rings, none for a layer_size of 0 or below.
  rings.clear();
  // In single precision, so that the default 0.05 gives its 200 rings.
  const double wanted = used.layerSize > 0 ? double(std::floor(ringSpan / used.layerSize)) : 0;
  if (used.layerSize <= 0 && log)
    log->warning("TexWood \"%s\": layer_size %g gives no rings\n", nameOf(this), double(used.layerSize));
  if (wanted > maxRings && log)
    log->warning("TexWood \"%s\": layer_size %g asks for %g rings; %d are used\n", nameOf(this),
                 double(used.layerSize), wanted, maxRings);
  ringCount = int(std::min(wanted, double(maxRings)));
  if (ringCount > 0) {
    rings.resize(size_t(ringCount));
    buildWoodRings(rings.data(), ringCount, used.layerSize, used.randomness, used.age);
  }
}

void TexWood::frameEnd(TeskRenderer*) {
  rings.clear();
  rings.shrink_to_fit();
  ringCount = 0;
}

float TexWood::ringPosition(float r) const {
  const int n = ringCount;
  if (n < 2) return 1;
  const float E = rings[size_t(n - 2)];
  float m = 1;
  if (r >= E) {
    m = (r - E) / (rings[size_t(n - 1)] - E);
  } else {
    float prev = 0;
    // The search is linear because the table need not rise from its start. With the defaults but
    // randomness 0 the steps begin at -0.453 and grow by 0.0525, so the sums first sink below 0
    // and entry 18 is the first above it: radius 0.2 lies between -0.124 and 0.368, hence m =
    // 0.324 / 0.492 = 0.66.
    for (int i = 0; i < n; i++) {
      if (r >= prev && rings[size_t(i)] > r) {
        m = (r - prev) / (rings[size_t(i)] - prev);
        break;
      }
      prev = rings[size_t(i)];
    }
  }
  // A ring of no width (equal last entries) or a table of no numbers (an
  // age of 0) reads as a ring's end.
  return std::isfinite(m) ? m : 1;
}

float TexWood::displacement(const Vector& uvw) const {
  const PerlinNoise* perlin = getPerlinNoise();
  const int octaves = woodNoise.octaveCount;
  if (!perlin || octaves <= 0) return 0;  // no octave, no displacement (0 / 0 otherwise)
  const float px = used.ripplesX * uvw.x, py = used.ripplesY * uvw.y, pz = used.ripplesZ * uvw.z;
  static const NoiseParams unit(1);
  const NoiseParams& np = woodNoise;
  // The record's fields by position: f1 the amplitude divisor, f2 the
  // amplitude factor, f3 the frequency factor, i7 the summation type, i10
  // the absolute-value flag.
  double G = 1, A = 1, sum = 0, total = 0;
  for (int k = 0; k < octaves; k++) {
    const float x = float(G * px) * np.frequency, y = float(G * py) * np.frequency, z = float(G * pz) * np.frequency;
    double nz = perlin->noise(unit, x, y, z);
    if (np.absolute) nz = std::fabs(nz);
    if (np.type >= 1 && np.type <= 3) sum += nz * A;
    total += A;
    A = A / np.gainDivisor * np.gainMultiplier;
    G = G * np.lacunarity;
  }
  double val = sum / total;
  if (np.type == 2 || np.absolute) val = std::fabs(val);
  // Maps the mean from [-1, 1] onto [0, 1 - ratio]: at ratio 0.35 a mean of 0 gives 0.325 and a
  // mean of 1 gives 0.65.
  return float((1 - used.ratio) * 0.5 * (val + 1));
}

float TexWood::grainWeight(float fx, float fy) const {
  const float s = grainSpacingUsed;
  const float gx = fx / s, gy = fy / s;
  const int32_t bx = cellFloor(gx), by = cellFloor(gy);
  float F1 = noGrain;
  for (int k = 0; k < cellSearchRows2D; k++) {
    const CellOffset2D& o = cellSearchOrder2D[k];
    const int32_t cx = bx + o.dx, cy = by + o.dy;
    const uint32_t r1 = cellRandomStep(cellSeed(cx, cy, 0)), r2 = cellRandomStep(r1);
    const float dx = gx - (float(cx) + float(cellUniform(r1))), dy = gy - (float(cy) + float(cellUniform(r2)));
    F1 = std::min(F1, dx * dx + dy * dy);
    // Rows are ordered by the least squared distance their cell can have, so the search ends once
    // the next row cannot beat F1. The test on k keeps the look-ahead inside the table.
    if (k + 1 < cellSearchRows2D && !(F1 > float(cellSearchOrder2D[k + 1].bound))) break;
  }
  if (!(grainRadius2 > F1)) return 0;
  // Falls from the full contrast at the grain point to 0 at the rim: with a squared radius of
  // 0.16, F1 = 0.04 and contrast 0.5 the weight is (1 - 0.5) * 0.5 = 0.25.
  return (1 - std::sqrt(F1 / grainRadius2)) * used.grainContr;
}

AColor TexWood::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor filler = colorOr(fillerColorTex, rc, fillerFallback);
  const AColor vein = colorOr(veinColorTex, rc, veinFallback);
  float d = 0;
  if ((used.amplitudeX > tiny || used.amplitudeY > tiny) && used.ratio < fullRatio) d = displacement(uvw);
  const float X = used.amplitudeX * d + uvw.x, Y = used.amplitudeY * d + uvw.y;
  // The fraction is taken after the shift, so a displaced point re-enters the tile at the far
  // side. The centre is not wrapped: the default (0.5, -0.5) lies outside the tile, at distances
  // of 0.5 to about 1.58.
  const float fx = X - std::floor(X), fy = Y - std::floor(Y);
  const float du = used.centerU - fx, dv = used.centerV - fy;
  const float m = ringPosition(std::sqrt(du * du + dv * dv));
  // No spread at a ring's very start: no vein (the weight's 0 / 0).
  const float den = 2 * m + used.veinSpread;
  // t is the vein's share: with spread 0.25 it is 1 at a ring's start and 0.25 / 2.25 = 0.11 at
  // its end.
  const float t = den != 0 ? used.veinSpread / den : 0;
  AColor c = mixColors(vein, filler, t);
  if (used.grainContr > tiny) {
    const AColor grain = colorOr(grainColorTex, rc, grainFallback);
    const float w = grainWeight(fx, fy);
    if (w != 0) c = mixColors(grain, c, w);
  }
  return c;
}

void TexWood::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{fillerColorTex, fillerFallback}, {veinColorTex, veinFallback}}, lo, hi);
  AColor gl = grainFallback, gh = grainFallback;
  if (grainColorTex) grainColorTex->getTexColorBounds(gl, gh);
  const float k = used.grainContr;
  // The grain enters scaled by its contrast, the largest weight a dot can have: contrast 2 turns
  // the fallback (0.11, 0.03, 0, 1) into (0.22, 0.06, 0, 2), which raises the upper alpha to 2.
  widenColorBounds(lo, hi, AColor(gl.color * k, gl.alpha * k), AColor(gh.color * k, gh.alpha * k));
}

namespace {
// Defined before libDesc, which takes its address, as objects in one file are initialised in order
// of definition.
PluginClassDesc<TexWood> woodDesc(200711300, "TexWood", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexWood", "Wood texture plugin for Tesk", &woodDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
