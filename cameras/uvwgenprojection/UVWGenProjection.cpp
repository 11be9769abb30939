/*
 * Turns a surface hit into uvw coordinates and their derivative matrix, either through a simple
 * shape or through a projecting camera. Settings and view plug-ins fill a private sequence and
 * frame record, and frameBegin builds from these the camera, pixel scales, fit factors and motion
 * samples that lookups read. The three uvw queries share lookup(), which sends shapes to mapShape
 * and the perspective type to perspective(). The setup methods must run before frameBegin, since
 * it works from the private records. The first perspective lookup of a frame may still redo the
 * camera setup under a lock if the image size has changed.
 */
#include "cameras/uvwgenprojection/UVWGenProjection.h"

#include "cameras/samplers/CameraSampler.h"
#include "cameras/uvwgenprojection/ProjectionMapping.h"
#include "framework/PluginDescList.h"
#include "framework/ReferencedSurface.h"
#include "framework/TeskShadeInstance.h"
#include "framework/base/CriticalSection.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr const char* uvwTransformName = "uvw_transform";

// The one lock of the library: the first perspective lookups of a frame
// wait on it while one of them sets the camera up again.
PlainCriticalSection recheckLock;

Vector narrowed(const TracePoint& p) { return Vector(float(p.x), float(p.y), float(p.z)); }

// m p + o, with the point and offset in double precision.
TracePoint applyTo(const TraceTransform& t, double x, double y, double z) {
  // The matrix is indexed by column, so m[0] is the image of the x axis. Summing in double lets
  // large offsets cancel before anything is rounded: 16777217 - 16777216 gives 1 here, while
  // rounding the point to float first would give 0.
  const Matrix& m = t.m;
  return TracePoint(double(m[0].x) * x + double(m[1].x) * y + double(m[2].x) * z + t.offs.x,
                    double(m[0].y) * x + double(m[1].y) * y + double(m[2].y) * z + t.offs.y,
                    double(m[0].z) * x + double(m[1].z) * y + double(m[2].z) * z + t.offs.z);
}

// Linear, entry by entry: f = 0 gives a, f = 1 gives b, and 0.25 weighs them 0.75 and 0.25. A
// blend of two rotations is therefore in general not itself a rotation.
TraceTransform blend(const TraceTransform& a, const TraceTransform& b, double f) {
  TraceTransform t;
  for (int c = 0; c < 3; c++) t.m[c] = a.m[c] * float(1 - f) + b.m[c] * float(f);
  t.offs = TracePoint(a.offs.x * (1 - f) + b.offs.x * f, a.offs.y * (1 - f) + b.offs.y * f,
                      a.offs.z * (1 - f) + b.offs.z * f);
  return t;
}

// The inverse of B by its adjugate over the determinant, in double
// precision; zero for a determinant of exactly 0.
Matrix inverseOrZero(const Matrix& B) {
  // Transposes the indexing, because B[c] is a column; the result is written back with the same
  // swap.
  double a[3][3];  // a[row][column]
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) a[r][c] = B[c][r];
  // These cofactors of the first row serve twice, for the determinant and as the first column of
  // the adjugate.
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1], c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2],
               c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  if (det == 0) return Matrix::zero();
  const double adj[3][3] = {
      {c00, a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][1] * a[1][2] - a[0][2] * a[1][1]},
      {c01, a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2]},
      {c02, a[0][1] * a[2][0] - a[0][0] * a[2][1], a[0][0] * a[1][1] - a[0][1] * a[1][0]}};
  Matrix inv;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) inv[c][r] = float(adj[r][c] / det);
  return inv;
}

constexpr int maxGatePixels = 65536;

// The pixels of a film-gate side (in thousandths of a unit), truncated,
// within 1 to maxGatePixels (a NaN gives 1).
int gatePixels(float thousandths) {
  // Written as a negated comparison so that a NaN, which fails every ordered test, also ends up
  // here.
  if (!(thousandths >= 1)) return 1;
  // The upper bound is tested before the cast because converting a float beyond the range of int
  // is undefined. A value of 36.7 becomes 36.
  return thousandths >= float(maxGatePixels) ? maxGatePixels : int(thousandths);
}

// Gives null both for a hit without a shade instance and for an instance that answers no such
// interface; callers then fall back to the hit point.
ReferencedSurface* referencedSurface(const TeskContext& rc) {
  PluginBase* instance = rc.rayresult.shadeInstance;
  return instance ? static_cast<ReferencedSurface*>(instance->getInterface(EXT_REFERENCED_SURFACE)) : nullptr;
}

}  // namespace

void UVWGenProjection::declareParams(ParamBlock<UVWGenProjection> p) {
  using G = UVWGenProjection;
  // Read sample by sample at frame start, not bound.
  p.Transform(uvwTransformName, Transform::identity());
  p.TextureTransform("uvw_transform_tex").bind(&G::uvw_transform_tex);
  p.Transform("tex_transform", Transform::identity()).bind(&G::tex_transform);
  // Types other than perspective go to mapShape. There 0, or a number it does not list, yields a
  // zero uvw that still counts as valid, so the result is just the offset of tex_transform.
  p.Int("type", 1,
        "Mapping type (0 - none; 1 - planar; 2 - spherical; 3 - cylindrical; 4 - ball; 5 - cubic; 6 - triplanar; 8 - "
        "perspective")
      .bind(&G::type);
  p.Float("u_angle", 3.1415927f).bind(&G::u_angle);
  p.Float("v_angle", 1.5707964f).bind(&G::v_angle);
  p.Plugin("camera_settings", EXT_RENDER_SETTINGS).bind(&G::camera_settings);
  p.Plugin("camera_view", EXT_RENDER_VIEW).bind(&G::camera_view);
  // Takes effect in perspective() only, and only when a bitmap buffer was found.
  p.Int("fitfill", 0, "0 - Fit fill; 1 - Horizontal; 2 - Vertical;").bind(&G::fitfill);
  // The code singles out 1 alone; every other value scales by the size of the rendered image.
  p.Int("fittype", 0, "0 - None; 1 - Match camera film gate; 2 - Match camera resolution;").bind(&G::fittype);
  p.Plugin("bitmap", EXT_BITMAP_BUFFER,
           "If we are projecting a bitmap, this is the bitmap's buffer, we need it to implement vertical/horizontal "
           "fit")
      .bind(&G::bitmap);
  p.Float("film_gate_w", 1.0f).bind(&G::film_gate_w);
  p.Float("film_gate_h", 1.0f).bind(&G::film_gate_h);
  // Both hide flags are tested only when the private record holds a camera to project through.
  p.Bool("hide_backface", false, "Determine whether to project on back faces of polygons when in perspective mode")
      .bind(&G::hide_backface);
  p.Bool("hide_occluded", false, "Determine whether to project on occluded points when in perspective mode")
      .bind(&G::hide_occluded);
}

UVWGenProjection::UVWGenProjection(TeskPluginDesc* desc) : TeskUVWGen(desc) { privateSequence.setDefaults(); }

// privateSequence.camera can be the same object as ownedCamera or a camera lent by a plug-in. Only
// the former is deleted here, and the shared pointer is cleared first so that it does not dangle.
UVWGenProjection::~UVWGenProjection() {
  // frameEnd deletes both; a render cut short before it leaves them here.
  if (privateSequence.camera == ownedCamera) privateSequence.camera = nullptr;
  delete ownedCamera;
  delete[] samples;
}

// The casts matter: with several base classes each interface may sit at its own address inside the
// object, so a bare this would hand out the wrong pointer.
PluginInterface* UVWGenProjection::getInterface(PluginInterfaceId id) {
  if (id == EXT_TESK_PLUGIN) return static_cast<TeskPluginInterface*>(this);
  if (id == EXT_RENDER_SETTINGS) return static_cast<RenderSettingsInterface*>(this);
  if (id == EXT_UVWGEN) return static_cast<UVWGenInterface*>(this);
  return TeskPlugin::getInterface(id);
}

TeskSetupForProjectionInterface* UVWGenProjection::projectionSetup(PluginBase* p) {
  return p ? static_cast<TeskSetupForProjectionInterface*>(p->getInterface(EXT_TESK_SETUP_FOR_PROJECTION)) : nullptr;
}

// --- Settings: the private records ---

void UVWGenProjection::setupSequenceData(TeskSequenceData& sdata) {
  // Comes before the type test because type is itself a bound parameter.
  if (paramList) paramList->cacheParams(0);
  // Keeps the log at hand for the warnings that setupCamera and setFitFactors give later.
  privateSequence.progress = sdata.progress;
  if (type != typePerspective) return;
  // Settings come first and the view second, so where both write the same field the view's value
  // stays.
  for (PluginBase* p : {camera_settings, camera_view})
    if (TeskSetupForProjectionInterface* s = projectionSetup(p)) s->setupSequenceData(privateSequence);
}

void UVWGenProjection::setupFrameData(TeskFrameData& fdata) {
  // Works on a copy, so what the camera plug-ins write to this record does not change the frame
  // record of the render itself.
  privateFrame.copyFieldsFrom(fdata);
  if (paramList) paramList->cacheParams(privateFrame.t);
  if (type != typePerspective) return;
  for (PluginBase* p : {camera_settings, camera_view})
    if (TeskSetupForProjectionInterface* s = projectionSetup(p)) s->setupFrameData(privateFrame);
}

// --- Lifecycle ---

void UVWGenProjection::renderBegin(TeskRenderer* r) {
  TeskUVWGen::renderBegin(r);
  // A null buffer switches off all fitting, so the other methods test this pointer rather than the
  // type and the bitmap again.
  bitmapBuffer = type == typePerspective && bitmap
                     ? static_cast<BitmapBufferInterface*>(bitmap->getInterface(EXT_BITMAP_BUFFER))
                     : nullptr;
}

void UVWGenProjection::setScales(int width, int height) {
  if (fittype == 1) {
    uScale = 1 / (film_gate_w * 1000);
    vScale = 1 / (film_gate_h * 1000);
  } else {
    uScale = 1 / float(width);
    vScale = 1 / float(height);
  }
}

// Requires a non-null bitmapBuffer. A 200 x 100 bitmap on a square film has aspects 2 and 1,
// giving fitFactorV = 2 and fitFactorU = 0.5.
void UVWGenProjection::setFitFactors(const TeskFrameData& coreFrame) {
  int w = 0, h = 0;
  bitmapBuffer->getBitmapSize(w, h);
  const float bitmapAspect = float(w) / float(h);
  const float filmAspect = fittype == 1 ? film_gate_w / film_gate_h
                                        : float(coreFrame.output.imgWidth) / float(coreFrame.output.imgHeight);
  fitFactorV = bitmapAspect / filmAspect;
  fitFactorU = filmAspect / bitmapAspect;
  // A zero size shows up here as an infinite, NaN or zero factor, since the divisions are in
  // floating point.
  if (std::isfinite(fitFactorV) && std::isfinite(fitFactorU) && fitFactorV > 0 && fitFactorU > 0) return;
  // A bitmap or film without a size has no aspect to fit to.
  fitFactorV = fitFactorU = 1;
  if (ProgressCallback* log = privateSequence.progress) {
    const char* name = static_cast<TeskPlugin*>(this)->getPluginName();
    log->warning("UVWGenProjection \"%s\": the bitmap (%d x %d) or the film gate (%g x %g) has no aspect ratio; "
                 "the projection is not fitted\n",
                 name ? name : "", w, h, double(film_gate_w), double(film_gate_h));
  }
}

// Chooses the image size of the private frame before any camera is set up, because the camera
// sampler reads its size from that record.
void UVWGenProjection::setupCamera(TeskRenderer* r) {
  TeskFrameData& core = r->getFrameData();
  FrameOutputFields& out = privateFrame.output;
  if (fittype == 1) {
    // In single precision, as the gate is given: 0.036 x 1000 makes 36.
    out.imgWidth = gatePixels(film_gate_w * 1000.0f);
    out.imgHeight = gatePixels(film_gate_h * 1000.0f);
    // Warns only if clamping changed the value, not for dropped fractions: 36.7 truncates to 36 on
    // both sides and passes, while 0.4 becomes 1 pixel against a truncated 0.
    if (float(out.imgWidth) != std::trunc(film_gate_w * 1000.0f) ||
        float(out.imgHeight) != std::trunc(film_gate_h * 1000.0f))
      if (ProgressCallback* log = privateSequence.progress) {
        const char* name = static_cast<TeskPlugin*>(this)->getPluginName();
        log->warning("UVWGenProjection \"%s\": the film gate %g x %g gives no image of 1 to %d pixels a side; the "
                     "camera is set up at %d x %d\n",
                     name ? name : "", double(film_gate_w), double(film_gate_h), maxGatePixels, out.imgWidth,
                     out.imgHeight);
      }
  } else {
    out.imgWidth = core.output.imgWidth;
    out.imgHeight = core.output.imgHeight;
  }
  out.pixelAspect = core.output.pixelAspect;
  TeskCamera* c = privateSequence.camera;
  // Type 0 with a camera present means the plug-in supplied a complete camera, which is only
  // started and stays the plug-in's. Otherwise a sampler is created and owned here until frameEnd.
  if (c && privateSequence.cameraType == 0) {
    c->frameBegin(r);
  } else {
    ownedCamera = createCameraSampler(privateSequence.cameraType, privateFrame.orthographic, c);
    ownedCamera->setupFrame(r, privateSequence, privateFrame);
    // Lookups use this one slot whoever owns the camera; comparing it with ownedCamera later tells
    // the two cases apart.
    privateSequence.camera = ownedCamera;
  }
  setScales(core.output.imgWidth, core.output.imgHeight);
  renderer = r;
}

void UVWGenProjection::frameBegin(TeskRenderer* r) {
  TeskUVWGen::frameBegin(r);
  // Armed again each frame, so the first perspective lookup compares the image size once more.
  recheckPending.store(type == typePerspective, std::memory_order_release);
  if (!r) return;
  if (type == typePerspective) {
    setupCamera(r);
    if (bitmapBuffer) setFitFactors(r->getFrameData());
  }
  // With a transform texture, mappingTransform asks the texture at each lookup and reads no
  // samples.
  if (uvw_transform_tex) return;
  delete[] samples;
  samples = nullptr;
  const TeskFrameData& f = r->getFrameData();
  const int n = determineMotionBlurSamples(r->getSequenceData(), 0);
  sampleCount = n;
  const TeskPluginParameter* param = paramList ? paramList->getParam(uvwTransformName) : nullptr;
  if (!param) {
    uvwTransform = TraceTransform(Transform::identity());
    return;
  }
  if (n <= 1) {
    uvwTransform = TraceTransform(param->getTransform(0, f.t));
    return;
  }
  samples = new TraceTransform[size_t(n)];
  const double s = f.mbIntervalStart, e = f.mbIntervalEnd;
  // Spreads the samples evenly with both ends included: three over the interval 10 to 11 fall at
  // 10, 10.5 and 11. The early return for n <= 1 keeps n - 1 from being zero.
  for (int i = 0; i < n; i++) samples[i] = TraceTransform(param->getTransform(0, s + double(i) / (n - 1) * (e - s)));
  uvwTransform = samples[0];
}

void UVWGenProjection::frameEnd(TeskRenderer* r) {
  // A borrowed camera stays in its slot; an owned one is removed from it together with its
  // deletion.
  if (ownedCamera) {
    delete ownedCamera;
    ownedCamera = nullptr;
    privateSequence.camera = nullptr;
  }
  delete[] samples;
  samples = nullptr;
  TeskUVWGen::frameEnd(r);
}

// --- Lookups ---

TraceTransform UVWGenProjection::mappingTransform(TeskContext& rc) const {
  if (uvw_transform_tex) return TraceTransform(uvw_transform_tex->getTexTransform(rc));
  if (samples && sampleCount >= 2) {
    const int n = sampleCount;
    // A time outside [0, 1] (or NaN) would index before or past the samples.
    const double t = rc.rayTime >= 0 ? std::min(rc.rayTime, 1.0) : 0.0;
    const double f = t * (n - 1), i = std::floor(f);
    // Time 1 falls exactly on the last sample, which has no successor to blend with. With three
    // samples, time 0.75 gives f = 1.5 and so an even mix of samples 1 and 2.
    if (i >= n - 1) return samples[n - 1];
    return blend(samples[int(i)], samples[int(i) + 1], f - i);
  }
  return uvwTransform;
}

void UVWGenProjection::recheckImageSize(TeskContext& rc) {
  // The fast path for all later lookups takes no lock; the acquire pairs with the release at the
  // end, making the new scales and camera visible.
  if (!recheckPending.load(std::memory_order_acquire)) return;
  PlainCriticalSectionGuard guard(recheckLock);
  // Threads that waited for the lock find the work done. The lock already orders this read, so
  // relaxed is enough.
  if (!recheckPending.load(std::memory_order_relaxed)) return;
  if (rc.renderer) {
    const TeskFrameData& core = rc.renderer->getFrameData();
    FrameOutputFields& out = privateFrame.output;
    if (core.output.imgWidth != out.imgWidth || core.output.imgHeight != out.imgHeight) {
      out.imgWidth = core.output.imgWidth;
      out.imgHeight = core.output.imgHeight;
      setScales(out.imgWidth, out.imgHeight);
      if (bitmapBuffer) setFitFactors(core);
      if (privateSequence.camera && renderer) {
        // A camera plug-in's own camera sets itself up from the private
        // records it was given.
        if (privateSequence.camera == ownedCamera) ownedCamera->setupFrame(renderer, privateSequence, privateFrame);
        else privateSequence.camera->frameBegin(renderer);
      }
    }
  }
  // Cleared only now: a lookup that sees it clear finds the camera set up.
  recheckPending.store(false, std::memory_order_release);
}

// Returns false when the point gets no projection, leaving uvw and J as they were. With a camera,
// the hit point inside rc is replaced for the time of the projection, since mapHitToScreen
// receives its point through rc; it must be restored on every way out.
bool UVWGenProjection::perspective(TeskContext& rc, Vector& uvw, Matrix& J) {
  recheckImageSize(rc);
  TeskSequenceData* coreSequence = rc.renderer ? &rc.renderer->getSequenceData() : nullptr;
  const TracePoint coreOffset = rc.renderer ? rc.renderer->getFrameData().pointOffset : TracePoint();
  float x, y;
  if (privateSequence.camera) {
    TracePoint& h = rc.rayresult.hitPoint;
    const TracePoint kept = h;
    if (ReferencedSurface* ref = referencedSurface(rc)) {
      const Vector q = ref->getReferencePoint(rc);
      // The reference point is already a full world position, while hit points are relative to the
      // scene offset, hence the subtraction.
      h = TracePoint(q.x - coreOffset.x, q.y - coreOffset.y, q.z - coreOffset.z);
    }
    TeskSequenceData* S = camera_view ? &privateSequence : coreSequence;
    // Without a camera in S's slot there is nothing to project through.
    if (!S || !S->camera) {
      h = kept;
      return false;
    }
    // Into the projector's frame first: its camera sampler carries points
    // relative to that frame's scene offset.
    if (camera_view) {
      // Goes through the full world position: a hit at 1 with a core offset of 100 and a projector
      // offset of 90 becomes 101, then 11.
      const TracePoint& p = privateFrame.pointOffset;
      h = TracePoint(h.x + coreOffset.x - p.x, h.y + coreOffset.y - p.y, h.z + coreOffset.z - p.z);
    }
    if (coreSequence && coreSequence->motionBlur.on && S->cameraSampler)
      h = S->cameraSampler->untransformPoint(h, rc.rayTime);
    float xy[2] = {0, 0};
    const bool ok = S->camera->mapHitToScreen(rc, xy, nullptr);
    const TracePoint& P = privateFrame.camToWorld.offs;
    // Runs from the point to the projector and is left unnormalized, so ray parameter 1 is exactly
    // the projector.
    const Vector d(float(P.x - h.x), float(P.y - h.y), float(P.z - h.z));
    h = kept;
    // A normal facing away from the projector gives a negative product; a surface seen exactly
    // edge-on gives 0 and is kept.
    if (!ok || (hide_backface && dotf(d, rc.rayresult.normal) < 0)) return false;
    if (hide_occluded) {
      const float length = d.length();
      // Skips the division for a point practically at the projector.
      const Vector unit = length < 1e-6f ? d : d / length;
      // If no child context is granted, the point counts as not occluded.
      if (TeskContext* child = rc.newSpawnContext(rayKindAnyHit, Color(1, 1, 1), 0, unit)) {
        // The range 0 to 1 ignores geometry beyond the projector. The origin is the restored hit,
        // because the scene is traced in the core's frame and not in the projector's.
        const int blocked = child->findAnyHit(TraceRay(kept, d), 0, 1);
        rc.releaseContext(child);
        if (blocked) return false;
      }
    }
    x = xy[0];
    y = xy[1];
  } else {
    // Without a private camera the current image position is used directly, which fixes the
    // texture to the screen.
    x = float(rc.imageX);
    y = float(rc.imageY);
  }
  // The slopes su and sv start equal to the scales and must take the same fit factor as u and v,
  // or the derivatives would no longer match the uvw.
  float u = x * uScale, v = y * vScale, su = uScale, sv = vScale;
  if (bitmapBuffer) {
    if (fitfill == 1) {
      // Scales about the centre: with a factor of 2, v = 0.75 becomes 1.0 while 0.5 stays put.
      v = (v - 0.5f) * fitFactorV + 0.5f;
      sv *= fitFactorV;
    } else if (fitfill == 2) {
      u = (u - 0.5f) * fitFactorU + 0.5f;
      su *= fitFactorU;
    }
  }
  // World motion to (pixels in x, pixels up, distance along the ray), then to uvw.
  const Matrix B(rc.rayresult.dPdx, -rc.rayresult.dPdy, normalize(rc.rayDir));
  const Matrix scale(Vector(su, 0, 0), Vector(0, sv, 0), Vector(0, 0, float(rc.rayresult.distance)));
  // The inverse splits a world step into shares of the three columns of B. If these are dependent,
  // as with zero pixel derivatives, J is zero and the lookup still succeeds.
  J = scale * inverseOrZero(B);
  // Screen y is flipped, so v = 0.25 becomes 0.75; this is why dPdy enters B negated.
  uvw = Vector(u, 1 - v, 0);
  return true;
}

// Clears *valid when perspective() fails but never sets it to true, so callers must do that first.
Transform UVWGenProjection::lookup(TeskContext& rc, bool* valid) {
  const TraceTransform T = mappingTransform(rc);
  Vector uvw(0, 0, 0);
  Matrix J = Matrix::zero();
  if (type == typePerspective) {
    if (!perspective(rc, uvw, J)) {
      *valid = false;
      return Transform(Matrix::zero(), Vector(0, 0, 0));
    }
  } else {
    TracePoint local;
    if (ReferencedSurface* ref = referencedSurface(rc)) {
      const Vector q = ref->getReferencePoint(rc);
      // Unlike the hit point below, the reference point gets no scene offset added.
      local = applyTo(T, q.x, q.y, q.z);
    } else {
      const TracePoint& h = rc.rayresult.hitPoint;
      const TracePoint o = rc.renderer ? rc.renderer->getFrameData().pointOffset : TracePoint();
      local = applyTo(T, h.x + o.x, h.y + o.y, h.z + o.z);
    }
    // The turned normal need not be of unit length, since triplanar only compares the magnitudes
    // of its components.
    mapShape(type, narrowed(local), T.m * rc.rayresult.normal, u_angle, v_angle, uvw, J);
  }
  // The offset part carries the uvw itself. For a planar shape with identity T, x = 1 gives u =
  // 0.5 + 0.5 = 1 with slope 0.5; a tex_transform scaling by 2 and shifting by 0.1 makes that 2.1
  // with slope 1.
  return Transform(tex_transform.m * J * T.m, tex_transform.m * uvw + narrowed(tex_transform.offs));
}

Vector UVWGenProjection::getUVW(TeskContext& rc, bool* valid) {
  *valid = true;
  return lookup(rc, valid).offs;
}

Transform UVWGenProjection::getUVWTransform(TeskContext& rc, bool* valid) {
  *valid = true;
  return lookup(rc, valid);
}

Vector UVWGenProjection::getUVWFootprint(TeskContext& rc, bool* valid) {
  *valid = true;
  // A failed lookup passes a zero matrix on here, with *valid already false.
  return uvwFootprint(lookup(rc, valid).m, rc.rayresult.dPdx, rc.rayresult.dPdy);
}

namespace {
PluginClassDesc<UVWGenProjection> projectionDesc(2007020102, "UVWGenProjection", {EXT_UVWGEN, EXT_TESK_PLUGIN});
// Stays below projectionDesc: objects in one source file are constructed in order of definition,
// and this one is given the other's address.
SingleLibDesc libDesc("UVWGenProjection", "UVWGen plugin for Tesk corresponding to Maya's Projection Utility",
                      &projectionDesc);
}  // namespace

}  // namespace TUtils

// Hands out the address of a static object, which the caller must not delete.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
