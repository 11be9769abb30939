// The standard material's BSDF of one shading point: the record newBSDF fills
// from the material's parameters at the hit (BRDFTeskMtl::fillBSDF), the lobe
// set-up that follows the filling (setupLobes), and the per-side set-up that
// getBRDF runs (setupShading): layer colours after clamping, Fresnel and the
// energy split, the relative index through nested volumes, the mirror and
// refraction directions, total internal reflection, the translucent inside and
// the anisotropic lobe frames.
//
// Objects live in the material's per-thread pools (PoolElement<PhongBRDF>,
// ... in BRDFTeskMtl) and are reused as they are: the filling rewrites every
// field before use. One object is used by one render thread at a time.
//
// Record fields (colours are three floats; "In" inputs are evaluated at the hit):
//   diffuseIn, reflectIn, refractIn   the layer textures times the hit's opacity
//   translucencyIn                    the translucency colour (not times opacity)
//   reflectTracing                    whether reflections are traced for this hit
//   diffuse, reflect, refract, translucency  working colours of the side (setupShading)
//   refractRaw                        the refraction before the reflection took its share
//   transparency                      1 - opacity
//   doubleSided                       the material shades both sides (never when refractive)
//   lightChannels                     the material's light-channel list
//   orientedNormal/GeomNormal/Back    the hit's normals and back-face flag (negated for flipped normals)
//   normal, geomNormal, exiting       the same for the side being shaded
//   totalInternal                     refraction is impossible on this side
//   diffuseSubdivs                    the renderer's diffuse subdivs
//   roughness                         diffuse roughness, at most 0.999
//   reflect..., hilight..., refract...  the layers' options as the parameters give them,
//                                     with the renderer's switches applied
//   fog..., translucency..., scatter..., thickness  the volume's values
//   anisotropy, anisotropyRotation (degrees), anisotropyDerivation, anisotropyAxis, uvwgen
//   glossyRaysAsGi, reflectGiCaustics, refractGiCaustics  feed the glossy rays' flags
//   envOverride, envPriority          environment override (priority INT_MIN without one)
//   reflMap, refrMap                  the interpolation maps of the context, or null
//   volume                            the material's volume part, or null
//   selfIllum, selfIllumGi            self-illumination times opacity, and its GI switch
//   side, reflectDir, refractDir, context, fresnelValue, relIor, relFresnelIor
//                                     per-side state
//   glossyReflect, reflectExponent, hilightOn, hilightExponent, glossyRefract, refractExponent
//                                     working lobe values (lobe* hold what setupLobes made)
//   lobeFrame, lobeFrameInverse       the stretched lobe frame (tangents and normal as columns)
//   anisoToWorld, anisoFromWorld      the stretch in world space and its inverse
//   misOn                             light samples are weighed against the BSDF's own
//   lightAccum, lightTotal            light of the current sample and of all samples
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Matrix.h"
#include "framework/base/Table.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"
#include "shading/brdflib/Refraction.h"
#include "shading/stdmtl/LobeSamplers.h"

#include <cmath>
#include <cstdint>

namespace TUtils {

class GlossyInterpolationMap;
class TeskContext;
class TextureInterface;
class TeskVolume;
class UVWGenInterface;

// The power-heuristic weight pL^2 / (4 D^2 + pL^2) of a light sample of
// probability pL against a lobe of value D (whose own density is 2 D); 0 for
// pL = 0. In double precision: pL may be 1e18 (a light only its samples reach).
float lobeMisWeight(double D, float pL);

// The diffuse layer's falloff cosL^(1 - roughness). A smooth layer's exponent
// is 1, and pow(x, 1) is x: the call is left out.
inline float diffuseFalloff(float cosL, float roughness) {
  return roughness == 0 ? cosL : std::pow(cosL, 1 - roughness);
}

class DRR_BRDFSampler;

// The sample count of a glossy layer of `subdivs`: subdivs squared, none
// for a negative value, at most glossyMaxSamples.
int glossySampleCount(int subdivs);
constexpr int glossyMaxSamples = 1 << 16;

// The sample streams of the glossy integrations, and the wavelengths (µm)
// a dispersive ray draws from: [shortestWavelength, + wavelengthRange].
constexpr int reflectionStreamId = 0x98545AD;
constexpr int refractionStreamId = 0x989543;
constexpr int dispersionStreamId = 0x989543A;
constexpr float shortestWavelength = 0.385f;
constexpr float wavelengthRange = 0.325f;

// The integrator of the glossy reflection: runs the reflection lobe sampler
// through the core's adaptive sampler from one spawned child, directly or
// for an interpolation map's estimate.
class ReflectionIrradianceSampler : public IrradianceSampler {
public:
  Color estimate(Color& result, TeskContext& rc, IrradianceSampleRecord& record) override;

  DRR_BRDFSampler* owner = nullptr;
  // The child's flags: it sees the environment; rayFlagInterpolated joins
  // when a map drives it.
  unsigned flags = rayFlagSeesEnvironment;
  Color alphaSum;           // of the last run
};

// Dispersive glossy refraction: each sample draws a microfacet normal about
// the surface normal and a wavelength (or takes the child's), refracts the
// ray with that wavelength's index and colours a newly drawn wavelength's
// light by its place in the spectrum.
class BlinnDiffractionSampler : public AdaptiveColorSampler {
public:
  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float k) override { colorSum *= k; }
  // The spectral weight of a wavelength (µm) whose colours average to white
  // over the visible range.
  static Color spectralWeight(float lambda);
  // The direction for the numbers u, v and the wavelength lambda from the
  // ray direction d on a front (back false) or back side; false when it
  // lies on the wrong side.
  bool drawDirection(float u, float v, float lambda, const Vector& d, bool back, Vector& R) const;

  Color colorSum;
  Color weight;  // the refraction colour
  float exponent = 1;
  float unused = 1;
  float ior = 1.6f;
  float abbe = 50;
  Vector frameU, frameV, frameN;
  Vector sideNormal;
  Vector axis;
};

// The integrator of the glossy refraction: the refraction lobe sampler, or
// the dispersion sampler, from one spawned child.
class RefractionIrradianceSampler : public IrradianceSampler {
public:
  Color estimate(Color& result, TeskContext& rc, IrradianceSampleRecord& record) override;
  // One run from `rc`; the map's record receives the packed colour when given.
  Color run(TeskContext& rc, IrradianceSampleRecord* record);

  DRR_BRDFSampler* owner = nullptr;
  Vector axis;
  float exponent = 1;
  float ior = 1;
  TeskVolume* volume = nullptr;
  unsigned flags = rayFlagSeesEnvironment;
  PhongRefractionSampler lobe;
  BlinnDiffractionSampler dispersion;
  Color alphaSum;
};

// The layers the core samples itself through (getSubBRDF): each holds only
// its owner, set by getNumSubBRDFs.
class ReflectBRDF : public BRDFSampler {
public:
  Color getDiffuseColor(Color& weight) override { return Color(0.0f); }
  Color getLightMult(Color& weight) override;
  Color eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float pL,
             int flags) override;
  int getSubdivs(const TeskContext&) override;
  Color getTransparency(const TeskContext&) override;
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;
  DRR_BRDFSampler* owner = nullptr;
};

class RefractBRDF : public BRDFSampler {
public:
  Color getDiffuseColor(Color& weight) override { return Color(0.0f); }
  Color getLightMult(Color& weight) override;
  Color eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float pL,
             int flags) override;
  int getSubdivs(const TeskContext&) override;
  Color getTransparency(const TeskContext&) override;
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;
  DRR_BRDFSampler* owner = nullptr;
  // A dispersive child's samples draw their own wavelengths (the spawner
  // carried none); the child's path multiplier before their weights.
  bool drawsWavelength = false;
  Color basePathMultiplier;
};

// The diffuse layer as a BRDF of its own (the record keeps it; it is not
// handed out).
class DiffuseBRDF_name_in_use : public BRDFSampler {
public:
  Color getDiffuseColor(Color& weight) override;
  Color getLightMult(Color& weight) override { return getDiffuseColor(weight); }
  Color eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float pL,
             int flags) override;
  int getSubdivs(const TeskContext&) override;
  Color getTransparency(const TeskContext&) override { return Color(0.0f); }
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;
  DRR_BRDFSampler* owner = nullptr;
};

class DRR_BRDFSampler : public BRDFSampler, public BSDFSampler {
public:
  // --- BRDFSampler ---
  // The working diffuse colour times weight; weight passes on times the transparency.
  Color getDiffuseColor(Color& weight) override;
  Vector getDiffuseNormal(const TeskContext&) override { return normal; }
  Color getLightMult(Color& weight) override;
  // A light sample from the unit direction L of probability pL: the diffuse
  // part (flags evalFlagDiffuse, with the roughness), the highlight and the
  // light seen through a glossy refraction from inside (evalFlagSpecular),
  // each weighed against the BSDF's own sampling; times the light colour,
  // added to lightAccum. The weights pass on times the transparency.
  Color eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float pL,
             int flags) override;
  void multiplyLight(float k) override { lightAccum *= k; }
  // Moves the light's accumulated samples into lightTotal and, when asked,
  // adds the total to the material's light channels.
  void lightFinished(int addToChannels) override;
  int useIrradianceMap() override { return useIrradianceMapOn ? 1 : 0; }
  // The transparency; for a shadow ray with refract_affect_shadows, the
  // light the refraction layer lets through (after the reflection's share,
  // with Fresnel at the shadow ray's angle) on top of it.
  Color getTransparency(const TeskContext& rc) override;
  Color getSelfIllumination(const TeskContext& rc) override;
  // The shading of the hit: the traced reflection and refraction times their
  // layers' colours, the core's diffuse lighting (evalDiffuse) times the
  // diffuse colour when doDiffuse, the self-illumination; the render
  // channels, and the result's colour, transparency and alpha.
  void traceForward(TeskContext& rc, int doDiffuse) override;

  // --- BSDFSampler ---
  // The side's BRDF after setupShading, or null for a side the hit does not have.
  BRDFSampler* getBRDF(BSDFSide side) override;
  TeskVolume* getVolume(const TeskContext&) override { return volume; }

  // --- The layered BRDF ---
  // Stores the context and turns the glossiness values into lobe switches and values.
  void setupLobes(TeskContext* ctx);
  // The working state of the side in `normal`, `geomNormal`, `exiting`.
  void setupShading();
  // The lobe value of a glossiness (0..1) for the reflection lobe family.
  virtual float glossinessToRoughness(float g) const;
  // The highlight of one light sample from the unit direction L (cosL =
  // max(0, L·normal), pL its probability): the working reflection colour
  // times the lobe's value D, weighed by pL^2 / (4 D^2 + pL^2) against the
  // lobe's own sampling, whose density is 2 D.
  virtual Color evalHighlight(float cosL, const Vector& L, float pL) const = 0;
  // The specular parts of a light sample's eval (before the light colour):
  // the highlight, when the ray sees highlights, and the light outside seen
  // from inside through a glossy refraction.
  Color highlightLight(const TeskContext& rc, float cosL, const Vector& L, float pL) const;
  Color insideRefractionLight(const TeskContext& rc, const Vector& L, float pL) const;
  // The traced reflection (not yet times the reflection colour): the exit
  // colour at reflect_depth, black below the cutoff, else a mirror ray
  // (dimmed with distance when asked). `weight` is multiplied by what the
  // reflection lets the background show through; `alphaOut` (may be null)
  // receives the reflected alpha times the reflection colour. A glossy
  // reflection integrates its lobe (or asks the interpolation map, which
  // leaves the weight as it is).
  Color traceReflection(Color& weight, Color* alphaOut);
  // The traced refraction (not yet times the refraction colour): black and
  // weight black past the depth cap (refractionDepthCap) or below the
  // cutoff; at refract_depth the exit colour, or the ray going on unbent; a
  // sharp refraction along refractDir. `weight` is multiplied by what shows
  // through. alphaOut is not written. A glossy refraction integrates its
  // lobe, dispersive with a wavelength per sample when dispersion is on (or
  // asks the interpolation map, and the weight becomes black).
  Color traceRefraction(Color& weight, Color* alphaOut);

  // The glossy reflection's integration from rc (setupReflectionSampler and
  // the integrator prepared): the lobe's mean traced colour; the map's
  // record receives it packed when given.
  Color sampleReflectionIrradiance(TeskContext& rc, IrradianceSampleRecord* record);
  // Fills the reflection lobe sampler for the side (per lobe family).
  virtual void setupReflectionSampler() = 0;
  // What the Blinn and Ward samplers take alike.
  void setupHalfVectorSampler(HalfVectorReflectionSampler& s) const;
  // The reflection lobe sampler, and a direction drawn from it for u and v
  // with the weight its traced colour takes (false: refused, or the family
  // draws none for the core).
  virtual AdaptiveColorSampler& reflectionLobe() = 0;
  virtual LobeSums& reflectionLobeSums() = 0;
  virtual bool drawReflection(float u, float v, const Vector& D, Vector& R, float& prob, float& weight) = 0;
  // Whether the core may draw glossy reflection directions (sub-BSDF), and
  // the direction its children are spawned with (the lobe sampler's axis).
  virtual bool reflectionDrawnByCore() const { return true; }
  virtual Vector reflectionLobeAxis() const { return lobeFrame[2]; }
  // Whether a layer of colour `layer` is worth tracing on the context's path.
  bool aboveCutoff(const Color& layer) const;
  // Fills the refraction integrator and samplers for a glossy refraction;
  // `absoluteIor`: the material's own index (the sub-BSDF), else the
  // relative one with the normals turned to the side.
  void setupRefractionSamplers(bool absoluteIor);
  // The reflection and refraction children's flags (without the kind bits).
  unsigned glossyGiFlags(const TeskContext& rc, int caustics) const;

  // --- Sub-BSDFs ---
  int getNumSubBRDFs() override;
  BRDFSampler* getSubBRDF(int index, Color& weight) override;

  ReflectionIrradianceSampler reflectionIntegrator;
  RefractionIrradianceSampler refractionIntegrator;
  ReflectBRDF reflectBRDF;
  RefractBRDF refractBRDF;
  DiffuseBRDF_name_in_use diffuseBRDF;

  // Record, in filling order.
  Color diffuseIn, reflectIn, refractIn, translucencyIn;
  int reflectTracing = 0;
  Color diffuse, reflect, refract, translucency;
  Color refractRaw;
  Color transparency;
  int doubleSided = 0;
  Table<int>* lightChannels = nullptr;
  Vector orientedNormal, orientedGeomNormal;
  int orientedBack = 0;
  Vector normal, geomNormal;
  int exiting = 0;
  // The side is a translucent surface a ray leaves the object through: its
  // diffuse layer takes the light that arrives on the outside.
  int translucentExit = 0;
  uint8_t totalInternal = 0;
  int diffuseSubdivs = 8;
  float roughness = 0;
  float reflectGlossiness = 1;
  int reflectSubdivs = 8, fresnelOn = 0, reflectTracingWork = 0, reflectDepth = 5;
  Color reflectExitColor;
  float hilightGlossiness = 1;
  int hilightsOn = 1;
  float fresnelIor = 1.6f;
  int reflectTraceParam = 1, reflectOnBack = 0, reflectAffectAlpha = 0;
  float refractGlossiness = 1;
  int refractSubdivs = 8;
  float ior = 1.6f;
  int refractTracing = 1, refractDepth = 5, refractTraceParam = 1, refractAffectAlpha = 0;
  Color fogColor;
  float fogBias = 1, translucencyLightMult = 1, scatterExponent = 0, scatterCoeff = 0, thickness = 1e18f;
  Color refractExitColor;
  int refractExitColorOn = 0, refractAffectShadows = 0, translucencyMode = 0;
  float anisotropy = 0, anisotropyRotation = 0;
  int anisotropyDerivation = 0, anisotropyAxis = 2;
  float hilightSoften = 0;
  UVWGenInterface* uvwgen = nullptr;
  int glossyRaysAsGi = 1, reflectGiCaustics = 1, refractGiCaustics = 1;
  float cutoff = 0.001f;
  int useIrradianceMapOn = 1, energyMode = 0;
  TextureInterface* envOverride = nullptr;
  int envPriority = 0;
  int reflInterpolationOn = 0, refrInterpolationOn = 0;
  GlossyInterpolationMap* reflMap = nullptr;
  GlossyInterpolationMap* refrMap = nullptr;
  int fogOn = 0;
  TeskVolume* volume = nullptr;
  int clampColors = 1, dimDistanceOn = 0;
  float dimDistance = 1e18f, dimFalloff = 0;
  int dispersionOn = 0;
  float abbe = 50;
  int fixDarkEdges = 1;
  Color selfIllum;
  int selfIllumGi = 1;

  // Per side.
  int side = 0;
  Vector reflectDir, refractDir;
  TeskContext* context = nullptr;
  float fresnelValue = 0, relIor = 1, relFresnelIor = 1;
  int glossyReflect = 0;
  float reflectExponent = 1;
  int hilightOn = 0;
  float hilightExponent = 1;
  int lobeGlossyReflect = 0;
  float lobeReflectExponent = 1;
  int lobeHilightOn = 0;
  float lobeHilightExponent = 1;
  int glossyRefract = 0;
  float refractExponent = 1;
  Matrix lobeFrame, lobeFrameInverse, anisoToWorld, anisoFromWorld;
  int misOn = 1;
  Color lightAccum, lightTotal;

protected:
  ~DRR_BRDFSampler() = default;

private:
  void setupLobeFrames();
  void setupRelativeIor();
  Color traceGlossyReflection(Color& weight, Color* alphaOut);
  Color traceGlossyRefraction(Color& weight);
  // A sharp refraction child along `dir` with the ray flags `flags`, traced
  // and released.
  Color traceSharpRefraction(Color& weight, const Vector& dir, unsigned flags);
  // With the "all channels" alpha mode: the child's channel results, times
  // the layer's colour, merged into the parent's.
  void propagateChannels(TeskContext& rc, TeskContext& child, const Color& layer);
  // The shading normal in the frame of the screen's ray differentials,
  // times 1 - mean(transparency).
  Vector screenNormal(const TeskContext& rc) const;
  void writeChannels(TeskContext& rc, const Color& R, const Color& T, const Color& S, const Color& total) const;
};

// The layered BRDF of one reflection lobe family S.
template <class S>
class DRR_BRDF : public DRR_BRDFSampler {
public:
  void setupReflectionSampler() override;
  AdaptiveColorSampler& reflectionLobe() override { return reflectionSampler; }
  LobeSums& reflectionLobeSums() override { return reflectionSampler; }
  bool drawReflection(float u, float v, const Vector& D, Vector& R, float& prob, float& weight) override;
  S reflectionSampler;

protected:
  ~DRR_BRDF() = default;
};

// Phong lobes: a cosine power about the mirror direction (in the stretched
// space of anisotropic lobes); the lobe value is the exponent.
class PhongBRDF : public DRR_BRDF<PhongReflectionSampler> {
public:
  Vector reflectionLobeAxis() const override { return reflectDir; }
  Color evalHighlight(float cosL, const Vector& L, float pL) const override;
};

// Blinn lobes: a cosine power of the half vector in the lobe frame.
class BlinnBRDF : public DRR_BRDF<BlinnReflectionSampler> {
public:
  Color evalHighlight(float cosL, const Vector& L, float pL) const override;
};

// Ward lobes: the lobe value of a glossiness g is (1 - g)^2.
class WardBRDF : public DRR_BRDF<WardReflectionSampler> {
public:
  float glossinessToRoughness(float g) const override { return (1 - g) * (1 - g); }
  Color evalHighlight(float cosL, const Vector& L, float pL) const override;
};

// TheTesk lobes: the lobe value is the glossiness itself.
class TheTeskBRDF : public DRR_BRDF<TheTeskReflectionSampler> {
public:
  bool reflectionDrawnByCore() const override { return false; }
  float glossinessToRoughness(float g) const override { return g; }
  Color evalHighlight(float cosL, const Vector& L, float pL) const override;
};

}  // namespace TUtils
