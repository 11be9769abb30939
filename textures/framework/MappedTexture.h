// The base of the textures looked up at a uvw point: the coordinate comes
// from the UVW generator of `uvwgen` (2D mapping) or from the hit point in
// object space, or the ray direction of a ray that hit nothing (3D mapping);
// it is checked, placed (crop, or place with a per-tile jitter) and moved
// by UV noise, then the derived class looks the colour up (colorAt, or
// colorAtFiltered over the pixel's footprint when the context asks for
// filtered look-ups). The derived class's bump in uvw space is carried into
// shading space along the generator's axes. A uvw that is not finite is no
// uvw (the nouvw_color answers), a footprint that is not finite no footprint
// (the unfiltered look-up). A CommonTexture, so every mapped
// texture has the common output modifiers and result cache; it always holds
// the shared noise.
//
// Construction flags (the same for the constructor and addMappedTextureParams):
// hasTile (1), hasUse3dMapping (2) and hasWrap (8) declare and bind `tile`,
// `use_3d_mapping` and `wrap`; without them the members stay 0, 0 and 1. A
// class may declare one of them without binding it (the three-argument
// addMappedTextureParams): the scene's value is listed and kept, and the
// member keeps its fixed value. CommonTexture::ownColorParam (16) leaves
// the output "color" out, for a class with a "color" parameter of its own.
//
// Threads: the evaluations run on every render thread at once and read only
// what renderBegin and frameBegin set; the jitter of a cell is local to one
// evaluation.
#pragma once
#include "framework/base/SharedArray.h"
#include "textures/framework/CommonTexture.h"
#include "textures/framework/PerlinNoise.h"

namespace TUtils {

class MappedTexture : public CommonTexture, public RTTexInterface {
public:
  // Construction flags.
  static constexpr int hasTile = 1;
  static constexpr int hasUse3dMapping = 2;
  static constexpr int hasWrap = 8;
  // placement_type values.
  static constexpr int placementWhole = 0;
  static constexpr int placementCrop = 1;
  static constexpr int placementPlace = 2;

  MappedTexture(TeskPluginDesc* desc, int flags);
  ~MappedTexture() override = default;

  // The common parameters, then the mapping's.
  static void addMappedTextureParams(ParamBlock<MappedTexture> p, int flags) {
    addMappedTextureParams(p, flags, flags);
  }
  // Declares the parameters of `flags`, binds only those of `boundFlags`.
  static void addMappedTextureParams(ParamBlock<MappedTexture> p, int flags, int boundFlags);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // The derived class's look-ups at a uvw point (after placement and noise).
  virtual AColor colorAt(TeskContext& rc, const Vector& uvw) = 0;
  virtual AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& footprint) = 0;
  virtual void colorBoundsAt(AColor& lo, AColor& hi) = 0;
  // The intensity gradient along u, v and w.
  virtual Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) = 0;
  // The raw coordinate of the point; clears *valid when it has none.
  virtual void getMappedUVW(TeskContext& rc, Vector& uvw, bool* valid);

  // The whole coordinate pipeline; false (and *valid false) for a point
  // without a coordinate. With `wantFootprint` the footprint follows the
  // placement (it stays as given without a generator).
  bool applyPlacement(TeskContext& rc, Vector& uvw, Vector& footprint, bool* valid, bool wantFootprint);
  // A bump from three look-ups `step` apart, for derived classes without an
  // analytic gradient: (-0.01 dI/du, -0.01 dI/dv, 0).
  Vector getBumpByDifferences2D(TeskContext& rc, const Vector& uvw, const Vector& step);
  // The same for a texture of three dimensions, from four look-ups: the
  // forward differences of the intensity along u, v and w, each over its
  // step (a step of exactly 0 leaves its difference undivided), neither
  // negated nor scaled.
  Vector getBumpByDifferences3D(TeskContext& rc, const Vector& uvw, const Vector& step);
  // The shared noise's tables while a render runs, else null.
  const PerlinNoise* getPerlinNoise() const { return noise ? &noise->perlin : nullptr; }

  // CommonTexture.
  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override { colorBoundsAt(lo, hi); }
  Vector evalBump(TeskContext& rc, bool* valid) override;

  // The real-time description (MappedTextureRT.cpp): for "MaterialDescriptor"
  // and "color", the raw colour over the unit uvw square baked into a
  // 512 x 512 bitmap of `data` (named after the plug-in), described as the
  // UVW generator's description and "bitmap <index>"; 1 without writing
  // anything outside a render. 0 for any other target or output.
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  // TeskPluginInterface.
  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  // Members, in the order the parameters bind them.
  int wrap = 1;
  int tile = 0;
  int use3dMapping = 0;
  PluginBase* uvwgen = nullptr;
  UVWGenInterface* uvwgenInterface = nullptr;  // taken at frameBegin
  float u = 0, v = 0, w = 1, h = 1;
  float jitter = 0;
  int tileU = 0, tileV = 0;
  int placementType = 0;
  int uvNoiseOn = 0, uvNoiseAnimate = 0;
  float uvNoiseSize = 1;
  float uvNoiseAmount = 1;
  float uvNoiseLevels = 1;
  float uvNoisePhase = 0;
  NoiseParams noiseParams{1};
  TeskRenderer* renderer = nullptr;  // from renderBegin to renderEnd

private:
  // The raw colour at the centre of each of rtBakeSize^2 texels, row 0 at
  // the largest v, packed 0xAARRGGBB; through the renderer's thread context 0.
  void bakeRTBitmap(SharedArray<int>& pixels);
  void place(Vector& uvw, Vector& footprint, bool* valid, bool wantFootprint) const;
  void addUVNoise(Vector& uvw) const;
  // The mean of r, g and b at `p`, looked up as the context asks (filtered
  // over `step` or not): what the bumps by differences compare.
  float intensityAt(TeskContext& rc, const Vector& p, const Vector& step, bool filtered);
};

}  // namespace TUtils
