/*
 * Shades one point of a ramp-coloured surface. init copies the material's inputs into the element
 * and derives the normal, transparency, exponent and half-vector frame that the other methods
 * read, so it must run first. eval handles single light samples, and traceForward adds what
 * belongs to no single light. They share brightnessSum: in the brightness modes eval only gathers
 * it and traceForward looks the colour ramp up at the total, so the lights must be done before
 * traceForward.
 */
#include "shading/materials/mtlramp/MayaRampBRDF.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/Refraction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

namespace {

// Below this a weight, cosine or colour component counts as nothing.
constexpr float tiny = 1e-6f;
// Traced rays below this weight are not traced.
constexpr float minTraceWeight = 0.001f;
// A transparency component below this lets the surface show.
constexpr float opaqueBelow = 0.999999f;

// Dot products are formed in double precision and rounded.
float dot(const Vector& a, const Vector& b) { return float(dotd(a, b)); }
float mean(const Color& c) { return (c.r + c.g + c.b) / 3; }
bool lightIsBlack(const Color& c) { return c.r < 1e-12f && c.g < 1e-12f && c.b < 1e-12f; }
Color oneMinus(const Color& c) { return Color(std::max(0.0f, 1 - c.r), std::max(0.0f, 1 - c.g), std::max(0.0f, 1 - c.b)); }
float scalarWeight(const Color& w) { return std::max({w.r, w.g, w.b}); }

}  // namespace

// A higher g gives a sharper highlight: 0 gives exponent 0, and 0.5 gives 1/0.0884 - 1, about
// 10.3. The cut-off keeps the division away from zero near g = 1. The result -1 turns the factor
// exponent + 1 in eval into zero, so no highlight is left.
float glossinessToExponent(float g) {
  if (g > 0.9999f) return -1;
  return 1.0f / std::pow(1 - g, 3.5f) - 1;
}

// Gives a cosine, not an angle: 1 when the ray meets the surface head on, 0 at grazing or when
// normal points away from the viewer.
float MayaRampBRDF::facingAngle(const TeskContext& rc) const { return std::max(0.0f, -dot(rc.rayDir, normal)); }

void MayaRampBRDF::init(TeskContext& rc, const MayaRampInputs& in) {
  backSide = rc.rayresult.backFace;
  // normal only follows the flip flag, while sideNormal is also reversed on back-face hits; the
  // transparency lookup and the highlight frame use the latter.
  normal = rc.rayresult.normalFlipped ? -rc.rayresult.normal : rc.rayresult.normal;
  const Vector sideNormal = backSide ? -normal : normal;

  // The transparency is seen from the side that was hit.
  transparency = Color(0.0f);
  if (in.transparencyRamp && !in.transparencyRamp->empty()) {
    const float facing = std::max(0.0f, -dot(rc.rayDir, sideNormal));
    transparency = Color::clamp(in.transparencyRamp->eval(rc, facing).color, 0, 1);
  }
  notFullyTransparent = transparency.r < opaqueBelow || transparency.g < opaqueBelow || transparency.b < opaqueBelow;

  colorRamp = in.colorRamp;
  diffuseAmount = in.diffuseAmount;
  specularRamp = in.specularRamp;
  rollOffRamp = in.rollOffRamp;
  exponent = glossinessToExponent(in.eccentricity);
  specularity = in.specularity;
  incandescenceRamp = in.incandescenceRamp;
  environmentRamp = in.environmentRamp;
  reflectivityRamp = in.reflectivityRamp;
  refractions = in.refractions;
  refractionLimit = in.refractionLimit;
  ior = in.ior;
  volumeInterface = in.volumeInterface;
  reflectionLimit = in.reflectionLimit;

  // A frame around the side normal; toLocal's third coordinate is the
  // component along it.
  Vector u = crossf(sideNormal, Vector(0.643782f, 0.98432f, 0.324632f));
  // The cross product vanishes when the normal is parallel to the fixed vector, and u could not be
  // normalized; the second vector has another direction.
  if (u.lengthSqr() < 1e-12f) u = crossf(sideNormal, Vector(0.432902f, 0.43223f, 0.908953f));
  u = normalize(u);
  const Vector w = normalize(crossf(sideNormal, u));
  const Matrix frame(u, w, sideNormal);
  if (!frame.tryInverse(toLocal)) toLocal = frame.transposed();

  ambient = in.ambient;
  brightnessMode = colorRamp && (colorRamp->input == rampInputBrightness ||
                                 colorRamp->input == rampInputNormalizedBrightness);
  // Without this reset, light gathered at the element's previous point would shift the ramp lookup
  // in traceForward.
  brightnessSum = 0;
}

Color MayaRampBRDF::getDiffuseColor(Color& lightMult) {
  lightMult = Color(0.0f);
  return Color(0.0f);
}

Color MayaRampBRDF::getLightMult(Color& lightMult) {
  lightMult = Color(1.0f);
  return Color(1.0f);
}

Color MayaRampBRDF::eval(const TeskContext& crc, const Vector& L, Color& light, Color& origLight, float probLight,
                         int flags) {
  // Textured ramp keys are evaluated at the shading point; that touches
  // only the texture's own per-call state.
  TeskContext& rc = const_cast<TeskContext&>(crc);
  const float cosL = dot(normal, L);
  Color result(0.0f);

  if ((flags & evalFlagDiffuse) && notFullyTransparent && colorRamp) {
    if (brightnessMode) {
      // A black light adds nothing, which matters for the normalized input, where the cosine
      // counts without the light's strength. Two lights at cosine 0.5 with mean 0.6 sum to 0.6 for
      // plain brightness and to 1.0 for the normalized one.
      float x = 0;
      if (!lightIsBlack(light))
        x = colorRamp->input == rampInputBrightness ? std::max(0.0f, cosL) * mean(light) : std::max(0.0f, cosL);
      brightnessSum += x;
    } else if (!colorRamp->empty()) {
      // By light angle, a light along the normal gives 1.1, one at a right angle 0.55 and one from
      // straight behind 0. An input other than the two below looks the ramp up at 0.
      float x = 0;
      if (colorRamp->input == rampInputLightAngle)
        x = (1 - std::acos(std::clamp(cosL, -1.0f, 1.0f)) / std::numbers::pi_v<float>) * 1.1f;
      else if (colorRamp->input == rampInputFacingAngle)
        x = facingAngle(rc);
      const AColor c = colorRamp->eval(rc, x);
      const float k = std::clamp(cosL, 0.0f, 1.0f) * mean(light);
      result += oneMinus(transparency) * (c.color * k) * diffuseAmount * light;
    }
  }

  if ((flags & evalFlagSpecular) && !(rc.rayFlags & rayFlagNoSpecular) && specularity > tiny) {
    const Vector V = -rc.rayDir;
    const Vector H = L + V;
    const Vector local = toLocal * H;
    const float len = local.length();
    const float cosH = len > 1e-12f ? local.z / len : local.z;
    const float hLen = H.length();
    // H is zero when L runs exactly along the viewing ray. k is then 0 and the test below skips
    // the highlight before anything is divided by k.
    const float k = hLen > 0 ? 2 * dot(V, H / hLen) : 0;
    if (cosH > tiny && k > tiny && specularRamp && rollOffRamp && !specularRamp->empty() && !rollOffRamp->empty()) {
      const float c = std::min(1.0f, cosH);
      const float f = std::pow(c, exponent) * 0.5f * (exponent + 1) / k;
      const Color s = specularRamp->eval(rc, c).color * light;
      const float r = rollOffRamp->eval(rc, c);
      // The light sample is weighted against the highlight's own density f by squares: f = 1 and p
      // = 3 give 9/10.
      const float p = probLight;
      // In double precision: a light's probability may stand at 1e18.
      const double mis = double(p) * p / (double(f) * f + double(p) * p);
      result += s * (specularity * f * float(mis) * r);
    }
  }

  // Only now, with the result formed, is the light cut to what passes through the surface. The
  // transparency comes from rc.mtlresult, so the caller must have stored it there before
  // evaluating lights.
  light = light * rc.mtlresult.transparency;
  origLight = origLight * rc.mtlresult.transparency;
  return result;
}

// Returns the traced colour scaled by q. The child context is borrowed from rc and must be
// released; when there is none, the ray adds black.
Color MayaRampBRDF::traced(TeskContext& rc, const Vector& dir, unsigned flags, float q) const {
  TeskContext* child = rc.newSpawnContext(rayKindCamera, Color(q), flags, dir);
  if (!child) return Color(0.0f);
  child->rayWeight = Color(q);
  const Color c = child->traceUnitDir(dir, 0, 1e18);
  rc.releaseContext(child);
  return c * q;
}

void MayaRampBRDF::traceForward(TeskContext& rc, int) {
  ShadeResult& out = rc.mtlresult;
  out.transparency = transparency;
  out.alphaTransparency = transparency;
  out.color = Color(0.0f);
  out.alpha = oneMinus(transparency);

  const Vector& D = rc.rayDir;
  const Vector& N = normal;
  const float facing = facingAngle(rc);
  const float h = reflectivityRamp && !reflectivityRamp->empty() ? reflectivityRamp->eval(rc, facing) : 0.0f;
  if (h >= tiny) {
    const int depth = rc.rayDepth;
    const bool refract = refractions && depth < refractionLimit;
    const bool reflect = depth < reflectionLimit;
    const float weight = scalarWeight(rc.rayWeight);
    // o is the reflected share. It stays 1 when refraction is off or the ray is totally reflected,
    // so that reflection gets the whole of h.
    float o = 1;
    if (refract) {
      float eta = ior;
      TeskVolume* surface = rc.currentVolume;
      if (surface) {
        // Entering uses the surface's IOR over that of the surrounding volume, if there is one;
        // leaving the volume the ray is in uses the surface's own. Otherwise eta is 1, which makes
        // o zero below, so nothing is reflected.
        if (dot(D, rc.rayresult.gnormal) < 0) {
          TeskVolume* outside = rc.volume;
          eta = outside ? surface->getIOR(rc) / outside->getIOR(rc) : surface->getIOR(rc);
        } else if (rc.volume == surface) {
          eta = surface->getIOR(rc);
        } else {
          eta = 1;
        }
      }
      Vector T, dTx, dTy;
      int total = 0;
      getRefractDirDerivs(D, N, eta, T, total, Vector(0, 0, 0), Vector(0, 0, 0), dTx, dTy);
      if (!total) {
        if (std::fabs(eta - 1) < tiny) {
          o = 0;
        } else {
          const float ci = -dot(D, N), ct = -dot(T, N);
          if (ci > 1 || ct > 1) {
            o = (eta - 1) / (eta + 1);
            o *= o;
          } else {
            // Fresnel reflectance, averaged over both polarizations. Head on with eta 1.55, a and
            // b are both 1.55 and o is (0.55/2.55)^2, about 0.047.
            const float a = eta * ct / ci, b = eta * ci / ct;
            const float r1 = (a - 1) / (a + 1), r2 = (b - 1) / (b + 1);
            o = (r1 * r1 + r2 * r2) / 2;
          }
        }
        const float q = (1 - o) * h * weight;
        if (q >= minTraceWeight) out.color += traced(rc, T, rayFlagRefraction, q);
      }
    }
    if (reflect && o > tiny) {
      const Vector R = D - N * (2 * dot(N, D));
      const float q = o * h * weight;
      if (q >= minTraceWeight) out.color += traced(rc, R, rayFlagReflection, q);
    }
    if (environmentRamp && !environmentRamp->empty()) {
      const Color e = environmentRamp->eval(rc, facing).color;
      if (e.r > tiny || e.g > tiny || e.b > tiny) out.color += e * e * h;
    }
  }

  Color ambientColor(0.0f);
  if (colorRamp) {
    const AColor a0 = colorRamp->eval(rc, 0.5f), a1 = colorRamp->eval(rc, 1.0f);
    const Color a = (a0.color + a1.color) * 0.5f;
    const float aAlpha = (a0.alpha + a1.alpha) * 0.5f;
    ambientColor = a * ambient.color * (aAlpha * ambient.alpha);
  }
  if (!brightnessMode) {
    out.color += ambientColor;
  } else if (out.transparency.r < opaqueBelow || out.transparency.g < opaqueBelow ||
             out.transparency.b < opaqueBelow) {
    out.color += ambientColor + colorRamp->eval(rc, brightnessSum).color * diffuseAmount;
  }
  // Alpha dims everything gathered so far, traced rays included. Incandescence comes after it, so
  // even a fully transparent surface glows.
  out.color = out.color * out.alpha;
  if (incandescenceRamp && !incandescenceRamp->empty()) out.color += incandescenceRamp->eval(rc, facing).color;
}

BRDFSampler* MayaRampBRDF::getBRDF(BSDFSide side) {
  if (int(side) == (backSide ? 1 : 0)) return this;
  return nullptr;
}

TeskVolume* MayaRampBRDF::getVolume(const TeskContext&) {
  return volumeInterface ? static_cast<TeskVolume*>(volumeInterface) : nullptr;
}

}  // namespace TUtils
