#include "raycast/settings/SettingsRegionsGenerator.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "raycast/regions/HilbertRegsGen.h"
#include "raycast/regions/LRRegsGen.h"
#include "raycast/regions/SpiralRegsGen.h"
#include "raycast/regions/TBCheckerRegsGen.h"
#include "raycast/regions/TBRegsGen.h"
#include "raycast/regions/TriangleRegsGen.h"

namespace TUtils {

void SettingsRegionsGenerator::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("xc", 48, -1, "Max. width");
  pd.addParamInt("yc", 48, -1, "Max. height");
  pd.addParamInt("xymeans", 0, -1, "Size in pixels or number of regions", "displayName=(Size in pixels or number of regions); enum=(0: Size in pixels; 1: Number of regions)");
  pd.addParamInt("seqtype", 4, -1, "Sequence type", "enum=(0: Top-Bottom; 1: Left-Right; 2: Checker; 3: Spiral; 4: Triangulation; 5: Hilbert curve)");
  pd.addParamBool("reverse", false, -1, nullptr);
}

SettingsRegionsGenerator::SettingsRegionsGenerator(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("xc", &xc);
  paramList->setParamCache("yc", &yc);
  paramList->setParamCache("xymeans", &xymeans);
  paramList->setParamCache("seqtype", &seqtype);
  paramList->setParamCache("reverse", &reverse);
  generators.append(new TBRegsGen);
  generators.append(new LRRegsGen);
  generators.append(new TBCheckerRegsGen);
  generators.append(new SpiralRegsGen);
  generators.append(new TriangleRegsGen);
  generators.append(new HilbertRegsGen);
}

SettingsRegionsGenerator::~SettingsRegionsGenerator() { generators.destroyAll(); }

void SettingsRegionsGenerator::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  RegionsGeneratorFields& f = sdata.regionsGenerator;
  f.xc = xc;
  f.yc = yc;
  f.xymeans = xymeans;
  f.seqtype = seqtype;
  f.reverse = reverse;
  // The generators refuse these layouts; say why the image gets no regions.
  if (xc <= 0 || yc <= 0) {
    if (sdata.progress)
      sdata.progress->warning("[SettingsRegionsGenerator] %s xc = %d and yc = %d must both be above 0; the image gets no regions.\n",
                              xymeans == 1 ? "The numbers of regions" : "The region sizes", xc, yc);
  } else if (xymeans != 0 && xymeans != 1) {
    if (sdata.progress)
      sdata.progress->warning("[SettingsRegionsGenerator] xymeans = %d is neither 0 (size in pixels) nor 1 (number of regions); the image gets no regions.\n",
                              xymeans);
  }
  sdata.regionsGen = nullptr;
  for (int i = generators.count() - 1; i >= 0; i--)
    if (generators[i]->getType() == seqtype) {
      sdata.regionsGen = generators[i];
      break;
    }
  if (!sdata.regionsGen && sdata.progress)
    sdata.progress->warning("[SettingsRegionsGenerator] seqtype = %d names no region order (0 to 5).\n", seqtype);
}

void SettingsRegionsGenerator::renderEnd(TeskRenderer* renderer) {
  if (renderer) renderer->getSequenceData().regionsGen = nullptr;
}

}  // namespace TUtils
