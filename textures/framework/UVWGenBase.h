// The common UVW generator: a concrete generator supplies only the raw uvw
// transform at a shading point (computeUVWTransform); the base adds the
// initial transform (the motion samples of `uvw_transform` or a transform
// texture), per-axis wrap, mirror, crop and coverage, the final transform,
// the derivative scale, a per-thread cache per ray depth and shading point,
// the three uvw operations and the vector output `uvw_coords`.
//
// A uvw transform maps a world-space offset from the shading point to a uvw
// offset: uvw(p) = offs + m * (p - point); its offset is the point's uvw.
//
// Threads: the lifecycle calls run on one thread while nothing shades; they
// alone write the samples, the base transform and the cache tables. While
// shading, every thread reads those and writes only its own cache table
// (the context's thread index), without locks.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/PerThreadCache.h"
#include "textures/framework/TeskUVWGen.h"

namespace TUtils {

class TeskFrameData;
class TeskPluginParameter;
class UVWGenBase;

// A cached uvw transform: the shading point's stamp (0: empty), the
// transform and whether it is valid.
struct UVWCacheEntry {
  int stamp;
  Transform transform;
  unsigned char valid;
};

// The calling thread's table of `caches` for the context, or null when the
// context bypasses uvw caches (rayFlagNoUVWCache, no shading point, no depth).
inline CacheTable<UVWCacheEntry>* uvwTransformCacheFor(const PerThreadCache<UVWCacheEntry>& caches,
                                                       const TeskContext& rc) {
  const bool cached = !(rc.rayFlags & rayFlagNoUVWCache) && rc.shadeStamp != 0 && rc.rayDepth >= 0;
  return cached ? caches.table(rc.threadIndex) : nullptr;
}

// The uvw a generator's transform T at the context gives its current point
// (measured from the reference point), and the footprint of the hit's
// position differentials through T.
inline Vector uvwAtCurrentPoint(const Transform& T, const TeskContext& rc) {
  const TracePoint& p = rc.currentPoint;
  const TracePoint& r = rc.referencePoint;
  const Vector d(float(p.x - r.x), float(p.y - r.y), float(p.z - r.z));
  return T.offs + T.m * d;
}
inline Vector uvwFootprintOfHit(const Transform& T, const TeskContext& rc) {
  return uvwFootprint(T.m, rc.rayresult.dPdx, rc.rayresult.dPdy);
}

// The generator's state and its `uvw_coords` output (the uvw of the point).
//   baseTransform     the initial transform when it is not interpolated: the
//                     frame's single sample, the first motion sample, or identity
//   texTransform      `tex_transform`, applied after wrap and crop
//   uvwTransformTex   `uvw_transform_tex`, or null: overrides `uvw_transform`
//   wrap, crop        `wrap_u/v/w` (0 none, 1 wrap, 2 mirror), `crop_u/v/w`
//   coverage          `coverage`: the part of a tile the texture covers
//   wrapMode          `wrap_mode`: 0 tiles around integers, else between them
//   duvwScale         `duvw_scale`: the derivatives' extra scale
//   nsamples          `nsamples`: the motion samples asked for
//   sampleCount, samples  the frame's motion samples of `uvw_transform`
//                     (samples only with two or more)
class UVWTex : public TextureVectorInterface {
public:
  UVWTex() = default;
  UVWTex(const UVWTex&) = delete;
  UVWTex& operator=(const UVWTex&) = delete;
  ~UVWTex() override;

  PluginBase* getPlugin() override { return nullptr; }
  Vector getTexVector(TeskContext& rc) override;
  void getTexVectorBounds(Vector& lo, Vector& hi) override;

  TraceTransform baseTransform{Matrix::identity(), TracePoint()};
  TraceTransform texTransform{Matrix::identity(), TracePoint()};
  TextureTransformInterface* uvwTransformTex = nullptr;
  int wrapU = 0, wrapV = 0, wrapW = 0;
  int cropU = 0, cropV = 0, cropW = 0;
  Vector coverage{1, 1, 1};
  PerThreadCache<UVWCacheEntry> threadCaches;
  UVWGenBase* generator = nullptr;
  int wrapMode = 0;
  float duvwScale = 1;
  int sampleCount = 0;
  Transform* samples = nullptr;
  int nsamples = 0;
};

class UVWGenBase : public TeskUVWGen {
public:
  explicit UVWGenBase(TeskPluginDesc* desc);
  ~UVWGenBase() override = default;

  // The generators' parameters, in their order; `uvwTransformFlag` is what
  // `uvw_transform` is registered with (every generator passes 0).
  static void addUVWGenParams(ParamBlock<UVWGenBase> p, int uvwTransformFlag);
  static void declareParams(ParamBlock<UVWGenBase> p) { addUVWGenParams(p, 0); }

  // The raw uvw transform at the shading point; clears *valid (preset true)
  // when there is none.
  virtual Transform computeUVWTransform(TeskContext& rc, bool* valid) = 0;

  // The finished transform at the point (cached), and its validity; the
  // three uvw operations read it. A generator with a finishing stage of its
  // own replaces it.
  virtual Transform evalTransform(TeskContext& rc, bool* valid);
  // The initial transform at the context: `uvw_transform_tex` when
  // connected, else the motion samples of `uvw_transform` at the context's
  // time, else its single value.
  Transform initialTransform(TeskContext& rc);
  // The calling thread's transform cache for the context, or null when the
  // context bypasses it (rayFlagNoUVWCache, no shading point, no depth).
  CacheTable<UVWCacheEntry>* transformCache(const TeskContext& rc);

  // UVWGenInterface.
  Vector getUVW(TeskContext& rc, bool* valid) override;
  Vector getUVWFootprint(TeskContext& rc, bool* valid) override;
  Transform getUVWTransform(TeskContext& rc, bool* valid) override;

  // TeskPluginInterface.
  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  // The frame's samples of `uvw_transform` (null: the parameter was not
  // given): n samples over the motion-blur interval, or the value at the
  // frame time for n = 1; `flag` non-zero takes the scene offset off.
  void setTransformSamples(const TeskFrameData& fdata, const TeskPluginParameter* uvwTransform, int n, int flag);

  // One coordinate through the wrap, crop and coverage of an axis;
  // clears *valid for a point outside what the axis keeps.
  static float wrapCoordinate(float x, float coverage, int crop, int wrap, int wrapMode, bool* valid);
  // A mirror of period 2 over [0, 1].
  static float mirrorCoordinate(float x);

  UVWTex uvwTex;
};

}  // namespace TUtils
