/*
 * Shades a strand with a cosine diffuse term and three specular paths, each a longitudinal
 * Gaussian times an azimuthal term from HairCrossSection. eval picks the parts by flag and passes
 * specularLobes the direction to the viewer, the reversed ray. specularLobes derives angles from
 * the strand direction, sets up the cross-section, blends in the caustic glints and returns black
 * for unusable input.
 */
#include "shading/materials/brdfhair/MayaHairBSDF2.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/materials/brdfhair/HairLobeMath.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// A NaN becomes 0, and rounding just past 1 cannot make asin fail.
float clampedAsin(float x) { return std::asin(x == x ? std::clamp(x, -1.0f, 1.0f) : 0.0f); }

// The normalised Gaussian g(x; beta); a lobe without width gives nothing.
float gaussian(float x, float beta) {
  if (!(beta != 0)) return 0;
  const float g = std::exp(-x * x / (2 * beta * beta)) / std::sqrt(2 * pi * beta * beta);
  // A tiny width such as 1e-30 squares to 0 in float and would end as 0 / 0; it counts as no lobe.
  return std::isfinite(g) ? g : 0.0f;
}

// G(x) / G(0) for the azimuthal width w.
float relativeGaussian(float x, float w) { return w != 0 ? std::exp(-x * x / (2 * w * w)) : 0.0f; }

bool finite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

}  // namespace

Color MayaHairBSDF2::getLightMult(Color& lightMult) {
  const Color c = lightMult;
  lightMult = lightMult * pass;
  return c;
}

Color MayaHairBSDF2::specularLobes(const Vector& L, const Vector& V) const {
  const Vector& T = strandDir;
  const float tl = float(dotd(T, L)), tv = float(dotd(T, V));
  const float thetaI = clampedAsin(tl), thetaR = clampedAsin(tv);
  const float thetaH = (thetaI + thetaR) / 2, thetaD = (thetaI - thetaR) / 2;
  // Removing the part along the strand leaves the projections whose angle is the azimuth phi.
  const Vector lp = L - T * tl, vp = V - T * tv;
  const double lens = dotd(lp, lp) * dotd(vp, vp);
  if (!(lens > 1e-24)) return Color(0.0f);  // no azimuth along the strand
  const float phi = std::acos(std::clamp(float(dotd(lp, vp) / std::sqrt(lens)), -1.0f, 1.0f));

  HairCrossSection x;
  if (!x.set(ior, thetaD, thetaI, absorption)) return Color(0.0f);
  const float mR = gaussian(thetaH - rShift, rWidth), mTT = gaussian(thetaH - ttShift, ttWidth),
              mTRT = gaussian(thetaH - trtShift, trtWidth);
  const HairCaustic caustic(x, azimuthalWidth, fadeRange, causticLimit);
  const float w = azimuthalWidth;
  const float gMinus = relativeGaussian(phi - caustic.phiC, w), gPlus = relativeGaussian(phi + caustic.phiC, w);
  // Cuts two dips at plus and minus phiC, where the glint below takes over: with fade 1 and phi =
  // phiC, gMinus is 1 and the smooth term vanishes.
  const Color nTRT = x.azimuthal(2, phi) * ((1 - caustic.fade * gMinus) * (1 - caustic.fade * gPlus));
  const float g0 = w != 0 ? 1 / std::sqrt(2 * pi * w * w) : 0.0f;
  const Color glint =
      x.attenuation(2, caustic.gammaC) * (caustic.fade * glintScale * caustic.limit * g0 * (gMinus + gPlus));
  const float cosD = std::cos(thetaD);
  // The divisor nears 0 as thetaD approaches a right angle, so the sum can overflow; the finite
  // test then drops the whole sample.
  const Color s = (x.azimuthal(0, phi) * (mR * rMult) + x.azimuthal(1, phi) * (mTT * ttMult) +
                   (nTRT + glint) * (mTRT * trtMult)) *
                  (1 / (cosD * cosD));
  return finite(s) ? s : Color(0.0f);
}

Color MayaHairBSDF2::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float,
                          int flags) {
  if (dotd(rc.rayresult.normal, L) < 0) return Color(0.0f);
  Color sum;
  if (flags & evalFlagDiffuse) {
    const float cosI = std::cos(clampedAsin(float(dotd(strandDir, L))));
    sum = diffuse * (cosI * diffuseMult);
  }
  if ((flags & evalFlagSpecular) && !(rc.rayFlags & rayFlagNoSpecular)) sum += specularLobes(L, -rc.rayDir);
  passLight(lightColor, origLightColor);
  return sum * lightColor;
}

}  // namespace TUtils
