// TexZanbarGrad: a gradient ramp over a blend amount. The amount comes from
// `type`: a `gradient_type` shape of the mapped uvw (0), a component of the
// normal (1) or of the hit point (2) in view, object, world or camera
// space (`normal_type`), or the intensity of `texture_map` (4); the other
// sources give 0. The amount is the float output `curve_output`; with
// `use_curve_input` the map reads it back through `curve_input` (typically a
// curve over curve_output). Keys are positions (`positions`) with a colour
// or a texture (`colors`), sorted once per frame; `interpolation` picks
// linear, smooth or one of the solid look-ups. The `noise_` parameters are
// accepted and read by nothing.
//
// Choices where nothing else is fixed: a ramp without keys is (0, 0, 0, 0);
// Pong, Sweep and Spiral give 0 where their square root is 0; linear beyond
// two last keys at one position gives the last key's colour; the Local
// types without an object transform use the world values; the colour
// bounds take constant keys in, and are (0, 0, 0, 0) without keys.
//
// Threads: frameBegin builds the keys while nothing shades; the colour and
// the output run on every render thread at once and only read them. The
// current uvw is kept per thread and ray depth (ZanbarEvalSlots), so
// curve_output answers the evaluation in progress on its own thread.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"
#include "textures/maxstyle/GradientKeys.h"
#include "textures/maxstyle/ZanbarEvalSlots.h"

#include <vector>

namespace TUtils {

class TeskFrameData;
class TexZanbarGrad;

// curve_output: the blend amount, with the ramp and its settings.
class TexZanbarFloat : public TextureFloatInterface {
public:
  typedef GradientKey Key;  // its interpolation is not read

  PluginBase* getPlugin() override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override {
    lo = -1e18f;
    hi = 1e18f;
  }
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  // The blend amount of the uvw source at (u, v, w).
  float shapeValue(const Vector& uvw) const;
  // The normal (normal = true) or distance term of `normal_type`.
  float directionTerm(TeskContext& rc, bool normal) const;
  // The ramp's colour at blend amount a.
  AColor rampColor(TeskContext& rc, float a) const;

  int normalType = 0;      // "normal_type"
  int interpolation = 0;   // "interpolation"
  int normalFunction = 0;  // "normal_function"
  int gradientType = 0;    // "gradient_type"
  int type = 0;            // "type"
  std::vector<Key> keys;   // sorted by position at frameBegin
  ZanbarEvalSlots<Vector> currentUVW;
  TextureInterface* textureMap = nullptr;  // "texture_map"
  const TeskFrameData* frameData = nullptr;  // the camera matrix, from frameBegin
  TexZanbarGrad* owner = nullptr;

private:
  AColor keyColor(TeskContext& rc, int i) const { return gradientKeyColor(rc, keys[size_t(i)]); }
};

class TexZanbarGrad : public MappedTexture {
public:
  static constexpr int mappedFlags = needsNoise;

  explicit TexZanbarGrad(TeskPluginDesc* desc);
  ~TexZanbarGrad() override;
  static void declareParams(ParamBlock<TexZanbarGrad> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences2D(rc, uvw, footprint);
  }

  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  int noiseType = 0;
  float noiseAmount = 0, noiseSize = 1, noiseLevels = 4, noisePhase = 0;
  float noiseTresholdLow = 0, noiseTresholdHigh = 1, noiseSmooth = 0;
  // The values the scene gave, read per key at frameBegin.
  TeskPluginParameter* positionsGiven = nullptr;  // "positions"
  TeskPluginParameter* colorsGiven = nullptr;     // "colors"
  int useCurveInput = 0;                    // "use_curve_input"
  TextureFloatInterface* curveInput = nullptr;  // "curve_input"
  TexZanbarFloat out;                       // "curve_output"

private:
  void buildKeys(double time);
};

}  // namespace TUtils
