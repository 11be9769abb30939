// Lights as the core sees them. Every light plug-in answers EXT_LIGHT with a
// LightInterface part; the scene's light holder answers EXT_LIGHT_LIST with
// the scene's lights. A light is asked for direct light at a shading point
// (illuminate), for photons and emission densities, and for a per-point
// LightSampler that the core drives sample by sample (LightSampler::eval).
//
// Densities are relative to 1/(2 pi) (uniform emission over all directions
// is 0.5); 1e18 stands for an infinite density or distance (delta lights).
//
// Threads: between frameBegin and frameEnd every operation here may be
// called from any render thread at once; lights only read their frame state.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Table.h"
#include "framework/base/TeskCoreApi.h"
#include "framework/base/Vector.h"

#include <cstdint>

namespace TUtils {

class BRDFSampler;
class LightSampler;
class TeskContext;
class TeskPhotonContext;

// The part a render-channel plug-in answers (RenderChannelInterface).
constexpr PluginInterfaceId EXT_RENDER_CHANNEL = 2005101401;

// An interpolation map's irradiance sample as lights fill it: the raw
// diffuse light and the red, green and blue gradient vectors, each packed
// into four bytes with a shared exponent.
struct IrradSample {
  uint8_t raw[4] = {0, 0, 0, 0};
  uint8_t gradient[3][4] = {};
};

class TESK_CORE_API LightInterface : public PluginInterface {
public:
  ~LightInterface() override;
  PluginInterfaceId getId() override { return EXT_LIGHT; }
  const char* getName() override { return "EXT_LIGHT"; }

  // The light reaching the context's shading point through the BRDF, after
  // shadows, summed over the light's samples; with an irradiance sample its
  // packed values too.
  virtual Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) = 0;
  virtual int getDiffusePhotonCount() { return 0; }
  virtual int getCausticPhotonCount() { return 0; }
  // Starts one photon in the photon context (ray and power); `share` is the
  // photon's part of the light's power.
  virtual void emitPhoton(TeskPhotonContext& pc, int second, float share) {}
  virtual void getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
    positionPdf = 1e18f;
    directionPdf = 1e18f;
  }
  virtual void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) { directionPdf = 1e18f; }
  // A sampler for the context's shading point, from the calling thread's
  // pool, or null; give it back with releaseSampler.
  virtual LightSampler* newSampler(TeskContext& rc) { return nullptr; }
  virtual void releaseSampler(TeskContext& rc, LightSampler* sampler) {}
  // 0 other, 1 area, 2 point, 4 directional, 5 dome.
  virtual int getLightKind() { return 0; }
  virtual void addRenderChannel(int channelId) = 0;
  virtual int getRenderChannelCount() = 0;
  virtual int getRenderChannel(int index) = 0;
};

// What a LightSampler's result hands the core for one sample.
struct LightSample {
  Color color;           // reaching the point after shadowing
  Color unshadowed;      // before shadowing
  float density = 1e18f; // 1e18: a delta light, never found by a BRDF-sampled ray
  int flags = 0;         // LightSampleFlag bits
  Vector point;          // on the light, world space
  Vector normal;         // of the light's surface there (zero for point lights)
  Vector dir;            // unit direction the BRDF is evaluated for
  float diffuseContribution = 1;
  float specularContribution = 1;
};

// Bits of LightSample::flags and of a light's affect flags.
enum LightSampleFlag : int {
  lightFlagDiffuse = 1,       // the sample feeds the BRDF's diffuse part
  lightFlagSpecular = 2,      // ... and its specular part
  lightFlagForceShadows = 8,  // shadows are traced even where the light or the render has them off
};

// A light's sampler at one shading point. The core's eval drives it: init,
// then for each sample `sample`, the shadow ray the sampler prepared in the
// shadow context, `result`, and the BRDF's eval of the sample.
class TESK_CORE_API LightSampler {
public:
  // The core's: the light of the sampler's light at the context through the
  // BRDF (init, max(1, getSubdivs()^2) stratified samples, their mean).
  // Black when init answers null.
  Color eval(TeskContext& rc, BRDFSampler& brdf);
  // A further sample number (0..1) of a dimension for the sample being taken.
  static float getDMCParam(LightSampler* sampler, TeskContext& shadowContext, int dimension);

  virtual int getSubdivs() = 0;
  // The shadow context the core spawned for this light, or null when the
  // light cannot contribute at the point. `flags` comes in with the caller's
  // bits (lightFlagForceShadows) and goes out with the sampler's.
  virtual TeskContext* init(TeskContext& rc, BRDFSampler& brdf, int& samplerId, int& flags) = 0;
  // 1 when the sample contributes (a shadow ray may have been prepared in the
  // shadow context), 0 when it contributes nothing.
  virtual float sample(TeskContext& rc, TeskContext& shadowContext, float u) = 0;
  virtual void result(TeskContext& shadowContext, LightSample& out) = 0;
  virtual float getLightPdf(TeskContext& rc) = 0;
  virtual void getSamplePdfs(TeskContext& rc, float& weight, float& pdf) = 0;

protected:
  ~LightSampler() = default;
};

// What the core's light evaluation calls back for each shadow sample of an
// illuminate call (TeskContext::evalLightSamples).
class TESK_CORE_API LightSampleCallback {
public:
  // The BRDF's light for the sample number u, shadowed through the shadow context.
  virtual Color evalSample(TeskContext& rc, TeskContext& shadowContext, float u) = 0;
  // Scales everything the samples accumulated.
  virtual void scale(float factor) = 0;

protected:
  ~LightSampleCallback() = default;
};

// The core's next sample number (0..1) of a dimension for the shadow sample
// being taken.
TESK_CORE_API float getDMCValue(TeskContext& shadowContext, int dimension);

class TESK_CORE_API LightListInterface : public PluginInterface {
public:
  ~LightListInterface() override;
  PluginInterfaceId getId() override { return EXT_LIGHT_LIST; }
  const char* getName() override { return "EXT_LIGHT_LIST"; }
  // The scene's lights, in scene order; owned by the holder.
  virtual Table<LightInterface*>* getLightList() = 0;
};

// The renderer's holder of the scene's lights; the core fills `lights`.
class TESK_CORE_API TeskSceneLights : public PluginBase, public LightListInterface {
public:
  ~TeskSceneLights() override;
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return this; }
  Table<LightInterface*>* getLightList() override { return &lights; }

  Table<LightInterface*> lights{16};
};

// A render-channel plug-in's part (EXT_RENDER_CHANNEL): the id under which
// the core's channel sink stores the channel.
class TESK_CORE_API RenderChannelInterface : public PluginInterface {
public:
  ~RenderChannelInterface() override;
  PluginInterfaceId getId() override { return EXT_RENDER_CHANNEL; }
  const char* getName() override { return "EXT_RENDER_CHANNEL"; }
  virtual int getChannelId() = 0;
};

}  // namespace TUtils
