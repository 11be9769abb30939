/*
 * Computes the light an IES distribution gives to a shading point during a render, and emits its
 * photons. Update has to run first: it turns the light's parameters and the node transform into
 * plain fields, which the shading methods then read without going back to the parameter block.
 * directLight does the main work: it looks up the intensity leaving the light, drops weak light at
 * the cutoff, then traces one shadow ray or samples the luminous shape. Illuminate wraps it for
 * the host's own shading, and newSampler prepares samplers from the same state.
 */
#include "host/lights/ies/TeskIESObjLightDesc.h"

#include "host/lights/framework/LightUnits.h"
#include "host/lights/ies/TeskIES.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/host/trender/WhiteBRDF.h"

#include <algorithm>
#include <cmath>
#include <new>

using namespace TUtils;

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;
constexpr float kTwoPi = 6.28318530717958647692f;
// The two low bits of a hit's flags that mark a hit in something other than a surface.
constexpr int kHitKindMask = 3;
// Ray flags under which intensities are looked up bilinearly.
constexpr unsigned kBilinearRays = rayFlagGI | rayFlagGlossy;

Vector vectorOf(const Point3& p) { return Vector(p.x, p.y, p.z); }
float meanOf(const TUtils::Color& c) { return (c.r + c.g + c.b) / 3.0f; }
// Subtracts in double precision before narrowing to float, so small distances survive far from the
// origin.
Vector between(const TracePoint& to, const TracePoint& from) {
  return Vector(float(to.x - from.x), float(to.y - from.y), float(to.z - from.z));
}

}  // namespace

void teskIESWebRotation(IParamBlock2* pb, TimeValue t, double R[3][3]) {
  // The Y and Z angles enter negated.
  const double rx = pb->GetFloat(ies_rotation_X, t) * kDegrees, ry = -pb->GetFloat(ies_rotation_Y, t) * kDegrees,
               rz = -pb->GetFloat(ies_rotation_Z, t) * kDegrees;
  const double cX = std::cos(rx), sX = std::sin(rx), cY = std::cos(ry), sY = std::sin(ry), cZ = std::cos(rz),
               sZ = std::sin(rz);
  // The product of the turns about Z, Y and X. With rotation_Z = 90 alone, rz is -90 degrees, cZ =
  // 0 and sZ = -1, so the rows are (0, 1, 0), (-1, 0, 0), (0, 0, 1): the light's X axis becomes
  // the node's Y axis, and its Y axis the node's negative X axis.
  const double rows[3][3] = {{cY * cZ, sX * sY * cZ - cX * sZ, cX * sY * cZ + sX * sZ},
                             {cY * sZ, sX * sY * sZ + cX * cZ, cX * sY * sZ - sX * cZ},
                             {-sY, sX * cY, cX * cY}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) R[i][j] = rows[i][j];
}

TeskIESObjLightDesc::TeskIESObjLightDesc(INode* node, TeskIES* light) : ObjLightDesc(node), light(light) {}

// The pools are null when no sampler was ever asked for, which delete accepts.
TeskIESObjLightDesc::~TeskIESObjLightDesc() { delete pools; }

ExclList* TeskIESObjLightDesc::GetExclList() { return light ? light->GetExclList() : nullptr; }

BaseInterface* TeskIESObjLightDesc::GetInterface(Interface_ID id) {
  // The cast picks the renderer's base class inside this object; its address can differ from that
  // of the ObjLightDesc part.
  if (id == renderLightWithChannelsID()) return static_cast<TRenderLightWithChannels*>(this);
  return ObjLightDesc::GetInterface(id);
}

int TeskIESObjLightDesc::Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
                                BOOL shadowGeomChanged) {
  // Comes first because the base class refreshes lightToWorld, which the steps below read and then
  // overwrite with the rotated axes.
  ObjLightDesc::Update(t, rc, rgc, shadows, shadowGeomChanged);
  if (!light || !light->pblock) return 1;
  IParamBlock2* pb = light->pblock;
  // The web rotation turns the node's axes.
  double R[3][3];
  teskIESWebRotation(pb, t, R);
  double old[3][3], axis[3][3];
  for (int i = 0; i < 3; i++) {
    const Point3 r = lightToWorld.GetRow(i);
    old[i][0] = r.x, old[i][1] = r.y, old[i][2] = r.z;
  }
  // R stands on the left, so the web turns in the light's own space before the node's transform
  // applies. The position is not touched.
  for (int i = 0; i < 3; i++)
    for (int k = 0; k < 3; k++) axis[i][k] = R[i][0] * old[0][k] + R[i][1] * old[1][k] + R[i][2] * old[2][k];
  for (int i = 0; i < 3; i++) {
    lightToWorld.SetRow(i, Point3(float(axis[i][0]), float(axis[i][1]), float(axis[i][2])));
    axes[i] = Vector(float(axis[i][0]), float(axis[i][1]), float(axis[i][2]));
  }
  position = vectorOf(lightToWorld.GetTrans());

  // World to light: the inverse of the axes through the determinant, in double precision.
  const double (&a)[3][3] = axis;
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  double inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // A node scaled flat on some axis has no inverse; the identity set above then stays in place. A
  // true inverse is needed instead of a transpose because the axes may be scaled.
  if (det != 0) {
    const double d = 1 / det;
    inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * d;
    inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * d;
    inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * d;
    inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * d;
    inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * d;
    inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * d;
    inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * d;
    inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * d;
    inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * d;
  }
  // Rows are axes (p' = p M): the inverse's rows map world vectors back by the same rule.
  const double p[3] = {position.x, position.y, position.z};
  double q[3];
  // Chosen so that the light's own position maps to the origin. With axes scaled by 2 and the
  // position at (10, 0, 0), the inverse holds 0.5 and q is (-5, 0, 0).
  for (int k = 0; k < 3; k++) q[k] = -(p[0] * inv[0][k] + p[1] * inv[1][k] + p[2] * inv[2][k]);
  for (int i = 0; i < 3; i++) {
    inverseAxes[i] = Vector(float(inv[i][0]), float(inv[i][1]), float(inv[i][2]));
    worldToLight.SetRow(i, Point3(float(inv[i][0]), float(inv[i][1]), float(inv[i][2])));
  }
  inversePosition = Vector(float(q[0]), float(q[1]), float(q[2]));
  worldToLight.SetTrans(Point3(float(q[0]), float(q[1]), float(q[2])));
  lightPos = lightToWorld.GetTrans();

  // Must precede the getShape call below. Passing false keeps a render from replacing the power
  // parameter with the file's flux.
  light->loadProfile(false);
  on = pb->GetInt(ies_enabled, t);

  // `color` gives the hue (in temperature mode it already holds the black body).
  const ::Color c = pb->GetColor(ies_color, t);
  // Dividing by the mean leaves the colour only the hue: (1, 0.5, 0) has mean 0.5 and becomes (2,
  // 1, 0), whose mean is 1, so a darker swatch does not dim the light. A black swatch would divide
  // by zero and gives black instead.
  const float mean = (c.r + c.g + c.b) / 3.0f;
  const float scale = light->intensityScale(t);
  const ::Color level = rgc ? rgc->globalLightLevel : ::Color(1, 1, 1);
  if (mean > 0 && std::isfinite(scale))
    colour = TUtils::Color(c.r / mean * level.r * scale, c.g / mean * level.g * scale, c.b / mean * level.b * scale);
  else
    colour = TUtils::Color(0.0f);

  cutoff = pb->GetFloat(ies_cutoff, t);
  shadowBias = pb->GetFloat(ies_shadow_bias, t);
  castShadows = pb->GetInt(ies_cast_shadows, t);
  shapeMode = std::clamp(pb->GetInt(ies_use_light_shape, t), 0, 2);
  shapeSubdivs = std::max(0, pb->GetInt(ies_shape_subdivs, t));
  areaSpeculars = pb->GetInt(ies_area_speculars, t);
  affectDiffuse = pb->GetInt(ies_affect_diffuse, t);
  affectSpecular = pb->GetInt(ies_affect_specular, t);
  float w = 0, l = 0, h = 0;
  // A profile without a luminous shape has nothing to sample, so it takes the path with one shadow
  // ray whatever the parameter says.
  if (light->iesProfile().getShape(w, l, h) == 0) shapeMode = iesShapeNone;
  metresPerUnit = hostkit::metresPerUnit();
  // Written as a negation so that NaN is replaced as well as zero and negative values.
  if (!(metresPerUnit > 0)) metresPerUnit = 1;
  return 1;
}

// The offset is added in double precision, so a small bias is not lost at large coordinates. With
// a bias of 0.2 and the normal (0, 0, 1), the point rises by 0.2 in z; a negative bias moves it
// the other way.
TracePoint TeskIESObjLightDesc::biasedPoint(const TeskContext& rc) const {
  const TracePoint& h = rc.rayresult.hitPoint;
  if ((rc.hitFlags & kHitKindMask) == hitFlagOther) return h;
  const Vector& n = rc.rayresult.normal;
  return TracePoint(h.x + double(n.x) * shadowBias, h.y + double(n.y) * shadowBias, h.z + double(n.z) * shadowBias);
}

int TeskIESObjLightDesc::interpolationKind(const TeskContext& rc) {
  return (rc.rayFlags & kBilinearRays) ? iesBilinear : iesSmooth;
}

// Only the axes take part, since a direction has no position. Without a light the answer is an
// even 1 in all directions.
float TeskIESObjLightDesc::intensityToward(const Vector& dir, int kind) const {
  // Light space: the world direction through the inverse's rows (p' = p M).
  const Vector local = inverseAxes[0] * dir.x + inverseAxes[1] * dir.y + inverseAxes[2] * dir.z;
  return light ? light->iesProfile().getIntensity(local, kind, false) : 1.0f;
}

int TeskIESObjLightDesc::contributionFlags() const {
  return (affectDiffuse ? lightFlagDiffuse : 0) | (affectSpecular ? lightFlagSpecular : 0);
}

bool TeskIESObjLightDesc::belowCutoff(BRDFSampler& brdf, const TUtils::Color& unshadowed,
                                      const TeskContext& rc) const {
  // A copy, so whatever the BRDF does with its argument cannot reach the caller's colour.
  TUtils::Color given = unshadowed;
  const TUtils::Color estimate = brdf.getLightMult(given);
  const float weight = rc.renderer ? rc.renderer->getSequenceData().brightnessFactor : 1.0f;
  // A NaN estimate counts as below: it lights nothing.
  return !(cutoff < meanOf(estimate) * weight);
}

// The profile's sample is in light space; the axes and the position carry it to the world.
TracePoint TeskIESObjLightDesc::shapePoint(float u, float v) const {
  const Vector s = light ? light->iesProfile().sampleShapePoint(u, v, metresPerUnit) : Vector(0, 0, 0);
  const Vector w = axes[0] * s.x + axes[1] * s.y + axes[2] * s.z + position;
  return TracePoint(w);
}

TUtils::Color TeskIESObjLightDesc::directLight(TeskContext& rc, BRDFSampler& brdf) {
  if (!on || !ls.on) return TUtils::Color(0.0f);
  const int kind = interpolationKind(rc);
  const TracePoint P = biasedPoint(rc);
  const Vector L = between(TracePoint(position), P);
  const float D = L.length();
  if (!(D > 0)) return TUtils::Color(0.0f);
  const Vector l = L / D;
  // l points from the surface to the light, while the profile is looked up by the direction
  // leaving the light, hence the minus sign.
  const float I = intensityToward(-l, kind);
  if (!(I > kMinIntensity)) return TUtils::Color(0.0f);
  // Inverse square falloff: an intensity of 2 at a distance of 4 gives 2 / 16 = 0.125 times the
  // colour. The test on D above keeps the division valid.
  const TUtils::Color C = colour * (I / (D * D));
  // Tested before any shadow ray is traced, so light too weak to matter costs no tracing.
  if (belowCutoff(brdf, C, rc)) return TUtils::Color(0.0f);

  TUtils::Color result(0.0f);
  if (shapeMode == iesShapeNone) {
    // Tested for the point light only: part of a luminous shape can still be above the horizon
    // when its centre is not.
    if (dotf(l, rc.rayresult.normal) < kMinCosine) return TUtils::Color(0.0f);
    TUtils::Color T(1.0f);
    if (castShadows) {
      if (TeskContext* shadow = rc.spawnShadowContext(1, C, rayFlagShadow, rc.rayresult.normal)) {
        shadow->rayDirDx = rc.rayDirDx / -D;
        shadow->rayDirDy = rc.rayDirDy / -D;
        shadow->rayTime = rc.rayTime;
        // L is not normalised, so the ray parameter runs from 0 at the surface to 1 at the light,
        // and nothing behind the light casts a shadow. The ray differentials above are divided by
        // the distance to fit.
        shadow->traceShadowRay(TraceRay(P, L), 0, 1.0, &rc.rayresult);
        const TUtils::Color& o = shadow->shadowOpacity;
        // Opacity is kept per channel, so coloured shadows come through; an opacity above 1 is
        // held at zero light.
        T = TUtils::Color(std::max(0.0f, 1 - o.r), std::max(0.0f, 1 - o.g), std::max(0.0f, 1 - o.b));
        rc.releaseShadowContext(shadow);
      }
    }
    TUtils::Color lit = C * T, unshadowed = C;
    result = brdf.eval(rc, l, lit, unshadowed, 1e18f, contributionFlags());
  } else {
    IESSoftShadowSampler sampler(this, &brdf, C, kind, P);
    // The sample limit is the square of the subdivisions: the default 8 gives 64. Rays of the
    // glossy map kind pass 0.
    const int n = rc.rayType == rayKindGlossyMap ? 0 : shapeSubdivs * shapeSubdivs;
    if (TeskContext* shadow = rc.spawnShadowContext(2, C, rayFlagShadow, rc.rayresult.normal)) {
      rc.adaptiveSample(result, sampler, *shadow, n, kAreaSamplerId);
      rc.releaseShadowContext(shadow);
    }
  }
  writeRenderChannels(rc, result);
  return result;
}

// Returns TRUE even when the colour is black; FALSE means the light is off or the context is not
// the renderer's own. White stands in for the material, and diffuseCoef stays 1.
BOOL TeskIESObjLightDesc::Illuminate(ShadeContext& sc, Point3&, ::Color& color, Point3& dir, float& dot_nl,
                                     float& diffuseCoef) {
  if (!on || !ls.on) return FALSE;
  TeskContext* rc = teskContextOf(sc);
  if (!rc) return FALSE;
  Vector l = between(TracePoint(position), rc->rayresult.hitPoint);
  const float len = l.length();
  if (len > 0) l = l / len;
  dot_nl = std::clamp(dotf(l, rc->rayresult.normal), 0.0f, 1.0f);
  diffuseCoef = 1.0f;
  dir = sc.VectorFrom(Point3(l.x, l.y, l.z), REF_WORLD);
  WhiteBRDF white;
  const TUtils::Color c = directLight(*rc, white);
  color = ::Color(c.r, c.g, c.b);
  return TRUE;
}

void TeskIESObjLightDesc::emitPhoton(TeskPhotonContext& pc, float weight) {
  // All four numbers are drawn even for a point light, so each photon uses up the same count of
  // random values whatever the shape mode.
  const float r1 = pc.getPhotonRandom(), r2 = pc.getPhotonRandom();
  const float r3 = pc.getPhotonRandom(), r4 = pc.getPhotonRandom();
  const TracePoint origin = shapeMode != iesShapeNone ? shapePoint(r3, r4) : TracePoint(position);
  // A height spread evenly over -1 to 1 gives directions spread evenly over the sphere. For r1 =
  // 0.25, z is 0.5 and the ring's radius about 0.866. The max guards the root against rounding
  // below zero.
  const float z = 1 - 2 * r1, ring = std::sqrt(std::max(0.0f, 1 - z * z)), phi = kTwoPi * r2;
  const Vector dir(ring * std::cos(phi), ring * std::sin(phi), z);
  pc.setRay(0, 0, TraceRay(origin, dir), pc.rayType, pc.rayValue, 0, 1e18, nullptr, TUtils::Color(1.0f));
  pc.rayTime = 0;
  Vector local = inverseAxes[0] * dir.x + inverseAxes[1] * dir.y + inverseAxes[2] * dir.z;
  const float len = local.length();
  // Scaled axes change the length, so the direction is normalised again; a near-zero one is left
  // alone to avoid the division.
  if (len >= 1e-6f) local = local / len;
  const float I = light ? light->iesProfile().getIntensity(local, iesSmooth, false) : 1.0f;
  // The factor 2 is the reciprocal of the direction density 0.5 reported below and by
  // getEmissionPdfs; change them together.
  pc.power = colour * (I * 2 * weight);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1.0f;
    pc.emissionDensity = 0.5f;
    pc.emitterNormal = Vector(0, 0, 0);
  }
}

LightSampler* TeskIESObjLightDesc::newSampler(TeskContext& rc) {
  // Checked once without the lock and again under it, so only the first caller builds the pools.
  // The flag is stored with release order after init, so a thread that reads it as true also sees
  // finished pools.
  if (!poolsCreated.load(std::memory_order_acquire)) {
    CriticalSectionGuard guard(lock);
    if (!poolsCreated.load(std::memory_order_relaxed)) {
      pools = new PerThreadPools<IESSoftShadowSampler>();
      pools->init(renderThreadCount(rc.renderer));
      poolsMade++;
      poolsCreated.store(true, std::memory_order_release);
    }
  }
  IESSoftShadowSampler* s = pools->take(rc);
  if (!s) return nullptr;
  // Pool elements are reused, so the fields are set afresh at each take and the BRDF of an earlier
  // use is cleared.
  s->desc = this;
  s->brdf = nullptr;
  s->kind = interpolationKind(rc);
  s->origin = biasedPoint(rc);
  return s;
}

// Accepts only samplers that came from newSampler: the casts rely on the object being an element
// of these pools. Null is ignored.
void TeskIESObjLightDesc::releaseSampler(TeskContext& rc, LightSampler* sampler) {
  if (!sampler || !pools) return;
  auto* s = static_cast<IESSoftShadowSampler*>(sampler);
  pools->giveBackElement(rc, static_cast<PoolElement<IESSoftShadowSampler>*>(s));
}
