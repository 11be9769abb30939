// The pre-pass map owners of the TeskFastSSS material (its own, older form
// beside the SSS2 kit's classes of the same names, hence the namespace):
// SSSLightMap, the core's irradiance-map owner of one map per frame
// (perThreadMaps 0), and the two samplers the Fast estimator looks its maps
// up with: SSSLightMapSampler (the light at the point on a rough diffuse
// surface of the layers' colour) and SSSBackScatterSampler (the light that
// reaches the far side of the object within the back-scatter depth).
//
// Lifecycle: the material registers both owners at render begin (Fast only)
// and unregisters them at render end; the core makes, fills, finishes and
// deletes the maps while nothing shades. The samplers are stack objects of
// one look-up; any shading thread.
#pragma once
#include "platform/core/TeskIrradianceMap.h"
#include "platform/core/TeskShading.h"

namespace TUtils {
class TeskContext;
class TeskRenderer;
}  // namespace TUtils

namespace fastsss {

using TUtils::Color;
struct FastSSSMaterial;

class SSSLightMap : public TUtils::IrradianceMapOwner {
public:
  explicit SSSLightMap(FastSSSMaterial* material) : material(material) {}
  ~SSSLightMap() override { release(); }
  SSSLightMap(const SSSLightMap&) = delete;
  SSSLightMap& operator=(const SSSLightMap&) = delete;

  TUtils::GlossyInterpolationMap* newIrradianceMap() override;
  void deleteIrradianceMap(TUtils::GlossyInterpolationMap* map) override;
  int irradianceMapDone(TUtils::GlossyInterpolationMap* map) override;
  int perThreadMaps() override { return 0; }

  // Registers with `renderer` (the map index it answers); release takes
  // the owner out again (its map with it).
  void registerWith(TUtils::TeskRenderer* renderer);
  void release();
  // The settings record a new map is initialised with.
  TUtils::IrradianceMapParams settings() const;

  FastSSSMaterial* material;
  int mapIndex = -1;
  int threadCount = 1;
  int prepassRate = -1, interpolationSamples = 128;  // the block's at time 0

private:
  TUtils::TeskRenderer* registeredWith = nullptr;
};

// The irradiance sampler of the first map: a rough diffuse BSDF of `colour`
// lit at the context (marked as a map's estimate, one deeper), plus colour x
// the indirect light with doDiffuse.
class SSSLightMapSampler : public TUtils::IrradianceSampler {
public:
  SSSLightMapSampler(int doDiffuse, float radius, const Color& colour, float roughness)
      : doDiffuse(doDiffuse), radius(radius), colour(colour), roughness(roughness) {}
  Color estimate(Color& result, TUtils::TeskContext& rc, TUtils::IrradianceSampleRecord& record) override;
  Color estimateSample(TUtils::TeskContext& rc, TUtils::IrradianceMapSample* record) override;
  float getLookupRadius() override { return radius; }

  int doDiffuse;
  float radius;
  Color colour;
  float roughness;
};

// The irradiance sampler of the second map: the back trace from the
// context through the object (black past `depth`).
class SSSBackScatterSampler : public TUtils::IrradianceSampler {
public:
  SSSBackScatterSampler(int doDiffuse, float radius, float depth, const Color& colour, float roughness)
      : doDiffuse(doDiffuse), radius(radius), depth(depth), colour(colour), roughness(roughness) {}
  Color estimate(Color& result, TUtils::TeskContext& rc, TUtils::IrradianceSampleRecord& record) override;
  Color estimateSample(TUtils::TeskContext& rc, TUtils::IrradianceMapSample* record) override;
  float getLookupRadius() override { return radius; }

  int doDiffuse;
  float radius, depth;
  Color colour;
  float roughness;
};

// The back trace: the light on the far side of the object along the
// context's ray within `depth`, lit as a rough diffuse surface of `colour`,
// faded linearly to black at `depth`; black when depth is 0 (nothing traced).
Color backTrace(TUtils::TeskContext& rc, float depth, const Color& colour, float roughness, int doDiffuse);

}  // namespace fastsss
