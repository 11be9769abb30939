/*
 * Samples, measures and emits light by direction instead of by point. Textured queries rest on one
 * map between (u, v) and world directions: samples and photons run it forwards, density and colour
 * lookups run it backwards. The factor k, the solid angle over 2 pi times the weight of a table
 * sample, ties a sample's colour to its density. frameBegin has to come before the queries, since
 * it stores the inverse matrix that the backward map reads.
 */
#include "lights/dome/DomeLight.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// 1 / x, or the infinite density 1e18 when x is too small to divide by.
float inverseOr1e18(double x) { return x > 1e-12 ? float(1 / x) : 1e18f; }

// a - b, narrowed to single precision.
Vector offsetFrom(const TracePoint& a, const TracePoint& b) {
  return Vector(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z));
}

}  // namespace

// Equal steps in h cut equal areas from a sphere, so uniform (u, v) give uniform directions under
// a rotation. u = 0.5 gives h = 0.5 on the hemisphere, but h = 0, the horizon, on the sphere.
Vector DomeFrame::direction(float u, float v) const {
  const float h = spherical ? 2 * u - 1 : u;
  const float phi = twoPi * v;
  const float r = std::sqrt(std::max(0.0f, 1 - h * h));
  return m * Vector(r * std::cos(phi), r * std::sin(phi), h);
}

float DomeFrame::mapPoint(const Vector& d, float& u, float& v) const {
  Vector l = inverse * d;
  const float len = l.length();
  if (len > 0) l = l / len;
  v = std::atan2(l.y, l.x) / twoPi;
  // atan2 answers -pi to pi, so half the turn comes out negative: local -y gives -0.25, which
  // becomes 0.75.
  if (v < 0) v += 1;
  u = spherical ? std::clamp(0.5f * l.z + 0.5f, 0.0f, 1.0f) : l.z;
  return l.z;
}

DomeLight::DomeLight(TeskPluginDesc* desc) : PooledAreaLight(desc, 0), geomGen(this) {}

DomeLight::~DomeLight() {
  hitStampCache.freeMem();
}

void DomeLight::declareParams(ParamBlock<DomeLight> p) {
  PhotoAreaLight::declareAreaLightParams(p, 0);
  ParamBlock<LightTexture> t = p.record(&DomeLight::lightTexture);
  t.Texture("dome_tex").bind(&LightTexture::texture);
  t.Bool("use_dome_tex", false).bind(&LightTexture::use);
  t.Int("tex_resolution", 512).bind(&LightTexture::resolution);
  p.Float("dome_targetRadius", 100).bind(&DomeLight::targetRadius);
  p.Float("dome_emitRadius", 150).bind(&DomeLight::emitRadius);
  p.Bool("dome_spherical", false).bind(&DomeLight::spherical);
  t.Float("tex_adaptive", 1).bind(&LightTexture::adaptivity);
  p.Float("dome_rayDistance", 100000).bind(&DomeLight::rayDistance);
  p.Int("dome_rayDistanceMode", 0).bind(&DomeLight::rayDistanceMode);
}

void DomeLight::renderBegin(TeskRenderer* r) {
  PooledAreaLight::renderBegin(r);
  lightTexture.built = false;
  hitStampCache.init(renderThreadCount(r));
}

void DomeLight::renderEnd(TeskRenderer* r) {
  PooledAreaLight::renderEnd(r);
  lightTexture.sampler.freeMem();
  lightTexture.built = false;
  hitStampCache.freeMem();
}

void DomeLight::frameBegin(TeskRenderer* r) {
  PhotoAreaLight::frameBegin(r);
  inverseMatrix = itransform.m;
  const int threads = renderThreadCount(r);
  if (!hitStampCache.hasTables() || hitStampCache.getCount() != threads) hitStampCache.init(threads);
  // Stamps of the last frame never stop a ray of this one.
  hitStampCache.clearStamps();
}

void DomeLight::frameEnd(TeskRenderer* r) {
  PooledAreaLight::frameEnd(r);
  lightTexture.built = false;
}

DomeFrame DomeLight::frame() const {
  DomeFrame f;
  f.m = transform.m;
  f.inverse = inverseMatrix;
  f.spherical = spherical;
  return f;
}

// The emitting area over pi: the dome's solid angle over 2 pi.
float DomeLight::getPowerDivisor(bool, double) { return frame().factor(); }

void DomeLight::prepareEmitter(TeskRenderer* r) {
  // The sampler holds a pointer to this local copy, so ts must not be used once this call returns.
  const Matrix m = transform.m;
  DomeTexSampler ts;
  ts.spherical = spherical;
  ts.matrix = &m;
  lightTexture.prepare(r, color, ts, 1.0f, &colors, lightName(), "tex_resolution");
}

float DomeLight::cellOf(const Vector& d, Color& colour) const {
  float u, v;
  frame().mapPoint(d, u, v);
  return lightTexture.sampler.lookup(u, v, colour);
}

// The reciprocal of k times the cell weight. Untextured, a hemisphere gives 1 and a sphere 0.5; a
// cell of weight 4 on a hemisphere gives 0.25, and one of weight 0 gives 1e18.
float DomeLight::densityOf(const Vector& d) const {
  const double k = frame().factor();
  if (!textured()) return inverseOr1e18(k);
  Color c;
  return inverseOr1e18(k * cellOf(d, c));
}

float DomeLight::getPdf(double, const Vector&, const Vector& dir, TeskContext&) { return densityOf(dir); }

Color DomeLight::getEmission(TeskContext& rc, Color& transparency) {
  transparency = Color(0.0f);
  if (!textured()) return lightColorAt(rc);
  Color c;
  // Rays at GI depth 0 see the texture itself; deeper ones get the colour of the table cell, as
  // light samples do.
  if (rc.giDepth <= 0) c = lightTexture.texture->getTexColor(rc).color;
  else cellOf(rc.rayDir, c);
  return c * intensityMult;
}

bool DomeLight::isOwnSurfaceHit(const TeskContext& rc) const {
  return rc.rayresult.hitPrimitive == static_cast<const GenericPrimitive*>(&primitive);
}

// Tells for a ray toward the dome whether a photon could come back along it. The ray's line must
// pass within targetRadius of the light's position, or both densities stay 0. The direction
// density is spread over that disc: an untextured hemisphere with radius 100 gives 1 / (pi *
// 10000), about 3.2e-5.
void DomeLight::getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
  positionPdf = directionPdf = 0;
  const float len = rc.rayDir.length();
  if (!(len > 0)) return;
  const Vector d = rc.rayDir / len;
  const LightFrame t = LightFrame::around(d);
  const Vector q = offsetFrom(rc.rayOrigin, transform.offs);
  const float b = dotf(t.u, q), c = dotf(t.v, q);
  const float R = targetRadius;
  if (b * b + c * c > R * R) return;
  if (!spherical && (inverseMatrix * d).z < 0) return;
  positionPdf = 1;
  directionPdf = float(densityOf(d) / (pi * double(R) * R));
}

void DomeLight::getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
  const float R = targetRadius;
  positionPdf = 1;
  directionPdf = float(densityOf(rc.rayDir) / (pi * double(R) * R));
}

void DomeLight::getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) {
  directionPdf = 0;
  const float len = dir.length();
  if (!(len > 0)) return;
  const Vector d = dir / len;
  // The frame (t1, t2, d) is orthonormal: the in-plane coordinates of q are
  // its projections on t1 and t2.
  const LightFrame t = LightFrame::around(d);
  const Vector q = offsetFrom(rc.rayresult.hitPoint, transform.offs);
  const float b = dotf(t.u, q), c = dotf(t.v, q);
  const float R = targetRadius;
  if (b * b + c * c > R * R) return;
  // dir leads away from the dome while densityOf takes a direction toward it, hence the minus.
  directionPdf = float(densityOf(-d) / (pi * double(R) * R));
}

Color DomeLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  DomeSampler sampler;
  return sampleDirect(rc, brdf, irradiance, sampler);
}

// Picks a direction D toward the dome, then a point on a disc across D, and shoots the photon back
// along -D. The disc's centre lies emitRadius from the light's position along D, so the photons
// aim at a disc of targetRadius around that position.
void DomeLight::emitPhoton(TeskPhotonContext& pc, int, float energy) {
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  float u = pc.getPhotonRandom(), v = pc.getPhotonRandom();
  const DomeFrame f = frame();
  float k = f.factor();
  Color cell;
  const bool tex = textured();
  if (tex) {
    const Vector s = lightTexture.sampler.sample(u, v, cell);
    cell = cell * intensityMult;
    k *= s.z;
    u = s.x;
    v = s.y;
  }
  const Vector D = f.direction(u, v);
  const LightFrame t = LightFrame::around(normalize(D));
  // The root spreads the points evenly over the disc: a random 0.25 gives rho 0.5, and the inner
  // half radius holds a quarter of the area.
  const float rho = std::sqrt(pc.getPhotonRandom()), psi = twoPi * pc.getPhotonRandom();
  const double time = photonTime(pc);
  const float Rt = targetRadius, Re = emitRadius;
  const Vector a = (t.u * (rho * std::cos(psi)) + t.v * (rho * std::sin(psi))) * Rt + D * Re;
  const TracePoint o(transform.offs.x + a.x, transform.offs.y + a.y, transform.offs.z + a.z);
  pc.setRay(0, 0, TraceRay(o, -D), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  // Has to be set before lightColorAt, which takes the colour at this time.
  pc.rayTime = time;
  // Untextured: the light's colour at the photon's time (global light level included).
  const Color C = tex ? cell * k : lightColorAt(pc);
  // Rt * Rt carries the disc's area: doubling the target radius gives each photon four times the
  // power. The emit radius has no effect on it.
  pc.power = C * (energy * m * Rt * Rt);
  setStamp(pc, 1);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1;
    pc.emissionDensity = float(inverseOr1e18(k) / (pi * double(Rt) * Rt));
    pc.emitterNormal = -D;
  }
}

// DomeSampler ----------------------------------------------------------------

float DomeSampler::init(TeskContext&, float& mult, BRDFSampler*) {
  // The hemisphere's solid angle over pi, at every point.
  mult = 2;
  return 2;
}

bool DomeSampler::sampleSurface(TeskContext& rc, float u1, float u2, AreaLightSample& out) {
  auto& L = *static_cast<DomeLight*>(light);
  const DomeFrame f = L.frame();
  float k = f.factor();
  float u = u1, v = u2;
  Color C;
  if (L.textured()) {
    // With adaptivity 0 the given (u, v) stays as it is and the table only supplies the colour, so
    // k keeps its untextured value.
    if (L.lightTexture.adaptivity != 0) {
      const Vector s = L.lightTexture.sampler.sample(u1, u2, C);
      u = s.x;
      v = s.y;
      k *= s.z;
    } else {
      L.lightTexture.sampler.lookup(u1, u2, C);
    }
    C = C * L.intensityMult;
  } else {
    C = L.lightColorAt(rc);
  }
  const Vector d = normalize(f.direction(u, v));
  const float c = dotf(d, receiverNormal(rc));
  if (!std::isfinite(c) || belowReceiver(L, rc, d, c)) return false;
  out.toSample = d;
  out.dir = d;
  // Colour and density carry k in opposite ways: for an untextured sphere k = 2 doubles the
  // colour, and the density is 0.5.
  out.color = C * k;
  out.cosReceiver = c;
  out.density = inverseOr1e18(k);
  out.point = d * 1e18f;
  out.normal = -d;
  return true;
}

// Mode 1 follows the scene's GI ray distance if that is switched on, mode 2 uses the light's own;
// otherwise, also in mode 1 without a renderer, the limit is 1e18.
double DomeSampler::getMaxDist(TeskContext& rc) {
  const auto& L = *static_cast<DomeLight*>(light);
  if (L.rayDistanceMode == 1) {
    if (TeskRenderer* r = rc.renderer ? rc.renderer : L.renderer) {
      const GIFields& gi = r->getSequenceData().gi;
      if (gi.rayDistanceOn) return gi.rayDistance;
    }
    return 1e18;
  }
  if (L.rayDistanceMode == 2) return L.rayDistance;
  return 1e18;
}

// DomeTexSampler -------------------------------------------------------------

Color DomeTexSampler::evalTexture(TeskContext& rc, TextureInterface* tex, float u, float v) {
  DomeFrame f;
  f.m = matrix ? *matrix : Matrix::identity();
  f.spherical = spherical;
  rc.setDirectionRay(f.direction(u, v));
  // Each cell is a direction of its own: no cache answers for it.
  rc.rayFlags |= rayFlagNoResultCache | rayFlagNoUVWCache;
  return tex ? tex->getTexColor(rc).color : Color(0.0f);
}

}  // namespace TUtils
