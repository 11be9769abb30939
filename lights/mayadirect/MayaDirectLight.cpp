/*
 * Lights a shading point with parallel light from the frame's +z axis and softens its shadows by
 * tilting the shadow rays over a cone about that axis. renderBegin builds the per-thread sampler
 * pools and channel lists; frameBegin then derives the direction, flags and motion tables that the
 * shading calls read. For a point, setUp fixes the frame, colours and ray origin, init obtains the
 * shadow context, and sample and result produce one ray and its light. illuminate runs this
 * through evalSample on a local sampler and writes the channels, while newSampler hands out a
 * pooled one for the same steps.
 */
#include "lights/mayadirect/MayaDirectLight.h"
#include "framework/base/Subdivisions.h"

#include "framework/base/MathConstants.h"
#include "lights/framework/CommonLight.h"
#include "lights/framework/PackedColor.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

// Textures of the light are evaluated in its own space, afresh.
constexpr unsigned rayFlagsTextureSpace = rayFlagNoUVWCache | rayFlagNoResultCache;

// Blends light and shadow colour per channel by the transmission V. With light 2, shadow 0.5 and V
// 0.25 a channel gives 2 * 0.25 + 0.5 * 0.75 = 0.875. The max keeps the shadow weight from going
// negative when V exceeds 1.
Color lit(const Color& light, const Color& shadow, const Color& V) {
  return Color(light.r * V.r + shadow.r * std::max(0.0f, 1 - V.r), light.g * V.g + shadow.g * std::max(0.0f, 1 - V.g),
               light.b * V.b + shadow.b * std::max(0.0f, 1 - V.b));
}

}  // namespace

Transform LightDirectSurface::getLocalUVWTransform(const TeskContext& rc, int) {
  const TracePoint& p = rc.rayresult.hitPoint;
  // The offset is added here because the returned transform carries the point itself, already in
  // light space. Dropping q.z makes a texture constant along the light's axis, so it is projected
  // like a slide.
  const Vector q = inverse.m * p.toVector() + inverse.offs.toVector();
  return Transform(inverse.m, Vector(q.x, q.y, 0));
}

// --- The sampler ---

void MayaShadowSampler::setUp(TeskContext& rc, MayaDirectLight& L, IrradSample* irr) {
  light = &L;
  // Stays null until init sets it; evalSample and scale dereference it, so init has to succeed
  // before either is called.
  brdf = nullptr;
  irradiance = irr;
  {
    // The scope and the extra ray flags cover the texture lookups alone. evalAtContext fills
    // surface.inverse before its first lookup, so the mapping uses the frame of this ray's time.
    LightSurfaceScope scope(rc, surface);
    const unsigned savedFlags = rc.rayFlags;
    rc.rayFlags |= rayFlagsTextureSpace;
    L.evalAtContext(rc, *this);
    // Restores the saved word instead of clearing the added bits, since the context may have had
    // one of them set already.
    rc.rayFlags = savedFlags;
  }
  // Normalised because the matrix may scale; sample relies on unit length to read the radius as a
  // tangent.
  baseDirection = normalize(frame.m.f[2]);
  const Vector N = rc.getBumpedNormal();
  // The bias follows the light's side of the surface. With bias 0.1, normal (0, 0, -1) and light
  // (0, 0, 1), b is -0.1 and the origin moves by +0.1 in z, towards the light.
  const float b = dotf(N, baseDirection) < 0 ? -L.shadowBias : L.shadowBias;
  const TracePoint& p = rc.rayresult.hitPoint;
  origin = TracePoint(p.x + double(N.x) * b, p.y + double(N.y) * b, p.z + double(N.z) * b);
  noSoftSamples = rc.rayType == rayKindGlossyMap && !(rc.rayFlags & rayFlagMapSoftShadows);
  splitChannels = false;
  // The sums are cleared under the same conditions under which evalSample adds to them and scale
  // multiplies them; keep the three places in step.
  if (L.channelsRaw.count() > 0 || irradiance) raw = Color(0.0f);
  if (L.channelsDiffuse.count() > 0) {
    diffuse = Color(0.0f);
    // Separate diffuse or specular output needs two BRDF evaluations per sample instead of one.
    splitChannels = true;
  }
  if (L.channelsSpecular.count() > 0) {
    specular = Color(0.0f);
    splitChannels = true;
  }
  if (irradiance)
    for (Vector& g : gradient) g = Vector(0, 0, 0);
}

int MayaShadowSampler::getSubdivs() {
  // Zero stands for a hard shadow, which needs no more than the one ray along the axis.
  if (!light->softShadows || noSoftSamples) return 0;
  return squaredSubdivs(light->shadowSubdivs);
}

// Returns null when the light is off or no shadow context is available, and the caller must then
// take the light as black. On success the caller owns the context and releases it.
TeskContext* MayaShadowSampler::init(TeskContext& rc, BRDFSampler& b, int& samplerId, int& inOutFlags) {
  MayaDirectLight& L = *light;
  if (!L.enabled) return nullptr;
  brdf = &b;
  // The 2 goes with sample, which draws a second parameter for the angle when shadows are soft.
  TeskContext* shadow = rc.spawnShadowContext(L.softShadows ? 2 : 1, lightColor, rayFlagShadow, rc.getBumpedNormal());
  if (!shadow) return nullptr;
  shadow->shadowLight = static_cast<LightInterface*>(&L);
  samplerId = MayaDirectLight::samplerIdentifier;
  // The force-shadows bit comes from the caller and the diffuse and specular bits from the light's
  // own switches, before the kind of ray is taken into account.
  flags = lightFlagsForRay(rc, L.renderer, (inOutFlags & lightFlagForceShadows) | (L.affectFlags & ~lightFlagForceShadows));
  inOutFlags = flags;
  // Clears the bit in the caller's copy alone; sample and result test the member flags, stored
  // before this.
  if (!L.shadowsOn()) inOutFlags &= ~lightFlagForceShadows;
  return shadow;
}

// Picks a direction in the cone and prepares its shadow ray without tracing it. Returns 0 for a
// rejected direction and 1 otherwise.
float MayaShadowSampler::sample(TeskContext& rc, TeskContext& shadow, float u) {
  MayaDirectLight& L = *light;
  float v = 0;
  if (L.softShadows) v = LightSampler::getDMCParam(this, shadow, 1);
  else u = 0;
  const float rho = L.radiusAt(rc);
  const float phi = twoPi * v;
  // The square root spreads samples evenly over the disc's area: with u = 0.25 and rho = 0.2 the
  // offset is 0.1, so a quarter of the samples fall in the inner half of the radius.
  Vector D = baseDirection + (frame.m.f[0] * std::cos(phi) + frame.m.f[1] * std::sin(phi)) * (std::sqrt(u) * rho);
  // Directions at or below the surface's horizon carry no light, except for the side code tested
  // here. The test comes before direction and the ray are written, so a rejected sample leaves
  // those of the previous one in place.
  if ((rc.sideCode & 3) != 2 && dotf(D, rc.getBumpedNormal()) < 1e-6f) return 0;
  D = normalize(D);
  direction = D;
  // result repeats this condition. If the two differed, it would read an opacity for which no ray
  // was traced.
  if (L.shadowsOn() || (flags & lightFlagForceShadows)) {
    shadow.shadowRay = TraceRay(origin, D);
    shadow.shadowSegment = D;
    shadow.shadowStart = 0;
    // Stands for an unbounded ray, as the light has no position.
    shadow.shadowEnd = 1e18;
    shadow.shadowRayPrepared = true;
  }
  return 1;
}

// Needs an accepted sample and, when a ray was prepared, its trace beforehand, because it reads
// direction and the context's opacity.
void MayaShadowSampler::result(TeskContext& shadow, LightSample& out) {
  Color V(1.0f);
  if (light->shadowsOn() || (flags & lightFlagForceShadows)) {
    const Color& o = shadow.shadowOpacity;
    V = Color(std::max(0.0f, 1 - o.r), std::max(0.0f, 1 - o.g), std::max(0.0f, 1 - o.b));
  }
  out.color = lit(lightColor, shadowColor, V);
  out.unshadowed = lightColor;
  // The same constant as getLightPdf returns and evalSample passes to the BRDF; change them
  // together.
  out.density = 1e18f;
  out.flags = flags;
  out.point = origin.toVector() + direction;
  out.normal = Vector(0, 0, 0);
  // Shading uses the cone's axis, not the sampled direction, so the radius softens the shadow
  // without altering the cosine or highlight.
  out.dir = baseDirection;
  out.diffuseContribution = 1;
  out.specularContribution = 1;
}

Color MayaShadowSampler::evalSample(TeskContext& rc, TeskContext& shadow, float u) {
  // One shadow context serves all samples of the point, so the previous sample's ray and opacity
  // must be reset first.
  shadow.shadowRayPrepared = false;
  shadow.shadowOpacity = Color(0.0f);
  if (sample(rc, shadow, u) == 0) return Color(0.0f);
  if (shadow.shadowRayPrepared)
    shadow.traceShadowRay(TraceRay(shadow.shadowRay.p, shadow.shadowSegment), shadow.shadowStart, shadow.shadowEnd,
                          &rc.rayresult);
  LightSample S;
  result(shadow, S);
  const Vector N = rc.getBumpedNormal();
  // Measured against the axis, like the BRDF evaluation; a negative value is cut to 0 for the raw
  // sum.
  const float cosine = dotf(N, baseDirection);
  if (light->channelsRaw.count() > 0 || irradiance) raw += S.color * std::max(0.0f, cosine);
  Color value;
  if (!splitChannels) {
    value = brdf->eval(rc, baseDirection, S.color, S.unshadowed, 1e18f, flags);
  } else {
    if (flags & lightFlagDiffuse) {
      // Copies leave S unchanged for the specular pass and the gradient below.
      Color c = S.color, o = S.unshadowed;
      const Color r = brdf->eval(rc, baseDirection, c, o, 1e18f, evalFlagDiffuse);
      if (light->channelsDiffuse.count() > 0) diffuse += r;
      // The part joins the total whether or not it has a channel, so splitting for one channel
      // does not lose the other part.
      value += r;
    }
    if (flags & lightFlagSpecular) {
      Color c = S.color, o = S.unshadowed;
      const Color r = brdf->eval(rc, baseDirection, c, o, 1e18f, evalFlagSpecular);
      if (light->channelsSpecular.count() > 0) specular += r;
      value += r;
    }
  }
  if (irradiance) {
    // This is the squared tangent of the angle between normal and axis, capped at 10 so that
    // grazing light stays finite; a cosine of 0 takes the cap directly. A cosine of 0.8 gives 1 /
    // 0.64 - 1 = 0.5625, and with a cross product of length 0.6 the gradient vector has length
    // 0.75 * 0.6 = 0.45.
    const float t = cosine != 0 ? std::clamp(1 / (cosine * cosine) - 1, 0.0f, 10.0f) : 10.0f;
    const Vector G = crossf(baseDirection, N) * -std::sqrt(t);
    gradient[0] += G * S.color.r;
    gradient[1] += G * S.color.g;
    gradient[2] += G * S.color.b;
  }
  return value;
}

// Applies one factor to the BRDF's result and to the sums kept here, so the channels and the
// irradiance record stay in proportion to the returned colour.
void MayaShadowSampler::scale(float x) {
  brdf->multiplyLight(x);
  if (light->channelsRaw.count() > 0 || irradiance) raw = raw * x;
  if (light->channelsDiffuse.count() > 0) diffuse = diffuse * x;
  if (light->channelsSpecular.count() > 0) specular = specular * x;
  if (irradiance)
    for (Vector& g : gradient) g = g * x;
}

// --- The light ---

MayaDirectLight::~MayaDirectLight() { delete pools; }

void MayaDirectLight::declareParams(ParamBlock<MayaDirectLight> p) {
  using M = MayaDirectLight;
  p.Color("color", Color(1, 1, 1), "Color of the light").bind(&M::color);
  p.Texture("color_tex", "A color texture that if present will override the color parameter").bind(&M::color_tex);
  p.Float("intensity", 1.0f, "Light intensity").bind(&M::intensity);
  p.TextureFloat("intensity_tex", "A float texture that if present will override the intensity parameter")
      .bind(&M::intensity_tex);
  p.Transform("transform", Transform::identity()).bind(&M::transformParam);
  p.Float("shadowBias", 0.0f,
          "Shadow offset from the surface. Helps to prevent polygonal shadow artifacts on low-poly surfaces.")
      .bind(&M::shadowBias);
  p.Int("photonSubdivs", 500).bind(&M::photonSubdivs);
  p.Int("causticSubdivs", 1000).bind(&M::causticSubdivs);
  p.Bool("shadows", true).bind(&M::shadows);
  p.Float("shadowRadius", 0.0f,
          "The size of the light; 0.0 is a point light, larger values produces soft (area) shadows")
      .bind(&M::shadowRadius);
  p.Int("shadowRadiusMode", 0, "The units for the shadow radius (0 - radians; 1 - degrees)").bind(&M::shadowRadiusMode);
  p.TextureFloat("shadowRadius_tex", "A float texture that if present will override the shadows radius parameter")
      .bind(&M::shadowRadius_tex);
  p.Int("shadowSubdivs", 8).bind(&M::shadowSubdivs);
  p.Bool("storeWithIrradianceMap", false).bind(&M::storeWithIrradianceMap);
  p.Color("shadowColor", Color(0, 0, 0), "The shadow color. Anything but black is not physically accurate.")
      .bind(&M::shadowColor);
  p.Texture("shadowColor_tex", "A color texture that if present will override the shadowColor parameter")
      .bind(&M::shadowColor_tex);
  p.Bool("enabled", true,
         "true if the light is casting light (turned on) and false otherwise; it only makes sense to use this "
         "parameter if it is animated, or if another object depends on this node but it must not be rendered")
      .bind(&M::enabled);
  p.Bool("affectDiffuse", true, "true if the light produces diffuse lighting and false otherwise")
      .bind(&M::affectDiffuse);
  p.Bool("affectSpecular", true, "true if the light produces specular hilights and false otherwise")
      .bind(&M::affectSpecular);
  p.Int("nsamples", 0, "Number of parameter samples for motion blur.").bind(&M::nsamples);
  // The four channel lists have no bound member; renderBegin reads them by these names.
  p.Plugin("channels", EXT_RENDER_CHANNEL, "Render channels the result of this light will be written to").list();
  p.Plugin("channels_raw", EXT_RENDER_CHANNEL, "Render channels the raw diffuse result of this light will be written to")
      .list();
  p.Plugin("channels_diffuse", EXT_RENDER_CHANNEL, "Render channels the diffuse result of this light will be written to")
      .list();
  p.Plugin("channels_specular", EXT_RENDER_CHANNEL,
           "Render channels the specular result of this light will be written to")
      .list();
}

PluginInterface* MayaDirectLight::getInterface(PluginInterfaceId id) {
  // The explicit cast matters: RTLightInterface is a second base at its own address, and callers
  // cast the result straight back to it.
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  return TeskLight::getInterface(id);
}

void MayaDirectLight::renderBegin(TeskRenderer* r) {
  renderer = r;
  if (!pools) pools = new MayaShadowSamplerPools();
  const ThreadManager* threads = r ? r->getSequenceData().threadManager : nullptr;
  // Without a thread manager a single pool is made.
  pools->init(threads ? threads->getNumThreads() : 1);
  fillChannelList(*this, "channels", channels);
  fillChannelList(*this, "channels_raw", channelsRaw);
  fillChannelList(*this, "channels_diffuse", channelsDiffuse);
  fillChannelList(*this, "channels_specular", channelsSpecular);
}

void MayaDirectLight::renderEnd(TeskRenderer*) {
  delete pools;
  pools = nullptr;
  // Also drops the ids added through addRenderChannel.
  for (Table<int>* t : {&channels, &channelsRaw, &channelsDiffuse, &channelsSpecular}) t->setCount(0);
}

void MayaDirectLight::frameBegin(TeskRenderer* r) {
  TeskPluginInterface::frameBegin(r);
  renderer = r;
  transform = TraceTransform(transformParam);
  // evalAtContext inverts the frame for the texture mapping, so a light with a singular matrix is
  // switched off.
  if (enabled && !checkInvertible(transform.m, r)) enabled = 0;
  lightDirection = enabled ? normalize(transform.m.f[2]) : Vector(0, 0, 1);
  // A radius texture counts as soft whatever its values, since they are not known until a point is
  // shaded.
  softShadows = shadowRadius_tex != nullptr || shadowRadius > 1e-6f;
  affectFlags = (affectDiffuse ? lightFlagDiffuse : 0) | (affectSpecular ? lightFlagSpecular : 0);
  motionSamples = r ? std::max(1, determineMotionBlurSamples(r->getSequenceData(), nsamples)) : 1;
  nsamples = motionSamples;
  motionTransforms.setCount(0);
  motionColors.setCount(0);
  motionShadowColors.setCount(0);
  motionIntensities.setCount(0);
  // Past this line r is not null, since a null renderer gives one sample, and n - 1 below is at
  // least 1. With one sample the tables stay empty and evalAtContext uses the plain frame values.
  if (motionSamples <= 1) return;
  const int n = motionSamples;
  const double t0 = r->getFrameData().mbIntervalStart, t1 = r->getFrameData().mbIntervalEnd;
  motionTransforms.setCount(n, true);
  // A texture replaces its parameter, so no table is needed for it.
  if (!color_tex) motionColors.setCount(n, true);
  if (!shadowColor_tex) motionShadowColors.setCount(n, true);
  if (!intensity_tex) motionIntensities.setCount(n, true);
  TeskPluginParameter* transformKeys = getParameter("transform");
  TeskPluginParameter* colorKeys = getParameter("color");
  TeskPluginParameter* shadowKeys = getParameter("shadowColor");
  TeskPluginParameter* intensityKeys = getParameter("intensity");
  const TracePoint& origin = r->getFrameData().sceneOrigin;
  for (int i = 0; i < n; i++) {
    // The samples include both ends of the interval: three of them over 0 to 1 fall at 0, 0.5 and
    // 1.
    const double t = t0 + double(i) / double(n - 1) * (t1 - t0);
    TraceTransform T(Transform::identity());
    if (transformKeys) {
      T = TraceTransform(transformKeys->getTransform(0, t));
      T.offs = TracePoint(T.offs.x - origin.x, T.offs.y - origin.y, T.offs.z - origin.z);
    }
    motionTransforms[i] = T;
    if (!color_tex) motionColors[i] = colorKeys ? colorKeys->getColor(0, t) : Color(1.0f);
    if (!shadowColor_tex) motionShadowColors[i] = shadowKeys ? shadowKeys->getColor(0, t) : Color(0.0f);
    if (!intensity_tex) motionIntensities[i] = intensityKeys ? intensityKeys->getFloat(0, t) : 1.0f;
  }
}

void MayaDirectLight::frameEnd(TeskRenderer*) {
  // Keeps the pools for the next frame; renderEnd deletes them.
  if (pools) pools->recycle();
}

bool MayaDirectLight::shadowsOn() const {
  // With no renderer the light's own switch decides alone.
  return shadows && (!renderer || renderer->getSequenceData().options.lightDoShadows);
}

float MayaDirectLight::radiusAt(TeskContext& rc) const {
  float rho = shadowRadius_tex ? shadowRadius_tex->getTexFloat(rc) : shadowRadius;
  // Mode 1 turns degrees into the tangent that sample expects, so 45 becomes 1. Texture values are
  // converted too.
  if (shadowRadiusMode == 1) rho = std::tan(rho * pi / 180);
  return rho;
}

void MayaDirectLight::evalAtContext(TeskContext& rc, MayaShadowSampler& s) {
  const int n = motionSamples;
  int seg = 0;
  float f = 0;
  // Two neighbouring samples are blended. With three samples at 0, 0.5 and 1, a ray time of 0.25
  // lies halfway between the first two.
  if (n > 1 && motionTransforms.count() >= n) {
    motionSampleWeights(n, rc.rayTime, seg, f);
    s.frame = blendLightTransforms(motionTransforms[seg], motionTransforms[seg + 1], f);
  } else {
    s.frame = transform;
  }
  // Must precede the lookups below, which go through this surface.
  s.surface.inverse = invertLightTransform(s.frame);
  auto mixed = [&](auto& table, const auto& single) {
    return n > 1 && table.count() >= n ? table[seg] * (1 - f) + table[seg + 1] * f : single;
  };
  const float I = intensity_tex ? intensity_tex->getTexFloat(rc) : mixed(motionIntensities, intensity);
  // Intensity scales the light's colour but not the shadow colour.
  s.lightColor = (color_tex ? color_tex->getTexColor(rc).color : mixed(motionColors, color)) * I;
  s.shadowColor = shadowColor_tex ? shadowColor_tex->getTexColor(rc).color : mixed(motionShadowColors, shadowColor);
}

Color MayaDirectLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  if (!enabled) return Color(0.0f);
  // Irradiance requests are answered by lights that are stored in the map, and such lights in turn
  // add nothing at depth 0 outside the glossy map pass, where their light would be counted again.
  if (irradiance && !storeWithIrradianceMap) return Color(0.0f);
  if (storeWithIrradianceMap && rc.giDepth == 0 && rc.rayType != rayKindGlossyMap) return Color(0.0f);
  MayaShadowSampler s;
  s.setUp(rc, *this, irradiance);
  int id = 0, flags = 0;
  TeskContext* shadow = s.init(rc, brdf, id, flags);
  if (!shadow) return Color(0.0f);
  const Color result = rc.evalLightSamples(s, *shadow, s.getSubdivs(), samplerIdentifier);
  rc.releaseShadowContext(shadow);
  if (rc.channels) {
    for (int i = 0; i < channels.count(); i++) rc.channels->writeChannel(channels[i], result);
    // The sums read here were cleared in setUp because their lists are not empty.
    for (int i = 0; i < channelsRaw.count(); i++) rc.channels->writeChannel(channelsRaw[i], s.raw);
    for (int i = 0; i < channelsDiffuse.count(); i++) rc.channels->writeChannel(channelsDiffuse[i], s.diffuse);
    for (int i = 0; i < channelsSpecular.count(); i++) rc.channels->writeChannel(channelsSpecular[i], s.specular);
  }
  if (irradiance) {
    packSharedExponent(s.raw.r, s.raw.g, s.raw.b, irradiance->raw);
    for (int k = 0; k < 3; k++)
      packSharedExponent(s.gradient[k].x, s.gradient[k].y, s.gradient[k].z, irradiance->gradient[k]);
  }
  return result;
}

// Gives null outside renderBegin and renderEnd or when the pool has none. The caller runs init on
// the result next and returns it through releaseSampler.
LightSampler* MayaDirectLight::newSampler(TeskContext& rc) {
  if (!pools) return nullptr;
  MayaShadowSampler* s = pools->take(rc);
  if (!s) return nullptr;
  s->setUp(rc, *this, nullptr);
  return s;
}

void MayaDirectLight::releaseSampler(TeskContext& rc, LightSampler* sampler) {
  if (!sampler || !pools) return;
  // Accepts samplers from newSampler alone. The cast goes through MayaShadowSampler first because
  // LightSampler is its second base and the pointer has to be adjusted.
  pools->giveBackElement(rc, static_cast<PoolElement<MayaShadowSampler>*>(static_cast<MayaShadowSampler*>(sampler)));
}

RTLightData* MayaDirectLight::getRTLightData() {
  const bool moving = motionSamples >= 2 && motionTransforms.count() >= motionSamples;
  // Passes the plain colour without the intensity, and a null table when there is no motion.
  return newDirectionalRTLightData(color, shadowBias, motionSamples, 1, 1, lightDirection,
                                   moving ? &motionTransforms[0] : nullptr);
}

}  // namespace TUtils
