/*
 * Turns a generator's uvw transform into the final one at a shading point: initial transform, wrap
 * and crop of the offset, final transform, derivative scale. frameBegin samples the initial
 * transform over the motion blur interval unless a transform texture supplies it; evalTransform
 * then joins the steps and keeps the result in the calling thread's cache. The uvw, footprint and
 * transform queries all go through evalTransform. renderBegin has to come first, since it sets the
 * generator without which the result is an invalid identity.
 */
#include "textures/framework/UVWGenBase.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Both the declaration and the frameBegin lookups use this name, so they cannot drift apart.
constexpr const char* uvwTransformName = "uvw_transform";

bool isOne(float c) { return std::fabs(c - 1.0f) < 1e-6f; }

// Every one of the twelve floats of a and b mixed by f.
Transform lerp(const Transform& a, const Transform& b, float f) {
  Transform t;
  for (int c = 0; c < 3; c++) t.m[c] = a.m[c] * (1 - f) + b.m[c] * f;
  t.offs = a.offs * (1 - f) + b.offs * f;
  return t;
}

Transform narrowed(const TraceTransform& t) {
  return Transform(t.m, t.offs.toVector());
}

// The context's time in [0, 1]; a time outside (or NaN) would index before
// or past the motion samples.
double clampedTime(double t) { return t >= 0 ? std::min(t, 1.0) : 0.0; }

}  // namespace

// --- UVWTex ---

UVWTex::~UVWTex() {
  threadCaches.freeMem();
  delete[] samples;
}

Vector UVWTex::getTexVector(TeskContext& rc) {
  bool valid = true;
  return generator ? generator->getUVW(rc, &valid) : Vector(0, 0, 0);
}

void UVWTex::getTexVectorBounds(Vector& lo, Vector& hi) {
  lo = Vector(-1e18f, -1e18f, -1e18f);
  hi = Vector(1e18f, 1e18f, 1e18f);
}

// --- UVWGenBase ---

void UVWGenBase::addUVWGenParams(ParamBlock<UVWGenBase> p, int uvwTransformFlag) {
  using G = UVWGenBase;
  const char* wrapText = "0 - no wrapping, 1 - wrap, 2 - mirror tile";
  // Read at frameBegin, sample by sample, not bound.
  p.Transform(uvwTransformName, Transform::identity(),
              "Initial transformation on the uvw coordinates, before mirror, crop etc")
      .flag(uvwTransformFlag);
  // The parameters declared through t bind to fields of the uvwTex record, not of the generator
  // itself.
  auto t = p.record(&G::uvwTex);
  t.TextureTransform("uvw_transform_tex").bind(&UVWTex::uvwTransformTex);
  t.Transform("tex_transform", Transform::identity(),
              "Final transformation on the resulting uvw coordinates, after mirror, crop etc")
      .bind(&UVWTex::texTransform);
  t.Int("nsamples", 0, "Number of uvw transform samples").bind(&UVWTex::nsamples);
  t.Int("wrap_u", 0, wrapText).bind(&UVWTex::wrapU);
  t.Int("wrap_v", 0, wrapText).bind(&UVWTex::wrapV);
  t.Int("wrap_w", 0, wrapText).bind(&UVWTex::wrapW);
  t.Int("crop_u", 0, "1 to crop in the u-direction").bind(&UVWTex::cropU);
  t.Int("crop_v", 0, "1 to crop in the v-direction").bind(&UVWTex::cropV);
  t.Int("crop_w", 0, "1 to crop in the w-direction").bind(&UVWTex::cropW);
  t.Vector("coverage", Vector(1, 1, 1), "Coverage").bind(&UVWTex::coverage);
  p.OutputTextureVector("uvw_coords", "The uvw coordinates for the specified channel at the current shading point")
      .bind(&G::uvwTex);
  t.Int("wrap_mode", 0, "Wrap mode (0 - wrap on 0.5 boundary; 1 - wrap on integer boundary").bind(&UVWTex::wrapMode);
  t.Float("duvw_scale", 1.0f, "Additional scale factor for the texture derivatives").bind(&UVWTex::duvwScale);
}

UVWGenBase::UVWGenBase(TeskPluginDesc* desc) : TeskUVWGen(desc) {}

// Maps one uvw component x into its tile, with c as the coverage. It only ever clears valid, so
// the caller must set it beforehand and a failure on one axis survives the next. With a coverage
// other than 1 the coordinate repeats whatever wrap says, and points in the uncovered part of a
// tile are invalid.
float UVWGenBase::wrapCoordinate(float x, float c, int crop, int wrap, int wrapMode, bool* valid) {
  if (wrapMode == 0) {
    if (crop && (x < -0.5f || x > 0.5f)) *valid = false;
    // The tile is centred on 0: x = 0.75 wraps to 0.75 - floor(1.25) = -0.25.
    if (isOne(c)) return wrap ? x - std::floor(x + 0.5f) : x;
    const float y = x + 0.5f;
    // With c = 0.5, x = -0.3 gives 0.2 / 0.5 - 0.5 = -0.1, which is valid; x = 0.1 gives 0.7,
    // which is not.
    const float w = (y - std::floor(y)) / c - 0.5f;
    if (w < -0.5f || w > 0.5f) *valid = false;
    return w;
  }
  if (crop && (x < 0 || x > 1)) *valid = false;
  if (isOne(c)) {
    if (wrap == 2) {
      // One unit tile holds the way there and back: x = 0.25 and x = 0.75 both give 0.5.
      const float y = 2 * (x - std::floor(x));
      return y > 1 ? 2 - y : y;
    }
    return wrap == 1 ? x - std::floor(x) : x;
  }
  // With c = 0.5, x = 1.3 gives 0.6, while x = 1.8 gives 1.6 and is invalid.
  const float w = (x - std::floor(x)) / c;
  if (w < 0 || w > 1) *valid = false;
  return w;
}

float UVWGenBase::mirrorCoordinate(float x) {
  // Folds with period 2: 1.25 becomes 0.75 and -0.25 becomes 0.25.
  const float y = 2 * (x / 2 - std::floor(x / 2));
  return y > 1 ? 2 - y : y;
}

Transform UVWGenBase::evalTransform(TeskContext& rc, bool* valid) {
  UVWTex& s = uvwTex;
  CacheTable<UVWCacheEntry>* table = transformCache(rc);
  // A null table, for a context that bypasses the cache, simply misses here and is ignored by
  // storeIn below.
  if (const UVWCacheEntry* e = PerThreadCache<UVWCacheEntry>::lookupIn(table, rc)) {
    *valid = e->valid != 0;
    return e->transform;
  }
  *valid = true;
  if (!s.generator) {
    *valid = false;
    return Transform::identity();
  }
  Transform T = s.generator->computeUVWTransform(rc, valid);
  if (*valid) {
    T = initialTransform(rc) * T;
    const int wrap[3] = {s.wrapU, s.wrapV, s.wrapW}, crop[3] = {s.cropU, s.cropV, s.cropW};
    // Only the offset, the uvw position, is wrapped; the matrix keeps its derivatives. Cropping
    // tests the coordinate before it is wrapped.
    for (int k = 0; k < 3; k++) T.offs[k] = wrapCoordinate(T.offs[k], s.coverage[k], crop[k], wrap[k], s.wrapMode, valid);
    T = narrowed(s.texTransform) * T;
    if (s.duvwScale != 1)
      for (int c = 0; c < 3; c++) T.m[c] = T.m[c] * s.duvwScale;
    // In mode 0 wrapCoordinate treats mirror like plain wrap, so the fold happens here, after the
    // final transform. In mode 1 it has already folded when the coverage is 1.
    if (s.wrapMode == 0)
      for (int k = 0; k < 3; k++)
        if (wrap[k] == 2) T.offs[k] = mirrorCoordinate(T.offs[k]);
  }
  // Invalid results are stored too, so a repeated request does not compute them again. The stamp 0
  // is a placeholder that storeIn replaces with the context's.
  PerThreadCache<UVWCacheEntry>::storeIn(table, rc, UVWCacheEntry{0, T, static_cast<unsigned char>(*valid ? 1 : 0)});
  return T;
}

CacheTable<UVWCacheEntry>* UVWGenBase::transformCache(const TeskContext& rc) {
  return uvwTransformCacheFor(uvwTex.threadCaches, rc);
}

Transform UVWGenBase::initialTransform(TeskContext& rc) {
  const UVWTex& s = uvwTex;
  if (s.uvwTransformTex) return s.uvwTransformTex->getTexTransform(rc);
  if (s.samples && s.sampleCount >= 2) {
    const int n = s.sampleCount;
    // With n = 3 and t = 0.75, step is 0.5 and i is 1, so samples 1 and 2 mix by 0.5. At t = 1, i
    // is the last index and has no successor to mix with.
    const double t = clampedTime(rc.rayTime), step = 1.0 / (n - 1);
    const int i = int(std::floor(t * (n - 1)));
    return i < n - 1 ? lerp(s.samples[i], s.samples[i + 1], float((t - i * step) / step)) : s.samples[n - 1];
  }
  return narrowed(s.baseTransform);
}

Vector UVWGenBase::getUVW(TeskContext& rc, bool* valid) { return uvwAtCurrentPoint(evalTransform(rc, valid), rc); }

Vector UVWGenBase::getUVWFootprint(TeskContext& rc, bool* valid) {
  return uvwFootprintOfHit(evalTransform(rc, valid), rc);
}

Transform UVWGenBase::getUVWTransform(TeskContext& rc, bool* valid) { return evalTransform(rc, valid); }

void UVWGenBase::renderBegin(TeskRenderer* renderer) {
  TeskUVWGen::renderBegin(renderer);
  uvwTex.generator = this;
  uvwTex.threadCaches.init(renderer);
}

void UVWGenBase::frameBegin(TeskRenderer* renderer) {
  TeskUVWGen::frameBegin(renderer);
  if (!uvwTex.threadCaches.hasTables()) uvwTex.threadCaches.init(renderer);
  // Without this, a stamp that recurs in the new frame could return a transform of the previous
  // one.
  uvwTex.threadCaches.clearStamps();
  // A connected transform texture takes precedence in initialTransform, so no samples are needed.
  if (uvwTex.uvwTransformTex || !renderer) return;
  const TeskParameterListDesc* desc = paramList ? paramList->getDesc() : nullptr;
  const int flag = desc ? desc->getTransformFlag(uvwTransformName) : 0;
  const TeskPluginParameter* given = paramList ? paramList->getParam(uvwTransformName) : nullptr;
  const int n = determineMotionBlurSamples(renderer->getSequenceData(), uvwTex.nsamples);
  setTransformSamples(renderer->getFrameData(), given, n, flag);
}

void UVWGenBase::setTransformSamples(const TeskFrameData& fdata, const TeskPluginParameter* param, int n, int flag) {
  UVWTex& s = uvwTex;
  delete[] s.samples;
  s.samples = nullptr;
  s.sampleCount = n;
  // A nonzero flag takes the frame's point offset off every transform. This happens before
  // narrowed turns the offset into a Vector.
  const TracePoint off = flag ? fdata.pointOffset : TracePoint();
  auto offset = [&](TraceTransform t) {
    t.offs = TracePoint(t.offs.x - off.x, t.offs.y - off.y, t.offs.z - off.z);
    return t;
  };
  if (!param) {
    s.baseTransform = offset(TraceTransform(Transform::identity()));
    return;
  }
  if (n == 1) {
    s.baseTransform = offset(TraceTransform(param->getTransform(0, fdata.t)));
    return;
  }
  // Fewer than one sample is no count the core gives; one is the least that
  // leaves a transform to use.
  if (n < 1) {
    s.sampleCount = 1;
    s.baseTransform = offset(TraceTransform(param->getTransform(0, fdata.t)));
    return;
  }
  s.samples = new Transform[size_t(n)];
  const double start = fdata.mbIntervalStart, end = fdata.mbIntervalEnd;
  for (int i = 0; i < n; i++) {
    // n is at least 2 here, so the division is defined; the first sample falls on the interval's
    // start and the last on its end.
    const double time = start + double(i) / double(n - 1) * (end - start);
    s.samples[i] = narrowed(offset(TraceTransform(param->getTransform(0, time))));
  }
  // Keeps a usable transform for evaluations after frameEnd has freed the samples.
  s.baseTransform = TraceTransform(s.samples[0]);
}

void UVWGenBase::frameEnd(TeskRenderer* renderer) {
  if (!uvwTex.uvwTransformTex) {
    delete[] uvwTex.samples;
    uvwTex.samples = nullptr;
  }
  TeskUVWGen::frameEnd(renderer);
}

void UVWGenBase::renderEnd(TeskRenderer* renderer) {
  uvwTex.threadCaches.freeMem();
  TeskUVWGen::renderEnd(renderer);
}

}  // namespace TUtils
