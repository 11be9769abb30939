// Textured fog: the stepped march (subdivs above 1) and the single free-path
// sample (subdivs 1), with textured density and emission and the edge fade.
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"
#include "volumes/envfog/EnvironmentFog.h"
#include "volumes/envfog/EnvironmentFogVolume.h"
#include "volumes/envfog/FogIntervals.h"
#include "volumes/envfog/FogScatter.h"

#include <algorithm>
#include <cmath>

namespace TeskEnvFog {

namespace {

constexpr float shortestMarchSegment = 1e-6f;
// A step that lets this much through adds nothing.
constexpr float clearStep = 0.999999f;
constexpr float lastPosition = 0.999999f;
constexpr float smallWeight = 1e-6f;
constexpr float halfJitter = 0.5f;
// The seed the march's per-step sample sequence starts from.
constexpr uint32_t marchSeed = 7635858;

float meanOf(const Color& c) { return (c.r + c.g + c.b) / 3; }

// Sub-cell k of `count` of the cell [c0, c1], clipped to [0, 1]; false
// when it lies outside.
bool subCell(float c0, float c1, int k, int count, float& lo, float& hi) {
  lo = std::max(0.0f, c0 + (c1 - c0) * float(k) / float(count));
  hi = std::min(1.0f, c0 + (c1 - c0) * float(k + 1) / float(count));
  return hi > lo;
}

}  // namespace

// Points the context's hit at p, where textures then evaluate. Unless
// use_shade_instance is on, the hit names no shade instance there: a
// texture reads the fog point itself, not the surface the ray ends on (whose
// instance would hand it that surface's point).
void EnvironmentFogVolume::moveHit(TeskContext& c, const Vector& p) const {
  const TracePoint t(p.x, p.y, p.z);
  if (!params->useShadeInstance) c.rayresult.shadeInstance = nullptr;
  c.rayresult.hitPoint = t;
  c.currentPoint = c.referencePoint = t;
  const Vector d(float(t.x - c.rayOrigin.x), float(t.y - c.rayOrigin.y), float(t.z - c.rayOrigin.z));
  c.rayresult.distance = d.length();
}

float EnvironmentFogVolume::densityAt(TeskContext& c, const Vector& p, const Vector& s, const Vector& e) const {
  const FogParams& f = *params;
  float density = 1;
  if (f.densityTex) {
    moveHit(c, p);
    density = f.densityTex->getTexFloat(c);
  }
  const float w = fadeWeight(c, p, s, e);
  switch (f.fadeOutMode) {
    case 0: return density * w;
    case 1: return std::max(0.0f, density - 1 + w);
    default: return density;
  }
}

float EnvironmentFogVolume::fadeWeight(TeskContext& c, const Vector& p, const Vector& s, const Vector& e) const {
  const FogParams& f = *params;
  if (f.useFadeOutTex && f.fadeOutTex) {
    const float k = f.edgeFadeOut;
    if (k == 0) return 1;
    moveHit(c, p);
    const float v = f.fadeOutTex->getTexFloat(c);
    if (f.fadeOutType == 0) return k <= 0.9999f ? std::pow(std::max(v, 0.0f), k / (1 - k)) : 0;
    if (f.fadeOutType == 1) {
      const float x = std::clamp(v / k, 0.0f, 1.0f);
      return std::sin((x - 0.5f) * float(M_PI)) * 0.5f + 0.5f;
    }
    return v;
  }
  if (!(f.fadeOutRadius > shortestMarchSegment || f.perObjectFadeOutRadius)) return 1;
  const int gizmos = f.gizmos ? f.gizmos->getCount(0) : 0;
  if (gizmos <= 0) {
    if (!(f.fadeOutRadius > 0)) return 1;
    const float r = std::min((p - s).length(), (p - e).length());
    return std::min(1.0f, r / f.fadeOutRadius);
  }
  if (f.perObjectFadeOutRadius) {
    // Each gizmo fades over its own radius; the least faded counts.
    float w = -1;
    for (int i = 0; i < gizmos; i++) {
      EnvFogGizmoInterface* gizmo = gizmoAt(*f.gizmos, i);
      const float radius = gizmo ? gizmo->getFadeOutRadius() : 0;
      if (!(std::fabs(radius) >= shortestMarchSegment)) continue;
      float t = radius;
      gizmo->getDistance(p, radius, t);
      if (t <= radius) w = std::max(w, t / radius);
    }
    return w < 0 ? 1 : std::min(w, 1.0f);
  }
  // The fog's radius, over the nearest gizmo surface.
  float r = f.fadeOutRadius;
  for (int i = 0; i < gizmos; i++) {
    EnvFogGizmoInterface* gizmo = gizmoAt(*f.gizmos, i);
    float t = r;
    if (gizmo) gizmo->getDistance(p, r, t);
    r = std::min(r, t);
  }
  return r / f.fadeOutRadius;
}

Color EnvironmentFogVolume::colorAt(TeskContext& c, const Vector& p) const {
  const FogParams& f = *params;
  if (!f.colorTex) return f.color;
  moveHit(c, p);
  return f.colorTex->getTexColor(c).color;
}

Color EnvironmentFogVolume::averageColor(TeskContext& c, TextureInterface* tex, const Vector& a, const Vector& b,
                                         float c0, float c1, int subSamples, float jitter, const Color& fallback,
                                         float weight) const {
  if (!tex || !(std::fabs(weight) > smallWeight)) return fallback;
  const float length = (b - a).length();
  const int n = std::max(1, subSamples);
  Color sum(0.0f);
  float covered = 0;
  for (int k = 0; k < n; k++) {
    float lo = 0, hi = 0;
    if (!subCell(c0, c1, k, n, lo, hi)) continue;
    const float lambda = (hi - lo) * length;
    moveHit(c, a + (b - a) * ((1 - jitter) * lo + jitter * hi));
    sum += tex->getTexColor(c).color * (weight * lambda);
    covered += lambda;
  }
  return covered > smallWeight ? sum * (1 / covered) : sum;
}

Color EnvironmentFogVolume::emissionAt(TeskContext& c, const Vector& p) const {
  const FogParams& f = *params;
  moveHit(c, p);
  const float m = f.emissionMultTex ? f.emissionMultTex->getTexFloat(c) : f.emissionMult;
  if (!(m > smallWeight)) return Color(0.0f);
  return (f.emissionTex ? f.emissionTex->getTexColor(c).color : f.emission) * m;
}

float EnvironmentFogVolume::findScatterPoint(TeskContext& c, const Vector& a, const Vector& b, float jitter,
                                             float threshold, Vector& point, bool& found) const {
  const FogParams& f = *params;
  found = false;
  Vector d = b - a;
  const float length = d.length();
  // Counted in float: a ray to the far end of the scene has more steps than an int holds.
  const float steps = std::ceil(length / f.stepSize);
  int n = 1;
  float searched = length;
  if (steps <= float(f.maxSteps)) {
    n = std::max(int(steps), 1);
  } else {
    searched = f.stepSize * float(f.maxSteps);
    d = d * (searched / length);
    n = f.maxSteps;
  }
  const float step = searched / float(n);
  float t = 1;
  for (int i = 0; i < n; i++) {
    const Vector q = a + d * ((jitter + float(i)) / float(n));
    const float tn = t * std::exp(-f.extinction * densityAt(c, q, a, b) * step);
    if ((tn <= threshold && threshold < t) || tn < f.cutoffThreshold) {
      const float x = std::min(1.0f, (threshold - t) / (tn - t));
      point = (a + d * (float(i) / float(n))) * (1 - x) + (a + d * (float(i + 1) / float(n))) * x;
      found = true;
      return t;
    }
    t = tn;
  }
  return t;
}

void EnvironmentFogVolume::shadeSingleSample(TeskContext& c, TeskContext& at, const Vector& a, const Vector& b,
                                             Color& color, Color& transparency, TeskShadeData* shadeData) const {
  const FogParams& f = *params;
  if ((b - a).length() < shortestMarchSegment) return;
  Vector p;
  bool found = false;
  if (c.rayFlags & rayFlagShadow) {
    transparency = Color(findScatterPoint(at, a, b, halfJitter, 0, p, found));
    return;
  }
  const float threshold = at.getDMCParam(0);
  const float jitter = at.getDMCParam(1);
  findScatterPoint(at, a, b, jitter, threshold, p, found);
  if (!found) return;
  transparency = Color(0.0f);
  const float e = f.extinction * densityAt(at, p, a, b);
  if (std::exp(-e) >= clearStep) return;
  color += emissionAt(at, p);
  if (scatters(c)) color += scatteredLight(at, p, colorAt(at, p), e, shadeData);
}

void EnvironmentFogVolume::march(TeskContext& c, TeskContext& at, const Vector& gridOrigin, const Vector& a, Vector b,
                                 Color& color, Color& tacc, TeskShadeData* shadeData, bool simplified) const {
  const FogParams& f = *params;
  const float reach = float(f.maxSteps) * f.stepSize;
  float x = (b - a).length();
  if (x <= shortestMarchSegment) return;
  if (x > reach) {
    b = a + (b - a) * (reach / x);
    x = reach;
  }
  const Vector u = (b - a) * (1 / x);
  // Simplified: one step over the whole piece.
  const float dt = simplified ? 1.0f : f.stepSize / x;
  const int steps = int(std::min(float(f.maxSteps), std::max(1.0f, 1 / dt)));
  float pos = 1, cell = 0;
  if (!simplified) {
    const float g = std::ceil(dotf(a - gridOrigin, u) / f.stepSize) * f.stepSize;
    float f0 = (gridOrigin + u * g - a).length() / x;
    if (f0 < 1e-6f) f0 = dt;
    pos = std::min(f0, 1.0f);
    cell = f0 - dt;
  }
  // Each step draws from its own stretch of one sequence: the calling
  // sample's N steps follow each other.
  at.sampling.active = 1;
  at.sampling.sampleCount = c.sampling.sampleCount * uint32_t(steps);
  at.sampling.sampleIndex = 0;
  at.sampling.seedLow = marchSeed;
  at.sampling.seedHigh = 0;
  Vector prev = a;
  float prevPos = 0;
  const int texSamples = std::max(1, f.texSamples);
  const bool shadow = c.rayFlags & rayFlagShadow;
  const bool lit = scatters(c);
  for (int i = 0; i < f.maxSteps; i++) {
    at.sampling.sampleIndex = c.sampling.sampleIndex * uint32_t(steps) + uint32_t(i);
    const Vector q = a + (b - a) * pos;
    const float r = at.getDMCParam(i);
    const Vector s = prev + (q - prev) * r;
    float depth = 0, covered = 0;  // the step's optical depth over the length it covers
    if (!f.densityTex) {
      covered = (pos - prevPos) * x;
      depth = covered * f.extinction * densityAt(at, s, a, b);
    } else {
      for (int k = 0; k < texSamples; k++) {
        float lo = 0, hi = 0;
        if (!subCell(cell, cell + dt, k, texSamples, lo, hi)) continue;
        const float v = (1 - r) * lo + r * hi;
        depth += densityAt(at, a + (b - a) * v, a, b) * f.extinction * (hi - lo) * x;
        covered += (hi - lo) * x;
      }
    }
    const float tau = std::exp(-depth);
    prevPos = pos;
    if (tau < clearStep && !shadow) {
      // The emission multiplier where the density sampling left the hit.
      const float m = f.emissionMultTex ? f.emissionMultTex->getTexFloat(at) : f.emissionMult;
      Color e(0.0f);
      if (m > smallWeight)
        e = averageColor(at, f.emissionTex, a, b, cell, cell + dt, texSamples, r, f.emission, 1) * m;
      if (lit) {
        const Color fogColor = averageColor(at, f.colorTex, a, b, cell, cell + dt, texSamples, r, f.color, 1);
        // The light at the step counts by what of it reaches the ray.
        const Color weight = at.rayWeight;
        at.rayWeight = weight * (maxOf(tacc) * (1 - tau));
        e += scatteredLight(at, s, fogColor, covered > 1e-6f ? depth / covered : depth, shadeData);
        at.rayWeight = weight;
      }
      color += e * (1 - tau) * tacc;
    }
    tacc = tacc * tau;
    if (pos >= lastPosition) break;
    if (meanOf(tacc) < f.cutoffThreshold) {
      tacc = Color(0.0f);
      break;
    }
    cell += dt;
    prev = q;
    pos = std::min(1.0f, pos + dt);
  }
}

void EnvironmentFogVolume::shadeSegment(TeskContext& c, const Vector& gridOrigin, const Vector& a, const Vector& b,
                                        Color& color, Color& transparency, TeskShadeData* shadeData) const {
  const FogParams& f = *params;
  color = Color(0.0f);
  transparency = Color(1.0f);
  if ((b - a).length() <= shortestMarchSegment) return;
  int n = std::max(1, f.subdivs);
  if (c.rayType == rayKindGlossyMap || (c.rayFlags & (rayFlagGI | rayFlagGlossy))) n = 1;
  FogPoints points(c, shadeData, f.scatterGI);
  TeskContext& at = points.context();
  if (n > 1) {
    march(c, at, gridOrigin, a, b, color, transparency, shadeData, false);
  } else if (c.giDepth > 0 && f.simplifyGI && !(c.rayFlags & rayFlagCaustics)) {
    // A GI bounce through the fog: one step over the piece, its light
    // averaged, in place of a free path that leaves the bounce either
    // clear or opaque.
    march(c, at, gridOrigin, a, b, color, transparency, shadeData, true);
  } else {
    shadeSingleSample(c, at, a, b, color, transparency, shadeData);
  }
}

}  // namespace TeskEnvFog
