/*
 * Shades a stack of layers as one BSDF by turning their colours, flags and BRDFs into weights and
 * summing the layers' answers under those weights. The setters only store values and clear the
 * prepared flag; prepare does the work at the first question that needs weights, and later
 * questions reuse its result until a setter runs again. getDiffuseColor, getLightMult and eval
 * also scale the caller's light by what passes the stack, while traceForward writes colour and
 * transparency into the context's material result.
 */
#include "platform/core/LayeredBSDF.h"

#include "platform/core/TeskContext.h"

#include <algorithm>

namespace TUtils {

namespace {

// Into [0, 1] per component; NaN counts as 0.
float unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
Color clampUnit(const Color& c) { return Color(unit(c.r), unit(c.g), unit(c.b)); }

bool isBlack(const Color& c) { return !(c.r > 0 || c.g > 0 || c.b > 0); }

const Color white(1.0f);

}  // namespace

LayeredBSDF::~LayeredBSDF() = default;

void LayeredBSDF::setNumBSDFs(TeskContext& rc, int n, int additiveMode) {
  owner = &rc;
  layers.assign(size_t(std::max(n, 0)), Layer());
  additive = additiveMode;
  overall = Color(0.0f);
  prepared = false;
}

void LayeredBSDF::setTransparency(const Color& t) {
  overall = t;
  prepared = false;
}

void LayeredBSDF::setBSDF(int i, BSDFSampler* bsdf, const Color& color, int flag) {
  if (i < 0 || i >= getNumBSDFs()) return;
  Layer& l = layers[size_t(i)];
  l.bsdf = bsdf;
  l.color = color;
  l.flag = flag;
  prepared = false;
}

BSDFSampler* LayeredBSDF::getBSDF(int i) const {
  return i >= 0 && i < getNumBSDFs() ? layers[size_t(i)].bsdf : nullptr;
}

void LayeredBSDF::prepare(const TeskContext& rc) {
  if (prepared) return;
  const Color t = clampUnit(overall);
  const Color open = white - t;
  Color through = white;  // P_i, stacked
  Color taken;            // sum of w_i (1 - t_i), additive
  for (Layer& l : layers) {
    l.brdf = nullptr;
    if (l.bsdf) {
      // The layer sees the back when exactly one of the hit and its flag says so: a flagged layer
      // on a back-face hit sees a front. The back-side BRDF is only a fallback for a BSDF that
      // gives no front one.
      const bool fromBack = (rc.rayresult.backFace != 0) != (l.flag != 0);
      l.brdf = l.bsdf->getBRDF(bsdfSideFront);
      if (!l.brdf && fromBack) l.brdf = l.bsdf->getBRDF(bsdfSideBack);
    }
    l.transparency = l.brdf ? clampUnit(l.brdf->getTransparency(rc)) : white;
    // Without a BRDF the colour given is ignored: white makes the weight 0 and leaves the light
    // passing on unchanged.
    const Color c = l.brdf ? clampUnit(l.color) : white;
    const Color w = white - c;
    if (additive) {
      l.weight = w;
      taken += w * (white - l.transparency);
    } else {
      // Taken before through is reduced, since a layer does not shade itself. Two opaque layers of
      // colour 0.5 get 0.5 and 0.25, and 0.25 passes.
      l.weight = w * through;
      through = through * (c + w * l.transparency);
    }
  }
  if (additive) {
    // Three opaque layers of colour 0.5 take 1.5, so the scale is 2/3, each weight becomes 1/3 and
    // nothing passes. At a sum of 1 or less the weights stay as they are.
    const Color scale(taken.r > 1 ? 1 / taken.r : 1, taken.g > 1 ? 1 / taken.g : 1, taken.b > 1 ? 1 / taken.b : 1);
    Color reflected;
    for (Layer& l : layers) {
      l.weight = l.weight * scale;
      reflected += l.weight * (white - l.transparency);
    }
    through = clampUnit(white - reflected);
  }
  for (Layer& l : layers) l.weight = l.weight * open;
  passed = t + open * through;
  prepared = true;
}

Color LayeredBSDF::getLayerWeight(int i) {
  if (i < 0 || i >= getNumBSDFs() || !owner) return Color(0.0f);
  prepare(*owner);
  return layers[size_t(i)].weight;
}

Color LayeredBSDF::getTransparency(const TeskContext& rc) {
  prepare(rc);
  return passed;
}

Color LayeredBSDF::getDiffuseColor(Color& lightMult) {
  Color sum;
  if (!owner) return sum;
  prepare(*owner);
  for (Layer& l : layers) {
    if (!l.brdf || isBlack(l.weight)) continue;
    // A copy for each layer, because the callee takes it by reference and may change it; the
    // caller's value is scaled once, after the loop.
    Color m = lightMult * l.weight;
    sum += l.brdf->getDiffuseColor(m);
  }
  lightMult = lightMult * passed;
  return sum;
}

Vector LayeredBSDF::getDiffuseNormal(const TeskContext& rc) {
  prepare(rc);
  // The first unflagged layer that carries weight decides; with none, the base class answers.
  for (Layer& l : layers)
    if (l.brdf && !l.flag && !isBlack(l.weight)) return l.brdf->getDiffuseNormal(rc);
  return BRDFSampler::getDiffuseNormal(rc);
}

Color LayeredBSDF::getLightMult(Color& lightMult) {
  Color sum;
  if (!owner) return sum;
  prepare(*owner);
  for (Layer& l : layers) {
    if (!l.brdf || isBlack(l.weight)) continue;
    Color m = lightMult * l.weight;
    sum += l.brdf->getLightMult(m);
  }
  lightMult = lightMult * passed;
  return sum;
}

Color LayeredBSDF::eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
                        float probLight, int flags) {
  prepare(rc);
  Color sum;
  // A flagged layer evaluates its light samples with the hit seen from its
  // own side, as it shades in traceForward (a BSDF may read the context's
  // normal in eval). The view is put back exactly before eval returns, so
  // the caller's context is unchanged.
  TeskContext& view = const_cast<TeskContext&>(rc);
  for (Layer& l : layers) {
    if (!l.brdf || isBlack(l.weight)) continue;
    Color c = lightColor * l.weight, o = origLightColor * l.weight;
    // Ends with each pass of the loop, so the next layer starts from the caller's view again.
    const HitFromOtherSide side(view, l.flag != 0);
    sum += l.brdf->eval(rc, direction, c, o, probLight, flags);
  }
  lightColor = lightColor * passed;
  origLightColor = origLightColor * passed;
  return sum;
}

void LayeredBSDF::multiplyLight(float k) {
  for (Layer& l : layers)
    if (l.brdf) l.brdf->multiplyLight(k);
}

void LayeredBSDF::lightFinished(int x) {
  for (Layer& l : layers)
    if (l.brdf) l.brdf->lightFinished(x);
}

int LayeredBSDF::useIrradianceMap() {
  int bits = 0;
  for (Layer& l : layers)
    if (l.brdf) bits |= l.brdf->useIrradianceMap();
  return bits;
}

int LayeredBSDF::getSubdivs(const TeskContext& rc) {
  prepare(rc);
  int n = 0;
  for (Layer& l : layers)
    if (l.brdf) n = std::max(n, l.brdf->getSubdivs(rc));
  return n;
}

Color LayeredBSDF::getSelfIllumination(const TeskContext& rc) {
  prepare(rc);
  Color sum;
  for (Layer& l : layers)
    if (l.brdf && !isBlack(l.weight)) sum += l.brdf->getSelfIllumination(rc) * l.weight;
  return sum;
}

void LayeredBSDF::traceForward(TeskContext& rc, int doDiffuse) {
  prepare(rc);
  ShadeResult& r = rc.mtlresult;
  Color color;
  if (!(rc.rayFlags & rayFlagShadow)) {
    // Each layer shades itself as the core shades any BRDF, its traced
    // children behind its weight.
    BRDFSampler* savedBRDF = rc.shadingBRDF;
    const Color savedSpecular = rc.specularLight, savedWeight = rc.rayWeight;
    for (Layer& l : layers) {
      if (!l.brdf || isBlack(l.weight)) continue;
      rc.shadingBRDF = l.brdf;
      // Cleared per layer so that the sum below holds this layer's own specular light and not that
      // of the layers before it.
      rc.specularLight = Color(0.0f);
      rc.rayWeight = savedWeight * l.weight;
      {
        const HitFromOtherSide view(rc, l.flag != 0);
        l.brdf->traceForward(rc, doDiffuse);
      }
      color += (r.color + rc.specularLight) * l.weight;
    }
    rc.shadingBRDF = savedBRDF;
    rc.specularLight = savedSpecular;
    rc.rayWeight = savedWeight;
  }
  // Set after the loop, because the layers write their own results into the same r.
  r.color = color;
  r.transparency = passed;
  // A shadow ray skips the layers' shading, so its colour stays black and its alpha is full; only
  // the transparency still depends on them.
  r.alpha = (rc.rayFlags & rayFlagShadow) ? white : white - passed;
  r.alphaTransparency = passed;
  if (channels && rc.channels && !(rc.rayFlags & rayFlagShadow))
    for (int i = 0; i < channels->count(); i++) rc.channels->writeChannel((*channels)[i], color);
}

}  // namespace TUtils
