#include "platform/renderer/CoreShading.h"

#include "framework/TeskShadeData.h"
#include "framework/base/MathConstants.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskSurfaceProperties.h"
#include "platform/renderer/RenderContext.h"
#include "raycast/settings/SettingsLightLinker.h"
#include "shading/brdflib/LobeFrame.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// What a light sample's probability is when no sampling of the BRDF's own
// competes with it for the direction.
constexpr float unrivalledProbability = 1e18f;

// The sample stream of the core's own diffuse rays.
constexpr int coreDiffuseStreamId = 0x6d1f;

// The getNewContext modes of the diffuse lighting: a BRDF's diffuse child,
// and the sampled continuation of a BRDF's whole response (each sample one
// lobe chosen by its share, the child's colour multiplier the lobe's
// weight), asked for when it offers no diffuse child.
constexpr int diffuseChildMode = 1;
constexpr int sampledContinuationMode = 2;

bool isBlackColor(const Color& c) { return c.r <= 0 && c.g <= 0 && c.b <= 0; }

float average(const Color& c) { return (c.r + c.g + c.b) * (1.0f / 3.0f); }

// Per component c / filter where the filter exceeds 1e-6 (the renderer's
// convention: sums over a filtered BRDF are kept without its filter).
Color divideByFilter(const Color& c, const Color& filter) {
  return Color(filter.r > 1e-6f ? c.r / filter.r : c.r, filter.g > 1e-6f ? c.g / filter.g : c.g,
               filter.b > 1e-6f ? c.b / filter.b : c.b);
}

// The light of one light, its diffuse and specular parts apart.
struct LightParts {
  Color diffuse, specular;
};

// One sample of the environment light through the BRDF's eval, one eval per
// part of `flags` (the probabilities the sample has for each part as the
// BRDF weighs it), with its shadow ray, which passes transparent surfaces.
// Closes the light on the BRDF (lightFinished).
LightParts sampleEnvironment(RenderContext& rc, BRDFSampler& brdf, int flags, float diffuseProb,
                             float specularProb) {
  LightParts out;
  const EnvironmentLight& env = rc.frame().environment;
  if (env.isDark()) return out;
  const double u1 = rc.getDMCParam(0), u2 = rc.getDMCParam(1);
  const Vector L = env.sampleDirection(u1, u2);
  // The light does not reach through the surface itself.
  if (dotd(L, rc.viewSideNormal()) <= 0) return out;
  const Color lightColor = env.lightColor(rc, L);
  if (flags & evalFlagDiffuse) {
    Color c = lightColor, o = lightColor;
    out.diffuse = brdf.eval(rc, L, c, o, diffuseProb, evalFlagDiffuse);
  }
  if (flags & evalFlagSpecular) {
    Color c = lightColor, o = lightColor;
    out.specular = brdf.eval(rc, L, c, o, specularProb, evalFlagSpecular);
  }
  if (!isBlackColor(out.diffuse) || !isBlackColor(out.specular)) {
    const Color t = rc.transmittance(L);
    out.diffuse = out.diffuse * t;
    out.specular = out.specular * t;
    if (!(t == Color(1.0f))) brdf.multiplyLight(average(t));
  }
  brdf.lightFinished(1);
  return out;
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

// Whether the BRDF's eval weighs light samples against its own samples: a
// light sample of finite probability along the view-side normal counts less
// than one no BSDF sampling competes with. A BRDF that does not (its light
// samples count fully) leaves its own rays no light to find.
bool weighsLightSamples(RenderContext& rc, BRDFSampler& brdf, int flags) {
  const Vector n = rc.viewSideNormal();
  Color a(1.0f), b(1.0f), c(1.0f), e(1.0f);
  const Color rivalled = brdf.eval(rc, n, a, b, EnvironmentLight::sampleProbability, flags);
  const Color alone = brdf.eval(rc, n, c, e, unrivalledProbability, flags);
  const float sum = alone.r + alone.g + alone.b;
  return !(sum > 0) || rivalled.r + rivalled.g + rivalled.b < sum * (1 - 1e-6f);
}

// Traces the BRDF's child for the core's adaptive sampler: setupContext aims
// it, the answer is the child's colour times its colour multiplier, and what
// the child sees of the environment without hitting anything keeps the share
// the light samples left for it. For a BRDF whose light samples count fully
// the child's sample probability is 0, so that a light's surface it meets
// (which weighs its emission by the power heuristic of that probability
// against its own) adds nothing the light samples took already.
class ChildSampler : public AdaptiveColorSampler {
public:
  ChildSampler(BRDFSampler& brdf, int pass, int lightFlags, bool lightsWeighed)
      : brdf(brdf), pass(pass), lightFlags(lightFlags), lightsWeighed(lightsWeighed) {}

  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override {
    weight = brdf.setupContext(parent, child, u, pass);
    if (weight == 0) return Color(0.0f);
    if (!lightsWeighed) child.sampleProbability = 0;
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
  bool lightsWeighed;
};

// The core's own diffuse rays for a BRDF that offers no diffuse child:
// cosine-distributed about its diffuse normal (sample probability 2 cos),
// each weighed by the BRDF's diffuse eval without a rival light over that
// density, with the diffuse colour factored out, so that a diffuse layer of
// any roughness integrates to its colour. What a ray sees of the
// environment's light counts by its share against the light samples.
class CoreDiffuseSampler : public AdaptiveColorSampler {
public:
  CoreDiffuseSampler(BRDFSampler& brdf, const Color& diffuse, const Vector& n, bool lightsWeighed)
      : brdf(brdf), diffuse(diffuse), frame(n), lightsWeighed(lightsWeighed) {}

  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override {
    const float cosTheta = std::sqrt(std::max(0.0f, u));
    const float sinTheta = std::sqrt(std::max(0.0f, 1 - u));
    const float phi = twoPi * child.getDMCParam(1);
    const Vector dir = frame.u * (std::cos(phi) * sinTheta) + frame.v * (std::sin(phi) * sinTheta) + frame.w * cosTheta;
    RenderContext& rc = static_cast<RenderContext&>(parent);
    weight = 0;
    if (!(cosTheta > 1e-6f) || dotd(dir, rc.viewSideNormal()) <= 0) return Color(0.0f);
    Color a(1.0f), b(1.0f);
    const Color f = divideByFilter(brdf.eval(parent, dir, a, b, unrivalledProbability, evalFlagDiffuse), diffuse);
    if (isBlackColor(f)) return Color(0.0f);
    weight = 1;
    const float p = 2 * cosTheta;
    // As for a BRDF's own child: light samples that count fully leave the
    // environment and the lights nothing to add along the ray.
    child.sampleProbability = lightsWeighed ? p : 0;
    child.rayDirDx = child.rayDirDy = Vector();
    child.rayOrigin = parent.rayresult.hitPoint;
    Color c = child.traceUnitDir(dir, 0, 1e18);
    if (!(child.hitFlags & (hitFlagSurface | hitFlagOther)) && !parent.getOptions().lightMIS) c = Color(0.0f);
    return c * f * (2 / p);
  }
  void scaleResult(float) override {}

private:
  BRDFSampler& brdf;
  Color diffuse;
  LobeFrame frame;
  bool lightsWeighed;
};

// Whether the light linker lets `light` illuminate the node of the hit.
bool illuminates(const LightTable* included, LightInterface* light) {
  if (!included) return true;
  for (int i = 0; i < included->count(); i++)
    if ((*included)[i] == light) return true;
  return false;
}

// The lights that illuminate the hit (null: all of the scene's): those its
// shade data lists (EXT_LIGHT_LIST: a node's, or a fog's at a point inside
// it), else the light linker's for the hit's node. A point inside a medium
// whose shade data lists none is lit by every light.
const LightTable* lightsAtHit(RenderContext& rc) {
  TeskShadeData* sd = rc.rayresult.shadeData;
  if (auto* list = sd ? static_cast<LightListInterface*>(sd->getInterface(EXT_LIGHT_LIST)) : nullptr)
    if (const LightTable* lights = list->getLightList()) return lights;
  if (!(rc.hitFlags & hitFlagSurface)) return nullptr;
  LightLinkerInterface* linker = rc.frame().linker;
  return linker ? linker->getIncludedLights(rc.hitNodeID()) : nullptr;
}

// The BRDF as a light's evaluation sees it, keeping the diffuse and the
// specular parts of its answers apart (one eval per part); everything else
// goes to the BRDF itself.
class PartsBRDF final : public BRDFSampler {
public:
  explicit PartsBRDF(BRDFSampler& b) : b(b) {}
  Color getDiffuseColor(Color& m) override { return b.getDiffuseColor(m); }
  Vector getDiffuseNormal(const TeskContext& rc) override { return b.getDiffuseNormal(rc); }
  Color getLightMult(Color& m) override { return b.getLightMult(m); }
  Color eval(const TeskContext& rc, const Vector& dir, Color& lightColor, Color& origLightColor, float p,
             int flags) override {
    Color d, s;
    if ((flags & evalFlagDiffuse) && (flags & evalFlagSpecular)) {
      Color c = lightColor, o = origLightColor;
      d = b.eval(rc, dir, c, o, p, evalFlagDiffuse);
      s = b.eval(rc, dir, lightColor, origLightColor, p, evalFlagSpecular);
    } else if (flags & evalFlagDiffuse) {
      d = b.eval(rc, dir, lightColor, origLightColor, p, flags);
    } else {
      s = b.eval(rc, dir, lightColor, origLightColor, p, flags);
    }
    diffuse += d;
    specular += s;
    return d + s;
  }
  void multiplyLight(float k) override { b.multiplyLight(k); }
  void lightFinished(int x) override { b.lightFinished(x); }
  int useIrradianceMap() override { return b.useIrradianceMap(); }
  Color getTransparency(const TeskContext& rc) override { return b.getTransparency(rc); }

  // Splits a light's answer by the shares of the parts its evals gave.
  LightParts split(const Color& total) const {
    LightParts out;
    const Color sum = diffuse + specular;
    auto share = [](float part, float all) { return all > 0 ? std::clamp(part / all, 0.0f, 1.0f) : 0.0f; };
    const Color k(share(diffuse.r, sum.r), share(diffuse.g, sum.g), share(diffuse.b, sum.b));
    out.diffuse = total * k;
    out.specular = total - out.diffuse;
    return out;
  }
  void clear() { diffuse = specular = Color(0.0f); }

private:
  BRDFSampler& b;
  Color diffuse, specular;
};

// The scene's lights at the hit through the BRDF: each light once, through
// its illuminate or sample by sample through its sampler, then closed on the
// BRDF (lightFinished). With `parts`, the answers are split into their
// diffuse and specular parts; without, all of it is in `diffuse`.
LightParts sampleSceneLights(RenderContext& rc, BRDFSampler& brdf, bool parts) {
  LightParts sum;
  const RenderFrame& frame = rc.frame();
  if (frame.lights.empty()) return sum;
  const LightTable* included = lightsAtHit(rc);
  PartsBRDF split(brdf);
  BRDFSampler& through = parts ? static_cast<BRDFSampler&>(split) : brdf;
  for (LightInterface* light : frame.lights) {
    if (!illuminates(included, light)) continue;
    split.clear();
    Color c;
    if (!frame.lightSamplers) {
      c = light->illuminate(rc, through, nullptr);
    } else if (LightSampler* sampler = light->newSampler(rc)) {
      c = sampler->eval(rc, through);
      light->releaseSampler(rc, sampler);
    }
    brdf.lightFinished(1);
    if (!parts) {
      sum.diffuse += c;
      continue;
    }
    const LightParts p = split.split(c);
    sum.diffuse += p.diffuse;
    sum.specular += p.specular;
  }
  return sum;
}

// The share of the GI its diffuse rays gather that the hit's object
// receives (its surface properties' receive_gi).
float receivedGI(const RenderContext& rc) {
  const DefaultTeskSurfaceProperties* sp = surfacePropertiesAt(rc);
  return sp ? sp->properties.receiveGI : 1.0f;
}

// The diffuse lighting of `brdf` at the hit, its diffuse colour factored
// out. `selfShading`: the BRDF shades itself, so the light samples also
// take its specular part, left in rc.specularLight.
Color diffuseLighting(RenderContext& rc, BRDFSampler& brdf, bool selfShading) {
  Color lightMult(1.0f);
  const Color diffuse = brdf.getDiffuseColor(lightMult);
  const int lightFlags = selfShading ? (evalFlagDiffuse | evalFlagSpecular) : evalFlagDiffuse;
  int streamId = 0;
  TeskContext* child = brdf.getNewContext(rc, streamId, diffuseChildMode);
  int childMode = diffuseChildMode;
  // The evals a child's escapes are weighed against: its diffuse part, or
  // for a sampled continuation (which draws every lobe) all a light sample
  // took of the BRDF here.
  int childFlags = evalFlagDiffuse;
  if (!child) {
    // A BRDF that shades itself may sample its whole response instead (a
    // hair's lobes): its continuation gathers what reaches it.
    child = brdf.getNewContext(rc, streamId, sampledContinuationMode);
    childMode = sampledContinuationMode;
    childFlags = lightFlags;
  }
  // No child of its own: the core's diffuse rays.
  TeskContext* coreChild = nullptr;
  if (!child && !isBlackColor(diffuse))
    coreChild = rc.newSpawnContext(rayKindGlossy, diffuse, rayFlagGI, brdf.getDiffuseNormal(rc));
  const bool rivalled = child || coreChild;
  // A BRDF that shades itself traces its own specular rays (or has only
  // highlights, which its eval weighs against its lobes all the same): its
  // specular part takes the light's true probability.
  const LightParts env =
      sampleEnvironment(rc, brdf, lightFlags, rivalled ? EnvironmentLight::sampleProbability : unrivalledProbability,
                        EnvironmentLight::sampleProbability);
  const LightParts lights = sampleSceneLights(rc, brdf, selfShading);
  Color result = divideByFilter(env.diffuse, diffuse) + divideByFilter(lights.diffuse, diffuse);
  if (selfShading) rc.specularLight += env.specular + lights.specular;
  if (child) {
    ChildSampler sampler(brdf, childMode, childFlags, weighsLightSamples(rc, brdf, childFlags));
    Color gi;
    // A sampled continuation without a count of its own takes the frame's
    // diffuse rays.
    int n = brdf.getSubdivs(rc);
    if (childMode == sampledContinuationMode && n < 1) n = rc.getOptions().diffuseSubdivs;
    rc.adaptiveSample(gi, sampler, *child, std::max(1, n), streamId);
    result += gi * receivedGI(rc);
    rc.releaseContext(child);
  } else if (coreChild) {
    CoreDiffuseSampler sampler(brdf, diffuse, brdf.getDiffuseNormal(rc), weighsLightSamples(rc, brdf, evalFlagDiffuse));
    Color gi;
    rc.adaptiveSample(gi, sampler, *coreChild, std::max(1, rc.getOptions().diffuseSubdivs), coreDiffuseStreamId);
    result += gi * receivedGI(rc);
    rc.releaseContext(coreChild);
  }
  // The evals that weighed the diffuse rays are no light.
  if (rivalled) brdf.multiplyLight(0);
  return result;
}

// The hit's result: the shaded colour, the BRDF's transparency and alpha.
void finishResult(RenderContext& rc, BRDFSampler& brdf, const Color& color) {
  const Color t = brdf.getTransparency(rc);
  ShadeResult& r = rc.mtlresult;
  r.color = color;
  r.transparency = t;
  r.alpha = brdf.getAlphaContribution(
      rc, Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b)));
  r.alphaTransparency = t;
}

}  // namespace

float environmentLightWeight(const RenderContext& rc, float p) {
  if (!(p < 1e17f) || rc.frame().environment.isDark()) return 1;
  const double p2 = double(p) * p, l2 = double(EnvironmentLight::sampleProbability) * EnvironmentLight::sampleProbability;
  return float(p2 / (p2 + l2));
}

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
  // A material's evalLight took the light of this hit already.
  const bool lightDue = !rc.directLightTaken;
  const bool lit = lightDue && doDiffuse && !isBlackColor(diffuse);
  if (lit) color += diffuse * diffuseLighting(rc, brdf, false);

  int streamId = 0;
  TeskContext* child = brdf.getNewContext(rc, streamId, 0);
  // The environment reaches a BRDF's specular part as what its reflections
  // see, its light samples weighed against them; a BRDF that traces none
  // (highlights only) takes highlights from the scene's lights alone. Lit
  // by uniform samples of the whole sphere, a narrow highlight would be a
  // few bright pixels that more samples only multiply.
  if (lightDue && child)
    color += sampleEnvironment(rc, brdf, evalFlagSpecular, EnvironmentLight::sampleProbability,
                               EnvironmentLight::sampleProbability)
                 .specular;
  // The scene's lights come with the diffuse lighting when there is any.
  if (lightDue && !lit) color += sampleSceneLights(rc, brdf, false).diffuse;
  if (child) {
    ChildSampler sampler(brdf, 0, evalFlagSpecular, true);
    Color traced;
    rc.adaptiveSample(traced, sampler, *child, std::max(1, brdf.getSubdivs(rc)), streamId);
    // Children come only from the context's own arena.
    color += brdf.filterTracedColor(rc, traced) * static_cast<RenderContext*>(child)->spawnFilter;
    rc.releaseContext(child);
  }
  color += brdf.getSelfIllumination(rc);

  finishResult(rc, brdf, color);
  rc.shadingBRDF = saved;
}

namespace {

// The layers of a BRDF as one BRDF for the light evaluation: the diffuse
// part from the BRDF itself, the specular parts from its sub-BSDFs, each
// behind its layer's weight. It has no children of its own.
class LayeredBRDF final : public BRDFSampler {
public:
  static constexpr int maxLayers = 8;
  LayeredBRDF(BRDFSampler& b) : b(b) {
    Color w(1.0f);
    const int n = std::min(b.getNumSubBRDFs(), maxLayers);
    for (int i = 0; i < n; i++) {
      Color unused;
      BRDFSampler* sub = b.getSubBRDF(i, unused);
      if (!sub) continue;
      weights[count] = w;
      sub->getLightMult(w);
      subs[count++] = sub;
    }
  }
  Color getDiffuseColor(Color& m) override { return b.getDiffuseColor(m); }
  Vector getDiffuseNormal(const TeskContext& rc) override { return b.getDiffuseNormal(rc); }
  Color getLightMult(Color& m) override { return b.getLightMult(m); }
  Color eval(const TeskContext& rc, const Vector& dir, Color& lightColor, Color& origLightColor, float p,
             int flags) override {
    Color total;
    if (flags & evalFlagDiffuse) {
      Color c = lightColor, o = origLightColor;
      total += b.eval(rc, dir, c, o, p, evalFlagDiffuse);
    }
    if (flags & evalFlagSpecular)
      for (int i = 0; i < count; i++) {
        Color c = lightColor * weights[i], o = origLightColor * weights[i];
        total += subs[i]->eval(rc, dir, c, o, p, evalFlagSpecular);
      }
    const Color t = b.getTransparency(rc);
    lightColor = lightColor * t;
    origLightColor = origLightColor * t;
    return total;
  }
  void multiplyLight(float k) override { b.multiplyLight(k); }
  void lightFinished(int x) override { b.lightFinished(x); }
  int useIrradianceMap() override { return b.useIrradianceMap(); }
  Color getTransparency(const TeskContext& rc) override { return b.getTransparency(rc); }

  BRDFSampler& b;
  BRDFSampler* subs[maxLayers] = {};
  Color weights[maxLayers];
  int count = 0;
};

}  // namespace

void coreLayeredForward(RenderContext& rc, BRDFSampler& brdf) {
  LayeredBRDF layers(brdf);
  BRDFSampler* saved = rc.shadingBRDF;
  rc.shadingBRDF = &layers;
  Color color;
  Color lightMult(1.0f);
  const Color diffuse = brdf.getDiffuseColor(lightMult);
  const bool lit = !isBlackColor(diffuse);
  if (lit) color += diffuse * diffuseLighting(rc, layers, false);

  TeskContext* children[LayeredBRDF::maxLayers] = {};
  int streams[LayeredBRDF::maxLayers] = {};
  bool anyChild = false;
  for (int i = 0; i < layers.count; i++) {
    children[i] = layers.subs[i]->getNewContext(rc, streams[i], 0);
    anyChild = anyChild || children[i];
  }
  const float specularProb = anyChild ? EnvironmentLight::sampleProbability : unrivalledProbability;
  color += sampleEnvironment(rc, layers, evalFlagSpecular, specularProb, specularProb).specular;
  if (!lit) color += sampleSceneLights(rc, layers, false).diffuse;
  for (int i = 0; i < layers.count; i++) {
    if (!children[i]) continue;
    BRDFSampler& sub = *layers.subs[i];
    ChildSampler sampler(sub, 0, evalFlagSpecular, true);
    Color traced;
    // Subdivs square into samples; past 256 the count is capped.
    const int n = std::clamp(sub.getSubdivs(rc), 1, 256);
    rc.adaptiveSample(traced, sampler, *children[i], n * n, streams[i]);
    color += sub.filterTracedColor(rc, traced) * static_cast<RenderContext*>(children[i])->spawnFilter * layers.weights[i];
    rc.releaseContext(children[i]);
  }
  color += brdf.getSelfIllumination(rc);

  finishResult(rc, brdf, color);
  rc.shadingBRDF = saved;
}

Color coreEvalSceneLights(RenderContext& rc, BRDFSampler& brdf) { return sampleSceneLights(rc, brdf, false).diffuse; }

void coreEvalMatte(RenderContext& rc, Color& unshadowed, Color& shadowed) {
  unshadowed = shadowed = Color(0.0f);
  const EnvironmentLight& env = rc.frame().environment;
  if (env.isDark() || !(rc.hitFlags & hitFlagSurface)) return;
  const LobeFrame frame(rc.viewSideNormal());
  const int n = std::max(1, rc.getOptions().diffuseSubdivs);
  for (int i = 0; i < n; i++) {
    const float u = (float(i) + rc.getDMCParam(0)) / float(n);
    const float cosTheta = std::sqrt(u), sinTheta = std::sqrt(std::max(0.0f, 1 - u));
    const float phi = twoPi * rc.getDMCParam(1);
    const Vector dir = frame.u * (std::cos(phi) * sinTheta) + frame.v * (std::sin(phi) * sinTheta) + frame.w * cosTheta;
    // A white Lambert surface reflects the mean radiance over cosine-distributed directions.
    const Color le = env.lightColor(rc, dir) * (EnvironmentLight::sampleProbability * 0.5f);
    unshadowed += le;
    shadowed += le * rc.transmittance(dir);
  }
  unshadowed *= 1.0f / float(n);
  shadowed *= 1.0f / float(n);
}

Color coreEvalDiffuse(RenderContext& rc) {
  BRDFSampler* brdf = rc.shadingBRDF;
  if (!brdf || !(rc.hitFlags & hitFlagSurface) || (rc.rayFlags & rayFlagShadow) || rc.directLightTaken)
    return Color(0.0f);
  return diffuseLighting(rc, *brdf, true);
}

Color coreEvalLight(RenderContext& rc, BRDFSampler& brdf) {
  BRDFSampler* saved = rc.shadingBRDF;
  const Color savedSpecular = rc.specularLight;
  rc.shadingBRDF = &brdf;
  rc.specularLight = Color(0.0f);
  Color lightMult(1.0f);
  const Color diffuse = brdf.getDiffuseColor(lightMult);
  const Color light = diffuseLighting(rc, brdf, true);
  // A BRDF without a diffuse colour (one whose eval colours the light itself) keeps the light as it came.
  const Color c = (isBlackColor(diffuse) ? light : diffuse * light) + rc.specularLight;
  rc.specularLight = savedSpecular;
  rc.shadingBRDF = saved;
  return c;
}

}  // namespace TUtils
