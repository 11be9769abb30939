/*
 * Turns a shading point into a texture coordinate and hands it to the derived class's look-ups.
 * evalColor and evalBump both go through applyPlacement, which fetches the raw coordinate, rejects
 * unusable ones, places it and adds UV noise, while a footprint is rescaled alongside. A cleared
 * *valid ends the path early at any stage. The evaluations read the generator and noise frequency
 * that frameBegin prepares, so it has to run before them. The bump is then turned from uvw
 * directions into shading directions.
 */
#include "textures/framework/MappedTexture.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/framework/TexRandom.h"
#include "platform/core/TeskInputGuard.h"

#include <cmath>

namespace TUtils {

namespace {

// Coordinates of a generator without wrapping must lie in [-1, 1], with
// this much room for rounding.
constexpr float unwrappedLimit = 1.000001f;
// The tiles' jitter: the cell's index turned by this angle gives its seed.
constexpr float jitterAngle = -0.40142572f;  // -23 degrees
constexpr double jitterSeedScale = 713.1415522098541;
constexpr double seedRange = 16777215.0;  // 2^24 - 1
// UV noise moves the coordinate by at most the noise sum over this.
constexpr float uvNoiseDivisor = 25.0f;
constexpr float bumpByDifferencesScale = -0.01f;

float channelMean(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }

// The seed of tile cell (ix, iy).
int64_t cellSeed(int ix, int iy) {
  static const float c = std::cos(jitterAngle), s = std::sin(jitterAngle);
  const double t = double(ix) * double(c) - double(iy) * double(s);
  // Keeps the fraction and lifts a negative one by 1, so -0.25 becomes 0.75. Cell (0, 0) gives f =
  // 0 and therefore seed 0.
  double f = t - std::trunc(t);
  if (f < 0) f += 1;
  const int64_t n = int64_t(std::floor(std::sin(f * jitterSeedScale) * seedRange));
  // The sine can be negative, and so can n; the mask keeps the low 24 bits, giving a seed from 0
  // to 16777215 (n = -1 gives 16777215).
  return n & 0xFFFFFF;
}

}  // namespace

void MappedTexture::addMappedTextureParams(ParamBlock<MappedTexture> p, int flags, int boundFlags) {
  using M = MappedTexture;
  CommonTexture::addCommonTextureParams(p, flags);
  if (flags & hasTile) {
    auto line = p.Int("tile", 1, "0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V");
    if (boundFlags & hasTile) line.bind(&M::tile);
  }
  // The declared default is true while the member starts at 0, so a class that declares this
  // parameter without binding it still uses 2D mapping.
  if (flags & hasUse3dMapping) {
    auto line = p.Bool("use_3d_mapping", true);
    if (boundFlags & hasUse3dMapping) line.bind(&M::use3dMapping);
  }
  if (flags & hasWrap) {
    auto line = p.Bool("wrap", true);
    if (boundFlags & hasWrap) line.bind(&M::wrap);
  }
  p.Plugin("uvwgen", EXT_UVWGEN, "The uvw generator for the texture").bind(&M::uvwgen);
  p.Int("placement_type", 0,
        "The way the valid portion of the texture is applied: 0 - the whole texture is valid, 1 - crop, 2 -place")
      .bind(&M::placementType);
  p.Float("u", 0.0f, "U coordinate of the valid texture sector").bind(&M::u);
  p.Float("v", 0.0f, "V coordinate of the valid texture sector").bind(&M::v);
  p.Float("w", 1.0f, "Width of the valid texture sector").bind(&M::w);
  p.Float("h", 1.0f, "Height of the valid texture sector").bind(&M::h);
  p.Float("jitter", 0.0f, "Amount of random placement variation").bind(&M::jitter);
  p.Int("tile_u", 0, "If true there is horizontal tiling").bind(&M::tileU);
  p.Int("tile_v", 0, "If true there is vertical tiling").bind(&M::tileV);
  p.Int("uv_noise_on", 0, "If true the noise is enabled").bind(&M::uvNoiseOn);
  p.Int("uv_noise_animate", 0, "If true the noise is animated").bind(&M::uvNoiseAnimate);
  p.Float("uv_noise_amount", 1.0f, "UV noise amount").bind(&M::uvNoiseAmount);
  p.Float("uv_noise_levels", 1.0f, "UV noise iterations").bind(&M::uvNoiseLevels);
  p.Float("uv_noise_size", 1.0f, "UV noise size").bind(&M::uvNoiseSize);
  p.Float("un_noise_phase", 0.0f, "UV noise phase").bind(&M::uvNoisePhase);
}

// needsNoise is forced on whatever the derived class passes, because addUVNoise does nothing when
// getPerlinNoise returns null.
MappedTexture::MappedTexture(TeskPluginDesc* desc, int flags) : CommonTexture(desc, flags | needsNoise) {}

PluginInterface* MappedTexture::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return CommonTexture::getInterface(id);
}

void MappedTexture::getMappedUVW(TeskContext& rc, Vector& uvw, bool* valid) {
  *valid = true;
  if (!use3dMapping) {
    if (!uvwgenInterface) {
      *valid = false;
      return;
    }
    uvw = uvwgenInterface->getUVW(rc, valid);
    // The negated range test also rejects NaN, which fails both comparisons. A coordinate of
    // 1.0000005 still passes, 1.01 does not.
    if (!wrap)
      for (int k = 0; k < 3; k++)
        if (!(uvw[k] >= -unwrappedLimit && uvw[k] <= unwrappedLimit)) *valid = false;
    return;
  }
  if (!(rc.hitFlags & (hitFlagSurface | hitFlagOther))) {
    uvw = rc.rayDir;
    return;
  }
  const TracePoint& p = rc.rayresult.hitPoint;
  uvw = p.toVector();
  TeskShadeInstance* si = rc.rayresult.shadeInstance;
  // The hit point is in world space; without an object instance to convert it, it stays there.
  if (auto* object = si ? static_cast<ObjectShadeInstance*>(si->getInterface(EXT_OBJECT_SHADE_INSTANCE)) : nullptr)
    uvw = object->worldToObjectPoint(rc, uvw);
}

void MappedTexture::place(Vector& uvw, Vector& fp, bool* valid, bool want) const {
  if (placementType == placementCrop) {
    // Maps the unit square onto the sector: x becomes w * x + u, and y becomes h * y + 1 - v - h,
    // so v is measured from the top. With v = 0 and h = 0.5, y from 0 to 1 lands on 0.5 to 1.
    uvw.x = float(double(w) * double(uvw.x + u / w));
    uvw.y = float(double(h) * double(uvw.y + (1 - v - h) / h));
    if (want) fp = Vector(w * fp.x, h * fp.y, fp.z);
    return;
  }
  if (placementType != placementPlace) return;
  // The cell is taken before tiling folds the coordinate, since the jitter seed needs the original
  // tile index. A coordinate of -0.3 lies in cell -1 and folds to 0.7.
  const int ix = int(std::floor(uvw.x)), iy = int(std::floor(uvw.y));
  if (tileU) uvw.x -= float(ix);
  if (tileV) uvw.y -= float(iy);
  // Seeding from the cell gives every point of a tile the same two numbers, whichever thread asks,
  // so the sector moves as a whole.
  TexRandom random(cellSeed(ix, iy));
  const float j1 = random.get(), j2 = random.get();
  // The offset shrinks with the free room: w = 1 leaves none. A nonzero offset replaces u or v
  // instead of adding to it: with w = 0.5, jitter = 1 and j1 = 0.4 the corner is at 0.2 whatever u
  // is.
  const float ju = (1 - w) * jitter * j1, jv = j2 * jitter * (1 - h);
  // This evaluation's corner of the sector; the parameters stay as they are.
  const float uc = ju != 0 ? ju : u, vc = jv != 0 ? jv : v;
  if (uvw.x < uc || uvw.x > uc + w || uvw.y > 1 - vc || uvw.y < 1 - h - vc) {
    *valid = false;
    return;
  }
  // Stretches the sector back to the unit square. With v = 0, h = 0.5 and no jitter, y = 0.75
  // becomes (0.75 - 0.5) * 2 = 0.5. The footprint grows by the same factors.
  uvw.x = float(double(uvw.x - uc) * double(1 / w));
  uvw.y = float(double(uvw.y - (1 - vc - h)) * double(1 / h));
  if (want) fp = Vector(fp.x / w, fp.y / h, fp.z);
}

void MappedTexture::addUVNoise(Vector& uvw) const {
  const PerlinNoise* perlin = getPerlinNoise();
  if (!perlin) return;
  const float phase = uvNoiseAnimate ? uvNoisePhase : 0.0f;
  // Octaves of the noise along one coordinate; the part of a level below
  // one adds an octave weighted by that part (without the amount).
  auto series = [&](float a) {
    double sum = 0;
    float k = 1, levels = uvNoiseLevels;
    // With 2.5 levels the loop adds octaves at k = 1 and 2, weighted by the amount and half the
    // amount; the remaining 0.5 then adds the octave at k = 4 with weight 0.5 / 4.
    for (; levels >= 1; levels -= 1, k *= 2) sum += perlin->noise(noiseParams, 0, a * k, phase * k) * uvNoiseAmount / k;
    if (levels > 0) sum += levels * perlin->noise(noiseParams, 0, a * k, phase * k) / k;
    return float(sum);
  };
  // The absolute value means noise only ever raises a coordinate. The next line reads the x just
  // moved, so swapping the two changes the pattern.
  uvw.x += std::fabs(series(uvw.y) / uvNoiseDivisor);
  uvw.y += std::fabs(series(uvw.x) / uvNoiseDivisor);
  // Only values above 1 are folded: 1.25 becomes 0.25, while exactly 1 and negative values stay.
  if (uvw.x > 1) uvw.x -= std::floor(uvw.x);
  if (uvw.y > 1) uvw.y -= std::floor(uvw.y);
}

namespace {

bool finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool hasOwnFootprint(const TeskContext& rc) {
  const Vector zero(0, 0, 0);
  return rc.uvwFootprintU != zero || rc.uvwFootprintV != zero;
}

// The box of the two footprint vectors.
Vector ownFootprint(const TeskContext& rc) {
  const Vector& a = rc.uvwFootprintU;
  const Vector& b = rc.uvwFootprintV;
  // Summing absolute components covers both vectors whatever their signs: (0.1, 0, 0) and (-0.05,
  // 0.2, 0) give (0.15, 0.2, 0).
  return Vector(std::fabs(a.x) + std::fabs(b.x), std::fabs(a.y) + std::fabs(b.y), std::fabs(a.z) + std::fabs(b.z));
}

}  // namespace

bool MappedTexture::applyPlacement(TeskContext& rc, Vector& uvw, Vector& fp, bool* valid, bool want) {
  getMappedUVW(rc, uvw, valid);
  // A coordinate that is not a number has no colour: the nouvw_color.
  if (*valid && !finite(uvw)) *valid = false;
  // Must come before place, which converts the floored coordinate to int; that conversion is
  // undefined for NaN.
  if (!*valid) return false;
  if (want && uvwgenInterface) {
    // The generator's verdict on the footprint is dropped; it does not decide whether the point
    // has a colour.
    bool ignored = true;
    fp = uvwgenInterface->getUVWFootprint(rc, &ignored);
  }
  // A look-up away from any hit (a displacement map's sample) brings its own
  // texture-space footprint.
  if (want && hasOwnFootprint(rc)) fp = ownFootprint(rc);
  // A footprint that is not a number is none: the unfiltered look-up.
  if (want && !finite(fp)) fp = Vector(0, 0, 0);
  place(uvw, fp, valid, want);
  if (!*valid) return false;
  // A size of 0 has no frequency: no noise.
  if (uvNoiseOn && uvNoiseSize != 0) addUVNoise(uvw);
  return true;
}

AColor MappedTexture::evalColor(TeskContext& rc, bool* valid) {
  Vector uvw, fp(0, 0, 0);
  if (!applyPlacement(rc, uvw, fp, valid, true)) return AColor(0, 0, 0, 0);
  // A footprint carried by the context asks for filtering even when the context's own setting does
  // not. fp is tested again because place may have divided it by w and h.
  const bool filtered = (rc.filteredTextureLookups() || hasOwnFootprint(rc)) && finite(fp);
  return filtered ? colorAtFiltered(rc, uvw, fp) : colorAt(rc, uvw);
}

Vector MappedTexture::evalBump(TeskContext& rc, bool* valid) {
  Vector uvw, fp(0, 0, 0);
  if (!applyPlacement(rc, uvw, fp, valid, true)) return Vector(0, 0, 0);
  const Vector b = bumpAt(rc, uvw, fp);
  // Without a generator, or without a valid transform, there are no axes to turn into, so the uvw
  // gradient is returned as it is.
  if (!uvwgenInterface) return b;
  bool transformValid = true;
  const Transform t = uvwgenInterface->getUVWTransform(rc, &transformValid);
  if (!transformValid) return b;
  // The columns of the inverse of the matrix: the shading-space directions
  // in which u, v and w grow.
  auto widen = [](const Vector& a) { return TracePoint(a.x, a.y, a.z); };
  auto cross = [](const TracePoint& a, const TracePoint& b) {
    return TracePoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  };
  auto dot = [](const TracePoint& a, const TracePoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const TracePoint c0 = widen(t.m[0]), c1 = widen(t.m[1]), c2 = widen(t.m[2]);
  // The cross products divided by the determinant d are the rows of the inverse, so axis j gathers
  // component j of each row. They are computed in double precision to limit cancellation.
  const TracePoint r0 = cross(c1, c2), r1 = cross(c2, c0), r2 = cross(c0, c1);
  const double d = dot(r2, c2);
  Vector axis[3];
  for (int j = 0; j < 3; j++) {
    // A singular matrix gives zero axes, and so a zero bump instead of infinities.
    const double s = d != 0 ? 1 / d : 0;
    const double comp[3][3] = {{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}};
    axis[j] = Vector(float(comp[0][j] * s), float(comp[1][j] * s), float(comp[2][j] * s));
    const float len = axis[j].length();
    // Normalising keeps only the direction, so the mapping's scale does not change the bump's
    // strength. For a matrix scaling by (2, 4, 1), axis 0 goes from (0.5, 0, 0) to (1, 0, 0).
    if (len > 1e-12f) axis[j] = axis[j] / len;
  }
  return axis[0] * b.x + axis[1] * b.y + axis[2] * b.z;
}

float MappedTexture::intensityAt(TeskContext& rc, const Vector& p, const Vector& step, bool filtered) {
  // Calls the derived look-ups directly: the point is already placed, and the output modifiers and
  // colour cache are not involved.
  return channelMean(filtered ? colorAtFiltered(rc, p, step) : colorAt(rc, p));
}

Vector MappedTexture::getBumpByDifferences2D(TeskContext& rc, const Vector& uvw, const Vector& step) {
  const bool filtered = rc.filteredTextureLookups();
  const float i0 = intensityAt(rc, uvw, step, filtered);
  float gx = intensityAt(rc, uvw + Vector(step.x, 0, 0), step, filtered) - i0;
  float gy = intensityAt(rc, uvw + Vector(0, step.y, 0), step, filtered) - i0;
  // A zero step compares a point with itself, so the division is skipped. An intensity rising from
  // 0.2 to 0.3 over a step of 0.5 gives a slope of 0.2 and a bump of -0.002.
  if (step.x != 0) gx /= step.x;
  if (step.y != 0) gy /= step.y;
  return Vector(bumpByDifferencesScale * gx, bumpByDifferencesScale * gy, 0);
}

Vector MappedTexture::getBumpByDifferences3D(TeskContext& rc, const Vector& uvw, const Vector& step) {
  const bool filtered = rc.filteredTextureLookups();
  const float i0 = intensityAt(rc, uvw, step, filtered);
  Vector g;
  for (int k = 0; k < 3; k++) {
    Vector p = uvw;
    p[k] += step[k];
    g[k] = intensityAt(rc, p, step, filtered) - i0;
    if (step[k] != 0) g[k] /= step[k];
  }
  return g;
}

void MappedTexture::renderBegin(TeskRenderer* r) {
  CommonTexture::renderBegin(r);
  renderer = r;
}

void MappedTexture::frameBegin(TeskRenderer* r) {
  CommonTexture::frameBegin(r);
  // Size 4 gives frequency 0.25. A size of 0 gives 0 here, and applyPlacement then skips the
  // noise.
  noiseParams.frequency = uvNoiseSize != 0 ? 1 / uvNoiseSize : 0;
  // Fetched anew each frame, so the evaluations use the generator connected at that time. When it
  // is null in 2D mapping, getMappedUVW marks every point invalid.
  uvwgenInterface = guardedUVWGenOf(static_cast<TeskPlugin*>(this), "uvwgen", uvwgen);
  // A 3D-mapped texture reads the hit point and needs no generator.
  if (!uvwgenInterface && !use3dMapping && r)
    if (ProgressCallback* log = r->getSequenceData().progress) log->warning("[CommonMappedTexture] No uvw generator specified.\n");
}

void MappedTexture::renderEnd(TeskRenderer* r) {
  // Undoes renderBegin in reverse: the own pointer is cleared before the base class ends its
  // render.
  renderer = nullptr;
  CommonTexture::renderEnd(r);
}

}  // namespace TUtils
