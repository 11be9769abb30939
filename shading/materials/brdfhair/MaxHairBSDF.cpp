/*
 * Turns the colours, glossiness values and lobe tables of one hair point into reflected light,
 * continuation rays and render channels. init must run first: it fixes the capped lobe colours,
 * the lobe shares and the strand frame that the rest reads. Each light sample goes through eval,
 * which also adds to per-light channel sums; multiplyLight scales those sums and lightFinished
 * moves them into totals. A continuation ray takes getNewContext first, then setupContext, whose
 * lobe choice and densities must agree with the probability methods eval weighs by. traceForward
 * comes last, adding the GI part and writing the totals out.
 */
#include "shading/materials/brdfhair/MaxHairBSDF.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "shading/materials/brdfhair/HairLobeTable.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr float tiny = 1e-6f;
// The flags of the continuation ray: a GI ray without highlights that sees
// the environment.
constexpr unsigned continuationFlags = rayFlagGI | rayFlagNoSpecular | rayFlagSeesEnvironment;
// The only getNewContext mode that gives a continuation.
constexpr int continuationMode = 2;
// A ray kind read as a GI ray.
constexpr int giRayKind = rayKindGlossyMap;
constexpr double unlimitedDistance = 1e18;

float maxOf(const Color& c) { return std::max(c.r, std::max(c.g, c.b)); }
Color clamp01(const Color& c) { return Color::clamp(c, 0, 1); }
Color opacity(const Color& t) {
  return Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
}
// k: how far the glossiness is kept along the diffuse bounces.
float glossinessScale(int diffuseDepth) {
  // Depths of 3 and beyond share the last entry, so the lobes stop widening there.
  static const float k[] = {1, 0.9f, 0.8f, 0.7f};
  return k[std::clamp(diffuseDepth, 0, 3)];
}
// A divisor below 1e-6, negative ones included, gives 0, so an empty normalisation turns its lobe
// off instead of producing infinities.
float safeDiv(float x, float d) { return d < tiny ? 0.0f : x / d; }

}  // namespace

void MaxHairBSDF::init(const TeskContext& rc, const HairHitData& hit, const MaxHairInputs& in) {
  const float k = glossinessScale(rc.giDepth);
  diffuse = clamp01(asColor(hit.color));
  transparency = clamp01(asColor(hit.transparency));
  strandDir = hit.direction;
  primary = clamp01(in.primary);
  secondary = clamp01(in.secondaryLockToTransmission ? in.transmission * in.transmission : in.secondary);
  transmission = clamp01(in.transmission);
  // A width is the complement of the scaled glossiness: at GI depth 2, k is 0.8 and a glossiness
  // of 0.5 gives 1 - 0.4 = 0.6. Full glossiness at depth 0 gives width 0, for which the Gaussian
  // is 0.
  primaryWidth = 1 - k * in.primaryGlossiness;
  secondaryWidth = 1 - k * in.secondaryGlossiness;
  transLengthWidth = 1 - k * in.transmissionGlossinessLength;
  transWidthWidth = 1 - k * in.transmissionGlossinessWidth;
  simplifyForGI = in.simplifyForGI;
  useCachedGI = in.useCachedGI;
  specularTable = in.specularTable;
  transmissionTable = in.transmissionTable;
  diffuseTable = in.diffuseTable;

  if (simplifyForGI && rc.giDepth > 0) {
    const float w = (transLengthWidth + transWidthWidth) / 2;
    // The highlights fold into the diffuse colour whole, transmission only by half its squared
    // mean width: widths 0.4 and 0.6 give w = 0.5 and a factor of 0.125. Zeroing the three colours
    // afterwards also takes their lobes out of the sampling shares below.
    diffuse += primary + secondary + transmission * (0.5f * w * w);
    primary = secondary = transmission = Color(0.0f);
  }
  // No more than the limit leaves the strand (less along GI rays).
  const float limit = (rc.rayFlags & rayFlagGI) ? 0.9f : 1.0f;
  // The sum of the four largest components bounds every channel of the summed colour. Maxima of
  // 0.8, 0.6, 0.4 and 0.2 make 2, so with a limit of 1 all four colours are halved and their
  // ratios stay as they were.
  const float energy = maxOf(diffuse) + maxOf(primary) + maxOf(secondary) + maxOf(transmission);
  if (energy > limit) {
    const float s = limit / energy;
    diffuse *= s;
    primary *= s;
    secondary *= s;
    transmission *= s;
  }
  // Opacity and the overall colour come after the cap, so they can only darken the capped result.
  const Color keep = opacity(transparency) * clamp01(in.overall);
  diffuse = diffuse * keep;
  primary = primary * keep;
  secondary = secondary * keep;
  transmission = transmission * keep;

  // The shares are taken from the final colours, so a lobe that ended up black is not sampled. If
  // all are black, every share is 0 and setupContext returns 0.
  const float mD = maxOf(diffuse), mP = maxOf(primary), mS = maxOf(secondary), mT = maxOf(transmission);
  const float sum = mD + mP + mS + mT;
  if (sum > 0) {
    probDiffuse = mD / sum;
    probPrimary = mP / sum;
    probSecondary = mS / sum;
    probTransmission = mT / sum;
  } else {
    probDiffuse = probPrimary = probSecondary = probTransmission = 0;
  }
  weightLights = rc.getOptions().lightMIS;
  total = diffuse + primary + secondary + transmission;

  // The strand frame: x towards the viewer's side, z along the strand.
  rayDirection = rc.rayDir;
  // y is perpendicular to both strand and ray, which puts the viewer at azimuth 0 in the x-z
  // plane. The azimuths in the probability methods and in setupContext count from there.
  frameY = hairNormalize(crossf(strandDir, -rayDirection));
  frameZ = hairNormalize(strandDir);
  frameX = hairNormalize(crossf(frameY, frameZ));
  const Vector& a = frameX;
  const Vector& b = frameY;
  const Vector& c = frameZ;
  // Columns a, b, c; the inverse by cofactors over the determinant.
  const double det = double(a.x) * (double(b.y) * c.z - double(c.y) * b.z) -
                     double(b.x) * (double(a.y) * c.z - double(c.y) * a.z) +
                     double(c.x) * (double(a.y) * b.z - double(b.y) * a.z);
  // A ray exactly along the strand makes both cross products zero and leaves no frame to invert;
  // the zero matrix then maps each direction to the zero vector instead of dividing by 0.
  if (det == 0) {
    for (auto& r : toLocal) r[0] = r[1] = r[2] = 0;
  } else {
    const Vector rows[3] = {crossf(b, c), crossf(c, a), crossf(a, b)};
    const float inv = float(1 / det);
    for (int i = 0; i < 3; i++) {
      toLocal[i][0] = rows[i].x * inv;
      toLocal[i][1] = rows[i].y * inv;
      toLocal[i][2] = rows[i].z * inv;
    }
  }
  rayLocal = toLocalFrame(rayDirection);

  channelsOn = (rc.channelFlags & channelFlagAllChannels) && rc.channels;
  if (channelsOn) {
    lightDiffuse = lightShadow = lightSpecular = lightTrans = Color(0.0f);
    totalDiffuse = totalShadow = totalSpecular = totalTrans = Color(0.0f);
  }
}

Vector MaxHairBSDF::toLocalFrame(const Vector& w) const {
  return Vector(toLocal[0][0] * w.x + toLocal[0][1] * w.y + toLocal[0][2] * w.z,
                toLocal[1][0] * w.x + toLocal[1][1] * w.y + toLocal[1][2] * w.z,
                toLocal[2][0] * w.x + toLocal[2][1] * w.y + toLocal[2][2] * w.z);
}

// The returned colour needs the multiplier as it came in, so it is formed before pass reduces it
// for what lies behind.
Color MaxHairBSDF::getLightMult(Color& lightMult) {
  const Color c = total * lightMult;
  lightMult = lightMult * pass;
  return c;
}

// A table normalisation is twice the lobe's mean over the sphere, so half of lobe / normalisation
// is lobe / (4 mean), which integrates to about pi over the sphere's 4 pi. The diffuse term cos /
// pi integrates to pi too, so the four colours weigh equal amounts of energy.
MaxHairBSDF::Lobes MaxHairBSDF::lobes(const Vector& L, const Vector& D) const {
  const Vector& T = frameZ;
  const float a = std::fabs(float(dotd(D, T)));
  Lobes l;
  l.diffuse = std::sqrt(std::max(0.0f, 1 - float(dotd(T, L)) * float(dotd(T, L)))) * 2 / pi * 0.5f;
  l.primary = 0.5f * safeDiv(hairSpecularLobe(L, D, T, primaryWidth), specularTable->specularNormalization(primaryWidth, a));
  l.secondary =
      0.5f * safeDiv(hairSpecularLobe(L, D, T, secondaryWidth), specularTable->specularNormalization(secondaryWidth, a));
  l.transmission = 0.5f * safeDiv(hairTransmissionLobe(L, D, T, transLengthWidth, transWidthWidth),
                                  transmissionTable->transmissionNormalization(transLengthWidth, a, transWidthWidth));
  return l;
}

Color MaxHairBSDF::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor,
                        float probLight, int flags) {
  // Light from behind the shading normal returns before the channel sums and passLight, so both
  // light colours stay untouched.
  if (dotd(rc.rayresult.normal, L) < 0) return Color(0.0f);
  // One switch for all four lobes: the specular evaluation, but the diffuse
  // one along GI rays.
  bool on = (flags & evalFlagSpecular) && !(rc.rayFlags & rayFlagNoSpecular);
  if ((rc.rayFlags & rayFlagGI) || rc.rayType == giRayKind) on = (flags & evalFlagDiffuse) != 0;
  Lobes l;
  if (on) l = lobes(L, rayDirection);
  if (weightLights) {
    const double P2 = double(probLight) * probLight;
    // This is the power heuristic with exponent 2: a light probability of 2 against a lobe
    // probability of 1 keeps 4 / 5 of the light. Both must be in the same units, 2 pi times the
    // density per solid angle.
    const auto w = [&](float q) { return float(P2 / (double(q) * q + P2)); };
    l.primary *= w(primaryPdf(L));
    l.secondary *= w(secondaryPdf(L));
    l.transmission *= w(transmissionPdf(L));
    l.diffuse *= w(diffusePdf(L));
  }
  const Color result =
      (diffuse * l.diffuse + primary * l.primary + secondary * l.secondary + transmission * l.transmission) *
      lightColor;
  if (channelsOn) {
    // Diffuse and transmission are summed without their colours, which traceForward multiplies in
    // when it writes the filtered channels; the specular sum must carry its colours here, because
    // its two lobes share one sum.
    lightDiffuse += lightColor * l.diffuse;
    lightShadow += (origLightColor - lightColor) * l.diffuse;
    lightSpecular += (primary * l.primary + secondary * l.secondary) * lightColor;
    lightTrans += lightColor * l.transmission;
  }
  passLight(lightColor, origLightColor);
  return result;
}

// Scales only the current light's sums, so it has to come after that light's eval calls and before
// lightFinished clears them.
void MaxHairBSDF::multiplyLight(float m) {
  if (!channelsOn) return;
  lightDiffuse *= m;
  lightShadow *= m;
  lightSpecular *= m;
  lightTrans *= m;
}

void MaxHairBSDF::lightFinished(int) {
  if (!channelsOn) return;
  totalDiffuse += lightDiffuse;
  totalShadow += lightShadow;
  totalSpecular += lightSpecular;
  totalTrans += lightTrans;
  lightDiffuse = lightShadow = lightSpecular = lightTrans = Color(0.0f);
}

// The azimuth density is cos(phi / 2) / 4, which integrates to 1 over (-pi, pi]. Multiplied by the
// table's value for z it gives the probability of the direction, the same one setupContext stores
// for a specular ray.
float MaxHairBSDF::specularPdf(const Vector& L, float width) const {
  const Vector l = toLocalFrame(L);
  const float phi = std::atan2(l.y, l.x);  // already in (-pi, pi]
  return specularTable->pdfZ(width, rayLocal.z, l.z) * std::cos(phi / 2) / 4;
}

float MaxHairBSDF::primaryPdf(const Vector& L) const { return specularPdf(L, primaryWidth); }
float MaxHairBSDF::secondaryPdf(const Vector& L) const { return specularPdf(L, secondaryWidth); }

float MaxHairBSDF::transmissionPdf(const Vector& L) const {
  const Vector l = toLocalFrame(L);
  float phi = std::atan2(l.y, l.x);
  // The azimuth factor is centred on pi and defined on [0, 2 pi], so the negative half of atan2's
  // range moves up by a full turn.
  if (phi < 0) phi += twoPi;
  return transmissionTable->pdfZ(transLengthWidth, rayLocal.z, l.z) *
         transmissionAzimuthFactor(phi, transWidthWidth) / twoPi;
}

float MaxHairBSDF::diffusePdf(const Vector& L) const {
  return diffuseTable->pdfZ(0, 0, toLocalFrame(L).z) / twoPi;
}

// Resets rayStart, which setupContext copies into the child's rayMin, so this call has to come
// first.
TeskContext* MaxHairBSDF::getNewContext(TeskContext& rc, int&, int mode) {
  if (mode != continuationMode) return nullptr;
  rayStart = 0;
  return rc.newSpawnContext(rayKindGlossy, total, continuationFlags, rc.rayresult.normal);
}

float MaxHairBSDF::setupContext(const TeskContext& parent, TeskContext& child, float u, int) {
  const float x = u >= 1 ? u - 1 : u;
  enum { none, lobeDiffuse, lobeTransmission, lobePrimary, lobeSecondary } lobe = none;
  float before = 0, chosen = 0;
  // The order must match the enum above, since the index plus 1 is cast to the lobe. With shares
  // 0.5, 0.2, 0.2, 0.1 and x = 0.6, diffuse is passed over and transmission taken, as 0.6 < 0.7.
  // If rounding leaves x past the last sum, no lobe is chosen and no ray is set up.
  const float order[4] = {probDiffuse, probTransmission, probPrimary, probSecondary};
  for (int i = 0; i < 4 && lobe == none; i++) {
    if (x < before + order[i]) {
      lobe = decltype(lobe)(i + 1);
      chosen = order[i];
    } else {
      before += order[i];
    }
  }
  if (lobe == none) return 0;
  // Stretches the chosen interval back to [0, 1) so the same number can draw z: in that example
  // (0.6 - 0.5) / 0.2 = 0.5.
  const float u1 = (x - before) / chosen;
  const float u2 = child.getDMCParam(1);
  const Vector& D = rayDirection;
  // |D.T| as eval forms it, for the same normalisations.
  const float viewCosine = std::fabs(float(dotd(D, frameZ)));
  const auto world = [&](const Vector& l) { return frameX * l.x + frameY * l.y + frameZ * l.z; };
  const auto local = [](float z, float phi) {
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    return Vector(r * std::cos(phi), r * std::sin(phi), z);
  };
  Vector L;
  Color weight;
  float q = 0;
  if (lobe == lobeDiffuse) {
    float pz = 0;
    const float z = diffuseTable->sample(u1, 0, 0, pz);
    L = world(local(z, twoPi * u2));
    // f is pi over 2 pi times the probability value, so 0.5 / f recovers that value for the child.
    // At z = 0 a pz of 4 gives f = pi / 4, a colour factor of 2 / pi * 2 * pi / 4 = 1 and q = 2 /
    // pi, equal to diffusePdf's 4 / (2 pi).
    const float f = pz < tiny ? 0.0f : pi / pz;
    q = f < tiny ? 0.0f : 0.5f / f;
    const float cL = std::sqrt(std::max(0.0f, 1 - float(dotd(frameZ, L)) * float(dotd(frameZ, L))));
    weight = diffuse * (cL * 2 / pi * 2 * f);
  } else if (lobe == lobeTransmission) {
    float f = 0;
    L = world(sampleTransmissionDirection(u1, u2, rayLocal.z, transLengthWidth, transWidthWidth, *transmissionTable, f));
    q = f < tiny ? 0.0f : 0.5f / f;
    const float t = safeDiv(hairTransmissionLobe(L, D, frameZ, transLengthWidth, transWidthWidth),
                            transmissionTable->transmissionNormalization(transLengthWidth, viewCosine, transWidthWidth));
    weight = transmission * (t * 2 * f);
  } else {
    const bool isPrimary = lobe == lobePrimary;
    const float width = isPrimary ? primaryWidth : secondaryWidth;
    float pz = 0;
    const float z = specularTable->sample(u1, width, rayLocal.z, pz);
    const float c = std::clamp(2 * u2 - 1, -1.0f, 1.0f);
    // Inverts the azimuth's distribution: phi = 2 asin(2 u2 - 1), so u2 = 0.5 points towards the
    // viewer's side and u2 = 0.75 gives pi / 3.
    const float h = (pi + 2 * std::asin(c)) / twoPi;
    L = world(local(z, (h - 0.5f) * twoPi));
    // h * pi - pi / 2 is phi / 2, so o is 2 pi times specularPdf for this direction; the two must
    // change together.
    const float o = pz * (pi / 2) * std::cos(h * pi - pi / 2);
    const float f = o < tiny ? 0.0f : pi / o;
    q = f < tiny ? 0.0f : 0.5f / f;
    const float n = safeDiv(hairSpecularLobe(L, D, frameZ, width),
                            specularTable->specularNormalization(width, viewCosine));
    weight = (isPrimary ? primary : secondary) * (n * 2 * f);
  }
  // The differentials mirror about the half vector of D and L.
  const Vector hv = hairNormalize(L - D);
  // Mirroring about hv carries D onto L. If L equals D, hv is zero and the differentials pass
  // through unchanged.
  const auto reflect = [&](const Vector& d) { return d - hv * (2 * dotf(hv, d)); };
  child.rayDirDx = reflect(parent.rayDirDx);
  child.rayDirDy = reflect(parent.rayDirDy);
  child.setRayDirection(L);
  child.rayOrigin = parent.rayresult.hitPoint;
  child.rayMin = rayStart;
  const bool limited = parent.renderer && parent.renderer->getSequenceData().gi.rayDistanceOn;
  child.rayMax = limited ? double(parent.renderer->getSequenceData().gi.rayDistance) : unlimitedDistance;
  // Dividing by the share makes up for tracing one lobe out of four: a lobe picked a fifth of the
  // time counts five times.
  const Color w = weight * (1 / chosen);
  child.rayWeight = w;
  // The core multiplies the traced colour by the filter (total) as well.
  child.colorMultiplier = Color(safeDiv(w.r, total.r), safeDiv(w.g, total.g), safeDiv(w.b, total.b));
  child.sampleProbability = q;
  return 1;
}

void MaxHairBSDF::traceForward(TeskContext& rc, int doDiffuse) {
  const Color G = doDiffuse ? rc.evalDiffuse() : Color(0.0f);
  ShadeResult& r = rc.mtlresult;
  // Only the GI value enters the result colour here; direct light goes to the caller through eval
  // and reaches this method just as channel totals.
  r.color = G * total;
  r.transparency = transparency;
  r.alpha = opacity(transparency);
  r.alphaTransparency = transparency;
  RenderChannelWriter* out = rc.channels;
  if (!out || !channelsOn) return;
  const Color Lt = totalDiffuse * diffuse, Sh = totalShadow * diffuse;
  out->writeChannel(channelRawLight, totalDiffuse);
  out->writeChannel(channelRawTotalShadow, totalShadow);
  out->writeChannel(channelGIRaw, G);
  out->writeChannel(channelDiffuseTotal, Lt + G * diffuse);
  out->writeChannel(channelRawTotal, G + totalDiffuse);
  out->writeChannel(channelLightingRaw, Lt);
  out->writeChannel(channelGIShaded, G * diffuse);
  out->writeChannel(channelRawSpecular, totalSpecular);
  out->writeChannel(channelRawShadow, Sh);
  if (out->collectsChannel(channelShadowRatio)) {
    const Color s = Lt + Sh;
    // The share of the unshadowed light that was lost: 0.3 shadowed and 0.1 lit give 0.75. Without
    // any light the ratio is 0.
    const auto ratio = [](float sh, float all) { return all <= 1e-6f ? 0.0f : sh / all; };
    out->writeChannel(channelShadowRatio, Color(ratio(Sh.r, s.r), ratio(Sh.g, s.g), ratio(Sh.b, s.b)));
    out->writeChannelExtra(channelShadowRatio, s);
  }
  // As the channel has always been written: it can be negative.
  out->writeChannel(channelLighting, diffuse - total * 2);
  // The transmission channels include the GI value from here on. The total itself is changed, so
  // this must run once per init.
  totalTrans += G;
  out->writeChannel(channelTransmissionTotal, totalTrans);
  out->writeChannel(channelTransmissionShaded, totalTrans * transmission);
  out->writeChannel(channelTransmissionFilter, transmission);
  out->writeChannel(channelTransmissionRaw, totalTrans);
  out->writeChannel(channelSpecularShaded, G * (primary + secondary));
  out->writeChannel(channelSpecularFilter, primary + secondary);
}

}  // namespace TUtils
