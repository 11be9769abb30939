// UVWGenMayaPlace2dTexture: Maya's 2D placement node as a UVW generator. It
// starts from a surface map channel (`uv_set_name`, else the integer texture
// `uvw_channel_tex`, else `uvw_channel`) or from the transform of another
// generator (`uvwgen`), then applies, in order: the placement's fractal uv
// noise, the frame rotation about (0.5, 0.5) and translation, coverage with
// wrapping, repeat and offset, stagger and mirroring, and the uv rotation
// about (0.5, 0.5). Its transform's matrix is R(rotate_uv) * diag(repeat /
// coverage) * R(rotate_frame) times the input's: noise, wrap, stagger and
// mirror move only the offset.
//
// Each of the twelve numbers may be animated (with `nsamples` samples over
// the motion-blur interval, at most maxSamples) or replaced by a float
// texture; a number that moves during the interval always comes from its
// animation. Results are cached per render thread and ray depth, stamped
// with the shading point.
//
// A coverage below 1e-7 in size, a negative or NaN coverage, a missing map
// channel and any number that makes the result not finite give the input
// transform marked invalid. A `uvwgen` chain that comes back here stops
// after maxLayerNesting hops on one thread (the point then has no uvw).
//
// Threads: renderBegin, frameBegin, frameEnd, renderEnd and writeRTSource
// run while nothing shades and alone write the frame state (basis, sample
// table, texture pointers, cache tables). getUVW, getUVWFootprint and
// getUVWTransform run on every render thread at once, read the frame state
// and write only the calling thread's cache table (the context's thread
// index), without locks or allocation once a table has grown to the depth.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/Table.h"
#include "textures/framework/NoiseInterface.h"
#include "textures/framework/UVWGenBase.h"

namespace TUtils {

// The twelve animatable numbers, in their parameter order.
struct Place2dValues {
  float coverage_u = 1, coverage_v = 1;
  float translate_frame_u = 0, translate_frame_v = 0;
  float rotate_frame = 0;
  float repeat_u = 1, repeat_v = 1;
  float offset_u = 0, offset_v = 0;
  float rotate_uv = 0;
  float noise_u = 0, noise_v = 0;

  static constexpr int count = 12;
  static float Place2dValues::* const fields[count];
  static const char* const names[count];
  float& operator[](int k) { return this->*fields[k]; }
  float operator[](int k) const { return this->*fields[k]; }
};

// The float textures that replace the twelve numbers (`..._tex`), or null.
struct Place2dTextures {
  TextureFloatInterface* coverage_u = nullptr;
  TextureFloatInterface* coverage_v = nullptr;
  TextureFloatInterface* translate_frame_u = nullptr;
  TextureFloatInterface* translate_frame_v = nullptr;
  TextureFloatInterface* rotate_frame = nullptr;
  TextureFloatInterface* repeat_u = nullptr;
  TextureFloatInterface* repeat_v = nullptr;
  TextureFloatInterface* offset_u = nullptr;
  TextureFloatInterface* offset_v = nullptr;
  TextureFloatInterface* rotate_uv = nullptr;
  TextureFloatInterface* noise_u = nullptr;
  TextureFloatInterface* noise_v = nullptr;

  static TextureFloatInterface* Place2dTextures::* const fields[Place2dValues::count];
  TextureFloatInterface*& operator[](int k) { return this->*fields[k]; }
};

// The rotation and scale of a set of values: the sines and cosines of both
// angles and the matrix R(rotate_uv) * diag(repeat / coverage, 1) *
// R(rotate_frame) (a row is left undivided where its coverage is not above
// 1e-8).
struct Place2dBasis {
  float sinFrame = 0, cosFrame = 1, sinUV = 0, cosUV = 1;
  Transform matrix = Transform::identity();
  static Place2dBasis of(const Place2dValues& v);
};

class UVWGenMayaPlace2dTexture : public TeskUVWGen, public RTTexInterface {
public:
  static constexpr int maxSamples = 64;
  static constexpr int sampleTableStep = 100;

  explicit UVWGenMayaPlace2dTexture(TeskPluginDesc* desc);
  ~UVWGenMayaPlace2dTexture() override;
  static void declareParams(ParamBlock<UVWGenMayaPlace2dTexture> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // UVWGenInterface.
  Vector getUVW(TeskContext& rc, bool* valid) override;
  Vector getUVWFootprint(TeskContext& rc, bool* valid) override;
  Transform getUVWTransform(TeskContext& rc, bool* valid) override;
  // Hands `uvw_channel` on to the caller's object (0 without one).
  int64_t queryChannel(int64_t first, UVWChannelQuery* object, int64_t third, int64_t fourth) override;

  // "MaterialDescriptor": the wrap, crop and map-channel lines (answers 1);
  // any other target gets a placeholder comment (answers 0).
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  // TeskPluginInterface.
  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  // The placement's fractal noise at (x, y): six octaves of the shared
  // gradient noise (amplitude x 0.606, frequency x 1.5), the third
  // coordinate 0 (withOctaveZ false) or each octave's frequency; the
  // weighted mean, by the rules of the record's type and absolute flag.
  static float fractalNoise(const PerlinNoise& perlin, const NoiseParams& params, float x, float y, bool withOctaveZ);

  // Bound to the parameters, in their order.
  int uvw_channel = 1;
  TextureIntInterface* uvw_channel_tex = nullptr;
  PluginBase* uvwgen = nullptr;
  Place2dValues values;      // the frame's numbers
  Place2dTextures textures;  // their textures (cleared for a number that moves)
  int mirror_u = 0, mirror_v = 0, wrap_u = 1, wrap_v = 1, stagger = 0;
  int nsamples = 1;
  CharString uv_set_name;

  // Frame state.
  UVWGenInterface* inputGenerator = nullptr;  // uvwgen's generator part, or null
  int sampleCount = 1;                        // the motion samples taken this frame
  Table<Place2dValues> samples{sampleTableStep};
  Place2dBasis frameBasis;
  bool constant = true;  // no number has a texture
  NoiseParams noiseParams{1};
  NoiseInterface* noise = nullptr;  // held from renderBegin to renderEnd
  TeskRenderer* renderer = nullptr;
  PerThreadCache<UVWCacheEntry> threadCaches;

private:
  Transform computeTransform(TeskContext& rc, bool* valid);
  Transform inputTransform(TeskContext& rc, bool* valid);
  Place2dValues valuesAt(TeskContext& rc);
  void texturedValues(TeskContext& rc, Place2dValues& v);
  int effectiveSampleCount(TeskRenderer* r);
  void takeSamples(TeskRenderer* r);
};

}  // namespace TUtils
