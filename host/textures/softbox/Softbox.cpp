/*
 * Caches the parameters of a texture map and computes its colour from that cache. Changes to the
 * block only mark the cache invalid; the next Update rereads the values, the base texture and the
 * gradient keys, narrowing one shared validity interval as it goes. EvalColor then works through a
 * fixed chain: base, spot, gradients, multiplier, gamma. Update must therefore have run for the
 * current time before colours are evaluated, since evaluation does not look at the block.
 */
#include "host/textures/softbox/Softbox.h"

#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/ShadeContext.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this amount the frame noise is not sampled.
constexpr float noNoise = 0.001f;
// The frame noise's frequency is this over frameNoiseSize.
constexpr float noiseScale = 1000.0f;
// Per whole phase K the noise is sampled at (9K + u, 17K + v, 51K + w).
constexpr float phaseStep[3] = {9, 17, 51};
// A gamma this near 1 is none.
constexpr float noGamma = 0.000001f;

// Each channel times (tint k + 1 - k).
Color tinted(const Color& c, const Color& tint, float k) {
  // The strength k blends between no tint and a full multiply: a channel of 0.8 with tint 0.5 and
  // k 0.5 gives 0.8 * 0.75 = 0.6.
  return Color(c.r * (tint.r * k + (1 - k)), c.g * (tint.g * k + (1 - k)), c.b * (tint.b * k + (1 - k)));
}
Color times(const Color& a, const Color& b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b); }
Color atLeastZero(const Color& c) { return Color(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f)); }

// A spot coordinate repeated with period 1 about 0.
float wrapped(float a) {
  // trunc rounds toward zero, so the remainder is negative for negative sums and needs the second
  // branch below. 0.7 gives 0.2 and then -0.3; -0.7 gives -0.2 and then 0.3.
  const float f = (a + 0.5f) - std::trunc(a + 0.5f);
  return f >= 0 ? f - 0.5f : f + 0.5f;
}

// The creation presets of the gradients' tables.
struct Preset {
  float position;
  Color colour;
};
const Preset blackToWhite[] = {{0.0f, Color(0, 0, 0)}, {1.0f, Color(1, 1, 1)}};
const Preset whiteFrame[] = {{0.0f, Color(1, 1, 1)}, {0.85f, Color(1, 1, 1)}, {1.0f, Color(0, 0, 0)}};

}  // namespace

// Indexed by the Gradient enum, so the rows must stay in its order.
const Softbox::GradientParams Softbox::gradientParams[gradientCount] = {
    {sb_vertGradOn, sb_vertGradFlip, sb_vertGradPos, sb_vertGradCol},
    {sb_horizGradOn, sb_horizGradFlip, sb_horizGradPos, sb_horizGradCol},
    {sb_radGradOn, sb_radGradFlip, sb_radGradPos, sb_radGradCol},
    {sb_frameGradOn, sb_frameGradFlip, sb_frameGradPos, sb_frameGradCol},
};

Softbox::Softbox() {
  classDesc()->MakeAutoParamBlocks(this);
  // The block arrives through MakeAutoParamBlocks; without one there are no tables to fill.
  if (!pblock) return;
  for (int g = 0; g < gradientCount; g++) {
    const bool isFrame = g == frame;
    const Preset* keys = isFrame ? whiteFrame : blackToWhite;
    const int n = isFrame ? 3 : 2;
    const GradientParams& p = gradientParams[g];
    // Both tables get their length first, because the indexed SetValue calls below need the
    // entries to exist.
    pblock->SetCount(p.positions, n);
    pblock->SetCount(p.colours, n);
    for (int i = 0; i < n; i++) {
      pblock->SetValue(p.positions, 0, keys[i].position, i);
      pblock->SetValue(p.colours, 0, Point3(keys[i].colour.r, keys[i].colour.g, keys[i].colour.b), i);
    }
  }
}

Class_ID Softbox::ClassID() { return classDesc()->ClassID(); }

Animatable* Softbox::SubAnim(int i) {
  if (i == 0) return pblock;
  // The base texture is shown as a second sub-animatable although it is held by the block and is
  // not a reference of the map itself.
  return i == 1 ? GetSubTexmap(0) : nullptr;
}

CStr Softbox::SubAnimName(int i) {
  if (i == 0) return CStr("Params");
  return CStr(i == 1 ? "Base" : "???");
}

void Softbox::SetReference(int i, RefTargetHandle t) {
  // The class check is what makes the static_cast valid; a target of another kind is ignored and
  // the present block stays.
  if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
}

Texmap* Softbox::GetSubTexmap(int i) { return i == 0 && pblock ? pblock->GetTexmap(sb_baseTex, 0) : nullptr; }

void Softbox::SetSubTexmap(int i, Texmap* m) {
  if (i == 0 && pblock) pblock->SetValue(sb_baseTex, 0, m);
}

RefResult Softbox::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message == REFMSG_CHANGE) {
    // Nothing is reread here. An empty interval contains no time, so the next Update takes the
    // full path.
    validity = NEVER;
    // The last changed parameter is known only for the map's own block, so changes from elsewhere
    // do not refresh the panel.
    if (target == pblock && pblock) classDesc()->InvalidateUI(pblock->GetDesc(), pblock->LastNotifyParamID());
  }
  return REF_SUCCEED;
}

ReferenceTarget* Softbox::Clone(RemapDir& remap) {
  auto* copy = new Softbox;
  *static_cast<MtlBase*>(copy) = *this;
  BaseClone(this, copy, remap);
  // The constructor has already given the copy a default block; this puts the cloned one in its
  // place.
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  // The cached values and gradient keys are not copied, so the copy must read its own block before
  // it is used.
  copy->validity = NEVER;
  return copy;
}

void Softbox::Reset() {
  validity = NEVER;
  classDesc()->Reset(this, TRUE, TRUE);
}

// Update does the work and the member is returned; scratch is there only because Update needs an
// interval to narrow. Without a block the result stays NEVER.
Interval Softbox::Validity(TimeValue t) {
  Interval scratch = FOREVER;
  Update(t, scratch);
  return validity;
}

void Softbox::Update(TimeValue t, Interval& valid) {
  if (!validity.InInterval(t) && pblock) {
    // The interval starts out ending at t, and each read below can only narrow it. A later time is
    // thus always outside it and causes a new read, while an earlier one may still hit the cache.
    validity = Interval(TIME_NegInfinity, t);
    IParamBlock2* pb = pblock;
    Interval& iv = validity;
    ReferenceTarget* tex = nullptr;
    pb->GetValue(sb_baseColor, t, baseColor, iv);
    pb->GetValue(sb_baseTex, t, tex, iv);
    pb->GetValue(sb_baseTexOn, t, baseTexOn, iv);
    pb->GetValue(sb_baseTint, t, baseTint, iv);
    pb->GetValue(sb_baseTintOn, t, baseTintOn, iv);
    pb->GetValue(sb_baseTintStrength, t, baseTintStrength, iv);
    pb->GetValue(sb_baseMultiplier, t, baseMultiplier, iv);
    pb->GetValue(sb_baseGamma, t, baseGamma, iv);
    pb->GetValue(sb_spotsOn, t, spotsOn, iv);
    pb->GetValue(sb_spotsMultiplier, t, spotsMultiplier, iv);
    pb->GetValue(sb_spotsMode, t, spotsMode, iv);
    pb->GetValue(sb_spotsUOffset, t, spotsUOffset, iv);
    pb->GetValue(sb_spotsUTiling, t, spotsUTiling, iv);
    pb->GetValue(sb_spotsUTilingOn, t, spotsUTilingOn, iv);
    pb->GetValue(sb_spotsVOffset, t, spotsVOffset, iv);
    pb->GetValue(sb_spotsVTiling, t, spotsVTiling, iv);
    pb->GetValue(sb_spotsVTilingOn, t, spotsVTilingOn, iv);
    pb->GetValue(sb_spotsOuterRadius, t, spotsOuterRadius, iv);
    pb->GetValue(sb_spotsInnerRadius, t, spotsInnerRadius, iv);
    pb->GetValue(sb_spotsExponents, t, spotsExponents, iv);
    pb->GetValue(sb_spotsTint, t, spotsTint, iv);
    pb->GetValue(sb_spotsTintOn, t, spotsTintOn, iv);
    pb->GetValue(sb_spotsTintStrength, t, spotsTintStrength, iv);
    for (int g = 0; g < gradientCount; g++) {
      pb->GetValue(gradientParams[g].on, t, gradientOn[g], iv);
      pb->GetValue(gradientParams[g].flip, t, gradientFlip[g], iv);
    }
    pb->GetValue(sb_frameTint, t, frameTint, iv);
    pb->GetValue(sb_frameTintOn, t, frameTintOn, iv);
    pb->GetValue(sb_frameTintStrength, t, frameTintStrength, iv);
    pb->GetValue(sb_frameNoiseAmount, t, frameNoiseAmount, iv);
    pb->GetValue(sb_frameNoiseSize, t, frameNoiseSize, iv);
    pb->GetValue(sb_frameNoisePhase, t, frameNoisePhase, iv);
    pb->GetValue(sb_frameNoiseFractal, t, frameNoiseFractal, iv);
    pb->GetValue(sb_frameNoiseLevels, t, frameNoiseLevels, iv);
    // The parameter comes back as a plain reference target, so its class is checked before the
    // cast; anything else counts as no texture.
    baseTex = tex && tex->SuperClassID() == TEXMAP_CLASS_ID ? static_cast<Texmap*>(tex) : nullptr;
    // Passing the same interval lets an animated texture shorten the life of this map's cache too.
    if (baseTex) baseTex->Update(t, validity);
    for (int g = 0; g < gradientCount; g++) loadGradient(Gradient(g), t);
  }
  // Done on a cache hit as well, since the caller's interval must shrink to the cached one either
  // way.
  valid &= validity;
}

void Softbox::loadGradient(Gradient g, TimeValue t) {
  const GradientParams& p = gradientParams[g];
  // Tables a script left of different lengths: the shorter one.
  const int n = std::min(pblock->Count(p.positions), pblock->Count(p.colours));
  // A negative count would become a huge size_t, hence the floor at zero.
  std::vector<GradientControl::Key> keys(size_t(std::max(n, 0)));
  for (int i = 0; i < n; i++) {
    Point3 c;
    pblock->GetValue(p.positions, t, keys[size_t(i)].position, validity, i);
    pblock->GetValue(p.colours, t, c, validity, i);
    keys[size_t(i)].colour = Color(c.x, c.y, c.z);
  }
  gradients[g].loadKeys(keys);  // fewer than two keys: the gradient keeps its own
}

// The falloff runs on squared distances, which spares a square root. With radii 0.4 and 0.5 and
// exponent 1, a distance of 0.45 gives (0.25 - 0.2025) / (0.25 - 0.16), about 0.53.
float Softbox::spotAt(float a, float b) const {
  if (spotsUTilingOn) a = wrapped(a);
  if (spotsVTilingOn) b = wrapped(b);
  const float d2 = a * a + b * b;
  const float r2 = spotsInnerRadius * spotsInnerRadius, R2 = spotsOuterRadius * spotsOuterRadius;
  if (r2 > d2) return 1;
  // Reached only when R > r: inner radii at or beyond the outer give a hard edge.
  if (R2 > d2) return std::pow((R2 - d2) / (R2 - r2), spotsExponents);
  return 0;
}

double Softbox::frameNoise(float u, float v, float w) const {
  // A local copy, because render threads share noiseParams and this method must not write to it.
  TUtils::NoiseParams np = noiseParams;
  np.frequency = noiseScale / frameNoiseSize;
  np.octaveCount = frameNoiseLevels;
  np.type = frameNoiseFractal ? 1 : 0;
  auto sample = [&](float K) -> double {
    float x = phaseStep[0] * K + u, y = phaseStep[1] * K + v, z = phaseStep[2] * K + w;
    // Plain noise returns here, so the coordinate scale and the output factors apply to fractal
    // noise only.
    if (!frameNoiseFractal) return noiseTables.noise(np, x, y, z);
    x *= np.coordinateScale, y *= np.coordinateScale, z *= np.coordinateScale;
    double sum = 0, weights = 0;
    float g = 1, h = 1;
    for (int level = 0; level < np.octaveCount; level++) {
      double s = noiseTables.noise(np, h * x, h * y, h * z);
      if (np.absolute) s = std::fabs(s);
      sum += g * s;
      // Summing the gains lets the total be divided back to a weighted average, so more levels add
      // detail without raising the overall strength. With a gain ratio of 0.5, three levels weigh
      // 1 + 0.5 + 0.25 = 1.75.
      weights += g;
      h *= np.lacunarity;
      g *= np.gainMultiplier / np.gainDivisor;
    }
    double n = weights != 0 ? sum / weights : 0;
    if (np.type == 2 || np.absolute) n = std::fabs(n);
    return n * np.outputFactor1 * np.outputFactor2;
  };
  // The phase fades between two fixed samples: 2.25 takes 0.75 of phase 2 and 0.25 of phase 3.
  // floor keeps phi in range below zero too: -0.25 gives B = -1 and phi = 0.75.
  const float B = std::floor(frameNoisePhase), phi = frameNoisePhase - B;
  return (1 - phi) * sample(B) + phi * sample(B + 1);
}

ParamDlg* Softbox::CreateParamDlg(HostWindow* hwMtlEdit, IMtlParams* imp) {
  return classDesc()->CreateParamDlgs(hwMtlEdit, imp, this);
}

AColor Softbox::EvalColor(ShadeContext& sc) {
  if (!sc.doMaps) return AColor(0, 0, 0, 0);
  if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
  Color c = baseColor;
  // With the texture switched on but no map assigned, the base is black; the base colour is not a
  // fallback.
  if (baseTexOn) c = baseTex ? Color(baseTex->EvalColor(sc)) : Color(0, 0, 0);
  if (baseTintOn) c = tinted(c, baseTint, baseTintStrength);
  // x and y are measured from the centre of the square and serve the spot, the radial gradient and
  // the frame; u and v stay as they are for the two linear gradients.
  const Point3 uvw = sc.UVW(0);
  const float u = uvw.x, v = uvw.y, x = u - 0.5f, y = v - 0.5f;
  if (spotsOn) {
    // Tiling scales about the centre and the offset is added afterwards, so the offset is in tiled
    // units. With U tiling 2 and no offset, spot centres fall at u = 0, 0.5 and 1.
    const float s = spotAt(x * spotsUTiling + spotsUOffset, y * spotsVTiling + spotsVOffset);
    Color spot(s, s, s);
    if (spotsTintOn) spot = tinted(spot, spotsTint, spotsTintStrength);
    spot = Color(spot.r * spotsMultiplier, spot.g * spotsMultiplier, spot.b * spotsMultiplier);
    c = spotsMode == 0 ? Color(c.r + spot.r, c.g + spot.g, c.b + spot.b)
                       : Color(c.r - spot.r, c.g - spot.g, c.b - spot.b);
    // Clamped here because a dark spot can push channels below zero, and the gradients would
    // multiply the negative values.
    c = atLeastZero(c);
  }
  auto flipped = [&](Gradient g, float p) { return gradientFlip[g] ? 1 - p : p; };
  if (gradientOn[vertical]) c = times(c, gradients[vertical].getColor(flipped(vertical, v)));
  if (gradientOn[horizontal]) c = times(c, gradients[horizontal].getColor(flipped(horizontal, u)));
  // Doubling the distance puts position 1 at the middle of each side; the corners reach about
  // 1.41.
  if (gradientOn[radial]) c = times(c, gradients[radial].getColor(flipped(radial, 2 * std::sqrt(x * x + y * y))));
  if (gradientOn[frame]) {
    float n = 0;
    if (frameNoiseAmount > noNoise) n = frameNoiseAmount * float(frameNoise(u, v, uvw.z));
    // Taking the larger of the two distances makes the contours squares rather than circles: u =
    // 0.9, v = 0.5 gives 0.8, and the whole border gives 1.
    const float m = std::max(std::fabs(2 * x), std::fabs(2 * y));
    // The noise shifts the lookup position after the flip, so it roughens where the colours change
    // rather than the colours themselves.
    Color f = gradients[frame].getColor(n + (gradientFlip[frame] ? 1 - m : m));
    if (frameTintOn) f = tinted(f, frameTint, frameTintStrength);
    c = times(c, f);
  }
  c = Color(c.r * baseMultiplier, c.g * baseMultiplier, c.b * baseMultiplier);
  // Gamma comes after the multiplier, so the multiplied value is what gets raised: 0.25 at gamma 2
  // becomes 0.5.
  if (std::fabs(baseGamma - 1) > noGamma) {
    const float e = 1 / baseGamma;
    // pow of a negative base with a fractional exponent is NaN, so negative channels are cut to
    // zero first.
    c = atLeastZero(c);
    c = Color(std::pow(c.r, e), std::pow(c.g, e), std::pow(c.b, e));
  }
  return AColor(c, 1.0f);
}

Point3 Softbox::EvalNormalPerturb(ShadeContext& sc) {
  // The G-buffer id is set here as in EvalColor, even though the perturbation itself is zero.
  if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
  return Point3(0, 0, 0);
}
