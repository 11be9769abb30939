/*
 * Shades a diffuse layer that lets part of the light through to what lies below. initHit stores
 * the normal, getBRDF picks the side and sets the normal that eval then uses for light samples.
 * For bounce light, getNewContext builds the frame and the child, and setupContext aims that child
 * about the same frame, so it must come second. The two-sided variant reuses both steps with
 * reversed normals on back-face hits.
 */
#include "shading/brdflib/DiffuseBRDF.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/BSDFSideRule.h"
#include "shading/brdflib/LobeFrame.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
constexpr int diffuseStreamId = int(0x894032ACu);
constexpr unsigned diffuseRayFlags = rayFlagSeesEnvironment | rayFlagGI;
}  // namespace

void MyDiffuseBRDF::setRoughness(float sigma) {
  // A sigma of 0.5 gives s = 0.25, so A is about 0.78 and B about 0.33.
  if (sigma > 0) {
    const float s = sigma * sigma;
    orenNayarA = 1 - 0.5f * s / (s + 0.33f);
    orenNayarB = 0.45f * s / (s + 0.09f);
    roughness = 1;
  } else {
    orenNayarA = 1;
    orenNayarB = 0;
    roughness = 0;
  }
}

void MyDiffuseBRDF::initHit(const TeskContext& rc) {
  backSide = rc.rayresult.backFace;
  storedNormal = rc.rayresult.normalFlipped ? -rc.rayresult.normal : rc.rayresult.normal;
}

Color MyDiffuseBRDF::getDiffuseColor(Color& lightMult) {
  // The product is taken before lightMult is dimmed, so this layer sees the full light and the
  // layers below see the rest.
  const Color result = lightMult * diffuseColor;
  lightMult = lightMult * transparency;
  return result;
}

Color MyDiffuseBRDF::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor,
                          float probLight, int flags) {
  Color result;
  if (flags & evalFlagDiffuse) {
    const Vector& N = evaluationNormal;
    const float c = std::clamp(dotf(L, N), -1.0f, 1.0f);
    // Twice the cosine is also the sampleProbability that sampleAbove records, so for a smooth
    // surface t and probLight can be weighed against each other below.
    float t = 2 * std::max(0.0f, c);
    if (roughness) {
      Vector V = -rc.rayDir;
      float cV = dotf(N, V);
      // A view from behind the normal is mirrored, which keeps thetaR within a quarter turn.
      if (cV < 0) {
        V = -V;
        cV = -cV;
      }
      cV = std::min(cV, 1.0f);
      const float thetaI = std::acos(c), thetaR = std::acos(cV);
      const float alpha = std::max(thetaI, thetaR), beta = std::min(thetaI, thetaR);
      const Vector Lp = L - N * c, Vp = V - N * cV;
      const float lens = Lp.length() * Vp.length();
      // When either direction runs along the normal the azimuth is undefined; 1 is harmless there
      // because tan(beta) is then close to zero.
      const float cosAzimuth = lens < 1e-6f ? 1.0f : dotf(Vp, Lp) / lens;
      t *= orenNayarA + orenNayarB * std::sin(alpha) * std::tan(beta) * std::max(0.0f, cosAzimuth);
    }
    float weight = 0.5f * t;
    // A light probability of 1e17 or more (1e18 stands for a direction only
    // the light can sample) keeps the whole 0.5 t: t^2 <= 4 vanishes beside
    // its square in double precision, and the quotient below then rounds
    // back to the float 0.5 t exactly.
    if (powerHeuristic && !(probLight >= 1e17f)) {
      // In double precision: the square of a large light probability
      // overflows a float.
      const double p = double(probLight) * probLight, denom = double(t) * t + p;
      // With t = 1 and probLight = 1 the weight is 0.5 * 1 / 2 = 0.25, half of the unweighted 0.5.
      // Both densities at zero give 0 instead of 0/0.
      weight = denom > 0 ? float(0.5 * t * p / denom) : 0.0f;
    }
    result = diffuseColor * lightColor * weight;
  }
  // Runs even without the diffuse flag, and only after result has used the undimmed light.
  lightColor = lightColor * transparency;
  origLightColor = origLightColor * transparency;
  return result;
}

void MyDiffuseBRDF::traceForward(TeskContext& rc, int doDiffuse) {
  ShadeResult& r = rc.mtlresult;
  r.transparency = transparency;
  r.alpha = Color(std::max(0.0f, 1 - transparency.r), std::max(0.0f, 1 - transparency.g),
                  std::max(0.0f, 1 - transparency.b));
  r.alphaTransparency = transparency;
  r.color = doDiffuse ? rc.evalDiffuse() * diffuseColor : Color(0.0f);
}

TeskContext* MyDiffuseBRDF::getNewContext(TeskContext& rc, int& streamId, int pass) {
  if (pass != 1 || rc.rayresult.backFace) return nullptr;
  return spawnAbout(rc, rc.rayresult.normal, streamId);
}

float MyDiffuseBRDF::setupContext(const TeskContext& parent, TeskContext& child, float u, int) {
  return sampleAbove(parent.rayresult.gnormal, child, u);
}

TeskContext* MyDiffuseBRDF::spawnAbout(TeskContext& rc, const Vector& n, int& streamId) {
  const LobeFrame frame(n);
  uAxis = frame.u;
  vAxis = frame.v;
  wAxis = frame.w;
  TeskContext* child = rc.newSpawnContext(rayKindGlossy, diffuseColor, diffuseRayFlags, n);
  if (!child) return nullptr;
  child->rayDirDx = Vector();
  child->rayDirDy = Vector();
  child->rayMin = 0;
  child->rayMax = 1e18;
  child->rayOrigin = rc.rayresult.hitPoint;
  streamId = diffuseStreamId;
  return child;
}

float MyDiffuseBRDF::sampleAbove(const Vector& gnormal, TeskContext& child, float u) {
  // The square root makes the directions cosine-weighted: u = 0.25 gives a cosine of 0.5 and a
  // probability of 1.
  const float cosTheta = std::sqrt(std::max(0.0f, u));
  const float sinTheta = std::sqrt(std::max(0.0f, 1 - u));
  const float phi = twoPi * child.getDMCParam(1);
  const Vector dir =
      uAxis * (std::cos(phi) * sinTheta) + vAxis * (std::sin(phi) * sinTheta) + wAxis * cosTheta;
  child.sampleProbability = 2 * cosTheta;
  // The shading normal can tilt the frame so that a direction falls below the geometric surface;
  // weight 0 then leaves the child's direction unset, and the caller must not trace it.
  if (dotd(dir, gnormal) < 0) return 0;
  child.setRayDirection(dir);
  return 1;
}

BRDFSampler* MyDiffuseBRDF::getBRDF(BSDFSide side) {
  if (!bsdfAnswersSide(sideSelect, backSide, side)) return nullptr;
  // The object itself is the answer, so a second call for another side also changes the normal
  // behind a pointer answered earlier.
  evaluationNormal = (sideSelect && side != bsdfSideFront) ? -storedNormal : storedNormal;
  return this;
}

TwoSidedDiffuseBRDF::TwoSidedDiffuseBRDF() { sideSelect = 1; }

TeskContext* TwoSidedDiffuseBRDF::getNewContext(TeskContext& rc, int& streamId, int pass) {
  if (pass != 1) return nullptr;
  const Vector n = rc.rayresult.backFace ? -rc.rayresult.normal : rc.rayresult.normal;
  return spawnAbout(rc, n, streamId);
}

float TwoSidedDiffuseBRDF::setupContext(const TeskContext& parent, TeskContext& child, float u, int) {
  // Reversed under the same condition as the normal in getNewContext; otherwise the test in
  // sampleAbove would reject the directions on the side the ray arrived from.
  const Vector& g = parent.rayresult.gnormal;
  return sampleAbove(parent.rayresult.backFace ? -g : g, child, u);
}

}  // namespace TUtils
