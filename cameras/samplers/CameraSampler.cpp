/*
 * Puts the shared camera behaviour between the renderer and the projection model that camera
 * points to. frameBegin runs the base's own frameBegin, then setupFrame loads the axes, the type's
 * fields and the clip planes into the model; ray and projection calls afterwards only read it, so
 * they rely on that order. Rays come from the model and clipInterval then limits them, while
 * createCameraSampler picks the sampler class.
 */
#include "cameras/samplers/CameraSampler.h"

#include "cameras/samplers/CameraSamplers.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
constexpr double noLimit = 1e18;
}

// Depth along the view grows as d0 + t * c, so a plane is reached at t = (plane - d0) / c. With d0
// = 0, c = 0.5 and planes at 1 and 10, the interval is 2 to 20; with c = -0.5 it is 0 to -20,
// which is empty.
void CameraSampler::clipInterval(const TraceRay& ray, double& minT, double& maxT) const {
  minT = 0;
  maxT = noLimit;
  if (!camera->clipping) return;
  const double c = dotd(ray.dir, camera->direction);
  // Nearly at right angles to the view the depth hardly changes and dividing by c would blow up,
  // so the full interval stays.
  if (std::fabs(c) < 1e-12) return;
  const double d0 = camera->viewDepth(ray.p.toVector());
  minT = std::max(0.0, (camera->clipNear - d0) / c);
  maxT = (camera->clipFar - d0) / c;
}

bool CameraSampler::getScreenRay(double x, double y, double t, float lu, float lv, TraceRay& ray, double& minT,
                                 double& maxT, RayDerivatives* derivatives, Color* colour) {
  minT = 0;
  maxT = noLimit;
  if (!camera->getRay(x, y, lu, lv, ray, derivatives)) return false;
  clipInterval(ray, minT, maxT);
  return true;
}

bool CameraSampler::getScreenRays(CameraRayBundle& bundle, const double* xs, const double* ys, const float* lus,
                                  const float* lvs, bool* succeeded, bool withDerivatives) {
  const bool all = camera->getRays(bundle, xs, ys, lus, lvs, succeeded, withDerivatives);
  const int n = std::min(bundle.count, CameraRayBundle::maxRays);
  for (int i = 0; i < n; i++) {
    const TraceRay ray(Vector(bundle.origin[0][i], bundle.origin[1][i], bundle.origin[2][i]),
                       Vector(bundle.direction[0][i], bundle.direction[1][i], bundle.direction[2][i]));
    clipInterval(ray, bundle.minT[i], bundle.maxT[i]);
    const float w = all || succeeded[i] ? 1.0f : 0.0f;
    // Comes after clipInterval, which would otherwise overwrite it; with both ends at -1e18 no t
    // from 0 up is inside. succeeded is read only when all is false.
    if (!all && !succeeded[i]) bundle.minT[i] = bundle.maxT[i] = -noLimit;
    for (int c = 0; c < 3; c++) bundle.weight[c][i] = w;
  }
  return all;
}

ScreenPoint CameraSampler::mapPointToScreen(const Vector& point) {
  const Vector P = camera->position.toVector();
  ScreenPoint s;
  if (dotf(normalize(point - P), camera->direction) <= 0) return s;
  camera->worldToImage(point, s.x, s.y, 0, 0);
  return s;
}

bool CameraSampler::mapHitToScreen(TeskContext& context, float xy[2], float* weight) {
  const TracePoint& h = context.rayresult.hitPoint;
  const TracePoint& P = camera->position;
  // Subtracting before the cast to float keeps small offsets between large coordinates.
  const Vector u = normalize(Vector(float(h.x - P.x), float(h.y - P.y), float(h.z - P.z)));
  xy[0] = xy[1] = 0;
  if (dotf(u, camera->direction) <= 0) return false;
  camera->worldToImage(h.toVector(), xy[0], xy[1], 0, 0);
  if (weight) *weight = 1;
  return true;
}

void CameraSampler::renderBegin(TeskRenderer* renderer) {
  if (base) base->renderBegin(renderer);
  TeskCamera::renderBegin(renderer);
}

void CameraSampler::renderEnd(TeskRenderer* renderer) {
  if (base) base->renderEnd(renderer);
  TeskCamera::renderEnd(renderer);
}

void CameraSampler::frameBegin(TeskRenderer* renderer) {
  TeskFrameData& fdata = renderer->getFrameData();
  if (base) {
    const float fov = fdata.fov;  // a base that rewrites it leaves this view alone
    base->frameBegin(renderer);
    fdata.fov = fov;
  }
  setupFrame(renderer, renderer->getSequenceData(), fdata);
}

void CameraSampler::frameEnd(TeskRenderer* renderer) {
  if (base) base->frameEnd(renderer);
  TeskCamera::frameEnd(renderer);
}

Color CameraSampler::getColorMultiplier() { return base ? base->getColorMultiplier() : Color(1, 1, 1); }

void CameraSampler::setupFrame(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) {
  // The camera looks down its local -z axis.
  const Matrix& m = fdata.camToWorld.m;
  const TracePoint& p = fdata.camToWorld.offs;
  camera->setFrame(p.toVector(), -m[2], m[1], m[0]);
  setupModel(renderer, sdata, fdata);
  const CameraViewFields& v = fdata.cameraView;
  // Written both ways, since the model outlives the frame and would keep the last frame's planes.
  if (v.clipping) camera->setClipping(true, v.clipNear, v.clipFar);
  else camera->setClipping(false, 0, float(noLimit));
}

// orthographic is checked first and wins over type. The default case drops base, so that sampler
// forwards nothing and its multiplier is white.
CameraSampler* createCameraSampler(int type, int orthographic, TeskCamera* base) {
  if (orthographic) return new OrthoCameraSampler(base);
  switch (type) {
    case 1: return new SphericalCameraSampler(base);
    case 2: return new CylindricalCameraSampler(base);
    case 3: return new CylindricalOrthoCameraSampler(base);
    case 4: return new BoxCameraSampler(base);
    case 5: return new FishEyeCameraSampler(base);
    case 6: return new WarpedSphericalCameraSampler(base);
    case 7: return new OrthoCameraSampler(base);
    case 8: return new PinholeCameraSampler(base);
    default: return new PinholeCameraSampler(nullptr);
  }
}

}  // namespace TUtils
