// The base of every light whose light leaves a surface (sphere, mesh,
// rectangle, dome): the area parameters, the light's own visible surface
// shaded by shadeSurface, its direct light by sampleDirect over a surface
// sampler of the concrete light (PhotoAreaLightSampler.h), the pooled
// sampler of the core's sample-by-sample path (PhotoAreaLightSampler1) and
// the stamps by which the light tells its own shadow rays from others.
//
// A concrete light gives the geometry of its emitter through the virtual
// operations of the contract below and its visible geometry through
// addGeometry/removeGeometry (GeomGenInterface).
//
// Ownership: the light owns its sampler pools (made at renderBegin, rewound
// at frameEnd, freed at renderEnd or by the destructor) and one stamp table
// per render thread (made at renderBegin, freed at renderEnd or by the
// destructor).
//
// Threads: shadeSurface, sampleDirect, newSampler/releaseSampler and the
// samplers run on any render thread at once; each touches only the pool and
// the stamp table of its context's thread index, without a lock. The
// lifecycle calls run while nothing shades.
#pragma once
#include "lights/framework/PhotoLight.h"
#include "shading/brdflib/BRDFPool.h"
#include "textures/framework/PerThreadCache.h"

namespace TUtils {

class PhotoAreaLightSampler;
class PhotoAreaLightSampler1;

class PhotoAreaLight : public PhotoLight {
public:
  // The flags word of the constructor: which optional area parameters the
  // light has (registered and bound; otherwise they stay 0).
  static constexpr int areaNoDecay = 1;
  static constexpr int areaLightPortal = 2;
  static constexpr int areaDoubleSided = 4;
  // lightPortal values.
  static constexpr int normalLight = 0, portalLight = 1, simplePortalLight = 2;

  PhotoAreaLight(TeskPluginDesc* desc, int flags);
  ~PhotoAreaLight() override;
  // The photometric block, then the area block (the optional parameters as
  // `flags` allows).
  static void declareAreaLightParams(ParamBlock<PhotoAreaLight> p, int flags);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  LightSampler* newSampler(TeskContext& rc) override;
  void releaseSampler(TeskContext& rc, LightSampler* sampler) override;
  int getGeometryFlags() override { return renderId; }

  // --- What a concrete area light gives ---
  // The light's sampling density for the ray that reached it (its origin
  // and unit direction), in the convention of TeskLights.h.
  virtual float getPdfForRay(TeskContext& rc);
  // 1e18: a light that a ray cannot hit.
  virtual float getPdf(double time, const Vector& point, const Vector& dir, TeskContext& rc) = 0;
  // The surface normal at the context's hit on the light (default: direction).
  virtual Vector getNormal(TeskContext& rc) { return direction; }
  // Whether the context's hit is on this light's own visible surface (a
  // light with no such surface: never).
  virtual bool isOwnSurfaceHit(const TeskContext& rc) const { return false; }
  // The emitted colour at the context's point and the surface's transparency.
  virtual Color getEmission(TeskContext& rc, Color& transparency) = 0;
  // A surface sampler from the light's pool of the context's thread, or null.
  virtual PhotoAreaLightSampler* newSurfaceSampler(TeskContext& rc) { return nullptr; }
  virtual void releaseSurfaceSampler(TeskContext& rc, PhotoAreaLightSampler* sampler) {}
  virtual bool isBelowCutoff(TeskContext& rc, float value) { return !(cutoffThreshold < value); }
  // For a ray that found the light: the density per unit area of the
  // emitter and the direction density.
  virtual void getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) = 0;

  // --- The shared half ---
  // Shades a ray that hit the light's visible surface into rc.mtlresult.
  void shadeSurface(TeskContext& rc);
  // The light's direct contribution at the context through the BRDF, with
  // the concrete light's surface sampler (on the caller's stack).
  Color sampleDirect(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance, PhotoAreaLightSampler& sampler);

  // The light's colour at a shading point: white for a portal, else the
  // light colour (textures, motion samples, global light level).
  Color areaLightColor(TeskContext& rc) const;
  // Marks the stamp of the context's thread at its ray level: the
  // context's serial, active or not (nothing without tables or for a
  // context that keeps no stamps).
  void setStamp(const TeskContext& rc, int active);
  // Whether a shadow ray is one of this light's own sampling rays.
  bool isOwnShadowRay(const TeskContext& rc) const;
  // Whether the object the ray came from is lit by this light (its light
  // list, else the light linker's; no parent or no list: every light). Hits
  // on the light's own surface that the ray passed through do not count as
  // where it came from.
  bool lightListContains(TeskContext& rc);
  // Whether the light is in a state to give light at the context (enabled,
  // and storeWithIrradianceMap's rule).
  bool givesDirectLight(const TeskContext& rc) const;
  // The head of the light's real-time record (kind 64 or 65): the kind (as
  // an int), 11, the position, the colour and shadowBias in entries 0 to 8,
  // and the motion-sample count n in entry 11.
  void writeRTLightHead(float* record, int kind, int n) const;
  // Thread t's stamp table (tests), or null.
  CacheTable<LightStampEntry>* stampTable(int t) const { return stampCache.table(t); }

  int renderId = 0;
  PerThreadPools<PhotoAreaLightSampler1>* samplerPools = nullptr;
  int subdivs = 8;
  int storeWithIrradianceMap = 0;
  int invisible = 0;
  int noDecay = 0;
  int doubleSided = 0;
  int lightPortal = 0;
  int affectReflections = 1;
  Vector direction;  // the light's facing: -(third column of the transform)
  Vector position;   // the transform's translation
  int samplerId = 0;
  PerThreadCache<LightStampEntry> stampCache;
  int objectID = 0;
  const int areaFlags;

private:
  void setResult(TeskContext& rc, const Color& color, const Color& transparency, const Color& alpha,
                 const Color& alphaTransparency);
  void shadeVisible(TeskContext& rc, int visibility);
};

}  // namespace TUtils
