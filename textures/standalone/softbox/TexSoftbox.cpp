/*
 * Computes the colour of a soft box light, and bounds for it, from parameters that frameBegin
 * prepares. frameBegin must run before the look-ups: it builds the gradients' splines and sets
 * mapsOn, levelsUsed and the noise parameters, which colorAt and its helpers spotAt and frameNoise
 * then only read. colorBoundsAt carries intervals through the same steps in the same order as
 * colorAt, so a change to one needs the matching change in the other.
 */
#include "textures/standalone/softbox/TexSoftbox.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// Below this the frame noise is skipped.
constexpr float noNoise = 0.001f;
// The frame noise's frequency is this over noise_size.
constexpr float noiseScale = 1000.0f;
// The phases' offsets along each axis.
constexpr float phaseStep[3] = {9, 17, 51};
// A gamma this near 1 is none.
constexpr float noGamma = 1e-6f;

// A tint of strength k: each channel times (tint k + 1 - k).
Color tintFactor(const Color& tint, float k) { return Color(tint.r * k + 1 - k, tint.g * k + 1 - k, tint.b * k + 1 - k); }

Color times(const Color& a, const Color& b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b); }

// Per channel intervals, for the bounds.
struct Range {
  float lo[3], hi[3];
  explicit Range(const Color& c) : lo{c.r, c.g, c.b}, hi{c.r, c.g, c.b} {}
  Range(const Color& l, const Color& h) : lo{l.r, l.g, l.b}, hi{h.r, h.g, h.b} {}
  // Each channel times anything within [a_j, b_j].
  void times(const float a[3], const float b[3]) {
    // Factors and ends may be negative, so the extremes can come from any pair of ends: [-1, 2]
    // times -3 is [-6, 3]. All four products are taken before lo and hi are overwritten.
    for (int j = 0; j < 3; j++) {
      const float p[4] = {lo[j] * a[j], lo[j] * b[j], hi[j] * a[j], hi[j] * b[j]};
      lo[j] = *std::min_element(p, p + 4), hi[j] = *std::max_element(p, p + 4);
    }
  }
  void times(const Color& k) {
    const float a[3] = {k.r, k.g, k.b};
    times(a, a);
  }
  // The range after a factor known only to lie in [0, 1]: [0.2, 0.6] becomes [0, 0.6], while
  // [-0.5, 3] stays as it is.
  void timesUnit() {
    const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    times(a, b);
  }
  void atLeastZero() {
    for (int j = 0; j < 3; j++) lo[j] = std::max(lo[j], 0.0f), hi[j] = std::max(hi[j], 0.0f);
  }
};
}  // namespace

// The switches are bound to int fields, and the defaults repeat the initialisers in the class. The
// test's expected listing follows the order of declaration here.
void TexSoftbox::declareParams(ParamBlock<TexSoftbox> p) {
  using T = TexSoftbox;
  using G = SoftboxGradient;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Color("base_color", Color(1, 1, 1), "Base color").bind(&T::baseColor);
  p.Texture("base_tex", AColor(0, 0, 0, 1), "Base texture").bind(&T::baseTex);
  p.Bool("base_tex_on", false, "Turn on base texture").bind(&T::baseTexOn);
  p.Color("base_tint", Color(1, 1, 1), "Base tint color").bind(&T::baseTint);
  p.Float("base_tint_strength", 0.5f, "Base tint strength").bind(&T::baseTintStrength);
  p.Bool("base_tint_on", false, "Turn on base tint").bind(&T::baseTintOn);
  p.Float("base_mult", 1.0f, "Base multiplier").bind(&T::baseMult);
  p.Float("base_gamma", 1.0f, "Base gamma").bind(&T::baseGamma);
  p.Bool("spots_on", false, "Turn on hot/dark spots").bind(&T::spotsOn);
  p.Float("spots_mult", 1.0f, "Spots multiplier").bind(&T::spotsMult);
  p.Int("spots_mode", 0, "Spots mode").bind(&T::spotsMode);
  p.Float("u_offset", 0.0f, "Spots u offset").bind(&T::uOffset);
  p.Float("u_tiling", 1.0f, "Spots u tiling").bind(&T::uTiling);
  p.Bool("u_tiling_on", false, "Turn on spots u tiling").bind(&T::uTilingOn);
  p.Float("v_offset", 0.0f, "Spots v offset").bind(&T::vOffset);
  p.Float("v_tiling", 1.0f, "Spots v tiling").bind(&T::vTiling);
  p.Bool("v_tiling_on", false, "Turn on v tiling").bind(&T::vTilingOn);
  p.Float("spots_oradius", 0.5f, "Fading outer radius").bind(&T::spotsOradius);
  p.Float("spots_iradius", 0.4f, "Fading inner radius").bind(&T::spotsIradius);
  p.Float("spots_exp", 1.0f, "Fading softness").bind(&T::spotsExp);
  p.Color("spots_tint", Color(1, 1, 1), "Spots tint color").bind(&T::spotsTint);
  p.Float("spots_tint_strength", 0.5f, "Spots tint strength").bind(&T::spotsTintStrength);
  p.Bool("spots_tint_on", false, "Turn on spots tint").bind(&T::spotsTintOn);
  // A record binds into the nested SoftboxGradient, so the four gradients share one struct under
  // different parameter names. The lists are declared on p without a bind; frameBegin fetches them
  // by name.
  auto vert = p.record(&T::vertical);
  vert.Bool("grad_vert_on", false, "Turn on vertical gradient").bind(&G::on);
  vert.Bool("grad_vert_flip", false, "Flip vertical gradient").bind(&G::flip);
  p.Float("grad_vert_pos", 0.0f, "Vertical gradient positions").list();
  p.Color("grad_vert_col", Color(0, 0, 0), "Vertical gradient colors").list();
  auto horiz = p.record(&T::horizontal);
  horiz.Bool("grad_horiz_on", false, "Turn on horizontal gradient").bind(&G::on);
  horiz.Bool("grad_horiz_flip", false, "Flip horizontal gradient").bind(&G::flip);
  p.Float("grad_horiz_pos", 0.0f, "Horizontal gradient positions").list();
  p.Color("grad_horiz_col", Color(0, 0, 0), "Horizontal gradient colors").list();
  auto rad = p.record(&T::radial);
  rad.Bool("grad_rad_on", false, "Turn on radial gradient").bind(&G::on);
  rad.Bool("grad_rad_flip", false, "Flip radial gradient").bind(&G::flip);
  p.Float("grad_rad_pos", 0.0f, "Radial gradient positions").list();
  p.Color("grad_rad_col", Color(0, 0, 0), "Radial gradient colors").list();
  auto fr = p.record(&T::frame);
  fr.Bool("frame_on", false, "Turn on frame").bind(&G::on);
  fr.Bool("frame_flip", false, "Flip frame").bind(&G::flip);
  p.Float("frame_pos", 0.0f, "Frame positions").list();
  p.Color("frame_col", Color(0, 0, 0), "Frame colors").list();
  p.Color("frame_tint", Color(1, 1, 1), "Frame tint color").bind(&T::frameTint);
  p.Float("frame_tint_strength", 0.5f, "Frame tint strength").bind(&T::frameTintStrength);
  p.Bool("frame_tint_on", false, "Turn on frame tint").bind(&T::frameTintOn);
  p.Float("noise_amount", 0.0f, "Frame noise amount").bind(&T::noiseAmount);
  p.Float("noise_size", 1.0f, "Frame noise size").bind(&T::noiseSize);
  p.Float("noise_phase", 0.0f, "Frame noise phase").bind(&T::noisePhase);
  p.Bool("noise_fractal", false, "Turn on frame fractal noise").bind(&T::noiseFractal);
  p.Int("noise_levels", 3, "Frame noise levels").bind(&T::noiseLevels);
}

void TexSoftbox::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  // Without a renderer the lists are read at time 0, nothing is logged and the texture maps count
  // as switched on.
  const double t = renderer ? renderer->getFrameData().t : 0;
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  const char* name = getPluginName() ? getPluginName() : "";
  mapsOn = !renderer || renderer->getSequenceData().options.mtlDoMaps;
  struct Lists {
    SoftboxGradient& gradient;
    const char *positions, *colors;
  };
  // These names must match the list parameters in declareParams, as nothing else ties the two
  // together.
  const Lists lists[] = {{vertical, "grad_vert_pos", "grad_vert_col"},
                         {horizontal, "grad_horiz_pos", "grad_horiz_col"},
                         {radial, "grad_rad_pos", "grad_rad_col"},
                         {frame, "frame_pos", "frame_col"}};
  for (const Lists& l : lists) {
    // Built whether or not the gradient is switched on, so a faulty list is reported even for one
    // that is off. A missing log skips the messages, not the build.
    const SoftboxGradient::Problems p = l.gradient.build(getParameter(l.positions), getParameter(l.colors), t);
    if (!log) continue;
    // build leaves both lists at their full length, so the shorter size is still known here. It
    // counts the keys before those that are not finite are dropped.
    if (p.unequalLengths)
      log->warning("TexSoftbox \"%s\": %s and %s differ in length; the first %d keys are used\n", name, l.positions,
                   l.colors, std::min(l.gradient.positions.size(), l.gradient.colors.size()));
    if (p.notFinite)
      log->warning("TexSoftbox \"%s\": a key of %s and %s is not a finite number; it is left out\n", name,
                   l.positions, l.colors);
  }
  // The limit goes into a copy, so the parameter noiseLevels keeps the user's value.
  levelsUsed = noiseLevels;
  if (levelsUsed > maxNoiseLevels) {
    if (log)
      log->warning("TexSoftbox \"%s\": noise_levels %d is more than %d; %d is used\n", name, noiseLevels,
                   maxNoiseLevels, maxNoiseLevels);
    levelsUsed = maxNoiseLevels;
  }
  // A smaller noise_size gives finer noise: 0.002 makes the frequency 500000.
  frameNoiseParams.frequency = noiseScale / noiseSize;
  frameNoiseParams.octaveCount = levelsUsed;
  frameNoiseParams.type = noiseFractal;
}

float TexSoftbox::spotAt(float x, float y) const {
  // Brings a coordinate into the tile centred on 0, from -0.5 to 0.5. trunc rounds towards 0, so
  // negative input leaves a negative remainder and needs the other branch: 0.7 gives 1.2, then
  // 0.2, then -0.3; -0.7 gives -0.2, then 0.3.
  auto wrap = [](float c) {
    const float a = c + 0.5f, f = a - std::trunc(a);
    return f >= 0 ? f - 0.5f : f + 0.5f;
  };
  if (uTilingOn) x = wrap(x);
  if (vTilingOn) y = wrap(y);
  // Squared distances avoid a root, and the fade is linear in the squared distance before the
  // exponent. With the default radii 0.4 and 0.5, a distance of 0.45 gives (0.25 - 0.2025) / (0.25
  // - 0.16) = 0.528.
  const float d2 = x * x + y * y, ri2 = spotsIradius * spotsIradius, ro2 = spotsOradius * spotsOradius;
  if (d2 < ri2) return 1;
  // Reached only when ro > ri: equal radii give a hard edge.
  if (d2 < ro2) return std::pow((ro2 - d2) / (ro2 - ri2), spotsExp);
  return 0;
}

float TexSoftbox::frameNoise(float u, float v, float w) const {
  // Written as a negation so that a NaN amount returns 0 too, as negative amounts do.
  if (!(noiseAmount > noNoise)) return 0;
  // The phase blends the noise at two whole steps: 0.25 takes 0.75 of N(0) and 0.25 of N(1). floor
  // keeps f in [0, 1) below zero as well, so -0.25 takes 0.25 of N(-1) and 0.75 of N(0).
  const float p0 = std::floor(noisePhase), f = noisePhase - p0;
  auto N = [&](float p) -> double {
    const double x = phaseStep[0] * p + u, y = phaseStep[1] * p + v, z = phaseStep[2] * p + w;
    if (!noiseFractal) return noiseTables.noise(frameNoiseParams, float(x), float(y), float(z));
    if (levelsUsed < 1) return 0;  // no level, no noise (0 / 0 otherwise)
    double sum = 0, scale = 1;
    // Each level doubles the coordinates but keeps the same weight, and the sum is divided by the
    // number of levels. Three levels average the noise at scales 1, 2 and 4.
    for (int i = 0; i < levelsUsed; i++, scale *= 2)
      sum += noiseTables.noise(frameNoiseParams, float(x) * scale, float(y) * scale, float(z) * scale);
    return sum / levelsUsed;
  };
  return float(((1 - f) * N(p0) + f * N(p0 + 1)) * noiseAmount);
}

AColor TexSoftbox::colorAt(TeskContext& rc, const Vector& uvw) {
  // Ahead of everything else, so even a plain base colour gives way to transparent black when maps
  // are off.
  if (!mapsOn) return AColor(0, 0, 0, 0);
  const float u = uvw.x, v = uvw.y;
  Color c = baseColor;
  // The switch decides, not the connection: when it is on with no texture, the base is black
  // instead of baseColor.
  if (baseTexOn) c = baseTex ? baseTex->getTexColor(rc).color : Color(0, 0, 0);
  if (baseTintOn) c = times(c, tintFactor(baseTint, baseTintStrength));
  if (spotsOn) {
    // The tiling factor scales about the centre of the square even when the tiling switch is off;
    // the switch only controls the wrap in spotAt. With u = 0.85 and tiling 2, x is 0.7 and wraps
    // to -0.3 when the switch is on.
    const float s = spotAt((u - 0.5f) * uTiling + uOffset, (v - 0.5f) * vTiling + vOffset);
    Color S = spotsTintOn ? tintFactor(spotsTint, spotsTintStrength) * s : Color(s);
    S = S * spotsMult;
    // Any mode other than 0 subtracts the spot.
    c = spotsMode == 0 ? c + S : c - S;
    // Held at 0 only within the spot step, so with spots off a negative base colour goes on to the
    // gradients.
    c = Color(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f));
  }
  if (vertical.on) c = times(c, vertical.at(vertical.flip ? 1 - v : v));
  if (horizontal.on) c = times(c, horizontal.at(horizontal.flip ? 1 - u : u));
  if (radial.on) {
    // 0 at the centre, 1 at the middle of each side and about 1.414 in the corners, where a
    // gradient ending at 1 gives its last colour.
    const float r = 2 * std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
    c = times(c, radial.at(radial.flip ? 1 - r : r));
  }
  if (frame.on) {
    const float e = frameNoise(u, v, uvw.z);
    // The larger of the two axis distances makes m constant along rectangles: 0 at the centre and
    // 1 on the whole border. At (0.6, 0.9) it is max(0.2, 0.8) = 0.8.
    const float a = std::fabs(2 * (u - 0.5f)), b = std::fabs(2 * (v - 0.5f)), m = b > a ? b : a;
    // The noise shifts the coordinate, not the colour, and is added after the flip, so flipping
    // does not change its sign.
    Color F = frame.at(e + (frame.flip ? 1 - m : m));
    if (frameTintOn) F = times(F, tintFactor(frameTint, frameTintStrength));
    c = times(c, F);
  }
  c = c * baseMult;
  // Skipping the step for a gamma of about 1 also skips its hold at 0, so negative channels pass
  // through unchanged. Otherwise the hold keeps pow from turning a negative base into NaN.
  if (std::fabs(baseGamma - 1) > noGamma) {
    const float g = 1 / baseGamma;
    c = Color(std::pow(std::max(c.r, 0.0f), g), std::pow(std::max(c.g, 0.0f), g), std::pow(std::max(c.b, 0.0f), g));
  }
  return AColor(c, 1);
}

// The steps of colorAt on intervals: each channel's range through the
// base, the tints, the spot (s in [0, 1]), the gradients (in [0, 1]), the
// multiplier and the gamma.
void TexSoftbox::colorBoundsAt(AColor& lo, AColor& hi) {
  if (!mapsOn) {
    lo = hi = AColor(0, 0, 0, 0);
    return;
  }
  Range r(baseColor);
  // Black is the fallback for both ends, matching what colorAt uses when no texture is connected.
  if (baseTexOn) {
    AColor l(0, 0, 0, 1), h(0, 0, 0, 1);
    if (baseTex) baseTex->getTexColorBounds(l, h);
    r = Range(l.color, h.color);
  }
  if (baseTintOn) r.times(tintFactor(baseTint, baseTintStrength));
  if (spotsOn) {
    const Color k = (spotsTintOn ? tintFactor(spotsTint, spotsTintStrength) : Color(1)) * spotsMult;
    const float kk[3] = {k.r, k.g, k.b};
    for (int j = 0; j < 3; j++) {
      // c + s k (or c - s k) for s in [0, 1].
      const float step = spotsMode == 0 ? kk[j] : -kk[j];
      // Only one end moves, by the sign of the step. A dark spot of strength 1 turns [0.2, 0.6]
      // into [-0.8, 0.6], which atLeastZero then makes [0, 0.6], just as colorAt clamps.
      r.lo[j] += std::min(step, 0.0f), r.hi[j] += std::max(step, 0.0f);
    }
    r.atLeastZero();
  }
  // The gradients' colours are held in [0, 1], and white without keys lies in that range too, so
  // the keys need not be looked at.
  for (const SoftboxGradient* g : {&vertical, &horizontal, &radial})
    if (g->on) r.timesUnit();
  if (frame.on) {
    // The frame noise needs no interval of its own, since it only moves the point at which the
    // gradient is read.
    r.timesUnit();
    if (frameTintOn) r.times(tintFactor(frameTint, frameTintStrength));
  }
  r.times(Color(baseMult));
  if (std::fabs(baseGamma - 1) > noGamma) {
    const float g = 1 / baseGamma;
    for (int j = 0; j < 3; j++) {
      const float a = std::pow(std::max(r.lo[j], 0.0f), g), b = std::pow(std::max(r.hi[j], 0.0f), g);
      // With a negative gamma the power falls as its input grows, so the ends change places and
      // have to be sorted again.
      r.lo[j] = std::min(a, b), r.hi[j] = std::max(a, b);
    }
  }
  lo = AColor(r.lo[0], r.lo[1], r.lo[2], 1);
  hi = AColor(r.hi[0], r.hi[1], r.hi[2], 1);
}

namespace {
// Defined ahead of libDesc, which takes its address: objects in one source file are constructed in
// order of definition.
PluginClassDesc<TexSoftbox> softboxDesc(2011040701, "TexSoftbox", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexSoftbox", "Softbox texture for Tesk", &softboxDesc);
}  // namespace

}  // namespace TUtils

// Returns the address of a static object, so the caller must not delete it. The unnamed namespace
// sits inside TUtils, which is why the qualified name works here.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
