/*
 * Turns image samples into world rays through a thin lens and projects scene points back onto the
 * image. setupFrame has to run before any ray is asked for: it fills the table of lens records
 * over the shutter interval, and the ray code then only reads it. For each ray, computeWorldRay
 * blends a record for the ray's time, bends the pixel if a lens file or mapper applies, lets
 * computeLensRay aim from a lens point at the focus surface, and moves the result to world space.
 * projectToScreen runs the same geometry backwards, so its formulas and those of computeLensRay
 * have to change together.
 */
#include "cameras/physical/PhysicalCameraSampler.h"

#include "framework/base/MathConstants.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/ErrorReport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

void DivisionReports::report(ProgressCallback* progress, const std::string& camera, const char* parameter,
                             const char* why, const char* replacement) {
  if (std::find(said.begin(), said.end(), parameter) != said.end()) return;
  // The name is recorded even when progress is null, so a later call with a progress object stays
  // silent until clear() runs.
  said.emplace_back(parameter);
  if (progress)
    progress->warning("%s: parameter %s %s; %s is used instead\n", camera.c_str(), parameter, why, replacement);
}

namespace {

constexpr float noLimit = 1e18f;
constexpr double neighbourStep = 0.01;  // pixels between the centre ray and each derivative ray
constexpr float minLensDistance = 0.000001f;

// The smallest positive root y of R y^3 + y - 1 = 0 (1e18 when none is
// positive): y^3 + p y - p = 0 with p = 1/R.
double solveCubicFocus(double R) {
  // R must not be 0; the caller tests this first. D tells the cases apart: D >= 0 gives one real
  // root by Cardano's formula, D < 0 (R between -4/27 and 0) gives three. For R = 2: p = 0.5, C is
  // about 0.509, G about 0.798, and y = G - S / G is about 0.59.
  const double p = 1 / R, S = p / 3, D = (p / 2) * (p / 2) + S * S * S;
  if (D >= 0) {
    const double V = -p, U = std::sqrt(V * V + 4 * S * S * S);
    // Of the two roots of the resolvent this takes the one of larger magnitude, where both terms
    // have the same sign, so no digits are lost by cancellation. For R below -4/27 the only real
    // root is negative, and the caller rejects it.
    const double C = V <= 0 ? (U - V) / 2 : -(V + U) / 2;
    const double G = std::cbrt(C);
    return G == 0 ? G : G - S / G;
  }
  // The trigonometric solution for three real roots. For R = -0.1 they are about 2.42, -3.58 and
  // 1.15, and 1.15 is returned: it is the one that tends to 1, meaning no distortion, as R goes to
  // 0.
  const double theta = std::acos((p / 2) / std::sqrt(-S * S * S)), m = 2 * std::sqrt(-S);
  double y = 1e18;
  for (double shift : {0.0, 2 * std::numbers::pi, 4 * std::numbers::pi}) {
    const double root = m * std::cos((theta + shift) / 3);
    if (root > 0) y = std::min(y, root);
  }
  return y;
}

bool finite(const TraceRay& r) {
  return std::isfinite(r.p.x) && std::isfinite(r.p.y) && std::isfinite(r.p.z) && std::isfinite(r.dir.x) &&
         std::isfinite(r.dir.y) && std::isfinite(r.dir.z);
}

Vector toCamera(const TraceTransform& worldToCam, const TracePoint& p) {
  const Vector v = p.toVector();
  const Vector o = worldToCam.offs.toVector();
  return worldToCam.m * v + o;
}

}  // namespace

PhysicalCameraSampler::PhysicalCameraSampler() = default;

PhysicalCameraSampler::~PhysicalCameraSampler() { lensParams.freeMem(); }

// Null when there is neither an override nor a renderer yet, so callers have to test the result.
TeskFrameData* PhysicalCameraSampler::frameData() const {
  if (frameDataOverride) return frameDataOverride;
  return renderer ? &renderer->getFrameData() : nullptr;
}

void PhysicalCameraSampler::frameBegin(TeskRenderer* r) {
  if (r) setupFrame(r, r->getSequenceData(), r->getFrameData());
}

void PhysicalCameraSampler::setupFrame(TeskRenderer* r, TeskSequenceData& sdata, TeskFrameData& frameArg) {
  TeskFrameData& fd = frameDataOverride ? *frameDataOverride : frameArg;
  renderer = r;
  shutterType = getShutterType();
  if (sdata.motionBlur.on) {
    // The lens is evaluated at the frame time first because the shutter length and offset, which
    // define the interval, come from the lens record itself.
    LensParams p;
    updateLensParams(fd.t, p, r);
    sdata.motionBlur.duration = p.shutterLength;
    const float F = getTicksPerFrame();
    const float length = sdata.motionBlur.duration * F;
    // With a length of 80 ticks at t = 1600, the video shutter covers 1520 to 1600, the still
    // shutter 1600 to 1680, and the movie shutter 1600 to 1680 moved by its offset. The interval
    // centre is stored relative to t, here -40 for video.
    switch (shutterType) {
      case shutterVideo:
        sdata.motionBlur.bias = 1.0f;
        fd.mbIntervalEnd = fd.t;
        fd.mbIntervalStart = fd.mbIntervalEnd - double(length);
        break;
      case shutterStill:
        sdata.motionBlur.bias = 0;
        fd.mbIntervalStart = fd.t;
        fd.mbIntervalEnd = fd.mbIntervalStart + double(length);
        break;
      case shutterMovie: {
        sdata.motionBlur.bias = 0;
        const float o = p.shutterOffset * F;
        fd.mbIntervalStart = fd.t + double(o);
        fd.mbIntervalEnd = fd.t + double(o) + double(length);
        break;
      }
      default:
        break;
    }
    sdata.motionBlur.intervalCenter = float((fd.mbIntervalStart + fd.mbIntervalEnd) / 2 - fd.t);
  }
  // The override only supplies the sample count and the depth of field switch; results are still
  // written to sdata.
  const TeskSequenceData& s = sequenceDataOverride ? *sequenceDataOverride : sdata;
  // A sample count below 1 (a broken setting) is taken as one sample.
  const int n = s.motionBlur.on ? std::max(1, s.motionBlur.geomSamples) : 1;
  lensParams.setCount(n);
  // Starting from defaults keeps a field that evalLensParams leaves alone from carrying over a
  // value of the previous frame.
  for (int i = 0; i < n; i++) lensParams[i] = LensParams{};
  // A single sample is taken at the frame time, not at shutter opening, which also avoids dividing
  // by n - 1 = 0 below. With n = 3 the samples lie at the opening, the middle and the closing of
  // the shutter.
  if (n == 1) {
    updateLensParams(fd.t, lensParams[0], r);
  } else {
    const double open = fd.mbIntervalStart, close = fd.mbIntervalEnd;
    for (int i = 0; i < n; i++) updateLensParams(open + (close - open) * (float(i) / float(n - 1)), lensParams[i], r);
  }
  LensParams q;
  // Refresh 1 makes computeFov fill q for the frame time, so q must not be read before this call.
  // The view and focus values published here belong to the frame time, while the depth of field
  // values below come from the first shutter sample.
  fd.fov = computeFov(fd.t, q, r, 1);
  fd.focalDist = q.focusDistance;
  if (auto* pc = static_cast<PhysicalCameraRecord*>(fd.getInterface(EXT_FDATA_PHYSICAL_CAMERA))) {
    // Scene units to millimetres: with 0.01 metres per unit the factor is 10, and a film width of
    // 3.6 units is stored as 36.
    const float mm = getMetersPerUnit() * 1000;
    pc->fNumber = q.fNumber;
    pc->filmWidth = q.filmWidth * mm;
    pc->focalLength = q.focalLength * mm;
  }
  if (s.dof.on) {
    const LensParams& p0 = lensParams[0];
    fd.aperture = p0.aperture;
    fd.rotation = p0.bladeRotation;
    sdata.dof.sidesOn = p0.bladeCount != 0;
    sdata.dof.numSides = p0.bladeCount;
    sdata.dof.anisotropy = p0.anisotropy;
    sdata.dof.centerBias = p0.centerBias;
  }
  clipMode = getClipMode();
  if (clipMode == 1) {
    nearClip = getNearClip(fd.t);
    farClip = getFarClip(fd.t);
  } else if (clipMode == 2) {
    // Mode 2 is replaced by the view's own clipping setting, so the ray code only needs to test
    // clipMode for nonzero.
    clipMode = fd.cameraView.clipping;
    nearClip = fd.cameraView.clipNear;
    farClip = fd.cameraView.clipFar;
  }
  // Cleared in every frame, so a lens file that fails to load leaves the rays without its
  // distortion rather than with the previous frame's. Only the first record's type and file
  // decide.
  lensModelLoaded = 0;
  if (lensParams[0].distortionType == lensFileModel && lensParams[0].lensFile) {
    if (ErrorReport* report = lensModel.init(lensParams[0].lensFile)) {
      if (r) logErrorReport(r->getSequenceData().progress, report, lensFileLabel.c_str());
      report->release();
    } else {
      lensModelLoaded = 1;
      lensModel.setImageSize(fd.output.imgWidth, fd.output.imgHeight);
      for (int i = 0; i < n; i++) {
        // selectFocalLength overwrites lensModel.params, so each sample keeps its own copy. The
        // focal length may change while the shutter is open, and rays blend these copies instead
        // of reading the shared set.
        lensModel.selectFocalLength(lensParams[i].focalLengthMm);
        lensParams[i].lensModelParams = lensModel.params;
      }
    }
  }
}

void PhysicalCameraSampler::updateLensParams(double time, LensParams& params, TeskRenderer* r) {
  evalLensParams(time, params, r, 0);
  if (!params.specifyFov) return;
  // Bisection on the focal length in scene units. A longer focal length narrows the view, so a
  // wanted view wider than the current one lowers the upper bound. It stops within 0.00001 radians
  // or after 24 halvings, when the bracket is about 0.00003 units wide. The whole record is
  // evaluated again at each step because other fields may depend on the focal length.
  float lo = 0.0001f, hi = 500, mid = (lo + hi) / 2;
  evalLensParams(time, params, r, mid);
  // Refresh has to be 0 here: with 1, computeFov would call this method again without end.
  float f = computeFov(time, params, r, 0);
  for (int steps = 0; std::fabs(params.fov - f) > 0.00001f && steps < 24; steps++) {
    if (params.fov > f) hi = mid;
    else lo = mid;
    mid = (lo + hi) / 2;
    evalLensParams(time, params, r, mid);
    f = computeFov(time, params, r, 0);
  }
}

float PhysicalCameraSampler::computeFov(double time, LensParams& params, TeskRenderer* r, int refresh) {
  if (refresh) updateLensParams(time, params, r);
  TraceRay left, right;
  const Vector up(0, 1, 0), back(0, 0, 1);
  // Lens sample (0, 0) gives the lens centre, so the aperture has no influence. The two rays go
  // through the opposite edges of the film; with a film width of 36, an image distance of 50 and
  // no distortion or shift, the slopes are 0.36 and -0.36 and the view is 2 atan(0.36), about 39.6
  // degrees.
  computeLensRay(right, 0.5, 0, 0, 0, nullptr, params.imageDistance, params, nullptr, up, back);
  computeLensRay(left, -0.5, 0, 0, 0, nullptr, params.imageDistance, params, nullptr, up, back);
  const float fov = 2 * std::atan(0.5f * (right.dir.x / right.dir.z - left.dir.x / left.dir.z));
  return fov > maxPhysicalFov ? maxPhysicalFov : fov;
}

void PhysicalCameraSampler::lensPoint(const LensParams& p, double lensU, double lensV, double& lx, double& ly) {
  // The exponent stays positive for every bias, so lensU = 0 always lands on the centre. The
  // square root spreads samples evenly over the area when the bias is 0. For lensU = 0.25 the
  // radius is 0.5 at bias 0, about 0.71 at bias 1 and 0.25 at bias -1.
  const float e = p.centerBias > 0 ? 1 / (p.centerBias + 1) : 1 - p.centerBias;
  const double r = std::sqrt(double(std::pow(float(lensU), e)));
  if (p.bladeCount <= 0) {
    const double phi = 2 * std::numbers::pi * lensV;
    lx = r * std::cos(phi);
    ly = r * std::sin(phi);
  } else {
    const int n = p.bladeCount;
    // lensV picks an edge of the polygon and a position along it. With 6 blades and lensV = 0.75,
    // t is 4.5: the point lies halfway between corners 4 and 5, then is drawn towards the centre
    // by r.
    const double t = lensV * n, j = std::floor(t), g = t - j;
    const double a0 = 2 * std::numbers::pi * j / n + p.bladeRotation;
    const double a1 = 2 * std::numbers::pi * (j + 1) / n + p.bladeRotation;
    lx = r * ((1 - g) * std::cos(a0) + g * std::cos(a1));
    ly = r * ((1 - g) * std::sin(a0) + g * std::sin(a1));
  }
  const double a = p.anisotropy;
  // One axis is stretched by the factor the other is squeezed by, so the aperture keeps its area:
  // 0.5 doubles x and halves y, -0.5 does the reverse. At 1 or -1 this would divide by zero.
  if (a > 0) {
    lx /= 1 - a;
    ly *= 1 - a;
  } else {
    lx *= 1 + a;
    ly /= 1 + a;
  }
  lx *= p.aperture / 2;
  ly *= p.aperture / 2;
}

void PhysicalCameraSampler::computeLensRay(TraceRay& ray, double sx, double sy, double lensU, double lensV, int* valid,
                                           float dist, const LensParams& p, Color* colour, const Vector& up,
                                           const Vector& back) const {
  // The film is scaled by f / dist below, so an image distance near zero yields an invalid,
  // all-zero ray.
  if (std::fabs(dist) < minLensDistance) {
    if (valid) *valid = 0;
    ray = TraceRay(TracePoint(), Vector(0, 0, 0));
    return;
  }
  if (valid) *valid = 1;
  const float W = p.filmWidth, f = p.focusDistance, k = p.distortion;
  const double a = sx + p.horizontalOffset, b = sy + p.verticalOffset;
  // Carries a film position over to the plane of focus. The minus sign is the lens turning the
  // image over: the left edge, at sx = +0.5, has to look towards negative x.
  const float c = -f / dist;
  double X = a * c * W / p.zoom, Y = c * b * W / p.zoom;
  double Z = f;
  if (p.distortionType == lensQuadratic) {
    const float f2 = f * f;
    // The focus surface bends so that Z^2 + k (X^2 + Y^2) = f^2. Far enough out with a positive k
    // no such Z exists, and the ray is marked invalid.
    const double Q = f2 - k * (X * X + Y * Y);
    if (Q > 0.000001) {
      Z = std::sqrt(Q);
    } else {
      if (valid) *valid = 0;
      Z = 0;
    }
  } else if (p.distortionType == lensCubic && std::fabs(k) > 0.000001f) {
    // Inverts the polynomial that projectToScreen applies directly, where y is the ratio of
    // undistorted to distorted position. With k = 0.1 and a film position of 0.45, R is -0.081 and
    // y about 1.111, which leads back to 0.5; projecting 0.5 gives 0.5 - 0.5 * 0.1 = 0.45.
    const double R = -k * ((2 * a) * (2 * a) + (2 * b) * (2 * b));
    if (std::fabs(R) > 1e-12) {
      const double y = solveCubicFocus(R);
      if (y <= 0.000001) {
        if (valid) *valid = 0;
        Z = 0;
      } else {
        Z = f / y;
      }
    }
  }
  const double sH = p.horizontalShift, sV0 = p.verticalShift;
  double sV = sV0;
  if (p.autoVerticalShift) {
    // The horizontal part of the up vector is the sine of the camera's tilt, so s is its tangent:
    // a tilt of 30 degrees gives Q = 0.25 and s of about 0.577. The sign depends on whether the
    // camera looks up or down.
    const double Q = double(up.x) * up.x + double(up.y) * up.y;
    const double s = std::sqrt(Q) / std::sqrt(1 - Q);
    sV = back.z < 0 ? s : -s;
  }
  // On a tilted plane a step of X also runs sH * X in depth. Dividing by these lengths measures
  // film positions along the tilted plane; projectToScreen multiplies by the same roots to undo
  // it.
  const double nH = std::sqrt(sH * sH + 1), nV = std::sqrt(sV * sV + 1);
  X /= nH;
  Y /= nV;
  double lx, ly;
  lensPoint(p, lensU, lensV, lx, ly);
  if (colour && p.vignetting > 0) {
    const double v = p.vignetting;
    const double fx = a * W / nH, fy = b * W / nV, fz = -dist - sH * fx - sV0 * fy;
    const double L2 = (lx - fx) * (lx - fx) + (ly - fy) * (ly - fy) + fz * fz;
    // For a ray through the lens centre without shift this is minus the squared cosine of the
    // off-axis angle, so squaring it gives the fourth-power falloff. With vignetting 1 at 45
    // degrees the factor is 0.25.
    const double cosine = p.imageDistance * fz / L2;
    const float factor = float(std::max(0.0, 1 - v + v * cosine * cosine));
    *colour = *colour * factor;
  }
  ray.p = TracePoint(lx, ly, 0);
  // All lens samples of one film position aim at the same point of the focus surface. That keeps
  // objects there sharp and blurs those in front of or behind it.
  ray.dir = Vector(float(X - lx), float(Y - ly), float(-(Z + sH * X + sV * Y)));
}

void PhysicalCameraSampler::getLensParamsAt(double t, LensParams& out) const {
  const int n = lensParams.count();
  if (n == 0) {
    out = LensParams{};
    return;
  }
  if (n == 1) {
    out = lensParams[0];
    return;
  }
  const double s = t * (n - 1), fl = std::floor(s);
  // The limits are tested on the double before the conversion, since converting a value outside
  // the range of int is undefined. With 3 records and t = 0.75, s is 1.5, so records 1 and 2 are
  // mixed half and half.
  const int j = fl >= n - 1 ? n - 1 : fl > 0 ? int(fl) : 0;
  if (j == n - 1) {
    out = lensParams[n - 1];
    return;
  }
  const float f = float(s - j), g = 1 - f;
  const LensParams &a = lensParams[j], &b = lensParams[j + 1];
  out = a;
  auto mix = [&](float LensParams::*m) { out.*m = a.*m * g + b.*m * f; };
  // Fields not mixed here or below keep the earlier record's value from the copy above. A new
  // numeric field has to be added to this list, or it will jump between shutter samples.
  for (float LensParams::*m :
       {&LensParams::filmWidth, &LensParams::aperture, &LensParams::imageDistance, &LensParams::focalLength,
        &LensParams::focalLengthMm, &LensParams::focusDistance, &LensParams::zoom, &LensParams::distortion,
        &LensParams::vignetting, &LensParams::shutterLength, &LensParams::shutterOffset, &LensParams::verticalShift,
        &LensParams::horizontalShift, &LensParams::horizontalOffset, &LensParams::verticalOffset,
        &LensParams::fNumber, &LensParams::bladeRotation, &LensParams::centerBias, &LensParams::anisotropy})
    mix(m);
  out.exposureGain = a.exposureGain * g + b.exposureGain * f;
  for (int k = 0; k < LensModelParams::count; k++)
    out.lensModelParams.values[k] = a.lensModelParams.values[k] * g + b.lensModelParams.values[k] * f;
}

TraceRay PhysicalCameraSampler::computeWorldRay(double x, double y, double lensU, double lensV, double time,
                                                int* valid, Color* colour, double* nearDist, double* farDist) const {
  LensParams p;
  getLensParamsAt(time, p);
  if (lensModelLoaded) {
    const double in[2] = {x, y};
    double out[2];
    lensModel.distortPixel(out, in, p.lensModelParams);
    x = out[0];
    y = out[1];
  }
  const TeskFrameData* fd = frameData();
  bool mapped = true;
  if (p.distortionType == lensTexture && p.distortionMapper) {
    // The mapper receives the size of the renderer's own image, even while frameDataOverride is
    // set.
    const TeskFrameData& own = renderer ? renderer->getFrameData() : *fd;
    double mx, my;
    if (p.distortionMapper->mapPoint(x, y, mx, my, own.output.imgWidth, own.output.imgHeight)) {
      x = mx;
      y = my;
    } else {
      mapped = false;
    }
  }
  TraceRay ray;
  if (!fd) {
    if (valid) *valid = 0;
    return ray;
  }
  const double w = fd->output.imgWidth, h = fd->output.imgHeight, A = fd->output.pixelAspect;
  // Both axes are divided by the image width, because film positions count in film widths. In a
  // 1920 x 1080 image with square pixels, the pixel position (0, 0) gives sx = 0.5 and sy =
  // -0.28125.
  const double sx = (0.5 * w - x) / w, sy = (y - 0.5 * h) / (w * A);
  int ok = 1;
  computeLensRay(ray, sx, sy, lensU, lensV, &ok, p.imageDistance, p, colour, fd->camToWorld.m[1],
                 fd->camToWorld.m[2]);
  ray.dir = normalize(ray.dir);
  // Clip settings are depths along the view axis, whereas the ray needs distances along itself,
  // hence the division by the unit direction's z. A near depth of 10 at 60 degrees off axis
  // becomes 20. A ray that runs parallel to the clip planes or backwards never meets them. farDist
  // has to be given whenever nearDist is.
  if (clipMode != 0 && nearDist) {
    const float z = ray.dir.z;
    if (z > -0.000001f) {
      *nearDist = *farDist = noLimit;
    } else {
      *nearDist = -nearClip / z;
      *farDist = -farClip / z;
    }
  }
  const TraceTransform& cw = fd->camToWorld;
  const Vector& c0 = cw.m[0];
  const Vector& c1 = cw.m[1];
  const Vector& c2 = cw.m[2];
  const TracePoint o = ray.p;
  ray.p = TracePoint(c0.x * o.x + c1.x * o.y + c2.x * o.z + cw.offs.x, c0.y * o.x + c1.y * o.y + c2.y * o.z + cw.offs.y,
                     c0.z * o.x + c1.z * o.y + c2.z * o.z + cw.offs.z);
  // Directions are only turned by the matrix; the offset applies to the origin alone.
  ray.dir = cw.m * ray.dir;
  // A lens setting that divides by zero somewhere gives no ray rather than a NaN one.
  if (!mapped || !finite(ray) || !(ray.dir.lengthSqr() > 0)) ok = 0;
  if (valid) *valid = ok;
  return ray;
}

bool PhysicalCameraSampler::getScreenRay(double x, double y, double t, float lu, float lv, TraceRay& ray,
                                         double& minT, double& maxT, RayDerivatives* derivatives, Color* colour) {
  // Set beforehand because computeWorldRay writes the distances only when clipping is on.
  minT = 0;
  maxT = noLimit;
  int v[5];
  const TraceRay centre = computeWorldRay(x, y, lu, lv, t, &v[0], colour, &minT, &maxT);
  // The neighbours share the centre's lens sample and time, so the differences reflect the pixel
  // step alone. Colour is passed only to the centre ray, as vignetting would otherwise be
  // multiplied in five times.
  const TraceRay xm = computeWorldRay(x - neighbourStep, y, lu, lv, t, &v[1], nullptr, nullptr, nullptr);
  const TraceRay xp = computeWorldRay(x + neighbourStep, y, lu, lv, t, &v[2], nullptr, nullptr, nullptr);
  const TraceRay ym = computeWorldRay(x, y - neighbourStep, lu, lv, t, &v[3], nullptr, nullptr, nullptr);
  const TraceRay yp = computeWorldRay(x, y + neighbourStep, lu, lv, t, &v[4], nullptr, nullptr, nullptr);
  // One invalid neighbour fails the whole sample, since its derivatives could not be formed. ray
  // and derivatives are then left untouched.
  if (!(v[0] && v[1] && v[2] && v[3] && v[4])) return false;
  ray = centre;
  if (derivatives) {
    const float s = float(1 / (2 * neighbourStep));
    auto diff = [s](const TracePoint& a, const TracePoint& b) {
      return Vector(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z)) * s;
    };
    derivatives->dPdx = diff(xp.p, xm.p);
    derivatives->dPdy = diff(yp.p, ym.p);
    derivatives->dDdx = (xp.dir - xm.dir) * s;
    derivatives->dDdy = (yp.dir - ym.dir) * s;
  }
  return true;
}

bool PhysicalCameraSampler::getScreenRays(CameraRayBundle& bundle, const double* xs, const double* ys,
                                          const float* lus, const float* lvs, bool* succeeded, bool) {
  const int n = std::clamp(bundle.count, 0, CameraRayBundle::maxRays);
  for (int i = 0; i < n; i++) {
    bundle.minT[i] = 0;
    bundle.maxT[i] = noLimit;
  }
  bundle.fromCamera = 1;
  bool all = true;
  for (int i = 0; i < n; i++) {
    // Starts at white because computeLensRay multiplies the vignetting into it.
    Color colour(1, 1, 1);
    TraceRay ray;
    RayDerivatives d;
    const bool ok = getScreenRay(xs[i], ys[i], bundle.time[i], lus[i], lvs[i], ray, bundle.minT[i], bundle.maxT[i],
                                 &d, &colour);
    if (succeeded) succeeded[i] = ok;
    if (ok) {
      bundle.weight[0][i] = colour.r, bundle.weight[1][i] = colour.g, bundle.weight[2][i] = colour.b;
      bundle.derivatives[i] = d;
      bundle.origin[0][i] = float(ray.p.x), bundle.origin[1][i] = float(ray.p.y), bundle.origin[2][i] = float(ray.p.z);
      bundle.direction[0][i] = ray.dir.x, bundle.direction[1][i] = ray.dir.y, bundle.direction[2][i] = ray.dir.z;
    } else {
      // A failed ray gets an empty interval and zero weight. Its origin, direction and derivatives
      // are not written, so they must not be read.
      bundle.minT[i] = bundle.maxT[i] = -noLimit;
      bundle.weight[0][i] = bundle.weight[1][i] = bundle.weight[2][i] = 0;
    }
    all = all && ok;
  }
  return all;
}

ScreenPoint PhysicalCameraSampler::projectToScreen(const Vector& point, int* valid) const {
  const TeskFrameData* fd = frameData();
  if (valid) *valid = 0;
  if (!fd) return {-1, -1};
  const Vector c = fd->worldToCam.m * point + Vector(float(fd->worldToCam.offs.x), float(fd->worldToCam.offs.y),
                                                     float(fd->worldToCam.offs.z));
  if (c.z >= 0) return {-1, -1};
  LensParams p;
  // Uses the lens as it is at shutter fraction 0, for every point.
  getLensParamsAt(0, p);
  const float sV = p.verticalShift, sH = p.horizontalShift, d = p.imageDistance;
  // Scales the point onto the film at distance d, taking the tilt of the focus plane into account.
  // For d = 50 and a camera-space point (10, 0, -100) without shift, t is 0.5 and fx is 5; on a
  // film 36 wide that is u = 0.139, or x of about 1227 in an image 1920 wide.
  const float t = d / -(c.z + sV * c.y + sH * c.x);
  const float fx = c.x * std::sqrt(sH * sH + 1) * t, fy = c.y * std::sqrt(sV * sV + 1) * t;
  double u = fx * p.zoom / p.filmWidth, v = fy * p.zoom / p.filmWidth;
  const float k = p.distortion;
  if (p.distortionType == lensQuadratic) {
    // The inverse of the quadratic focus surface: s equals Z / f of the matching ray. For k = 1
    // and a point 45 degrees off axis, q is 2 and the position shrinks to about 0.71 of itself.
    const float q = 1 + k * (fx * fx + fy * fy) / (d * d);
    if (!(q > 0)) return {-1, -1};  // beyond the focus surface's reach
    const float s = std::sqrt(1 / q);
    u *= s;
    v *= s;
  } else if (p.distortionType == lensCubic) {
    const double r2 = (2 * u) * (2 * u) + (2 * v) * (2 * v);
    u -= u * r2 * k;
    v -= v * r2 * k;
  } else if (p.distortionType == lensTexture && p.distortionMapper) {
    double mu, mv;
    if (p.distortionMapper->mapFilmPoint(u, v, mu, mv, fd->output.imgWidth, fd->output.imgHeight)) u = mu, v = mv;
  }
  const double w = fd->output.imgWidth, h = fd->output.imgHeight, A = fd->output.pixelAspect;
  ScreenPoint s;
  s.x = float((u + p.horizontalOffset + 0.5) * w);
  // v points up and rows count down, hence the subtraction. A * w / h turns film widths into image
  // heights: 0.28125 in a 1920 x 1080 image with square pixels becomes 0.5, the top edge.
  s.y = float(float(0.5 - (v + p.verticalOffset) * A * w / h) * h);
  if (!std::isfinite(s.x) || !std::isfinite(s.y)) return {-1, -1};
  if (valid) *valid = 1;
  return s;
}

ScreenPoint PhysicalCameraSampler::mapPointToScreen(const Vector& point) {
  const TeskFrameData* fd = frameData();
  if (!fd) return {};
  const TracePoint& P = fd->camToWorld.offs;
  const Vector dir = normalize(Vector(float(point.x - P.x), float(point.y - P.y), float(point.z - P.z)));
  // The third column of camToWorld points backwards from the view. Points behind the camera give a
  // default ScreenPoint here, whereas other failures come back as projectToScreen's (-1, -1).
  if (dotf(dir, fd->camToWorld.m[2]) >= 0) return {};
  return projectToScreen(point, nullptr);
}

bool PhysicalCameraSampler::mapHitToScreen(TeskContext& context, float xy[2], float* weight) {
  xy[0] = xy[1] = 0;
  const TeskFrameData* fd = frameData();
  if (!fd) return false;
  const TracePoint& h = context.rayresult.hitPoint;
  const TracePoint& P = fd->camToWorld.offs;
  const Vector dir = normalize(Vector(float(h.x - P.x), float(h.y - P.y), float(h.z - P.z)));
  if (dotf(dir, fd->camToWorld.m[2]) >= 0) return false;
  LensParams p;
  getLensParamsAt(context.rayTime, p);
  // Sample (0, 0) is the lens centre. Only photon density lookups with depth of field on draw a
  // random lens point, which spreads the hit over its blur circle.
  double u = 0, v = 0;
  TeskRenderer* r = context.renderer ? context.renderer : renderer;
  if ((context.rayFlags & rayFlagPhotonDensities) && r && r->getSequenceData().dof.on) {
    u = context.getDMCParam(0);
    v = context.getDMCParam(1);
  }
  double lx, ly;
  lensPoint(p, u, v, lx, ly);
  const Vector c = toCamera(fd->worldToCam, h);
  // Slides the hit along its line to the lens point until it reaches the focus distance; the pixel
  // seeing that spot also sees the hit through this lens point. With focus at 100, a hit at x = 0
  // and depth 200 and lx = 2, s is 0.5 and the spot lies at x = 1.
  const double s = p.focusDistance / -double(c.z);
  const Vector onFocus(float(lx + (c.x - lx) * s), float(ly + (c.y - ly) * s), float(c.z * s));
  const Vector o = fd->camToWorld.offs.toVector();
  if (weight) *weight = 1;
  int valid = 0;
  // projectToScreen expects a world point, so the spot is taken back to world space first.
  const ScreenPoint screen = projectToScreen(fd->camToWorld.m * onFocus + o, &valid);
  xy[0] = screen.x;
  xy[1] = screen.y;
  return valid != 0;
}

// The gain at shutter fraction 0 serves the whole image; it does not vary with ray time.
Color PhysicalCameraSampler::getColorMultiplier() {
  LensParams p;
  getLensParamsAt(0, p);
  return p.exposureGain;
}

}  // namespace TUtils
