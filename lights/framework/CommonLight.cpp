/*
 * Derives a light's frame state from its animatable parameters, then answers shading and photon
 * queries from that state. renderBegin has to fill the channel lists before frameBegin runs,
 * because frameBegin counts two of them to set the split flag. With two or more motion samples,
 * frameBegin also tabulates position, transform and inverse over the shutter interval, and the
 * query methods blend two neighbouring entries found by motionSampleWeights; otherwise they return
 * the single frame transform. evalSampleThroughBRDF gathers the diffuse and specular sums that
 * writeChannels can send to the matching channels.
 */
#include "lights/framework/CommonLight.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskShading.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

// The bound parameters land straight in the members. The four channel lists have no binding:
// renderBegin reads them by name through fillChannelList, so the names here and there must stay
// the same.
void CommonLight::declareParams(ParamBlock<CommonLight> p) {
  p.Bool("enabled", true,
         "true if the light is casting light (turned on) and false otherwise; it only makes sense to use this "
         "parameter if it is animated, or if another object depends on this node but it must not be rendered")
      .bind(&CommonLight::enabled);
  p.Transform("transform", Transform::identity()).bind(&CommonLight::transformParam);
  p.Color("color", Color(1, 1, 1), "Color of the light").bind(&CommonLight::color);
  p.Texture("color_tex", "A color texture that if present will override the color parameter")
      .bind(&CommonLight::color_tex);
  p.Bool("shadows", true, "true if the light casts shadows and false otherwise").bind(&CommonLight::shadows);
  p.Color("shadowColor", Color(0, 0, 0), "The shadow color. Anything but black is not physically accurate.")
      .bind(&CommonLight::shadowColor);
  p.Texture("shadowColor_tex", "A color texture that if present will override the shadowColor parameter")
      .bind(&CommonLight::shadowColor_tex);
  p.Float("shadowBias", 0.0f,
          "Shadow offset from the surface. Helps to prevent polygonal shadow artifacts on low-poly surfaces.")
      .bind(&CommonLight::shadowBias);
  p.Int("photonSubdivs", 500).bind(&CommonLight::photonSubdivs);
  p.Int("causticSubdivs", 1000).bind(&CommonLight::causticSubdivs);
  p.Float("diffuseMult", 1.0f, "Multiplier for the diffuse photons.").bind(&CommonLight::diffuseMult);
  p.Float("causticMult", 1.0f, "Multiplier for the caustic photons.").bind(&CommonLight::causticMult);
  p.Float("cutoffThreshold", 0.001f,
          "Light cut-off threshold (speed optimization). If the light intensity for a point is below this "
          "threshold, the light will not be computed.")
      .bind(&CommonLight::cutoffThreshold);
  p.Bool("affectDiffuse", true, "true if the light produces diffuse lighting and false otherwise")
      .bind(&CommonLight::affectDiffuse);
  p.Bool("affectSpecular", true, "true if the light produces specular hilights and false otherwise")
      .bind(&CommonLight::affectSpecular);
  p.Bool("bumped_below_surface_check", false,
         "true if the bumped normal should be used to check if the light dir is below the surface")
      .bind(&CommonLight::bumped_below_surface_check);
  p.Int("nsamples", 0, "Number of parameter samples for motion blur.").bind(&CommonLight::nsamples);
  p.Float("diffuse_contribution", 1.0f, "Diffuse contribution for the light").bind(&CommonLight::diffuse_contribution);
  p.Float("specular_contribution", 1.0f, "Specular contribution for the light")
      .bind(&CommonLight::specular_contribution);
  p.Plugin("channels", EXT_RENDER_CHANNEL, "Render channels the result of this light will be written to").list();
  p.Plugin("channels_raw", EXT_RENDER_CHANNEL,
           "Render channels the raw diffuse result of this light will be written to")
      .list();
  p.Plugin("channels_diffuse", EXT_RENDER_CHANNEL,
           "Render channels the diffuse result of this light will be written to")
      .list();
  p.Plugin("channels_specular", EXT_RENDER_CHANNEL,
           "Render channels the specular result of this light will be written to")
      .list();
  p.Bool("use_global_light_level", true, "true if the light should use the global light level setting")
      .bind(&CommonLight::use_global_light_level);
}

namespace {

TracePoint subtract(const TracePoint& a, const TracePoint& b) { return TracePoint(a.x - b.x, a.y - b.y, a.z - b.z); }

}  // namespace

// With y = M x + o, the inverse is x = M⁻¹ y - M⁻¹ o, so the offset is the negated product of the
// inverted matrix and the old offset. A scale of 2 with offset (4, 0, 0) gives scale 0.5 and
// offset (-2, 0, 0); the world point 6 maps back to 1.
TraceTransform invertLightTransform(const TraceTransform& t) {
  TraceTransform inv;
  Matrix m;
  // A singular matrix gives all zeros, so every point maps to the origin.
  if (!t.m.tryInverse(m)) return TraceTransform(Matrix::zero(), TracePoint());
  inv.m = m;
  // -(m x offset) in double precision.
  for (int i = 0; i < 3; i++) {
    const Vector r = m.row(i);
    const double v = -(double(r.x) * t.offs.x + double(r.y) * t.offs.y + double(r.z) * t.offs.z);
    (i == 0 ? inv.offs.x : i == 1 ? inv.offs.y : inv.offs.z) = v;
  }
  return inv;
}

void CommonLight::renderBegin(TeskRenderer* r) {
  renderer = r;
  fillChannelList(*this, "channels", channels);
  fillChannelList(*this, "channels_raw", channels_raw);
  fillChannelList(*this, "channels_diffuse", channels_diffuse);
  fillChannelList(*this, "channels_specular", channels_specular);
}

// Emptied lists make the loops in writeChannels do nothing until the next renderBegin.
void CommonLight::renderEnd(TeskRenderer*) {
  channels.setCount(0);
  channels_raw.setCount(0);
  channels_diffuse.setCount(0);
  channels_specular.setCount(0);
}

// Samples are spread evenly with both shutter ends included: for n = 3 and a shutter from 10 to 11
// the times are 10, 10.5 and 11. Below two samples the divisor n - 1 would be zero, so the opening
// time is returned.
double CommonLight::sampleTime(int k) const {
  return motionSamples < 2 ? shutterOpen : shutterOpen + double(k) / double(motionSamples - 1) * (shutterClose - shutterOpen);
}

// The steps depend on each other: the base call comes first, the transform is derived from
// transformParam next, and motionSamples and the shutter times must be set before sampleTime is
// used in the loop at the end.
void CommonLight::frameBegin(TeskRenderer* r) {
  TeskPluginInterface::frameBegin(r);
  renderer = r;
  transform = TraceTransform(transformParam);
  // Placed relative to the frame's origin, as the geometry and the per-sample
  // transforms below are.
  if (r && getParameter("transform")) transform.offs = subtract(transform.offs, r->getFrameData().sceneOrigin);
  // Taken after the origin is subtracted, so that it maps points relative to that same origin.
  itransform = invertLightTransform(transform);
  // This mode overrides the light's own switch. It stands before the invertibility test, so a
  // singular transform still turns the light off.
  if (r && r->getSequenceData().renderMode == 2) enabled = 1;
  // A light scaled to nothing has no inverse: it is off for the frame.
  if (enabled && !checkInvertible(transform.m, r)) enabled = 0;

  // A part whose contribution is practically zero loses its flag, so no BRDF evaluation is spent
  // on it. The absolute value keeps negative contributions in use.
  affectFlags = 0;
  if (affectSpecular) affectFlags |= lightFlagSpecular;
  if (affectDiffuse && std::fabs(diffuse_contribution) >= 1e-6f) affectFlags |= lightFlagDiffuse;
  if (std::fabs(specular_contribution) < 1e-6f) affectFlags &= ~lightFlagSpecular;
  // The parts are evaluated apart only when one combined call cannot give the answer: a
  // contribution differs from 1, or a channel wants the diffuse or specular part alone.
  splitFlag = std::fabs(diffuse_contribution - 1) > 1e-6f || std::fabs(specular_contribution - 1) > 1e-6f ||
              channels_diffuse.count() > 0 || channels_specular.count() > 0;

  // A count below 1 from the core counts as 1.
  motionSamples = r ? std::max(1, determineMotionBlurSamples(r->getSequenceData(), nsamples)) : 1;
  if (r) {
    shutterOpen = r->getFrameData().mbIntervalStart;
    shutterClose = r->getFrameData().mbIntervalEnd;
  }
  // Cleared on every frame, since the count may drop from one frame to the next. Empty tables send
  // positionAt, transformAt and inverseAt to the single frame transform.
  positions.setCount(0);
  transforms.setCount(0);
  itransforms.setCount(0);
  if (motionSamples < 2) return;
  const int n = motionSamples;
  positions.setCount(n, true);
  transforms.setCount(n, true);
  itransforms.setCount(n, true);
  // r is not null from here on, because motionSamples is 1 without a renderer and the function has
  // already returned.
  TeskPluginParameter* param = getParameter("transform");
  for (int k = 0; k < n; k++) {
    TraceTransform t(Transform::identity());
    if (param) {
      t = TraceTransform(param->getTransform(0, sampleTime(k)));
      t.offs = subtract(t.offs, r->getFrameData().sceneOrigin);
    }
    transforms[k] = t;
    positions[k] = t.offs;
    itransforms[k] = invertLightTransform(t);
  }
}

// For n = 5 and tau = 0.6, x is 2.4, giving i = 2 and f = 0.4. At tau = 1, x is 4, the last
// sample, which has no successor; the result becomes i = 3 with f = 1, so that callers can read
// entry i + 1. This needs n of at least 2.
void motionSampleWeights(int n, double tau, int& i, float& f) {
  const double x = double(n - 1) * tau;
  i = std::clamp(int(std::floor(x)), 0, n - 1);
  if (i == n - 1) {
    i = n - 2;
    f = 1;
  } else {
    f = float(x - i);
  }
}

void CommonLight::motionSampleAt(double tau, int& i, float& f) const { motionSampleWeights(motionSamples, tau, i, f); }

// The random number is drawn only when motion blur is on, so a still render takes nothing from the
// photon's stream here. A missing shutter record counts as efficiency 1.
double CommonLight::photonTime(TeskPhotonContext& pc) const {
  if (!renderer || !renderer->getSequenceData().motionBlur.on) return 0;
  double l = pc.getPhotonRandom();
  auto* se = static_cast<ShutterEfficiencyRecord*>(renderer->getSequenceData().getInterface(EXT_SDATA_SHUTTER_EFFICIENCY));
  const double h = se ? se->shutterEfficiency : 1.0;
  if (h < 0.999999) {
    // Inverts the tent's cumulative distribution, which is 2t² up to t = 0.5 and mirrored above
    // it: l = 0.125 gives 0.25.
    const double tent = l < 0.5 ? std::sqrt(l / 2) : 1 - std::sqrt((1 - l) / 2);
    // The weight 2(1 - h) runs from 0 at h = 1 to 1 at h = 0.5, so the two branches meet without a
    // jump. With h = 0.75 and l = 0.125 the result is 0.1875.
    l = h > 0.5 ? l + 2 * (1 - h) * (tent - l) : tent;
  }
  return l;
}

// Blending entries does not keep lengths: halfway between no rotation and a quarter turn about z,
// the x and y axes have length of about 0.71.
TraceTransform blendLightTransforms(const TraceTransform& a, const TraceTransform& b, float w) {
  TraceTransform t;
  for (int k = 0; k < 3; k++) t.m.f[k] = a.m.f[k] * (1 - w) + b.m.f[k] * w;
  t.offs = TracePoint(a.offs.x * (1 - w) + b.offs.x * w, a.offs.y * (1 - w) + b.offs.y * w,
                      a.offs.z * (1 - w) + b.offs.z * w);
  return t;
}

TraceTransform CommonLight::transformAt(double tau) const {
  if (motionSamples < 2 || transforms.count() < 2) return transform;
  int i;
  float f;
  motionSampleAt(tau, i, f);
  return blendLightTransforms(transforms[i], transforms[i + 1], f);
}

TraceTransform CommonLight::inverseAt(double tau) const {
  if (motionSamples < 2 || itransforms.count() < 2) return itransform;
  int i;
  float f;
  motionSampleAt(tau, i, f);
  return blendLightTransforms(itransforms[i], itransforms[i + 1], f);
}

TracePoint CommonLight::positionAt(double tau) const {
  if (motionSamples < 2 || positions.count() < 2) return transform.offs;
  int i;
  float f;
  motionSampleAt(tau, i, f);
  const TracePoint& a = positions[i];
  const TracePoint& b = positions[i + 1];
  return TracePoint(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
}

// Without a renderer the light's own switch decides alone.
bool CommonLight::shadowsOn() const {
  return shadows && (!renderer || renderer->getSequenceData().options.lightDoShadows);
}

TracePoint CommonLight::shadingPoint(const TeskContext& rc) { return rc.rayresult.hitPoint; }

// The shift follows the unbumped normal, so bump mapping does not move the ray's origin. A
// negative shadowBias moves it the other way.
TracePoint CommonLight::shadowOrigin(const TeskContext& rc) const {
  const TracePoint p = shadingPoint(rc);
  if ((rc.sideCode & 3) == 2) return p;
  const Vector n = rc.getUnbumpedNormal();
  return TracePoint(p.x + double(n.x) * shadowBias, p.y + double(n.y) * shadowBias, p.z + double(n.z) * shadowBias);
}

int CommonLight::sampleFlags(const TeskContext& rc, int flags) const { return lightFlagsForRay(rc, renderer, flags); }

// The two sums are added to and not cleared here, so the caller must start them at zero. They stay
// untouched on the unsplit path, which is taken only when both the diffuse and specular channel
// lists were empty at frameBegin.
Color CommonLight::evalSampleThroughBRDF(BRDFSampler& brdf, const TeskContext& rc, const Vector& dir,
                                         const Color& lit, const Color& unshadowed, float density, int flags,
                                         Color& diffuseSum, Color& specularSum) const {
  if (!splitFlag) {
    // eval is handed local copies, so nothing it does to them reaches the caller's colours; the
    // split path makes a new pair for each part for the same reason.
    Color l = lit, u = unshadowed;
    return brdf.eval(rc, dir, l, u, density, flags & (lightFlagDiffuse | lightFlagSpecular));
  }
  Color total;
  if (flags & lightFlagDiffuse) {
    Color l = lit * diffuse_contribution, u = unshadowed * diffuse_contribution;
    const Color r = brdf.eval(rc, dir, l, u, density, evalFlagDiffuse);
    if (channels_diffuse.count() > 0) diffuseSum += r;
    total += r;
  }
  if (flags & lightFlagSpecular) {
    Color l = lit * specular_contribution, u = unshadowed * specular_contribution;
    const Color r = brdf.eval(rc, dir, l, u, density, evalFlagSpecular);
    if (channels_specular.count() > 0) specularSum += r;
    total += r;
  }
  return total;
}

// The same result goes to every id in a list, and an empty list costs nothing.
void CommonLight::writeChannels(TeskContext& rc, const Color& result, const Color& raw, const Color& diffuse,
                                const Color& specular) const {
  if (!rc.channels) return;
  for (int i = 0; i < channels.count(); i++) rc.channels->writeChannel(channels[i], result);
  for (int i = 0; i < channels_raw.count(); i++) rc.channels->writeChannel(channels_raw[i], raw);
  for (int i = 0; i < channels_diffuse.count(); i++) rc.channels->writeChannel(channels_diffuse[i], diffuse);
  for (int i = 0; i < channels_specular.count(); i++) rc.channels->writeChannel(channels_specular[i], specular);
}

float CommonLight::brightnessFactor() const {
  return renderer ? renderer->getSequenceData().brightnessFactor : 1.0f;
}

}  // namespace TUtils
