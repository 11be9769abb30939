/*
 * Turns a surface's uv coordinates, or another generator's, into placed texture coordinates. At
 * frame start frameBegin fixes the motion samples, the input generator and a ready-made basis;
 * shading then only reads these. getUVW and getUVWFootprint both go through getUVWTransform, which
 * answers from the thread's cache or calls computeTransform. That fetches the input transform,
 * gathers the twelve numbers for the ray's time, and applies the placement steps in a fixed order.
 * Validity travels beside the transform through a flag, so an invalid point still gets a transform
 * back.
 */
#include "textures/mayastyle/UVWGenMayaPlace2dTexture.h"

#include "framework/MappedSurface.h"
#include "framework/MappedSurface2.h"
#include "framework/TeskShadeData.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "framework/base/LayerNesting.h"
#include "textures/framework/RTDescription.h"
#include "platform/core/TeskInputGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TUtils {

// Index k must mean the same number in this table, in names and in Place2dTextures::fields,
// because the loops over count use one k for all three. A new number needs an entry at the same
// place in each, and a larger count.
float Place2dValues::* const Place2dValues::fields[count] = {
    &Place2dValues::coverage_u, &Place2dValues::coverage_v, &Place2dValues::translate_frame_u,
    &Place2dValues::translate_frame_v, &Place2dValues::rotate_frame, &Place2dValues::repeat_u,
    &Place2dValues::repeat_v, &Place2dValues::offset_u, &Place2dValues::offset_v,
    &Place2dValues::rotate_uv, &Place2dValues::noise_u, &Place2dValues::noise_v};

// takeSamples looks parameters up by these strings, so they have to equal the names registered in
// declareParams.
const char* const Place2dValues::names[count] = {"coverage_u", "coverage_v", "translate_frame_u", "translate_frame_v",
                                                 "rotate_frame", "repeat_u", "repeat_v", "offset_u",
                                                 "offset_v", "rotate_uv", "noise_u", "noise_v"};

TextureFloatInterface* Place2dTextures::* const Place2dTextures::fields[Place2dValues::count] = {
    &Place2dTextures::coverage_u, &Place2dTextures::coverage_v, &Place2dTextures::translate_frame_u,
    &Place2dTextures::translate_frame_v, &Place2dTextures::rotate_frame, &Place2dTextures::repeat_u,
    &Place2dTextures::repeat_v, &Place2dTextures::offset_u, &Place2dTextures::offset_v,
    &Place2dTextures::rotate_uv, &Place2dTextures::noise_u, &Place2dTextures::noise_v};

namespace {

// A coverage closer to 0 than this has no placement.
constexpr float smallestCoverage = 1e-7f;
// A coverage or noise amount counts only above this.
constexpr float tinyAmount = 1e-8f;
// The noise reads the input uv scaled by this, and moves uv by this times
// its amount.
constexpr float noiseScale = 17.0f;
constexpr float noiseReach = 3.0f;

// The uv plane rotated by (s, c): (x, y) -> (x c - y s, x s + y c).
Vector rotated(const Vector& a, float s, float c) { return Vector(a.x * c - a.y * s, a.x * s + a.y * c, a.z); }

bool finite(const Transform& t) {
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 3; k++)
      if (!std::isfinite(t.m[c][k])) return false;
  return std::isfinite(t.offs.x) && std::isfinite(t.offs.y) && std::isfinite(t.offs.z);
}

// One axis through its coverage and wrap; clears *valid outside.
float covered(float x, float coverage, int wrap, bool* valid) {
  // A frame of coverage 1 or more fills the whole tile, so wrapping changes no coordinate here and
  // only lifts the limit. With coverage 2, x = 1.5 gives 0.75; x = 3 gives 1.5, which is valid
  // only with wrap.
  if (coverage >= 1) {
    x /= coverage;
    if (!wrap && (x < 0 || x > 1)) *valid = false;
    return x;
  }
  // Wrapping comes before the division so that the covered part repeats in each unit tile. With
  // coverage 0.5, x = 1.2 becomes 0.2 and then 0.4, while x = 1.7 becomes 0.7 and then 1.4, which
  // is outside.
  if (wrap) x -= std::floor(x);
  x /= coverage;
  if (x < 0 || x > 1) *valid = false;
  return x;
}

// Whether x lies in an odd tile (m > 1 of its period-2 phase).
bool oddTile(float x) {
  // fmod keeps the sign of x, so a negative remainder is moved up by one period: -0.5 becomes 1.5
  // and counts as odd, 2.4 leaves 0.4 and counts as even.
  float m = std::fmod(x, 2.0f);
  if (x < 0) m += 2;
  return m > 1;
}

// Flips the position within the tile and keeps the tile itself: 1.3 gives 1 - 1.3 + 2 = 1.7.
float mirrored(float x) { return 1 - x + 2 * std::floor(x); }

const char* nameOf(UVWGenMayaPlace2dTexture& g) {
  const char* n = static_cast<TeskPlugin&>(g).getPluginName();
  return n ? n : "";
}

}  // namespace

// Each m[c] is the image of one input axis. It starts as the frame rotation, is scaled per
// component and is turned by the uv rotation last; with unequal scales in u and v another order
// gives another matrix. A repeat of 4 with coverage 2 scales u by 2.
Place2dBasis Place2dBasis::of(const Place2dValues& v) {
  Place2dBasis b;
  b.sinFrame = std::sin(v.rotate_frame);
  b.cosFrame = std::cos(v.rotate_frame);
  b.sinUV = std::sin(v.rotate_uv);
  b.cosUV = std::cos(v.rotate_uv);
  Matrix& m = b.matrix.m;
  m[0] = Vector(b.cosFrame, b.sinFrame, 0);
  m[1] = Vector(-b.sinFrame, b.cosFrame, 0);
  m[2] = Vector(0, 0, 1);
  b.matrix.offs = Vector(0, 0, 0);
  for (int c = 0; c < 3; c++) {
    m[c].x *= v.repeat_u;
    m[c].y *= v.repeat_v;
    // frameBegin calls this with the plain parameter values, before computeTransform has had a
    // chance to reject a coverage of 0, so the division needs its own guard.
    if (v.coverage_u > tinyAmount) m[c].x /= v.coverage_u;
    if (v.coverage_v > tinyAmount) m[c].y /= v.coverage_v;
    m[c] = rotated(m[c], b.sinUV, b.cosUV);
  }
  return b;
}

UVWGenMayaPlace2dTexture::UVWGenMayaPlace2dTexture(TeskPluginDesc* desc) : TeskUVWGen(desc) {}

UVWGenMayaPlace2dTexture::~UVWGenMayaPlace2dTexture() {
  samples.freeMem();
  threadCaches.freeMem();
}

void UVWGenMayaPlace2dTexture::declareParams(ParamBlock<UVWGenMayaPlace2dTexture> p) {
  using G = UVWGenMayaPlace2dTexture;
  auto v = p.record(&G::values);
  auto t = p.record(&G::textures);
  // One number and its texture, registered with the number's default.
  auto pair = [&](const char* name, const char* texName, float Place2dValues::* value,
                  TextureFloatInterface* Place2dTextures::* texture) {
    // The default comes from the struct's initialiser, so the number, its texture parameter and
    // the fallback in takeSamples all agree.
    const float def = Place2dValues().*value;
    v.Float(name, def).bind(value);
    t.TextureFloat(texName, def).bind(texture);
  };
  p.Int("uvw_channel", 1).bind(&G::uvw_channel);
  p.TextureInt("uvw_channel_tex", "Used when more than one mesh has UV linking specified for this 2d placement. If "
                                  "present will override uvw_channel.")
      .bind(&G::uvw_channel_tex);
  p.Plugin("uvwgen", EXT_UVWGEN,
           "Optional UVWGen from which the initial uvw coordinates will be taken, instead of the surface point")
      .bind(&G::uvwgen);
  pair("coverage_u", "coverage_u_tex", &Place2dValues::coverage_u, &Place2dTextures::coverage_u);
  pair("coverage_v", "coverage_v_tex", &Place2dValues::coverage_v, &Place2dTextures::coverage_v);
  pair("translate_frame_u", "translate_frame_u_tex", &Place2dValues::translate_frame_u,
       &Place2dTextures::translate_frame_u);
  pair("translate_frame_v", "translate_frame_v_tex", &Place2dValues::translate_frame_v,
       &Place2dTextures::translate_frame_v);
  pair("rotate_frame", "rotate_frame_tex", &Place2dValues::rotate_frame, &Place2dTextures::rotate_frame);
  p.Bool("mirror_u", false).bind(&G::mirror_u);
  p.Bool("mirror_v", false).bind(&G::mirror_v);
  p.Bool("wrap_u", true).bind(&G::wrap_u);
  p.Bool("wrap_v", true).bind(&G::wrap_v);
  p.Bool("stagger", false).bind(&G::stagger);
  pair("repeat_u", "repeat_u_tex", &Place2dValues::repeat_u, &Place2dTextures::repeat_u);
  pair("repeat_v", "repeat_v_tex", &Place2dValues::repeat_v, &Place2dTextures::repeat_v);
  pair("offset_u", "offset_u_tex", &Place2dValues::offset_u, &Place2dTextures::offset_u);
  pair("offset_v", "offset_v_tex", &Place2dValues::offset_v, &Place2dTextures::offset_v);
  pair("rotate_uv", "rotate_uv_tex", &Place2dValues::rotate_uv, &Place2dTextures::rotate_uv);
  pair("noise_u", "noise_u_tex", &Place2dValues::noise_u, &Place2dTextures::noise_u);
  pair("noise_v", "noise_v_tex", &Place2dValues::noise_v, &Place2dTextures::noise_v);
  p.Int("nsamples", 1,
        "The number of parameter samples to take for motion blur. 0 means the global value. 1 means motion blur "
        "should be disabled for this plugin.")
      .bind(&G::nsamples);
  p.String("uv_set_name", "", "The name of the uv channel that should be used.").bind(&G::uv_set_name);
}

PluginInterface* UVWGenMayaPlace2dTexture::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskUVWGen::getInterface(id);
}

// --- Lifecycle ---

void UVWGenMayaPlace2dTexture::renderBegin(TeskRenderer* r) {
  TeskUVWGen::renderBegin(r);
  renderer = r;
  threadCaches.init(r);
  // Gives back a noise interface still held from an earlier renderBegin, so that each acquire is
  // matched by one release.
  if (noise) releaseNoiseInterface(r, noise);
  noise = acquireNoiseInterface(r);
  noiseParams = NoiseParams(1);
  noiseParams.gainMultiplier = 0.606f;
  noiseParams.lacunarity = 1.5f;
  noiseParams.octaveCount = 6;
}

void UVWGenMayaPlace2dTexture::renderEnd(TeskRenderer* r) {
  threadCaches.freeMem();
  if (noise) releaseNoiseInterface(r, noise);
  noise = nullptr;
  renderer = nullptr;
  TeskUVWGen::renderEnd(r);
}

int UVWGenMayaPlace2dTexture::effectiveSampleCount(TeskRenderer* r) {
  if (!r) return 1;
  const TeskSequenceData& sdata = r->getSequenceData();
  // An nsamples of 0 takes the renderer's own count, and any other value counts only while motion
  // blur is on. The result is then held to 1..maxSamples: -3 becomes 1, and 100 becomes 64 with a
  // warning.
  int n = nsamples == 0 ? determineMotionBlurSamples(sdata, 0) : (sdata.motionBlur.on ? nsamples : 1);
  n = std::max(n, 1);
  if (n > maxSamples) {
    if (sdata.progress)
      sdata.progress->warning("UVWGenMayaPlace2dTexture \"%s\": nsamples %d is more than %d; using %d\n", nameOf(*this),
                              n, maxSamples, maxSamples);
    n = maxSamples;
  }
  return n;
}

// Needs a sampleCount of at least 2, since the sample times divide by n - 1; frameBegin calls it
// only then. Three samples over 10..11 fall at 10, 10.5 and 11, so both ends of the interval are
// included.
void UVWGenMayaPlace2dTexture::takeSamples(TeskRenderer* r) {
  const int n = sampleCount;
  samples.setCount(n);
  const TeskFrameData& fdata = r->getFrameData();
  const double start = fdata.mbIntervalStart, end = fdata.mbIntervalEnd;
  const TeskPluginParameter* given[Place2dValues::count];
  for (int k = 0; k < Place2dValues::count; k++) given[k] = paramList ? paramList->getParam(Place2dValues::names[k]) : nullptr;
  const Place2dValues defaults;
  for (int j = 0; j < n; j++) {
    const double time = start + double(j) / double(n - 1) * (end - start);
    for (int k = 0; k < Place2dValues::count; k++) samples[j][k] = given[k] ? given[k]->getFloat(0, time) : defaults[k];
  }
  // A number that moves during the interval comes from its animation.
  for (int j = 0; j + 1 < n; j++)
    for (int k = 0; k < Place2dValues::count; k++) {
      const float a = samples[j][k], b = samples[j + 1][k];
      // One differing pair of neighbours is enough to drop the texture. The test is written so
      // that a NaN sample also counts as moving.
      if (!(a == b)) textures[k] = nullptr;
    }
}

void UVWGenMayaPlace2dTexture::frameBegin(TeskRenderer* r) {
  TeskUVWGen::frameBegin(r);
  if (!threadCaches.hasTables()) threadCaches.init(r);
  // Entries of the previous frame must not be found again, since the numbers and the input may
  // have changed.
  threadCaches.clearStamps();
  inputGenerator = guardedUVWGenOf(static_cast<TeskPlugin*>(this), "uvwgen", uvwgen);
  sampleCount = effectiveSampleCount(r);
  // Has to run before the loop that sets constant, because it clears the textures of moving
  // numbers.
  if (sampleCount > 1) takeSamples(r);
  // Built from the plain numbers, so computeTransform uses it only when there is one sample and no
  // texture.
  frameBasis = Place2dBasis::of(values);
  constant = true;
  for (int k = 0; k < Place2dValues::count; k++)
    if (textures[k]) constant = false;
}

void UVWGenMayaPlace2dTexture::frameEnd(TeskRenderer* r) {
  samples.freeMem();
  TeskUVWGen::frameEnd(r);
}

// --- Evaluation ---

float UVWGenMayaPlace2dTexture::fractalNoise(const PerlinNoise& perlin, const NoiseParams& params, float x, float y,
                                             bool withOctaveZ) {
  const int type = params.type;
  const bool absolute = params.absolute != 0;
  double sum = 0, weights = 0, amplitude = 1, frequency = 1;
  // Each octave's amplitude is the previous one times this ratio, and the same amplitudes are
  // summed as weights for the mean.
  const double decay = params.gainMultiplier / params.gainDivisor;
  for (int i = 0; i < params.octaveCount; i++) {
    // For any other type only the weights grow, so the result is 0.
    if (type >= 1 && type <= 3) {
      double n = perlin.noise(params, frequency * x, frequency * y, withOctaveZ ? frequency : 0.0);
      if (absolute) n = std::fabs(n);
      sum += amplitude * n;
    }
    weights += amplitude;
    amplitude *= decay;
    frequency *= params.lacunarity;
  }
  // Dividing by the summed amplitudes keeps the result within the range of a single octave,
  // however many there are. No octaves give 0.
  double result = weights != 0 ? sum / weights : 0.0;
  // Type 2 takes the absolute value of the mean, while the absolute flag already took it per
  // octave. With amplitudes 1 and 0.5 and noise 0.6 and -0.4, the mean is 0.4 / 1.5 = 0.27, but
  // 0.8 / 1.5 = 0.53 with the flag.
  if (type == 2 || absolute) result = std::fabs(result);
  return float(result);
}

Transform UVWGenMayaPlace2dTexture::inputTransform(TeskContext& rc, bool* valid) {
  // A connected generator replaces the surface entirely, and the channel settings below are then
  // not consulted.
  if (inputGenerator) return inputGenerator->getUVWTransform(rc, valid);
  PluginBase* data = rc.rayresult.shadeData;
  auto* surface = data ? static_cast<MappedSurface*>(data->getInterface(EXT_MAPPED_SURFACE)) : nullptr;
  // Without a mapped surface the identity is answered and the flag stays as the caller set it, so
  // the point remains valid.
  if (!surface) return Transform::identity();
  // -1 means that no named channel was found; the texture or the plain number then decides.
  int channel = -1;
  if (uv_set_name.ptr() && *uv_set_name.ptr())
    if (auto* named = static_cast<MappedSurface2*>(data->getInterface(EXT_MAPPED_SURFACE_2)))
      channel = named->getChannelIndex(uv_set_name.ptr());
  if (channel == -1) channel = uvw_channel_tex ? uvw_channel_tex->getTexInt(rc) : uvw_channel;
  // The surface answers the identity for a channel it lacks; that point has
  // no coordinates.
  if (!surface->hasMapChannel(rc, channel)) {
    *valid = false;
    return Transform::identity();
  }
  return surface->getLocalUVWTransform(rc, channel);
}

void UVWGenMayaPlace2dTexture::texturedValues(TeskContext& rc, Place2dValues& v) {
  if (constant) return;
  for (int k = 0; k < Place2dValues::count; k++)
    if (TextureFloatInterface* t = textures[k]) v[k] = t->getTexFloat(rc);
}

Place2dValues UVWGenMayaPlace2dTexture::valuesAt(TeskContext& rc) {
  const int n = sampleCount;
  // Also covers a sample table shorter than sampleCount, as frameEnd frees the table but leaves
  // the count.
  if (n <= 1 || samples.count() < n) {
    Place2dValues v = values;
    texturedValues(rc, v);
    return v;
  }
  // The context's time through the samples; a time outside [0, 1] (or NaN)
  // takes the nearer end.
  const double time = rc.rayTime >= 0 ? std::min(rc.rayTime, 1.0) : 0.0;
  const double s = time * (n - 1);
  // The upper limit keeps i + 1 inside the table. With five samples, time 0.6 gives s = 2.4, so i
  // = 2 and f = 0.4; time 1 gives s = 4, held to i = 3 with f = 1, which is the last sample.
  const int i = std::clamp(int(std::floor(s)), 0, n - 2);
  const float f = float(s - i);
  Place2dValues a = samples[i], b = samples[i + 1];
  // Textures remain only for numbers that do not move. Writing the texture's value into both ends
  // lets the blend below return it, apart from rounding.
  texturedValues(rc, a);
  texturedValues(rc, b);
  Place2dValues v;
  for (int k = 0; k < Place2dValues::count; k++) v[k] = (1 - f) * a[k] + f * b[k];
  return v;
}

Transform UVWGenMayaPlace2dTexture::computeTransform(TeskContext& rc, bool* valid) {
  *valid = true;
  // Must stay alive until the method returns, because inputTransform can lead back here through a
  // chain of generators and the nesting is what ends such a loop.
  const LayerNesting nesting;
  if (nesting.tooDeep()) {
    *valid = false;
    return Transform::identity();
  }
  const Transform in = inputTransform(rc, valid);
  // An invalid input is handed back before any parameter texture is evaluated.
  if (!*valid) return in;
  const Place2dValues P = valuesAt(rc);
  // No coverage, or one that is negative or not a number: no placement.
  if (!(P.coverage_u >= smallestCoverage) || !(P.coverage_v >= smallestCoverage)) {
    *valid = false;
    return in;
  }
  // With one sample and no texture, P equals values, so the basis made in frameBegin fits and the
  // sines and cosines need not be computed per point.
  const Place2dBasis basis = (sampleCount == 1 && constant) ? frameBasis : Place2dBasis::of(P);

  const float iu = in.offs.x, iv = in.offs.y, iw = in.offs.z;
  float nu = iu, nv = iv;
  const PerlinNoise* perlin = noise ? &noise->perlin : nullptr;
  // Both axes read the noise at the original iu and iv, so moving u does not alter the noise for
  // v. With noise_u 0.1 and a noise value of 0.5, u moves by 3 * 0.1 * 0.5 = 0.15.
  if (perlin && P.noise_u > tinyAmount)
    nu += noiseReach * P.noise_u * fractalNoise(*perlin, noiseParams, noiseScale * iu, noiseScale * iv, false);
  if (perlin && P.noise_v > tinyAmount)
    nv += noiseReach * P.noise_v * fractalNoise(*perlin, noiseParams, noiseScale * iu, noiseScale * iv, true);

  // The point turned about (0.5, 0.5) by the frame's rotation, less the frame's translation.
  const float du = nu - 0.5f, dv = nv - 0.5f;
  float U = 0.5f - P.translate_frame_u + basis.cosFrame * du - basis.sinFrame * dv;
  float V = 0.5f - P.translate_frame_v + basis.sinFrame * du + basis.cosFrame * dv;
  // A coordinate outside the coverage only clears the flag; the remaining steps still run and
  // their transform is returned.
  U = covered(U, P.coverage_u, wrap_u, valid);
  V = covered(V, P.coverage_v, wrap_v, valid);

  float U2 = U * P.repeat_u + P.offset_u;
  float V2 = V * P.repeat_v + P.offset_v;
  // V is handled first because stagger shifts U by half a tile and can change which U tile is odd.
  // With U2 = 0.7 and V2 = 1.2, stagger gives U2 = 1.2, which mirror_u then turns into 1.8.
  if (oddTile(V2)) {
    if (stagger) U2 += 0.5f;
    if (mirror_v) V2 = mirrored(V2);
  }
  if (oddTile(U2) && mirror_u) U2 = mirrored(U2);

  Transform out;
  for (int c = 0; c < 3; c++) out.m[c] = basis.matrix.m * in.m[c];
  const float a = U2 - 0.5f, b = V2 - 0.5f;
  out.offs = Vector(0.5f + basis.cosUV * a - basis.sinUV * b, 0.5f + basis.sinUV * a + basis.cosUV * b, iw);
  // A NaN coordinate passes the range tests in covered, since its comparisons are false, and is
  // caught here.
  if (!finite(out)) {
    *valid = false;
    return in;
  }
  return out;
}

Transform UVWGenMayaPlace2dTexture::getUVWTransform(TeskContext& rc, bool* valid) {
  CacheTable<UVWCacheEntry>* table = uvwTransformCacheFor(threadCaches, rc);
  // Invalid results are cached with their flag as well, so a rejected point is not computed again
  // on the next query.
  if (const UVWCacheEntry* e = PerThreadCache<UVWCacheEntry>::lookupIn(table, rc)) {
    if (valid) *valid = e->valid != 0;
    return e->transform;
  }
  // A local flag is used because the caller may pass a null valid, while computeTransform writes
  // through its pointer unconditionally.
  bool ok = true;
  const Transform T = computeTransform(rc, &ok);
  PerThreadCache<UVWCacheEntry>::storeIn(table, rc, UVWCacheEntry{0, T, static_cast<unsigned char>(ok ? 1 : 0)});
  if (valid) *valid = ok;
  return T;
}

// Goes through getUVWTransform, as does getUVWFootprint, so queries at one shading point can share
// a cached transform.
Vector UVWGenMayaPlace2dTexture::getUVW(TeskContext& rc, bool* valid) {
  return uvwAtCurrentPoint(getUVWTransform(rc, valid), rc);
}

Vector UVWGenMayaPlace2dTexture::getUVWFootprint(TeskContext& rc, bool* valid) {
  return uvwFootprintOfHit(getUVWTransform(rc, valid), rc);
}

int64_t UVWGenMayaPlace2dTexture::queryChannel(int64_t first, UVWChannelQuery* object, int64_t third, int64_t fourth) {
  // Only the plain channel number is passed on; uvw_channel_tex and uv_set_name play no part here.
  return object ? object->withChannel(first, uvw_channel, third, fourth) : 0;
}

int UVWGenMayaPlace2dTexture::writeRTSource(const char*, const char*, const char* target, ShaderSource& source,
                                            OCLData*) {
  if (isRTTarget(target, rtTargetMaterialDescriptor)) {
    // Only the wrap flags and the channel reach the real-time path.
    const int wrap[3] = {wrap_u, wrap_v, 0}, crop[3] = {0, 0, 0};
    writeRTPlacementLines(source, wrap, crop, uvw_channel);
    return 1;
  }
  source.append("//TODO: ADD SOURCE GENERATION FOR MULTI KERNEL MODE!\n");
  std::fputs("UVWGenMayaPlace2dTexture: NO SOURCE IS GENERATED FOR MULTI-KERNEL MODE!\n", stdout);
  return 0;
}

}  // namespace TUtils
