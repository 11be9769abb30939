// The measured BRDF plug-in of tesk_BRDFSampled: BRDFSampled, a BRDF whose
// reflectance is measured data in a bitmap (brdf_bitmap, any
// EXT_BITMAP_BUFFER provider), with a colour and a transparency. At every
// frame start it binds the bitmap, lays the measured table out from the
// bitmap's size and the two angular sample counts, and rebuilds the
// importance-sampling tables; a bitmap that does not fit is refused with one
// warning and the BRDF is black. Per shading point it lends the core a
// pooled SampledBSDF (SimpleBSDF).
//
// Threads: frameBegin runs while nothing shades and is the only writer of
// the table, the warp and the tables; initBSDF runs on every render thread
// at once and only reads them.
#pragma once
#include "framework/ParamBlock.h"
#include "shading/brdflib/MaterialFrameSwitches.h"
#include "shading/materials/brdfsampled/BRDFSamplingTables.h"
#include "shading/materials/brdfsampled/HalfVectorWarp.h"
#include "shading/materials/brdfsampled/MeasuredBRDFTable.h"
#include "shading/materials/brdfsampled/SampledBSDF.h"
#include "shading/materials/framework/SimpleBSDF.h"

namespace TUtils {

class TextureInterface;
class ProgressCallback;

// The table's counts from the bitmap's size and the scene's counts, or why
// they do not fit (`refusal` null: they fit).
struct MeasuredLayout {
  int diffThetaCount = 0, diffPhiCount = 0, halfThetaCells = 0, halfPhiCells = 0;
  const char* refusal = nullptr;
};
MeasuredLayout measuredLayout(int width, int height, int diffThetaSamples, int diffPhiSamples);

class BRDFSampledPlugin : public SimpleBSDF<SampledBSDF> {
public:
  explicit BRDFSampledPlugin(TeskPluginDesc* desc) : SimpleBSDF(desc), warp(&table) {}
  static void declareParams(ParamBlock<BRDFSampledPlugin> p);

  // The core's frameBegin, then the bitmap, the layout and the tables.
  void frameBegin(TeskRenderer* renderer) override;
  void initBSDF(TeskContext& rc, PoolElement<SampledBSDF>& bsdf, int flags) override;

  MeasuredBRDFTable table;
  HalfVectorWarp warp;
  BRDFSamplingTables tables;
  Color color{1, 1, 1};
  Color transparency{0.5f, 0.5f, 0.5f};
  float cutoff = 0.01f;
  int subdivs = 8;
  int back_side = 0;
  TextureInterface* colorTex = nullptr;
  TextureInterface* transparencyTex = nullptr;
  float colorTexMult = 1;
  float transparencyTexMult = 1;
  PluginBase* bitmapPlugin = nullptr;
  int diffThetaSamples = 0;
  int diffPhiSamples = 1;
  int importanceSampling = 1;
  int resolution = 32;
  // The resolution the frame's tables use: `resolution` within
  // BRDFSamplingTables::maxResampledEntries.
  int usedResolution = 32;
  int viewTerms = 4;
  int halfTerms = 2;

private:
  // Lays the table out over the bound bitmap; false (table bitmap null, one
  // warning) when it does not fit.
  bool layOut(ProgressCallback* log);

  MaterialFrameSwitches frame;
};

}  // namespace TUtils
