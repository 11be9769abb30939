// The dome light (LightDome): a light at infinity over the hemisphere of
// directions above its horizon (local z >= 0), or over the whole sphere when
// dome_spherical is on. Its radiance along a direction is its colour, or the
// colour of dome_tex seen along that direction, presampled once per frame
// into the texture importance table (LightTexture) so that samples and
// photons follow the bright parts. Photons enter through a disc of radius
// dome_targetRadius, dome_emitRadius away from the light's position.
//
// Direction map: (u, v) in [0, 1]^2 to the local direction
// (r cos 2 pi v, r sin 2 pi v, h), h = u (hemisphere) or 2u - 1 (sphere),
// r = sqrt(1 - h^2); u runs along a row of the table, v across the rows.
//
// The dome is seen by rays that leave the scene through DomeLightPrimitive
// (DomeLightGeomGen.h) and shaded by the area-light base's shadeSurface.
//
// Threads: as PooledAreaLight (its pools hold the DomeSamplers); the visible geometry keeps one stamp table per render thread
// (hitStampCache); the table is built in frameBegin and read without a lock.
#pragma once
#include "lights/dome/DomeLightGeomGen.h"
#include "lights/plugins/arealight/LightTexture.h"
#include "lights/plugins/arealight/PooledAreaLight.h"

namespace TUtils {

class DomeLight;

// The light's frame: its matrix M (light to world), the matrix of the
// inverse transform, and whether it covers the whole sphere.
struct DomeFrame {
  Matrix m, inverse;
  int spherical = 0;
  // The dome factor k: the solid angle over 2 pi.
  float factor() const { return spherical ? 2.0f : 1.0f; }
  // M l for the map point (u, v); not normalised.
  Vector direction(float u, float v) const;
  // The map point of a world direction (through M^-1 alone, normalised);
  // answers the local height l'.z.
  float mapPoint(const Vector& d, float& u, float& v) const;
};

class DomeSampler : public PhotoAreaLightSampler {
public:
  DomeSampler() { finite = 0; }
  float init(TeskContext& rc, float& mult, BRDFSampler* brdf) override;
  bool sampleSurface(TeskContext& rc, float u, float v, AreaLightSample& out) override;
  double getMaxDist(TeskContext& rc) override;
};

// The texture's colour source: the dome texture seen along the direction of
// a cell centre, by a ray from the world origin.
class DomeTexSampler : public TexSampler {
public:
  Color evalTexture(TeskContext& context, TextureInterface* texture, float u, float v) override;

  int spherical = 0;
  const Matrix* matrix = nullptr;  // the light's M, for one prepareEmitter call
};

// The surface samplers are not finite: the dome lies at infinity.
class DomeLight : public PooledAreaLight<DomeSampler, 0> {
public:
  explicit DomeLight(TeskPluginDesc* desc);
  ~DomeLight() override;
  static void declareParams(ParamBlock<DomeLight> p);

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // LightInterface.
  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  void emitPhoton(TeskPhotonContext& pc, int second, float energy) override;
  void getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override;
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override;
  int getLightKind() override { return 5; }

  // GeomGenInterface.
  void addGeometry(TeskRenderer* renderer) override;

  // The area-light contract.
  float getPowerDivisor(bool atTime, double time) override;
  void prepareEmitter(TeskRenderer* renderer) override;
  float getPdf(double time, const Vector& point, const Vector& dir, TeskContext& rc) override;
  Color getEmission(TeskContext& rc, Color& transparency) override;
  bool isOwnSurfaceHit(const TeskContext& rc) const override;
  void getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override;

  // RTLightInterface.
  int getRTLightKind() override { return 65; }
  RTLightData* getRTLightData() override;
  int writeRTTextureSource(OCLData*) override { return -1; }

  DomeFrame frame() const;
  bool textured() const { return lightTexture.texture != nullptr; }
  // The dome's density of a world direction toward it (1e18 for none).
  float densityOf(const Vector& d) const;
  // The table's colour of the cell at the direction's map point, and its weight.
  float cellOf(const Vector& d, Color& colour) const;

  LightTexture lightTexture;
  float targetRadius = 100;
  float emitRadius = 150;
  int spherical = 0;
  float rayDistance = 100000;
  int rayDistanceMode = 0;
  DomeLightGeomGen geomGen;
  PerThreadCache<LightStampEntry> hitStampCache;
  DomeLightPrimitive primitive;
  Matrix inverseMatrix;  // of the frame's inverse transform
};

}  // namespace TUtils
