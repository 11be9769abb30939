/*
 * Chooses the order in which image regions are rendered. The constructor builds the generators,
 * set-up copies the layout values, warns about unusable ones and publishes the generator whose
 * type matches `seqtype`, and renderEnd takes that pointer back. The generators stay owned by this
 * object throughout.
 */
#include "raycast/settings/SettingsRegionsGenerator.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "raycast/regions/HilbertRegsGen.h"
#include "raycast/regions/LRRegsGen.h"
#include "raycast/regions/SpiralRegsGen.h"
#include "raycast/regions/TBCheckerRegsGen.h"
#include "raycast/regions/TBRegsGen.h"
#include "raycast/regions/TriangleRegsGen.h"

namespace TUtils {

void SettingsRegionsGenerator::declareParams(ParamBlock<SettingsRegionsGenerator> p) {
  using S = SettingsRegionsGenerator;
  using F = RegionsGeneratorFields;
  auto f = p.record(&S::regionsGenerator);
  f.Int("xc", 48, "Max. width").bind(&F::xc);
  f.Int("yc", 48, "Max. height").bind(&F::yc);
  f.Int("xymeans", 0, "Size in pixels or number of regions")
      .hint("displayName=(Size in pixels or number of regions); enum=(0: Size in pixels; 1: Number of regions)")
      .bind(&F::xymeans);
  f.Int("seqtype", 4, "Sequence type")
      .hint("enum=(0: Top-Bottom; 1: Left-Right; 2: Checker; 3: Spiral; 4: Triangulation; 5: Hilbert curve)")
      .bind(&F::seqtype);
  f.Bool("reverse", false).bind(&F::reverse);
}

SettingsRegionsGenerator::SettingsRegionsGenerator(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  generators.append(new TBRegsGen);
  generators.append(new LRRegsGen);
  generators.append(new TBCheckerRegsGen);
  generators.append(new SpiralRegsGen);
  generators.append(new TriangleRegsGen);
  generators.append(new HilbertRegsGen);
}

// Frees the generators, so a pointer still published in the sequence data would dangle from here
// on.
SettingsRegionsGenerator::~SettingsRegionsGenerator() { generators.destroyAll(); }

void SettingsRegionsGenerator::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sdata.regionsGenerator = regionsGenerator;
  const RegionsGeneratorFields& f = regionsGenerator;
  // The generators refuse these layouts; say why the image gets no regions.
  if (f.xc <= 0 || f.yc <= 0) {
    // Reports one layout problem at most: xc = 0 with xymeans = 7 gives only this warning. A
    // matching generator is still published afterwards.
    if (sdata.progress)
      sdata.progress->warning("[SettingsRegionsGenerator] %s xc = %d and yc = %d must both be above 0; the image gets no regions.\n",
                              f.xymeans == 1 ? "The numbers of regions" : "The region sizes", f.xc, f.yc);
  } else if (f.xymeans != 0 && f.xymeans != 1) {
    if (sdata.progress)
      sdata.progress->warning("[SettingsRegionsGenerator] xymeans = %d is neither 0 (size in pixels) nor 1 (number of regions); the image gets no regions.\n",
                              f.xymeans);
  }
  // Cleared before the search, so an unknown `seqtype` leaves null rather than the choice of an
  // earlier set-up.
  sdata.regionsGen = nullptr;
  // Matches on getType(), not on list position, so the order of the appends matters only if two
  // generators share a type; the last one appended would then win.
  for (int i = generators.count() - 1; i >= 0; i--)
    if (generators[i]->getType() == f.seqtype) {
      sdata.regionsGen = generators[i];
      break;
    }
  if (!sdata.regionsGen && sdata.progress)
    sdata.progress->warning("[SettingsRegionsGenerator] seqtype = %d names no region order (0 to 5).\n", f.seqtype);
}

void SettingsRegionsGenerator::renderEnd(TeskRenderer* renderer) {
  if (renderer) renderer->getSequenceData().regionsGen = nullptr;
}

}  // namespace TUtils
