// The subsurface estimators of FastSSSBSDF::traceForward: Naive (rays from a
// point inside the object to the surface around the shading point, each exit
// point lit and summed by the core's adaptive sampler) and Fast (the two
// pre-pass maps looked up over discs of the layer radii, or the direct back
// trace).
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "shading/sss/DiffuseBRDF_roughness.h"
#include "shading/sss/hostfastsss/FastSSSBSDF.h"

#include <algorithm>
#include <cmath>

namespace fastsss {

using TUtils::TeskContext;
using TUtils::Vector;

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
// The Naive probe: a glossy ray of weight 0.9 (the core's spawn kind 2).
constexpr unsigned kProbeFlags = TUtils::rayFlagGlossy;
constexpr float kProbeWeight = 0.9f;
// The sampler sequence of the Naive samples.
constexpr int kNaiveStreamId = 0xFA2456;
// The frame's helper axes (the second when the normal lies along the first).
const Vector kFrameAxis(0.643782f, 0.98432f, 0.324632f), kFrameAxisAlt(0.432902f, 0.43223f, 0.908953f);
// Below these a layer (its average) is off in the Fast estimate; the Fast
// estimate is black below the layers' mean.
constexpr float kLayerOn = 0.001f, kLayersOn = 1e-6f;
// A sample this close to the centre has no direction.
constexpr float kNoDirection = 1e-12f;

bool isBlack(const Color& c) { return c.r == 0 && c.g == 0 && c.b == 0; }

// One Naive sample at a time for the core's adaptive sampler.
class FastSSSSampler : public TUtils::AdaptiveColorSampler {
public:
  FastSSSSampler(const FastSSSBSDF& bsdf, TeskContext& rc) : bsdf(bsdf), v(bsdf.material->v), rc(rc) {}

  Color sample(TeskContext&, TeskContext& probe, float u1, float& weight) override {
    weight = 1;
    const float phi = kTwoPi * probe.getDMCParam(1);
    const NaivePick pick = pickNaiveLayer(u1, bsdf.layers.shallow, bsdf.layers.deep, v.shallowRadius, v.deepRadius);
    if (!(pick.weight > 0)) return Color(0.0f);
    const float rho = warpRadius(pick.radius, v.deepRadius, v.radialExponent);
    if (!std::isfinite(rho)) return Color(0.0f);
    const Vector Q = point + (u * std::cos(phi) + w * std::sin(phi)) * rho;
    float length = 0;
    const Vector r = TUtils::normalize(Q - centre, length);
    if (!(length * length > kNoDirection) || !std::isfinite(length)) return Color(0.0f);

    probe.rayOrigin = TUtils::TracePoint(centre);
    probe.rayDir = r;
    probe.rayMin = 0;
    probe.rayMax = 2.0 * double(v.deepRadius);
    probe.skipTag = skipTag;
    if (!probe.findNearestHit()) return Color(0.0f);
    const Vector H = probe.rayresult.wpoint, d = H - point;
    if ((d - N * TUtils::dotf(d, N)).length() > 2 * v.deepRadius) return Color(0.0f);
    const Vector g = probe.rayresult.gnormal;
    if (TUtils::dotf(g, r) < 0) return Color(0.0f);
    // The exit point as seen from outside.
    probe.rayDir = -g;
    probe.rayresult.backFace = 0;
    if (Texmap* bump = v.bumpTexmap) {
      TUtils::TeskShadeContext sc(probe, nullptr, 0);
      const Point3 p = sc.VectorTo(bump->EvalNormalPerturb(sc), REF_WORLD);
      const Vector n = probe.rayresult.normal + Vector(p.x, p.y, p.z) * v.bumpAmount;
      float len = 0;
      const Vector bumped = TUtils::normalize(n, len);
      if (len > 0 && std::isfinite(len)) probe.rayresult.normal = bumped;
    }
    TUtils::DiffuseBRDF_roughness b;
    b.init(probe, pick.deep ? bsdf.layers.deep : bsdf.layers.shallow);
    b.roughness = v.diffuseRoughness;
    b.weighLights = bsdf.weighLights;
    b.two_sided = 0;
    const Color direct = probe.evalLight(b, TeskContext::LightScope::sceneLights);
    b.traceForward(probe, 1);
    const Color result = direct * pick.weight + probe.mtlresult.color;
    sum += result;
    return result;
  }
  void scaleResult(float x) override { sum = sum * x; }

  const FastSSSBSDF& bsdf;
  const FastSSSValues& v;
  TeskContext& rc;
  Vector u, w, N, point, centre;
  int64_t skipTag = 0;
  Color sum{0.0f};
};

}  // namespace

Color FastSSSBSDF::naiveEstimate(TeskContext& rc) {
  const FastSSSValues& v = material->v;
  if (!(average(layers.shallow) + average(layers.deep) > 0)) return Color(0.0f);
  const Vector N = rc.rayresult.normal;
  TeskContext* probe = rc.newSpawnContext(TUtils::rayKindGlossy, Color(kProbeWeight), kProbeFlags, getDiffuseNormal(rc));
  if (!probe) return Color(0.0f);
  const double reach = double(v.deepRadius) * double(v.traceDepth);
  double c = reach;
  int64_t skip = 0;
  if (reach > 0) {
    probe->rayDir = -N;
    probe->rayMin = 0;
    probe->rayMax = 2 * reach;
    if (probe->findNearestHit()) {
      c = std::min(0.5 * probe->rayresult.distance, c);
      skip = probe->rayresult.surfaceTag;
    }
  }
  const unsigned flags = materialRayFlags(rc);
  const int count =
      (rc.rayType == TUtils::rayKindGlossyMap || (flags & TUtils::rayFlagPassThrough)) ? 1 : naiveSampleCount(v.subdivs);

  FastSSSSampler s(*this, rc);
  Vector cr = TUtils::crossf(N, kFrameAxis);
  if (TUtils::dotf(cr, cr) < kNoDirection) cr = TUtils::crossf(N, kFrameAxisAlt);
  s.u = TUtils::normalize(cr);
  s.w = TUtils::normalize(TUtils::crossf(N, s.u));
  s.N = N;
  s.point = rc.rayresult.wpoint;
  s.centre = s.point - N * float(c);
  s.skipTag = skip;
  Color result(0.0f);
  rc.adaptiveSample(result, s, *probe, count, kNaiveStreamId);
  rc.releaseContext(probe);
  return result;
}

Color FastSSSBSDF::fastEstimate(TeskContext& rc, int doDiffuse) {
  const FastSSSValues& v = material->v;
  const Color& S = layers.shallow;
  const Color& D = layers.deep;
  const Color& B = layers.back;
  const Color T = layers.total();
  if (0.5f * (average(D) + average(S)) < kLayersOn) return Color(0.0f);
  const unsigned flags = materialRayFlags(rc);
  const bool skip = rc.giDepth > 0 || (flags & TUtils::rayFlagGI);
  Color E(0.0f);
  if (!skip && doDiffuse) E = TUtils::sssIndirectIllumination(rc, T);

  const SSSLightMap& first = material->lightMaps[0];
  const SSSLightMap& second = material->lightMaps[1];
  TUtils::GlossyInterpolationMap* map1 = first.mapIndex >= 0 ? rc.getIrradianceMap(first.mapIndex) : nullptr;
  TUtils::GlossyInterpolationMap* map2 = second.mapIndex >= 0 ? rc.getIrradianceMap(second.mapIndex) : nullptr;
  const bool onSurface = !(rc.surfaceFlags & TUtils::surfaceFlagMatte);

  if (secondary || !map1) {
    if (!skip) E += backTrace(rc, v.backscatterDepth, B, v.diffuseRoughness, doDiffuse);
    return E;
  }
  auto over = [](const Color& a, const Color& b) {
    return Color(b.r > 0 ? a.r / b.r : 0.0f, b.g > 0 ? a.g / b.g : 0.0f, b.b > 0 ? a.b / b.b : 0.0f);
  };
  auto backLookup = [&] {
    SSSBackScatterSampler back(doDiffuse, v.backRadius, v.backscatterDepth, B, v.diffuseRoughness);
    return map2 && v.backscatterDepth > 0 ? map2->interpolate(rc, back, 0, B) : Color(0.0f);
  };
  if (rc.rayType == TUtils::rayKindGlossyMap && (flags & TUtils::rayFlagAllChannels) && !(flags & TUtils::rayFlagGI)) {
    // A pre-pass hit: one combined look-up of the first map (the sample it
    // stores serves both layers' radii later).
    if (onSurface) {
      SSSLightMapSampler light(doDiffuse, v.shallowRadius, T, v.diffuseRoughness);
      E += map1->interpolate(rc, light, 0, T);
    }
    if (average(B) > kLayerOn && rc.rayDepth == 0 && !skip) E += backLookup();
    return E;
  }
  if (onSurface && average(S) > kLayerOn) {
    SSSLightMapSampler light(doDiffuse, v.shallowRadius, T, v.diffuseRoughness);
    E += map1->interpolate(rc, light, 0, S) * over(S, T);
  }
  if (average(D) > kLayerOn) {
    SSSLightMapSampler light(doDiffuse, v.deepRadius, T, v.diffuseRoughness);
    E += map1->interpolate(rc, light, 0, D) * over(D, T);
  }
  if (average(B) > kLayerOn) E += backLookup();
  return E;
}

}  // namespace fastsss
