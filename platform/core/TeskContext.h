// The core's per-ray shading context, as far as plug-ins read it: the thread
// that shades, the ray's time and type flags, the current hit and the volume
// the ray travels in. A blank context has no hit and no volume.
//
// The shading services (spawning children, tracing, lighting, sampling) are
// virtual: the render loop's context implements them; the defaults answer as
// a core with an empty scene would, so BSDFs can be tested on their own.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskShading.h"

#include <cstdint>

class PluginBase;

namespace TUtils {

class BSDFInterface;
class FragmentList;
class GenericPrimitive;
class LightInterface;
class LightSampleCallback;
class TeskRenderer;
class TeskVolume;
class TextureInterface;

// The kind of a ray (TeskContext::rayType, the kind newSpawnContext takes).
enum RayKind : int {
  rayKindCamera = 0,      // camera rays, and the sharp rays of the standard material
  rayKindReflection = 1,  // a mirror's reflection, a clear glass's refraction
  rayKindGlossy = 2,      // diffuse (GI) and glossy rays
  rayKindGlossyMap = 3,   // glossy rays traced through an interpolation map
  rayKindAnyHit = 8,      // a test whether anything lies along a segment (findAnyHit)
};

// The bits of the ray-type flag word (TeskContext::rayFlags). Their meaning is
// the core's; the comments say what shading code reads them as. Masks made of
// them are named beside the code that uses them.
enum RayFlag : unsigned {
  rayFlagAllChannels = 0x1,        // the ray's result carries every render channel back to its parent
  rayFlagReflection = 0x2,         // a reflected ray (total internal reflection included)
  rayFlagRefraction = 0x4,         // a refracted ray
  rayFlagShadow = 0x8,             // a shadow ray
  rayFlagGI = 0x10,                // a diffuse (global illumination) ray
  rayFlagPassThrough = 0x20,       // a pass-through ray: glossy lobes take no samples for it
  rayFlagCaustics = rayFlagPassThrough,  // the same bit read by reflective BRDFs: a caustics ray
  rayFlagInsideTranslucent = 0x40, // the ray travels inside a translucent medium
  rayFlagNoUVWCache = 0x80,        // uvw generators compute afresh and leave their cache alone
  rayFlagMapSoftShadows = 0x100,   // a ray traced through an interpolation map that still takes soft-shadow samples
  rayFlagNoSpecular = 0x200,       // hits take no specular light (no highlights: no glossy caustics)
  rayFlagDiffusePhoton = 0x400,    // a photon that carries diffuse light
  rayFlagInterpolated = 0x800,     // traced for an interpolation map's estimate
  rayFlagGlossy = 0x1000,          // a glossy ray
  rayFlagInfiniteShadow = 0x4000,  // a shadow ray towards a light at infinity (the sun), for the plain shadow trace
  rayFlagSeesEnvironment = 0x8000, // a child whose fading result is completed with the environment colour;
                                   // a spawner that wants the child's alpha clears it
  rayFlagNonCameraPath = 0x40000,  // the core's mark of a ray off the camera path
  rayFlagMapShadow = 0x80000,      // a shadow context spawned for a ray with rayFlagMapSoftShadows
  rayFlagNoIndirect = 0x200000,    // the context's points take no indirect light (the global light manager gives none)
  rayFlagNoResultCache = 0x400000, // results are computed afresh, never taken from or put into a cache
  rayFlagSubsurfaceBack = 0x800000,   // a subsurface set-up's ray that sees the back colour of its surfaces
  // The same bit on a context a shader sets up on its own ray
  // (newSameContext: a fog scatter point), which is shaded, never traced.
  rayFlagSetupContext = rayFlagSubsurfaceBack,
  rayFlagNoTransparency = 0x1000000,  // light surfaces are opaque for the ray
  rayFlagPhotonDensities = 0x4000000, // a photon that wants its emission densities
  rayFlagRawEvaluation = 0x8000000,   // textures answer their raw value, without output modifiers
  rayFlagSmoothDerivs = 0x40000000u,  // always use smoothed uvw derivatives
  rayFlagFaceDerivs = 0x80000000u,    // always use the per-face uvw derivatives
};

// Bits of TeskContext::channelFlags, the context's second flag word.
constexpr unsigned channelFlagAllChannels = 0x1;  // the ray's result carries every render channel back to its parent

// Bits of TeskContext::surfaceFlags, what the shading of the hit tells the core.
constexpr int surfaceFlagMatte = 0x8;  // the hit shaded as a matte surface

// The priority of a path without an environment override.
constexpr int noEnvironmentPriority = -2147483647 - 1;

// newSameContext's mode of a child on its parent's own ray.
constexpr int sameContextOnRay = 1;

// Bits of TeskContext::hitFlags after a trace.
constexpr int hitFlagSurface = 1;  // the ray hit a surface
constexpr int hitFlagOther = 2;    // the ray ended in something else that counts as a hit (a volume)
constexpr int hitFlagFur = 4;      // the surface hit is fur, shaded as the mesh at the hair's root

// The renderer's options that BSDFs consult while shading.
struct ShadingOptions {
  double rayOffset = 1e-5;       // how far secondary rays start off a surface
  int transparencyLevels = 50;   // the most transparent hits a ray passes
  int reflectionRefraction = 1;  // 0: no reflections and refractions are traced
  int reflectGI = 0;             // reflections are traced for GI rays (rayFlagGI)
  int refractGI = 1;             // refractions are traced for GI rays
  int maxDepth = 5;              // the core's own depth limit for traced reflections
  int lightMIS = 1;              // light samples are weighed against the BSDFs' own sampling (multiple importance)
  int diffuseSubdivs = 8;        // the core's own diffuse rays at a camera-ray hit (for BRDFs without a diffuse child)
  bool filterTextures = true;    // textures filter their look-ups over the footprint of rays with differentials
};

struct TeskHitResult {
  PluginBase* primitive = nullptr;
  int faceIndex = -1;
  Vector bary;      // weights of the hit face's corners 0, 1, 2
  Vector wpoint;    // hit point
  Vector normal;    // smooth normal
  Vector gnormal;   // geometric normal
  int normalFlipped = 0;  // non-zero: the hit's normals are to be reversed
  int backFace = 0;       // non-zero: the ray hit the surface from its back
  Vector diffuseNormal;   // the normal diffuse lighting is evaluated about
  TracePoint hitPoint;    // hit point in double precision, world space
  // Where a ray that goes on through the surface (a refraction) starts: the
  // hit point itself, since the render loop moves every child off the
  // surface along the child's own direction and skips the surface it leaves.
  TracePoint secondHitPoint;
  Vector dPdx, dPdy;      // world-space position differentials across the pixel footprint
  Vector p0, e1, e2;      // the hit triangle: its first vertex and the edges to the other two (world space)
  float hitParameter = 0; // where along a hit hair segment the ray passed (0 its start, 1 its end)
  // Where along a hit particle streak the ray passed (0 at the particle, 1 at
  // the tail's end); 0 for every other primitive. What a streak's fade follows.
  float streakPosition = 0;
  GenericPrimitive* hitPrimitive = nullptr;  // the ray server's primitive that was hit
  TeskShadeData* shadeData = nullptr;          // who answers for the hit, as the hit record named them
  TeskShadeInstance* shadeInstance = nullptr;
  TeskVolume* volume = nullptr;                // the medium the hit object encloses, as the hit record named it
  double distance = 0;                         // along the ray to the hit
  int64_t surfaceTag = 0;                      // the hit surface; a ray leaving the hit skips it
};

// The core's sampling object of a context: the state of the sample sequence
// that what shades the context's hit draws its samples from (seven values).
// Blank on a new context (inactive: the taker starts a sequence of its own);
// a camera ray's holds the sequence of its pixel sample; a shader run that
// traces a child ray copies its own sequence's state into the child's, so
// that the child's samples go on from the parent's instead of starting over.
struct SamplingState {
  uint32_t active = 0;       // non-zero: the state holds a sequence
  uint32_t patternId = 0;    // the sequence's pattern; 0: none chosen yet
  uint32_t sampleCount = 0;  // the samples the sequence was asked for
  uint32_t sampleIndex = 0;  // the sample drawn last
  uint32_t seedLow = 0, seedHigh = 0;  // the sequence's 64-bit scramble
  uint32_t dimension = 0;    // the first dimension a draw from this state takes
  bool operator==(const SamplingState&) const = default;
};

// A ray to shade along: origin in double precision, direction in floats.
struct TraceRay {
  TracePoint p;
  Vector dir;
  TraceRay() = default;
  TraceRay(const TracePoint& p, const Vector& dir) : p(p), dir(dir) {}
  // From a single-precision ray: the origin widened, the direction kept.
  TraceRay(const Vector& origin, const Vector& dir) : p(origin), dir(dir) {}
};

class TESK_CORE_API TeskContext {
public:
  virtual ~TeskContext();

  // Forgets the ray and the hit (thread and renderer stay).
  virtual void clear() {
    TeskHitResult blank;
    rayresult = blank;
    rayOrigin = TracePoint();
    rayDir = Vector();
    imageX = imageY = 0;
    rayType = rayKindCamera;
    rayValue = 0;
    rayMin = 0;
    rayMax = 1e18;
    rayWeight = Color{1, 1, 1};
    volume = nullptr;
    volumeHook = nullptr;
    hitFlags = 0;
    shadeStamp = 0;
    uvwFootprintU = uvwFootprintV = Vector(0, 0, 0);
    sampleU = sampleV = 0;
    currentPoint = referencePoint = TracePoint();
    surfaceProperties = nullptr;
    surfaceFlags = 0;
    sampling = SamplingState();
    mtlresult.clear();
    volresult.clear();
  }
  // The stamp of a new shading point of this context's thread (never 0):
  // what shades a point of its own (a displacement evaluation) takes one, so
  // that per-thread caches keyed on shadeStamp tell its points apart. A
  // context without a render thread has only the one stamp 1.
  virtual int newShadeStamp() { return 1; }
  // Starts a ray. a and b are the core's own; derivatives may be null.
  virtual void setRay(double a, double b, const TraceRay& ray, int type, double value, double minDistance,
                      double maxDistance, const VectorPair* derivatives, const Color& weight) {
    rayOrigin = ray.p;
    rayDir = ray.dir;
    rayType = type;
    rayValue = value;
    rayMin = minDistance;
    rayMax = maxDistance;
    rayWeight = weight;
  }
  // Blank again, as a ray from the world origin along `dir`, unbounded, of
  // white weight: how a light presamples a texture seen by direction.
  void setDirectionRay(const Vector& dir) {
    clear();
    setRay(0, 0, TraceRay(TracePoint(), dir), rayKindCamera, 0, 0, 1e18, nullptr, Color(1.0f));
  }
  // Takes in a filled hit record (hitResult 0: no hit); count is the hit's
  // place along the ray.
  virtual void setRayResult(int hitResult, IntersectionData& data, int count) {
    if (!hitResult) {
      rayresult = TeskHitResult();
      return;
    }
    rayresult.faceIndex = data.faceIndex;
    rayresult.bary = data.bary;
    rayresult.p0 = data.p0;
    rayresult.e1 = data.e1;
    rayresult.e2 = data.e2;
    rayresult.hitPoint = rayresult.secondHitPoint = data.hitPoint;
    rayresult.wpoint = data.hitPoint.toVector();
    rayresult.normal = data.normal;
    rayresult.gnormal = data.gnormal;
    rayresult.hitPrimitive = data.primitive;
    rayresult.shadeData = data.shadeData;
    rayresult.shadeInstance = data.shadeInstance;
    rayresult.volume = data.volume;
    rayresult.distance = data.distance;
    rayresult.hitParameter = data.hitParameter;
    rayresult.streakPosition = data.streakPosition;
    currentPoint = referencePoint = data.hitPoint;
  }

  // --- Shading services ---
  // A child context for a secondary ray of kind `rayKind` (a RayKind), with
  // `filter` as the colour the child's result will be multiplied by, the
  // child's ray flags and the normal the child's rays leave about. Null when no child can be
  // made (depth limit). The child starts at this context's hit point.
  virtual TeskContext* newSpawnContext(int rayKind, const Color& filter, unsigned flags, const Vector& normal) {
    return nullptr;
  }
  // A context of the same kind as this one. With sameContextOnRay: a child
  // on this context's own ray (its origin, direction, hit, media, depths and
  // sample), through which a shader evaluates points along the ray without
  // touching this context's hit; its fog scatter depth is one more, its hit
  // record (shade data and shade instance with it) its own. Null when none
  // can be made. Given back with releaseContext.
  virtual TeskContext* newSameContext(int mode) { return nullptr; }
  virtual void releaseContext(TeskContext* child) {}
  // On a child: 1 when any surface lies on the segment from ray.p along
  // ray.dir (not unit) between the parameters start and end, in units of
  // ray.dir, else 0. Nothing is shaded; the surface the spawner's ray hit is
  // skipped.
  virtual int findAnyHit(const TraceRay& ray, double start, double end) { return 0; }
  // Traces this context's ray (origin, direction, minimum and maximum
  // distance) and shades what it hits; fills hitFlags, rayresult and
  // mtlresult and answers the colour seen along the ray.
  virtual Color trace() { return Color(0.0f); }
  // Traces this child along the unit direction `dir` from where it starts
  // (its spawner's hit), between minDistance and maxDistance, as trace()
  // does. A ray that leaves the scene counts the environment's light by the
  // power heuristic p^2 / (p^2 + pL^2) of its sampleProbability p against
  // the light samples' pL (p = 1e18: fully), so that light the spawner's
  // light samples already took is not counted twice.
  virtual Color traceUnitDir(const Vector& dir, double minDistance, double maxDistance) {
    rayDir = dir;
    rayMin = minDistance;
    rayMax = maxDistance;
    return trace();
  }
  // Traces this child along `ray` (unit direction) from a point inside the
  // medium its spawner's ray travels in (no surface to leave from: no offset,
  // nothing skipped, the spawner's volume stack as it is), between
  // minDistance and maxDistance, as trace() does.
  virtual Color traceUnitRay(const TraceRay& ray, double minDistance, double maxDistance) {
    rayOrigin = ray.p;
    return traceUnitDir(ray.dir, minDistance, maxDistance);
  }
  // Puts `texture` in place of the environment for this context's rays and
  // their children, unless the path already has an override of a higher
  // priority (the highest priority along a path wins; at equal priority the
  // later one). Null or `on` false changes nothing.
  void setEnvironmentOverride(TextureInterface* texture, int priority, bool on) {
    if (!texture || !on || (envOverride && priority < envPriority)) return;
    envOverride = texture;
    envPriority = priority;
  }
  // Completes the result of a traced child with what lies behind it: its
  // result colour becomes the environment along its ray (the far end of a
  // reflection that fades out with distance).
  virtual void completeWithEnvironment() { mtlresult.color = getEnvironment(); }
  // Intersects this context's ray only; sets the hit (rayresult) and answers
  // 1 when the ray hit a surface.
  virtual int findNearestHit() { return 0; }
  // Shades the current hit into mtlresult (a hit without material: nothing).
  virtual void shadeHit() {}
  // Whether the current hit has a material that shadeHit would run.
  virtual int hitHasMaterial() { return 0; }
  // The core's diffuse lighting of the hit for the BRDF being shaded, with
  // the BRDF's diffuse colour factored out (a white diffuse surface's light).
  virtual Color evalDiffuse() { return Color(0.0f); }
  // What evalLight takes in at the hit.
  enum class LightScope {
    wholeHit,     // the hit's light in one go, as for a material shading the BSDF itself
    sceneLights,  // the scene's lights only (the environment's light is the GI of evalMatte)
  };
  // The core's light of a BSDF at the hit through the BRDF of the hit's
  // side. wholeHit, for a material that shades the BSDF itself: evalLight,
  // then the BSDF's traceBSDFForward, whose core lighting of the same hit
  // (evalDiffuse, the default traceForward) then adds only what the BSDF
  // traces; the material adds the two. sceneLights: every light of the
  // scene evaluated through the BRDF's eval (closed with multiplyLight and
  // lightFinished per light), the hit's own lighting left as it was; answers
  // the sum. Black for a shadow ray or a BSDF without a BRDF for the side.
  virtual Color evalLight(BSDFSampler& bsdf, LightScope scope = LightScope::wholeHit) { return Color(0.0f); }
  // The environment's colour along this context's ray.
  virtual Color getEnvironment() { return Color(0.0f); }
  // The sampler's value (0..1) of a dimension for this context's sample.
  virtual float getDMCParam(int dimension) { return 0.5f; }
  // A fresh value for a probe ray (the thread data's value operation).
  virtual double newRayValue() { return rayValue; }
  // The core's adaptive sampler: traces `samples` samples (at least one)
  // through `child` with `sampler`, then scales the sampler's result by
  // 1/samples. `result` receives the mean of the answers.
  virtual void adaptiveSample(Color& result, AdaptiveColorSampler& sampler, TeskContext& child, int samples,
                              int streamId);
  // The volume stack: with null, the volume the ray travels in; with a
  // volume, the one that encloses it. Null for none.
  virtual TeskVolume* getVolumeStack(TeskVolume* inside) { return nullptr; }
  // The core's own traceForward of a BRDF: lights, diffuse lighting and the
  // BRDF's traced children into mtlresult.
  virtual void coreTraceForward(BRDFSampler& brdf, int doDiffuse) {}
  // The core's shading of a BRDF through the sub-BSDFs it lists, layer by
  // layer, when the renderer shades that way; false: it does not, and the
  // BRDF shades as it would otherwise.
  virtual bool shadeThroughSubBSDFs(BRDFSampler& brdf) { return false; }
  // The interpolation map of a registered index for this context's thread
  // (TeskRenderer::getIrradianceMap), or null.
  GlossyInterpolationMap* getIrradianceMap(int index);
  // The core's material for surfaces without BSDFs of their own (null: such
  // surfaces are not shaded and stay as shadeHit left them).
  virtual BSDFInterface* getDefaultBSDF() { return nullptr; }
  // The global illumination a white diffuse surface at the hit receives,
  // without and with the shadowing of the objects around it (the global
  // light manager's evalMatte).
  virtual void evalMatte(Color& unshadowed, Color& shadowed) { unshadowed = shadowed = Color(0.0f); }

  // --- Light services ---
  // A shadow context for one light's samples at this context's hit: `mode`
  // 1 for hard, 2 for soft shadows, the light's colour, the shadow ray's
  // flags (rayFlagShadow) and the normal the rays leave about. Null when
  // none can be made. Give it back with releaseShadowContext.
  virtual TeskContext* spawnShadowContext(int mode, const Color& lightColor, unsigned flags, const Vector& normal) {
    return nullptr;
  }
  virtual void releaseShadowContext(TeskContext* shadow) {}
  // On a shadow context: traces the segment from ray.p along ray.dir (not
  // unit) between the parameters start and end, in units of ray.dir.
  // Surfaces met are shaded for their transparency only; afterwards
  // shadowOpacity holds the opacity met (0: clear, 1: blocked). The surface
  // the spawner's ray hit is skipped; `hit` is the spawner's hit record.
  virtual void traceShadowRay(const TraceRay& ray, double start, double end, const TeskHitResult* hit) {
    shadowOpacity = Color(0.0f);
  }
  // The core's light evaluation of an illuminate call: n <= 0 takes one
  // sample at u = 0; n >= 1 takes n stratified samples, then has the
  // callback scale by 1/n. Answers the (mean) colour.
  Color evalLightSamples(LightSampleCallback& sampler, TeskContext& shadow, int n, int samplerId);
  // The normal light is evaluated about (after bump mapping) and the one
  // before it, both on the side the ray came from.
  virtual Vector getBumpedNormal() const { return getUnbumpedNormal(); }
  virtual Vector getUnbumpedNormal() const {
    const Vector n = rayresult.normalFlipped ? -rayresult.normal : rayresult.normal;
    return rayresult.backFace ? -n : n;
  }

  // Moves the hit to distance `t` along this context's ray (origin plus
  // direction times t): the hit distance and the hit point in both its
  // copies (and its single-precision mirror); normals, shade data and the
  // rest of the hit stay. How a shader lights points inside a medium along
  // a ray it traced.
  void moveHitAlongRay(double t) {
    const TracePoint p(rayOrigin.x + rayDir.x * t, rayOrigin.y + rayDir.y * t, rayOrigin.z + rayDir.z * t);
    rayresult.distance = t;
    rayresult.hitPoint = rayresult.secondHitPoint = p;
    rayresult.wpoint = p.toVector();
  }

  // Whether the hit's normals are to be reversed (the hit record's flag).
  bool flipNormal() const { return rayresult.normalFlipped != 0; }
  // Sets the ray direction (both the shading and the traced copy).
  void setRayDirection(const Vector& d) { rayDir = d; }
  // The options of the renderer shading this context.
  const ShadingOptions& getOptions() const { return options ? *options : defaultOptions; }
  // Whether textures filter their look-ups over the pixel's footprint: when
  // the ray carries differentials (of its direction or of the hit's
  // position), unless the renderer's options turn filtering off.
  bool filteredTextureLookups() const {
    const Vector zero(0, 0, 0);
    return getOptions().filterTextures && (rayDirDx != zero || rayDirDy != zero || rayresult.dPdx != zero ||
                                           rayresult.dPdy != zero);
  }

  int threadIndex = 0;
  TeskRenderer* renderer = nullptr;  // the renderer shading this ray, or null
  // The identity of the shading point: never 0 for a real one, new for every
  // shading point of the thread (with rayDepth it keys per-thread result
  // caches); 0 in a blank context.
  int shadeStamp = 0;
  // Where textures evaluate: the current point (moved by bump evaluation) and
  // the reference point it is measured from; both the hit point at a hit.
  TracePoint currentPoint, referencePoint;
  double rayTime = 0;  // 0 at the start, 1 at the end of the frame's motion interval
  // The image position of the sample the ray serves, in pixels (x right,
  // y down from the top left corner); children keep their camera ray's.
  double imageX = 0, imageY = 0;
  unsigned rayFlags = 0;  // RayFlag bits
  Vector rayDir;  // world-space direction of the ray being shaded
  TeskHitResult rayresult;
  TeskVolume* volume = nullptr;  // the volume the ray travels in, or null
  void* volumeHook = nullptr;
  // The ray as setRay started it.
  TracePoint rayOrigin;  // world-space origin of the ray being shaded
  int rayType = rayKindCamera;  // the ray's RayKind
  double rayValue = 0;
  double rayMin = 0, rayMax = 1e18;
  Color rayWeight{1, 1, 1};

  // Shading state.
  TeskContext* parent = nullptr;    // the context that spawned this one, or null
  int rayDepth = 0;                 // 0 for camera rays; children one more than their parent
  int giDepth = 0;                  // diffuse bounces along the path
  float sampleProbability = 1;      // of this context's ray direction (see TeskShading.h)
  int hitFlags = 0;                 // after trace: hitFlagSurface, hitFlagOther
  // The trace this context's ray belongs to: new for every trace of the
  // thread, kept by the same ray going on behind a transparent hit; 0 before
  // the first. A primitive that should meet one ray once tells it by this.
  uint32_t traceSerial = 0;
  Color colorMultiplier{1, 1, 1};   // the child's traced colour is multiplied by it
  Color pathMultiplier{1, 1, 1};    // the product of the filters along the path
  Vector rayDirDx, rayDirDy;        // direction differentials across the pixel
  Vector rayOrgDx, rayOrgDy;        // origin differentials across the pixel (zero for a pinhole camera)
  // A look-up away from any hit (a displacement map's sample): the two
  // texture-space vectors of its footprint, which filtering textures average
  // over when they are non-zero, and the sample's coordinates.
  Vector uvwFootprintU, uvwFootprintV;
  double sampleU = 0, sampleV = 0;
  float wavelength = 0;             // micrometres; 0: the ray carries all wavelengths
  int sampleIndex = 0;              // counts the samples an adaptive sampler took
  TeskVolume* currentVolume = nullptr;  // the volume of the surface being shaded, or null
  BRDFSampler* shadingBRDF = nullptr;   // the BRDF being shaded at the hit (lit by evalDiffuse), or null
  int64_t skipTag = 0;              // the surface a child ray leaves from
  ShadeResult mtlresult;            // the material's result at the hit
  // What the medium the ray travelled in did to its segment (TeskVolume::shadeVolume).
  ShadeResult volresult;
  RenderChannelWriter* channels = nullptr;      // the render channels (the core's Fragment), or null
  FragmentList* fragmentList = nullptr;         // where fragments of this shading call come from, or null
  unsigned channelFlags = 0;                    // channelFlag bits
  // The surface properties of the object being shaded (a PluginBase that
  // answers EXT_DEFAULT_SURFACE_PROPERTIES), set by the material that shades
  // it (a wrapper); the core clears it before each hit is shaded.
  PluginBase* surfaceProperties = nullptr;
  int surfaceFlags = 0;                         // surfaceFlag bits, cleared with surfaceProperties
  // The environment override of the path (setEnvironmentOverride): the
  // texture rays that leave the scene see instead of the environment, or null.
  TextureInterface* envOverride = nullptr;
  int envPriority = noEnvironmentPriority;
  // The specular part of the light evalDiffuse took for a BRDF that shades
  // itself; the core adds it to the hit's result after traceForward.
  Color specularLight;
  ShadeAccumulation* accumulation = nullptr;    // where a child's result also goes, or null
  const ShadingOptions* options = nullptr;      // null: defaultOptions
  int sideCode = 0;                 // the two low bits: 2 for a point on no side (shadow rays leave from it unbiased)
  int irradianceMapField = 0;       // non-zero while an interpolation map computes its estimates
  int fogDepth = 0;                 // the fog scatter points along the path before this context (newSameContext)
  SamplingState sampling;           // the sequence this context's samples continue (blank: none)

  // Shadow-context state (see spawnShadowContext).
  LightInterface* shadowLight = nullptr;  // the light whose samples this context traces
  Color shadowLightColor;                 // the colour the light was spawned with
  Color shadowOpacity;                    // after traceShadowRay
  // A shadow ray a LightSampler prepared: origin, unit direction, the
  // unnormalised segment and its parameter range in units of the segment.
  bool shadowRayPrepared = false;
  TraceRay shadowRay;
  Vector shadowSegment;
  double shadowStart = 0, shadowEnd = 1;

  static const ShadingOptions defaultOptions;
};

}  // namespace TUtils
