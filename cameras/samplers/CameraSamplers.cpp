/*
 * Turns the frame's field of view, image size and pixel aspect into the scales the camera models
 * work with. The base class's setupFrame calls setupModel at each frame start, after placing the
 * model's axes and before setting its clip planes. Models live on between frames, so the pinhole
 * resets its lens fields even when depth of field is off. The orthographic sampler also keeps the
 * renderer, which its getScreenRay reads later.
 */
#include "cameras/samplers/CameraSamplers.h"

#include "platform/core/ImageFilter.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

namespace {
// The image size and pixel aspect of the frame.
struct ImageSize {
  float w, h, aspect;
  explicit ImageSize(const TeskFrameData& f)
      : w(float(f.output.imgWidth)), h(float(f.output.imgHeight)), aspect(f.output.pixelAspect) {}
};
constexpr float maxCylinderFov = 3.139847f;  // just below pi: tan(f/2) stays finite
}  // namespace

void PinholeCameraSampler::setupModel(TeskRenderer*, TeskSequenceData& sdata, TeskFrameData& fdata) {
  const float fov = fdata.fov;
  if (fov < 0.01f && sdata.progress) sdata.progress->warning("Camera FOV is too small, possible round-off errors.\n");
  const ImageSize size(fdata);
  PinholeCamera& c = model;
  float bias = 0;
  if (sdata.dof.on) {
    c.aperture = fdata.aperture;
    c.focalDistance = fdata.focalDist;
    bias = sdata.dof.centerBias;
    c.bladesOn = sdata.dof.sidesOn;
  } else {
    c.aperture = 0;
    c.focalDistance = 1;
    c.bladesOn = 0;
  }
  c.bladeCount = sdata.dof.numSides;
  c.anisotropy = sdata.dof.anisotropy;
  c.bladeRotation = fdata.rotation;
  c.fov = fov;
  c.imgWidth = size.w;
  c.imgHeight = size.h;
  // Width of one pixel on a plane at distance 1: fov pi/2, zoom 1 and 640 pixels give 2 / 640 =
  // 0.003125. sy is negative because rows count downwards.
  c.sx = 2 * std::tan(fov / 2) * fdata.zoom / size.w;
  c.sy = -c.sx / size.aspect;
  // Both branches meet at 1 for bias 0; bias 1 gives 1/2 and bias -1 gives 2.
  c.biasExponent = bias > 0 ? 1 / (bias + 1) : 1 - bias;
}

void OrthoCameraSampler::setupModel(TeskRenderer* r, TeskSequenceData&, TeskFrameData& fdata) {
  renderer = r;
  const ImageSize size(fdata);
  OrthoCamera& c = model;
  // The width a pinhole view has at focalDist, whether or not depth of field is on: distance 4,
  // zoom 1 and fov pi/2 give 8, so 640x480 with aspect 1 is 6 high.
  c.viewWidth = 2 * fdata.focalDist * fdata.zoom * std::tan(fdata.fov / 2);
  c.viewHeight = c.viewWidth / size.aspect * (size.h / size.w);
  c.width = size.w;
  c.height = size.h;
  c.invWidth = 1 / size.w;
  c.invHeight = 1 / size.h;
}

bool OrthoCameraSampler::getScreenRay(double x, double y, double t, float lu, float lv, TraceRay& ray, double& minT,
                                      double& maxT, RayDerivatives* derivatives, Color* colour) {
  minT = 0;
  maxT = 1e18;
  if (!model.getRay(x, y, lu, lv, ray, derivatives)) return false;
  if (renderer && renderer->getFrameData().orthoRaysStartOutside) {
    // Back along the camera's backward axis by the scene box's diagonal, the camera inside the box.
    const TeskFrameData& f = renderer->getFrameData();
    GeometryManager* geometry = renderer->getSequenceData().geometryManager;
    float box[6] = {0, 0, 0, 0, 0, 0};
    if (geometry) geometry->getSceneBox(box);
    const TracePoint& p = f.camToWorld.offs;
    const float cam[3] = {float(p.x), float(p.y), float(p.z)};
    Vector lo, hi;
    for (int a = 0; a < 3; a++) {
      // Taking the camera into the box makes its diagonal at least as long as the way from the
      // camera to any point of the box, so the shift covers the scene's whole depth.
      lo[a] = std::min(box[a], cam[a]);
      hi[a] = std::max(box[a + 3], cam[a]);
    }
    const float diagonal = (hi - lo).length();
    const Vector back = f.camToWorld.m[2] * diagonal;
    ray.p = TracePoint(ray.p.x + back.x, ray.p.y + back.y, ray.p.z + back.z);
  }
  // Must follow the shift, as the limits count from the ray's origin: moved 5 back along the view,
  // planes at 1 and 10 lie at 6 and 15.
  clipInterval(ray, minT, maxT);
  return true;
}

namespace {
// Both spherical models: the vertical extent is fov (pi/2) (H/W) / aspect, at most pi.
void setupSphere(SphereCamera& c, const TeskFrameData& fdata) {
  const ImageSize size(fdata);
  const float fov = fdata.fov, pi = std::numbers::pi_v<float>;
  c.su = fov * 0.5f / (pi * size.w);
  // Share of a half turn per row. At 640x480 and aspect 1, fov 2 spans 0.75 pi and gives 0.75 /
  // 480; fov 4 would span 1.5 pi, so it is capped and gives 1 / 480.
  c.sv = std::min(fov / size.aspect * (pi / 2) * (size.h / size.w), pi) / (size.h * pi);
  c.width = size.w;
  c.height = size.h;
}
}  // namespace

void SphericalCameraSampler::setupModel(TeskRenderer*, TeskSequenceData&, TeskFrameData& fdata) {
  setupSphere(model, fdata);
}

void WarpedSphericalCameraSampler::setupModel(TeskRenderer*, TeskSequenceData&, TeskFrameData& fdata) {
  setupSphere(model, fdata);
}

void CylindricalCameraSampler::setupModel(TeskRenderer*, TeskSequenceData&, TeskFrameData& fdata) {
  const ImageSize size(fdata);
  CylindricCamera& c = model;
  c.horizontalAngle = fdata.fov;
  // Fov 3 with aspect 0.8 asks for 3.75, past pi, where tan(f / 2) turns negative and would flip
  // the rows; the clamp prevents that.
  const float f = std::clamp(fdata.fov / size.aspect, 0.0f, maxCylinderFov);
  c.verticalScale = (size.h / size.w) * 2 * std::tan(f / 2);
  c.pointVariant = 1;
  c.width = size.w;
  c.height = size.h;
  c.invWidth = 1 / size.w;
  c.invHeight = 1 / size.h;
}

void CylindricalOrthoCameraSampler::setupModel(TeskRenderer* r, TeskSequenceData& sdata, TeskFrameData& fdata) {
  // Runs first because it sets pointVariant to 1, which is then replaced.
  CylindricalCameraSampler::setupModel(r, sdata, fdata);
  model.cylinderHeight = fdata.camera.height;
  model.pointVariant = 0;
}

void BoxCameraSampler::setupModel(TeskRenderer*, TeskSequenceData& sdata, TeskFrameData& fdata) {
  const ImageSize size(fdata);
  BoxCamera& c = model;
  for (int a = 0; a < 3; a++) {
    c.halfSizes[a] = 0.5f;
    c.faceSizes[a] = 1;
  }
  c.columnScale = 3 / size.w;
  c.rowScale = 4 / size.h;
  const float bounds[5] = {1, 2, 1, 2, 3};
  std::copy(bounds, bounds + 5, c.cellBounds);
  c.margin = sdata.imageSampler.perPixelFilteringMode != 0 && sdata.imageFilter
                 ? std::ceil(sdata.imageFilter->getRadius())
                 : 0.0f;
  c.width = size.w;
  c.height = size.h;
}

void FishEyeCameraSampler::setupModel(TeskRenderer*, TeskSequenceData&, TeskFrameData& fdata) {
  const ImageSize size(fdata);
  FishEyeCamera& c = model;
  const float fov = fdata.fov;
  c.lensRadius = 0;
  c.cx = size.w / 2;
  c.cy = size.h / 2;
  // Auto fit: the sphere just fills the image width.
  const float d = fdata.camera.autoFit ? std::max(1.0f, 1 / std::sin(std::min(fov, fov / size.aspect)))
                                       : std::max(fdata.camera.dist, 1.0f);
  c.sx = 2 * std::tan(fov) / size.w;
  c.sy = 2 * std::tan(fov / size.aspect) / size.w;
  // The ball has radius 1 and d is at least 1, so the eye is not inside it. Auto fit with fov pi/6
  // and aspect 1 gives d = 1 / sin(pi/6) = 2.
  c.centre = Vector(0, d, 0);
  c.curve = fdata.camera.curve;
  c.width = size.w;
  c.height = size.h;
}

}  // namespace TUtils
