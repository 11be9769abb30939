/*
 * Gives area lights their shared sampling, with the shape itself left to a surface sampler. Direct
 * light takes one of two paths: sampleDirect runs a whole estimate in one call, while newSampler
 * hands the core an object whose init, sample and result do the same work in steps until
 * releaseSampler. Both mark the shading point in a per-thread stamp table while they work, and
 * isOwnShadowRay reads that mark. renderBegin must run first, since it makes the tables and pools,
 * and renderEnd frees them.
 */
#include "lights/plugins/arealight/PhotoAreaLight.h"
#include "framework/base/Subdivisions.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "lights/plugins/arealight/PhotoAreaLightSampler1.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskLightLinker.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

// The flags of the shadow context of a portal's samples, and of a simple
// portal's (the core's portal mark 0x10000000 with diffuse and shadow).
constexpr unsigned portalShadowFlags = 0x10000000u | rayFlagGI | rayFlagShadow;
// Differs from the full portal's flags by the portal mark alone, so a simple portal's shadow rays
// count as diffuse but don't carry the mark.
constexpr unsigned simplePortalShadowFlags = rayFlagGI | rayFlagShadow;

float meanOf(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

}  // namespace

PhotoAreaLight::PhotoAreaLight(TeskPluginDesc* desc, int flags) : PhotoLight(desc, 0), areaFlags(flags) {}

PhotoAreaLight::~PhotoAreaLight() {
  // A light deleted without renderEnd still gives its pools and tables back.
  delete samplerPools;
  samplerPools = nullptr;
  stampCache.freeMem();
}

void PhotoAreaLight::declareAreaLightParams(ParamBlock<PhotoAreaLight> p, int flags) {
  PhotoLight::declarePhotometricParams(p, 0);
  p.Int("subdivs", 8, sampleSubdivsText()).bind(&PhotoAreaLight::subdivs);
  p.Bool("storeWithIrradianceMap", false).bind(&PhotoAreaLight::storeWithIrradianceMap);
  p.Bool("invisible", false).bind(&PhotoAreaLight::invisible);
  p.Bool("affectReflections", true, "true if the light appears in reflections and false otherwise")
      .bind(&PhotoAreaLight::affectReflections);
  // The optional parameters exist just for lights whose flags ask for them, and frameBegin zeroes
  // the matching fields in the others. The same flags must therefore reach this function and the
  // constructor.
  if (flags & areaNoDecay) p.Bool("noDecay", false).bind(&PhotoAreaLight::noDecay);
  if (flags & areaDoubleSided) p.Bool("doubleSided", false).bind(&PhotoAreaLight::doubleSided);
  if (flags & areaLightPortal)
    p.Int("lightPortal", 0,
          "Specifies if the light is a portal light (0 - normal light, 1 - portal light, 2 - simple portal light)")
        .hint("enum=(0:Normal light; 1:Portal Light; 2:Simple portal light)")
        .bind(&PhotoAreaLight::lightPortal);
  p.Int("objectID", 0).bind(&PhotoAreaLight::objectID);
}

PluginInterface* PhotoAreaLight::getInterface(PluginInterfaceId id) {
  if (id == EXT_GEOM_GEN) return static_cast<GeomGenInterface*>(this);
  return PhotoLight::getInterface(id);
}

void PhotoAreaLight::renderBegin(TeskRenderer* r) {
  PhotoLight::renderBegin(r);
  if (!r) return;
  TeskSequenceData& sdata = r->getSequenceData();
  // Without a ray server the id falls back to 0.
  renderId = sdata.rayServer ? sdata.rayServer->newId() : 0;
  samplerId = sdata.newSamplerId();
  const int threads = sdata.threadManager ? sdata.threadManager->getNumThreads() : 1;
  stampCache.init(threads);
  // Pools from an earlier start are kept and initialised again for the current thread count.
  if (!samplerPools) samplerPools = new PerThreadPools<PhotoAreaLightSampler1>();
  samplerPools->init(threads);
}

void PhotoAreaLight::renderEnd(TeskRenderer* r) {
  PhotoLight::renderEnd(r);
  // Stamp tables go along with the pools; from here newSampler returns null until the next
  // renderBegin.
  stampCache.freeMem();
  delete samplerPools;
  samplerPools = nullptr;
}

void PhotoAreaLight::frameBegin(TeskRenderer* r) {
  PhotoLight::frameBegin(r);
  subdivs = boundedSubdivs(*this, r, "subdivs", subdivs);
  // A feature the light didn't declare is forced off, so the sampling code can test the field
  // without looking at areaFlags.
  if (!(areaFlags & areaNoDecay)) noDecay = 0;
  if (!(areaFlags & areaDoubleSided)) doubleSided = 0;
  if (!(areaFlags & areaLightPortal)) lightPortal = 0;
  const Vector z = transform.m[2];
  const float len = z.length();
  // The light shines along its negative z axis: a z axis of (0, 0, 2) gives (0, 0, -1). An axis
  // shorter than 1e-6 is negated without dividing, which keeps a collapsed transform from
  // producing infinities.
  direction = len < 1e-6f ? -z : -(z / len);
  position = transform.offs.toVector();
}

void PhotoAreaLight::frameEnd(TeskRenderer* r) {
  PhotoLight::frameEnd(r);
  if (samplerPools) samplerPools->recycle();
}

float PhotoAreaLight::getPdfForRay(TeskContext& rc) {
  const Vector o = rc.rayOrigin.toVector();
  const float len = rc.rayDir.length();
  // getPdf is given a unit direction; a zero-length one is passed on as it is, to avoid dividing
  // by zero.
  return getPdf(rc.rayTime, o, len > 0 ? rc.rayDir / len : rc.rayDir, rc);
}

void PhotoAreaLight::writeRTLightHead(float* f, int kind, int n) const {
  // Slot 0 holds the bits of the integer, not its value as a float, so a reader must copy them
  // back the same way. Slots 9 and 10 are not written here, and f must have room for at least 12
  // floats.
  std::memcpy(&f[0], &kind, sizeof kind);
  f[1] = 11;
  f[2] = float(transform.offs.x);
  f[3] = float(transform.offs.y);
  f[4] = float(transform.offs.z);
  f[5] = color.r;
  f[6] = color.g;
  f[7] = color.b;
  f[8] = shadowBias;
  f[11] = float(n);
}

Color PhotoAreaLight::areaLightColor(TeskContext& rc) const {
  // A portal has no colour of its own: it starts from white, and what its shadow rays find
  // supplies the light.
  return lightPortal != normalLight ? Color(1.0f) : lightColorAt(rc);
}

void PhotoAreaLight::setStamp(const TeskContext& rc, int active) {
  if (rc.rayFlags & rayFlagNoResultCache) return;
  CacheTable<LightStampEntry>* t = stampCache.table(rc.threadIndex);
  const int level = rc.rayDepth;
  if (!t || level < 0) return;
  // Entries are indexed by ray depth, so nested shading on one thread doesn't overwrite the mark
  // of an outer level. With one entry and a ray at depth 2, the table grows to three and entries 1
  // and 2 are cleared before entry 2 is set.
  const int old = t->count();
  if (level >= old) {
    t->setCount(level + 1);
    for (int i = old; i <= level; i++) (*t)[i] = LightStampEntry{0, 0};
  }
  (*t)[level] = LightStampEntry{rc.shadeStamp, active};
}

bool PhotoAreaLight::isOwnShadowRay(const TeskContext& rc) const {
  const TeskContext* p = rc.parent;
  // Mirrors the conditions under which setStamp writes nothing, so an old entry isn't taken for a
  // mark of this parent.
  if (!p || !stampCache.hasTables() || (p->rayFlags & rayFlagNoResultCache)) return false;
  const CacheTable<LightStampEntry>* t = stampCache.table(p->threadIndex);
  if (!t || p->rayDepth < 0 || p->rayDepth >= t->count()) return false;
  const LightStampEntry& e = (*t)[p->rayDepth];
  // Both parts are needed: the stamp ties the entry to this very shading call, and active tells
  // that the light is still sampling there.
  return e.stamp == p->shadeStamp && e.active == 1;
}

bool PhotoAreaLight::lightListContains(TeskContext& rc) {
  // A ray that passed on through this light's hidden surface still comes
  // from the object before it: that object's list decides.
  TeskContext* p = rc.parent;
  while (p && isOwnSurfaceHit(*p)) p = p->parent;
  // With no object before the ray, or no shade data on it, there is no list to exclude the light,
  // so it counts as included.
  if (!p) return true;
  TeskShadeData* sd = p->rayresult.shadeData;
  if (!sd) return true;
  const Table<LightInterface*>* list = nullptr;
  // The object's own light list comes first; the linker is asked when the object gives none.
  if (auto* own = static_cast<LightListInterface*>(sd->getInterface(EXT_LIGHT_LIST))) list = own->getLightList();
  if (!list && renderer) {
    auto* linker = static_cast<LightLinkerInterface*>(renderer->getInterface(EXT_LIGHT_LINKER));
    auto* d = static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA));
    if (linker && d) list = linker->getIncludedLights(d->getInstanceID());
  }
  // A missing list means no restriction, whereas an empty one excludes every light: with count 0
  // the loop finds nothing and the result is false.
  if (!list || list->count() < 0) return true;
  // The list holds LightInterface pointers, so the comparison needs this object's pointer to that
  // base, which may differ from this.
  const LightInterface* self = static_cast<const LightInterface*>(this);
  for (int i = 0; i < list->count(); i++)
    if ((*list)[i] == self) return true;
  return false;
}

bool PhotoAreaLight::givesDirectLight(const TeskContext& rc) const {
  if (!enabled) return false;
  // Stored with the interpolation map: the light reaches only the points of
  // the map's estimates, those after a diffuse bounce and glossy-map rays.
  return !(storeWithIrradianceMap && rc.giDepth == 0 && rc.irradianceMapField == 0 &&
           rc.rayType != rayKindGlossyMap);
}

Color PhotoAreaLight::sampleDirect(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance,
                                   PhotoAreaLightSampler& sampler) {
  // An irradiance request gets an answer just from lights stored with the map; the others return
  // black here.
  if (!givesDirectLight(rc) || (irradiance && !storeWithIrradianceMap)) return Color(0.0f);
  sampler.bind(this, &brdf, irradiance, shadowOrigin(rc));
  float mult = 1;
  sampler.weight = sampler.init(rc, mult, &brdf);
  // A weight of zero means there is nothing to sample. Leaving here is fine for the stamp, which
  // isn't set yet; after setStamp, each path must reach the call that clears it.
  if (sampler.weight == 0) return Color(0.0f);
  setStamp(rc, 1);

  Color c = areaLightColor(rc);
  c = brdf.getLightMult(c);
  c = Color(std::max(0.0f, c.r * mult), std::max(0.0f, c.g * mult), std::max(0.0f, c.b * mult));
  Color result;
  // The cutoff applies to normal lights alone, because a portal's white start colour says nothing
  // of the light that will come through it.
  if (lightPortal != normalLight || !isBelowCutoff(rc, meanOf(c) * brightnessFactor())) {
    const unsigned flags = rayFlagShadow | (lightPortal != normalLight ? rayFlagGI : 0u);
    if (TeskContext* shadow = rc.spawnShadowContext(2, c, flags, rc.getBumpedNormal())) {
      shadow->shadowLight = static_cast<LightInterface*>(this);
      int n = squaredSubdivs(subdivs);
      // Rays of the glossy map ask for no samples unless the map-soft-shadow flag is set, in which
      // case the subdivisions stand.
      if (rc.rayFlags & rayFlagMapSoftShadows) shadow->rayFlags |= rayFlagMapShadow;
      else if (rc.rayType == rayKindGlossyMap) n = 0;
      // Gradients and accumulators are reset before the samples run, since the sampler object adds
      // to them and would otherwise carry over sums from earlier use.
      for (Vector& g : sampler.gradient) g = Vector(0, 0, 0);
      sampler.flags = sampleFlags(rc, affectFlags);
      sampler.clearAccumulators();
      result = rc.evalLightSamples(sampler, *shadow, n, samplerId);
      rc.releaseShadowContext(shadow);
      // Has to follow evalLightSamples, as the gradient is complete once the samples have run.
      if (irradiance) packIrradiance(result, sampler.gradient, *irradiance);
    }
  }
  setStamp(rc, 0);
  writeChannels(rc, result, sampler.raw, sampler.diffuse, sampler.specular);
  return result;
}

LightSampler* PhotoAreaLight::newSampler(TeskContext& rc) {
  if (!enabled || !samplerPools) return nullptr;
  PhotoAreaLightSampler* surface = newSurfaceSampler(rc);
  if (!surface) return nullptr;
  PhotoAreaLightSampler1* s = samplerPools->take(rc);
  if (!s) {
    // The surface sampler is already taken at this point, so it must go back when the pool has no
    // second object to give.
    releaseSurfaceSampler(rc, surface);
    return nullptr;
  }
  s->light = this;
  s->surfaceSampler = surface;
  // The mark stays on after this returns, so each sampler handed out must come back through
  // releaseSampler.
  setStamp(rc, 1);
  return s;
}

void PhotoAreaLight::releaseSampler(TeskContext& rc, LightSampler* sampler) {
  if (!sampler || !samplerPools) return;
  auto* s = static_cast<PhotoAreaLightSampler1*>(sampler);
  // The surface sampler is released first, while s still holds its pointer; clearing the pointer
  // keeps the pooled object from carrying it into its next use.
  releaseSurfaceSampler(rc, s->surfaceSampler);
  s->surfaceSampler = nullptr;
  setStamp(rc, 0);
  samplerPools->giveBackElement(rc, static_cast<PoolElement<PhotoAreaLightSampler1>*>(s));
}

// PhotoAreaLightSampler1 ----------------------------------------------------

TeskContext* PhotoAreaLightSampler1::init(TeskContext& rc, BRDFSampler& brdf, int& samplerIdOut, int& inOutFlags) {
  PhotoAreaLight& L = *light;
  PhotoAreaLightSampler& S = *surfaceSampler;
  if (!L.givesDirectLight(rc)) return nullptr;
  S.bind(&L, &brdf, nullptr, L.shadowOrigin(rc));
  float mult = 1;
  S.weight = S.init(rc, mult, &brdf);
  // result divides by this weight, so a zero must end the sampling here.
  if (S.weight == 0) return nullptr;
  Color c = L.areaLightColor(rc);
  c = brdf.getLightMult(c) * mult;
  unsigned spawn = rayFlagShadow;
  // The order of this chain matters: both portal kinds are caught first, and the cutoff test is
  // reached by normal lights alone.
  if (L.lightPortal == PhotoAreaLight::portalLight) spawn = portalShadowFlags;
  else if (L.lightPortal == PhotoAreaLight::simplePortalLight) spawn = simplePortalShadowFlags;
  else if (L.isBelowCutoff(rc, meanOf(c) * L.brightnessFactor())) return nullptr;
  TeskContext* shadow = rc.spawnShadowContext(2, c, spawn, rc.getBumpedNormal());
  if (!shadow) return nullptr;
  shadow->shadowLight = static_cast<LightInterface*>(&L);
  // The member keeps the force-shadows bit for sample to test, whereas the copy handed back
  // through inOutFlags loses it when the light's shadows are off.
  flags = L.sampleFlags(rc, (inOutFlags & lightFlagForceShadows) | L.affectFlags);
  S.flags = flags;
  inOutFlags = flags;
  if (!L.shadowsOn()) inOutFlags &= ~lightFlagForceShadows;
  samplerIdOut = L.samplerId;
  return shadow;
}

float PhotoAreaLightSampler1::sample(TeskContext& rc, TeskContext& shadow, float u) {
  PhotoAreaLight& L = *light;
  PhotoAreaLightSampler& S = *surfaceSampler;
  // The caller supplies the first surface coordinate u; the second is drawn here as parameter 1 of
  // the same sample.
  const float v = LightSampler::getDMCParam(this, shadow, 1);
  if (!S.sampleSurface(rc, u, v, record)) return 0;
  // Drops samples behind or almost level with the true surface. The unbumped normal is used, since
  // a bumped one could let light in from below.
  if (dotf(record.dir, rc.getUnbumpedNormal()) < 1e-6f) return 0;
  const float len = record.toSample.length();
  setReflectDerivs(rc, shadow, record.dir, S.finite ? 2.0f : 1.0f, S.finite ? double(len) : 1e18);
  shadow.mtlresult.color = Color(0.0f);
  // With shadows off the sample still contributes, unshadowed: no ray.
  if (!L.shadowsOn() && !(flags & lightFlagForceShadows)) {
    shadow.shadowOpacity = Color(0.0f);
    return 1;
  }
  shadow.shadowRay = TraceRay(S.point, record.dir);
  shadow.shadowStart = 0;
  // With a finite light the segment reaches the sample itself, so the end parameter is 1: a sample
  // 5 units away has a segment of length 5. Otherwise the segment is the direction and the end is
  // a distance.
  if (S.finite) {
    shadow.shadowSegment = record.toSample;
    shadow.shadowEnd = 1;
  } else {
    shadow.shadowSegment = record.dir;
    shadow.shadowEnd = S.getMaxDist(rc);
  }
  // result also reads this flag: a portal sample without a prepared ray is taken as white.
  shadow.shadowRayPrepared = true;
  return 1;
}

void PhotoAreaLightSampler1::result(TeskContext& shadow, LightSample& out) {
  PhotoAreaLight& L = *light;
  const PhotoAreaLightSampler& S = *surfaceSampler;
  const float w = S.weight;
  const Color& s = record.color;
  const Color& o = shadow.shadowOpacity;
  Color lit;
  if (S.finite && L.lightPortal != PhotoAreaLight::normalLight) {
    // What the portal's shadow ray saw behind it; white where none was traced.
    lit = (shadow.shadowRayPrepared ? shadow.mtlresult.color : Color(1.0f)) * s;
  } else if (S.finite) {
    // The shadow colour is divided by w because the sum is multiplied by w below, which leaves it
    // unweighted. With w = 4, full opacity and a shadow colour of 0.2, this gives 0.05 and
    // out.color becomes 0.2.
    const Color k = L.shadowColorAt(shadow);
    lit = Color(std::max(0.0f, 1 - o.r) * s.r + o.r * k.r / w, std::max(0.0f, 1 - o.g) * s.g + o.g * k.g / w,
                std::max(0.0f, 1 - o.b) * s.b + o.b * k.b / w);
  } else {
    lit = Color(std::max(0.0f, 1 - o.r) * s.r, std::max(0.0f, 1 - o.g) * s.g, std::max(0.0f, 1 - o.b) * s.b);
  }
  out.color = lit * w;
  // Leaves out both the shadow opacity and the shadow colour, so it can differ from out.color by
  // more than a factor.
  out.unshadowed = s * w;
  out.density = record.density;
  out.flags = flags;
  out.point = record.point;
  out.normal = record.normal;
  out.dir = record.dir;
  out.diffuseContribution = L.diffuse_contribution;
  out.specularContribution = L.specular_contribution;
}

float PhotoAreaLightSampler1::getLightPdf(TeskContext& rc) {
  const TracePoint& p = rc.rayresult.hitPoint;
  // Takes the hit point as the start of the direction, where getPdfForRay takes the ray's origin.
  return light->getPdf(rc.rayTime, p.toVector(), rc.rayDir, rc);
}

void PhotoAreaLightSampler1::getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
  light->getSamplePdfs(rc, positionPdf, directionPdf);
}

}  // namespace TUtils
