// The IES lights (LightIES, and LightIESMax with the host's direction rule):
// point lights whose intensity in each direction comes from a measured IES
// profile, normalised to the file's flux or to `power`, with soft shadows
// and photons from the profile's luminous shape, and a cone the renderer may
// cull with, found by analysing the profile (energy kept by scaling up what
// lies inside it).
//
// The profile is loaded at renderBegin (a file that cannot be read is
// reported once through the renderer's progress object, and the light goes
// on as a uniform point light); frameBegin fixes the colour normalisation,
// apex and axis. The beam analysis runs at most once per loaded profile,
// under a once-guard, started by whichever query needs it first.
//
// Threads: attenuation, shadow points, cone tests and photons run on any
// render thread and read only the frame state (and the analysis, once done).
// prepareQueries runs while nothing shades.
#pragma once
#include "framework/base/CharString.h"
#include "framework/base/CriticalSection.h"
#include "lights/framework/LightCulling.h"
#include "lights/framework/PhotoPointLight.h"
#include "lights/iesprofile/IESProfile.h"

#include <atomic>

namespace TUtils {

// The analysed beam: full cone angle (radians) about the light's -z axis,
// the cosine of half of it, the energy ratio all/in-cone and the floor.
struct BeamAnalysis {
  std::atomic<int> analysed{0};
  int runs = 0;  // how often the analysis ran (once per loaded profile)
  float coneAngle = 0, cosHalfAngle = 0, ratio = 1, floor = 0;
  CriticalSection lock;
};

class IESLight : public PhotoPointLight, public AcceleratedSpotLightInterface, public RTLightInterface {
public:
  // The profile's fraction of the peak that bounds the cone.
  static constexpr float beamFraction = 0.002f;
  // Wider cones are not worth culling with: EXT_ACCEL_LIGHT is not answered.
  static constexpr float maxCullingCone = 2.8f;

  explicit IESLight(TeskPluginDesc* desc);
  ~IESLight() override;
  static void declareParams(ParamBlock<IESLight> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;

  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  // Uniform directions from the light's shape (soft shadows) or position,
  // each photon's power weighted by the profile in its direction.
  void emitPhoton(TeskPhotonContext& pc, int second, float share) override;
  void getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override {
    positionPdf = 1;
    directionPdf = 0.5f;
  }
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override { directionPdf = 0.5f; }
  int getLightKind() override { return 2; }

  float getPowerDivisor(bool atTime, double time) override { return 1; }
  Vector sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                           const LightFrame* frame) override;
  Vector getLightVector(TeskContext& rc) override;
  Color getAttenuation(TeskContext& rc) override;
  void getSamplePdfs(TeskContext& rc, float& weight, float& pdf) override {
    weight = 1;
    pdf = 0.5f;
  }
  float isInBeam(const TracePoint& p) override;

  // Culling by the analysed cone (EXT_ACCEL_LIGHT, answered for cones
  // narrower than maxCullingCone). After prepareQueries the light emits
  // (I - floor) x ratio until the next frame: what lies outside the cone is
  // given back inside it.
  void prepareQueries(int flag) override;
  int containsPoint(const Vector& p) override { return insideCone(TracePoint(p)); }
  void getCone(Vector& apexOut, Vector& axisOut, float& angle) override;

  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override;

  // Runs the beam analysis unless it ran for this profile.
  void ensureBeamAnalysis();
  // 1 when p lies inside the analysed cone.
  int insideCone(const TracePoint& p);
  // The intensity over |d|^2 in the light-frame direction `local` at
  // squared distance d2, above the culling floor, scaled.
  float attenuationFor(const Vector& local, float d2, int mode) const;

  // Parameters.
  CharString ies_file;
  Color filter_color{1, 1, 1};
  int soft_shadows = 0;
  int area_speculars = 1;
  float power = 0;
  int ies_light_shape = -1;
  float ies_light_width = 0, ies_light_length = 0, ies_light_height = 0, ies_light_diameter = 0;

  IESProfile profile;
  float metersScale = 1;
  Vector apex, axis{0, 0, -1};
  BeamAnalysis beam;
  float intensityScale = 1, intensityFloor = 0;
};

// LightIESMax: the same light, turning the shading point into a profile
// direction as the host's lights do (its own transform, no motion blending,
// the unit vector rotated).
class IESLightMax : public IESLight {
public:
  using IESLight::IESLight;
  Color getAttenuation(TeskContext& rc) override;
};

}  // namespace TUtils
