#include "textures/standalone/leather/TexLeather.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "textures/framework/ColorBounds.h"
#include "textures/standalone/cellnoise/CellNoise.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// The lattice is a fifth of the size; neither it nor the density goes below this.
constexpr float latticeScale = 0.2f;
constexpr float smallest = 1e-9f;
// The leather's step ramp cubes its threshold.
constexpr int rampPower = 3;
// A multiplier below this leaves the texture out.
constexpr float noMultiplier = 1e-12f;

// The base colour, or the texture times k over the base, the texture's
// alpha (held in [0, 1]) times k covering the base; the texture sees the
// ray weight times k.
Color weightedColor(TextureInterface* tex, float k, const Color& base, TeskContext& rc) {
  if (!tex || k < noMultiplier) return base;
  const Color saved = rc.rayWeight;
  rc.rayWeight = saved * k;
  const AColor c = tex->getTexColor(rc);
  rc.rayWeight = saved;
  const float a = std::clamp(c.alpha, 0.0f, 1.0f) * k;
  return c.color * k + base * (1 - a);
}

// The bounds of one weighted colour: the texture's, times its multiplier,
// or the base (alpha 1) at both ends.
void weightedBounds(TextureInterface* tex, float k, const Color& base, AColor& lo, AColor& hi) {
  if (!tex) {
    lo = hi = AColor(base, 1);
    return;
  }
  tex->getTexColorBounds(lo, hi);
  lo = AColor(lo.color * k, lo.alpha * k);
  hi = AColor(hi.color * k, hi.alpha * k);
}
}  // namespace

void TexLeather::declareParams(ParamBlock<TexLeather> p) {
  using T = TexLeather;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Texture("cell_color_tex").bind(&T::cellColorTex);
  p.Texture("crease_color_tex").bind(&T::creaseColorTex);
  p.Color("cell_color", Color(1, 1, 1)).bind(&T::cellColor);
  p.Color("crease_color", Color(0, 0, 0)).bind(&T::creaseColor);
  p.Float("cell_color_tex_mult", 1.0f).bind(&T::cellColorTexMult);
  p.Float("crease_color_tex_mult", 1.0f).bind(&T::creaseColorTexMult);
  p.Float("size", 0.5f).bind(&T::size);
  p.Float("density", 1.0f).bind(&T::density);
  p.Float("spottyness", 0.1f).bind(&T::spottyness);
  p.Float("randomness", 0.5f).bind(&T::randomness);
  p.Float("threshold", 0.83f).bind(&T::threshold);
  p.Bool("creases", true).bind(&T::creases);
}

void TexLeather::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  for (FiniteInput* in : {&cellMultInput, &creaseMultInput, &sizeInput, &densityInput, &spottynessInput,
                          &randomnessInput, &thresholdInput})
    in->frameBegin(renderer, "TexLeather", this);
  cellMultUsed = cellMultInput.value(cellColorTexMult);
  creaseMultUsed = creaseMultInput.value(creaseColorTexMult);
  effectiveSize = std::max(smallest, latticeScale * sizeInput.value(size));
  effectiveDensity = std::max(smallest, densityInput.value(density));
  spottynessUsed = spottynessInput.value(spottyness);
  randomnessUsed = randomnessInput.value(randomness);
  spotRamp = SpotRamp::ofThreshold(thresholdInput.value(threshold), rampPower);
}

AColor TexLeather::colorAt(TeskContext& rc, const Vector& uvw) {
  const Color cell = weightedColor(cellColorTex, cellMultUsed, cellColor, rc);
  const Color crease = weightedColor(creaseColorTex, creaseMultUsed, creaseColor, rc);
  const float s = effectiveSize;
  const NearestTwo n = cellularNearestTwo(Vector(uvw.x / s, uvw.y / s, uvw.z / s), randomnessUsed);
  const float D = effectiveDensity;
  float x = 1;
  if (D > 2 * n.f1) {
    const float J = cellSpotValue(cellFourthUniform(n.id1), spottynessUsed, n.f1, D);
    x = 1 - J;
    if (D > 2 * n.f2) {
      const float H = cellSpotValue(cellFourthUniform(n.id2), spottynessUsed, n.f2, D);
      x = creases ? 1 - std::fabs(H - J) : 1 - J - H;
    }
  }
  const float G = std::clamp(spotRamp(x), 0.0f, 1.0f);
  return AColor(cell + (crease - cell) * G, 1 - G);
}

void TexLeather::colorBoundsAt(AColor& lo, AColor& hi) {
  AColor l2, h2;
  weightedBounds(cellColorTex, cellMultUsed, cellColor, lo, hi);
  weightedBounds(creaseColorTex, creaseMultUsed, creaseColor, l2, h2);
  widenColorBounds(lo, hi, l2, h2);
}

namespace {
PluginClassDesc<TexLeather> leatherDesc(2006072901, "TexLeather", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexLeather", "Leather Texture plugin for Tesk", &leatherDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
