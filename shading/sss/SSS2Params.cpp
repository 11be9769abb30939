/*
 * Derives scattering coefficients in two stages. update first repairs the user's values, then
 * computes the boundary terms, and last inverts reflectance by bisection into a table over evenly
 * spaced targets. computeDipole later reads that table to turn a point's colour and path length
 * into coefficients, so update must run again after a change to the index of refraction, the phase
 * asymmetry, the scatter distance or the single-scattering mode. blurFootprint and
 * sssRendererUnitFactor yield lengths and units in the form computeDipole takes.
 */
#include "shading/sss/SSS2Params.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TUtils {

namespace {

// Centimetres a metre; a scale at or below the smallest divides nothing.
constexpr double centimetresPerMetre = 100;
constexpr float smallestScale = 1e-5f;

// h(eta) at and below an index of refraction of 1.
constexpr float hAtOne = 0.073856026f;
// The search's tolerance and its most halvings.
constexpr float tableTolerance = 1e-5f;
constexpr int maxHalvings = 65;
// A reduced albedo of 1 has no finite extinction: stage 2 stays below it.
constexpr float maxReducedAlbedo = 1 - 1e-6f;

// Two polynomial fits meet near eta = 1. An eta of 1.33 takes the second and gives about 0.472,
// from which update gets a boundary_a of about 2.79.
float fresnelDiffuse(float eta) {
  if (eta < 1) return -0.4399f + 0.7099f / eta - 0.3319f / (eta * eta) + 0.0636f / (eta * eta * eta);
  return -1.4399f / (eta * eta) + 0.7099f / eta + 0.6681f + 0.0636f * eta;
}

float hOf(float etaF) {
  // At eta = 1 the first logarithm below would divide by zero, so values up to there take the
  // constant.
  if (etaF < 1.000001f) return hAtOne;
  const double eta = etaF, s = std::sqrt(eta * eta - 1);
  const double h = (2 * eta * s - 1.7725887222397811 + 2.1588830833596724 * eta * eta +
                    std::log((1 + eta) / (eta - 1)) * ((eta - s) * eta * eta + s) +
                    std::log((s - eta) * eta + 1) * (6 * eta * eta - 4)) *
                   0.041666666666666664;
  return float(h);
}

// An index other than 0 or 1 reaches blue, so callers must stay within 0..2.
float& channel(Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }
float channel(const Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }

bool finite3(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

}  // namespace

void SSS2Params::update(ProgressCallback* log, const char* owner) {
  const char* me = owner ? owner : "";
  // The negated comparison also catches a NaN, which would pass a plain ior <= 0 test.
  if (!(ior > 0) || !std::isfinite(ior)) {
    if (log) log->warning("%s: the index of refraction %g (ior) is not above 0; 1.0 is used\n", me, ior);
    ior = 1.0f;
  }
  // Keeping g away from 1 matters because reflectance and computeDipole both divide by 1 - g.
  if (!(phase_function >= -0.999f && phase_function <= 0.999f)) {
    const float was = phase_function;
    phase_function = std::isnan(was) ? 0.0f : std::clamp(was, -0.999f, 0.999f);
    if (log) log->warning("%s: the phase function %g (phase_function) is outside -0.999..0.999; %g is used\n", me, was, phase_function);
  }
  for (int c = 0; c < 3; c++)
    if (!(scatter_distance[c] >= 0) || !std::isfinite(scatter_distance[c])) {
      if (log) log->warning("%s: the scatter distance %g of channel %d is not a length; 0 is used\n", me,
                            scatter_distance[c], c);
      scatter_distance[c] = 0;
    }
  // Only the upper end is limited here; singleScatterSamples raises zero and negative counts to 1.
  if (single_scatter_subdivs > maxSingleScatterSubdivs) {
    if (log)
      log->warning("%s: single_scatter_subdivs %d squares to more samples than a point can take; %d is used\n", me,
                   single_scatter_subdivs, maxSingleScatterSubdivs);
    single_scatter_subdivs = maxSingleScatterSubdivs;
  }
  // These three values must be set before the table loop, because reflectance reads boundary_a and
  // single_scatter_weight.
  fdr = fresnelDiffuse(ior);
  boundary_a = (1 + fdr) / (1 - fdr);
  single_scatter_weight = hOf(ior) * 2 * (1 - phase_function);
  const bool withSingle = single_scatter != singleScatterNone;
  for (int j = 0; j <= inverseAlbedoSteps; j++) {
    // The factor is 1 / 128, so entry 64 aims at a reflectance of 0.5.
    const float target = float(j) * 0.0078125f;
    for (int c = 0; c < 3; c++) {
      float lo = 0, hi = 1, a = 0.5f;
      // The search relies on reflectance rising with a: if 0.5 falls short of the target, the next
      // try is 0.75. The midpoint stays above 0, which computeDipole needs when it divides by the
      // albedo.
      for (int step = 0; step < maxHalvings; step++) {
        a = (lo + hi) * 0.5f;
        const double delta = double(reflectance(a, c, withSingle)) - double(target);
        if (delta < -double(tableTolerance)) lo = a;
        else if (delta > double(tableTolerance)) hi = a;
        else break;  // within the tolerance, or not a number: the midpoint stands
      }
      inverse_albedo[j][c] = a;
    }
  }
}

float SSS2Params::reflectance(float a, int channel, bool withSingle) const {
  // For a = 2/3 sigma is 1, and with boundary_a = 1 the multiple-scattering part comes to about
  // 0.155. At a = 1 sigma is 0, and the single-scattering term below would divide by it.
  const float sigma = std::sqrt(3 * (1 - a));
  float r = ((std::exp(-1.3333334f * boundary_a * sigma) + 1) * 0.5f * std::exp(-sigma)) * a;
  if (withSingle) {
    const float g = phase_function;
    const float f = scatter_distance[channel] / sigma * a;
    r += (f / (1 - g)) / ((1 - a) / a * f + f / (1 - g)) * single_scatter_weight;
  }
  return r;
}

int SSS2Params::singleScatterSamples() const {
  // The default of 8 gives 64 samples, and the upper limit of 256 gives 65536, which fits the int
  // returned.
  const int64_t n = std::clamp<int64_t>(single_scatter_subdivs, 1, maxSingleScatterSubdivs);
  return int(n * n);
}

float SSS2Params::blurFootprint(const TeskContext& rc, int prepassRate) const {
  const float t = float(rc.rayresult.distance);
  // The differentials are carried along the ray to the hit, so the footprint takes in the spread
  // gained over the distance t.
  const Vector dx = rc.rayOrgDx + rc.rayDirDx * t, dy = rc.rayOrgDy + rc.rayDirDy * t;
  const float larger = std::sqrt(std::max(dotf(dx, dx), dotf(dy, dy)));
  // A negative rate enlarges the footprint: -2 multiplies it by 4.
  return 2 * prepass_blur * std::ldexp(1.0f, -prepassRate) * larger;
}

SSS2Dipole SSS2Params::computeDipole(const Color& rd, const Color& mfp, float unit, float footprint) const {
  SSS2Dipole p;
  if (!finite3(rd) || !finite3(mfp) || !std::isfinite(unit) || !(unit > 0) || !std::isfinite(footprint)) {
    p = SSS2Dipole();
    p.blur = Color(1.0f);
    return p;
  }
  p.rd = rd;
  float d[3] = {mfp.r / unit, mfp.g / unit, mfp.b / unit};
  // The starting value stands when every path is 0, which leaves such a point unblurred unless the
  // footprint is larger still.
  float m = 1e18f;
  for (float x : d)
    if (x != 0) m = std::min(m, x);
  float b = 1;
  // Paths shorter than the footprint are stretched together, keeping their ratios: 0.5, 1 and 2
  // under a footprint of 1 give b = 0.5 and become 1, 2 and 4. A footprint of 0 leaves positive
  // paths alone.
  if (m < footprint) {
    b = m / footprint;
    for (float& x : d) x /= b;
  }
  p.blur = Color(b);
  const float g = phase_function;
  for (int c = 0; c < 3; c++) {
    // A path of 0.001 or less gets 0 instead of a huge coefficient; absorption, scattering and
    // source depths of that channel then come out 0 too, and alpha becomes 1.
    const float sigmaTr = d[c] > 0.001f ? 1 / d[c] : 0.0f;
    const float r = channel(rd, c);
    float ap;
    if (r <= 1e-6f) ap = inverse_albedo[0][c];
    else if (r >= 0.999999f) ap = inverse_albedo[inverseAlbedoSteps][c];
    else {
      // A reflectance of 0.3 gives x = 38.4, so 0.6 of entry 38 is mixed with 0.4 of entry 39. The
      // branches above keep i + 1 inside the table.
      const double x = double(r) * inverseAlbedoSteps;
      const int i = int(std::floor(x));
      const double f = x - i;
      ap = float((1 - f) * inverse_albedo[i][c] + f * inverse_albedo[i + 1][c]);
    }
    // The white end of the table is 1, whose extinction is infinite.
    ap = std::min(ap, maxReducedAlbedo);
    // Solves sigmaTr = sigmaTP * sqrt(3 * (1 - ap)) for sigmaTP; the cap on ap keeps the root
    // above 0. With ap = 2/3 the root is 1 and both are equal.
    const float sigmaTP = sigmaTr / std::sqrt(3 * (1 - ap));
    const float sigmaSP = ap * sigmaTP;
    const float sigmaA = (1 - ap) / ap * sigmaSP;
    const float D = sigmaTP > 0.001f ? 1 / (3 * sigmaTP) : 0.0f;
    const float sigmaS = sigmaSP / (1 - g);
    const float sigmaT = sigmaA + sigmaS;
    const float alpha = sigmaT > 0.001f ? sigmaS / sigmaT : (sigmaS < 0.001f ? 1.0f : 0.0f);
    channel(p.sigmaTr, c) = sigmaTr;
    channel(p.alphaPrime, c) = ap;
    channel(p.sigmaTPrime, c) = sigmaTP;
    channel(p.sigmaSPrime, c) = sigmaSP;
    channel(p.sigmaA, c) = sigmaA;
    // Leaves single scattering out even when the table was built with it, so this can be lower
    // than the target rd.
    channel(p.r, c) = reflectance(ap, c, false);
    channel(p.d, c) = D;
    // For sigmaTP = 2, D is 1/6 and zr is 0.5, one reduced mean free path.
    channel(p.zr, c) = 3 * D;
    channel(p.zv, c) = D * 4 * boundary_a + 3 * D;
    channel(p.sigmaT, c) = sigmaT;
    channel(p.alpha, c) = alpha;
    channel(p.halfSigmaS, c) = sigmaS * 0.5f;
  }
  return p;
}

float sssRendererUnitFactor(TeskRenderer* renderer, float scale) {
  const auto* units =
      renderer ? static_cast<UnitsInfoRecord*>(renderer->getSequenceData().getInterface(EXT_SDATA_UNITSINFO)) : nullptr;
  const float u = float(centimetresPerMetre * (units ? units->metersScale : 1.0));
  // A metersScale of 0.01 with a scale of 2 gives 0.5. A zero, negative or NaN scale fails the
  // comparison and leaves u undivided.
  return scale > smallestScale ? u / scale : u;
}

}  // namespace TUtils
