#include "platform/render/CoreShading.h"

#include "platform/core/TeskLights.h"
#include "platform/render/RenderContext.h"
#include "raycast/settings/SettingsLightLinker.h"

#include <algorithm>

namespace TUtils {

namespace {

// What a light sample's probability is when no sampling of the BRDF's own
// competes with it for the direction.
constexpr float unrivalledProbability = 1e18f;

bool isBlack(const Color& c) { return c.r <= 0 && c.g <= 0 && c.b <= 0; }

// Per component c / filter where the filter exceeds 1e-6 (the renderer's
// convention: sums over a filtered BRDF are kept without its filter).
Color divideByFilter(const Color& c, const Color& filter) {
  return Color(filter.r > 1e-6f ? c.r / filter.r : c.r, filter.g > 1e-6f ? c.g / filter.g : c.g,
               filter.b > 1e-6f ? c.b / filter.b : c.b);
}

// One sample of the environment light through the BRDF's eval (with its
// shadow ray). `rivalled`: the BRDF also traces children for these
// directions, so its eval weighs the sample against them.
Color sampleLight(RenderContext& rc, BRDFSampler& brdf, int flags, bool rivalled) {
  const EnvironmentLight& env = rc.frame().environment;
  if (env.isDark()) return Color(0.0f);
  const double u1 = rc.getDMCParam(0), u2 = rc.getDMCParam(1);
  const Vector L = env.sampleDirection(u1, u2);
  // The light does not reach through the surface itself.
  if (dotd(L, rc.viewSideNormal()) <= 0) return Color(0.0f);
  Color lightColor = env.lightColor(rc, L), origLightColor = lightColor;
  const float prob = rivalled ? EnvironmentLight::sampleProbability : unrivalledProbability;
  const Color c = brdf.eval(rc, L, lightColor, origLightColor, prob, flags);
  if (isBlack(c) || rc.occluded(L)) return Color(0.0f);
  return c;
}

// The share of the direction `d` that the light sampling took: the BRDF's
// eval with the light's probability over its eval without a rival. The
// BRDF's own samples that reach the environment along d keep the rest, so
// the two estimates add up to one whatever weighting the BRDF's eval uses
// (none: share 1, its samples add nothing; the power heuristic:
// p^2 / (t^2 + p^2)). Directions the light is never sampled in keep all.
float lightShare(RenderContext& rc, BRDFSampler& brdf, const Vector& d, int flags) {
  if (rc.frame().environment.isDark() || dotd(d, rc.viewSideNormal()) <= 0) return 0;
  Color a(1.0f), b(1.0f), c(1.0f), e(1.0f);
  const Color rivalled = brdf.eval(rc, d, a, b, EnvironmentLight::sampleProbability, flags);
  const Color alone = brdf.eval(rc, d, c, e, unrivalledProbability, flags);
  const float sum = alone.r + alone.g + alone.b;
  if (!(sum > 0)) return 0;
  return std::clamp((rivalled.r + rivalled.g + rivalled.b) / sum, 0.0f, 1.0f);
}

// Traces the BRDF's child for the core's adaptive sampler: setupContext aims
// it, the answer is the child's colour times its colour multiplier, and what
// the child sees of the environment without hitting anything keeps the share
// the light samples left for it.
class ChildSampler : public AdaptiveColorSampler {
public:
  ChildSampler(BRDFSampler& brdf, int pass, int lightFlags) : brdf(brdf), pass(pass), lightFlags(lightFlags) {}

  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override {
    weight = brdf.setupContext(parent, child, u, pass);
    if (weight == 0) return Color(0.0f);
    Color c = child.trace() * child.colorMultiplier;
    if (!(child.hitFlags & (hitFlagSurface | hitFlagOther)))
      c = c * (1 - lightShare(static_cast<RenderContext&>(parent), brdf, child.rayDir, lightFlags));
    return c;
  }
  void scaleResult(float) override {}

private:
  BRDFSampler& brdf;
  int pass;
  int lightFlags;
};

// Whether the light linker lets `light` illuminate the node of the hit.
bool illuminates(const LightTable* included, LightInterface* light) {
  if (!included) return true;
  for (int i = 0; i < included->count(); i++)
    if ((*included)[i] == light) return true;
  return false;
}

// The scene's lights at the hit through the BRDF: each light once, through
// its illuminate or sample by sample through its sampler.
Color sampleSceneLights(RenderContext& rc, BRDFSampler& brdf) {
  const RenderFrame& frame = rc.frame();
  if (frame.lights.empty()) return Color(0.0f);
  const LightTable* included = frame.linker ? frame.linker->getIncludedLights(rc.hitNodeID()) : nullptr;
  Color sum;
  for (LightInterface* light : frame.lights) {
    if (!illuminates(included, light)) continue;
    if (!frame.lightSamplers) {
      sum += light->illuminate(rc, brdf, nullptr);
      continue;
    }
    LightSampler* sampler = light->newSampler(rc);
    if (!sampler) continue;
    sum += sampler->eval(rc, brdf);
    light->releaseSampler(rc, sampler);
  }
  return sum;
}

}  // namespace

void coreTraceForward(RenderContext& rc, BRDFSampler& brdf, int doDiffuse) {
  if (rc.rayFlags & rayFlagShadow) {
    // A shadow ray asks only how much the surface lets through.
    ShadeResult& r = rc.mtlresult;
    r.color = Color(0.0f);
    r.transparency = brdf.getTransparency(rc);
    r.alpha = Color(1.0f);
    r.alphaTransparency = r.transparency;
    return;
  }
  BRDFSampler* saved = rc.shadingBRDF;
  rc.shadingBRDF = &brdf;
  Color color;
  Color lightMult(1.0f);
  const Color diffuse = brdf.getDiffuseColor(lightMult);
  if (doDiffuse && !isBlack(diffuse)) color += diffuse * rc.evalDiffuse();

  int streamId = 0;
  TeskContext* child = brdf.getNewContext(rc, streamId, 0);
  color += sampleLight(rc, brdf, evalFlagSpecular, child != nullptr);
  // The scene's lights come with the diffuse lighting when there is any.
  if (!(doDiffuse && !isBlack(diffuse))) color += sampleSceneLights(rc, brdf);
  if (child) {
    ChildSampler sampler(brdf, 0, evalFlagSpecular);
    Color traced;
    rc.adaptiveSample(traced, sampler, *child, std::max(1, brdf.getSubdivs(rc)), streamId);
    // Children come only from the context's own arena.
    color += brdf.filterTracedColor(rc, traced) * static_cast<RenderContext*>(child)->spawnFilter;
    rc.releaseContext(child);
  }
  color += brdf.getSelfIllumination(rc);

  const Color t = brdf.getTransparency(rc);
  ShadeResult& r = rc.mtlresult;
  r.color = color;
  r.transparency = t;
  r.alpha = brdf.getAlphaContribution(
      rc, Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b)));
  r.alphaTransparency = t;
  rc.shadingBRDF = saved;
}

Color coreEvalDiffuse(RenderContext& rc) {
  BRDFSampler* brdf = rc.shadingBRDF;
  if (!brdf || !(rc.hitFlags & hitFlagSurface) || (rc.rayFlags & rayFlagShadow)) return Color(0.0f);
  Color lightMult(1.0f);
  const Color diffuse = brdf->getDiffuseColor(lightMult);
  int streamId = 0;
  TeskContext* child = brdf->getNewContext(rc, streamId, 1);
  Color result = divideByFilter(sampleLight(rc, *brdf, evalFlagDiffuse, child != nullptr), diffuse);
  result += divideByFilter(sampleSceneLights(rc, *brdf), diffuse);
  if (child) {
    ChildSampler sampler(*brdf, 1, evalFlagDiffuse);
    Color gi;
    rc.adaptiveSample(gi, sampler, *child, std::max(1, brdf->getSubdivs(rc)), streamId);
    result += gi;
    rc.releaseContext(child);
  }
  return result;
}

}  // namespace TUtils
