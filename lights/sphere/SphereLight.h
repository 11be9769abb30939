// The sphere light (LightSphere): a sphere of `radius` around the origin of
// its transform that emits evenly from its surface. Direct light is sampled
// uniformly over the cone the sphere subtends at the shading point
// (SphereSampler); photons leave uniform points of the sphere in
// cosine-weighted directions; its visible body is a tessellated sphere in
// the ray server (SphereLightGeomGen.h), and it describes itself to the
// real-time engine (kind 6).
//
// Threads: as PooledAreaLight (its pools hold the sphere samplers).
#pragma once
#include "lights/plugins/arealight/PooledAreaLight.h"
#include "lights/sphere/SphereLightGeomGen.h"

namespace TUtils {

class SphereLight;
class SphereLightMesh;

// A sphere at one time: its centre and radius.
struct MotionSphere {
  Vector centre;
  float radius;
};

// The surface sampler of a sphere light: directions uniform inside the cone
// that the sphere subtends at the shading point.
class SphereSampler : public PhotoAreaLightSampler {
public:
  float init(TeskContext& rc, float& mult, BRDFSampler* brdf) override;
  bool sampleSurface(TeskContext& rc, float u, float v, AreaLightSample& out) override;

  double cosThetaMax = 1;  // of the cone's half-angle
  Vector u1, u2;           // tangents around the axis
  Vector axis;             // unit, from the shading point to the centre
  float distance = 0;      // from the shading point to the centre
  Vector centre;
  float radius = 0;
  Color emitted;
};

class SphereLight : public PooledAreaLight<SphereSampler, 1> {
public:
  explicit SphereLight(TeskPluginDesc* desc);
  ~SphereLight() override;
  static void declareParams(ParamBlock<SphereLight> p);

  void frameBegin(TeskRenderer* renderer) override;

  // LightInterface.
  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  void emitPhoton(TeskPhotonContext& pc, int second, float share) override;
  void getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override {
    getSamplePdfs(rc, positionPdf, directionPdf);
  }
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override;
  int getLightKind() override { return 1; }

  // GeomGenInterface.
  void addGeometry(TeskRenderer* renderer) override;
  void removeGeometry(TeskRenderer* renderer) override;

  // The area-light contract.
  float getPowerDivisor(bool atTime, double time) override;
  float getPdf(double time, const Vector& point, const Vector& dir, TeskContext& rc) override;
  Color getEmission(TeskContext& rc, Color& transparency) override;
  bool isOwnSurfaceHit(const TeskContext& rc) const override {
    return rc.rayresult.shadeData == static_cast<const TeskShadeData*>(&visibleSphere);
  }
  void getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override;

  // RTLightInterface.
  int getRTLightKind() override { return 6; }
  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override;

  // The sphere at the ray time tau in [0, 1].
  MotionSphere sphereAt(double tau) const;

  float radius = 1;
  int sphereSegments = 20;
  Table<MotionSphere> motionSpheres{100};
  SphereLightGeomGen visibleSphere;
  SphereLightMesh* rtMesh = nullptr;
};

}  // namespace TUtils
