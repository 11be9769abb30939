// TexZanbarWood: procedural wood. For the mapped point a ring value in
// [0, 1] (radial, noise-based or linear rings, disturbed by radial noise, a
// wobbling trunk and an angular distortion, with random ring width and
// gain) and a grain value mix three colours (each replaceable by a
// texture). Most shape parameters can be scaled by the mean of a texture of
// their own (tex_...). The ring value is the float output `curve_output`;
// with `use_curve_input` the map reads it back through `curve_input`
// (typically a curve over curve_output). `samples` is accepted and read by
// nothing. The noises are ZanbarNoise's.
//
// Where the formulas would divide by zero: a wood size of 0 gives ring value
// 0 and no grain; an angle radius of 0 gives no angular distortion; equal
// thresholds make the ring a step.
//
// Threads: frameBegin runs while nothing shades; the colour and the output
// run on every render thread at once. The ring value is kept per thread and
// ray depth (ZanbarEvalSlots), so curve_output answers the evaluation in
// progress on its own thread.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"
#include "textures/maxstyle/ZanbarEvalSlots.h"

namespace TUtils {

class TexZanbarWood;

// curve_output: the ring value of the evaluation in progress.
class TexWoodFloat : public TextureFloatInterface {
public:
  PluginBase* getPlugin() override;
  float getTexFloat(TeskContext& rc) override { return ring.get(rc); }
  void getTexFloatBounds(float& lo, float& hi) override {
    lo = -1e18f;
    hi = 1e18f;
  }
  ZanbarEvalSlots<float> ring;
  TexZanbarWood* owner = nullptr;
};

// What one evaluation hands to the ring function.
struct WoodParams {
  int woodType = 0;
  float randSeed = 0;
  int samples = 0;  // read by nothing
  float lowTresh = 0, highTresh = 1, woodSkew = 0.5f, widthVar = 0, gainVar = 0;
  float trunkStr = 0, trunkFreq = 0, radialStr = 0, radialFreq = 0, radialZ = 0;
  float angleStr = 0, angleFreq = 0, angleRad = 0;
};

class TexZanbarWood : public MappedTexture {
public:
  static constexpr int mappedFlags = needsNoise;

  explicit TexZanbarWood(TeskPluginDesc* desc);
  ~TexZanbarWood() override;
  static void declareParams(ParamBlock<TexZanbarWood> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override {
    lo = AColor(0, 0, 0, 0);
    hi = AColor(1, 1, 1, 1);
  }
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences2D(rc, uvw, footprint);
  }

  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  // The ring value at p; moves p and writes the grain point q.
  static float woodValue(Vector& p, Vector& q, const WoodParams& record);

  int useDist = 0, grainLock = 0, woodType = 0, samples = 4, useCurveInput = 0;
  float woodSize = 3, grainStr = 0.2f, grainFreq = 5, randSeed = 12.345f, lowTresh = 0.3f, highTresh = 1;
  float woodSkew = 0.75f, widthVar = 0.5f, gainVar = 0.75f, trunkStr = 1, trunkFreq = 0.04f;
  float radialStr = 0.25f, radialFreq = 0.1f, radialZ = 0.01f, angleStr = 0.1f, angleFreq = 1, angleRad = 15;
  float distStr = 0.1f;
  Color noiseColor1, noiseColor2, noiseColor3;
  TextureInterface *noiseMap1 = nullptr, *noiseMap2 = nullptr, *noiseMap3 = nullptr;
  TextureInterface *distMap = nullptr, *distMap2 = nullptr, *texSize = nullptr;
  TextureInterface *texLow = nullptr, *texHigh = nullptr, *texSkew = nullptr, *texWidthVar = nullptr,
                   *texGainVar = nullptr, *texTrunkStr = nullptr, *texTrunkFreq = nullptr, *texRadialStr = nullptr,
                   *texRadialFreq = nullptr, *texZStr = nullptr, *texAngStr = nullptr, *texAngFreq = nullptr,
                   *texAngRad = nullptr, *texGrainStr = nullptr, *texGrainFreq = nullptr;
  TextureFloatInterface* curveInput = nullptr;
  TexWoodFloat out;                // "curve_output"
  bool hasParamTextures = false;  // any of tex_low ... tex_ang_rad connected (frameBegin)
};

}  // namespace TUtils
