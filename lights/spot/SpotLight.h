// The spot light (LightSpot): a point light limited to a cone along its -z
// axis, with a penumbra that widens (positive) or narrows (negative) the
// cone and a linear or smooth-cubic transition across it, a drop-off
// towards the rim, four barn doors, a decay exponent and up to three decay
// regions outside which it gives no light. Its textures are projected
// through the cone: while the light evaluates them the context carries a
// mapped surface whose u and v run from 0 to 1 across the cone
// (SpotLightSurface). Photons fill the inner cone uniformly; the renderer may
// cull with the outer cone (EXT_ACCEL_LIGHT); real-time record kind 3.
//
// frameBegin fixes the derived angles (coneAngle then holds half the cone).
// Threads: attenuation, shadow points, photons and the densities run on any
// render thread and read only the frame state.
#pragma once
#include "lights/framework/LightCulling.h"
#include "lights/framework/LightSurface.h"
#include "lights/framework/PhotoPointLight.h"

namespace TUtils {

// The cone's projection of a shading point: q = the point in the light's
// frame, u = 0.5 + q.x 0.5 / (tan(half) q.z), v likewise with q.y, w = 0; the
// transform's matrix is the derivative of the uvw by the world point.
class SpotLightSurface : public LightSurface {
public:
  SpotLightSurface(const TraceTransform& inverse, float tanHalf) : inverse(inverse), tanHalf(tanHalf) {}
  Transform getLocalUVWTransform(const TeskContext& rc, int channel) override;

private:
  TraceTransform inverse;  // world to light at the shading time
  float tanHalf;
};

class SpotLight : public PhotoPointLight, public AcceleratedSpotLightInterface, public RTLightInterface {
public:
  explicit SpotLight(TeskPluginDesc* desc) : PhotoPointLight(desc, 0) { textureSpace = true; }
  static void declareParams(ParamBlock<SpotLight> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;

  // The point light's, with the cone's surface in the context.
  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  LightSampler* newSampler(TeskContext& rc) override;
  void emitPhoton(TeskPhotonContext& pc, int second, float share) override;
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override;
  int getLightKind() override { return 2; }

  float getPowerDivisor(bool atTime, double time) override;
  Vector sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                           const LightFrame* frame) override;
  Vector getLightVector(TeskContext& rc) override;
  Color getAttenuation(TeskContext& rc) override;
  void getSamplePdfs(TeskContext& rc, float& weight, float& pdf) override;
  float isInBeam(const TracePoint&) override { return 1; }

  // Culling by the outer cone (apex, -z axis); every point is reached.
  int containsPoint(const Vector&) override { return 1; }
  void getCone(Vector& apexOut, Vector& axisOut, float& angle) override;

  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override { deleteRTLightData(record); }

  // The cone factor (penumbra, drop-off, barn doors) of a unit direction q
  // from the shading point to the light, in the light's frame.
  float coneFactor(const Vector& q) const;

  // Parameters.
  float coneAngle = 1, penumbraAngle = 0, dropOff = 0, decay = 2;
  int falloffType = 0;
  int barnDoor = 0;
  float barnDoorLeft = 0.34906587f, barnDoorRight = 0.34906587f, barnDoorTop = 0.34906587f,
        barnDoorBottom = 0.34906587f;
  int useDecayRegions = 0;
  float startDistance1 = 1, endDistance1 = 2, startDistance2 = 3, endDistance2 = 6, startDistance3 = 8,
        endDistance3 = 10;

  // Frame state.
  Vector axis{0, 0, 1}, apex;  // the transform's z axis (the beam runs along -axis), the position
  float outerCone = 1;         // full angle, for culling
  float cosHalfCone = 1;
  float penumbra[2] = {0, 0}, cosPenumbra[2] = {1, 1};  // edge angles, smaller first
  float doors[4][2] = {};                                 // left, right, top, bottom: (lo, hi)
};

}  // namespace TUtils
