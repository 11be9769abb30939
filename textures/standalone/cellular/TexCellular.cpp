/*
 * Colours a point by its distances to the nearest hashed feature points and offers those distances
 * as a vector. frameBegin has to run before the look-ups of a frame: it writes the checked
 * `...Used` values and sets up the context that they read. colorAt and the `components` output
 * then both go through evaluate, which queries the context and, when a colour is wanted, blends or
 * picks among the three input colours by `type`. Fractal dots and chips query again through
 * addOctaves before ramp chooses the colour.
 */
#include "textures/standalone/cellular/TexCellular.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/framework/TextureInputs.h"

namespace TUtils {

namespace {
// evaluate and colorBoundsAt must use the same three fallbacks, or a colour could leave the
// reported bounds.
const AColor centreFallback(1, 1, 1, 1);
const AColor edgeFallback(0.5f, 0.5f, 0.5f, 1);
const AColor bgFallback(0, 0, 0, 1);
// The bump's scale: half the cell size.
constexpr float bumpScale = 0.5f;
// The bounds of `components`.
constexpr float componentsHigh = 1e18f;
}  // namespace

// Each numeric default also stands in the header, in the member's initialiser and in its
// FiniteInput, so a change such as size 0.2 has to be made in all three places.
void TexCellular::declareParams(ParamBlock<TexCellular> p) {
  using T = TexCellular;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Texture("center_color").bind(&T::centerColor);
  p.Texture("edge_color").bind(&T::edgeColor);
  p.Texture("bg_color").bind(&T::bgColor);
  p.Float("size", 0.2f).bind(&T::size);
  p.Float("spread", 0.5f).bind(&T::spread);
  p.Float("density", 0.25f).bind(&T::density);
  p.Int("type", dots, "0 = dots; 1 = chips; 2 = cells; 3 = chess cells; 4 = plasma").bind(&T::type);
  p.Float("low", 0.0f, "Low threshold (for the bg color)").bind(&T::low);
  p.Float("middle", 0.5f, "Middle threshold (for the edge color)").bind(&T::middle);
  p.Float("high", 1.0f, "High threshold (for the center color)").bind(&T::high);
  p.Bool("fractal", false).bind(&T::fractal);
  p.Float("fractal_iterations", 3.0f, "The number of fractal iterations").bind(&T::fractalIterations);
  p.Float("fractal_roughness", 0.0f, "The fractal roughness (0.0f is very rough; 1.0 is smooth - i.e. no fractal)")
      .bind(&T::fractalRoughness);
  p.OutputTextureVector("components",
                        "Outputs (F(1), F(2), F(3)) (the distances to the three closest points in the cellular "
                        "context) as a Vector")
      .bind(&T::components);
}

PluginInterface* TexCellular::getInterface(PluginInterfaceId id) {
  if (id == EXT_TEXTURE_VECTOR) return &components;
  return MappedTexture::getInterface(id);
}

void TexCellular::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  // The inputs start their frame before value() is called on them below; a NaN size then draws as
  // 0.2.
  for (FiniteInput* in : {&sizeInput, &spreadInput, &densityInput, &lowInput, &middleInput, &highInput,
                          &iterationsInput, &roughnessInput})
    in->frameBegin(renderer, "TexCellular", this);
  lowUsed = lowInput.value(low);
  middleUsed = middleInput.value(middle);
  highUsed = highInput.value(high);
  roughnessUsed = roughnessInput.value(fractalRoughness);
  iterationsUsed = iterationsInput.value(fractalIterations);
  // addOctaves counts down in steps of 1 in a float, and at 1e9 subtracting 1 changes nothing, so
  // its loop could fail to end. The cap applies even without a renderer; only the warning is lost.
  if (iterationsUsed > maxFractalIterations) {
    if (ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr)
      log->warning("TexCellular \"%s\": fractal_iterations %g is more than %g; %g is used\n",
                   getPluginName() ? getPluginName() : "", double(iterationsUsed), double(maxFractalIterations),
                   double(maxFractalIterations));
    iterationsUsed = maxFractalIterations;
  }
  context.frameBegin(densityInput.value(density), sizeInput.value(size), spreadInput.value(spread),
                     type == chessCells);
}

AColor TexCellular::ramp(double v, const AColor& centre, const AColor& edge, const AColor& bg) const {
  // Each blend is reached only over a step of positive width, so equal
  // thresholds skip their step: at v = low = middle the edge colour.
  if (v < lowUsed) return centre;
  // mixColors gives the weight to its first colour: with thresholds 0, 0.5 and 1, v = 0.125 is a
  // quarter edge and three quarters centre.
  if (v < middleUsed) return mixColors(edge, centre, float((v - lowUsed) / (double(middleUsed) - lowUsed)));
  if (v < highUsed) return mixColors(bg, edge, float((v - middleUsed) / (double(highUsed) - middleUsed)));
  return bg;
}

double TexCellular::addOctaves(const Vector& p, double acc, bool dots) const {
  // The scale grows by 2 - r per octave: doubling at roughness 0, while at 1 every octave samples
  // the same point again.
  const float r = roughnessUsed, f0 = (1 - r) * 2 + r;
  // The look-up already made by evaluate counts as the first iteration, so 3 iterations at
  // roughness 0 add F(2p)/2 and F(4p)/4, and 1.5 leave only the fraction 0.5.
  float rest = iterationsUsed - 1, s = f0;
  double F[3];
  int ids[3];
  auto octave = [&](float scale) {
    context.getDistances(p * scale, F, ids);
    return dots ? F[0] : F[1] - F[0];
  };
  if (rest >= 1) {
    for (;;) {
      // Octaves are never negative, so dots that have reached an ordered `high` stay background
      // and further look-ups would be wasted.
      if (acc >= highUsed) break;
      acc += octave(s) / s;
      s *= f0;
      rest -= 1;
      if (rest < 1) break;
    }
  }
  // The fraction left weighs the last octave of dots; chips take it whole.
  if (rest > 0 && acc < highUsed) acc += dots ? rest * octave(s) / s : octave(s) / s;
  return acc;
}

void TexCellular::evaluate(TeskContext& rc, const Vector& p, AColor* color, Vector* out) {
  double F[3];
  int ids[3];
  context.getDistances(p, F, ids);
  if (out) *out = Vector(float(F[0]), float(F[1]), float(F[2]));
  // `components` stops here, so asking for distances never evaluates the colour inputs.
  if (!color) return;
  const AColor centre = colorOr(centerColor, rc, centreFallback);
  const AColor edge = colorOr(edgeColor, rc, edgeFallback);
  const AColor bg = colorOr(bgColor, rc, bgFallback);
  switch (type) {
    case dots: {
      double v = F[0];
      if (fractal) v = addOctaves(p, v, true);
      *color = ramp(v, centre, edge, bg);
      return;
    }
    case chips: {
      // With the default thresholds a border between two points (d = 0) gives 1, the background; d
      // = 0.25 gives 0.5, the edge colour; from d = 0.5 on it is the centre colour.
      double d = F[1] - F[0];
      if (fractal) d = addOctaves(p, d, false);
      *color = ramp(1 - 2 * d, centre, edge, bg);
      return;
    }
    case cells: {
      // Runs from centre at the border towards edge, then jumps to the background at d = 1.
      const double d = F[1] - F[0];
      *color = d < 1 ? mixColors(edge, centre, float(d)) : bg;
      return;
    }
    case chessCells: {
      // Both parities blend to centre at d = 0, which hides the switch of side where the nearest
      // point changes.
      const AColor& side = ids[0] == 0 ? bg : edge;
      const double d = F[1] - F[0];
      *color = d < 1 ? mixColors(side, centre, float(d)) : side;
      return;
    }
    case plasma: {
      // The product weights the centre colour: 0.5 times 1.2 gives 0.6 centre and 0.4 background.
      const double v = F[0] * F[1];
      *color = v < 1 ? mixColors(centre, bg, float(v)) : centre;
      return;
    }
    // `type` is not range-checked, so values such as -1 or 7 land here.
    default:
      *color = centre;
  }
}

AColor TexCellular::colorAt(TeskContext& rc, const Vector& uvw) {
  AColor c(0, 0, 0, 0);
  evaluate(rc, uvw, &c, nullptr);
  return c;
}

void TexCellular::colorBoundsAt(AColor& lo, AColor& hi) {
  // Blend weights stay within 0 to 1, so the channelwise extremes of the three inputs hold for
  // every type, including those that use fewer colours.
  inputColorBounds({{centerColor, centreFallback}, {edgeColor, edgeFallback}, {bgColor, bgFallback}}, lo, hi);
}

Vector TexCellular::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) {
  // Slopes steepen as cells shrink; multiplying by the size cancels this and keeps the relief's
  // proportions. A size of 0.4 scales by 0.2.
  return -getBumpByDifferences3D(rc, uvw, footprint) * (context.size * bumpScale);
}

PluginBase* CellularComponents::getPlugin() { return static_cast<TeskPlugin*>(owner); }

Vector CellularComponents::getTexVector(TeskContext& rc) {
  Vector v;
  // Passes the hit point in place of a mapped uvw, so the mapping parameters have no effect here.
  owner->evaluate(rc, rc.rayresult.hitPoint.toVector(), nullptr, &v);
  return v;
}

void CellularComponents::getTexVectorBounds(Vector& lo, Vector& hi) {
  lo = Vector(0, 0, 0);
  hi = Vector(componentsHigh, componentsHigh, componentsHigh);
}

namespace {
PluginClassDesc<TexCellular> cellularDesc(200711050, "TexCellular", {EXT_TEXTURE, EXT_TESK_PLUGIN});
// Keeps the address of cellularDesc, which therefore has to be defined above it and live as long.
SingleLibDesc libDesc("TexCellular", "Cellular texture plugin for Tesk", &cellularDesc);
}  // namespace

}  // namespace TUtils

// Returns a static object, which the caller must not delete.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
