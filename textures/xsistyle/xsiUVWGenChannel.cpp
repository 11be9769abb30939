/*
 * Produces a uvw transform from another generator, a hair colour or a surface channel, then wraps,
 * crops, tiles and remaps its offset. evalTransform drives this: it tries the per-thread cache,
 * calls computeUVWTransform, applies the initial transform and passes the offset through xsiStage.
 * The valid flag travels along the whole path and is cached with the transform. frameBegin must
 * run first, because it resolves the input generator that the look-ups use.
 */
#include "textures/xsistyle/xsiUVWGenChannel.h"

#include "framework/HairInterfaces.h"
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRayServer.h"
#include "textures/xsistyle/xsiHairHit.h"
#include "platform/core/TeskInputGuard.h"

#include <cmath>

namespace TUtils {

namespace {

// How deep the calling thread is in `uvwgen` look-ups of these generators.
thread_local int inputNesting = 0;

// Ties the depth count to a scope, so the early return after the nested look-up still lowers it
// again.
struct NestingStep {
  NestingStep() { ++inputNesting; }
  ~NestingStep() { --inputNesting; }
};

// Whether the integer floor f is odd; f may lie beyond any integer type.
bool isOdd(float f) { return std::fabs(std::fmod(double(f), 2.0)) == 1.0; }

// Both 0 and 1 count as inside.
bool outsideUnit(float t) { return t < 0 || t > 1; }

}  // namespace

void xsiUVWGenChannel::declareParams(ParamBlock<xsiUVWGenChannel> p) {
  using G = xsiUVWGenChannel;
  UVWGenBase::declareParams(p);
  p.Int("uvw_channel", 1).bind(&G::uvw_channel);
  p.Int("channel_type", 0, "Type of the channel used. 0 - uvw, 1 - vertex colors").bind(&G::channel_type);
  p.Plugin("uvwgen", EXT_UVWGEN,
           "Optional UVWGen from which the initial uvw coordinates will be taken, instead of the surface point")
      .bind(&G::uvwgen);
  p.Int("u_alternate", 0, "alternate image in u direction").bind(&G::u_alternate);
  p.Int("v_alternate", 0, "alternate image in v direction").bind(&G::v_alternate);
  p.Float("x_remapMin", 0.0f, "min remap in x direction").bind(&G::x_remapMin);
  p.Float("y_remapMin", 0.0f, "min remap in y direction").bind(&G::y_remapMin);
  p.Float("z_remapMin", 0.0f, "min remap in z direction").bind(&G::z_remapMin);
  p.Float("x_remapMax", 1.0f, "max remap in x direction").bind(&G::x_remapMax);
  p.Float("y_remapMax", 1.0f, "max remap in y direction").bind(&G::y_remapMax);
  p.Float("z_remapMax", 1.0f, "max remap in z direction").bind(&G::z_remapMax);
}

void xsiUVWGenChannel::frameBegin(TeskRenderer* renderer) {
  UVWGenBase::frameBegin(renderer);
  inputGenerator = guardedUVWGenOf(static_cast<TeskPlugin*>(this), "uvwgen", uvwgen);
}

Transform xsiUVWGenChannel::computeUVWTransform(TeskContext& rc, bool* valid) {
  if (inputGenerator) {
    // Generators chained through `uvwgen` recurse on the same thread; the limit ends a chain that
    // is too deep with an invalid result instead of exhausting the stack.
    if (inputNesting >= maxInputNesting) {
      *valid = false;
      return Transform::identity();
    }
    NestingStep step;
    return inputGenerator->getUVWTransform(rc, valid);
  }
  PluginBase* data = rc.rayresult.shadeData;
  if (isHairSegment(rc)) {
    if (data)
      if (auto* hair = static_cast<TeskMayaHairDataInterface*>(data->getInterface(EXT_MAYA_HAIR_DATA))) {
        const Color c = hair->getColor(rc);
        // The hair colour becomes the coordinate itself; the zero matrix means it has no variation
        // around the hit.
        return Transform(Matrix::zero(), Vector(c.r, c.g, c.b));
      }
    return Transform::identity();
  }
  if (data)
    if (auto* surface = static_cast<MappedSurface*>(data->getInterface(EXT_MAPPED_SURFACE)))
      return surface->getLocalUVWTransform(rc, uvw_channel);
  return Transform::identity();
}

Vector xsiUVWGenChannel::xsiStage(const Vector& offset, bool* valid) const {
  const UVWTex& s = uvwTex;
  // Flags of 0 or 1 pack into bits 0, 1 and 2 for u, v and w, so the loops can test axis k with 1
  // << k. The alternate mask has no w bit, so w is never mirrored.
  const unsigned wrapBits = unsigned(s.wrapU) + 2u * unsigned(s.wrapV) + 4u * unsigned(s.wrapW);
  const unsigned cropBits = unsigned(s.cropU) + 2u * unsigned(s.cropV) + 4u * unsigned(s.cropW);
  const unsigned alternateBits = unsigned(u_alternate) + 2u * unsigned(v_alternate);
  const float lo[3] = {x_remapMin, y_remapMin, z_remapMin}, hi[3] = {x_remapMax, y_remapMax, z_remapMax};
  auto remap = [&](const Vector& t) {
    Vector r;
    for (int k = 0; k < 3; k++) r[k] = lo[k] + (hi[k] - lo[k]) * t[k];
    return r;
  };

  Vector t = offset;
  // Wrapping comes before the crop test, so a wrapped axis passes it: -0.25 becomes 0.75.
  for (int k = 0; k < 3; k++)
    if (wrapBits & (1u << k)) t[k] -= std::floor(t[k]);
  const Vector r = remap(t);
  bool outside = false;
  for (int k = 0; k < 3; k++)
    if ((cropBits & (1u << k)) && outsideUnit(t[k])) {
      outside = true;
      // A cropped point is invalid only if its remapped value is outside too: 1.5 remapped to
      // 0..0.5 gives 0.75 and stays valid, returned without tiling.
      if (outsideUnit(r[k])) *valid = false;
    }
  if (outside) return r;

  Vector c;
  for (int k = 0; k < 3; k++) {
    const float v = t[k] * s.coverage[k], f = std::floor(v);
    // Alternation mirrors the even tiles. With coverage 2, t = 0.1 gives v = 0.2 and c = 0.8,
    // while t = 0.6 gives v = 1.2 in odd tile 1 and c = 0.2.
    if (alternateBits & (1u << k))
      c[k] = isOdd(f) ? v - f : f + 1 - v;
    else
      c[k] = v - f;
  }
  const Vector out = remap(c);
  // The remap can push a tiled value out of the unit range again, so cropped axes are tested once
  // more on the final result.
  for (int k = 0; k < 3; k++)
    if ((cropBits & (1u << k)) && outsideUnit(out[k])) {
      *valid = false;
      break;
    }
  return out;
}

Transform xsiUVWGenChannel::evalTransform(TeskContext& rc, bool* valid) {
  CacheTable<UVWCacheEntry>* table = transformCache(rc);
  if (const UVWCacheEntry* e = PerThreadCache<UVWCacheEntry>::lookupIn(table, rc)) {
    *valid = e->valid != 0;
    return e->transform;
  }
  *valid = true;
  Transform T = computeUVWTransform(rc, valid);
  if (*valid) {
    T = initialTransform(rc) * T;
    // Only the offset is replaced; the matrix keeps the scale it had before tiling and remapping.
    T.offs = xsiStage(T.offs, valid);
  }
  // Failures are stored as well, so a repeated look-up returns the same flag without computing
  // again.
  PerThreadCache<UVWCacheEntry>::storeIn(table, rc, UVWCacheEntry{0, T, static_cast<unsigned char>(*valid ? 1 : 0)});
  return T;
}

int64_t xsiUVWGenChannel::queryChannel(int64_t first, UVWChannelQuery* object, int64_t third, int64_t fourth) {
  // Passes this generator's own channel on with the caller's arguments; a null object answers 0.
  return object ? object->withChannel(first, uvw_channel, third, fourth) : 0;
}

}  // namespace TUtils
