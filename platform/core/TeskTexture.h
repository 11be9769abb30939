// The texture parts a texture plug-in answers: EXT_TEXTURE (a colour),
// EXT_TEXTURE_FLOAT (a scalar) and EXT_TEXTURE_VECTOR (a vector), each
// evaluated at the shading point of a context, with a conservative value range
// and the intensity gradient for bump mapping; EXT_RTTEX, the real-time
// description of a texture; EXT_UVWGEN, the uvw coordinates that a UVW
// generator gives the textures mapped through it; and EXT_BITMAP_BUFFER, a
// bitmap's pixels. The defaults answer as a
// texture without content would (black, a zero range, no bump), so that parts
// which only store a texture need not evaluate it.
//
// The own operations of each part follow PluginInterface's five, in the
// order they are declared here. The evaluations run on the render threads at
// once; a part keeps per-thread state by the context's thread index.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"
#include "framework/base/TeskCoreApi.h"

#include <cstdint>

namespace TUtils {

class TeskContext;
class ShaderSource;
class OCLData;

class TESK_CORE_API TextureInterface : public PluginInterface {
public:
  ~TextureInterface() override;
  PluginInterfaceId getId() override { return EXT_TEXTURE; }
  const char* getName() override { return "EXT_TEXTURE"; }
  // The texture's colour at the shading point of the context.
  virtual AColor getTexColor(TeskContext& context) { return AColor(0, 0, 0, 0); }
  // The lowest and highest colour the texture answers, channel by channel.
  virtual void getTexColorBounds(AColor& lo, AColor& hi) {
    lo = AColor(0, 0, 0, 0);
    hi = AColor(0, 0, 0, 0);
  }
  // The gradient of the texture's intensity at the shading point; zero: no bump.
  virtual Vector getTexBump(TeskContext& context) { return Vector(0, 0, 0); }
};

class TESK_CORE_API TextureFloatInterface : public PluginInterface {
public:
  ~TextureFloatInterface() override;
  PluginInterfaceId getId() override { return EXT_TEXTURE_FLOAT; }
  const char* getName() override { return "EXT_TEXTURE_FLOAT"; }
  virtual float getTexFloat(TeskContext& context) { return 0.0f; }
  virtual void getTexFloatBounds(float& lo, float& hi) {
    lo = 0.0f;
    hi = 0.0f;
  }
  virtual Vector getTexBump(TeskContext& context) { return Vector(0, 0, 0); }
};

// An integer texture's value at a context.
class TESK_CORE_API TextureIntInterface : public PluginInterface {
public:
  ~TextureIntInterface() override = default;
  PluginInterfaceId getId() override { return EXT_TEXTURE_INT; }
  const char* getName() override { return "EXT_TEXTURE_INT"; }
  virtual int getTexInt(TeskContext& context) { return 0; }
};

class TESK_CORE_API TextureVectorInterface : public PluginInterface {
public:
  ~TextureVectorInterface() override;
  PluginInterfaceId getId() override { return EXT_TEXTURE_VECTOR; }
  const char* getName() override { return "EXT_TEXTURE_VECTOR"; }
  virtual Vector getTexVector(TeskContext& context) { return Vector(0, 0, 0); }
  virtual void getTexVectorBounds(Vector& lo, Vector& hi) {
    lo = Vector(0, 0, 0);
    hi = Vector(0, 0, 0);
  }
  virtual Vector getTexBump(TeskContext& context) { return Vector(0, 0, 0); }
};

// A transform-valued texture (EXT_TEXTURE_TRANSFORM): a transform at the
// shading point, such as a UVW generator's animated initial transform.
class TESK_CORE_API TextureTransformInterface : public PluginInterface {
public:
  ~TextureTransformInterface() override;
  PluginInterfaceId getId() override { return EXT_TEXTURE_TRANSFORM; }
  const char* getName() override { return "EXT_TEXTURE_TRANSFORM"; }
  virtual Transform getTexTransform(TeskContext& context) { return Transform::identity(); }
};

// The real-time description of a texture's outputs for the core's real-time
// renderer (platform/core/ShaderSource.h, OCLData.h). The first two
// operations are the core's own; textures answer 0 and do nothing.
class TESK_CORE_API RTTexInterface : public PluginInterface {
public:
  ~RTTexInterface() override;
  PluginInterfaceId getId() override { return EXT_RTTEX; }
  const char* getName() override { return "EXT_RTTEX"; }
  virtual int getRTTexFlags() { return 0; }
  virtual void resetRTTex() {}
  // Writes the description of output `output` for `target` ("MaterialDescriptor"
  // or "OCL") into `source` (data blocks into `data`); 1 when written, 0 when
  // the texture does not serve that target or output.
  virtual int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                            OCLData* data) {
    return 0;
  }
  // The core's dispatch to the writer of another texture: hands the five
  // arguments to the real-time part of the plug-in that owns `texture` (a
  // texture, float texture, UVW generator or output part) and answers its
  // result; 0, writing nothing, when there is no such part, and when
  // descriptions nest deeper than maxSourceNesting (a cycle of references).
  int getRTTexInterfaceSource(PluginInterface* texture, const char* output, const char* varName, const char* target,
                              ShaderSource& source, OCLData* data);
  static constexpr int maxSourceNesting = 64;
};

// The caller's side of UVWGenInterface::queryChannel: a generator that
// reads a map channel calls it with the channel's number; what the caller
// does with it (and with the other three arguments) is the caller's own.
class UVWChannelQuery {
public:
  virtual ~UVWChannelQuery() = default;
  virtual int64_t withChannel(int64_t first, int channel, int64_t third, int64_t fourth) = 0;
};

// The uvw coordinates of a UVW generator. Shares the texture's identifier:
// a caller knows from the parameter's declared kind which part it holds.
class TESK_CORE_API UVWGenInterface : public PluginInterface {
public:
  ~UVWGenInterface() override;
  PluginInterfaceId getId() override { return EXT_UVWGEN; }
  const char* getName() override { return "EXT_UVWGEN"; }
  // The uvw of the shading point; *valid false when the point has none.
  virtual Vector getUVW(TeskContext& context, bool* valid) = 0;
  // Per uvw axis, the size of the pixel's footprint in uvw space.
  virtual Vector getUVWFootprint(TeskContext& context, bool* valid) = 0;
  // The transform from the shading space to uvw space at the point.
  virtual Transform getUVWTransform(TeskContext& context, bool* valid) = 0;
  // Hands the generator's map channel on to `object` (its withChannel with
  // `first`, the channel, `third` and `fourth`) and answers what it answers;
  // 0 with no object and from generators that read no map channel.
  virtual int64_t queryChannel(int64_t first, UVWChannelQuery* object, int64_t third, int64_t fourth) { return 0; }
};

// The UVW generator part of `plugin`, or null. A colour texture answers the
// generators' identifier with its texture part, which has none of the uvw
// operations: only a part named "EXT_UVWGEN" is a generator.
TESK_CORE_API UVWGenInterface* uvwGenOf(PluginBase* plugin);
// The colour texture part of `plugin`, or null: none for a UVW generator,
// whose part under the shared identifier has no colour operations.
TESK_CORE_API TextureInterface* colorTextureOf(PluginBase* plugin);

// The core's bump of a texture's regular output for bump mapping: the
// texture's value (a colour's channel mean) is sampled at the shading point
// and at the point moved by deltaScale times each of the hit's position
// differentials (dPdx, dPdy); the differences give the height's gradient g
// in the surface (least squares over the two steps), and the answer is
// n x g, n the shading normal, so that n + n x (n x g) = n - g is the bumped
// normal. Zero without a texture, for a footprint without two independent
// steps or for a zero scale. The context's points and hit point are
// restored exactly. `mode` selects the answer's form: 0 (bump mapping) as
// above; autoBumpDisplacedNormal (2) the vector g = grad x n^ (n^ the unit
// shading normal) for which n + g x n is n's length times the direction of
// the normal of the surface displaced along n by the value, to first order
// (the displacement normal shader scales g by its amount). `deltaScale`
// scales both steps; 1 takes one pixel's footprint.
inline constexpr int autoBumpDisplacedNormal = 2;
TESK_CORE_API Vector getAutoBump(TeskContext& rc, TextureInterface* tex, int mode, float deltaScale);
TESK_CORE_API Vector getAutoBump(TeskContext& rc, TextureFloatInterface* tex, int mode, float deltaScale);

// The bump vector that turns the unit normal a toward the unit normal b:
// the w for which a + a x (-w), the mode-0 rotation with -w, points along b
// (w = (a x b) / (a . b)). Past a right angle between them, a . b counts as
// minBumpCosine, so the turned normal leans far toward b without reaching
// it. Zero for a equal to b.
inline constexpr float minBumpCosine = 1e-3f;
TESK_CORE_API Vector getBumpVector(const Vector& a, const Vector& b);

// EXT_BITMAP_BUFFER: the pixels behind a bitmap texture: its size, the
// colour at a point of the unit square by texel, the colour at (u, v) of
// texture space and its mean over a footprint under a tile mode, and the
// colour bounds (TexelSampler.h gives texture space, the tile modes and the
// filters the core's bitmaps use). Callable from every render thread.
class BitmapBufferInterface : public PluginInterface {
public:
  static constexpr int filterNone = 0;

  PluginInterfaceId getId() override { return EXT_BITMAP_BUFFER; }
  const char* getName() override { return nullptr; }
  // The bitmap's width and height in pixels (0 by 0 without one).
  virtual void getBitmapSize(int& width, int& height) { width = height = 0; }
  // The colour at (x, y), (0, 0) the top-left corner and (1, 1) the
  // bottom-right one. With filterNone it is the texel that holds the
  // point, unfiltered (BitmapTexels::read); black and transparent without
  // pixels.
  virtual AColor getPixel(float x, float y, int filter) { return AColor(); }
  // The colour at (u, v) of texture space (v up), bilinear between texel
  // centres, under tile mode `tile`.
  virtual AColor getColor(float u, float v, int tile) { return AColor(); }
  // The colour averaged over the footprint of half-widths (du, dv) about (u, v).
  virtual AColor getFilteredColor(float u, float v, float du, float dv, int tile) { return AColor(); }
  // Bounds of every colour the look-ups give; 0 (both zero) without pixels.
  virtual int getColorBounds(AColor& lo, AColor& hi) {
    lo = hi = AColor();
    return 0;
  }
};

// The filtered look-up of a bitmap whose filter may read a second point of
// texture space (the texture places the shading context's second point as
// it placed the hit, and passes both).
inline constexpr PluginInterfaceId EXT_FILTERED_BITMAP = 0x177780003ULL;
class FilteredBitmapInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_FILTERED_BITMAP; }
  const char* getName() override { return nullptr; }
  // True when getFilteredColor reads (u2, v2): only then does the texture
  // place the second point; else it passes (u, v) again.
  virtual bool needsSecondUV() { return false; }
  virtual AColor getFilteredColor(float u, float v, float du, float dv, float u2, float v2, int tile,
                                  TeskContext& rc) = 0;
};

}  // namespace TUtils
