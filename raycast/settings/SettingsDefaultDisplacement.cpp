#include "raycast/settings/SettingsDefaultDisplacement.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsDefaultDisplacement::registerParams(TeskParameterListDesc& pd) {
  pd.addParamBool("override_on", true, -1, nullptr);
  pd.addParamFloat("edgeLength", 4.0f, -1, "Max. height");
  pd.addParamBool("viewDependent", true, -1, nullptr);
  pd.addParamInt("maxSubdivs", 256, -1, nullptr);
  pd.addParamBool("tightBounds", true, -1, nullptr);
  pd.addParamFloat("amount", 1.0f, -1, nullptr);
  pd.addParamBool("relative", false, -1, nullptr);
}

SettingsDefaultDisplacement::SettingsDefaultDisplacement(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("override_on", &overrideOn);
  paramList->setParamCache("edgeLength", &edgeLength);
  paramList->setParamCache("viewDependent", &viewDependent);
  paramList->setParamCache("maxSubdivs", &maxSubdivs);
  paramList->setParamCache("tightBounds", &tightBounds);
  paramList->setParamCache("amount", &amount);
  paramList->setParamCache("relative", &relative);
}

void SettingsDefaultDisplacement::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  DefaultDisplacementFields& d = sdata.defaultDisplacement;
  d.overrideOn = overrideOn;
  d.edgeLength = edgeLength;
  d.viewDependent = viewDependent;
  d.maxSubdivs = maxSubdivs;
  d.tightBounds = tightBounds;
  d.amount = amount;
  d.relative = relative;
}

}  // namespace TUtils
