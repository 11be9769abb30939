/*
 * Reduces a shading point to one number and looks that number up in a sorted list of colour keys.
 * TexZanbarFloat computes the number and holds the keys; TexZanbarGrad owns it as `out`, rebuilds
 * the keys in each frameBegin and hands over the uvw before each evaluation that needs it. The
 * number is also offered as curve_output, so that another texture can reshape it and return it
 * through curve_input. renderBegin has to set up currentUVW before any colour is evaluated.
 */
#include "textures/maxstyle/TexZanbarGrad.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskRenderer.h"
#include "textures/maxstyle/HSLColor.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr float pi = 3.14159265f;

AColor blend(const AColor& a, const AColor& b, float t) {
  return AColor(a.color * (1 - t) + b.color * t, a.alpha * (1 - t) + b.alpha * t);
}

}  // namespace

PluginBase* TexZanbarFloat::getPlugin() { return owner ? owner->getPlugin() : nullptr; }

// Most shapes are centred on 0.5 and give 1 at the centre, falling to 0 at the edge of the unit
// square. Results may go below 0: the radial shape gives about -0.41 in a corner, which rampColor
// turns into the first key.
float TexZanbarFloat::shapeValue(const Vector& p) const {
  const float u = p.x, v = p.y, w = p.z;
  const float du = u - 0.5f, dv = v - 0.5f, dw = w - 0.5f;
  switch (gradientType) {
    case 0: return u;
    case 1: return 1 - 2 * std::sqrt(du * du + dv * dv);
    case 2: return 1 - 2 * std::max(std::fabs(du), std::fabs(dv));
    // 1 along the line u = v, 0 at the corners (1, 0) and (0, 1).
    case 3: return 1 - std::fabs(u - v);
    case 4: {
      const float r = std::sqrt(u * u + v * v);
      if (r == 0) return 0;
      // Rounding can take the ratio slightly past 1, where acos would return NaN; the clamp
      // prevents that.
      float theta = std::acos(std::clamp(v / r, -1.0f, 1.0f));
      // Angles beyond 45 degrees are folded back, so the value is 0 on both axes and 1 between
      // them. An angle of 60 degrees folds to 30 and gives 2/3.
      if (theta > 0.7853982f) theta = 1.5707964f - theta;
      return 4 * theta / pi;
    }
    case 5: {
      const float r = std::sqrt(du * du + dv * dv);
      if (r == 0) return 0;
      const float phi = std::acos(std::clamp(dv / r, -1.0f, 1.0f));
      // acos covers only half a turn, so the sign of du picks the half: (1, 0.5) gives 0.25 and
      // (0, 0.5) gives 0.75. Straight along +v, du is 0 and the result is 1, so the seam lies
      // there.
      return du / r > 0 ? phi / (2 * pi) : 1 - phi / (2 * pi);
    }
    case 6: {
      const float r = std::sqrt(u * u + v * v);
      if (r == 0) return 0;
      // A quarter turn about the origin: 0 on the v axis, 1 on the u axis.
      return 2 * std::acos(std::clamp(v / r, -1.0f, 1.0f)) / pi;
    }
    // The smaller distance counts, so both centre lines give 1 and only the corners reach 0.
    case 7: return 1 - 2 * std::min(std::fabs(du), std::fabs(dv));
    case 8: return 1 - 2 * std::sqrt(du * du + dv * dv + dw * dw);
    case 9: return 1 - 2 * std::max({std::fabs(du), std::fabs(dv), std::fabs(dw)});
    default: return 0;
  }
}

// Serves two gradient types: with `normal` set it measures the surface normal, otherwise the hit
// position, along the axis that normalType selects. A type with no case gives 0, which leads to
// the first key.
float TexZanbarFloat::directionTerm(TeskContext& rc, bool normal) const {
  const Vector n = rc.rayresult.normal;
  const TracePoint& hp = rc.rayresult.hitPoint;
  const Vector p = hp.toVector();
  const Vector x = normal ? n : p;
  switch (normalType) {
    case 0:
      if (normal) {
        const Vector d = rc.rayDir;
        // The ray points at the surface, so the sign is flipped to make a normal that faces the
        // viewer positive.
        return float(-(double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z));
      }
      return float(hp.z);
    case 1:
    case 2:
    case 3: {
      TeskShadeInstance* si = rc.rayresult.shadeInstance;
      auto* object = si ? static_cast<ObjectShadeInstance*>(si->getInterface(EXT_OBJECT_SHADE_INSTANCE)) : nullptr;
      // Without the object's transform the world values stand in.
      const Vector local = !object ? x : normal ? object->worldToObjectVector(rc, n) : object->worldToObjectPoint(rc, p);
      // Types 1, 2 and 3 become the component indices 0, 1 and 2.
      return local[normalType - 1];
    }
    case 4:
    case 5:
    case 6: return x[normalType - 4];
    case 7:
    case 8:
    case 9: {
      // Without frame data the identity makes the camera axes equal to the world axes.
      const Matrix m = frameData ? frameData->worldToCam.m : Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
      const float c = dotf(m.row(normalType - 7), x);
      // Only a position along the third camera axis changes sign; a normal keeps it.
      return normal || normalType != 9 ? c : -c;
    }
    default: return 0;
  }
}

float TexZanbarFloat::getTexFloat(TeskContext& rc) {
  switch (type) {
    // Reads what colorAt stored for this same context, so the uvw must have been put there first.
    case 0: return shapeValue(currentUVW.get(rc));
    // The absolute value makes front and back faces look alike.
    case 1: return normalFunction == 0 ? std::fabs(directionTerm(rc, true)) : 0.0f;
    case 2: return directionTerm(rc, false);
    case 4: return textureMap ? hslcolor::mean(textureMap->getTexColor(rc).color) : 0.0f;
    default: return 0;
  }
}

// Requires keys sorted by position. Values at or beyond 0 and 1 take the end keys directly,
// wherever those keys are placed.
AColor TexZanbarFloat::rampColor(TeskContext& rc, float a) const {
  const int n = int(keys.size());
  if (n == 0) return AColor(0, 0, 0, 0);
  if (a <= 0) return keyColor(rc, 0);
  if (a >= 1) return keyColor(rc, n - 1);
  if (a < keys[0].position || n == 1) return keyColor(rc, 0);
  // The first key from 1 on beyond a, else the last.
  int first = 1, last = n - 1;
  // Halves the range until one key is left. With keys at 0, 0.3, 0.7 and 1 and a = 0.5, mid 2 lies
  // beyond a and mid 1 does not, so hi becomes 2 and lo 1.
  while (first < last) {
    const int mid = (first + last) / 2;
    if (keys[size_t(mid)].position > a) last = mid;
    else first = mid + 1;
  }
  const int hi = first, lo = hi - 1;
  const float plo = keys[size_t(lo)].position, phi = keys[size_t(hi)].position;
  float t = 0;
  switch (interpolation) {
    case 4: return keyColor(rc, hi);
    case 3: return keyColor(rc, lo);
    // At equal distance the right key wins.
    case 2: return (phi - a) > (a - plo) ? keyColor(rc, lo) : keyColor(rc, hi);
    case 0:
      // Two keys at one position beyond which a lies: the last key's colour.
      if (phi == plo) return keyColor(rc, hi);
      // In the same example t = (0.5 - 0.3) / 0.4 = 0.5, an even mix.
      t = (a - plo) / (phi - plo);
      break;
    case 1:
      t = phi == plo ? 1.0f : std::clamp((a - plo) / (phi - plo), 0.0f, 1.0f);
      // Flattens the ramp at both keys: t = 0.25 becomes 0.15625.
      t = t * t * (3 - 2 * t);
      break;
    // An unknown interpolation shows the left key's colour.
    default: t = 0;
  }
  return blend(keyColor(rc, lo), keyColor(rc, hi), t);
}

TexZanbarGrad::TexZanbarGrad(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {
  out.owner = this;
  out.keys.reserve(100);
}

// Repeats the release in renderEnd, for a texture destroyed before its render has ended.
TexZanbarGrad::~TexZanbarGrad() { out.currentUVW.freeMem(); }

void TexZanbarGrad::declareParams(ParamBlock<TexZanbarGrad> p) {
  using T = TexZanbarGrad;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  // Parameters declared through `o` land in `out`, those through `p` in the texture itself; both
  // sets belong to one plugin.
  auto o = p.record(&T::out);
  using O = TexZanbarFloat;
  p.Float("positions", 0.5f, "positions of the given colors").bind(&T::positionsGiven);
  p.Texture("colors", "the given colors").list().bind(&T::colorsGiven);
  o.Texture("texture_map", "the texture used for mapped gradient ramp").bind(&O::textureMap);
  o.Int("gradient_type", 0,
        "0:1D linear, 1:2D radial, 2:2D rectangle, 3:2D diagonal, 4:2D Pong, 5:2D Spiral, 6:2D Sweep, 7:2D tartan, "
        "8:3D Spherical, 9:3D Box")
      .bind(&O::gradientType);
  o.Int("interpolation", 0, "0:linear, 1:smooth, 2:solid nearest, 3:solid left, 4:solid right")
      .bind(&O::interpolation);
  p.Float("noise_amount", 0.0f, "Distortion noise amount").bind(&T::noiseAmount);
  p.Int("noise_type", 0, "0:regular, 1:fractal, 2:turbulence").bind(&T::noiseType);
  p.Float("noise_size", 1.0f, "default = 1.0").bind(&T::noiseSize);
  p.Float("noise_phase", 0.0f, "default = 0.0").bind(&T::noisePhase);
  p.Float("noise_levels", 4.0f, "default = 4.0").bind(&T::noiseLevels);
  p.Float("noise_treshold_low", 0.0f, "default = 0.0f").bind(&T::noiseTresholdLow);
  p.Float("noise_treshold_high", 1.0f, "default = 1.0f").bind(&T::noiseTresholdHigh);
  p.Float("noise_smooth", 0.0f, "default = 0.0f").bind(&T::noiseSmooth);
  o.Int("type", 0,
        "0:UVW, 1:Normal, 2:Distance, 3:Light, 4:Map, 5:Random, 6:Particle age, 7:Particle speed, 8:Particle size")
      .bind(&O::type);
  o.Int("normal_type", 0,
        "0:View, 1:Local X, 2:Local Y, 3:Local Z, 4:World X, 5:World Y, 6:World Z, 7:Camera X, 8:Camera Y, 9:Camera "
        "Z, 10:To Object, 11:Object Z")
      .bind(&O::normalType);
  o.Int("normal_function", 0, "0:Perpendicular, 1:Towards, 2:Fresnel").bind(&O::normalFunction);
  p.Bool("use_curve_input", false).bind(&T::useCurveInput);
  p.OutputTextureFloat("curve_output", "Calculated blend amount to be tranformed by the bezier curve!").bind(&T::out);
  p.TextureFloat("curve_input", 0.5f, "If curve is used the gradient value will be taken from this texture")
      .bind(&T::curveInput);
}

void TexZanbarGrad::renderBegin(TeskRenderer* renderer) {
  MappedTexture::renderBegin(renderer);
  out.currentUVW.init(renderer);
}

void TexZanbarGrad::renderEnd(TeskRenderer* renderer) {
  // Released before the base class ends, the reverse of the order in renderBegin.
  out.currentUVW.freeMem();
  MappedTexture::renderEnd(renderer);
}

void TexZanbarGrad::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  // Only a pointer is kept, so directionTerm reads the renderer's own frame data; it accepts null.
  out.frameData = renderer ? &renderer->getFrameData() : nullptr;
  buildKeys(renderer ? renderer->getFrameData().t : 0);
}

void TexZanbarGrad::buildKeys(double time) {
  readGivenValues(*this);
  readGradientKeys(this, colorsGiven, positionsGiven, time, out.keys);
  // The given positions may come in any order, but the binary search in rampColor works only on
  // ascending ones.
  sortGradientKeys(out.keys);
}

AColor TexZanbarGrad::colorAt(TeskContext& rc, const Vector& uvw) {
  // Stored before the branch below, because a connected curve_input may call back into `out` and
  // needs the uvw even though getTexFloat is not called here.
  if (out.type == 0) out.currentUVW.put(rc, uvw);
  // Unconnected and not given, curve_input is its default 0.5.
  const float a = !useCurveInput ? out.getTexFloat(rc) : curveInput ? curveInput->getTexFloat(rc) : 0.5f;
  return out.rampColor(rc, a);
}

void TexZanbarGrad::colorBoundsAt(AColor& lo, AColor& hi) { gradientKeyBounds(out.keys, alphaFromIntensity, lo, hi); }

}  // namespace TUtils
