// The core's camera interfaces.
//
// TeskCamera makes the primary rays: one ray per image sample (a position in
// pixels, x to the right and y down from the top-left corner, and a lens
// sample in [0, 1)^2), bundles of up to 64, and the image position of a world
// point. The core holds one in TeskSequenceData::camera (a plug-in may put its
// own there) and gives it renderBegin, frameBegin, frameEnd and renderEnd;
// between frameBegin and frameEnd the render threads call the ray and
// projection operations at once, which only read the camera.
//
// TeskCameraSampler carries points, directions and rays along the animated
// camera (camera motion blur); it sits in TeskSequenceData::cameraSampler.
// Its defaults are identities. Times are positions within the frame's
// shutter interval: 0 at its opening, 1 at its closing.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/TeskCoreApi.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskContext.h"

namespace TUtils {

class TeskRenderer;
class LightInterface;

// The pixel derivatives of a ray: origin change per pixel in x and in y,
// direction change (of the unit direction) per pixel in x and in y.
struct RayDerivatives {
  Vector dPdx, dPdy, dDdx, dDdy;
};

// An image position in pixels.
struct ScreenPoint {
  float x = 0, y = 0;
};

// Up to 64 camera rays in arrays (the camera's bundle form).
struct CameraRayBundle {
  static constexpr int maxRays = 64;
  int count = 0;       // rays in use
  int fromCamera = 0;  // 1 once a camera filled the bundle
  float origin[3][maxRays];     // x, y, z per ray
  float direction[3][maxRays];  // unit directions
  RayDerivatives derivatives[maxRays];
  double minT[maxRays], maxT[maxRays];  // the part of each ray that counts: -1e18 for a ray that failed
  float time[maxRays];
  float weight[3][maxRays];  // red, green, blue: 1 for a ray, 0 for a failed one
};

class TESK_CORE_API TeskCamera {
public:
  virtual ~TeskCamera();
  // The primary ray through image position (x, y) with lens sample (lu, lv),
  // at time t (shutter fraction; cameras without a time of their own ignore
  // it). minT and maxT receive the part of the ray that counts (0 and 1e18
  // without clipping). derivatives and colour may be null; colour is
  // multiplied in place by the camera's factor for the ray. False: no ray
  // (the sample is black).
  virtual bool getScreenRay(double x, double y, double t, float lu, float lv, TraceRay& ray, double& minT,
                            double& maxT, RayDerivatives* derivatives, Color* colour) = 0;
  // The bundle form: bundle.count rays at xs[i], ys[i] with lens samples
  // lus[i], lvs[i]; succeeded[i] tells each ray's fate. True when all did.
  virtual bool getScreenRays(CameraRayBundle& bundle, const double* xs, const double* ys, const float* lus,
                             const float* lvs, bool* succeeded, bool withDerivatives) = 0;
  // 1 for a perspective (pinhole-type) camera.
  virtual int isPerspective() { return 0; }
  // The image position of the context's hit point; weight (may be null)
  // receives the sample's weight. False when the point is not in front of
  // the camera.
  virtual bool mapHitToScreen(TeskContext& context, float xy[2], float* weight) { return false; }
  // The image position of a world point.
  virtual ScreenPoint mapPointToScreen(const Vector& point) { return {point.x, point.y}; }
  virtual void renderBegin(TeskRenderer* renderer) {}
  virtual void renderEnd(TeskRenderer* renderer) {}
  virtual void frameBegin(TeskRenderer* renderer) {}
  virtual void frameEnd(TeskRenderer* renderer) {}
  // The factor of every colour seen through the camera.
  virtual Color getColorMultiplier() { return Color(1, 1, 1); }
};

class TESK_CORE_API TeskCameraSampler : public PluginInterface {
public:
  ~TeskCameraSampler() override;
  PluginInterfaceId getId() override { return EXT_TESK_CAMERA_SAMPLER_ID; }
  PluginBase* getPlugin() override { return nullptr; }
  const char* getName() override { return "EXT_TESK_CAMERA_SAMPLER_ID"; }
  // Traces a camera ray set up in the context (the core's own tracing).
  virtual Color traceCamera(TeskContext& context) { return context.trace(); }
  // The camera at time t: a point, a direction, a ray carried from the
  // frame's reference camera.
  virtual TracePoint transformPoint(const TracePoint& p, double t) { return p; }
  virtual Vector transformDir(const Vector& d, double t) { return d; }
  virtual TraceRay transformRay(const TraceRay& ray, double t) {
    return TraceRay(transformPoint(ray.p, t), transformDir(ray.dir, t));
  }
  virtual void initRayContext(TeskContext& context) {}
  virtual void renderBegin(TeskRenderer* renderer) {}
  virtual void renderEnd(TeskRenderer* renderer) {}
  virtual void frameBegin(TeskRenderer* renderer) {}
  virtual void frameEnd(TeskRenderer* renderer) {}
  // The inverse motion: from the camera at time t back to the reference.
  virtual TracePoint untransformPoint(const TracePoint& p, double t) { return p; }
  virtual Vector untransformDir(const Vector& d, double t) { return d; }
  virtual TraceRay untransformRay(const TraceRay& ray, double t) {
    return TraceRay(untransformPoint(ray.p, t), untransformDir(ray.dir, t));
  }
};

// The scene's geometry as the cameras see it: the box around everything.
class TESK_CORE_API GeometryManager {
public:
  virtual ~GeometryManager();
  // The scene's bounding box: minimum x, y, z then maximum x, y, z.
  virtual void getSceneBox(float box[6]) = 0;
  // Around a light's addGeometry: what goes into the ray server meanwhile is
  // that light's own visible surface (flag 1, the light current), not scene
  // geometry. Set and read on the frame's set-up thread.
  virtual void setLightGeometry(int on) { lightGeometry = on; }
  int getLightGeometry() const { return lightGeometry; }
  virtual void setCurrentLight(LightInterface* light) { currentLight = light; }
  LightInterface* getCurrentLight() const { return currentLight; }

private:
  int lightGeometry = 0;
  LightInterface* currentLight = nullptr;
};

}  // namespace TUtils
