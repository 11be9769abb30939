/*
 * Turns the closures a shader calls into BSDF objects drawn from pools kept per thread. A caller
 * takes a list with newBSDFList, the add functions fill an element each and append it to that
 * list, and releaseTypedEntries gives the elements and the list back. init sets up the pools
 * beforehand; where a pool yields nothing, an add function leaves the list as it is. The list also
 * carries the product of the closures' transparencies, whose red component each add function
 * returns.
 */
#include "glsl/host/engine/BSDFPoolSet.h"
#include "framework/base/Subdivisions.h"

#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "platform/core/TeskSurfaceProperties.h"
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
#include <cmath>

namespace TUtils {

namespace {

constexpr float kCutoff = 0.001f;
// A mirror whose colour times the ray weight averages this or less is off.
constexpr float kMirrorMinWeight = 0.001f;
// Above this |anisotropy| a Blinn or Ward lobe collapses to a mirror.
constexpr float kMirrorAnisotropy = 0.999999f;
// What a glossy BSDF reports as its child's sample stream.
constexpr int kGlossyStreamId = 1;
// Reflection rays count as GI rays only when the incoming ray is one.
constexpr int kGlossyGIFlagsMode = 1;
// Stored as maxDistance next to a distanceLimit of 0, which leaves the reflection distance
// unbounded in practice.
constexpr float kNoDistanceLimit = 1e18f;
constexpr int kTraceModeReflect = 1;  // only this trace mode spawns reflection rays

// The kind 6 slot: a pool built and freed with the others, never drawn from.
struct NoClosure {};

Color clamp01(const Color& c) {
  return Color(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f));
}

// Glossiness as a Phong-style exponent: above 0.9999 a mirror (-1).
float glossyExponent(float g) { return PhongBSDF::glossinessToExponent(g); }

// The BSDF's colours from a closure's arguments: transparency clamped to
// 0..1, colour times what does not pass, clamped.
struct ClosureColours {
  // The transparency is clamped first and then takes its share of the colour, and the product is
  // clamped last. Colour 0.8 at transparency 0.25 gives 0.6; colour 2 at transparency 0.75 gives
  // 0.5, not 0.25.
  Color colour, transparency;
  ClosureColours(const Color& c, const Color& t) {
    transparency = clamp01(t);
    colour = clamp01(c * Color(std::max(0.0f, 1 - transparency.r), std::max(0.0f, 1 - transparency.g),
                               std::max(0.0f, 1 - transparency.b)));
  }
};

// Reflective closures scale their colour by the hit object's caustics
// multiplier on caustics rays.
void applyCausticsMultiplier(const TeskContext& rc, Color& colour) {
  if (!(rc.rayFlags & rayFlagCaustics)) return;
  // A hit without such surface properties leaves the colour as it is.
  if (DefaultTeskSurfaceProperties* p = surfacePropertiesOf(rc.rayresult.shadeData))
    colour *= p->properties.generateCaustics;
}

// The closure's normal stands in for the context's shading normal while a
// BSDF is set up.
class NormalSwap {
public:
  // The destructor restores the saved normal, so the swap lasts exactly as long as the enclosing
  // block. Copying is ruled out because a copy would restore the normal a second time.
  NormalSwap(TeskContext& rc, const Vector& n) : rc(rc), saved(rc.rayresult.normal) { rc.rayresult.normal = n; }
  ~NormalSwap() { rc.rayresult.normal = saved; }
  NormalSwap(const NormalSwap&) = delete;
  NormalSwap& operator=(const NormalSwap&) = delete;

private:
  TeskContext& rc;
  Vector saved;
};

// The shading and geometric normals a glossy BSDF reads: reversed for a
// hit on the back.
void glossyNormals(const TeskContext& rc, Vector& n, Vector& gn) {
  // Called while a NormalSwap is in force, so n starts from the closure's normal, whereas gn is
  // still the geometric normal of the hit.
  n = rc.rayresult.normal;
  gn = rc.rayresult.gnormal;
  if (rc.rayresult.backFace) n = -n, gn = -gn;
}

// The last step of each add function. The entry keeps the closure's own colour as its weight, not
// the clamped one in the BSDF. Transparencies multiply: a list at 0.5 that receives a closure at
// 0.4 ends at 0.2.
float finish(GLSLBSDFList& list, GLSLClosureKind kind, BSDFSampler* bsdf, const Color& weight, const Vector& normal,
             const Color& transparency) {
  list.add(kind, bsdf, weight, normal);
  list.transparency = list.transparency * transparency;  // unclamped
  return list.transparency.r;
}

}  // namespace

// One pool for each kind of element, plus one for the lists themselves. The elements differ in
// type, so the pools cannot sit in an array and are reached through forEach.
struct BSDFPoolSet::Pools {
  PerThreadPools<GLSLBSDFList> lists;
  PerThreadPools<MyDiffuseBRDF> diffuse;
  PerThreadPools<PhongBSDF> phong;
  PerThreadPools<BlinnBSDF> blinn;
  PerThreadPools<WardBSDF> ward;
  PerThreadPools<GlossyGlassBRDF> glass;
  PerThreadPools<MirrorBRDF> mirror;
  PerThreadPools<NoClosure> unused;
  PerThreadPools<LightBSDF> light;

  // The order here numbers the pools for visit, and so for inUse and blockCount: 0 is the lists, 1
  // diffuse, up to 8 for light. A new pool has to be added here too, or it is neither initialised
  // nor freed.
  template <class F>
  void forEach(F f) {
    f(lists), f(diffuse), f(phong), f(blinn), f(ward), f(glass), f(mirror), f(unused), f(light);
  }
  // Walks over all the pools and calls f on the one whose turn matches; a number outside 0 to 8
  // calls nothing.
  template <class F>
  void visit(int pool, F f) {
    int i = 0;
    forEach([&](auto& p) {
      if (i++ == pool) f(p);
    });
  }
};

BSDFPoolSet::BSDFPoolSet() : pools(new Pools) {}
BSDFPoolSet::~BSDFPoolSet() {
  // The pools' memory is released before the object that holds them is deleted.
  freeMem();
  delete pools;
}

// A maxDepth of -1 is kept as it is and makes effectiveMaxDepth follow the render options.
void BSDFPoolSet::init(int threadCount, int maxDepth) {
  depth = maxDepth;
  pools->forEach([&](auto& p) { p.init(threadCount); });
}

void BSDFPoolSet::freeMem() {
  pools->forEach([](auto& p) { p.freeMem(); });
}

int BSDFPoolSet::inUse(int pool, int thread) const {
  // Stays 0 when no pool has this number.
  int n = 0;
  pools->visit(pool, [&](auto& p) { n = p.inUse(thread); });
  return n;
}

int BSDFPoolSet::blockCount(int pool, int thread) const {
  int n = 0;
  pools->visit(pool, [&](auto& p) { n = p.blockCount(thread); });
  return n;
}

GLSLBSDFList* BSDFPoolSet::newBSDFList(const TeskContext& rc) {
  GLSLBSDFList* list = pools->lists.take(rc);
  // A list from the pool may have served an earlier point, so it is emptied before use. The result
  // is null when the pool gives none.
  if (list) list->reset();
  return list;
}

// The recorded kind alone decides which pool an element returns to, so it must be the kind passed
// to finish when the element was added. The list goes back last, because the loop still reads its
// entries.
void BSDFPoolSet::releaseTypedEntries(const TeskContext& rc, GLSLBSDFList* list) {
  if (!list) return;
  for (int i = 0; i < list->count(); ++i) {
    const GLSLBSDFEntry& e = list->entry(i);
    if (!e.bsdf) continue;
    switch (e.type) {
      case closureDiffuse: pools->diffuse.giveBack(rc, e.bsdf); break;
      case closurePhong: pools->phong.giveBack(rc, e.bsdf); break;
      case closureBlinn: pools->blinn.giveBack(rc, e.bsdf); break;
      case closureWard: pools->ward.giveBack(rc, e.bsdf); break;
      case closureGlossyGlass: pools->glass.giveBack(rc, e.bsdf); break;
      case closureMirror: pools->mirror.giveBack(rc, e.bsdf); break;
      case closureLight: pools->light.giveBack(rc, e.bsdf); break;
      default: break;  // kind 6 and unknown kinds own no element
    }
  }
  pools->lists.giveBack(rc, list);
}

int BSDFPoolSet::effectiveMaxDepth(const TeskContext& rc) const {
  return depth == -1 ? rc.getOptions().maxDepth : depth;
}

namespace {

// Whether a reflective closure shades no highlights and traces nothing.
bool reflectionInactive(const TeskContext& rc, int maxDepth) {
  // Any one condition is enough: the depth used up (limit 5 at ray depth 5), reflections switched
  // off, a hit on the back, or a GI ray while GI reflections are off.
  const ShadingOptions& o = rc.getOptions();
  return maxDepth <= rc.rayDepth || !o.reflectionRefraction || (rc.rayresult.backFace & 1) ||
         ((rc.rayFlags & rayFlagGI) && !o.reflectGI);
}

}  // namespace

float BSDFPoolSet::addDiffuseClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour,
                                     const Color& transparency, const Vector& normal, float roughness) {
  MyDiffuseBRDF* b = pools->diffuse.take(rc);
  // Nothing was added, so the running transparency is returned unchanged.
  if (!b) return list.transparency.r;  // a thread without pools
  {
    // The inner block ends the swap before finish, which records the closure's normal from the
    // argument instead.
    NormalSwap swap(rc, normal);
    const ClosureColours c(colour, transparency);
    b->diffuseColor = c.colour;
    b->transparency = c.transparency;
    // Reads the swapped-in normal, so this is the closure's normal, turned round where the
    // context's normal was flipped.
    b->storedNormal = rc.rayresult.normalFlipped ? -rc.rayresult.normal : rc.rayresult.normal;
    TeskGlobalLightManager* lights = TeskGlobalLightManager::of(rc.renderer);
    // Without a light manager the heuristic stays off.
    b->powerHeuristic = lights && lights->weighsLightSamples(rc) ? 1 : 0;
    b->sideSelect = 0;
    b->backSide = rc.rayresult.backFace;
    b->setRoughness(roughness);
    b->useIrradianceMapSwitch = 1;
  }
  return finish(list, closureDiffuse, b, colour, normal, transparency);
}

float BSDFPoolSet::addPhongClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour,
                                   const Color& transparency, const Vector& normal, float highlightGlossiness,
                                   float reflectionGlossiness, int subdivs, int traceMode, float soften) {
  PhongBSDF* b = pools->phong.take(rc);
  if (!b) return list.transparency.r;  // a thread without pools
  {
    NormalSwap swap(rc, normal);
    const ClosureColours c(colour, transparency);
    b->filterColor = c.colour;
    // Scales only the BSDF's filter colour; the weight that finish records is the unscaled
    // argument.
    applyCausticsMultiplier(rc, b->filterColor);
    // Only a tracing Phong lets anything through itself.
    b->transmissionColor = traceMode == 0 || traceMode == 2 ? Color(1.0f) : c.transparency;
    b->exitColor = Color(0.0f);
    b->traceMode = traceMode;
    b->subdivs = squaredSubdivs(subdivs);
    b->lightThreshold = soften;
    b->cutoff = kCutoff;
    b->maxDepth = effectiveMaxDepth(rc);
    // Depends on the depth limit set just above and decides whether the exponents and the mirror
    // direction below are worked out at all.
    b->noReflection = reflectionInactive(rc, b->maxDepth) ? 1 : 0;
    b->backSide = rc.rayresult.backFace;
    b->sideSelect = 1;
    b->giFlagsMode = kGlossyGIFlagsMode;
    b->streamId = kGlossyStreamId;
    glossyNormals(rc, b->normal, b->gnormal);
    // Both exponents start at -1, the mirror value, and keep it when reflection is off. The
    // reflected direction is computed only in the active case, from the normals already turned to
    // the side that was hit.
    b->hilightExponent = b->samplingExponent = -1;
    if (!b->noReflection) {
      b->hilightExponent = glossyExponent(highlightGlossiness);
      b->samplingExponent = glossyExponent(reflectionGlossiness);
      b->reflectDir = glossyMirrorDirection(rc.rayDir, b->normal, b->gnormal);
    }
    b->elevationLimit = 0;
    b->distanceLimit = 0;
    b->maxDistance = kNoDistanceLimit;
    b->falloff = 0;
    b->sampleColor = Color(0.0f);
    // No child ray has been traced and no map is attached yet, so both pointers start out null.
    b->lastChild = nullptr;
    b->glossyMap = nullptr;
  }
  return finish(list, closurePhong, b, colour, normal, transparency);
}

namespace {

// Blinn and Ward: one set-up, each class's own glossiness conversion.
void fillHalfVectorLobe(TeskContext& rc, GlossyBSDF& b, const Color& colour, const Color& transparency,
                        float highlightGlossiness, float reflectionGlossiness, int subdivs, int traceMode,
                        float soften, float anisotropy, float rotation, const Vector& direction, int maxDepth,
                        UVWGenInterface* axisSource) {
  const ClosureColours c(colour, transparency);
  b.filterColor = c.colour;
  applyCausticsMultiplier(rc, b.filterColor);
  // The lobe takes the closure's transparency in every trace mode, where a Phong in mode 0 or 2
  // uses white.
  b.transmissionColor = c.transparency;
  b.exitColor = Color(0.0f);
  // Mode 1 alone switches tracing on; Phong stores the mode itself instead.
  b.traceOn = traceMode == kTraceModeReflect ? 1 : 0;
  b.alphaMode = 0;
  b.subdivs = squaredSubdivs(subdivs);
  b.lightThreshold = soften;
  b.cutoff = kCutoff;
  b.maxDepth = maxDepth;
  b.noReflection = reflectionInactive(rc, maxDepth) ? 1 : 0;
  b.backSide = rc.rayresult.backFace;
  b.sideSelect = 1;
  b.giFlagsMode = kGlossyGIFlagsMode;
  b.streamId = kGlossyStreamId;
  b.reflectBelow = 1;
  // Has to precede the anisotropy frame, which is built around b.normal.
  glossyNormals(rc, b.normal, b.gnormal);
  b.anisotropy = anisotropy;
  b.rotation = rotation;
  b.uvwgen = axisSource;
  b.anisotropyAxis = direction;
  b.hilightParam = b.samplingParam = -1;
  if (!b.noReflection) {
    // The conversion is called on the lobe itself, so the same glossiness can give Blinn and Ward
    // different parameters.
    b.hilightParam = b.glossinessToExponent(highlightGlossiness);
    b.samplingParam = b.glossinessToExponent(reflectionGlossiness);
    // The sign does not matter: -1 collapses like 1. Anisotropy is zeroed before the frame is
    // computed, so the frame is built without any stretching.
    if (std::fabs(anisotropy) > kMirrorAnisotropy) {
      b.hilightParam = b.samplingParam = -1;
      b.anisotropy = 0;
    }
    Vector u, v, w;
    // Uses the anisotropy stored in b, not the argument, because the step above may have reset it.
    // The lobe receives its axes only when it reflects.
    computeAnisotropyFrame(rc, b.normal, b.anisotropy, b.rotation, b.uvwgen, b.anisotropyAxis, u, v, w);
    b.setLobeFrame(u, v, w);
  }
  b.elevationLimit = 0;
  b.distanceLimit = 0;
  b.maxDistance = kNoDistanceLimit;
  b.falloff = 0;
  b.lastChild = nullptr;
  b.glossyMap = nullptr;
}

}  // namespace

float BSDFPoolSet::addBlinnClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour,
                                   const Color& transparency, const Vector& normal, float highlightGlossiness,
                                   float reflectionGlossiness, int subdivs, int traceMode, float soften,
                                   float anisotropy, float anisotropyRotation, const Vector& anisotropyDirection,
                                   UVWGenInterface* anisotropyAxisSource) {
  BlinnBSDF* b = pools->blinn.take(rc);
  if (!b) return list.transparency.r;  // a thread without pools
  {
    NormalSwap swap(rc, normal);
    // The whole set-up runs under the swapped normal, since the shared function reads the normal
    // from rc.
    fillHalfVectorLobe(rc, *b, colour, transparency, highlightGlossiness, reflectionGlossiness, subdivs, traceMode,
                       soften, anisotropy, anisotropyRotation, anisotropyDirection, effectiveMaxDepth(rc),
                       anisotropyAxisSource);
  }
  return finish(list, closureBlinn, b, colour, normal, transparency);
}

float BSDFPoolSet::addWardClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour, const Color& transparency,
                                  const Vector& normal, float highlightGlossiness, float reflectionGlossiness,
                                  int subdivs, int traceMode, float soften, float anisotropy,
                                  float anisotropyRotation, const Vector& anisotropyDirection,
                                  UVWGenInterface* anisotropyAxisSource) {
  WardBSDF* b = pools->ward.take(rc);
  if (!b) return list.transparency.r;  // a thread without pools
  {
    NormalSwap swap(rc, normal);
    // Same arguments as for Blinn; the element's class makes the difference, together with the
    // closure kind that later sends it back to the ward pool.
    fillHalfVectorLobe(rc, *b, colour, transparency, highlightGlossiness, reflectionGlossiness, subdivs, traceMode,
                       soften, anisotropy, anisotropyRotation, anisotropyDirection, effectiveMaxDepth(rc),
                       anisotropyAxisSource);
  }
  return finish(list, closureWard, b, colour, normal, transparency);
}

float BSDFPoolSet::addGlossyGlassClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour,
                                         const Color& transparency, const Vector& normal, float glossiness,
                                         float ior, int subdivs) {
  GlossyGlassBRDF* b = pools->glass.take(rc);
  if (!b) return list.transparency.r;  // a thread without pools
  {
    NormalSwap swap(rc, normal);
    const ClosureColours c(colour, transparency);
    // For glass the clamped colour tints what is refracted, and it takes the caustics multiplier
    // just as the reflective closures do.
    b->refractionColor = c.colour;
    applyCausticsMultiplier(rc, b->refractionColor);
    b->transparency = c.transparency;
    b->firstExitColor = b->secondExitColor = Color(0.0f);
    b->ior = ior;
    b->cutoff = kCutoff;
    b->subdivs = squaredSubdivs(subdivs);
    b->exponent = glossyExponent(glossiness);
    b->dispersion = 0;
    // Goes with dispersion 0: no dispersion is asked for, so no Abbe number is given.
    b->abbe = -1;
    // A shadow ray passes filtered by the refraction colour.
    b->refractionAsTransparency = (rc.rayFlags & rayFlagShadow) ? 1 : 0;
    b->refractionChannels = (rc.rayFlags & rayFlagRefraction) ? 0 : 1;
    // A flipped normal swaps the sides: a front hit with normalFlipped set counts as the back.
    // Glass and the two-colour closure do this, while the reflective closures take backFace as it
    // is.
    b->backSide = rc.rayresult.normalFlipped ? !rc.rayresult.backFace : rc.rayresult.backFace;
    b->traceSwitch = 1;
    b->secondExitSwitch = 0;
    b->alphaMode = 0;
    b->childSampleProbability = rc.sampleProbability;
    b->maxDepth = effectiveMaxDepth(rc);
    b->totalInternalReflection = 0;
    b->refractDir = b->refractDirDx = b->refractDirDy = Vector(0, 0, 0);
    b->volume = nullptr;
    b->glossyMap = nullptr;
  }
  // Marks the whole list; it is set only once an element has really been obtained.
  list.hasGlass = 1;
  return finish(list, closureGlossyGlass, b, colour, normal, transparency);
}

float BSDFPoolSet::addMirrorClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour,
                                    const Color& transparency, const Vector& normal) {
  MirrorBRDF* b = pools->mirror.take(rc);
  if (!b) return list.transparency.r;  // a thread without pools
  {
    NormalSwap swap(rc, normal);
    const ClosureColours c(colour, transparency);
    b->filterColor = c.colour;
    applyCausticsMultiplier(rc, b->filterColor);
    b->transparency = c.transparency;
    b->exitColor = Color(0.0f);
    b->backSide = rc.rayresult.backFace;
    b->sideSelect = 1;
    b->trace = 1;
    b->alphaMode = 0;
    b->maxDepth = effectiveMaxDepth(rc);
    // The weight test uses the filter colour after clamping and the caustics multiplier, so a low
    // multiplier can switch the mirror off on caustics rays.
    const Color& f = b->filterColor;
    const Color& w = rc.rayWeight;
    // Averages the three products: a filter of 0.05 under a ray weight of 0.01 gives 0.0005, below
    // the limit, so the mirror is off.
    const bool faint = (f.r * w.r + f.g * w.g + f.b * w.b) / 3 <= kMirrorMinWeight;
    b->disabled = reflectionInactive(rc, b->maxDepth) || faint ? 1 : 0;
    // A mirror that is off and hit from behind lets everything through. Only the BSDF's own
    // transparency changes; the list is still multiplied by the closure's argument.
    if (b->disabled && b->backSide) b->transparency = Color(1.0f);
    b->distanceLimit = 0;
    b->maxDistance = kNoDistanceLimit;
    b->falloff = 0;
    b->lastChild = nullptr;
  }
  return finish(list, closureMirror, b, colour, normal, transparency);
}

float BSDFPoolSet::addTwoColourClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour,
                                       const Color& transparency, int doubleSided, int forwardDoubleSided) {
  LightBSDF* b = pools->light.take(rc);
  if (!b) return list.transparency.r;  // a thread without pools
  // Colour and transparency are stored exactly as given, without the clamping of the other
  // closures, so a colour above 1 keeps its strength.
  b->lightColor = colour;
  b->transparency = transparency;
  b->extraChannels = nullptr;
  b->numExtraChannels = 0;
  // The two flags are independent: the first selects the sides, the second sets emission on the
  // back.
  b->sideSelect = doubleSided ? 1 : 0;
  b->emitOnBack = forwardDoubleSided ? 1 : 0;
  b->backSide = rc.rayresult.normalFlipped ? !rc.rayresult.backFace : rc.rayresult.backFace;
  // This closure has no normal of its own, so the entry records the context's shading normal,
  // which was never swapped here.
  return finish(list, closureLight, b, colour, rc.rayresult.normal, transparency);
}

}  // namespace TUtils
