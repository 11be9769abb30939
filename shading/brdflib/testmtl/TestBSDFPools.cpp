/*
 * Keeps a separate pool for each BSDF class and writes a hit into an element before handing it
 * out. prepare copies the material's parameters into one Settings block per frame, and converts
 * glossiness to Phong exponents and subdivs to sample counts there instead of at each hit. take
 * picks the pool by kind, fills the element from Settings, the hit colours and the context, and
 * returns it as a BSDFSampler. Settings is shared by the render threads without a lock, so prepare
 * must not run while they shade.
 */
#include "shading/brdflib/testmtl/TestBSDFPools.h"
#include "framework/base/Subdivisions.h"

#include "shading/brdflib/AnisotropyFrame.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/DiffuseBRDF.h"
#include "shading/brdflib/GlossyBSDF.h"
#include "shading/brdflib/GlossyGlassBRDF.h"
#include "shading/brdflib/GlossyShading.h"
#include "shading/brdflib/LightBSDF.h"
#include "shading/brdflib/MirrorBRDF.h"
#include "shading/brdflib/PhongBSDF.h"

#include <algorithm>

namespace TUtils {

namespace {

// The sample stream of the material's glossy children.
constexpr int glossyStreamId = 0x7E57B5DF;

Color clamp01(const Color& c) {
  return Color(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f));
}

// The hit's shading and geometric normals turned towards the viewer, as the
// glossy BSDFs read them (the creator reverses them for a back-side hit; a
// core that already did so is left as it is).
void viewerNormals(const TeskContext& rc, Vector& n, Vector& gn) {
  n = rc.rayresult.normal;
  gn = rc.rayresult.gnormal;
  // The geometric normal alone decides, and both normals flip together, so a shading normal that
  // leans past the horizon is not turned by itself. With a ray going (0, 0, -1) and a geometric
  // normal of (0, 0, -1) the dot product is 1, and the geometric normal becomes (0, 0, 1).
  if (dotf(gn, rc.rayDir) > 0) {
    n = -n;
    gn = -gn;
  }
}

// The frame's parameter values, as the fills read them.
struct Settings {
  float roughness = 0;
  float glossiness = 0.8f, hilightGlossiness = 0.8f;
  float exponent = 0, hilightExponent = 0;
  int samples = 64;
  float ior = 1.5f, abbe = 0;
  int dispersion = 0, powerHeuristic = 1;
  float anisotropy = 0, anisotropyRotation = 0;
  int maxDepth = 5;
};

}  // namespace

// The render threads share this object, so the fill overloads are const and write just to the
// element passed in.
struct TestBSDFPools::Impl {
  Settings s;
  PerThreadPools<TwoSidedDiffuseBRDF> diffuse;
  PerThreadPools<MirrorBRDF> mirror;
  PerThreadPools<LightBSDF> light;
  PerThreadPools<PhongBSDF> phong;
  PerThreadPools<BlinnBSDF> blinn;
  PerThreadPools<WardBSDF> ward;
  PerThreadPools<GlossyGlassBRDF> glass;

  // The two diffuse kinds share this overload and one pool, so the kind comes along to tell them
  // apart: kindDiffuse gets roughness 0, which is Lambert, whatever the roughness parameter says.
  void fill(MyDiffuseBRDF& b, TestBSDFMtl::Kind kind, const TeskContext& rc, const TestBSDFPools::HitColors& h) const {
    b.diffuseColor = h.filter;
    b.transparency = h.transparency;
    b.powerHeuristic = s.powerHeuristic;
    b.sideSelect = 1;
    b.setRoughness(kind == TestBSDFMtl::kindOrenNayar ? s.roughness : 0.0f);
    b.useIrradianceMapSwitch = 1;
    b.initHit(rc);
  }

  void fill(MirrorBRDF& b, const TeskContext& rc, const TestBSDFPools::HitColors& h) const {
    b.filterColor = h.filter;
    b.exitColor = Color(0.0f);
    b.transparency = h.transparency;
    // As the renderer's mirrors: a GI ray follows no reflection unless the
    // render asks for reflective caustics.
    b.disabled = (rc.rayFlags & rayFlagGI) && !rc.getOptions().reflectGI;
    b.backSide = rc.rayresult.backFace;
    b.sideSelect = 0;
    b.trace = 1;
    b.alphaMode = 0;
    b.distanceLimit = 0;
    b.maxDepth = s.maxDepth;
    b.maxDistance = 1e18f;
    b.falloff = 0;
    b.lastChild = nullptr;
  }

  void fill(LightBSDF& b, const TeskContext& rc, const TestBSDFPools::HitColors& h) const {
    // The light takes the raw colour, not the filter: a colour of 5 stays 5 where the filter would
    // be clamped to 1, and the transparency does not scale it here.
    b.lightColor = h.color;
    b.transparency = h.transparency;
    b.extraChannels = nullptr;
    b.numExtraChannels = 0;
    b.sideSelect = 0;
    b.backSide = rc.rayresult.backFace;
    b.emitOnBack = 0;
  }

  void fill(PhongBSDF& b, const TeskContext& rc, const TestBSDFPools::HitColors& h) const {
    b.filterColor = h.filter;
    b.transmissionColor = h.transparency;
    b.exitColor = Color(0.0f);
    b.hilightExponent = s.hilightExponent;
    b.samplingExponent = s.exponent;
    b.subdivs = s.samples;
    b.lightThreshold = 0;
    b.cutoff = 0.001f;
    // The normals have to be in the element before the mirror direction is computed from them
    // below.
    viewerNormals(rc, b.normal, b.gnormal);
    b.sampleColor = Color(0.0f);
    b.reflectDir = glossyMirrorDirection(rc.rayDir, b.normal, b.gnormal);
    b.noReflection = 0;
    b.backSide = rc.rayresult.backFace;
    b.sideSelect = 0;
    b.traceMode = 1;
    b.maxDepth = s.maxDepth;
    b.streamId = glossyStreamId;
    b.elevationLimit = 0;
    b.giFlagsMode = 0;
    b.distanceLimit = 0;
    b.maxDistance = 1e18f;
    b.falloff = 0;
    b.lastChild = nullptr;
    b.glossyMap = nullptr;
  }

  // Blinn and Ward: the lobe parameters from each class's own conversion.
  void fill(GlossyBSDF& b, TeskContext& rc, const TestBSDFPools::HitColors& h) const {
    b.filterColor = h.filter;
    b.transmissionColor = h.transparency;
    b.exitColor = Color(0.0f);
    // The conversion is called on the element, so that Blinn and Ward each get their own
    // parameter. The exponents in Settings come from Phong's conversion and are not used here.
    b.hilightParam = b.glossinessToExponent(s.hilightGlossiness);
    b.samplingParam = b.glossinessToExponent(s.glossiness);
    b.subdivs = s.samples;
    b.lightThreshold = 0;
    b.cutoff = 0.001f;
    b.giFlagsMode = 0;
    viewerNormals(rc, b.normal, b.gnormal);
    b.anisotropy = s.anisotropy;
    b.rotation = s.anisotropyRotation;
    b.uvwgen = nullptr;
    b.anisotropyAxis = Vector(0, 1, 0);
    Vector u, v, w;
    // The frame is built from the element's own fields, so the normal, anisotropy, rotation and
    // axis must be set first. The resulting u, v and w then go to the lobe.
    computeAnisotropyFrame(rc, b.normal, b.anisotropy, b.rotation, b.uvwgen, b.anisotropyAxis, u, v, w);
    b.setLobeFrame(u, v, w);
    b.noReflection = 0;
    b.backSide = rc.rayresult.backFace;
    b.sideSelect = 0;
    b.maxDepth = s.maxDepth;
    b.traceOn = 1;
    b.alphaMode = 0;
    b.streamId = glossyStreamId;
    b.elevationLimit = 0;
    b.reflectBelow = 0;
    b.distanceLimit = 0;
    b.maxDistance = 1e18f;
    b.falloff = 0;
    b.lastChild = nullptr;
    b.glossyMap = nullptr;
  }

  void fill(GlossyGlassBRDF& b, const TeskContext& rc, const TestBSDFPools::HitColors& h) const {
    b.refractionColor = h.filter;
    b.transparency = h.transparency;
    b.firstExitColor = Color(0.0f);
    b.secondExitColor = Color(0.0f);
    b.ior = s.ior;
    b.cutoff = 0.001f;
    b.refractionAsTransparency = 0;
    b.alphaMode = 0;
    b.childSampleProbability = rc.sampleProbability;
    b.backSide = rc.rayresult.backFace;
    b.traceSwitch = 1;
    b.secondExitSwitch = 0;
    b.totalInternalReflection = 0;
    b.volume = nullptr;
    b.maxDepth = s.maxDepth;
    b.refractionChannels = 0;
    b.subdivs = s.samples;
    // Glass shares the exponent that prepare derived with Phong's conversion.
    b.exponent = s.exponent;
    b.dispersion = s.dispersion;
    b.abbe = s.abbe;
    b.glossyMap = nullptr;
  }
};

TestBSDFPools::TestBSDFPools() : impl(new Impl) {}
TestBSDFPools::~TestBSDFPools() { delete impl; }

void TestBSDFPools::init(int threadCount) {
  impl->diffuse.init(threadCount);
  impl->mirror.init(threadCount);
  impl->light.init(threadCount);
  impl->phong.init(threadCount);
  impl->blinn.init(threadCount);
  impl->ward.init(threadCount);
  impl->glass.init(threadCount);
}

void TestBSDFPools::freeMem() {
  impl->diffuse.freeMem();
  impl->mirror.freeMem();
  impl->light.freeMem();
  impl->phong.freeMem();
  impl->blinn.freeMem();
  impl->ward.freeMem();
  impl->glass.freeMem();
}

void TestBSDFPools::prepare(const TestBSDFMtl& m) {
  Settings& s = impl->s;
  s.roughness = m.roughness;
  s.glossiness = m.glossiness;
  // The fallback is resolved first, because the highlight exponent below is computed from the
  // result. With glossiness 0.8 and a highlight value of -1, both glossinesses are 0.8 and the two
  // exponents are equal.
  s.hilightGlossiness = m.hilightGlossiness < 0 ? m.glossiness : m.hilightGlossiness;
  s.exponent = PhongBSDF::glossinessToExponent(m.glossiness);
  s.hilightExponent = PhongBSDF::glossinessToExponent(s.hilightGlossiness);
  // The default of 8 subdivs stands for 8 × 8 = 64 samples.
  s.samples = squaredSubdivs(m.subdivs);
  s.ior = m.ior;
  s.abbe = m.abbe;
  // Two conditions are folded into one flag: dispersion switched on with an Abbe number of 0 is
  // stored as 0, so the glass fill can copy it without a test.
  s.dispersion = m.dispersion && m.abbe > 0;
  s.powerHeuristic = m.powerHeuristic;
  s.anisotropy = m.anisotropy;
  s.anisotropyRotation = m.anisotropyRotation;
  s.maxDepth = m.maxDepth;
}

// For BlinnBSDF and WardBSDF, overload resolution picks the GlossyBSDF fill through their base
// class; the other classes have a fill of their own type. A null from the pool is passed on
// unfilled.
template <class T>
BSDFSampler* TestBSDFPools::takeFilled(PerThreadPools<T>& pools, TeskContext& rc, const HitColors& h) {
  T* b = pools.take(rc);
  if (b) impl->fill(*b, rc, h);
  return b;
}

TestBSDFPools::HitColors TestBSDFPools::hitColors(const Color& color, const Color& transparency) {
  // Colour 0.8 with transparency 0.25 gives a filter of 0.8 × 0.75 = 0.6. The clamp matters for
  // texture values out of range: colour 3 with transparency 0 gives 1, and a transparency above 1
  // makes a positive colour negative, which gives 0.
  return HitColors{color, transparency, clamp01(color * (Color(1.0f) - transparency))};
}

BSDFSampler* TestBSDFPools::take(TestBSDFMtl::Kind kind, TeskContext& rc, const HitColors& h) {
  switch (kind) {
    case TestBSDFMtl::kindDiffuse:
    case TestBSDFMtl::kindOrenNayar: {
      TwoSidedDiffuseBRDF* b = impl->diffuse.take(rc);
      if (b) impl->fill(*b, kind, rc, h);
      return b;
    }
    case TestBSDFMtl::kindMirror:
      return takeFilled(impl->mirror, rc, h);
    case TestBSDFMtl::kindLight:
      return takeFilled(impl->light, rc, h);
    case TestBSDFMtl::kindPhong:
      return takeFilled(impl->phong, rc, h);
    case TestBSDFMtl::kindBlinn:
      return takeFilled(impl->blinn, rc, h);
    case TestBSDFMtl::kindWard:
      return takeFilled(impl->ward, rc, h);
    case TestBSDFMtl::kindGlass:
      return takeFilled(impl->glass, rc, h);
    // kindNone lands here, so an unknown name yields no element at any hit.
    default:
      return nullptr;
  }
}

// The kind must be the one the element was taken with, since it alone selects the pool; another
// kind could hand the element to a pool of a different class. kindNone does nothing, which matches
// the null that take returns for it.
void TestBSDFPools::giveBack(TestBSDFMtl::Kind kind, TeskContext& rc, BSDFSampler* bsdf) {
  switch (kind) {
    case TestBSDFMtl::kindDiffuse:
    case TestBSDFMtl::kindOrenNayar:
      impl->diffuse.giveBack(rc, bsdf);
      break;
    case TestBSDFMtl::kindMirror:
      impl->mirror.giveBack(rc, bsdf);
      break;
    case TestBSDFMtl::kindLight:
      impl->light.giveBack(rc, bsdf);
      break;
    case TestBSDFMtl::kindPhong:
      impl->phong.giveBack(rc, bsdf);
      break;
    case TestBSDFMtl::kindBlinn:
      impl->blinn.giveBack(rc, bsdf);
      break;
    case TestBSDFMtl::kindWard:
      impl->ward.giveBack(rc, bsdf);
      break;
    case TestBSDFMtl::kindGlass:
      impl->glass.giveBack(rc, bsdf);
      break;
    default:
      break;
  }
}

}  // namespace TUtils
