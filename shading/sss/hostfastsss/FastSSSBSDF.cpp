/*
 * Carries a subsurface material from render begin through each shading point to render end. begin
 * must run before lend, which takes a BSDF from the thread's pool and fills it with the composited
 * layers and the secondary decision. That decision steers the rest: eval answers with rough
 * diffuse light only when it is set, and traceForward adds such light to the Naive or Fast
 * estimate. end frees the pools and takes the map owners out of the renderer.
 */
#include "shading/sss/hostfastsss/FastSSSBSDF.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/sdk/Texmap.h"
#include "shading/sss/DiffuseBRDF_roughness.h"

#include <algorithm>
#include <cmath>

namespace fastsss {

using TUtils::TeskContext;
using TUtils::Vector;

namespace {

// Below it a path carries nothing worth shading.
constexpr float kSmallestPathWeight = 1e-6f;
// The ray flags that make a context secondary: GI, pass-through, glossy and
// off the camera path.
constexpr unsigned kSecondaryFlags = TUtils::rayFlagGI | TUtils::rayFlagPassThrough | TUtils::rayFlagGlossy |
                                     TUtils::rayFlagNonCameraPath;

bool prepassCameraHit(const TeskContext& rc) {
  return rc.rayType == TUtils::rayKindGlossyMap && rc.rayDepth == 0 && !(rc.rayFlags & TUtils::rayFlagShadow);
}

bool finite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

}  // namespace

unsigned materialRayFlags(const TeskContext& rc) {
  if (!prepassCameraHit(rc)) return rc.rayFlags;
  // Left in place, the GI bit would make secondaryShading true for a pre-pass camera hit, and
  // fastEstimate would then turn to the back trace before reaching its pre-pass look-up of the
  // first map.
  return (rc.rayFlags & ~unsigned(TUtils::rayFlagGI)) | TUtils::rayFlagAllChannels;
}

bool secondaryShading(const TeskContext& rc, bool frameSecondary) {
  const unsigned f = materialRayFlags(rc);
  return (f & kSecondaryFlags) || rc.giDepth > 0 || !(f & TUtils::rayFlagAllChannels) || frameSecondary;
}

Color FastSSSBSDF::getDiffuseColor(Color& lightMult) {
  const Color c = colour * lightMult;
  // The multiplier is used up here: a second call with the same variable gives black.
  lightMult = Color(0.0f);
  return c;
}

Vector FastSSSBSDF::getDiffuseNormal(const TeskContext& rc) { return TUtils::sssShadingNormal(rc); }

Color FastSSSBSDF::eval(const TeskContext&, const Vector& L, Color& lightColor, Color& origLightColor, float probLight,
                        int flags) {
  if (!secondary) return Color(0.0f);
  Color result(0.0f);
  if (flags & kEvalDiffuse) {
    // Light from behind is clamped to 0, since a negative cosine raised to a fractional power
    // would be NaN.
    const double c = std::max(0.0, TUtils::dotd(L, normal));
    result = lightColor * colour * float(roughDiffuseFactor(c, roughness, weighLights != 0, probLight));
  }
  // Cleared only after the result has read lightColor, and also when the diffuse flag is absent;
  // the early return above leaves both colours as they were.
  lightColor = origLightColor = Color(0.0f);
  return result;
}

TUtils::BRDFSampler* FastSSSBSDF::getBRDF(TUtils::BSDFSide side) {
  return side == TUtils::bsdfSideBack ? nullptr : this;
}

void FastSSSBSDF::traceForward(TeskContext& rc, int doDiffuse) {
  TUtils::ShadeResult& r = rc.mtlresult;
  auto settle = [&](const Color& c) {
    r.color = c;
    r.transparency = r.alphaTransparency = Color(0.0f);
    r.alpha = Color(1.0f);
  };
  if (average(rc.rayWeight) < kSmallestPathWeight || (rc.rayFlags & TUtils::rayFlagShadow)) {
    settle(Color(0.0f));
    return;
  }
  Color e = material->v.algorithm == fsssFast ? fastEstimate(rc, doDiffuse) : naiveEstimate(rc);
  // What no block value should give, kept out of the image all the same.
  if (!finite(e)) e = Color(0.0f);
  // This core lights a BRDF through its own traceForward: the rough diffuse
  // light of secondary shading (eval answers black otherwise).
  const Color direct = secondary ? rc.evalLight(*this, TeskContext::LightScope::sceneLights) : Color(0.0f);
  settle(e + direct);
  // The channels get the subsurface estimate alone, so on secondary hits they leave out `direct`,
  // which r.color includes.
  if (rc.channels)
    for (int i = 0; i < material->renderChannels.count(); i++) rc.channels->writeChannel(material->renderChannels[i], e);
}

Color FastSSSMaterial::layerColor(ShadeContext* sc, Texmap* map, const Color& K, float amount) const {
  // Without a map the plain colour still goes through the exponent; alpha and amount play no part.
  if (!map || !sc) return blendLayer(K, false, K, 0, 0, v.colorExponent);
  const AColor c = map->EvalColor(*sc);
  return blendLayer(K, true, Color(c.r, c.g, c.b), c.a, amount, v.colorExponent);
}

void FastSSSMaterial::begin(TUtils::TeskRenderer* renderer, int prepassRate, int interpolationSamples) {
  const int threads = TUtils::renderThreadCount(renderer);
  pools.init(threads);
  for (SSSLightMap& m : lightMaps) {
    m.release();
    // These settings must stand before registration, because newIrradianceMap reads them when the
    // core asks for a map.
    m.threadCount = threads;
    m.prepassRate = prepassRate;
    m.interpolationSamples = interpolationSamples;
  }
  if (v.algorithm != fsssFast) return;
  for (SSSLightMap& m : lightMaps) m.registerWith(renderer);
}

// The destructor calls this too, with a null renderer, so it must work after an earlier end; each
// owner remembers its own renderer.
void FastSSSMaterial::end(TUtils::TeskRenderer*) {
  pools.freeMem();
  renderChannels.setCount(0);
  // An owner left in the renderer would outlive the material.
  for (SSSLightMap& m : lightMaps) m.release();
}

TUtils::BSDFSampler* FastSSSMaterial::lend(TeskContext& rc, ShadeContext* sc) {
  if (!pools.allocated()) return nullptr;
  FastSSSBSDF* b = pools.take(rc);
  if (!b) return nullptr;
  // A pooled object can still hold its last point's values, so each data member FastSSSBSDF
  // declares is set here.
  b->material = this;
  b->layers = compositeLayers(layerColor(sc, v.shallowTexmap, v.shallowColor, v.shallowAmount),
                              layerColor(sc, v.deepTexmap, v.deepColor, v.deepAmount),
                              layerColor(sc, v.backTexmap, v.backColor, v.backAmount));
  b->secondary = secondaryShading(rc, frameSecondary != 0) ? 1 : 0;
  b->colour = b->layers.total();
  b->roughness = v.diffuseRoughness;
  b->weighLights = TUtils::sssWeighsLightSamples(rc) ? 1 : 0;
  b->two_sided = 0;
  b->normal = TUtils::sssShadingNormal(rc);
  return b;
}

}  // namespace fastsss
