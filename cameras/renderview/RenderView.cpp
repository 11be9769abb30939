/*
 * Turns a render view's parameters into the renderer's camera: the frame's matrices, view and
 * clipping, plus tables of camera transforms for motion blur. renderBegin() sizes a table over the
 * whole sequence that is filled on demand, and frameBegin() fills a second one over the frame's
 * motion blur interval. span() picks the two samples around a time, and the transform and
 * untransform functions blend what those samples give. They also read the frame record that
 * writeFrame() stores, so frame setup has to come first; until then they return their input
 * unchanged.
 */
#include "cameras/renderview/RenderView.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

namespace {

// The inverse of a sample: the adjugate over the determinant in single
// precision, and the offset carried back through it.
TraceTransform inverseOf(const TraceTransform& t) {
  const Matrix& m = t.m;
  // The cross products of column pairs are the rows of the adjugate. The columns must be linearly
  // independent, as the determinant divides each row. For a scale of 2: c0 = (4, 0, 0), det = 8,
  // row 0 = (0.5, 0, 0).
  const Vector c0 = crossf(m[1], m[2]), c1 = crossf(m[2], m[0]), c2 = crossf(m[0], m[1]);
  const float det = dotf(m[0], c0);
  Matrix inv;
  inv.setRow(0, c0 / det);
  inv.setRow(1, c1 / det);
  inv.setRow(2, c2 / det);
  TraceTransform out;
  out.m = inv;
  const TracePoint& o = t.offs;
  for (int r = 0; r < 3; r++) {
    const Vector row = inv.row(r);
    (&out.offs.x)[r] = -(row.x * o.x + row.y * o.y + row.z * o.z);
  }
  return out;
}

TracePoint apply(const TraceTransform& t, const TracePoint& p) {
  const Matrix& m = t.m;
  return TracePoint(m[0].x * p.x + m[1].x * p.y + m[2].x * p.z + t.offs.x,
                    m[0].y * p.x + m[1].y * p.y + m[2].y * p.z + t.offs.y,
                    m[0].z * p.x + m[1].z * p.y + m[2].z * p.z + t.offs.z);
}

TracePoint lerp(const TracePoint& a, const TracePoint& b, double w) {
  return TracePoint(a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w);
}

Vector lerp(const Vector& a, const Vector& b, double w) {
  return Vector(float(a.x + (b.x - a.x) * w), float(a.y + (b.y - a.y) * w), float(a.z + (b.z - a.z) * w));
}

}  // namespace

RenderView::RenderView(TeskPluginDesc* desc) : RenderViewBase(desc) {
  useSceneOffset = 1;
  addInterface(&projection, 0);
}

RenderView::~RenderView() { removeInterface(&projection); }

void RenderView::declareParams(ParamBlock<RenderView> p) {
  using V = RenderView;
  p.Transform("transform", Transform::identity()).bind(&V::transform);
  p.Float("fov", 0.7853982f).bind(&V::fov);
  p.Float("focalDistance", 1.0f).bind(&V::focalDistance);
  p.Float("aperture", 0.1f).bind(&V::aperture);
  p.Float("lens_rotation", 0.0f).bind(&V::lensRotation);
  p.Int("frame_samples", 2, "Number of samples per frame for the transformation").bind(&V::frameSamples);
  p.Bool("clipping", false, "true to enable clipping planes").bind(&V::clipping);
  p.Float("clipping_near", 0.0f, "The near clipping plane").bind(&V::clippingNear);
  p.Float("clipping_far", 1e18f, "The far clipping plane").bind(&V::clippingFar);
  p.Float("zoom", 1.0f, "Zoom factor").bind(&V::zoom);
  p.Bool("orthographic", false).bind(&V::orthographic);
  p.Float("orthographicWidth", 1.0f).bind(&V::orthographicWidth);
  p.Bool("dont_affect_settings", false,
         "This is here so we can suppress a RenderView node from affecting the main TeskRenderer sequence and frame "
         "data.")
      .bind(&V::dontAffectSettings);
  p.Bool("use_scene_offset", true, "If true, the scene will be internally translated relative to the render view")
      .bind(&V::useSceneOffset);
}

PluginInterface* RenderView::getInterface(PluginInterfaceId id) {
  if (id == EXT_RT_CAMDATA) return &rtCamData;
  return RenderViewBase::getInterface(id);
}

// Lets writeFrame() leave a frame value alone when the view does not carry that parameter. The
// names have to match those in declareParams().
bool RenderView::holds(const char* name) const { return paramList && paramList->getParam(name); }

// Never returns less than 1, as renderBegin() and frameBegin() size their tables by it. The
// warning comes at most once per render; renderBegin() re-arms it.
int RenderView::samplesPerFrame() {
  if (frameSamples >= 1) return frameSamples;
  if (!reportedFrameSamples && renderer && renderer->getSequenceData().progress)
    renderer->getSequenceData().progress->warning(
        "RenderView \"%s\": parameter \"frame_samples\" is %d; one sample per frame is taken\n",
        getPluginName() ? getPluginName() : "", frameSamples);
  reportedFrameSamples = true;
  return 1;
}

void RenderView::fillSample(CameraTMSample& s, double time) {
  const Transform t = transformParam->getTransform(0, time);
  s.transform = TraceTransform(t);
  s.inverse = inverseOf(s.transform);
  // Set last, with release order: a thread that reads 1 with acquire in sequenceSample() also sees
  // both matrices.
  s.ready.store(1, std::memory_order_release);
}

void RenderView::renderBegin(TeskRenderer* r) {
  samplerPart.TeskCameraSampler::renderBegin(r);  // the core's own
  sequenceTable.reset();
  numCameraTMs = 0;
  renderer = r;
  reportedFrameSamples = false;
  transformParam = paramList ? paramList->getParam("transform") : nullptr;
  if (!transformParam) return;
  TeskSequenceData& sdata = r->getSequenceData();
  auto* oo = static_cast<OutputOptionsRecord*>(sdata.getInterface(EXT_SDATA_OUTPUT_OPTIONS));
  if (!oo) {
    if (sdata.progress)
      sdata.progress->warning("RenderView \"%s\": SequenceData does not support EXT_SDATA_OUTPUT_OPTIONS; camera "
                              "motion blur will not be supported.\n",
                              getPluginName() ? getPluginName() : "");
    return;
  }
  float fps = oo->framesPerSecond;
  // The negated form also catches NaN, which fails every comparison; the last test catches an fps
  // so small that its reciprocal overflows.
  if (!(fps > 0 && std::isfinite(fps) && std::isfinite(1.0f / fps))) {
    // A frame length 1 / fps that is not a positive finite time: take
    // SettingsOutput's default instead.
    if (sdata.progress)
      sdata.progress->warning("RenderView \"%s\": parameter \"frames_per_second\" of the output settings is %g; "
                              "1 frame per unit time is taken\n",
                              getPluginName() ? getPluginName() : "", double(fps));
    fps = 1;
  }
  startCameraTime = sdata.animStart;
  // The last frame lasts one frame length past animEnd. From 0 to 9 at 1 fps: end 10, 10 frames,
  // and with 2 samples each 20 intervals of 0.5.
  endCameraTime = sdata.animEnd + double(1.0f / fps);
  const int numFrames = int(std::floor((endCameraTime - startCameraTime) * fps));
  // A sequence shorter than one frame still gets one interval; one that ends
  // at or before its start gets it one frame long, so that no time divides
  // by a zero span.
  numCameraTMs = std::max(1, samplesPerFrame() * numFrames);
  if (!(endCameraTime > startCameraTime)) endCameraTime = startCameraTime + double(1.0f / fps);
  if (sdata.progress) {
    sdata.progress->detail("[RenderView] startCameraTime=%f, endCameraTime=%f\n", startCameraTime, endCameraTime);
    sdata.progress->detail("[RenderView] numCameraTMs=%i, numFrames=%i, frameSamples=%i\n", numCameraTMs, numFrames,
                           frameSamples);
  }
  // n intervals have n + 1 end points. sequenceSample() fills the entries on demand.
  sequenceTable.reset(new CameraTMSample[size_t(numCameraTMs) + 1]);
}

void RenderView::renderEnd(TeskRenderer* r) {
  TeskSequenceData& sdata = r->getSequenceData();
  if (sdata.cameraSampler == &samplerPart) sdata.cameraSampler = nullptr;
  sequenceTable.reset();
  numCameraTMs = 0;
}

void RenderView::frameBegin(TeskRenderer* r) {
  RenderViewBase::frameBegin(r);
  samplerPart.TeskCameraSampler::frameBegin(r);
  if (!transformParam) transformParam = paramList ? paramList->getParam("transform") : nullptr;
  if (!transformParam) return;
  const int n = samplesPerFrame();
  if (frameSampleCount != n) {
    frameTable.reset(new CameraTMSample[size_t(n)]);
    frameSampleCount = n;
  }
  const TeskFrameData& f = r->getFrameData();
  const double s = f.mbIntervalStart, e = f.mbIntervalEnd;
  // Both interval ends are included: 3 samples on [2, 2.5] give 2, 2.25 and 2.5. A single sample
  // takes the start, which avoids dividing by n - 1 = 0.
  for (int i = 0; i < n; i++) fillSample(frameTable[size_t(i)], n == 1 ? s : s + (e - s) * i / (n - 1));
}

void RenderView::frameEnd(TeskRenderer* r) {
  frameTable.reset();
  frameSampleCount = 0;
}

void RenderView::writeFrame(TeskFrameData& f) {
  TraceTransform c(transform);
  // Moves the camera's position out of the matrices into pointOffset, so the camera sits at the
  // origin and coordinates near it stay small. transformPoint() and untransformPoint() account for
  // this offset.
  if (useSceneOffset) {
    f.pointOffset = c.offs;
    c.offs = TracePoint();
  } else {
    f.pointOffset = TracePoint();
  }
  f.camToWorld = c;
  f.worldToCam = inverseOf(c);
  if (holds("fov")) f.fov = fov;
  if (f.focalDist == 0) f.focalDist = focalDistance;
  if (holds("focalDistance")) f.focalDist = focalDistance;
  f.viewIntField = 0;
  f.viewFarField = 1e18f;
  if (holds("aperture")) f.aperture = aperture;
  if (holds("lens_rotation")) f.rotation = lensRotation;
  f.cameraView.clipping = clipping;
  f.cameraView.clipNear = clippingNear;
  f.cameraView.clipFar = clippingFar;
  f.orthographic = f.orthographicView = orthographic ? 1 : 0;
  // Has to follow the fov and focal distance above, which it replaces. At 90 degrees the width
  // seen at the focal distance is twice that distance: a width of 10 gives focalDist 5.
  if (orthographic && holds("orthographicWidth")) {
    f.fov = std::numbers::pi_v<float> / 2;
    f.focalDist = 0.5f * orthographicWidth;
  }
  f.zoom = zoom;
  // Borrowed, not copied: the frame data must stay alive as long as the transform functions are
  // called.
  frameRecord = &f;
}

void RenderView::setupSequenceData(TeskSequenceData& sdata) {
  if (paramList) paramList->cacheParams(0);
  if (!dontAffectSettings) sdata.cameraSampler = &samplerPart;
}

void RenderView::setupFrameData(TeskFrameData& fdata) {
  if (paramList) paramList->cacheParams(fdata.t);
  if (!dontAffectSettings) writeFrame(fdata);
}

// Unlike the view's own setup, this path does not look at dontAffectSettings, so a view kept out
// of the main settings can still supply a camera through its projection.
void RenderView::Projection::setupSequenceData(TeskSequenceData& sdata) {
  if (view.paramList) view.paramList->cacheParams(0);
  sdata.cameraSampler = &view.samplerPart;
}

void RenderView::Projection::setupFrameData(TeskFrameData& fdata) {
  if (view.paramList) view.paramList->cacheParams(fdata.t);
  view.writeFrame(fdata);
}

void RenderView::RTCamData::getTransform(int index, float out[12]) {
  // index must be below frameSampleCount, and the table exists only between frameBegin() and
  // frameEnd(). The result is three matrix columns, then the position without pointOffset removed.
  const TraceTransform& t = view.frameTable[size_t(index)].transform;
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) out[3 * c + r] = t.m[c][r];
  out[9] = float(t.offs.x);
  out[10] = float(t.offs.y);
  out[11] = float(t.offs.z);
}

const CameraTMSample& RenderView::sequenceSample(int index) {
  CameraTMSample& s = sequenceTable[size_t(index)];
  // The first check avoids the lock once the sample is filled; the second, under the lock, keeps
  // two threads from filling it twice. Relaxed order is enough there, as the lock already orders
  // the accesses.
  if (s.ready.load(std::memory_order_acquire)) return s;
  CriticalSectionGuard guard(lock);
  if (!s.ready.load(std::memory_order_relaxed))
    fillSample(s, startCameraTime + index * (endCameraTime - startCameraTime) / numCameraTMs);
  return s;
}

bool RenderView::span(double t, Span& out) {
  if (!sequenceTable || !frameRecord || !renderer) return false;
  const CameraTMSample* table;
  int a;
  double x;
  // t is a fraction of the motion blur interval. Inside it the frame's samples serve: with 3 of
  // them t = 0.75 gives x = 1.5, so samples 1 and 2 at weight 0.5.
  if (t >= 0 && t <= 1) {
    if (frameSampleCount < 1) return false;
    a = frameSampleCount - 1;
    x = t * a;
    table = frameTable.get();
  } else {
    const TeskFrameData& f = renderer->getFrameData();
    const double s = f.mbIntervalStart, e = f.mbIntervalEnd;
    a = numCameraTMs;
    // Outside it, t becomes a time and then a position in the sequence. With interval [2, 2.5] and
    // 20 steps over 0 to 10, t = 1.5 is time 2.75 and x = 5.5.
    x = (s + (e - s) * t - startCameraTime) * a / (endCameraTime - startCameraTime);
    table = nullptr;
  }
  const double b = std::floor(x);
  // Clamped before the cast, as an out-of-range double has no defined int value. Past either end
  // both indices name the same sample, so the camera holds still there whatever the weight.
  const int i0 = int(std::clamp(b, 0.0, double(a))), i1 = int(std::clamp(b + 1, 0.0, double(a)));
  out.w = x - b;
  out.s0 = table ? &table[i0] : &sequenceSample(i0);
  out.s1 = table ? &table[i1] : &sequenceSample(i1);
  return true;
}

TracePoint RenderView::transformPoint(const TracePoint& p, double t) {
  Span s;
  if (!span(t, s)) return p;
  const TracePoint q = apply(frameRecord->worldToCam, p);
  // Blends the two moved points, not the matrices. The samples hold the full camera position, so
  // pointOffset is taken off afterwards to return to the frame's shifted space.
  const TracePoint r = lerp(apply(s.s0->transform, q), apply(s.s1->transform, q), s.w);
  const TracePoint& o = frameRecord->pointOffset;
  return TracePoint(r.x - o.x, r.y - o.y, r.z - o.z);
}

Vector RenderView::transformDir(const Vector& d, double t) {
  Span s;
  if (!span(t, s)) return d;
  const Vector q = frameRecord->worldToCam.m * d;
  // The blend is not renormalised, so between two rotated samples the direction can come out
  // shorter.
  return lerp(s.s0->transform.m * q, s.s1->transform.m * q, s.w);
}

TracePoint RenderView::untransformPoint(const TracePoint& p, double t) {
  Span s;
  if (!span(t, s)) return p;
  const TracePoint& o = frameRecord->pointOffset;
  const TracePoint m(p.x + o.x, p.y + o.y, p.z + o.z);
  // Reverses the steps of transformPoint(). Between samples, a blend of inverses is in general not
  // the exact inverse of the blend.
  const TracePoint u = lerp(apply(s.s0->inverse, m), apply(s.s1->inverse, m), s.w);
  return apply(frameRecord->camToWorld, u);
}

Vector RenderView::untransformDir(const Vector& d, double t) {
  Span s;
  if (!span(t, s)) return d;
  return frameRecord->camToWorld.m * lerp(s.s0->inverse.m * d, s.s1->inverse.m * d, s.w);
}

namespace {
PluginClassDesc<RenderView> renderViewDesc(2004090101, "RenderView", {EXT_RENDER_VIEW, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("RenderView", "RenderView plugin for Tesk", &renderViewDesc);
}  // namespace

}  // namespace TUtils

// libDesc has internal linkage, so the library's host reaches it through this exported function.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
