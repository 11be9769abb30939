// Camera samplers: the core's TeskCamera over one camera model each. A
// sampler fills its model from the frame and sequence records at every
// frameBegin (setupFrame), adds the clipping interval along each ray, and
// forwards the render and frame lifecycle and the colour multiplier to an
// optional base camera (not owned). createCameraSampler makes the sampler of
// a camera type code; the caller owns it.
//
// Threads: setupFrame and the lifecycle run on one thread between frames;
// the ray and projection operations only read and run on every render
// thread at once.
#pragma once
#include "cameras/models/Camera.h"
#include "platform/core/TeskCamera.h"

namespace TUtils {

class TeskFrameData;
class TeskRenderer;
class TeskSequenceData;

class CameraSampler : public TeskCamera {
public:
  CameraSampler(Camera* camera, TeskCamera* base) : base(base), camera(camera) {}
  bool getScreenRay(double x, double y, double t, float lu, float lv, TraceRay& ray, double& minT, double& maxT,
                    RayDerivatives* derivatives, Color* colour) override;
  bool getScreenRays(CameraRayBundle& bundle, const double* xs, const double* ys, const float* lus,
                     const float* lvs, bool* succeeded, bool withDerivatives) override;
  // The image position of the hit point seen through lens sample (0, 0);
  // false (and (0, 0)) for a point not in front of the camera.
  bool mapHitToScreen(TeskContext& context, float xy[2], float* weight) override;
  ScreenPoint mapPointToScreen(const Vector& point) override;
  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  // The base's frameBegin (the frame's field of view kept as it was), then setupFrame.
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  Color getColorMultiplier() override;
  // Fills the model for the frame: its frame, the type's fields, clipping.
  virtual void setupFrame(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata);

  TeskCamera* base;  // not owned; may be null
  Camera* camera;    // the embedded model

protected:
  // The type's own fields of the model.
  virtual void setupModel(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) = 0;
  // The clipping interval of a ray of the model into minT, maxT.
  void clipInterval(const TraceRay& ray, double& minT, double& maxT) const;
};

// The sampler of camera type `type` (0 pinhole, 1 spherical, 2 cylindrical,
// 3 cylindrical orthographic, 4 box, 5 fish-eye, 6 warped spherical, 7
// orthographic, 8 pinhole with base; any other a pinhole without base), or an
// orthographic one when `orthographic` is non-zero. Owned by the caller.
CameraSampler* createCameraSampler(int type, int orthographic, TeskCamera* base);

}  // namespace TUtils
