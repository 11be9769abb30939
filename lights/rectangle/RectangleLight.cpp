/*
 * Implements a rectangular area light whose geometry is settled once per frame and then read
 * through frameAt by sampling, density queries and photon emission. frameBegin lets the base
 * convert units and prepare the emitter, then moves the transform's scale into the half sizes and,
 * under motion blur, fills one record per time sample. frameAt returns the still geometry or a
 * blend of two records, so its callers see the same rectangle at a given time. A texture is
 * presampled through RectTexSampler, which poses as a surface hit for each cell.
 */
#include "lights/rectangle/RectangleLight.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

Vector toVector(const TracePoint& p) { return Vector(float(p.x), float(p.y), float(p.z)); }

// The corners c0 .. c3 of the rectangle of unit axes U, V and half sizes.
void cornersOf(const TracePoint& C, const Vector& U, const Vector& V, float hu, float hv, Vector out[4]) {
  // The order matters: 0 to 1 runs along U and 0 to 3 along V. emitPhoton builds its edges from it
  // and the surface sampler splits the rectangle along the diagonal 0 to 2.
  const Vector c = toVector(C), u = U * hu, v = V * hv;
  out[0] = c - u - v;
  out[1] = c + u - v;
  out[2] = c + u + v;
  out[3] = c - u + v;
}

// Normalises the first two columns; answers their former lengths.
void unitColumns(TraceTransform& t, float& l0, float& l1) {
  // A zero column stays zero and answers length 0, which makes that half size 0 instead of
  // dividing by zero. The third column keeps its length; frameAt normalises it for N.
  l0 = t.m.f[0].length();
  l1 = t.m.f[1].length();
  if (l0 > 0) t.m.f[0] = t.m.f[0] / l0;
  if (l1 > 0) t.m.f[1] = t.m.f[1] / l1;
}

}  // namespace

// The inverse belongs to the transform with unit columns, so lu and lv are distances from the
// centre in world units. With hu = 2, lu = 1 gives u = 0.75; the centre gives 0.5, and points
// outside fall beyond 0..1.
void RectFrame::uvOf(const TracePoint& x, float& u, float& v) const {
  const Matrix& m = inverse.m;
  const double lu = m.f[0].x * x.x + m.f[1].x * x.y + m.f[2].x * x.z + inverse.offs.x;
  const double lv = m.f[0].y * x.x + m.f[1].y * x.y + m.f[2].y * x.z + inverse.offs.y;
  u = float(lu / hu * 0.5 + 0.5);
  v = float(lv / hv * 0.5 + 0.5);
}

// The same three flags go to declareAreaLightParams below; keep both lists alike, so that the base
// and the declared parameters agree on the options.
RectangleLight::RectangleLight(TeskPluginDesc* desc)
    : PooledAreaLight(desc, areaNoDecay | areaLightPortal | areaDoubleSided), geomGen(*this) {}

void RectangleLight::declareParams(ParamBlock<RectangleLight> p) {
  PhotoAreaLight::declareAreaLightParams(p, areaNoDecay | areaLightPortal | areaDoubleSided);
  p.Float("u_size", 1.0f, "The u dimension of the light (actually half-width)").bind(&RectangleLight::uSize);
  p.Float("v_size", 1.0f, "The v dimension of the light (actually half-height)").bind(&RectangleLight::vSize);
  p.Bool("ignoreLightNormals", true).bind(&RectangleLight::ignoreLightNormals);
  ParamBlock<LightTexture> t = p.record(&RectangleLight::lightTexture);
  t.Texture("rect_tex", "The light texture").bind(&LightTexture::texture);
  t.Bool("use_rect_tex", false, "true if the texture should be used").bind(&LightTexture::use);
  t.Int("tex_resolution", 512, "The texture presampling resolution").bind(&LightTexture::resolution);
  t.Float("tex_adaptive", 1.0f,
          "The adaptivity of the sampling to the texture brightness (0.0 - no adaptivity; 1.0 - full adaptivity")
      .bind(&LightTexture::adaptivity);
}

// toonPart is a member, so the pointer handed out is valid only as long as the light itself.
PluginInterface* RectangleLight::getInterface(PluginInterfaceId id) {
  if (id == EXT_TESKTOON_INTERFACE) return &toonPart;
  return PooledAreaLight::getInterface(id);
}

void RectangleLight::renderBegin(TeskRenderer* r) {
  PooledAreaLight::renderBegin(r);
  lightTexture.built = false;
}

void RectangleLight::renderEnd(TeskRenderer* r) {
  PooledAreaLight::renderEnd(r);
  // The table's memory is released only here; frameEnd merely marks it as not built.
  lightTexture.sampler.freeMem();
  lightTexture.built = false;
}

void RectangleLight::frameBegin(TeskRenderer* r) {
  // The base converts the units (through prepareEmitter and
  // getPowerDivisor) while the transform still holds its scale.
  PhotoAreaLight::frameBegin(r);
  motionBlurOn = r ? r->getSequenceData().motionBlur.on : 0;
  const int n = motionSamples;
  // Emptied first, so that a frame without matching transform samples leaves no old records and
  // frameAt takes the still branch.
  motionRecords.setCount(0);
  if (n > 1 && transforms.count() == n) {
    motionRecords.setCount(n, true);
    TeskPluginParameter* up = getParameter("u_size");
    TeskPluginParameter* vp = getParameter("v_size");
    for (int k = 0; k < n; k++) {
      RectMotionRecord& rec = motionRecords[k];
      const double t = sampleTime(k);
      rec.transform = transforms[k];
      float l0, l1;
      unitColumns(rec.transform, l0, l1);
      rec.hu = (up ? up->getFloat(0, t) : 1.0f) * l0;
      rec.hv = (vp ? vp->getFloat(0, t) : 1.0f) * l1;
      // Inverted after unitColumns, since uvOf divides by the half sizes itself; an inverse that
      // still held the scale would apply it twice.
      rec.inverse = invertLightTransform(rec.transform);
      cornersOf(rec.transform.offs, rec.transform.m.f[0], rec.transform.m.f[1], rec.hu, rec.hv, rec.corners);
    }
  }
  float l0, l1;
  unitColumns(transform, l0, l1);
  // From here on uSize and vSize are world half sizes: u_size 0.5 under a scale of 4 becomes 2,
  // and the axis has length 1. Multiplying before the base call would change the sizes it converts
  // units with.
  uSize *= l0;
  vSize *= l1;
  itransform = invertLightTransform(transform);
  cornersOf(transform.offs, transform.m.f[0], transform.m.f[1], uSize, vSize, corners);
  center = toVector(transform.offs);
}

void RectangleLight::frameEnd(TeskRenderer* r) {
  PooledAreaLight::frameEnd(r);
  lightTexture.built = false;
}

// Gives a full copy for one time, so callers need no lock and keep a consistent rectangle while
// they work.
RectFrame RectangleLight::frameAt(double tau) const {
  RectFrame f;
  if (motionRecords.count() < 2) {
    f.U = transform.m.f[0];
    f.V = transform.m.f[1];
    f.Z = transform.m.f[2];
    f.C = transform.offs;
    f.hu = uSize;
    f.hv = vSize;
    for (int k = 0; k < 4; k++) f.corners[k] = corners[k];
    f.inverse = itransform;
  } else {
    int i;
    float w;
    motionSampleWeights(motionRecords.count(), tau, i, w);
    const RectMotionRecord &a = motionRecords[i], &b = motionRecords[i + 1];
    const TraceTransform t = blendLightTransforms(a.transform, b.transform, w);
    // A blend of two unit axes is shorter than 1: halfway between axes 90 degrees apart it is
    // 0.707. The half sizes carry the extent, so the axes are brought back to unit length.
    f.U = normalize(t.m.f[0]);
    f.V = normalize(t.m.f[1]);
    f.Z = t.m.f[2];
    f.C = t.offs;
    f.hu = a.hu * (1 - w) + b.hu * w;
    f.hv = a.hv * (1 - w) + b.hv * w;
    for (int k = 0; k < 4; k++) f.corners[k] = a.corners[k] * (1 - w) + b.corners[k] * w;
    f.inverse = blendLightTransforms(a.inverse, b.inverse, w);
  }
  const float z = f.Z.length();
  // The light shines along its negative z axis; a zero axis falls back to (0, 0, -1) so that N is
  // always usable.
  f.N = z > 0 ? -(f.Z / z) : Vector(0, 0, -1);
  return f;
}

// Linear between neighbouring samples: 2 and 6 at w = 0.25 give 3. With fewer than two samples the
// frame's single value holds.
float RectangleLight::intensityAt(double tau) const {
  if (intensities.count() < 2) return intensityMult;
  int i;
  float w;
  motionSampleAt(tau, i, w);
  return intensities[i] * (1 - w) + intensities[i + 1] * w;
}

float RectangleLight::getPowerDivisor(bool atTime, double time) {
  float hu = uSize, hv = vSize;
  if (atTime) {
    // The half sizes at that time in world units.
    TeskPluginParameter* up = getParameter("u_size");
    TeskPluginParameter* vp = getParameter("v_size");
    TeskPluginParameter* tp = getParameter("transform");
    const Transform t = tp ? tp->getTransform(0, time) : Transform::identity();
    hu = (up ? up->getFloat(0, time) : 1.0f) * t.m.f[0].length();
    hv = (vp ? vp->getFloat(0, time) : 1.0f) * t.m.f[1].length();
  }
  // Area times pi, the integral of the cosine over a hemisphere. A 1 by 1 light gives pi, or 2 pi
  // when both sides shine.
  const float d = pi * (2 * hu) * (2 * hv);
  return doubleSided ? 2 * d : d;
}

void RectangleLight::prepareEmitter(TeskRenderer* r) {
  if (!enabled) return;
  RectTexSampler ts;
  // Transform and half sizes are taken together, so their product places a texture cell in the
  // world whether the scale sits in one or the other.
  ts.transform = Transform(transform.m, toVector(transform.offs));
  ts.uSize = uSize;
  ts.vSize = vSize;
  lightTexture.prepare(r, color, ts, 1.0f, &colors, lightName(), "tex_resolution");
}

Color RectangleLight::getEmission(TeskContext& rc, Color& transparency) {
  if (!textured()) {
    transparency = Color(0.0f);
    return lightColorAt(rc);
  }
  const AColor a = lightTexture.texture->getTexColor(rc);
  // The texture's alpha decides how much shows through the light's body: alpha 0.25 gives
  // transparency 0.75. Values outside 0..1 are clamped.
  const float t = std::clamp(1 - a.alpha, 0.0f, 1.0f);
  transparency = Color(t, t, t);
  Color c = a.color;
  if (rc.giDepth > 0) {
    // After a diffuse bounce the cells' colours, as the samples saw them.
    float u, v;
    frameAt(rc.rayTime).uvOf(rc.rayresult.hitPoint, u, v);
    lightTexture.sampler.lookup(u, v, c);
  }
  return c * intensityAt(rc.rayTime);
}

// d travels towards the light, so c is positive on the shining face. The value is cosine emission
// relative to a uniform hemisphere, 2 cos: 2 head on, 1 at 60 degrees. Two shining sides halve it;
// the back of a one-sided light gives 0.
float RectangleLight::directionFactor(const Vector& d, double tau) const {
  const RectFrame f = frameAt(tau);
  const float c = -dotf(d, f.N);
  if (!doubleSided && c < 0) return 0;
  const float v = 2 * std::fabs(c);
  return doubleSided ? v / 2 : v;
}

void RectangleLight::getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
  const RectFrame f = frameAt(rc.rayTime);
  positionPdf = 1 / ((2 * f.hu) * (2 * f.hv));
  if (textured()) {
    float u, v;
    f.uvOf(rc.rayresult.hitPoint, u, v);
    Color c;
    const float w = lightTexture.sampler.lookup(u, v, c);
    // Uniform density is one over the area; the texture's table divides it by the cell's w. A
    // vanishing w answers 1e18 instead of a division by zero.
    positionPdf = w > 1e-6f ? positionPdf / w : 1e18f;
  }
  directionPdf = directionFactor(normalize(rc.rayDir), rc.rayTime);
}

void RectangleLight::getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) {
  // dir leaves the light: its cosine against the emitting normal.
  directionPdf = directionFactor(-dir, rc.rayTime);
}

Color RectangleLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  // The sampler holds state for one shading point, so each call makes its own on the stack and
  // threads do not share it.
  RectSampler sampler;
  sampler.finite = 1;
  return sampleDirect(rc, brdf, irradiance, sampler);
}

void RectangleLight::emitPhoton(TeskPhotonContext& pc, int, float energy) {
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  // The order of the random draws is part of the result: position, time, direction, then the side
  // of a double-sided light. Moving one changes the photons a given sequence produces.
  float u1 = pc.getPhotonRandom(), u2 = pc.getPhotonRandom();
  const double time = photonTime(pc);
  const float u3 = pc.getPhotonRandom(), u4 = pc.getPhotonRandom();
  pc.rayTime = time;
  const RectFrame f = frameAt(time);
  Color colour;
  float w = 1;
  if (textured()) {
    Color cell;
    const Vector s = lightTexture.sampler.sample(u1, u2, cell);
    colour = cell * intensityAt(time);
    w = s.z;
    u1 = s.x;
    u2 = s.y;
  } else {
    colour = lightColorAt(pc);
  }
  const Vector o = f.corners[0] + (f.corners[1] - f.corners[0]) * u1 + (f.corners[3] - f.corners[0]) * u2;
  // Cosine-weighted direction: cosT is the square root of u3, so u3 = 0.25 leaves at 60 degrees
  // from the normal.
  const float sinT = std::sqrt(std::max(0.0f, 1 - u3)), cosT = std::sqrt(u3);
  const float phi = twoPi * u4;
  Vector n = f.N;
  Vector d = -(f.U * (std::cos(phi) * sinT) + f.V * (std::sin(phi) * sinT)) + n * cosT;
  // A portal looks back along -d to fetch the environment's colour, then the ray is set again to
  // carry the photon onwards along d. The time is assigned after each setRay so that both use the
  // photon's time.
  if (lightPortal != normalLight) {
    // The light the environment sends in through the opening.
    pc.setRay(0, 0, TraceRay(o, -d), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
    pc.rayTime = time;
    colour = pc.getEnvironment();
  } else {
    if (doubleSided && pc.getPhotonRandom() < 0.5f) {
      // Direction and normal turn together, so the cosine between them stays the same for the
      // density below.
      d = -d;
      n = -n;
    }
    colour = colour * w;
  }
  pc.setRay(0, 0, TraceRay(o, d), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  pc.rayTime = time;
  pc.power = colour * (energy * m * 2 * f.hu * f.hv / pi);
  setStamp(pc, 1);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1 / (4 * f.hu * f.hv);
    const float c = 2 * std::fabs(dotf(d, n));
    // Matches directionFactor: 2 cos, halved when either side may have been chosen.
    pc.emissionDensity = doubleSided ? c / 2 : c;
    pc.emitterNormal = n;
  }
}

// RectTexSampler ------------------------------------------------------------

Color RectTexSampler::evalTexture(TeskContext& rc, TextureInterface* tex, float u, float v) {
  // u and v in 0..1 map to -1..1 times the half size, so 0.5 is the centre and 0 and 1 are the
  // edges.
  const Vector p = transform.offs + transform.m.f[0] * ((2 * u - 1) * uSize) + transform.m.f[1] * ((2 * v - 1) * vSize);
  rc.clear();
  rc.setRay(0, 0, TraceRay(TracePoint(), Vector(0, 0, -1)), rayKindCamera, 0, 0, 1e18, nullptr, Color(1.0f));
  // Each cell is a point of its own: no cache answers for it.
  rc.rayFlags |= rayFlagNoResultCache | rayFlagNoUVWCache;
  const Vector z = transform.m.f[2].length() > 0 ? normalize(transform.m.f[2]) : Vector(0, 0, 1);
  rc.rayresult.hitPoint = TracePoint(p);
  rc.rayresult.wpoint = p;
  rc.rayresult.normal = rc.rayresult.gnormal = -z;
  rc.rayresult.bary = Vector(u, v, 1 - u - v);
  // Lets a texture reach this object through getInterface for its mapping. It is cleared again
  // before returning, because the sampler is a local of prepareEmitter and the context would keep
  // a dangling pointer.
  rc.rayresult.shadeData = this;
  rc.currentPoint = rc.referencePoint = rc.rayresult.hitPoint;
  const Color c = tex ? tex->getTexColor(rc).color : Color(0.0f);
  rc.rayresult.shadeData = nullptr;
  return c;
}

PluginInterface* RectTexSampler::getInterface(PluginInterfaceId id) {
  // The cast selects the MappedSurface base; a plain this could have the wrong address once
  // converted to the interface pointer.
  if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
  return TeskShadeData::getInterface(id);
}

Transform RectTexSampler::getLocalUVWTransform(const TeskContext& rc, int) {
  // The zero matrix makes the result the same for every input point: the cell's own coordinates
  // with u mirrored. For u = 0.25, v = 0.5 it gives (0.75, 0.5, 0).
  return Transform(Matrix::zero(), Vector(1 - rc.rayresult.bary.x, rc.rayresult.bary.y, 0));
}

}  // namespace TUtils
