// An area light's surface sampler: what the light's sampleDirect hands the
// core's light evaluation (one light sample, its shadow ray, the shadow
// colour blend and the BRDF's eval per call), with the per-light geometry
// of the concrete light's sampler (init, sampleSurface, getMaxDist). Lives
// on the caller's stack for one illuminate call, or comes from the light's
// per-thread pool for a PhotoAreaLightSampler1.
//
// Fields set by the light before init: light, brdf, irradiance, point;
// init answers the weight, which the light stores in `weight`.
#pragma once
#include "framework/base/Matrix.h"
#include "platform/core/TeskLights.h"

namespace TUtils {

class PhotoAreaLight;

// One light sample as sampleSurface fills it.
struct AreaLightSample {
  Vector toSample;   // from the shading point to the sample point (lights at a finite distance)
  Vector dir;        // unit direction to the sample
  Color color;       // emitted there
  float cosReceiver = 0;  // receiver's geometric normal . dir
  float density = 1e18f;  // the light's density for dir (TeskLights.h convention)
  Vector point;      // on the light
  Vector normal;     // of the light's surface there
};

class PhotoAreaLightSampler : public LightSampleCallback {
public:
  Color evalSample(TeskContext& rc, TeskContext& shadowContext, float u) override;
  void scale(float factor) override;

  // Prepares the sampler for the shading point; answers the light's weight
  // there (0: the light cannot reach the point) and may change `mult`, the
  // multiplier of the light's colour.
  virtual float init(TeskContext& rc, float& mult, BRDFSampler* brdf) = 0;
  // One sample for (u, v) in [0, 1)^2; false when it is rejected.
  virtual bool sampleSurface(TeskContext& rc, float u, float v, AreaLightSample& out) = 0;
  // The distance limit of shadow rays towards a light at infinity.
  virtual double getMaxDist(TeskContext& rc) { return 1e18; }

  // Binds the sampler to a light, a BRDF and an irradiance sample (or
  // null), clears what it accumulates and stores the shading point.
  void bind(PhotoAreaLight* light, BRDFSampler* brdf, IrradSample* irradiance, const TracePoint& point);
  void clearAccumulators();

  PhotoAreaLight* light = nullptr;
  BRDFSampler* brdf = nullptr;
  IrradSample* irradiance = nullptr;
  Vector gradient[3];   // red, green, blue irradiance gradients
  float weight = 0;     // what init answered
  int finite = 1;       // the light lies at a finite distance
  TracePoint point;     // the shading point, moved by the shadow bias
  int flags = 0;        // lightFlag bits of the samples
  Color raw, diffuse, specular;  // accumulated for the light's channel lists
};

// The receiver's geometric normal on the side the ray came from.
Vector receiverNormal(const TeskContext& rc);
// Whether a sample direction d (receiver cosine cosR against that normal)
// lies below the receiving surface: by the bumped normal when the light's
// bumped_below_surface_check is on, else by cosR.
bool belowReceiver(const PhotoAreaLight& light, const TeskContext& rc, const Vector& d, float cosR);

// Packs the result and the three gradients into the irradiance sample.
void packIrradiance(const Color& result, const Vector gradient[3], IrradSample& out);

}  // namespace TUtils
