/*
 * Encodes an animated water surface as a colour texture and registers it as a plug-in. The grid is
 * sized and allocated once per render; each frame then checks the parameters, draws the spectrum
 * if needed and transforms it, and shading calls look the result up. The order matters, because
 * the frame step fills grids made at render start and shading reads what it left in the shared
 * surface. A rejected parameter value is replaced in a local variable, so the bound member keeps
 * the value it was given.
 */
#include "textures/standalone/water/TexWater.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskInputGuard.h"

#include <cmath>

namespace TUtils {

namespace {

// Matches what getTexColor computes for a sample of zeros: no displacement encodes as 0.5, no
// height as 0.
const AColor flatWater(0.5f, 0.5f, 0, 1);
constexpr float encodeScale = 0.01f;
constexpr float timeScale = 0.1f;
constexpr int sideExponent = 5;

ProgressCallback* logOf(TeskRenderer* r) { return r ? r->getSequenceData().progress : nullptr; }

}  // namespace

// The rate, resolution and patch defaults are the same constants that renderBegin and frameBegin
// fall back to, so a rejected value gives the same water as an unset one.
void TexWater::declareParams(ParamBlock<TexWater> p) {
  using T = TexWater;
  p.Plugin("uvwgen", EXT_UVWGEN).bind(&T::uvwgen);
  p.Float("height_mult", 1.0f, "multiplier for the height of the water").bind(&T::heightMult);
  p.Bool("use_3d_mapping", true).bind(&T::use3dMapping);
  p.Float("wind_direction", 0.0f, "direction of the wind").bind(&T::windDirection);
  p.Float("wind_magnitude", 0.0f, "magnitude of the wind").bind(&T::windMagnitude);
  p.Float("wind_direction_mult", 0.0f).bind(&T::windDirectionMult);
  p.Float("choppy_mult", 0.0f).bind(&T::choppyMult);
  p.Float("movement_rate", defaultRate).bind(&T::movementRate);
  p.Int("seed", 1, "Used to produce different waters").bind(&T::seed);
  p.Int("resolution", defaultResolution, "Resolution -> real resolution is 2^res").bind(&T::resolution);
  p.Float("patch_size", defaultPatch, "Size of the patch -> real resolution is 2^res").bind(&T::patchSize);
}

// The range is tested before the shift, so a negative r cannot become a shift count: 0 gives 1 <<
// 5 = 32, 4 gives 512 and 7 gives 0.
int TexWater::gridSide(int r) { return r >= 0 && r <= maxResolution ? 1 << (r + sideExponent) : 0; }

void TexWater::renderBegin(TeskRenderer* renderer) {
  if (paramList) paramList->cacheParams(0.0);
  const char* name = getPluginName() ? getPluginName() : "";
  int side = gridSide(resolution);
  if (!side) {
    side = gridSide(defaultResolution);
    if (ProgressCallback* log = logOf(renderer))
      log->warning("TexWater \"%s\": resolution %d is outside 0 to %d; %d (%d x %d cells) is used\n", name, resolution,
                   maxResolution, defaultResolution, side, side);
  }
  if (!surface.allocate(side, side))
    if (ProgressCallback* log = logOf(renderer))
      log->warning("TexWater \"%s\": no memory for the %d x %d water grid; the water stays flat\n", name, side, side);
}

void TexWater::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  const double t = renderer->getFrameData().t;
  generator = guardedUVWGenOf(static_cast<TeskPlugin*>(this), "uvwgen", uvwgen);
  // Seeding again each frame makes any redraw start from the same noise sequence, so a changing
  // wind reshapes one sea instead of jumping to another.
  random.seed(seed);
  const char* name = getPluginName() ? getPluginName() : "";
  ProgressCallback* log = logOf(renderer);
  float patch = patchSize, rate = movementRate;
  // NaN fails every comparison, so `patch <= 0` alone would let it through. A zero must not pass
  // either, since the wave vectors divide by the patch length.
  if (!std::isfinite(patch) || patch <= 0) {
    if (log) log->warning("TexWater \"%s\": patch_size %g is not a positive number; %g is used\n", name, double(patch),
                          double(defaultPatch));
    patch = defaultPatch;
  }
  if (!std::isfinite(rate)) {
    if (log) log->warning("TexWater \"%s\": movement_rate is not a finite number; %g is used\n", name, double(defaultRate));
    rate = defaultRate;
  }
  // Degrees to radians: 0 blows along +x and 90 along +y.
  const float a = 3.1415927f * windDirection / 180.0f;
  const Vector wind(windMagnitude * std::cos(a), windMagnitude * std::sin(a), 0);
  // The lengths must be set before the next two calls, which both build their wave vectors from
  // them.
  surface.lx = surface.ly = patch;
  surface.generateSpectrum(wind, windDirectionMult, random);
  surface.update(timeScale * t, rate, renderer->getSequenceData().threadManager);
}

AColor TexWater::getTexColor(TeskContext& rc) {
  if (!surface.hasGrids()) return flatWater;
  // Without 3D mapping and without a generator both stay 0, so every shading point reads the same
  // spot of the water.
  float u = 0, v = 0;
  if (use3dMapping) {
    if (rc.hitFlags & hitFlagSurface) {
      const Vector p = rc.rayresult.hitPoint.toVector();
      u = p.x, v = p.y;
    } else {
      u = rc.rayDir.x, v = rc.rayDir.y;
    }
  } else if (generator) {
    bool valid = true;
    const Vector uvw = generator->getUVW(rc, &valid);
    if (!valid) return AColor(0, 0, 0, 0);
    u = uvw.x, v = uvw.y;
  }
  const WaterSample s = surface.lookup(u, v);
  // The sample already carries the look-up's factor 0.25: over an even grid height of 40, s.z is
  // 10 and blue is 0.1 with `height_mult` 1.
  return AColor(0.5f + encodeScale * choppyMult * s.x, 0.5f + encodeScale * choppyMult * s.y,
                encodeScale * heightMult * s.z, 1);
}

void TexWater::getTexColorBounds(AColor& lo, AColor& hi) {
  const float c = encodeScale * choppyMult, h = encodeScale * heightMult;
  lo = AColor(0.5f + c * surface.xMin, 0.5f + c * surface.yMin, h * surface.heightMin, 1);
  hi = AColor(0.5f + c * surface.xMax, 0.5f + c * surface.yMax, h * surface.heightMax, 1);
}

namespace {
PluginClassDesc<TexWater> waterDesc(2007010701, "TexWater", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexWater", "Water Texture plugin for Tesk", &waterDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
